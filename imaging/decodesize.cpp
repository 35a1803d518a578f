// What a decoder will allocate for a picture, told from its header before it runs.

#include "imaging/decodebudget.h"
#include "imaging/imaging.h"

#include <QBuffer>
#include <QIODevice>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace Img {

namespace {

// Qt counts every decoder buffer at 32 bits a pixel against its allocation limit. Its
// default of 128 MB refuses an A4 page scanned at 600 dpi in 8-bit grey (139 MB by that
// count), so the limit is raised once, before the first decode, to what MAX_PIXELS
// needs; it stays the last word for decoders whose size we cannot tell. Our own reduced
// decodes keep to the old 128 MB. A limit someone chose (QT_IMAGEIO_MAXALLOC, a test)
// is left alone.
constexpr int QT_DEFAULT_LIMIT_MB = 128;
constexpr int DECODER_LIMIT_MB = int((MAX_PIXELS * 4 + (1 << 20) - 1) >> 20);

bool raiseLimit()
{
    static const bool raised = [] {
        if (QImageReader::allocationLimit() != QT_DEFAULT_LIMIT_MB)
            return false;
        QImageReader::setAllocationLimit(DECODER_LIMIT_MB);
        return true;
    }();
    return raised;
}

quint32 be32(const QByteArray& b, int at)
{
    return quint32(quint8(b[at])) << 24 | quint32(quint8(b[at + 1])) << 16 | quint32(quint8(b[at + 2])) << 8
           | quint8(b[at + 3]);
}

int le16(const QByteArray& b, int at)
{
    return quint8(b[at]) | quint8(b[at + 1]) << 8;
}

// The first bytes of the picture, leaving the device where it was.
QByteArray headOf(QIODevice* dev)
{
    if (!dev || !dev->isOpen() || dev->isSequential())
        return {};
    const qint64 at = dev->pos();
    if (!dev->seek(0))
        return {};
    const QByteArray head = dev->read(32);
    dev->seek(at);
    return head;
}

} // namespace

int reductionBudgetMb()
{
    const bool raised = raiseLimit();
    const int limit = QImageReader::allocationLimit();
    return raised && limit == DECODER_LIMIT_MB ? QT_DEFAULT_LIMIT_MB : limit;
}

Declared declared(QImageReader& reader)
{
    raiseLimit();
    Declared d;
    const QByteArray format = reader.format().toLower();
    if (format.isEmpty())
        return d;
    const QByteArray head = headOf(reader.device());
    const bool pngHead = format == "png" && head.size() >= 29 && head.startsWith("\x89PNG\r\n\x1a\n")
                         && head.mid(12, 4) == "IHDR";
    if (!pngHead)
        d.size = reader.size();
    if (format == "jpeg" || format == "jpg") {
        d.jpeg = true;
        d.reduces = true;
    } else if (pngHead) {
        // Qt's reader reduces row by row only 8-bit colour (with or without alpha, or
        // grey with alpha) that is not interlaced; grey and palette pages come out
        // whole first.
        const int depth = quint8(head[24]);
        const int type = quint8(head[25]);
        d.reduces = depth == 8 && (type == 2 || type == 4 || type == 6) && head[28] == 0;
        const quint32 w = be32(head, 16), h = be32(head, 20);
        if (w > 0 && h > 0 && w <= 0x7fffffff && h <= 0x7fffffff)
            d.size = QSize(int(w), int(h));
    } else if (format == "gif" && head.size() >= 10 && head.startsWith("GIF8")) {
        // The frame may be one pixel; the decoder's buffer is the logical screen.
        const int w = le16(head, 6), h = le16(head, 8);
        if (w > 0 && h > 0)
            d.size = d.size.isValid() ? d.size.expandedTo(QSize(w, h)) : QSize(w, h);
    }
    if (d.size.isValid() && d.size.isEmpty())
        d.size = QSize();
    return d;
}

Declared declared(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (bytes.isEmpty() || !buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return declared(reader);
}

bool decodeFits(const Declared& d, QSize scaled)
{
    raiseLimit();
    if (!d.size.isValid())
        return true;
    const qint64 w = d.size.width(), h = d.size.height();
    qint64 pixels = w * h;
    if (d.reduces && scaled.isValid() && !scaled.isEmpty() && scaled.width() <= w && scaled.height() <= h) {
        if (d.jpeg) {
            // Qt asks libjpeg for M/8 of the size, the smallest M that still covers it.
            const double f = std::min(double(w) / scaled.width(), double(h) / scaled.height());
            const qint64 m = std::clamp<qint64>(qint64(std::ceil(8 / f)), 1, 8);
            pixels = ((w * m + 7) / 8) * ((h * m + 7) / 8);
        } else {
            pixels = qint64(scaled.width()) * scaled.height();
        }
    }
    qint64 budget = MAX_PIXELS;
    if (const int limitMb = QImageReader::allocationLimit(); limitMb > 0)
        budget = std::min(budget, (qint64(limitMb) << 20) / 4);
    return pixels <= budget;
}

} // namespace Img
