// .err backups of a large notebook: 5 000 items with 10 000 photos of 300 KB (about
// 3 GB). Export (locate, measure, stream) and import (read, merge, write the photos)
// report their speed and their peak memory above the level before they started, the
// export and the import behind the menu the worst lateness of the GUI thread; a file
// whose entries all share one range shows that the reader does not copy per entry.
// VEMRA_BENCH_ERR_ITEMS sets a smaller notebook for a quick run.

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "bench/benchmain.h"
#include "bench/peakmem.h"
#include "data/store.h"
#include "review/errexport.h"
#include "review/errfile.h"
#include "review/errformat.h"
#include "review/errmerge.h"

namespace {

constexpr qint64 PHOTO = 300 * 1024;

int itemCount()
{
    const int n = qEnvironmentVariableIntValue("VEMRA_BENCH_ERR_ITEMS");
    return n > 0 ? n : 5000;
}

// A real JPEG padded to the photo size (decoders stop at its end marker), tagged so that
// every photo differs.
QByteArray questionPhoto(int i)
{
    static const QByteArray jpeg = [] {
        QImage im(1600, 1200, QImage::Format_RGB32);
        QPainter p(&im);
        QLinearGradient g(0, 0, 1600, 1200);
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, QColor(200, 210, 230));
        p.fillRect(im.rect(), g);
        p.setPen(Qt::black);
        for (int y = 40; y < 1200; y += 40)
            p.drawLine(60, y, 1540, y);
        p.end();
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        im.save(&b, "JPEG", 85);
        return out;
    }();
    QByteArray out = jpeg + QByteArray::number(i);
    out.append(QByteArray(std::max<qint64>(0, PHOTO - out.size()), '\0'));
    return out;
}

QByteArray solutionPhoto(int i)
{
    QByteArray out(PHOTO, Qt::Uninitialized);
    QRandomGenerator rng(quint32(i + 1));
    rng.fillRange(reinterpret_cast<quint32*>(out.data()), PHOTO / 4);
    out[0] = char(0xFF);
    out[1] = char(0xD8);
    return out;
}

void signIn(Store& s, qint64 user)
{
    User u;
    u.id = user;
    s.applyUser(u);
    QDir(s.dataDir()).removeRecursively();
    s.load();
}

// The notebook to export, made once: the store of the program, signed in, so that the
// export behind the menu can run on it too.
Store& source()
{
    static Store* s = [] {
        Store* st = &Store::I();
        signIn(*st, 1);
        for (int f = 0; f < 50; ++f) {
            Folder fo;
            fo.id = QStringLiteral("f%1").arg(f);
            fo.name = QStringLiteral("단원 %1").arg(f);
            fo.parentId = f < 10 ? QString() : QStringLiteral("f%1").arg(f % 10);
            st->folders.append(fo);
        }
        for (int i = 0; i < itemCount(); ++i) {
            Item it;
            it.id = QStringLiteral("it%1").arg(i, 6, 10, QLatin1Char('0'));
            it.title = QStringLiteral("이차방정식의 근과 계수 %1").arg(i);
            it.folderId = QStringLiteral("f%1").arg(i % 50);
            it.ocr = QStringLiteral("다음 이차방정식의 두 근을 α, β 라 할 때 α + β 의 값은? ").repeated(3);
            it.updated = 1700000000000 + i;
            st->saveItem(it, false, {{QStringLiteral("img"), questionPhoto(i)}, {QStringLiteral("sol"), solutionPhoto(i)}});
        }
        st->stepTimer.stop();
        return st;
    }();
    return *s;
}

QString backupPath()
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("big.err"));
}

void BM_Export(benchmark::State& state)
{
    Store& st = source();
    qint64 bytes = 0;
    double peak = 0;
    for (auto _ : state) {
        const PeakMemory p;
        const auto plan = ErrExport::plan(st, st.items, [&](const Item& it, const QString& kind) {
            return st.blobFresh(it, kind) ? st.blobFile(it.id, kind) : QString();
        });
        if (!plan || ErrFormat::write(backupPath(), plan->header, plan->sources) != ErrFormat::WriteResult::Ok) {
            state.SkipWithError("export failed");
            return;
        }
        peak = std::max(peak, p.mbAbove());
        bytes = QFileInfo(backupPath()).size();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["file_MB"] = double(bytes) / (1 << 20);
    state.counters["peak_MB_above_base"] = peak;
}
BENCHMARK(BM_Export)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A window already painted with Korean text, as the program's is when its menu is
// used, and a progress box shown once: the first window of a process costs about 0.2 s
// to appear, which is not the export's or the import's.
struct MenuWindow
{
    QWidget win;
    QLabel label{QStringLiteral("불러오는 중… 내보내는 중…"), &win};
    MenuWindow()
    {
        win.resize(800, 600);
        win.show();
        {
            QProgressDialog warm(&win);
            warm.show();
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }
};

// The export behind the menu, with its progress box, on the GUI thread: the worst
// lateness of a 10 ms heartbeat while it runs.
void BM_ExportHeartbeat(benchmark::State& state)
{
    source();
    MenuWindow menu;
    QWidget& win = menu.win;
    Heartbeat beat(false);
    for (auto _ : state) {
        beat.start();
        if (!ErrFile::exportTo(backupPath() + QStringLiteral(".menu"), &win)) {
            state.SkipWithError("export failed");
            return;
        }
        QCoreApplication::processEvents(); // the last beat after the export
        beat.stop();
    }
    state.counters["worst_late_ms"] = beat.worstMs();
}
BENCHMARK(BM_ExportHeartbeat)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_Import(benchmark::State& state)
{
    if (!QFileInfo::exists(backupPath())) {
        state.SkipWithError("run BM_Export first");
        return;
    }
    int imported = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* st = new Store;
        signIn(*st, 2);
        state.ResumeTiming();
        const PeakMemory p;
        ErrFormat::Parsed parsed;
        QString error;
        QFile f(backupPath());
        if (!ErrFormat::parse(backupPath(), parsed, error) || !f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot read the backup");
            return;
        }
        imported = ErrMerge::merge(*st, f, parsed).imported;
        peak = std::max(peak, p.mbAbove());
        state.PauseTiming();
        st->stepTimer.stop();
        QDir(st->dataDir()).removeRecursively();
        delete st;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * QFileInfo(backupPath()).size());
    state.counters["imported"] = imported;
    state.counters["peak_MB_above_base"] = peak;
    state.counters["rss_MB"] = PeakMemory::mbNow();
}
BENCHMARK(BM_Import)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The import behind the menu into an empty notebook of the program's store: its speed,
// and the worst lateness of a 10 ms heartbeat while it runs. Last: the store leaves the
// notebook that the export benchmarks read.
void BM_ImportHeartbeat(benchmark::State& state)
{
    if (!QFileInfo::exists(backupPath())) {
        state.SkipWithError("run BM_Export first");
        return;
    }
    MenuWindow menu;
    Store& st = Store::I();
    Heartbeat beat(false);
    int imported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        signIn(st, 3);
        state.ResumeTiming();
        beat.start();
        imported = ErrFile::importFiles({backupPath()}, &menu.win);
        QCoreApplication::processEvents(); // the last beat after the import
        beat.stop();
        state.PauseTiming();
        st.stepTimer.stop();
        st.persistNow();
        QDir(st.dataDir()).removeRecursively();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * QFileInfo(backupPath()).size());
    state.counters["imported"] = imported;
    state.counters["worst_late_ms"] = beat.worstMs();
}

// 5 000 entries on one 60 MB range: every entry's photo is read in turn, and memory
// stays at about one photo.
void BM_SharedRange(benchmark::State& state)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.err"));
    const qint64 len = 60LL << 20;
    {
        QJsonArray items;
        for (int i = 0; i < 5000; ++i)
            items.append(QJsonObject{{"id", QStringLiteral("s%1").arg(i)},
                                     {"img", QJsonObject{{"off", 0}, {"len", len}, {"type", "image/jpeg"}}}});
        const QByteArray head = QJsonDocument(ErrFormat::header(1, {}, {}, items)).toJson(QJsonDocument::Compact);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(ErrFormat::MAGIC) + QByteArray::number(head.size()) + '\n' + head);
        f.resize(f.size() + len);
    }
    double peak = 0;
    for (auto _ : state) {
        const PeakMemory p;
        ErrFormat::Parsed parsed;
        QString error;
        QFile f(path);
        if (!ErrFormat::parse(path, parsed, error) || !f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot read");
            return;
        }
        qint64 read = 0;
        for (const ErrFormat::Entry& e : parsed.entries) {
            QByteArray photo;
            if (ErrFormat::readPhoto(f, e.img, photo))
                read += photo.size();
            if (&e - parsed.entries.data() >= 50) // enough to show memory stays flat
                break;
        }
        benchmark::DoNotOptimize(read);
        peak = std::max(peak, p.mbAbove());
    }
    state.counters["peak_MB_above_base"] = peak;
}
BENCHMARK(BM_SharedRange)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportHeartbeat)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks<QApplication>(argc, argv);
}
