// The paper background model: per-cell channel maxima, smoothed twice, and its
// bilinear lookup.

#include "imaging/imaging.h"

#include <algorithm>
#include <cmath>

namespace Img {

// A null image returns the model as constructed. The maximum of a cell picks its brightest value
// per channel, so dark strokes on light paper leave little trace as long as some paper shows in
// the cell.
BG buildBG(const QImage& image)
{
    BG bg;
    if (image.isNull())
        return bg;
    // The loop below reads scan lines as QRgb, which needs this 32-bit format.
    const QImage src = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    const int W = src.width(), H = src.height();
    // About 30 cells along the longer side, but no cell under 6 pixels: 3000 x 2000 gives cells of
    // 100 in a 30 x 20 grid, while 120 pixels would give 4 and is raised to 6.
    bg.cell = std::max(6, int(std::lround(std::max(W, H) / 30.0)));
    // Rounded up, so a partial cell at the right or bottom edge still gets its own entry.
    bg.gw = (W + bg.cell - 1) / bg.cell;
    bg.gh = (H + bg.cell - 1) / bg.cell;
    const int gw = bg.gw, gh = bg.gh;

    std::vector<float> cur(size_t(gw) * gh * 3, 0.f);
    std::vector<int> cellOf(W);
    for (int x = 0; x < W; ++x)
        cellOf[x] = x / bg.cell;
    for (int y = 0; y < H; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        float* row = cur.data() + size_t(y / bg.cell) * gw * 3;
        for (int x = 0; x < W; ++x) {
            float* c = row + cellOf[x] * 3;
            const QRgb p = line[x];
            c[0] = std::max(c[0], float(qRed(p)));
            c[1] = std::max(c[1], float(qGreen(p)));
            c[2] = std::max(c[2], float(qBlue(p)));
        }
    }

    // Results go to a second buffer, so no average mixes in neighbours already smoothed in the
    // same pass.
    std::vector<float> next(cur.size());
    for (int pass = 0; pass < 2; ++pass) {
        for (int cy = 0; cy < gh; ++cy) {
            for (int cx = 0; cx < gw; ++cx) {
                float sum[3] = {0, 0, 0};
                int count = 0;
                for (int ny = std::max(0, cy - 1); ny <= std::min(gh - 1, cy + 1); ++ny) {
                    for (int nx = std::max(0, cx - 1); nx <= std::min(gw - 1, cx + 1); ++nx) {
                        const float* c = cur.data() + (size_t(ny) * gw + nx) * 3;
                        sum[0] += c[0];
                        sum[1] += c[1];
                        sum[2] += c[2];
                        // Cells at the border have fewer neighbours, 4 in a corner instead of 9,
                        // so the sum is divided by the real count.
                        ++count;
                    }
                }
                float* o = next.data() + (size_t(cy) * gw + cx) * 3;
                for (int k = 0; k < 3; ++k)
                    o[k] = sum[k] / count;
            }
        }
        cur.swap(next);
    }
    // A lower limit for areas that are dark throughout: no channel of the model falls below 30.
    for (float& v : cur)
        v = std::max(v, 30.f);
    bg.rgb = std::move(cur);
    return bg;
}

namespace {

// Cell index pair and weight of the right/lower cell for pixel position p.
void axis(int p, int cell, int cells, int& lo, int& hi, double& f)
{
    // Cell values sit at cell centres, hence the half. With cells of 100, pixel 50 is exactly cell
    // 0, and pixel 100 gives 0.5, halfway between cells 0 and 1. Before the first centre and past
    // the last one the edge cell is used alone.
    double g = double(p) / cell - 0.5;
    if (g < 0) {
        lo = 0;
        f = 0;
    } else {
        g = std::min(g, double(cells - 1));
        lo = int(std::floor(g));
        f = g - lo;
    }
    hi = std::min(lo + 1, cells - 1);
}

} // namespace

// Works out the cell pair and weight for each column and row once, so that row does no divisions.
BGLookup::BGLookup(const BG& bg, int w, int h)
    : bg_(bg), w_(w), c0_(w), c1_(w), fx_(w), r0_(h), r1_(h), fy_(h)
{
    for (int x = 0; x < w; ++x)
        axis(x, bg.cell, bg.gw, c0_[x], c1_[x], fx_[x]);
    for (int y = 0; y < h; ++y)
        axis(y, bg.cell, bg.gh, r0_[y], r1_[y], fy_[y]);
}

// Writes red, green and blue for each pixel of line y; out needs room for 3 * w doubles, and y
// must be below the h given to the constructor.
void BGLookup::row(int y, double* out) const
{
    const int gw = bg_.gw;
    const double fy = fy_[y];
    const float* top = bg_.rgb.data() + size_t(r0_[y]) * gw * 3;
    const float* bot = bg_.rgb.data() + size_t(r1_[y]) * gw * 3;
    // Blend the two cell rows first; each pixel then blends two columns. The
    // a + (b - a) f form keeps a uniform model exact.
    std::vector<double> mid(size_t(gw) * 3);
    for (int i = 0; i < gw * 3; ++i)
        mid[i] = top[i] + (double(bot[i]) - top[i]) * fy;
    for (int x = 0; x < w_; ++x) {
        const double* a = mid.data() + c0_[x] * 3;
        const double* b = mid.data() + c1_[x] * 3;
        const double fx = fx_[x];
        out[3 * x] = a[0] + (b[0] - a[0]) * fx;
        out[3 * x + 1] = a[1] + (b[1] - a[1]) * fx;
        out[3 * x + 2] = a[2] + (b[2] - a[2]) * fx;
    }
}

} // namespace Img
