#pragma once

#include "imaging/imaging.h"

namespace Img::detail {

// Makes the cache belong to image; a cache filled from another image is emptied first.
inline void claimCache(Cache& cache, const QImage& image)
{
    if (cache.srcKey == image.cacheKey() && cache.srcSize == image.size())
        return;
    cache.img = QImage();
    cache.key.clear();
    cache.bg.reset();
    cache.srcKey = image.cacheKey();
    cache.srcSize = image.size();
}

} // namespace Img::detail
