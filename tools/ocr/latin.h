#pragma once

#include "tools/ocr/digits.h"
#include "tools/ocr/engine.h"
#include "tools/ocr/reading.h"

struct Pix;

namespace Ocrh {

// The Hangul model reads Latin letters and units badly ("ABC" as "A8ㄷ", "kg" as "※6",
// "m/s²" as "ㅁ/s"), and it has no superscripts. The Latin letters and digits of a
// Korean line (a word of them, or the run that begins a word glued to Hangul, as
// "ABC에서") are read again on their own by the English model, cut at the blank
// columns before the Hangul; a superscript digit raised at their end is read on its
// own. Words of lines without Hangul are read again only when the model was unsure
// (below).
void rereadLatin(Reading& r, Pix* gray, Engine& latin, Digits& digits, float below);

} // namespace Ocrh
