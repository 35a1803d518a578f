#pragma once

#include <QImage>

// Bringing a photo to the size and look at which the recognition engine reads well.
namespace Img {

// Scale factor for a first recognition pass of a w x h photo.
double ocrScale(int w, int h);
// A clean grayscale page at the given scale: dark pages inverted, paper shading
// divided out, red pen dropped, grey levels stretched.
QImage ocrPrep(const QImage& image, double scale);

} // namespace Img
