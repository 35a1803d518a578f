// Decoding, flattening onto white, shrinking and JPEG encoding.

#include "imaging/imaging.h"
#include "imaging/decodebudget.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace Img {

namespace {

QSize scaledSize(QSize size, int n)
{
    const double s = double(n) / std::max(size.width(), size.height());
    return {std::max(1, int(std::lround(size.width() * s))), std::max(1, int(std::lround(size.height() * s)))};
}

bool isVector(const QByteArray& format)
{
    const QByteArray f = format.toLower();
    return f == "svg" || f == "svgz" || f == "pdf" || f == "eps" || f == "ps" || f == "wmf" || f == "emf";
}

// Decodes from a prepared reader. A picture much larger than asked for is decoded
// at a reduced size (the decoder can then skip most of the work and memory), and
// one beyond the reader's allocation limit is reduced until it fits, instead of
// failing outright. A picture whose decoder would need a buffer beyond the limit
// whatever size is asked for is not decoded at all.
QImage readImage(QImageReader& reader, int n)
{
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format.isEmpty() || isVector(format))
        return {};

    const Declared declared = Img::declared(reader);
    const QSize stored = declared.size;
    QSize upright = stored;
    if (stored.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90))
        upright.transpose();

    std::optional<QSize> target; // exact final size when decoding is reduced
    if (stored.isValid() && !stored.isEmpty()) {
        const int longSide = std::max(stored.width(), stored.height());
        double f = 1;
        if (n > 0 && longSide > 2 * n) {
            // Twice the target keeps the final smooth reduction as sharp as a full decode.
            f = 2.0 * n / longSide;
            target = scaledSize(upright, n);
        }
        const qint64 limitMb = reductionBudgetMb();
        if (limitMb > 0) {
            // Halve until it fits: a decoder that reduces then allocates about the
            // size asked for; whether one that cannot may run at all is checked below.
            const double limit = double(limitMb) * 1024 * 1024;
            double half = 1;
            while (double(stored.width()) * stored.height() * 4 * half * half > limit && half > 1e-3)
                half /= 2;
            f = std::min(f, half);
        }
        QSize ask;
        if (f < 1) {
            ask = QSize(std::max(1, int(stored.width() * f)), std::max(1, int(stored.height() * f)));
            reader.setScaledSize(ask);
            if (!target) {
                const int fit = std::max(1, int(f * longSide));
                target = scaledSize(upright, n > 0 ? std::min(n, fit) : fit);
            }
        }
        if (!decodeFits(declared, ask))
            return {};
    }

    const QImage image = reader.read();
    if (image.isNull())
        return {};
    if (!target)
        return normalize(image, n);
    QImage flat = normalize(image, 0);
    if (flat.size() == *target)
        return flat;
    return flat.scaled(*target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QImage scaleTo(const QImage& image, int n)
{
    if (image.isNull())
        return {};
    const double s = double(n) / std::max(image.width(), image.height());
    if (s >= 1)
        return image;
    return image.scaled(scaledSize(image.size(), n), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage normalize(const QImage& image, int n)
{
    if (image.isNull())
        return {};
    QImage canvas;
    if (!image.hasAlphaChannel()) {
        canvas = image.convertToFormat(QImage::Format_RGB32);
    } else {
        canvas = QImage(image.size(), QImage::Format_RGB32);
        canvas.fill(0xffffffff);
        // A file named like "name@2x.png" comes with a pixel ratio of 2, which would
        // paint it at half size into the corner: composite pixel for pixel.
        QImage src = image;
        src.setDevicePixelRatio(1);
        QPainter p(&canvas);
        p.drawImage(0, 0, src);
    }
    canvas.setDevicePixelRatio(1);
    return n > 0 ? scaleTo(canvas, n) : canvas;
}

QImage fromFile(const QString& path, int n)
{
    QImageReader reader(path);
    return readImage(reader, n);
}

QImage fromBytes(const QByteArray& bytes, int n)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    return readImage(reader, n);
}

QByteArray jpeg(const QImage& image, int quality)
{
    QByteArray out;
    if (image.isNull())
        return out;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    if (!rgb.save(&buffer, "JPG", quality))
        return {};
    return out;
}

QByteArray thumb(const QImage& image)
{
    return jpeg(scaleTo(image, 520), 80);
}

} // namespace Img
