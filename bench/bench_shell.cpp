// The shell's own work on the GUI thread: the main window resized back and forth across
// the width where the header's labels give way to icons, and a main window retired
// while a dialog runs over it (its dialog closed, the window deleted once the loop is
// gone). Each is timed with the worst lateness of a 10 ms heartbeat. Beside them the
// decode of an A4 page scanned at 600 dpi, reduced to 2400 px, in grey and in colour.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include "app/dlg.h"
#include "app/i18n.h"
#include "app/retire.h"
#include "app/theme.h"
#include "benchmain.h"
#include "imaging/imaging.h"
#include "views/mainwindow.h"

namespace {

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_HeaderResize(benchmark::State& state)
{
    MainWindow w;
    w.resize(1800, 800);
    w.show();
    pump(50);
    double worst = 0;
    for (auto _ : state) {
        worst = std::max(worst, worstLateness([&] {
            // A drag of 40 steps down and up again: across the threshold (800 px of
            // travel) or within the full labels (400 px, 10 px a step).
            const int step = state.range(0) ? 20 : 10;
            for (int i = 0; i < 80; ++i) {
                w.resize(i < 40 ? 1800 - i * step : 1800 - 80 * step + i * step, 800);
                pump(2);
            }
        }));
    }
    state.counters["worst_heartbeat_late_ms"] = worst;
    state.SetLabel(state.range(0) ? "across the narrow width" : "labels throughout");
}
BENCHMARK(BM_HeaderResize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RetireUnderDialog(benchmark::State& state)
{
    double worst = 0;
    for (auto _ : state) {
        auto* w = new MainWindow;
        w->resize(1200, 800);
        w->show();
        const QPointer<MainWindow> p(w);
        worst = std::max(worst, worstLateness([&] {
            QTimer::singleShot(20, [w] { retireWindow(w); });
            QTimer::singleShot(0, w, [w] {
                Dlg d(w, QStringLiteral("t"));
                d.exec();
            });
            while (p)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }));
    }
    state.counters["worst_heartbeat_late_ms"] = worst;
}
BENCHMARK(BM_RetireUnderDialog)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadLargeScan(benchmark::State& state)
{
    QTemporaryDir dir;
    const bool grey = state.range(0) == 0;
    QImage page(4960, 7016, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    page.fill(Qt::white);
    QPainter p(&page);
    for (int y = 200; y < 6800; y += 90)
        p.fillRect(300, y, 4300, 30, Qt::black);
    p.end();
    const QString path = dir.filePath(QStringLiteral("scan.png"));
    QImageWriter writer(path, "png");
    writer.setCompression(1);
    writer.write(page);
    page = QImage();
    for (auto _ : state) {
        const QImage img = Img::fromFile(path, 2400);
        if (img.isNull())
            state.SkipWithError("did not load");
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetLabel(grey ? "grey" : "rgb");
}
BENCHMARK(BM_LoadLargeScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Like runBenchmarks, but the look must exist before the first window.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VemraBench"));
    I18n::init();
    Theme::apply(false);
    watchModalLoops();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
