#pragma once

// Helpers shared by the mark cleaning and the scan filter.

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

// A channel value rounded half up and clamped to a byte (truncation is the floor
// once the value is known to be positive, and costs no library call).
inline int roundByte(double v)
{
    const double t = v + 0.5;
    if (!(t > 0))
        return 0;
    return t >= 255 ? 255 : int(t);
}

} // namespace Img::detail
