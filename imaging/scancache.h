#pragma once

// Helpers shared by the mark cleaning and the scan filter.

#include "imaging/imaging.h"

#include <algorithm>
#include <cmath>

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

// A channel value rounded half up and clamped to a byte.
inline int roundByte(double v)
{
    return std::clamp(int(std::floor(v + 0.5)), 0, 255);
}

} // namespace Img::detail
