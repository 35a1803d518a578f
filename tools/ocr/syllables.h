#pragma once

#include "tools/ocr/reading.h"

namespace Ocrh {

// The Korean models cannot write some syllables at all: 옳 and 끓 are missing from
// their character sets, and come out as their look-alikes (옳은 as 옮은, 음은 or 올은,
// 끓는 as 끊는). Where a look-alike stands in a phrase that only the missing syllable
// makes (옳은 것, 옳지 않은, 끓는 점, 물이 끓는), it is put back.
void restoreSyllables(Reading& r);

} // namespace Ocrh
