#pragma once

#include "tools/ocr/reading.h"

struct Pix;

namespace Ocrh {

// The sheet in a photographed frame, or the whole frame (w == 0). With whiten, what
// lies outside the sheet is painted white in gray.
Region pageRegion(Pix* gray, bool whiten);

} // namespace Ocrh
