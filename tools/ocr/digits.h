#pragma once

#include "tools/ocr/engine.h"

struct Pix;

namespace Ocrh {

// Reads a small group of digits on its own, enlarged: the number inside a choice
// mark's ring, a superscript.
class Digits
{
public:
    bool init();
    bool ok() const { return e_.ok(); }
    // The digits in (x, y, w, h) of a 1-bit or grey image, or "" when the model is
    // unsure.
    std::string read(Pix* image, int x, int y, int w, int h);

private:
    Engine e_;
};

} // namespace Ocrh
