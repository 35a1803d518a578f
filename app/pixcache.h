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

// The decode get() makes for a target of that many device pixels: a photo more than
// twice the target in both directions is read at 1.2 times the cover size.
QImage decode(const QString& path, const QSize& target);

} // namespace PixCache
