/*
 * Turns photo files into thumbnail pixmaps and keeps them in one process-wide cache. get() looks
 * the key up and on a miss runs make() and insert(); peek(), make() and put() are the same steps
 * taken apart, so that the slow decode can happen elsewhere. The key holds the file's time and
 * size, so a changed file misses and its old entry ages out.
 */
#include "app/pixcache.h"

#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>

#include <algorithm>
#include <cmath>

#include "imaging/imaging.h"

namespace PixCache {

namespace {

QCache<QString, QPixmap>& cache()
{
    static QCache<QString, QPixmap> c(60000); // in units of 256 device pixels
    return c;
}

} // namespace

QImage decode(const QString& path, const QSize& target)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The size the decoder will really allocate, not the first frame's.
    const Img::Declared declared = Img::declared(reader);
    const QSize src = declared.size;
    const int tw = target.width(), th = target.height();
    QSize scaled;
    // Reduces only when both sides are more than twice the target: a 4000 x 3000 photo for 200 x
    // 200 gives s = 1/15 and is read at 320 x 240.
    if (src.width() >= 0 && src.height() >= 0 && 2 * tw < src.width() && 2 * th < src.height()) {
        const double s = std::max(double(th) / src.height(), double(tw) / src.width());
        scaled = QSize(int(std::lround(src.width() * s * 1.2)), int(std::lround(src.height() * s * 1.2)));
        reader.setScaledSize(scaled);
    }
    if (!Img::decodeFits(declared, scaled))
        return {};
    return reader.read();
}

namespace {

// Milliseconds and size: a file rewritten within the same second still gets a new key.
QString keyOf(const QString& path, int w, int h)
{
    if (path.isEmpty())
        return {};
    const QFileInfo fi(path);
    // A file deleted after it was cached gets no key, so its old thumbnail is not served.
    if (!fi.exists())
        return {};
    // One pass of arg(): a "%2" in the path must stay text.
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(path, QString::number(fi.lastModified().toMSecsSinceEpoch()), QString::number(fi.size()),
             QString::number(w), QString::number(h));
}

QPixmap insert(const QString& key, const QImage& img)
{
    QPixmap pm = QPixmap::fromImage(img);
    pm.setDevicePixelRatio(img.devicePixelRatio());
    const qint64 area = qint64(pm.width()) * pm.height();
    // At least 1, so that tiny pictures count towards the limit too; 200 x 200 pixels cost 156.
    const int cost = area <= 511 ? 1 : int(area / 256);
    // The cache owns this copy and may drop it at any insert, so callers get pm, not the cached
    // pointer.
    cache().insert(key, new QPixmap(pm), cost);
    return pm;
}

} // namespace

QImage make(const QString& path, int w, int h, qreal ratio)
{
    const int tw = int(w * ratio), th = int(h * ratio);
    const QImage img = decode(path, QSize(tw, th));
    if (img.isNull())
        return {};
    const QImage scaled = img.scaled(tw, th, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // For a 200 x 200 target, 320 x 240 becomes 266 x 200 and loses 33 pixels on the left and
    // right.
    QImage out = scaled.copy((scaled.width() - tw) / 2, 0, tw, th);
    out.setDevicePixelRatio(ratio);
    return out;
}

QPixmap peek(const QString& path, int w, int h)
{
    const QString key = keyOf(path, w, h);
    const QPixmap* hit = key.isEmpty() ? nullptr : cache().object(key);
    return hit ? *hit : QPixmap();
}

QPixmap put(const QString& path, int w, int h, const QImage& img)
{
    const QString key = keyOf(path, w, h);
    if (key.isEmpty() || img.isNull())
        return {};
    return insert(key, img);
}

QPixmap get(const QString& path, int w, int h)
{
    const QString key = keyOf(path, w, h);
    if (key.isEmpty())
        return {};
    if (const QPixmap* hit = cache().object(key))
        return *hit;
    const QImage img = make(path, w, h, qGuiApp->devicePixelRatio());
    // A failure is not cached: the next call reads the file again.
    return img.isNull() ? QPixmap() : insert(key, img);
}

} // namespace PixCache
