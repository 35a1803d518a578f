#pragma once

#include "tools/ocr/reading.h"

struct Pix;

namespace Ocrh {

// Joins the pieces the engine split a line's words into, so that each word of the
// line comes out as one.
void joinPieces(Line& ln, float factor);

} // namespace Ocrh
