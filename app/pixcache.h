#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

// Cover-cropped thumbnails of photo files, cached for the life of the process.
namespace PixCache {

// A w x h logical-pixel thumbnail: the photo scaled to cover the size, centred
// horizontally and cut from the top so the start of a question stays in view. Null
// when the path is empty or the file is missing or unreadable.
QPixmap get(const QString& path, int w, int h);

// What get() would give, but only from the cache: null instead of reading the file.
QPixmap peek(const QString& path, int w, int h);
// The thumbnail get() makes, as an image for a device pixel ratio; reads the file and
// touches no shared state, so it may run on any thread. Null when unreadable.
QImage make(const QString& path, int w, int h, qreal ratio);
// Caches an image from make() as get() would have, and returns it as a pixmap.
QPixmap put(const QString& path, int w, int h, const QImage& img);

// The decode get() makes for a target of that many device pixels: a photo more than
// twice the target in both directions is read at 1.2 times the cover size.
QImage decode(const QString& path, const QSize& target);

} // namespace PixCache
