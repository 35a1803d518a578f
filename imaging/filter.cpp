// Scan filter modes: paper-normalised colour scan, black and white, grey, tone only.

#include "imaging/imaging.h"
#include "imaging/rows.h"
#include "imaging/scancache.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Img {

namespace {

enum class Mode { Scan, Bw, Gray, Tone };

} // namespace

// Cleans marks first, then maps each pixel by mode. Scan and Bw divide by the paper colour; Gray
// and Tone work on the plain values and need no paper model.
QImage applyFilter(const QImage& image, const QString& mode, const Params& params, Cache& cache)
{
    const QImage c = cleanMarks(image, params, cache);
    if (mode == QLatin1String("orig") && params.brightness == 0 && params.contrast == 1)
        return c;
    if (c.isNull())
        return c;

    // An unknown mode falls through to Tone, and so does "orig" once brightness or contrast has
    // been changed.
    const Mode m = mode == QLatin1String("scan") ? Mode::Scan
                   : mode == QLatin1String("bw") ? Mode::Bw
                   : mode == QLatin1String("gray") ? Mode::Gray
                                                    : Mode::Tone;
    const QImage src = c.convertToFormat(QImage::Format_RGB32);
    const int W = src.width(), H = src.height();
    std::optional<BGLookup> lookup;
    if (m == Mode::Scan || m == Mode::Bw) {
        // With both cleanings off, cleanMarks returns before it claims the cache, so the claim has
        // to be made here as well.
        detail::claimCache(cache, image);
        if (!cache.bg)
            cache.bg = std::make_shared<BG>(buildBG(c));
        lookup.emplace(*cache.bg, W, H);
    }

    const double black = params.blackLevel;
    // Stretches blackLevel..whiteLevel to 0..255: with 0.1 and 0.9 the gain is 318.75, and a ratio
    // of 0.5 becomes 127.5. For a range of 0.05 or less the gain is fixed at 255 / 0.05 = 5100,
    // which avoids dividing by zero.
    const double gain = params.whiteLevel - params.blackLevel > 0.05 ? 255 / (params.whiteLevel - params.blackLevel)
                                                                     : 5100.0;
    const double contrast = params.contrast, bright = params.brightness;
    const double threshold = params.bwThreshold;
    // Contrast pivots on mid grey, then brightness shifts the result: 200 at contrast 1.5 and
    // brightness 0 gives 236.25 before rounding.
    auto tone = [=](double X) { return detail::roundByte(((X / 255 - 0.5) * contrast + 0.5 + bright) * 255); };
    // Integer inputs of the tone-only mode go through a table of the same curve.
    int lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = tone(i);

    QImage out(W, H, QImage::Format_RGB32);
    uchar* const bits = out.bits();
    const qsizetype bpl = out.bytesPerLine();
    detail::forRows(H, W, [&](int y0, int y1) {
        // Scratch row per callback, so bands of rows do not share it; it stays empty in the modes
        // without a lookup.
        std::vector<double> bgRow(lookup ? size_t(W) * 3 : 0);
        for (int y = y0; y < y1; ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            QRgb* o = reinterpret_cast<QRgb*>(bits + y * bpl);
            switch (m) {
            case Mode::Scan:
                lookup->row(y, bgRow.data());
                for (int x = 0; x < W; ++x) {
                    const double* b = bgRow.data() + 3 * x;
                    const QRgb p = in[x];
                    o[x] = qRgb(tone((qRed(p) / b[0] - black) * gain), tone((qGreen(p) / b[1] - black) * gain),
                                tone((qBlue(p) / b[2] - black) * gain));
                }
                break;
            case Mode::Bw:
                lookup->row(y, bgRow.data());
                for (int x = 0; x < W; ++x) {
                    const double* b = bgRow.data() + 3 * x;
                    const QRgb p = in[x];
                    const double L = 0.299 * ((qRed(p) / b[0] - black) * gain)
                                     + 0.587 * ((qGreen(p) / b[1] - black) * gain)
                                     + 0.114 * ((qBlue(p) / b[2] - black) * gain);
                    const double S = L < 0 ? 0.0 : L > 255 ? 1.0 : L / 255;
                    // A steep ramp instead of a hard cut keeps letter edges smooth. With threshold
                    // 0.5, S below about 0.458 is black, above about 0.542 white, and 0.5 itself
                    // lands on mid grey. Brightness and contrast play no part in this mode.
                    const double U = (S - threshold) * 12 + 0.5;
                    const int v = U < 0 ? 0 : U > 1 ? 255 : detail::roundByte(U * 255);
                    o[x] = qRgb(v, v, v);
                }
                break;
            case Mode::Gray:
                for (int x = 0; x < W; ++x) {
                    const QRgb p = in[x];
                    // The weighted sum is fractional, so it goes through tone directly and not
                    // through the table, which has entries for whole values only.
                    const int v = tone(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p));
                    o[x] = qRgb(v, v, v);
                }
                break;
            case Mode::Tone:
                for (int x = 0; x < W; ++x) {
                    const QRgb p = in[x];
                    o[x] = qRgb(lut[qRed(p)], lut[qGreen(p)], lut[qBlue(p)]);
                }
                break;
            }
        }
    });
    return out;
}

} // namespace Img
