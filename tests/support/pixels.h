#pragma once

// Questions asked of rendered pixels by the widget tests.

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>

namespace Pixels {

// The most opaque pixel (the first of them), un-premultiplied.
inline QColor strongest(const QImage& img)
{
    QColor best(Qt::transparent);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).alpha() > best.alpha())
                best = img.pixelColor(x, y);
    return best;
}

inline int maxAlpha(const QImage& img)
{
    return strongest(img).alpha();
}

// Red, green and blue each within tol.
inline bool near(const QColor& a, const QColor& b, int tol)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

// Bounding box of the pixels that pass.
template <typename F>
QRect box(const QImage& img, F pass)
{
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (pass(img.pixelColor(x, y)))
                r |= QRect(x, y, 1, 1);
    return r;
}

} // namespace Pixels
