// Page detection: Otsu threshold on a small grey copy, the largest bright region,
// and its four extreme pixels as the corners.

#include "imaging/imaging.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Img {

// Splits a reduced copy into bright and dark, takes the largest bright region as the page and
// scales its corners back to full size. If that region is too small, the result is a frame inset
// by 6 percent: on 1000 by 1400 its first corner is (60, 84).
Detected detectQuad(const QImage& image)
{
    const int W = image.width(), H = image.height();
    Detected fallback;
    fallback.quad.pt[0] = {0.06 * W, 0.06 * H};
    fallback.quad.pt[1] = {0.94 * W, 0.06 * H};
    fallback.quad.pt[2] = {0.94 * W, 0.94 * H};
    fallback.quad.pt[3] = {0.06 * W, 0.94 * H};
    if (image.isNull())
        return fallback;

    const double s = std::min(1.0, 360.0 / std::max(W, H));
    const int w = std::max(8, int(std::lround(W * s)));
    const int h = std::max(8, int(std::lround(H * s)));
    const QImage small = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    const int n = w * h;

    std::vector<uchar> level(n);
    double hist[256] = {};
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(small.constScanLine(y));
        uchar* out = level.data() + y * w;
        for (int x = 0; x < w; ++x) {
            const QRgb c = line[x];
            const int g = int(0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c));
            out[x] = uchar(std::clamp(g, 0, 255));
            hist[out[x]] += 1;
        }
    }

    double total = 0;
    for (int k = 0; k < 256; ++k)
        total += k * hist[k];
    double wB = 0, sB = 0, best = -1;
    // Stays 128 only for a picture of a single grey level, where no split has pixels on both
    // sides.
    int t = 128;
    for (int k = 0; k < 256; ++k) {
        wB += hist[k];
        if (wB == 0)
            continue;
        const double wF = n - wB;
        if (wF == 0)
            break;
        sB += k * hist[k];
        const double mB = sB / wB, mF = (total - sB) / wF;
        // Between-class variance without the constant division by n squared, which would not move
        // the maximum. The strict comparison below keeps the lowest of equal thresholds.
        const double score = wB * wF * (mB - mF) * (mB - mF);
        if (score > best) {
            best = score;
            t = k;
        }
    }

    // Largest 4-connected bright region, with its extreme pixels.
    std::vector<uchar> visited(n, 0);
    std::vector<int> queue(n);
    int bestCount = 0;
    int bestCorner[4] = {}; // min x+y, max x-y, max x+y, min x-y (pixel indices)
    for (int start = 0; start < n; ++start) {
        if (visited[start] || level[start] <= t)
            continue;
        int head = 0, tail = 0;
        queue[tail++] = start;
        visited[start] = 1;
        // The first pixel stands in for all four corners until a more extreme one turns up.
        int c[4] = {start, start, start, start};
        int minSum = start % w + start / w, maxSum = minSum;
        int maxDiff = start % w - start / w, minDiff = maxDiff;
        while (head < tail) {
            const int idx = queue[head++];
            const int x = idx % w, y = idx / w;
            const int sum = x + y, diff = x - y;
            // For an upright page from (10, 20) to (90, 120), the smallest x + y is 30 at the top
            // left, the largest x - y is 70 at the top right, the largest x + y is 210 at the
            // bottom right and the smallest x - y is -110 at the bottom left.
            if (sum < minSum) { minSum = sum; c[0] = idx; }
            if (diff > maxDiff) { maxDiff = diff; c[1] = idx; }
            if (sum > maxSum) { maxSum = sum; c[2] = idx; }
            if (diff < minDiff) { minDiff = diff; c[3] = idx; }
            const int nb[4] = {x > 0 ? idx - 1 : -1, x + 1 < w ? idx + 1 : -1, y > 0 ? idx - w : -1,
                               y + 1 < h ? idx + w : -1};
            for (int m : nb) {
                if (m >= 0 && !visited[m] && level[m] > t) {
                    visited[m] = 1;
                    queue[tail++] = m;
                }
            }
        }
        if (tail > bestCount) {
            bestCount = tail;
            std::copy(c, c + 4, bestCorner);
        }
    }

    // On a 360 by 270 copy the region needs at least 14580 of the 97200 pixels.
    if (bestCount == 0 || bestCount < 0.15 * n)
        return fallback;

    Detected d;
    d.found = true;
    for (int i = 0; i < 4; ++i) {
        const int x = bestCorner[i] % w, y = bestCorner[i] / w;
        // Adding 0.5 maps the pixel's centre: x = 10 at s = 0.25 gives 42. The clamp matters for
        // narrow pictures whose reduced side was raised to 8: 40 by 3600 has s = 0.1, so x = 7
        // would land at 75 instead of 40.
        d.quad.pt[i] = {std::clamp((x + 0.5) / s, 0.0, double(W)), std::clamp((y + 0.5) / s, 0.0, double(H))};
    }
    return d;
}

} // namespace Img
