// The store on a large notebook: 10 000 generated items and 200 folders. The GUI
// thread's share of a state.json save and the save to disk, the load, the merge of a
// full list, the id lookup, the window's heartbeat while review answers are recorded
// and while a full pull is merged, and 1 000 queued operations sent to the local web
// service on loopback.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "bench/benchmain.h"
#include "data/jsonsplit.h"
#include "data/store.h"
#include "tests/support/localserver.h"
#include "tests/support/storekit.h"

namespace {

constexpr int ITEMS = 10000;
constexpr int FOLDERS = 200;
constexpr qint64 T0 = 1700000000000;

Item makeItem(int i)
{
    Item it;
    it.id = QStringLiteral("it%1").arg(i, 6, 10, QLatin1Char('0'));
    it.title = QStringLiteral("이차방정식의 근과 계수의 관계 %1").arg(i);
    it.subject = QStringLiteral("수학");
    it.unit = QStringLiteral("방정식");
    it.source = QStringLiteral("2024 6월 모의고사");
    it.errType = QStringLiteral("계산 실수");
    it.difficulty = 1 + i % 5;
    it.tags = {QStringLiteral("중요"), QStringLiteral("복습")};
    it.folderId = QStringLiteral("f%1").arg(i % FOLDERS);
    it.memo = QStringLiteral("판별식을 먼저 확인할 것. 부호 실수 주의.");
    it.answer = QStringLiteral("③");
    it.status = QStringLiteral("learning");
    it.streak = i % 4;
    it.reviews = i % 9;
    it.nextReview = T0 + i * 1000;
    it.created = T0 - i * 1000;
    it.updated = T0 + i;
    it.ocr = QStringLiteral("다음 이차방정식 x² - 5x + 6 = 0 의 두 근을 α, β 라 할 때 α + β 의 값은? ").repeated(3);
    it.blobs = {{QStringLiteral("img"), QStringLiteral("image/jpeg")}, {QStringLiteral("thumb"), QStringLiteral("image/jpeg")}};
    return it;
}

Folder makeFolder(int i)
{
    Folder f;
    f.id = QStringLiteral("f%1").arg(i);
    f.name = QStringLiteral("단원 %1").arg(i);
    f.parentId = i < 20 ? QString() : QStringLiteral("f%1").arg(i % 20);
    f.created = T0;
    return f;
}

// A signed-in store holding the generated notebook, with the ETags of its photos known.
void fill(Store& s, qint64 user)
{
    User u;
    u.id = user;
    s.applyUser(u);
    QFile::remove(s.dataDir() + QStringLiteral("/state.json")); // left by an earlier run
    s.load();
    for (int i = 0; i < FOLDERS; ++i)
        s.folders.append(makeFolder(i));
    for (int i = 0; i < ITEMS; ++i) {
        Item it = makeItem(i);
        for (auto k = it.blobs.begin(); k != it.blobs.end(); ++k)
            s.blobMeta.insert(Store::bkey(it.id, k.key()), {"\"0123456789abcdef0123456789abcdef\"", it.updated});
        s.serverKinds.insert(it.id, {QStringLiteral("img"), QStringLiteral("thumb")});
        s.items.append(std::move(it));
    }
    for (int i = 0; i < FOLDERS; ++i)
        s.serverFolders.insert(QStringLiteral("f%1").arg(i));
}

// Every item has its thumbnail in the cache, so the orphan scan walks 10 000 files.
void cacheThumbs(Store& s, benchmark::State& state)
{
    QDir().mkpath(s.blobDir());
    for (const Item& it : s.items) {
        QFile f(s.blobFile(it.id, QStringLiteral("thumb")));
        if (!f.exists() && !f.open(QIODevice::WriteOnly))
            state.SkipWithError("cannot write the photo cache");
    }
}

// The server's list, equal to the local notebook as after every quiet poll.
QJsonObject listOf(const Store& s)
{
    QJsonArray items, folders;
    for (const Item& it : s.items)
        items.append(kit::itemJson(it));
    for (const Folder& f : s.folders)
        folders.append(f.toJson());
    return QJsonObject{{"items", items}, {"folders", folders}, {"settings", s.settings.toJson()}};
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The GUI thread's part of a save: the snapshot handed to the writer.
void BM_SaveGuiShare(benchmark::State& state)
{
    Store s;
    fill(s, 1);
    int n = 0;
    for (auto _ : state) {
        Item& it = s.items[n++ % ITEMS]; // an answer's worth of change
        it.reviews += 1;
        s.persist();
        QElapsedTimer t;
        t.start();
        s.persistAsync();
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        s.flushWrites();
        if (s.unsaved())
            state.SkipWithError("state.json was not written");
    }
}
BENCHMARK(BM_SaveGuiShare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// From the call to the file on disk.
void BM_SaveToDisk(benchmark::State& state)
{
    Store s;
    fill(s, 1);
    for (auto _ : state) {
        s.persist();
        s.persistNow();
        if (s.unsaved())
            state.SkipWithError("state.json was not written");
    }
    state.counters["bytes"] = double(QFileInfo(s.dataDir() + "/state.json").size());
}
BENCHMARK(BM_SaveToDisk)->Unit(benchmark::kMillisecond);

void BM_StateLoad(benchmark::State& state)
{
    {
        Store s;
        fill(s, 2);
        s.persistNow();
    }
    Store s;
    User u;
    u.id = 2;
    s.applyUser(u);
    for (auto _ : state) {
        s.load();
        if (s.items.size() != ITEMS)
            state.SkipWithError(qPrintable(QStringLiteral("%1 of the items read from %2").arg(s.items.size()).arg(s.dataDir())));
    }
}
BENCHMARK(BM_StateLoad)->Unit(benchmark::kMillisecond);

// Where a load's time goes: the JSON parse alone.
void BM_StateParse(benchmark::State& state)
{
    {
        Store s;
        fill(s, 2);
        s.persistNow();
    }
    QFile f(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/u2/state.json");
    if (!f.open(QIODevice::ReadOnly))
        state.SkipWithError("no state");
    const QByteArray bytes = f.readAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes).object().size());
}
BENCHMARK(BM_StateParse)->Unit(benchmark::kMillisecond);

// The pass that finds the items for the threads.
void BM_StateSplit(benchmark::State& state)
{
    QFile f(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/u2/state.json");
    if (!f.open(QIODevice::ReadOnly))
        state.SkipWithError("no state");
    const QByteArray bytes = f.readAll();
    for (auto _ : state) {
        JsonLayout lay;
        benchmark::DoNotOptimize(splitJson(bytes, "items", &lay));
    }
}
BENCHMARK(BM_StateSplit)->Unit(benchmark::kMillisecond);

// The whole merge on the calling thread, reading the records included.
void BM_MergeList(benchmark::State& state)
{
    Store s;
    fill(s, 3);
    const QJsonObject reply = listOf(s);
    cacheThumbs(s, state);
    for (auto _ : state)
        s.mergeList(reply);
    if (s.items.size() != ITEMS || s.folders.size() != FOLDERS)
        state.SkipWithError("the merge lost records");
}
BENCHMARK(BM_MergeList)->Unit(benchmark::kMillisecond);

// The merge's part on the GUI thread: the server's records already read.
void BM_MergeServer(benchmark::State& state)
{
    Store s;
    fill(s, 3);
    const Store::ServerList list = Store::readListBody(QJsonDocument(listOf(s)).toJson(), s.blobDir());
    cacheThumbs(s, state);
    for (auto _ : state) {
        state.PauseTiming();
        Store::ServerList copy = list;
        copy.items.detach();
        state.ResumeTiming();
        s.mergeServer(copy);
    }
    if (s.items.size() != ITEMS || s.folders.size() != FOLDERS)
        state.SkipWithError("the merge lost records");
}
BENCHMARK(BM_MergeServer)->Unit(benchmark::kMillisecond);

void BM_ItemLookup(benchmark::State& state)
{
    Store s;
    fill(s, 4);
    QStringList ids;
    QRandomGenerator rng(3);
    for (int i = 0; i < 1024; ++i)
        ids << s.items.at(rng.bounded(ITEMS)).id;
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.item(ids.at(n++ & 1023)));
}
BENCHMARK(BM_ItemLookup);

// 100 review answers, one per turn of the event loop, each followed by its save.
void BM_AnswersHeartbeat(benchmark::State& state)
{
    Store s;
    fill(s, 5);
    s.persistNow();
    for (auto _ : state) {
        Heartbeat beat;
        int left = 100;
        QEventLoop loop;
        double slowest = 0;
        std::function<void()> answer = [&] {
            QElapsedTimer t;
            t.start();
            Item it = s.items.at(left * 97 % ITEMS);
            s.recordReview(it, left % 3 != 0);
            s.persistAsync();
            slowest = std::max(slowest, t.nsecsElapsed() / 1e6);
            if (--left == 0)
                loop.quit();
            else
                QTimer::singleShot(0, &loop, answer);
        };
        QTimer::singleShot(0, &loop, answer);
        loop.exec();
        spin(30); // the last answer's own tick
        state.counters["worst_late_ms"] = beat.worstMs();
        state.counters["slowest_answer_ms"] = slowest;
        state.PauseTiming();
        s.flushWrites();
        state.ResumeTiming();
    }
    s.stepTimer.stop();
}
BENCHMARK(BM_AnswersHeartbeat)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The local web service, shared by the benchmarks that talk to it (the client's base
// address is fixed at its first request), with one account signed in.
std::unique_ptr<LocalServer> g_service;

LocalServer* service(benchmark::State& state, LocalServer::Account* acct)
{
    static LocalServer::Account account;
    if (!g_service) {
        g_service = std::make_unique<LocalServer>();
        if (!g_service->start()) {
            state.SkipWithError(qPrintable(g_service->error()));
            return nullptr;
        }
        qputenv("VEMRA_API_BASE", g_service->base().toUtf8()); // before the client's first request
        account = g_service->createUser("bench", "password1", "bench@example.com");
    }
    if (Api::base() != g_service->base()) {
        state.SkipWithError("the client already talks to another address");
        return nullptr;
    }
    if (account.token.isEmpty()) {
        state.SkipWithError("no account");
        return nullptr;
    }
    Api::I().setToken(account.token, false);
    *acct = account;
    return g_service.get();
}

// A full pull of the whole notebook from the local web service: the heartbeat of the
// GUI thread while the answer arrives and is merged.
void BM_PullHeartbeat(benchmark::State& state)
{
    LocalServer::Account acct;
    if (!service(state, &acct))
        return;
    Store s;
    fill(s, acct.id);
    // The server holds the same notebook (uploaded many at a time, as fast as it takes
    // them); a first pull makes both equal, as after every quiet poll.
    int left = int(s.items.size());
    bool refused = false;
    for (const Item& it : s.items) {
        Api::I().putItem(it.toMeta(), {}, {}, [&](const ApiResult& r) {
            refused |= !r.ok;
            --left;
        });
    }
    while (left > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (const Folder& f : s.folders) {
        ++left;
        Api::I().post(QStringLiteral("put_folder"), f.toJson(), [&](const ApiResult& r) {
            refused |= !r.ok;
            --left;
        });
    }
    while (left > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (refused) {
        state.SkipWithError("the service refused the notebook");
        return;
    }
    auto pullOnce = [&s] {
        QEventLoop loop;
        QObject::connect(&s, &Store::syncChanged, &loop, [&] {
            if (!s.busy)
                loop.quit();
        });
        s.syncNow(true);
        loop.exec();
    };
    pullOnce();
    s.persistNow();
    cacheThumbs(s, state);
    for (auto _ : state) {
        Heartbeat beat;
        pullOnce();
        spin(30);
        if (s.items.size() != ITEMS || s.syncState != Store::Idle)
            state.SkipWithError("the pull did not merge");
        state.counters["worst_late_ms"] = beat.worstMs();
        state.PauseTiming();
        s.persistNow(); // the save the pull armed, outside the watch
        state.ResumeTiming();
    }
    s.stepTimer.stop();
    s.saveTimer.stop();
    s.pollTimer.stop();
}
BENCHMARK(BM_PullHeartbeat)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// 1 000 queued item uploads (the records, their photos already on the server), one call
// at a time as the queue sends them.
void BM_SendQueue(benchmark::State& state)
{
    LocalServer::Account acct;
    if (!service(state, &acct))
        return;
    Store s;
    fill(s, acct.id);
    constexpr int OPS = 1000;
    for (auto _ : state) {
        for (int i = 0; i < OPS; ++i)
            s.queue.append(Store::Op{QStringLiteral("item"), s.items[i].id, {}});
        QEventLoop loop;
        QObject::connect(&s, &Store::syncChanged, &loop, [&] {
            if (!s.busy)
                loop.quit();
        });
        s.syncNow(false);
        loop.exec();
        if (!s.queue.isEmpty() || s.syncState != Store::Idle)
            state.SkipWithError(qPrintable(QStringLiteral("the queue stopped: %1").arg(s.syncMessage)));
    }
    s.stepTimer.stop();
    s.saveTimer.stop();
    state.SetItemsProcessed(state.iterations() * OPS);
}
BENCHMARK(BM_SendQueue)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("VEMRA_BINARY_DIR"))
        qputenv("VEMRA_BINARY_DIR", VEMRA_BUILD_DIR); // where LocalServer finds the service
    // The service goes with the application, while its process can still be ended.
    qAddPostRoutine([] {
        Api::I().setToken(QString(), false);
        g_service.reset();
    });
    return runBenchmarks<QCoreApplication>(argc, argv);
}
