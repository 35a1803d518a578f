// Recognising all unread items: 200 items, half of their photos cached and half only
// on the local web service, against a stand-in helper that answers at once. What the
// run costs per item beyond the engine's own work, the worst lateness of a 10 ms
// heartbeat on the GUI thread, and the memory over repeated runs.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "bench/benchmain.h"
#include "capture/flows.h"
#include "data/store.h"
#include "imaging/imaging.h"
#include "imaging/ocr.h"
#include "tests/support/localserver.h"

namespace {

// Measures the run over all unread items against the bare engine. On its first call the benchmark
// starts a local service, creates an account and fills the store, half with local photos and half
// with uploads; a failure there is remembered and skips the benchmark. It then times the engine by
// itself. Each iteration wipes the readings, installs a new helper, starts the run and polls the
// store until no item lacks a reading. The functions share scratch, setup and the Store and Ocr
// singletons, so scratch must be set before prepare() or freshHelper() is called.
constexpr int ITEMS = 200;
constexpr qint64 REV = 1700000000000;

// Borrowed pointer to a static directory inside BM_OcrAll; null until the benchmark first runs,
// and its users don't check it.
QTemporaryDir* scratch = nullptr;

QByteArray page()
{
    QImage img(1000, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    return Img::jpeg(img, 90);
}

// One line holding one word of 20 consecutive Hangul syllables from U+AC00 to U+AC13. Its box is
// 640 wide, which is 32 for each of the 20 characters.
QByteArray reading()
{
    QString t;
    for (int i = 0; i < 20; ++i)
        t += QChar(0xAC00 + i);
    return QStringLiteral(R"({"lines":[[{"t":"%1","x":10,"y":10,"w":640,"h":32}]]})").arg(t).toUtf8();
}

// A fresh helper with one reading for each of n requests.
void freshHelper(int n)
{
    const QString path = scratch->filePath(QStringLiteral("replies"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        for (int i = 0; i < n; ++i)
            f.write(reading() + '\n');
    }
    // Closing flushes the replies to disk before the helper is given their path.
    f.close();
    // The old helper goes first, so the next requests can't continue on a process that is partway
    // through its replies.
    Ocr::I()->shutdown();
    Ocr::I()->setHelper(QStringLiteral(FAKE_OCR), {QStringLiteral("--replies"), path});
}

struct Setup
{
    LocalServer srv;
    bool ok = false;
};

// Null means prepare() has not run yet. It is on the heap so that main can end the service at a
// chosen point of the teardown.
Setup* setup = nullptr;

bool prepare()
{
    // Allocated before anything can fail, because BM_OcrAll writes setup->ok even when this
    // function returns false.
    setup = new Setup;
    if (!setup->srv.start()) {
        std::fprintf(stderr, "local service: %s\n", qPrintable(setup->srv.error()));
        return false;
    }
    // The service's address is known only once it has started, and it must be in the environment
    // before the Api and Store calls below.
    qputenv("VEMRA_API_BASE", setup->srv.base().toUtf8());
    const LocalServer::Account acct = setup->srv.createUser("bench", "password1", "bench@example.com");
    if (acct.token.isEmpty())
        return false;
    Api::I().setToken(acct.token, false);
    Store& s = Store::I();
    User u;
    u.id = acct.id;
    s.applyUser(u);
    s.load();
    const QByteArray photo = page();
    const QString file = scratch->filePath(QStringLiteral("img"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(photo) != photo.size())
        return false;
    // The uploads below name this file by path, so its contents must be flushed first.
    f.close();
    for (int i = 0; i < ITEMS; ++i) {
        Item it;
        it.id = QStringLiteral("it%1").arg(i, 4, 10, QLatin1Char('0'));
        it.title = it.id;
        it.updated = REV;
        it.blobs.insert(QStringLiteral("img"), QStringLiteral("image/jpeg"));
        // Even numbers are saved with their photo in the local store; odd ones take the upload
        // path below.
        if (i % 2 == 0) {
            s.saveItem(it, false, {{QStringLiteral("img"), photo}});
            continue;
        }
        // Only on the service: uploaded as another device would, listed here.
        bool up = false;
        // Each upload is waited for, which keeps the locals captured by reference alive until the
        // callback has run.
        QEventLoop loop;
        Api::I().putItem(it.toMeta(), {{QStringLiteral("img"), {file, QStringLiteral("image/jpeg")}}}, {},
                         [&](const ApiResult& r) {
                             up = r.ok;
                             loop.quit();
                         });
        loop.exec();
        if (!up)
            return false;
        // Appended directly rather than through saveItem, so the store lists the item without
        // being handed its photo.
        s.items.append(it);
    }
    s.queue.clear();
    s.stepTimer.stop();
    return true;
}

// Answers the next modal question with yes.
void confirmSoon()
{
    // Has to be armed before the call that asks, since that call waits for the answer. The timer
    // repeats every 5 ms until a modal QDialog is up, then removes itself.
    auto* t = new QTimer(qApp);
    QObject::connect(t, &QTimer::timeout, [t] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            t->deleteLater();
            d->accept();
        }
    });
    t->start(5);
}

int unread()
{
    int n = 0;
    for (const Item& it : std::as_const(Store::I().items))
        n += it.ocr.isEmpty();
    return n;
}

// Without clearing the readings, unread() would be 0 at once and the next run would measure
// nothing. With dropRemote, photos fetched by an earlier run are dropped so that they must be
// fetched again.
void forget(bool dropRemote)
{
    Store& s = Store::I();
    for (int i = 0; i < int(s.items.size()); ++i) {
        s.items[i].ocr.clear();
        if (dropRemote && i % 2 == 1)
            s.dropBlobs(s.items[i].id, {QStringLiteral("img")});
    }
    s.queue.clear();
    s.stepTimer.stop();
}

// The engine alone on the same photos: the cost the run adds is measured against it.
double engineMsPerItem()
{
    freshHelper(ITEMS);
    // Decoded once, before the clock starts, so the engine figure holds no image decoding.
    const QImage img = Img::fromBytes(page(), 0);
    int left = ITEMS;
    QEventLoop loop;
    QElapsedTimer t;
    t.start();
    // All requests are handed over at once; the callbacks count down and the last one ends the
    // loop. A total of 500 ms would give 500 / 200 = 2.5 ms per item.
    for (int i = 0; i < ITEMS; ++i) {
        Ocr::I()->read(img, {}, [&](const Ocr::Result&, const QString&) {
            if (--left == 0)
                loop.quit();
        });
    }
    loop.exec();
    return double(t.elapsed()) / ITEMS;
}

void BM_OcrAll(benchmark::State& state)
{
    static QTemporaryDir tmp;
    // The library may call this function more than once; the service and the items are set up only
    // the first time, and the outcome is kept in setup->ok.
    if (!setup) {
        scratch = &tmp;
        const bool ready = prepare();
        setup->ok = ready;
    }
    if (!setup->ok) {
        state.SkipWithError("no local service");
        return;
    }
    const double engine = engineMsPerItem();
    double perItem = 0;
    double worst = 0;
    long rssFirst = 0;
    long rssLast = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        forget(true);
        // The engine measurement or the previous run has used up the earlier replies.
        freshHelper(ITEMS);
        state.ResumeTiming();

        QElapsedTimer t;
        t.start();
        confirmSoon();
        Flows::ocrAll();
        // From the answer on: the question itself waits for the user anyway.
        Heartbeat beat;
        QEventLoop loop;
        QTimer poll;
        // Completion is noticed only at a 20 ms tick, which adds at most about 20 / 200 = 0.1 ms
        // per item. After 120 s the loop gives up, and the check below reports the run as
        // unfinished.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (unread() == 0 || t.elapsed() > 120000)
                loop.quit();
        });
        poll.start(20);
        loop.exec();
        perItem += double(t.elapsed()) / ITEMS;
        worst = std::max(worst, beat.worstMs());
        ++runs;
        if (unread() != 0)
            state.SkipWithError("the run did not finish");
        // The first run is the baseline, so one-time allocations don't count as growth; with four
        // iterations the figure covers the three later runs.
        const long rss = rssKb();
        if (runs == 1)
            rssFirst = rss;
        rssLast = rss;
    }
    state.counters["ms_per_item"] = perItem / std::max(runs, 1);
    state.counters["engine_ms_per_item"] = engine;
    // For example, runs of 9, 11, 10 and 10 ms per item average 10; with an engine cost of 2.5 the
    // run itself adds 7.5.
    state.counters["beyond_engine_ms"] = perItem / std::max(runs, 1) - engine;
    state.counters["worst_heartbeat_late_ms"] = worst;
    state.counters["rss_growth_kb"] = double(rssLast - rssFirst);
}
// Real time, because much of the run is spent waiting for the helper process and the service,
// which this thread's CPU time would miss.
BENCHMARK(BM_OcrAll)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Read when the application object is constructed, so it must be set before runBenchmarks.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VEMRA_BINARY_DIR"))
        qputenv("VEMRA_BINARY_DIR", VEMRA_BUILD_DIR); // where LocalServer finds the service
    // The engine is released before the service goes away. If a filter selected no benchmark,
    // setup is still null and the delete does nothing.
    return runBenchmarks<QApplication>(argc, argv, [] {
        Ocr::release();
        delete setup;
        setup = nullptr;
    });
}
