#pragma once

#include "tools/ocr/engine.h"
#include "tools/ocr/reading.h"

struct Pix;

namespace Ocrh {

// The Hangul model reads Latin capitals and units badly ("ABC" as "A8ㄷ", "kg" as
// "8"). A word without a Hangul syllable that it is not sure of is read again on its
// own by the English model, which wins when it is surer.
void rereadLatin(Reading& r, Pix* gray, Engine& latin, float below);

} // namespace Ocrh
