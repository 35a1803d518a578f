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

    // Chalk on a board: turn it into dark writing on light paper first.
    const qint64 n = qint64(w) * h;
    double sum = 0;
    qint64 samples = 0;
    for (qint64 i = 0; i < n; i += 97) {
        const QRgb c = reinterpret_cast<const QRgb*>(canvas.constScanLine(int(i / w)))[i % w];
        sum += 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
        ++samples;
    }
    if (samples && sum / samples < 110)
        canvas.invertPixels(QImage::InvertRgb);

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
