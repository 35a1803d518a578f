#pragma once

#include "tools/ocr/reading.h"

struct Pix;

namespace Ocrh {

// A page photographed a few degrees askew, read as one block, has its text lines run
// into each other where its choices stand in columns. The print's slant is measured
// and, when it is clear and more than a trace, the page is turned level. Returns the
// turned image (the caller owns it) or null when it stays as it is; area becomes the
// part of the turned image that holds the page.
Pix* straighten(Pix* gray, Region& area);

} // namespace Ocrh
