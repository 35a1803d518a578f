#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include "data/store.h"
#include "tests/support/fakehttp.h"
#include "tests/support/storekit.h"
#include "tests/support/testmain.h"

Q_DECLARE_METATYPE(FakeHttp::Reply)

// The queue's folding rules and the sender's reactions to every kind of answer, against
// a scripted HTTP server that answers each action as the test says.
namespace {

FakeHttp::Reply reply(int status, const QByteArray& body)
{
    FakeHttp::Reply r;
    r.status = status;
    r.body = body;
    return r;
}

FakeHttp::Reply json(int status, const QJsonObject& o)
{
    return reply(status, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

const QByteArray EMPTY_LIST = R"({"items":[],"folders":[],"settings":null})";

QStringList queued(const Store& s)
{
    QStringList out;
    for (const Store::Op& op : s.queue)
        out << op.type + ":" + op.id;
    return out;
}

} // namespace

class TestQueue : public QObject
{
    Q_OBJECT

    FakeHttp* srv = nullptr;
    // Answers per action, taken in order; when none is left, 200 with an empty object
    // (an empty notebook for "list").
    QMap<QString, QList<FakeHttp::Reply>> script;

    QStringList actions() const
    {
        QStringList out;
        for (const FakeHttp::Request& r : srv->requests)
            out << r.query("a");
        return out;
    }

    void open(Store& s, qint64 id = 9)
    {
        openStore(s, id);
        Api::I().setToken(QStringLiteral("tok%1").arg(id), false);
    }

    // Until the store has no call out (an answered call may start the next one).
    static void settle(Store& s)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!s.busy, 10000);
    }

    void saveWithPhoto(Store& s, const QString& id, const QString& kind = QStringLiteral("img"))
    {
        Item it = s.item(id) ? *s.item(id) : kit::item(id);
        s.saveItem(it, true, {{kind, kit::jpeg(id.toUtf8())}});
    }

private slots:
    void initTestCase()
    {
        srv = new FakeHttp(this);
        qputenv("VEMRA_API_BASE", srv->base().toUtf8());
        memoryKeyring();
        srv->handler = [this](const FakeHttp::Request& r) {
            const QString a = r.query("a");
            QList<FakeHttp::Reply>& next = script[a];
            if (!next.isEmpty())
                return next.takeFirst();
            return a == "list" ? reply(200, EMPTY_LIST) : reply(200, "{}");
        };
    }

    void init()
    {
        srv->requests.clear();
        script.clear();
    }

    void cleanup()
    {
        Api::I().setToken(QString(), false);
        clearUserData();
    }

    // Each script is a run of edits; "send" starts the first call and leaves it out.
    void folding_data()
    {
        QTest::addColumn<QString>("edits");
        QTest::addColumn<QStringList>("queue");
        QTest::addColumn<QStringList>("held"); // serverKinds ids afterwards

        QTest::newRow("create, delete") << "item:a del:a" << QStringList{} << QStringList{};
        QTest::newRow("held, delete") << "held:a del:a" << QStringList{"delItem:a"} << QStringList{};
        QTest::newRow("in flight, delete") << "item:a send del:a" << QStringList{"delItem:a"} << QStringList{};
        QTest::newRow("delete twice") << "del:x del:x" << QStringList{"delItem:x", "delItem:x"} << QStringList{};
        QTest::newRow("delete, create again") << "held:a del:a item:a" << QStringList{"item:a"} << QStringList{"a"};
        QTest::newRow("edits join") << "item:a item:b item:a" << QStringList{"item:a", "item:b"} << QStringList{};
        QTest::newRow("edit while in flight") << "item:a send item:a" << QStringList{"item:a"} << QStringList{"a"};
        QTest::newRow("folder create, delete") << "folder:f delf:f" << QStringList{} << QStringList{};
        QTest::newRow("held folder, delete") << "heldf:f delf:f" << QStringList{"delFolder:f"} << QStringList{};
        QTest::newRow("folder in flight, delete") << "folder:f send delf:f" << QStringList{"delFolder:f"} << QStringList{};
        QTest::newRow("folder delete, create again") << "heldf:f delf:f folder:f" << QStringList{"folder:f"} << QStringList{};
        QTest::newRow("settings twice") << "settings settings" << QStringList{"settings:"} << QStringList{};
    }
    void folding()
    {
        QFETCH(QString, edits);
        QFETCH(QStringList, queue);
        QFETCH(QStringList, held);
        Store s;
        open(s);
        for (const QString& e : edits.split(' ')) {
            const QString verb = e.section(':', 0, 0);
            const QString id = e.section(':', 1);
            if (verb == "item")
                s.saveItem(kit::item(id), true);
            else if (verb == "del")
                s.deleteItems({id});
            else if (verb == "held")
                s.serverKinds.insert(id, {"img"});
            else if (verb == "folder")
                s.saveFolder(kit::folder(id));
            else if (verb == "delf")
                s.deleteFolders({id});
            else if (verb == "heldf")
                s.serverFolders.insert(id);
            else if (verb == "settings") {
                ++s.settings.goal;
                s.saveSettings();
            }
            else if (verb == "send")
                s.syncNow(false);
        }
        QCOMPARE(queued(s), queue);
        QStringList heldNow = s.serverKinds.keys();
        heldNow.sort();
        QCOMPARE(heldNow, held);
        settle(s);
    }

    // The store waits for a pause in the edits and then sends one call at a time.
    void editsWaitAndJoin()
    {
        Store s;
        open(s);
        QSignalSpy sync(&s, &Store::syncChanged);
        saveWithPhoto(s, "a", "img");
        saveWithPhoto(s, "a", "sol");
        QCOMPARE(s.queue.size(), 1);
        QCOMPARE(s.queue[0].up, (QSet<QString>{"img", "sol"}));
        QCOMPARE(sync.size(), 1); // a joined edit changes nothing the user sees
        QVERIFY(s.stepTimer.isActive());
        QCOMPARE(s.stepTimer.interval(), 800);
        s.syncNow(false);
        QVERIFY(s.busy && s.inflight);
        QVERIFY(!s.stepTimer.isActive()); // armed before; it must not start a second call
        settle(s);
        QCOMPARE(actions(), QStringList{"put_item"});
        const QList<FakeHttp::Part> parts = FakeHttp::parts(srv->requests[0]);
        QCOMPARE(parts.size(), 4); // meta, del, img, sol
        QCOMPARE(s.serverKinds.value("a"), (QSet<QString>{"img", "sol"}));
        QCOMPARE(s.syncState, Store::Idle);
    }

    void order()
    {
        Store s;
        open(s);
        s.settings.goal = 20;
        s.saveSettings();
        s.saveItem(kit::item("a"), true);
        s.deleteItems({"gone"});
        s.deleteFolders({"old"});
        s.saveFolder(kit::folder("f"));
        s.queue.prepend(Store::Op{"mystery", "x", {}}); // from a newer program: dropped without a call
        s.syncNow(false);
        settle(s);
        QCOMPARE(actions(), (QStringList{"put_folder", "put_item", "del_item", "del_folder", "put_settings"}));
        QVERIFY(s.queue.isEmpty());
        QVERIFY(s.settingsOnServer);
        QVERIFY(s.serverFolders.contains("f"));
    }

    // The deletion goes out after the upload, whatever became of the upload.
    void deleteDuringUpload_data()
    {
        QTest::addColumn<FakeHttp::Reply>("answer");
        QTest::newRow("stored") << reply(200, "{}");
        FakeHttp::Reply dropped;
        dropped.drop = true;
        QTest::newRow("connection lost") << dropped;
        QTest::newRow("refused") << json(422, {{"error", "no"}});
    }
    void deleteDuringUpload()
    {
        QFETCH(FakeHttp::Reply, answer);
        script["put_item"] = {answer, answer, answer}; // the network layer resends a dropped request
        Store s;
        open(s);
        saveWithPhoto(s, "a");
        s.syncNow(false);
        QVERIFY(s.inflight && s.inflight->type == "item");
        s.deleteItems({"a"});
        QCOMPARE(queued(s), QStringList{"delItem:a"});
        settle(s);
        s.syncNow(false); // after a failure: the retry
        settle(s);
        QStringList seen = actions();
        seen.removeDuplicates();
        QCOMPARE(seen, (QStringList{"put_item", "del_item"}));
        QCOMPARE(actions().count("del_item"), 1);
        QVERIFY(s.queue.isEmpty());
        QVERIFY(!s.serverKinds.contains("a"));
    }

    // An upload whose answer never came may have been stored: deleting the item later
    // must reach the server.
    void deleteAfterLostAnswer()
    {
        FakeHttp::Reply dropped;
        dropped.drop = true;
        script["put_item"] = {dropped, dropped, dropped};
        Store s;
        open(s);
        saveWithPhoto(s, "a");
        s.syncNow(false);
        settle(s);
        QCOMPARE(s.syncState, Store::Offline);
        QCOMPARE(queued(s), QStringList{"item:a"});
        s.deleteItems({"a"});
        QCOMPARE(queued(s), QStringList{"delItem:a"});
        s.syncNow(false);
        settle(s);
        QCOMPARE(actions().last(), QStringLiteral("del_item"));
        QVERIFY(!actions().mid(0, actions().size() - 1).contains("del_item"));
    }

    // A record made again under the id of a queued deletion is uploaded, not deleted, and
    // the upload drops whatever photos the old record may have left on the server.
    void createAgainAfterDelete()
    {
        Store s;
        open(s);
        s.items = {kit::item("a", "old", {"img", "sol"})};
        s.serverKinds.insert("a", {"img", "sol"});
        s.deleteItems({"a"});
        s.saveItem(kit::item("a", "again"), true, {{"img", kit::jpeg("new")}});
        s.syncNow(false);
        settle(s);
        QCOMPARE(actions(), QStringList{"put_item"});
        const QList<FakeHttp::Part> parts = FakeHttp::parts(srv->requests[0]);
        QCOMPARE(parts[1].body, QByteArray(R"(["orig","sol","thumb"])"));
        QCOMPARE(s.serverKinds.value("a"), QSet<QString>{"img"});
    }

    // The same when the record is made again while its deletion is out and fails: the
    // deletion put back must not follow the new upload.
    void createAgainWhileDeleteFails()
    {
        script["del_item"] = {reply(502, "<html>bad gateway</html>")};
        Store s;
        open(s);
        s.serverKinds.insert("a", {"img"});
        s.deleteItems({"a"});
        s.syncNow(false);
        QVERIFY(s.inflight && s.inflight->type == "delItem");
        s.saveItem(kit::item("a", "again"), true);
        settle(s);
        QCOMPARE(queued(s), QStringList{"item:a"});
        s.syncNow(false);
        settle(s);
        QCOMPARE(actions(), (QStringList{"del_item", "put_item"}));
        QVERIFY(s.item("a"));
        QCOMPARE(s.serverKinds.value("a"), QSet<QString>());
    }

    // Edits made while the upload was out keep the kinds of the failed upload.
    void editWhileUploadFails()
    {
        script["put_item"] = {reply(502, "<html>bad gateway</html>")};
        Store s;
        open(s);
        saveWithPhoto(s, "a", "img");
        s.syncNow(false);
        saveWithPhoto(s, "a", "sol");
        QCOMPARE(s.queue.size(), 1);
        settle(s);
        QCOMPARE(s.queue.size(), 1);
        QCOMPARE(s.queue[0].up, (QSet<QString>{"img", "sol"}));
        QCOMPARE(s.syncState, Store::Offline);
        QVERIFY(s.syncMessage.isEmpty());
    }

    void backoff()
    {
        for (int i = 0; i < 7; ++i)
            script["put_item"] << reply(500, "<html>down</html>");
        Store s;
        open(s);
        s.saveItem(kit::item("a"), true);
        QList<int> waits;
        for (int i = 0; i < 6; ++i) {
            s.syncNow(false);
            settle(s);
            QVERIFY(s.retryTimer.isActive());
            waits << s.retryTimer.interval();
        }
        QCOMPARE(waits, (QList<int>{5000, 10000, 20000, 40000, 60000, 60000}));
        QCOMPARE(s.backoff, 60);
        script["put_item"].clear();
        s.syncNow(false);
        settle(s);
        QCOMPARE(s.backoff, 5);
        QCOMPARE(s.syncState, Store::Idle);
        QVERIFY(!s.retryTimer.isActive());
    }

    // A refused operation is reported and skipped; the rest goes on; a sync retries it.
    void refusal()
    {
        script["put_item"] = {json(413, {{"error", "용량이 꽉 찼어요"}})};
        Store s;
        open(s);
        QSignalSpy toasts(&s, &Store::toast);
        s.saveItem(kit::item("a"), true);
        s.saveItem(kit::item("b"), true);
        s.syncNow(false);
        settle(s);
        QCOMPARE(actions(), (QStringList{"put_item", "put_item"}));
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0][0].toString(), QStringLiteral("동기화하지 못했어요: 용량이 꽉 찼어요"));
        QCOMPARE(s.syncState, Store::Error);
        QCOMPARE(s.syncMessage, QStringLiteral("용량이 꽉 찼어요"));
        QVERIFY(s.failed.contains("item:a"));
        QVERIFY(s.serverKinds.contains("b"));
        s.syncNow(false);
        settle(s);
        QCOMPARE(actions().size(), 3);
        QCOMPARE(s.syncState, Store::Idle);
        QVERIFY(s.queue.isEmpty());
    }

    // Only an explicit request for a verified address stops the queue; any other refusal,
    // a bare 403 included, is reported and skipped.
    void verification_data()
    {
        QTest::addColumn<FakeHttp::Reply>("answer");
        QTest::addColumn<bool>("verify");
        QTest::newRow("403 without verify") << json(403, {{"error", "권한이 없어요"}}) << false;
        QTest::newRow("403 verify 1") << json(403, {{"error", "권한이 없어요"}, {"verify", 1}}) << false;
        QTest::newRow("403 verify true") << json(403, {{"error", "인증이 필요해요"}, {"verify", true}}) << true;
        QTest::newRow("400 verify true") << json(400, {{"error", "인증이 필요해요"}, {"verify", true}}) << true;
    }
    void verification()
    {
        QFETCH(FakeHttp::Reply, answer);
        QFETCH(bool, verify);
        script["put_folder"] = {answer};
        Store s;
        open(s);
        QSignalSpy needVerify(&s, &Store::needVerify);
        QSignalSpy toasts(&s, &Store::toast);
        s.saveFolder(kit::folder("f"));
        s.saveItem(kit::item("a"), true);
        s.syncNow(false);
        settle(s);
        QCOMPARE(needVerify.size(), verify ? 1 : 0);
        QCOMPARE(toasts.size(), verify ? 0 : 1);
        QCOMPARE(s.failed.contains("folder:f"), !verify);
        QCOMPARE(s.syncState, Store::Error);
        // A verification request stops the queue; a refusal only skips the folder.
        const QStringList expected = verify ? QStringList{"put_folder"} : QStringList{"put_folder", "put_item"};
        QCOMPARE(actions(), expected);
        QCOMPARE(queued(s).contains("folder:f"), true);
    }

    // An upload answered after its item was deleted records no ETag for it, and a pull
    // drops the entries of records that are gone: the table never grows for good.
    void metaStaysBounded()
    {
        Store s;
        open(s);
        script["put_item"] = {json(200, {{"etags", QJsonObject{{"img", "\"h1\""}, {"thumb", "\"h2\""}}}})};
        saveWithPhoto(s, "a");
        s.syncNow(false);
        QVERIFY(s.busy); // the upload is out
        s.deleteItems({"a"});
        QVERIFY(s.blobMeta.isEmpty());
        settle(s);
        QVERIFY(s.blobMeta.isEmpty());
        s.blobMeta.insert("ghost_img", {"\"g\"", 1}); // left behind by an older version
        s.items.append(kit::item("b", "b", {"img"}));
        s.blobMeta.insert("b_img", {"\"b\"", 2});
        s.queue = {{"item", "b", {}}};
        script["list"] = {json(200, {{"items", QJsonArray{kit::itemJson(s.items.last())}}, {"folders", QJsonArray{}}})};
        s.syncNow(true);
        settle(s);
        QCOMPARE(s.blobMeta.keys(), QStringList{"b_img"});
    }

    void putItemAnswer()
    {
        Store s;
        open(s);
        s.saveItem(kit::item("a"), true, {{"img", kit::jpeg("i")}, {"thumb", kit::jpeg("t")}});
        const qint64 rev = s.item("a")->updated;
        s.blobMeta.remove("a_thumb");
        s.blobMeta.insert("a_img", {"", rev - 1}); // only the ETag of an entry changes
        script["put_item"] = {json(200, {{"etags", QJsonObject{{"img", "\"h1\""}, {"thumb", "\"h2\""}, {"sol", 5}}}})};
        s.syncNow(false);
        settle(s);
        QCOMPARE(s.blobMeta.value("a_img"), (std::pair<QByteArray, qint64>("\"h1\"", rev - 1)));
        QCOMPARE(s.blobMeta.value("a_thumb"), (std::pair<QByteArray, qint64>("\"h2\"", rev)));
        QCOMPARE(s.blobMeta.value("a_sol"), (std::pair<QByteArray, qint64>("", rev)));
        QCOMPARE(s.serverKinds.value("a"), (QSet<QString>{"img", "thumb"}));

        // No "etags" at all: what the server holds is still recorded.
        s.saveItem(kit::item("b"), true, {{"img", kit::jpeg("b")}});
        s.syncNow(false);
        settle(s);
        QCOMPARE(s.serverKinds.value("b"), QSet<QString>{"img"});
    }

    // A photo that is listed and on disk but cannot be read fails the upload instead of
    // being left out and then counted as held by the server.
    void unreadablePhoto()
    {
        Store s;
        open(s);
        saveWithPhoto(s, "a");
        const QString path = s.blobFile("a", "img");
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path)); // opens for no one, root included
        QSignalSpy toasts(&s, &Store::toast);
        s.syncNow(false);
        settle(s);
        QVERIFY(actions().isEmpty());
        QCOMPARE(toasts.size(), 1);
        QVERIFY(s.failed.contains("item:a"));
        QVERIFY(!s.serverKinds.contains("a"));
        QCOMPARE(s.syncState, Store::Error);

        QVERIFY(QDir(path).removeRecursively());
        QVERIFY(writeBytes(path, kit::jpeg("a")));
        s.syncNow(false);
        settle(s);
        QCOMPARE(actions(), QStringList{"put_item"});
        QCOMPARE(FakeHttp::parts(srv->requests[0]).size(), 3);
        QCOMPARE(s.serverKinds.value("a"), QSet<QString>{"img"});
    }

    // Answers that arrive after the session ended, or for another user, touch nothing.
    void answersOfAnEndedSession()
    {
        QSignalSpy answered(&Api::I().nam, &QNetworkAccessManager::finished);
        Store s;
        open(s, 9);
        s.saveItem(kit::item("mine"), true);
        s.syncNow(false); // the upload of user 9 is out
        QVERIFY(s.inflight);
        s.dropSession();
        open(s, 10);
        s.items = {kit::item("theirs")};
        s.syncNow(true); // the pull of user 10 is out
        QTRY_COMPARE(answered.size(), 2);
        QVERIFY(!s.serverKinds.contains("mine"));
        QVERIFY(!s.busy && !s.inflight);
        QCOMPARE(s.syncState, Store::Idle);

        // A pull of user 10 answered after user 11 took over.
        s.syncNow(true);
        QVERIFY(s.busy);
        s.applyUser(testUser(11));
        s.load();
        Api::I().setToken("tok11", false);
        s.items = {kit::item("eleven")};
        QTRY_COMPARE(answered.size(), 3);
        QCOMPARE(s.items.size(), 1);
        QCOMPARE(s.lastPull, 0);
    }

    // A photo whose download failed waits for the next sync before it is asked for again.
    void failedPhotoWaitsForSync()
    {
        script["blob"] = {reply(500, "<html>down</html>")};
        Store s;
        open(s);
        s.items = {kit::item("a", "a", {"thumb"})};
        auto ask = [&] {
            QString got = "none";
            s.ensureBlob("a", "thumb", [&](const QString& p) { got = p; });
            QTRY_VERIFY(got != "none");
        };
        ask();
        ask(); // cooling down: answered at once, nothing asked
        QCOMPARE(actions(), QStringList{"blob"});
        s.syncNow(false);
        ask();
        QCOMPARE(actions(), (QStringList{"blob", "blob"}));
        QVERIFY(QFile::exists(s.blobFile("a", "thumb")));
    }

    void pullAnswers_data()
    {
        QTest::addColumn<FakeHttp::Reply>("answer");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("merged");
        QTest::addColumn<bool>("pullPending");
        QTest::addColumn<int>("needVerify");

        const QJsonObject one{{"items", QJsonArray{kit::itemJson(kit::item("other"))}}, {"folders", QJsonArray{}}};
        QTest::newRow("notebook") << json(200, one) << int(Store::Idle) << true << false << 0;
        QTest::newRow("not an object") << reply(200, "[]") << int(Store::Error) << false << false << 0;
        QTest::newRow("not JSON") << reply(200, "<html></html>") << int(Store::Error) << false << false << 0;
        QTest::newRow("no folders") << json(200, {{"items", QJsonArray{}}}) << int(Store::Error) << false << false << 0;
        QTest::newRow("no items") << json(200, {{"folders", QJsonArray{}}}) << int(Store::Error) << false << false << 0;
        QTest::newRow("items not a list") << json(200, {{"items", QJsonObject{}}, {"folders", QJsonArray{}}})
                                          << int(Store::Error) << false << false << 0;
        QTest::newRow("html error") << reply(503, "<html>busy</html>") << int(Store::Offline) << false << true << 0;
        QTest::newRow("json error") << json(500, {{"error", "db"}}) << int(Store::Error) << false << false << 0;
        QTest::newRow("verify") << json(403, {{"error", "인증"}, {"verify", true}}) << int(Store::Error) << false << false << 1;
    }
    void pullAnswers()
    {
        QFETCH(FakeHttp::Reply, answer);
        QFETCH(int, state);
        QFETCH(bool, merged);
        QFETCH(bool, pullPending);
        QFETCH(int, needVerify);
        script["list"] = {answer};
        Store s;
        open(s);
        s.items = {kit::item("mine", "mine", {"img"})};
        const QString photo = s.blobFile("mine", "img");
        QVERIFY(writeBytes(photo, kit::jpeg("m")));
        QSignalSpy verifySpy(&s, &Store::needVerify);
        QSignalSpy toasts(&s, &Store::toast);
        s.syncNow(true);
        settle(s);
        s.persistNow();
        QCOMPARE(int(s.syncState), state);
        QCOMPARE(s.pullPending, pullPending);
        QCOMPARE(verifySpy.size(), needVerify);
        QCOMPARE(toasts.size(), 0);
        QCOMPARE(s.items.size(), 1);
        QCOMPARE(s.items[0].id, merged ? QStringLiteral("other") : QStringLiteral("mine"));
        QCOMPARE(QFile::exists(photo), !merged);
        QCOMPARE(s.lastPull != 0, merged);
    }
};

VEMRA_TEST_MAIN(TestQueue)
#include "test_queue.moc"
