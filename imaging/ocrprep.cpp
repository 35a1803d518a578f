#include "imaging/ocrprep.h"

#include "imaging/imaging.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

int clamp255(long v)
{
    return int(std::clamp(v, 0L, 255L));
}

// Mean grey of every 97th pixel: the old test of a dark page, kept for frames that
// show no strokes at all.
double sampledMean(const QImage& canvas)
{
    const int w = canvas.width();
    const qint64 n = qint64(w) * canvas.height();
    double sum = 0;
    qint64 samples = 0;
    for (qint64 i = 0; i < n; i += 97) {
        const QRgb c = reinterpret_cast<const QRgb*>(canvas.constScanLine(int(i / w)))[i % w];
        sum += 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
        ++samples;
    }
    return samples ? sum / samples : 255;
}

// Whether the writing is light on a dark ground (chalk on a board, a dark-mode
// screen). The mean grey cannot tell: a white sheet on a dark desk is mostly desk.
// Writing is the minority of its surroundings, so we compare how much ink lies
// below the local median (dark strokes on light) with how much lies above it
// (light strokes on dark). Edges between large regions are left out: a small sheet's
// bright border against a darker desk would outweigh its little print.
bool lightOnDark(const QImage& canvas)
{
    const int m = std::max(canvas.width(), canvas.height());
    const double f = std::min(1.0, 1200.0 / m);
    const QImage g = (f < 1 ? canvas.scaled(std::max(1, int(std::lround(canvas.width() * f))),
                                            std::max(1, int(std::lround(canvas.height() * f))),
                                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            : canvas)
                         .convertToFormat(QImage::Format_Grayscale8);
    const int w = g.width(), h = g.height();
    constexpr int kBlock = 24;
    const int gw = (w + kBlock - 1) / kBlock, gh = (h + kBlock - 1) / kBlock;
    std::vector<float> med(size_t(gw) * gh);
    for (int by = 0; by < gh; ++by) {
        for (int bx = 0; bx < gw; ++bx) {
            std::array<int, 256> hist{};
            int count = 0;
            for (int y = by * kBlock; y < std::min(h, (by + 1) * kBlock); ++y) {
                const uchar* line = g.constScanLine(y);
                for (int x = bx * kBlock; x < std::min(w, (bx + 1) * kBlock); ++x, ++count)
                    ++hist[line[x]];
            }
            int k = 0;
            for (int acc = 0; k < 255 && (acc += hist[size_t(k)]) * 2 < count; ++k) {
            }
            med[size_t(by) * gw + bx] = float(k);
        }
    }
    // Medians between block centres, so that a block edge makes no step.
    auto cellAt = [](int p, int cells, int& c0, int& c1, double& t) {
        const double pos = std::clamp((p + 0.5) / kBlock - 0.5, 0.0, double(cells - 1));
        c0 = int(pos);
        c1 = std::min(cells - 1, c0 + 1);
        t = pos - c0;
    };
    constexpr int kInk = 32;
    constexpr float kEdge = 48;
    double dark = 0, light = 0;
    for (int y = 0; y < h; ++y) {
        int r0, r1;
        double ty;
        cellAt(y, gh, r0, r1, ty);
        const uchar* line = g.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            int c0, c1;
            double tx;
            cellAt(x, gw, c0, c1, tx);
            const float m00 = med[size_t(r0) * gw + c0], m01 = med[size_t(r0) * gw + c1];
            const float m10 = med[size_t(r1) * gw + c0], m11 = med[size_t(r1) * gw + c1];
            // Where the ground itself changes (a sheet's edge against its desk), the
            // pixels on either side stand off the median as much as writing does: they
            // are left out.
            if (std::max({m00, m01, m10, m11}) - std::min({m00, m01, m10, m11}) > kEdge)
                continue;
            const double top = m00 * (1 - tx) + m01 * tx;
            const double bottom = m10 * (1 - tx) + m11 * tx;
            const double d = line[x] - (top * (1 - ty) + bottom * ty);
            if (d < -kInk)
                dark -= d;
            else if (d > kInk)
                light += d;
        }
    }
    // No writing to judge by: a plain dark frame still counts as a dark page.
    if (dark + light < 0.25 * double(w) * h)
        return sampledMean(canvas) < 110;
    return light > dark;
}

} // namespace

double Img::ocrScale(int w, int h)
{
    const double m = std::max(w, h);
    if (m >= 1000)
        return std::min(2600.0 / m, 1.0);
    return std::min(1600.0 / m, 2.5);
}

QImage Img::ocrPrep(const QImage& image, double scale)
{
    const int w = std::max(1, int(std::lround(image.width() * scale)));
    const int h = std::max(1, int(std::lround(image.height() * scale)));

    QImage canvas(w, h, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, w, h), image, image.rect());
    }

    if (lightOnDark(canvas))
        canvas.invertPixels(QImage::InvertRgb);
    const qint64 n = qint64(w) * h;

    const Img::BG bg = Img::buildBG(canvas);
    const Img::BGLookup look(bg, w, h);
    std::vector<double> paper(size_t(3) * w);

    std::vector<uchar> val(static_cast<size_t>(n));
    std::array<qint64, 256> hist{};
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        look.row(y, paper.data());
        uchar* out = val.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const QRgb px = line[x];
            const double rR = qRed(px) / paper[3 * size_t(x)];
            const double rG = qGreen(px) / paper[3 * size_t(x) + 1];
            const double rB = qBlue(px) / paper[3 * size_t(x) + 2];
            int v;
            if (rR >= rG && rR >= rB && rR - std::min(rG, rB) > 0.22 && rR - rG > 0.18 && rR > 0.35)
                v = 255; // red pen
            else
                v = clamp255(std::lround((0.299 * rR + 0.587 * rG + 0.114 * rB) * 255));
            out[x] = uchar(v);
            ++hist[size_t(v)];
        }
    }

    // Level stretch between a black point and a white point of the histogram.
    const double lo = 0.005 * double(n);
    const double hi = 0.3 * double(n);
    int black = 255;
    for (qint64 k = 0, acc = 0; k <= 254; ++k) {
        acc += hist[size_t(k)];
        if (double(acc) > lo) {
            black = int(k);
            break;
        }
    }
    int white = -1;
    if (double(hist[255]) > hi) {
        white = 255;
    } else {
        qint64 acc = hist[255];
        for (int k = 254; k >= 1; --k) {
            acc += hist[size_t(k)];
            if (double(acc) > hi) {
                white = k;
                break;
            }
        }
    }
    double gain = 1;
    int b = 0;
    if (white >= 0 && white - black >= 40) {
        gain = 255.0 / (white - black);
        b = black;
    }

    QImage result(w, h, QImage::Format_Grayscale8);
    std::array<uchar, 256> lut{};
    for (int v = 0; v < 256; ++v)
        lut[size_t(v)] = uchar(clamp255(std::lround((v - b) * gain)));
    for (int y = 0; y < h; ++y) {
        uchar* dst = result.scanLine(y);
        const uchar* src = val.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x)
            dst[x] = lut[src[x]];
    }
    return result;
}
