// The page quad's projective map and the resampling of its inside into a rectangle.

#include "imaging/imaging.h"
#include "imaging/rows.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Img {

namespace {

// Unit square -> quad corners: ((a u + b v + x0) / z, (d u + e v + y0) / z), z = g u + k v + 1.
struct Proj
{
    double a, b, d, e, g, k, x0, y0;
};

Proj projOf(const Quad& q)
{
    const double x0 = q.pt[0].x(), y0 = q.pt[0].y();
    const double x1 = q.pt[1].x(), y1 = q.pt[1].y();
    const double x2 = q.pt[2].x(), y2 = q.pt[2].y();
    const double x3 = q.pt[3].x(), y3 = q.pt[3].y();
    const double sx = x0 - x1 + x2 - x3;
    const double sy = y0 - y1 + y2 - y3;
    double g = 0, k = 0;
    if (sx != 0 || sy != 0) {
        const double den = (x1 - x2) * (y3 - y2) - (x3 - x2) * (y1 - y2);
        if (std::abs(den) > 1e-9) {
            g = (sx * (y3 - y2) - (x3 - x2) * sy) / den;
            k = ((x1 - x2) * sy - sx * (y1 - y2)) / den;
        }
    }
    return {x1 - x0 + g * x1, x3 - x0 + k * x3, y1 - y0 + g * y1, y3 - y0 + k * y3, g, k, x0, y0};
}

QPointF bulge(const Quad& q, double u, double v)
{
    const double bu = 4 * u * (1 - u);
    const double bv = 4 * v * (1 - v);
    return (1 - v) * bu * q.pt[4] + u * bv * q.pt[5] + v * bu * q.pt[6] + (1 - u) * bv * q.pt[7];
}

double dist(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

inline QRgb sample(const QRgb* const* rows, int sw, int sh, double X, double Y)
{
    if (X < -1 || Y < -1 || X > sw || Y > sh)
        return 0xffffffff;
    const double fx0 = std::floor(X), fy0 = std::floor(Y);
    const float fx = float(X - fx0), fy = float(Y - fy0);
    const int xa = int(fx0), ya = int(fy0);
    const int c0 = std::clamp(xa, 0, sw - 1), c1 = std::clamp(xa + 1, 0, sw - 1);
    const int r0 = std::clamp(ya, 0, sh - 1), r1 = std::clamp(ya + 1, 0, sh - 1);
    const QRgb p00 = rows[r0][c0], p10 = rows[r0][c1], p01 = rows[r1][c0], p11 = rows[r1][c1];
    const float gx = 1 - fx, gy = 1 - fy;
    auto ch = [&](int shift) {
        const float v00 = float((p00 >> shift) & 0xff), v10 = float((p10 >> shift) & 0xff);
        const float v01 = float((p01 >> shift) & 0xff), v11 = float((p11 >> shift) & 0xff);
        const float v = (v00 * gx + v10 * fx) * gy + (v01 * gx + v11 * fx) * fy;
        return std::clamp(int(v + 0.5f), 0, 255);
    };
    return 0xff000000u | uint(ch(16) << 16) | uint(ch(8) << 8) | uint(ch(0));
}

} // namespace

QPointF quadMap(const Quad& quad, bool curved, double u, double v)
{
    const Proj p = projOf(quad);
    const double z = p.g * u + p.k * v + 1;
    QPointF pt((p.a * u + p.b * v + p.x0) / z, (p.d * u + p.e * v + p.y0) / z);
    if (curved)
        pt += bulge(quad, u, v);
    return pt;
}

Quad flatQuad(double w, double h, double margin)
{
    Quad q;
    q.pt[0] = {w * margin, h * margin};
    q.pt[1] = {w * (1 - margin), h * margin};
    q.pt[2] = {w * (1 - margin), h * (1 - margin)};
    q.pt[3] = {w * margin, h * (1 - margin)};
    return q;
}

QImage warpQuad(const QImage& image, const Quad& quad, bool curved)
{
    if (image.isNull())
        return {};
    const QImage src = image.convertToFormat(QImage::Format_RGB32);
    const int sw = src.width(), sh = src.height();

    const double top = dist(quad.pt[0], quad.pt[1]), bottom = dist(quad.pt[3], quad.pt[2]);
    const double left = dist(quad.pt[0], quad.pt[3]), right = dist(quad.pt[1], quad.pt[2]);
    const double W = (top + bottom) / 2, H = (left + right) / 2;
    const double s = std::min(1.0, 2400 / std::max(W, H));
    const int outW = std::max(16, int(std::lround(W * s)));
    const int outH = std::max(16, int(std::lround(H * s)));
    QImage out(outW, outH, QImage::Format_RGB32);

    std::vector<const QRgb*> rows(sh);
    for (int y = 0; y < sh; ++y)
        rows[y] = reinterpret_cast<const QRgb*>(src.constScanLine(y));

    // The u terms of every column, computed once.
    const Proj p = projOf(quad);
    std::vector<double> us(outW), au(outW), du(outW), gu(outW);
    for (int i = 0; i < outW; ++i) {
        const double u = (i + 0.5) / outW;
        us[i] = u;
        au[i] = p.a * u;
        du[i] = p.d * u;
        gu[i] = p.g * u;
    }

    uchar* const bits = out.bits();
    const qsizetype bpl = out.bytesPerLine();
    Img::detail::forRows(outH, outW, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            QRgb* o = reinterpret_cast<QRgb*>(bits + j * bpl);
            const double v = (j + 0.5) / outH;
            const double bx = p.b * v + p.x0, by = p.e * v + p.y0, kz = p.k * v + 1;
            if (!curved) {
                for (int i = 0; i < outW; ++i) {
                    const double z = gu[i] + kz;
                    o[i] = sample(rows.data(), sw, sh, (au[i] + bx) / z - 0.5, (du[i] + by) / z - 0.5);
                }
            } else {
                for (int i = 0; i < outW; ++i) {
                    const double z = gu[i] + kz;
                    const QPointF off = bulge(quad, us[i], v);
                    o[i] = sample(rows.data(), sw, sh, (au[i] + bx) / z + off.x() - 0.5,
                                  (du[i] + by) / z + off.y() - 0.5);
                }
            }
        }
    });
    return out;
}

} // namespace Img
