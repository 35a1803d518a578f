// Quarter turns, mirroring and free rotation.

#include "imaging/imaging.h"

#include <QPainter>
#include <QTransform>

namespace Img {

QImage rot90(const QImage& image, int k)
{
    // The mask also handles negative and large counts: -1 becomes 3 and 5 becomes 1.
    const int turns = k & 3;
    if (turns == 0 || image.isNull())
        return image;
    return image.transformed(QTransform().rotate(90.0 * turns), Qt::FastTransformation);
}

QImage flip(const QImage& image, bool horizontal)
{
    return horizontal ? image.mirrored(true, false) : image.mirrored(false, true);
}

// Keeps the image's size: corners turned beyond the frame are cut off and uncovered areas stay
// white.
QImage rotateDeg(const QImage& image, double degrees)
{
    if (image.isNull())
        return {};
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(0xffffffff);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = image.width(), h = image.height();
    // Moving the origin to the centre before rotating makes the picture turn about its middle.
    p.translate(w / 2, h / 2);
    p.rotate(degrees);
    p.drawImage(QPointF(-w / 2, -h / 2), image);
    return out;
}

} // namespace Img
