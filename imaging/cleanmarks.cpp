// Removal of coloured pen, highlighter and faint pencil marks against the paper model.

#include "imaging/imaging.h"
#include "imaging/rows.h"
#include "imaging/scancache.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Img {

namespace {

// near[i] = 1 when a pixel with mark 1 lies within Chebyshev distance r of pixel i.
std::vector<uchar> nearMarks(const std::vector<uchar>& mark, int W, int H, int r)
{
    // The square window splits into a row pass and a column pass. Each keeps a running count,
    // adding what enters and dropping what leaves, so the cost per pixel does not grow with r.
    std::vector<uchar> horiz(mark.size(), 0);
    for (int y = 0; y < H; ++y) {
        const uchar* m = mark.data() + size_t(y) * W;
        uchar* o = horiz.data() + size_t(y) * W;
        int count = 0;
        // Seeds the window with columns 0 to r - 1, because the loop below adds column x + r
        // itself. With r = 2 and x = 3 it adds column 5 and drops column 0, leaving 1 to 5.
        for (int x = 0; x < std::min(r, W); ++x)
            count += m[x] == 1;
        for (int x = 0; x < W; ++x) {
            if (x + r < W)
                count += m[x + r] == 1;
            if (x - r - 1 >= 0)
                count -= m[x - r - 1] == 1;
            o[x] = count > 0;
        }
    }
    std::vector<uchar> out(mark.size(), 0);
    std::vector<int> count(W, 0);
    for (int y = 0; y < std::min(r, H); ++y)
        for (int x = 0; x < W; ++x)
            count[x] += horiz[size_t(y) * W + x];
    for (int y = 0; y < H; ++y) {
        if (y + r < H) {
            const uchar* add = horiz.data() + size_t(y + r) * W;
            for (int x = 0; x < W; ++x)
                count[x] += add[x];
        }
        if (y - r - 1 >= 0) {
            const uchar* sub = horiz.data() + size_t(y - r - 1) * W;
            for (int x = 0; x < W; ++x)
                count[x] -= sub[x];
        }
        uchar* o = out.data() + size_t(y) * W;
        for (int x = 0; x < W; ++x)
            o[x] = count[x] > 0;
    }
    return out;
}

} // namespace

// Pixels are divided by the paper colour and classed in mark (1: repaint as paper, 2: drop the hue
// but keep the brightness), then rewritten in a second pass. The result is cached under the
// settings that produced it.
QImage cleanMarks(const QImage& image, const Params& params, Cache& cache)
{
    if (!params.cleanColor && !params.cleanPencil)
        return image;
    if (image.isNull())
        return image;
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(params.cleanColor ? 1 : 0)
                            .arg(params.colorSensitivity, 0, 'g', 6)
                            .arg(params.cleanPencil ? 1 : 0)
                            .arg(params.faintThreshold, 0, 'g', 6);
    // The key holds settings only, nothing of the picture, so the cache has to be claimed for this
    // image before the key is compared.
    detail::claimCache(cache, image);
    if (!cache.img.isNull() && cache.key == key)
        return cache.img;

    QImage work = image.convertToFormat(QImage::Format_RGB32);
    const int W = work.width(), H = work.height();
    if (!cache.bg)
        cache.bg = std::make_shared<BG>(buildBG(work));
    const BGLookup lookup(*cache.bg, W, H);

    const size_t n = size_t(W) * H;
    std::vector<float> light(n);
    std::vector<uchar> mark(n, 0);
    // A higher sensitivity lowers the saturation needed: 0.5 gives 0.6 - 0.225 = 0.375.
    const double colorLimit = 0.6 - 0.45 * params.colorSensitivity;
    const bool cleanColor = params.cleanColor;
    detail::forRows(H, W, [&](int y0, int y1) {
        std::vector<double> bgRow(size_t(W) * 3);
        for (int y = y0; y < y1; ++y) {
            lookup.row(y, bgRow.data());
            const QRgb* line = reinterpret_cast<const QRgb*>(work.constScanLine(y));
            float* L = light.data() + size_t(y) * W;
            uchar* m = mark.data() + size_t(y) * W;
            for (int x = 0; x < W; ++x) {
                const QRgb p = line[x];
                const double* b = bgRow.data() + 3 * x;
                const double rR = std::min(1.0, qRed(p) / b[0]);
                const double rG = std::min(1.0, qGreen(p) / b[1]);
                const double rB = std::min(1.0, qBlue(p) / b[2]);
                const double l = 0.299 * rR + 0.587 * rG + 0.114 * rB;
                L[x] = float(l);
                if (cleanColor) {
                    const double mx = std::max({rR, rG, rB}), mn = std::min({rR, rG, rB});
                    // At a limit of 0.375, ratios 1.0, 0.9 and 0.3 have saturation 0.7 and
                    // lightness 0.86, so the pixel gets 2. The mx test skips near-black pixels,
                    // where tiny channel differences would count as strong colour.
                    if (mx > 0.2 && (mx - mn) / mx > colorLimit)
                        m[x] = l > 0.55 ? 2 : 1;
                }
            }
        }
    });

    if (params.cleanPencil) {
        // Faint regions: connected pixels below 0.8 whose darkest one is still light.
        const double faint = params.faintThreshold;
        std::vector<uchar> visited(n, 0);
        // Pixels are flagged as visited when pushed, so none enters twice and n slots are enough
        // for the largest region.
        std::vector<int> queue(n);
        for (size_t start = 0; start < n; ++start) {
            if (visited[start] || mark[start] || light[start] >= 0.8)
                continue;
            int head = 0, tail = 0;
            queue[tail++] = int(start);
            visited[start] = 1;
            float darkest = 1;
            while (head < tail) {
                const int idx = queue[head++];
                darkest = std::min(darkest, light[idx]);
                const int x = idx % W, y = idx / W;
                const int nb[4] = {x > 0 ? idx - 1 : -1, x + 1 < W ? idx + 1 : -1, y > 0 ? idx - W : -1,
                                   y + 1 < H ? idx + W : -1};
                for (int m : nb) {
                    if (m >= 0 && !visited[m] && !mark[m] && light[m] < 0.8) {
                        visited[m] = 1;
                        queue[tail++] = m;
                    }
                }
            }
            // One dark pixel saves its whole region, so the soft edges of dark print stay with
            // their letters. darkest is known only after the fill, hence the second walk over the
            // queue.
            if (darkest > faint)
                for (int i = 0; i < tail; ++i)
                    mark[queue[i]] = 1;
        }
    }

    // A page of 2480 by 3508 pixels gives 3508 / 900 = 3.9, rounded to 4.
    const int radius = std::max(1, int(std::lround(std::max(W, H) / 900.0)));
    const std::vector<uchar> near = nearMarks(mark, W, H, radius);

    // convertToFormat may return data shared with the caller's image; bits() detaches it once,
    // before the row callbacks write.
    uchar* const bits = work.bits();
    const qsizetype bpl = work.bytesPerLine();
    detail::forRows(H, W, [&](int y0, int y1) {
        std::vector<double> bgRow(size_t(W) * 3);
        for (int y = y0; y < y1; ++y) {
            lookup.row(y, bgRow.data());
            QRgb* line = reinterpret_cast<QRgb*>(bits + y * bpl);
            const size_t off = size_t(y) * W;
            for (int x = 0; x < W; ++x) {
                const uchar m = mark[off + x];
                const double* b = bgRow.data() + 3 * x;
                if (m == 2) {
                    const QRgb p = line[x];
                    const double mx = std::max({std::min(1.0, qRed(p) / b[0]), std::min(1.0, qGreen(p) / b[1]),
                                                std::min(1.0, qBlue(p) / b[2])});
                    // Paper colour scaled by the strongest channel: ratios 1.0, 0.9 and 0.3 give
                    // plain paper, while a pixel whose strongest ratio is 0.7 stays at 70 percent
                    // of it.
                    line[x] = qRgb(detail::roundByte(b[0] * mx), detail::roundByte(b[1] * mx), detail::roundByte(b[2] * mx));
                } else if (m == 1 || (near[off + x] && light[off + x] > 0.45)) {
                    // This also repaints the soft rim around a removed mark; unmarked neighbours
                    // at 0.45 or darker are kept, as they may be print touching it.
                    line[x] = qRgb(detail::roundByte(b[0]), detail::roundByte(b[1]), detail::roundByte(b[2]));
                }
            }
        }
    });

    cache.key = key;
    cache.img = work;
    return work;
}

} // namespace Img
