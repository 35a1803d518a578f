#pragma once

// Splits per-row work over the global thread pool. Each band writes only its own
// rows, so the result is the same as one pass from top to bottom.

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <utility>
#include <vector>

namespace Img::detail {

// fn(y0, y1) is called for disjoint bands covering [0, h); pixels = work per row.
template <class F>
void forRows(int h, qint64 pixelsPerRow, F&& fn)
{
    const qint64 total = qint64(h) * std::max<qint64>(1, pixelsPerRow);
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    if (h <= 1 || total < 200000 || threads <= 1) {
        fn(0, h);
        return;
    }
    const int bands = std::min(h, threads * 4);
    std::vector<std::pair<int, int>> ranges;
    ranges.reserve(bands);
    for (int b = 0; b < bands; ++b) {
        const int y0 = int(qint64(h) * b / bands);
        const int y1 = int(qint64(h) * (b + 1) / bands);
        if (y1 > y0)
            ranges.emplace_back(y0, y1);
    }
    QtConcurrent::blockingMap(ranges, [&fn](const std::pair<int, int>& r) { fn(r.first, r.second); });
}

} // namespace Img::detail
