// The store on a large notebook: 10 000 generated items and 200 folders. state.json save
// and load, the merge of a full list, and 1 000 queued operations sent to the local web
// service on loopback.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "bench/benchmain.h"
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

void BM_StateSave(benchmark::State& state)
{
    Store s;
    fill(s, 1);
    for (auto _ : state) {
        s.persistNow();
        if (s.unsaved())
            state.SkipWithError("state.json was not written");
    }
    state.counters["bytes"] = double(QFileInfo(s.dataDir() + "/state.json").size());
}
BENCHMARK(BM_StateSave)->Unit(benchmark::kMillisecond);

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

// The server's list equals the local notebook, as after every quiet poll; every item has
// its thumbnail in the cache, so the orphan scan walks 10 000 files.
void BM_MergeList(benchmark::State& state)
{
    Store s;
    fill(s, 3);
    QJsonArray items, folders;
    for (const Item& it : s.items)
        items.append(kit::itemJson(it));
    for (const Folder& f : s.folders)
        folders.append(f.toJson());
    const QJsonObject reply{{"items", items}, {"folders", folders}, {"settings", s.settings.toJson()}};
    QDir().mkpath(s.blobDir());
    for (const Item& it : s.items) {
        QFile f(s.blobFile(it.id, QStringLiteral("thumb")));
        if (!f.open(QIODevice::WriteOnly))
            state.SkipWithError("cannot write the photo cache");
    }
    for (auto _ : state)
        s.mergeList(reply);
    if (s.items.size() != ITEMS || s.folders.size() != FOLDERS)
        state.SkipWithError("the merge lost records");
}
BENCHMARK(BM_MergeList)->Unit(benchmark::kMillisecond);

// 1 000 queued item uploads (the records, their photos already on the server), one call
// at a time as the queue sends them.
void BM_SendQueue(benchmark::State& state)
{
    LocalServer srv;
    if (!srv.start()) {
        state.SkipWithError(qPrintable(srv.error()));
        return;
    }
    qputenv("VEMRA_API_BASE", srv.base().toUtf8()); // before the client's first request
    if (Api::base() != srv.base()) {
        state.SkipWithError("the client already talks to another address");
        return;
    }
    const LocalServer::Account acct = srv.createUser("bench", "password1", "bench@example.com");
    if (acct.token.isEmpty()) {
        state.SkipWithError("no account");
        return;
    }
    Api::I().setToken(acct.token, false);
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
    Api::I().setToken(QString(), false);
}
BENCHMARK(BM_SendQueue)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("VEMRA_BINARY_DIR"))
        qputenv("VEMRA_BINARY_DIR", VEMRA_BUILD_DIR); // where LocalServer finds the service
    return runBenchmarks<QCoreApplication>(argc, argv);
}
