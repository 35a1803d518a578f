// The page quad's projective map and the resampling of its inside into a rectangle.

#include "imaging/imaging.h"
#include "imaging/rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Img {

namespace {

// Unit square -> quad corners: ((a u + b v + x0) / z, (d u + e v + y0) / z), z = g u + k v + 1.
struct Proj
{
    double a, b, d, e, g, k, x0, y0;
};

// Corners 0 to 3 belong to (0,0), (1,0), (1,1) and (0,1) of the unit square. For (0,0), (4,0),
// (3,2), (1,2) this gives g = 0 and k = 1, and (1,1) maps to ((4 + 2) / 2, 4 / 2) = (3, 2).
Proj projOf(const Quad& q)
{
    const double x0 = q.pt[0].x(), y0 = q.pt[0].y();
    const double x1 = q.pt[1].x(), y1 = q.pt[1].y();
    const double x2 = q.pt[2].x(), y2 = q.pt[2].y();
    const double x3 = q.pt[3].x(), y3 = q.pt[3].y();
    // Both sums are zero for a parallelogram; g and k then stay 0 and the map is affine, with no
    // perspective division to speak of.
    const double sx = x0 - x1 + x2 - x3;
    const double sy = y0 - y1 + y2 - y3;
    double g = 0, k = 0;
    if (sx != 0 || sy != 0) {
        const double den = (x1 - x2) * (y3 - y2) - (x3 - x2) * (y1 - y2);
        // The determinant vanishes when corners 1, 2 and 3 lie on one line. The map then falls
        // back to the affine one, which still meets corners 0, 1 and 3.
        if (std::abs(den) > 1e-9) {
            g = (sx * (y3 - y2) - (x3 - x2) * sy) / den;
            k = ((x1 - x2) * sy - sx * (y1 - y2)) / den;
        }
    }
    return {x1 - x0 + g * x1, x3 - x0 + k * x3, y1 - y0 + g * y1, y3 - y0 + k * y3, g, k, x0, y0};
}

// Points 4 to 7 are offsets for the top, right, bottom and left edges. The weight 4u(1 - u) is 1
// at an edge's middle and 0 at its ends, so the corners stay put; each offset fades linearly
// towards the opposite edge.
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

#if defined(__SSE2__)
// Spreads the low four bytes into four floats, one per channel.
inline __m128 widen(__m128i bytes4)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes4, zero), zero));
}

// The copy through memcpy avoids reading the bytes through an int pointer, which aliasing rules
// forbid.
inline __m128i load32(const uchar* p)
{
    int word;
    std::memcpy(&word, p, 4);
    return _mm_cvtsi32_si128(word);
}
#endif

// Bilinear sample at source position (X, Y), white when more than half a pixel outside.
inline void sample(const uchar* bits, qsizetype bpl, int sw, int sh, float X, float Y, uchar* out)
{
    // Written as "not inside" so that a position that is not a number (a degenerate
    // quad) counts as outside too.
    if (!(X >= -1 && Y >= -1 && X <= sw && Y <= sh)) {
        std::memset(out, 0xff, 4);
        return;
    }
    // X, Y >= -1 here, so truncation of X + 1 is the floor (and avoids a libm call).
    const int xa = int(X + 1) - 1, ya = int(Y + 1) - 1;
    // The fractions come from the columns and rows before clamping. At X = -0.3, xa is -1 and fx
    // is 0.7, but both columns clamp to 0, so the edge pixel is simply repeated.
    const float fx = X - float(xa), fy = Y - float(ya);
    const int c0 = std::clamp(xa, 0, sw - 1) * 4, c1 = std::clamp(xa + 1, 0, sw - 1) * 4;
    const uchar* r0 = bits + std::clamp(ya, 0, sh - 1) * bpl;
    const uchar* r1 = bits + std::clamp(ya + 1, 0, sh - 1) * bpl;
    const float gx = 1 - fx, gy = 1 - fy;
#if defined(__SSE2__)
    // All four channels at once; the same products and sums as the scalar form.
    __m128 p00, p10, p01, p11;
    // The columns are neighbours except where clamping made them equal. There an 8-byte load would
    // take in a pixel beyond the column, at the right edge past the row's end.
    if (c1 == c0 + 4) {
        // Both columns in one 8-byte load per row.
        const __m128i zero = _mm_setzero_si128();
        const __m128i t = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + c0)), zero);
        const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + c0)), zero);
        p00 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(t, zero));
        p10 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(t, zero));
        p01 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(b, zero));
        p11 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(b, zero));
    } else {
        p00 = widen(load32(r0 + c0));
        p10 = widen(load32(r0 + c1));
        p01 = widen(load32(r1 + c0));
        p11 = widen(load32(r1 + c1));
    }
    const __m128 vfx = _mm_set1_ps(fx), vgx = _mm_set1_ps(gx);
    const __m128 top = _mm_add_ps(_mm_mul_ps(p00, vgx), _mm_mul_ps(p10, vfx));
    const __m128 bot = _mm_add_ps(_mm_mul_ps(p01, vgx), _mm_mul_ps(p11, vfx));
    const __m128 v = _mm_add_ps(_mm_mul_ps(top, _mm_set1_ps(gy)), _mm_mul_ps(bot, _mm_set1_ps(fy)));
    // A convex blend of bytes lies within 0..255.5: truncating v + 0.5 rounds half up.
    const __m128i i = _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
    // Two saturating packs bring the four integers down to bytes. The alpha byte is then forced to
    // opaque, so the source's unused fourth byte has no influence.
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(i, i), _mm_setzero_si128());
    const quint32 px = quint32(_mm_cvtsi128_si32(packed)) | 0xff000000u;
    std::memcpy(out, &px, 4);
#else
    for (int ch = 0; ch < 3; ++ch) {
        const float v = (r0[c0 + ch] * gx + r0[c1 + ch] * fx) * gy + (r1[c0 + ch] * gx + r1[c1 + ch] * fx) * fy;
        out[ch] = uchar(std::clamp(int(v + 0.5f), 0, 255));
    }
    out[3] = 0xff;
#endif
}

// A borrowed view of the source pixels: the image it points into must outlive every sampling call.
struct Source
{
    const uchar* bits;
    qsizetype bpl;
    int sw, sh;
};

// Handles one pixel after another; it is the fallback without AVX2 and also finishes the tail of
// the AVX2 rows.
void sampleRowPlain(const Source& s, const float* xs, const float* ys, uchar* out, int n)
{
    for (int i = 0; i < n; ++i)
        sample(s.bits, s.bpl, s.sw, s.sh, xs[i], ys[i], out + 4 * i);
}

#if defined(__x86_64__)
// Shift 0, 8 or 16 picks blue, green or red from eight 32-bit pixels.
template <int Shift>
__attribute__((target("avx2"))) inline __m256 channel(__m256i p)
{
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, Shift), _mm256_set1_epi32(0xff)));
}

// Blends one channel of eight pixels and shifts it back to its place. The rounded value fits in a
// byte, so it does not spill into the next channel and the results can be combined with OR.
template <int Shift>
__attribute__((target("avx2"))) inline __m256i blendChannel(__m256i p00, __m256i p10, __m256i p01, __m256i p11,
                                                             __m256 fx, __m256 gx, __m256 fy, __m256 gy)
{
    const __m256 top = _mm256_add_ps(_mm256_mul_ps(channel<Shift>(p00), gx), _mm256_mul_ps(channel<Shift>(p10), fx));
    const __m256 bot = _mm256_add_ps(_mm256_mul_ps(channel<Shift>(p01), gx), _mm256_mul_ps(channel<Shift>(p11), fx));
    const __m256 v = _mm256_add_ps(_mm256_mul_ps(top, gy), _mm256_mul_ps(bot, fy));
    return _mm256_slli_epi32(_mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f))), Shift);
}

__attribute__((target("avx2"))) inline __m256i clampI(__m256i v, __m256i hi)
{
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), hi);
}

// Eight output pixels at a time with gathers; per lane exactly the operations of sample().
__attribute__((target("avx2"))) void sampleRowAvx2(const Source& s, const float* xs, const float* ys, uchar* out,
                                                   int n)
{
    const int* base = reinterpret_cast<const int*>(s.bits);
    // The gathers index whole pixels, not bytes, so the stride is in pixels as well. Rows of a
    // 32-bit image are a whole number of them.
    const __m256i stride = _mm256_set1_epi32(int(s.bpl / 4));
    const __m256i oneI = _mm256_set1_epi32(1);
    const __m256i maxX = _mm256_set1_epi32(s.sw - 1), maxY = _mm256_set1_epi32(s.sh - 1);
    const __m256 one = _mm256_set1_ps(1), minus1 = _mm256_set1_ps(-1);
    const __m256 fw = _mm256_set1_ps(float(s.sw)), fh = _mm256_set1_ps(float(s.sh));
    const __m256i white = _mm256_set1_epi32(-1), alpha = _mm256_set1_epi32(int(0xff000000u));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 X = _mm256_loadu_ps(xs + i), Y = _mm256_loadu_ps(ys + i);
        // Ordered comparisons are false for a position that is not a number, which matches the
        // "not inside" test of sample().
        const __m256 inside = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(X, minus1, _CMP_GE_OQ), _mm256_cmp_ps(Y, minus1, _CMP_GE_OQ)),
            _mm256_and_ps(_mm256_cmp_ps(X, fw, _CMP_LE_OQ), _mm256_cmp_ps(Y, fh, _CMP_LE_OQ)));
        const __m256i xa = _mm256_sub_epi32(_mm256_cvttps_epi32(_mm256_add_ps(X, one)), oneI);
        const __m256i ya = _mm256_sub_epi32(_mm256_cvttps_epi32(_mm256_add_ps(Y, one)), oneI);
        const __m256 fx = _mm256_sub_ps(X, _mm256_cvtepi32_ps(xa)), fy = _mm256_sub_ps(Y, _mm256_cvtepi32_ps(ya));
        const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
        // Lanes outside the image are gathered too and replaced afterwards, so the clamp is what
        // keeps their reads within the image, whatever the conversion to integer produced.
        const __m256i c0 = clampI(xa, maxX), c1 = clampI(_mm256_add_epi32(xa, oneI), maxX);
        const __m256i r0 = _mm256_mullo_epi32(clampI(ya, maxY), stride);
        const __m256i r1 = _mm256_mullo_epi32(clampI(_mm256_add_epi32(ya, oneI), maxY), stride);
        const __m256i p00 = _mm256_i32gather_epi32(base, _mm256_add_epi32(r0, c0), 4);
        const __m256i p10 = _mm256_i32gather_epi32(base, _mm256_add_epi32(r0, c1), 4);
        const __m256i p01 = _mm256_i32gather_epi32(base, _mm256_add_epi32(r1, c0), 4);
        const __m256i p11 = _mm256_i32gather_epi32(base, _mm256_add_epi32(r1, c1), 4);
        __m256i px = _mm256_or_si256(alpha, blendChannel<0>(p00, p10, p01, p11, fx, gx, fy, gy));
        px = _mm256_or_si256(px, blendChannel<8>(p00, p10, p01, p11, fx, gx, fy, gy));
        px = _mm256_or_si256(px, blendChannel<16>(p00, p10, p01, p11, fx, gx, fy, gy));
        // Lanes whose mask is clear take opaque white instead of the blended pixel.
        px = _mm256_blendv_epi8(white, px, _mm256_castps_si256(inside));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), px);
    }
    // The remaining pixels, at most seven, take the plain path: 20 pixels are two rounds of eight
    // and a tail of four.
    sampleRowPlain(s, xs + i, ys + i, out + 4 * i, n - i);
}
#endif

using SampleRow = void (*)(const Source&, const float*, const float*, uchar*, int);

// Chooses at run time, since the AVX2 routine would fault on a processor without those
// instructions. It must be reached through this check alone.
SampleRow pickSampleRow()
{
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        return sampleRowAvx2;
#endif
    return sampleRowPlain;
}

// Source positions of one output row; the compiler vectorises it for each target.
#if defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void rowPositions(const float* au, const float* du, const float* gu, float bx, float by, float kz, float* xs,
                  float* ys, int n)
{
    // The perspective division is done once per pixel and shared by x and y. Subtracting 0.5 turns
    // image coordinates, where pixel 10 has its centre at 10.5, into the index scale of sample(),
    // where that centre is 10.0.
    for (int i = 0; i < n; ++i) {
        const float iz = 1.0f / (gu[i] + kz);
        xs[i] = (au[i] + bx) * iz - 0.5f;
        ys[i] = (du[i] + by) * iz - 0.5f;
    }
}

} // namespace

// The same map as in warpQuad(), for a single point and in double precision. The result is in
// image coordinates, without the half-pixel shift that sampling needs.
QPointF quadMap(const Quad& quad, bool curved, double u, double v)
{
    const Proj p = projOf(quad);
    const double z = p.g * u + p.k * v + 1;
    QPointF pt((p.a * u + p.b * v + p.x0) / z, (p.d * u + p.e * v + p.y0) / z);
    if (curved)
        pt += bulge(quad, u, v);
    return pt;
}

// An upright rectangle inset on each side by a share of the size: 200 x 100 with margin 0.1 runs
// from (20, 10) to (180, 90). Corners follow the order projOf() expects.
Quad flatQuad(double w, double h, double margin)
{
    Quad q;
    q.pt[0] = {w * margin, h * margin};
    q.pt[1] = {w * (1 - margin), h * margin};
    q.pt[2] = {w * (1 - margin), h * (1 - margin)};
    q.pt[3] = {w * margin, h * (1 - margin)};
    return q;
}

// Works backwards: for each output pixel the source position is computed and sampled, so the
// result has no holes. Rows are independent and are shared out over threads.
QImage warpQuad(const QImage& image, const Quad& quad, bool curved)
{
    if (image.isNull())
        return {};
    // The samplers read four bytes per pixel, so the format is fixed here. This image also has to
    // stay alive until forRows() returns, because source points into it.
    const QImage src = image.convertToFormat(QImage::Format_RGB32);
    const int sw = src.width(), sh = src.height();

    const double top = dist(quad.pt[0], quad.pt[1]), bottom = dist(quad.pt[3], quad.pt[2]);
    const double left = dist(quad.pt[0], quad.pt[3]), right = dist(quad.pt[1], quad.pt[2]);
    // Output sides are the means of opposite edges, measured straight between corners even for a
    // curved page. A 3600 x 4800 quad is scaled by 0.5 to 1800 x 2400; smaller ones keep their
    // size, with a floor of 16 pixels a side.
    const double W = (top + bottom) / 2, H = (left + right) / 2;
    const double s = std::min(1.0, 2400 / std::max(W, H));
    const int outW = std::max(16, int(std::lround(W * s)));
    const int outH = std::max(16, int(std::lround(H * s)));
    QImage out(outW, outH, QImage::Format_RGB32);

    const Source source{src.constBits(), src.bytesPerLine(), sw, sh};
    // The processor is checked once, on the first call, and the choice is kept.
    static const SampleRow sampleRow = pickSampleRow();

    // The u terms of every column, computed once. Positions are worked out in
    // float: at 2400 px that is within 1/4000 of a pixel.
    const Proj p = projOf(quad);
    std::vector<double> us(outW);
    std::vector<float> au(outW), du(outW), gu(outW);
    for (int i = 0; i < outW; ++i) {
        // Samples at pixel centres: four columns give u = 0.125, 0.375, 0.625 and 0.875.
        const double u = (i + 0.5) / outW;
        us[i] = u;
        au[i] = float(p.a * u);
        du[i] = float(p.d * u);
        gu[i] = float(p.g * u);
    }

    // Fetched once before the threads start, because a non-const bits() call may detach the image
    // and must not happen in several bands at once.
    uchar* const bits = out.bits();
    const qsizetype bpl = out.bytesPerLine();
    Img::detail::forRows(outH, outW, [&](int j0, int j1) {
        // Each band has its own position buffers, since bands run at the same time; its rows reuse
        // them.
        std::vector<float> xs(outW), ys(outW);
        for (int j = j0; j < j1; ++j) {
            const double v = (j + 0.5) / outH;
            const float bx = float(p.b * v + p.x0), by = float(p.e * v + p.y0), kz = float(p.k * v + 1);
            rowPositions(au.data(), du.data(), gu.data(), bx, by, kz, xs.data(), ys.data(), outW);
            // The bulge is a plain offset in source pixels, so it can be added after the
            // perspective division and the half-pixel shift.
            if (curved) {
                for (int i = 0; i < outW; ++i) {
                    const QPointF off = bulge(quad, us[i], v);
                    xs[i] += float(off.x());
                    ys[i] += float(off.y());
                }
            }
            sampleRow(source, xs.data(), ys.data(), bits + j * bpl, outW);
        }
    });
    return out;
}

} // namespace Img
