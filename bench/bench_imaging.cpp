// Image operations on a generated 2400 px page photo and its 1400 px preview.
// The perspective warp is timed beside OpenCV's warpPerspective on the same
// image and output size.

#include "imaging/imaging.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

// A sheet with print, a red pen circle, a highlighter band and pencil working,
// photographed at an angle on a dark desk, with a soft shadow.
QImage makePhoto()
{
    const int W = 1800, H = 2400;
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(QColor(58, 50, 44));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Corners run top left, top right, bottom right, bottom left, the same order as the page
    // rectangle given to quadToQuad below. The two lists must keep matching, or the print would
    // come out mirrored or twisted on the sheet.
    const QPolygonF sheet({QPointF(190, 120), QPointF(1640, 200), QPointF(1720, 2290), QPointF(90, 2230)});
    QLinearGradient shade(0, 0, W, H);
    shade.setColorAt(0, QColor(250, 248, 242));
    shade.setColorAt(1, QColor(196, 192, 184));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawPolygon(sheet);

    QTransform t;
    // Maps a flat page of 1000 x 1400 units onto the sheet. After setTransform everything is drawn
    // in page units, so print, pen and pencil all take on the tilt of the paper.
    QTransform::quadToQuad(QPolygonF({{0, 0}, {1000, 0}, {1000, 1400}, {0, 1400}}), sheet, t);
    p.setTransform(t);
    p.setBrush(QColor(24, 24, 26));
    // Word widths come from arithmetic instead of a random generator, so every run times the same
    // picture. k starts at y, which varies the rows.
    for (int y = 90; y < 1300; y += 34)
        for (int x = 80, k = y; x < 900; k += 37) {
            // Gives 30 to 99 units. In the first row k = 90: 90 * 7919 % 70 = 40, so the word is
            // 70 wide and the next one starts at x = 80 + 70 + 14 = 164. Since x stays below 900,
            // the min with 920 - x below never reaches zero.
            const int word = 30 + (k * 7919) % 70;
            p.drawRect(QRectF(x, y, std::min(word, 920 - x), 12));
            x += word + 14;
        }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(215, 35, 45), 6));
    p.drawEllipse(QPointF(420, 400), 220, 120);
    p.setPen(QPen(QColor(120, 120, 125), 3));
    QPainterPath pencil;
    pencil.moveTo(600, 900);
    // A zigzag: odd points lie at y = 940, even ones at 890, from x = 625 to 875.
    for (int i = 1; i < 12; ++i)
        pencil.lineTo(600 + i * 25, 900 + (i % 2 ? 40 : -10));
    p.drawPath(pencil);
    // Multiply tints the light paper but leaves dark print dark, as a highlighter does. The band
    // covers y 560 to 590 and so crosses the row of words at 566.
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.fillRect(QRectF(70, 560, 700, 30), QColor(255, 238, 70));
    return img;
}

const QImage& photo()
{
    static const QImage img = makePhoto();
    return img;
}

const QImage& preview()
{
    static const QImage img = Img::scaleTo(photo(), 1400);
    return img;
}

// A trapezoid reaching the full photo height: the warp writes 1699 x 2400.
Img::Quad warpQuad2400()
{
    Img::Quad q;
    q.pt[0] = {100, 0};
    q.pt[1] = {1700, 0};
    q.pt[2] = {1800, 2400};
    q.pt[3] = {0, 2400};
    return q;
}

std::map<std::string, double> g_ms; // mean wall time per call, by benchmark

template <class F>
void timed(benchmark::State& state, const std::string& name, F&& f)
{
    // The clock starts after the caller's own setup, so only what is inside f counts towards the
    // mean.
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        f();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // The library may call a benchmark several times with growing iteration counts. Each call
    // overwrites the entry, so main prints the figure of the last one.
    g_ms[name] = ms / double(state.iterations());
}

Img::Params filterParams()
{
    Img::Params p;
    p.cleanColor = true;
    p.brightness = 0.05; // a moved slider: the tone loop always runs
    return p;
}

void BM_detectQuad(benchmark::State& state)
{
    timed(state, "detectQuad", [] { benchmark::DoNotOptimize(Img::detectQuad(photo())); });
}

void BM_warpQuad(benchmark::State& state)
{
    const Img::Quad q = warpQuad2400();
    timed(state, "warpQuad", [&] { benchmark::DoNotOptimize(Img::warpQuad(photo(), q, false)); });
}

void BM_warpQuadCurved(benchmark::State& state)
{
    // Same corners as in BM_warpQuad, so the two times can be compared directly.
    Img::Quad q = warpQuad2400();
    q.pt[4] = {0, -20};
    q.pt[6] = {0, 15};
    timed(state, "warpQuadCurved", [&] { benchmark::DoNotOptimize(Img::warpQuad(photo(), q, true)); });
}

// Same output: pixel centres map as in warpQuad, bilinear, white outside.
cv::Mat cvMatrix(const Img::Quad& q, int outW, int outH)
{
    // The quad counts from pixel edges, where the first pixel's centre is 0.5, while OpenCV puts
    // that centre at 0. Hence the shift by half a pixel on both sides: an output 1699 wide spans
    // -0.5 to 1698.5, and a source x of 100 becomes 99.5.
    const cv::Point2f dst[4] = {{-0.5f, -0.5f}, {outW - 0.5f, -0.5f}, {outW - 0.5f, outH - 0.5f}, {-0.5f, outH - 0.5f}};
    cv::Point2f src[4];
    for (int i = 0; i < 4; ++i)
        src[i] = {float(q.pt[i].x() - 0.5), float(q.pt[i].y() - 0.5)};
    // The matrix leads from output to source, which is why the warp is called with
    // WARP_INVERSE_MAP. Without that flag OpenCV would invert it once more.
    return cv::getPerspectiveTransform(dst, src);
}

void BM_cvWarpPerspective(benchmark::State& state)
{
    const Img::Quad q = warpQuad2400();
    // Made outside the timing: it supplies the output size and the pixels to compare with
    // afterwards.
    const QImage ours = Img::warpQuad(photo(), q, false);
    // Wraps the photo's pixels without copying them. This holds because photo() is static and
    // outlives the Mat, and the warp only reads its source. The row stride is passed along because
    // QImage may pad its rows.
    const cv::Mat src(photo().height(), photo().width(), CV_8UC4, const_cast<uchar*>(photo().constBits()),
                      size_t(photo().bytesPerLine()));
    const cv::Mat m = cvMatrix(q, ours.width(), ours.height());
    cv::Mat dst;
    // A new output each call, as warpQuad returns a new image.
    timed(state, "cvWarpPerspective", [&] {
        dst = cv::Mat();
        cv::warpPerspective(src, dst, m, cv::Size(ours.width(), ours.height()), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                            cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255, 255));
        benchmark::DoNotOptimize(dst.data);
    });
    // Agreement check: the two resamplers differ only in interpolation precision.
    double sum = 0;
    int worst = 0;
    // Compares the output of the last timed call. Both images are read as four bytes per pixel, so
    // warpQuad has to return a 32-bit format here.
    for (int y = 0; y < ours.height(); ++y) {
        const uchar* a = ours.constScanLine(y);
        const uchar* b = dst.ptr<uchar>(y);
        for (int x = 0; x < ours.width() * 4; ++x) {
            // The fourth byte is not a colour channel; counting it would water down the mean. The
            // divisor below therefore uses 3 samples per pixel.
            if (x % 4 == 3)
                continue;
            const int d = std::abs(int(a[x]) - int(b[x]));
            sum += d;
            worst = std::max(worst, d);
        }
    }
    state.counters["meanDiff"] = sum / (double(ours.width()) * ours.height() * 3);
    state.counters["maxDiff"] = worst;
    state.counters["threads"] = cv::getNumThreads();
}

void BM_estimateSkew(benchmark::State& state)
{
    timed(state, "estimateSkew", [] { benchmark::DoNotOptimize(Img::estimateSkew(photo())); });
}

void BM_autoEnhance(benchmark::State& state)
{
    timed(state, "autoEnhance", [] { benchmark::DoNotOptimize(Img::autoEnhance(photo())); });
}

void BM_buildBG(benchmark::State& state)
{
    timed(state, "buildBG", [] { benchmark::DoNotOptimize(Img::buildBG(preview())); });
}

void BM_cleanMarks(benchmark::State& state)
{
    Img::Params p = filterParams();
    p.cleanPencil = true;
    timed(state, "cleanMarks", [&] {
        // A new cache for every call, so none can reuse what an earlier one stored.
        Img::Cache cache;
        benchmark::DoNotOptimize(Img::cleanMarks(preview(), p, cache));
    });
}

void BM_applyFilter(benchmark::State& state, const char* mode, bool warm, bool full)
{
    const QImage& img = full ? photo() : preview();
    const Img::Params p = filterParams();
    Img::Cache cache;
    // One untimed call with the same image, mode and parameters fills the cache before the clock
    // starts.
    if (warm)
        Img::applyFilter(img, mode, p, cache);
    // main looks up these exact strings, such as "applyFilter/scan/warm". The "/2400" suffix keeps
    // a full-size run from overwriting the preview's figure.
    const std::string name = std::string("applyFilter/") + mode + (warm ? "/warm" : "/cold") + (full ? "/2400" : "");
    timed(state, name, [&] {
        // Dropping the old cache falls inside the timed part, so a cold figure includes freeing
        // it.
        if (!warm)
            cache = Img::Cache();
        benchmark::DoNotOptimize(Img::applyFilter(img, mode, p, cache));
    });
}

void BM_jpeg(benchmark::State& state)
{
    timed(state, "jpeg", [] { benchmark::DoNotOptimize(Img::jpeg(photo(), 90)); });
}

void BM_thumb(benchmark::State& state)
{
    timed(state, "thumb", [] { benchmark::DoNotOptimize(Img::thumb(photo())); });
}

} // namespace

// Wall time is used throughout because the default CPU time covers only the calling thread and
// would miss work done by worker threads.
BENCHMARK(BM_detectQuad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_warpQuad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_cvWarpPerspective)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_warpQuadCurved)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_estimateSkew)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_autoEnhance)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_buildBG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_cleanMarks)->Unit(benchmark::kMillisecond)->UseRealTime();
// The last three arguments are mode, warm and full.
BENCHMARK_CAPTURE(BM_applyFilter, orig_warm, "orig", true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_applyFilter, orig_cold, "orig", false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_applyFilter, scan_warm, "scan", true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_applyFilter, scan_cold, "scan", false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_applyFilter, bw_warm, "bw", true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_applyFilter, bw_cold, "bw", false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_applyFilter, gray_warm, "gray", true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_applyFilter, gray_cold, "gray", false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_applyFilter, scan_cold_full, "scan", false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_jpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_thumb)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Has to be set before the application object is built, which reads it then. A platform chosen
    // by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Builds both images up front. Otherwise the first benchmark to use one would pay for drawing
    // or scaling it inside its timed loop.
    photo();
    preview();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A filter on the command line can leave benchmarks out. Asking with count avoids operator[],
    // which would insert a zero and print it as a result.
    auto has = [](const char* k) { return g_ms.count(k) > 0; };
    std::printf("\nTargets (mean wall time per call):\n");
    if (has("warpQuad") && has("cvWarpPerspective"))
        std::printf("  warpQuad %.2f ms / cv::warpPerspective %.2f ms = ratio %.2f (target <= 1)\n", g_ms["warpQuad"],
                    g_ms["cvWarpPerspective"], g_ms["warpQuad"] / g_ms["cvWarpPerspective"]);
    for (const char* k : {"applyFilter/orig/warm", "applyFilter/scan/warm", "applyFilter/bw/warm",
                          "applyFilter/gray/warm"})
        if (has(k))
            std::printf("  %s on the 1400 px preview: %.2f ms (target <= 16)\n", k, g_ms[k]);
    if (has("detectQuad") && has("autoEnhance"))
        std::printf("  detectQuad + autoEnhance: %.2f ms (target < 60)\n", g_ms["detectQuad"] + g_ms["autoEnhance"]);
    return 0;
}
