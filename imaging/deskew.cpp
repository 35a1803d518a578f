// Skew of text lines by projection profiles, and the automatic flatten-and-level step.

#include "imaging/imaging.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace Img {

namespace {

// A dark pixel's position relative to the centre of the reduced image.
struct Pt
{
    float x, y;
};

// Projects the points across lines tilted by degrees and sums the squared bin counts. Text lines
// that match the tilt pile into few bins: 20 points in one bin score 400, split evenly over two
// only 200.
double profileScore(const std::vector<Pt>& pts, size_t step, int w, int h, double degrees)
{
    const double a = degrees * std::numbers::pi / 180;
    const double ca = std::cos(a), sa = std::sin(a);
    // Centred points have |x| <= w / 2 and |y| <= h / 2, so the projection stays within (w + h) /
    // 2 and the offset keeps b inside bins.
    std::vector<float> bins(size_t(2 * (w + h) + 4), 0.f);
    const long offset = w + h;
    for (size_t i = 0; i < pts.size(); i += step) {
        const long b = offset + std::lround(pts[i].y * ca - pts[i].x * sa);
        bins[size_t(b)] += 1;
    }
    double score = 0;
    for (float v : bins)
        score += double(v) * v;
    return score;
}

double shoelace(const Quad& q)
{
    double s = 0;
    for (int i = 0; i < 4; ++i) {
        const QPointF a = q.pt[i], b = q.pt[(i + 1) % 4];
        s += a.x() * b.y() - b.x() * a.y();
    }
    // The absolute value makes the winding order of the corners irrelevant.
    return std::abs(s) / 2;
}

} // namespace

// Collects pixels darker than their surroundings, then scores whole degrees from -10 to 10 and
// refines around the best. Returns 0 when there are too few points or the gain is too small.
double estimateSkew(const QImage& image)
{
    if (image.isNull())
        return 0;
    const int W = image.width(), H = image.height();
    const double s = std::min(1.0, 600.0 / std::max(W, H));
    const int w = std::max(8, int(std::lround(W * s)));
    const int h = std::max(8, int(std::lround(H * s)));
    const QImage small = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);

    std::vector<float> level(size_t(w) * h);
    // Summed-area table with an extra zero row and column, so windows touching the top or left
    // edge need no special case.
    std::vector<double> sat(size_t(w + 1) * (h + 1), 0.0);
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(small.constScanLine(y));
        float* lv = level.data() + size_t(y) * w;
        const double* above = sat.data() + size_t(y) * (w + 1);
        double* cur = sat.data() + size_t(y + 1) * (w + 1);
        double rowSum = 0;
        for (int x = 0; x < w; ++x) {
            const QRgb c = line[x];
            lv[x] = float(0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c));
            rowSum += lv[x];
            cur[x + 1] = above[x + 1] + rowSum;
        }
    }

    const int r = std::max(8, int(std::lround(std::min(w, h) / 20.0)));
    // Window columns per x, computed once.
    std::vector<int> xa(w), xb(w);
    for (int x = 0; x < w; ++x) {
        xa[x] = std::max(0, x - r);
        xb[x] = std::min(w, x + r + 1);
    }
    std::vector<Pt> pts;
    const float cx = w / 2.0f, cy = h / 2.0f;
    for (int y = 0; y < h; ++y) {
        const int ya = std::max(0, y - r), yb = std::min(h, y + r + 1);
        const double* top = sat.data() + size_t(ya) * (w + 1);
        const double* bot = sat.data() + size_t(yb) * (w + 1);
        const float* lv = level.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const double sum = bot[xb[x]] - bot[xa[x]] - top[xb[x]] + top[xa[x]];
            const double mean = sum / (double(xb[x] - xa[x]) * (yb - ya));
            // Comparing with the local mean keeps shaded paper from counting as ink: around a mean
            // of 200 a pixel must be below 160.
            if (0.8 * mean > lv[x])
                pts.push_back({float(x) - cx, float(y) - cy});
        }
    }
    if (pts.size() < 300)
        return 0;
    // 90000 points give step 3, so 30000 are scored per angle.
    const size_t step = pts.size() > 59999 ? pts.size() / 30000 : 1;

    const double base = profileScore(pts, step, w, h, 0);
    double best = base, angle = 0;
    for (int a = -10; a <= 10; ++a) {
        const double sc = profileScore(pts, step, w, h, a);
        if (sc > best) {
            best = sc;
            angle = a;
        }
    }
    const double c = angle;
    // The 1e-9 keeps the last step despite rounding in the repeated 0.2; a coarse 3 is refined
    // from 2 to 4.
    for (double a = c - 1; a <= c + 1 + 1e-9; a += 0.2) {
        const double sc = profileScore(pts, step, w, h, a);
        if (sc > best) {
            best = sc;
            angle = a;
        }
    }
    // A tilt of 0.2 is ignored, and so is a peak no more than 2 percent above the unrotated score.
    if (std::abs(angle) >= 0.3 && best > 1.02 * base)
        return angle;
    return 0;
}

// Returns a picture only when it was flattened or rotated; nullopt means neither step applied.
std::optional<QImage> autoEnhance(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    const double W = image.width(), H = image.height();
    QImage current = image;
    bool flattened = false;

    const Detected d = detectQuad(image);
    if (d.found) {
        const double ratio = shoelace(d.quad) / (W * H);
        const double minSide = 0.15 * std::min(W, H);
        bool sides = true;
        for (int i = 0; i < 4; ++i) {
            const QPointF a = d.quad.pt[i], b = d.quad.pt[(i + 1) % 4];
            // Two corners from detectQuad can fall on the same pixel; that side has length 0 and
            // rules the quad out.
            if (!(std::hypot(a.x() - b.x(), a.y() - b.y()) > minSide))
                sides = false;
        }
        if (ratio > 0.25 && ratio < 0.95 && sides) {
            current = warpQuad(image, d.quad, false);
            flattened = true;
        }
    }

    // Measured on the flattened page, since the warp changes the angle of the lines.
    const double a = estimateSkew(current);
    if (a != 0)
        return rotateDeg(current, -a);
    if (flattened)
        return current;
    return std::nullopt;
}

} // namespace Img
