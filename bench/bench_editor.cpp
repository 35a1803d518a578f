// The photo editor on a 12-megapixel photo (4000 x 3000) with four worker threads:
// live previews on the working image, the done step, geometry clicks and the ink.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QThreadPool>
#include <QTimer>

#include <memory>

#include "app/theme.h"
#include "bench/benchmain.h"
#include "capture/editordlg.h"
#include "tests/support/imagefixtures.h"

namespace {

// Painted on the first call and shared afterwards; returning it by value copies no pixels, since
// QImage shares its data until someone writes to it. The red ellipse and the translucent yellow
// line put coloured marks on the sheet.
QImage photo()
{
    static const QImage img = [] {
        QImage p = Fixture::sheetOnDesk(
            QSize(4000, 3000), {QPointF(420, 260), QPointF(3620, 360), QPointF(3760, 2800), QPointF(260, 2700)}, true);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(QColor(215, 35, 45), 14));
        g.drawEllipse(QPointF(1400, 1000), 500, 260);
        g.setPen(QPen(QColor(255, 220, 0, 110), 60));
        g.drawLine(QPointF(700, 1700), QPointF(3000, 1720));
        return p;
    }();
    return img;
}

std::unique_ptr<EditorDlg> editor(bool scan = true)
{
    // Style and light palette are set once, on first use, because both need the application object
    // that main creates.
    static const bool styled = [] {
        QApplication::setStyle(QStringLiteral("Fusion"));
        Theme::apply(false);
        return true;
    }();
    (void)styled;
    auto d = std::make_unique<EditorDlg>(nullptr, photo(), QImage(), scan, QStringLiteral("bench"), QString());
    d->resize(1600, 1000);
    d->show();
    // Handles the events of showing and resizing here, before a caller starts timing.
    QCoreApplication::processEvents();
    return d;
}

// Derives a repeatable stroke from its number: every third one, starting with 1, is a wide
// translucent highlighter, the rest are pens. Stroke 1 starts at (531, 297). The remainders keep x
// below 3800 and y between 140 and 2860, inside a 4000 x 3000 image.
Stroke penStroke(int i, int points)
{
    Stroke s;
    s.kind = i % 3 == 1 ? QStringLiteral("hl") : QStringLiteral("pen");
    s.color = QColor(i % 3 == 1 ? QStringLiteral("#ffd400") : QStringLiteral("#e53935"));
    s.opacity = i % 3 == 1 ? 0.38 : 1;
    s.width = i % 3 == 1 ? 45 : 15;
    const double y0 = 200 + (i * 97) % 2600, x0 = 200 + (i * 331) % 2000;
    for (int k = 0; k < points; ++k)
        s.pts.append(QPointF(x0 + k * 1600.0 / points, y0 + 60 * std::sin(k * 0.05)));
    return s;
}

void toneSlider(benchmark::State& state)
{
    auto d = editor();
    // One preview ahead of the loop, so that the first-time work is not timed.
    d->refilter();
    int k = 0;
    for (auto _ : state) {
        // Cycles through 0 to 0.19, so that no two successive previews have the same setting.
        d->params.brightness = (k++ % 20) * 0.01;
        d->refilter();
    }
}
// Wall-clock time, because the main thread's CPU time would leave out what worker threads do.
BENCHMARK(toneSlider)->Unit(benchmark::kMillisecond)->UseRealTime();

void sensitivitySlider(benchmark::State& state)
{
    auto d = editor();
    d->refilter();
    int k = 0;
    for (auto _ : state) {
        // Runs from 0.3 to 0.68 in steps of 0.02, then starts over.
        d->params.colorSensitivity = 0.3 + (k++ % 20) * 0.02;
        d->refilter();
    }
}
BENCHMARK(sensitivitySlider)->Unit(benchmark::kMillisecond)->UseRealTime();

// The preview right after a new base: the clean-up cache starts empty.
void firstPreviewAfterGeometry(benchmark::State& state)
{
    auto d = editor();
    for (auto _ : state) {
        d->cache = Img::Cache();
        d->refilter();
    }
}
BENCHMARK(firstPreviewAfterGeometry)->Unit(benchmark::kMillisecond)->UseRealTime();

void doneStep(benchmark::State& state)
{
    auto d = editor();
    for (int i = 0; i < 10; ++i)
        d->addStroke(penStroke(i, 200));
    for (auto _ : state) {
        // Clears the previous round's output, so the size read below comes from this round's
        // finish().
        d->result.reset();
        d->finish();
        benchmark::DoNotOptimize(d->result->jpeg.size());
    }
}
BENCHMARK(doneStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each click: the transform of the full-size base and the new preview.
void geometryClick(benchmark::State& state)
{
    const int which = int(state.range(0));
    auto d = editor();
    // Found once, outside the loop: the flatten case times the warp and not the detection.
    const Img::Quad q = Img::detectQuad(photo()).quad;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round starts from the original photo, untimed. Otherwise the turns would add up,
        // and the quad would be applied to an image already flattened.
        d->setBase(photo());
        state.ResumeTiming();
        if (which == 0)
            d->geom([](const QImage& i) { return Img::rot90(i, 1); });
        else if (which == 1)
            d->geom([](const QImage& i) { return Img::rotateDeg(i, 3.5); });
        else
            d->geom([q](const QImage& i) { return Img::warpQuad(i, q, false); });
        // repaint() paints before it returns, so the drawing falls inside the measured time;
        // update() would only schedule it.
        d->stage->repaint();
    }
    state.SetLabel(which == 0 ? "rotate 90" : which == 1 ? "tilt 3.5" : "flatten");
}
BENCHMARK(geometryClick)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Undo with 100 strokes on the layer, with the repaint that shows it.
void undoHundred(benchmark::State& state)
{
    auto d = editor();
    d->setTab(QStringLiteral("draw"));
    for (int i = 0; i < 100; ++i)
        d->addStroke(penStroke(i, 300));
    d->stage->repaint();
    int i = 100;
    for (auto _ : state) {
        d->undo();
        d->stage->repaint();
        state.PauseTiming();
        // Puts back the stroke just undone, outside the timing, so that each round undoes from 100
        // strokes again.
        d->addStroke(penStroke(i++, 300));
        d->stage->repaint();
        state.ResumeTiming();
    }
}
BENCHMARK(undoHundred)->Unit(benchmark::kMillisecond)->UseRealTime();

// One repaint of the canvas while a 2000-point stroke is being drawn.
void liveStrokeRepaint(benchmark::State& state)
{
    auto d = editor();
    d->setTab(QStringLiteral("draw"));
    for (int i = 0; i < 20; ++i)
        d->addStroke(penStroke(i, 200));
    // Number 1 makes this a highlighter, 45 wide at opacity 0.38.
    Stroke s = penStroke(1, 2000);
    d->liveStroke = s;
    d->stage->repaint();
    for (auto _ : state)
        d->stage->repaint();
}
BENCHMARK(liveStrokeRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// Worst lateness of a 10 ms heartbeat while a tone slider is dragged: 30 moves, each
// arriving as its own event, each followed by the preview it starts.
void heartbeatWhileDragging(benchmark::State& state)
{
    auto d = editor();
    d->setTab(QStringLiteral("scan"));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        Heartbeat beat;
        for (int k = 0; k < 30; ++k) {
            // The slider moves from inside the event loop, as with a real drag. The values 20 to
            // 49 differ from move to move, since a slider signals only changes.
            QTimer::singleShot(0, d.get(), [&d, k] { d->brightRng->slider->setValue(20 + k); });
            QEventLoop loop;
            // Leaves 12 ms for each move, a little more than one heartbeat, before the next is
            // posted.
            QTimer::singleShot(12, &loop, &QEventLoop::quit);
            loop.exec();
        }
        beat.stop();
        state.counters["worst_late_ms"] = beat.worstMs();
    }
}
BENCHMARK(heartbeatWhileDragging)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Set before any benchmark runs, so that no work starts on a pool of another size.
    QThreadPool::globalInstance()->setMaxThreadCount(4);
    return runBenchmarks<QApplication>(argc, argv);
}
