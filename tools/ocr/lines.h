#pragma once

#include "tools/ocr/engine.h"
#include "tools/ocr/reading.h"

struct Pix;

namespace Ocrh {

// A page the model reads with little confidence overall is mostly noise: text
// turned on its side, a photo of no text. Only the words it is sure of are kept, so
// that such a reading does not pass for a good one.
void keepSure(Reading& r, const Options& opt);

// Pencil working, desk grain and the edges of marks come out as lines of short
// words the engine is unsure of throughout; a printed line, even a misread one, has
// words it is sure of. Judged per line, so that unsure words of a real line stay.
// The models give a formula written as one word ("x²-4x+3=0") no confidence at all,
// however sure they are of each character: a line without Hangul whose characters
// the English model is sure of, and that reads as letters, digits and signs of a
// formula, stays.
void dropUnsureLines(Reading& r, const Options& opt, Pix* gray, Engine& latin);

// Pencil is grey where print is black: the engine reads pencil working with
// confidence now and then ("AVR"), but its darkest ink stays far lighter than that
// of the page's print. Judged per word: working may share a text line with print.
void dropPencil(Reading& r, Pix* gray);

// Now and then the engine finds one text line twice, the second time over part of
// it ("끓는 온" above "끓는 온도를"), or cuts one line in two: lines that lie mostly
// over each other are one; where both read the same stretch, the fuller reading stays.
void mergeSplitLines(Reading& r);

} // namespace Ocrh
