#include <QCryptographicHash>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "data/store.h"
#include "tests/support/localserver.h"
#include "tests/support/storekit.h"
#include "tests/support/testmain.h"

// The queue and the pull against the real web service: a scripted session of edits,
// photos, moves and deletions recovers from a failure of any one of its requests; a
// second device edits the same notebook between pulls.
namespace {

using Fault = LocalServer::Fault;

QString hash(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(12));
}

// Everything the user made, without the times the store stamps.
QJsonObject view(const QJsonArray& items, const QJsonArray& folders, const QJsonObject& settings,
                 const std::function<QByteArray(const QString&, const QString&)>& bytes)
{
    QJsonObject is;
    for (const QJsonValue& v : items) {
        const Item it = Item::fromJson(v.toObject());
        QJsonObject photos;
        for (auto k = it.blobs.begin(); k != it.blobs.end(); ++k)
            photos.insert(k.key(), hash(bytes(it.id, k.key())));
        is.insert(it.id, QJsonObject{{"title", it.title}, {"folderId", it.folderId}, {"reviews", it.reviews},
                                     {"photos", photos}});
    }
    QJsonObject fs;
    for (const QJsonValue& v : folders) {
        const Folder f = Folder::fromJson(v.toObject());
        fs.insert(f.id, QJsonObject{{"name", f.name}, {"parentId", f.parentId}});
    }
    const Settings s = Settings::fromJson(settings, true);
    QJsonObject act;
    for (auto d = s.act.begin(); d != s.act.end(); ++d)
        act.insert(d.key(), QJsonArray{d.value().first, d.value().second});
    return QJsonObject{{"items", is}, {"folders", fs}, {"goal", s.goal}, {"act", act}};
}

QJsonObject localView(Store& s)
{
    QJsonArray items, folders;
    for (const Item& it : s.items)
        items.append(kit::itemJson(it));
    for (const Folder& f : s.folders)
        folders.append(f.toJson());
    return view(items, folders, s.settings.toJson(),
                [&s](const QString& id, const QString& kind) { return fileBytes(s.blobFile(id, kind)); });
}

QString dump(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
}

} // namespace

class TestSync : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalServer> srv;
    LocalServer::Account acct;

    QJsonObject serverView()
    {
        const LocalServer::Reply list = srv->fetch("list", acct.token);
        return view(list.json.value("items").toArray(), list.json.value("folders").toArray(),
                    list.json.value("settings").toObject(), [this](const QString& id, const QString& kind) {
                        return srv->fetch("blob", acct.token, "&id=" + id + "&k=" + kind).body;
                    });
    }

    void newAccount()
    {
        QVERIFY(srv->reset());
        acct = srv->createUser("student", "password1", "student@example.com");
        QVERIFY(!acct.token.isEmpty());
        QVERIFY(srv->clearRequests());
        Api::I().setToken(acct.token, false);
        clearUserData(); // and a fresh device
    }

    // Until the call out now has been answered, and no further: the next one is then
    // out, so every run makes the same requests in the same order up to a failure.
    static void oneAnswer(Store& s)
    {
        if (!s.busy)
            return;
        QEventLoop loop;
        QObject::connect(&Api::I().nam, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Syncs in full until nothing is left and a pull has succeeded; stands in for the
    // retry timer, the poll and the sync button.
    void drain(Store& s)
    {
        for (int round = 0; round < 10; ++round) {
            QTRY_VERIFY_WITH_TIMEOUT(!s.busy && s.fetchesInFlight == 0, 15000);
            if (round > 0 && s.queue.isEmpty() && s.syncState == Store::Idle && !s.pullPending)
                return;
            s.syncNow(true);
        }
        QFAIL(qPrintable(QStringLiteral("no recovery: state %1, %2 queued").arg(s.syncState).arg(s.queue.size())));
    }

    // A session of edits. After the first step everything is sent; the later ones are
    // made while calls of the one before are still out.
    void script(Store& s)
    {
        const QList<std::function<void()>> steps = {
            [&] {
                s.saveFolder(kit::folder("F1", "수학"));
                s.saveFolder(kit::folder("F2", "기하", "F1"));
                Item i1 = kit::item("i1");
                i1.folderId = "F1";
                s.saveItem(i1, true, {{"img", kit::jpeg("i1-img-1")}, {"thumb", kit::jpeg("i1-thumb-1")}});
                Item i2 = kit::item("i2");
                i2.folderId = "F1";
                s.saveItem(i2, true, {{"img", kit::jpeg("i2-img-1")}});
                Item i3 = kit::item("i3");
                i3.folderId = "F2";
                s.saveItem(i3, true);
                s.settings.goal = 15;
                s.saveSettings();
            },
            [&] {
                Item i1 = *s.item("i1");
                i1.title = "i1 v2";
                s.saveItem(i1, true, {{"img", kit::jpeg("i1-img-2")}});
                Item i2 = *s.item("i2");
                i2.folderId = "F2";
                s.saveItem(i2, true, {{"sol", kit::jpeg("i2-sol-1")}});
                s.deleteItems({"i3"});
                s.saveItem(kit::item("i4"), true, {{"img", kit::jpeg("i4")}});
                s.deleteItems({"i4"}); // never sent
                Item review = *s.item("i2");
                s.recordReview(review, true);
            },
            [&] {
                Item i2 = *s.item("i2");
                i2.folderId = "F1";
                s.saveItems({i2});
                s.deleteFolders({"F2"});
                Item i1 = *s.item("i1");
                i1.blobs.remove("thumb");
                s.saveItem(i1, true);
                Item i5 = kit::item("i5");
                i5.folderId = "F1";
                s.saveItem(i5, true, {{"img", kit::jpeg("i5-img")}, {"orig", kit::jpeg("i5-orig")}});
                s.saveFolder(kit::folder("F1", "수학 노트"));
            },
            [&] {
                s.deleteItems({"i2"});
                s.saveItem(kit::item("i6"), true);
            },
        };
        const int answers[] = {-1, 1, 2, 0}; // -1: until nothing is out
        for (qsizetype i = 0; i < steps.size(); ++i) {
            steps[i]();
            s.syncNow(false);
            for (int n = 0; answers[i] < 0 ? s.busy : n < answers[i]; ++n)
                oneAnswer(s);
        }
        drain(s);
    }

    static QJsonObject expected()
    {
        auto photos = [](std::initializer_list<std::pair<const char*, const char*>> p) {
            QJsonObject o;
            for (const auto& [kind, tag] : p)
                o.insert(kind, hash(kit::jpeg(tag)));
            return o;
        };
        auto item = [](const QString& title, const QString& folderId, const QJsonObject& kinds) {
            return QJsonObject{{"title", title}, {"folderId", folderId}, {"reviews", 0}, {"photos", kinds}};
        };
        return QJsonObject{
            {"items", QJsonObject{{"i1", item("i1 v2", "F1", photos({{"img", "i1-img-2"}}))},
                                  {"i5", item("i5", "F1", photos({{"img", "i5-img"}, {"orig", "i5-orig"}}))},
                                  {"i6", item("i6", "", {})}}},
            {"folders", QJsonObject{{"F1", QJsonObject{{"name", "수학 노트"}, {"parentId", ""}}}}},
            {"goal", 15},
            {"act", QJsonObject{{dayKey(0), QJsonArray{1, 1}}}},
        };
    }

    // One run of the script on a fresh account and a fresh device; the actions sent.
    QStringList run(const std::function<void()>& arm = {})
    {
        newAccount();
        if (arm)
            arm();
        Store s;
        openStore(s, acct.id);
        script(s);
        QStringList sent;
        for (const LocalServer::Request& r : srv->requests())
            sent << r.action;
        const QJsonObject local = localView(s);
        const QJsonObject server = serverView();
        if (local != expected())
            qWarning().noquote() << "local:" << dump(local);
        if (server != local)
            qWarning().noquote() << "server:" << dump(server);
        [&] {
            QVERIFY(local == expected());
            QVERIFY(server == local);
            QVERIFY(s.queue.isEmpty());
        }();
        return sent;
    }

private slots:
    void initTestCase()
    {
        memoryKeyring();
        srv = std::make_unique<LocalServer>();
        QVERIFY2(srv->start(), qPrintable(srv->error()));
        qputenv("VEMRA_API_BASE", srv->base().toUtf8());
    }

    void cleanupTestCase()
    {
        Api::I().setToken(QString(), false);
    }

    // Signed in but not verified, the notebook not open yet (the verification page):
    // going online must send, pull and clean nothing. Once the notebook opens, the
    // photo still waiting from an earlier run goes up.
    void onlineBeforeOpen()
    {
        QVERIFY(srv->reset());
        acct = srv->createUser("waiting", "password1", "waiting@example.com", false);
        QVERIFY(!acct.token.isEmpty());
        Api::I().setToken(acct.token, false);
        clearUserData();
        {
            Store before; // an earlier run, ended before its upload went out
            openStore(before, acct.id);
            before.saveItem(kit::item("q1"), true, {{"img", kit::jpeg("queued")}});
            before.stepTimer.stop();
            before.persistNow();
        }
        QVERIFY(srv->clearRequests());

        Store s;
        User u = testUser(acct.id);
        u.verified = false;
        s.applyUser(u);
        const QString photo = s.blobDir() + "/q1_img";
        QCOMPARE(fileBytes(photo), kit::jpeg("queued"));
        s.reachability(QNetworkInformation::Reachability::Online);
        s.syncNow(true);
        s.step();
        s.mergeList(QJsonObject{{"items", QJsonArray{}}, {"folders", QJsonArray{}}});
        QTest::qWait(300);
        QCOMPARE(srv->requests().size(), 0);
        QVERIFY(!s.busy);
        QCOMPARE(fileBytes(photo), kit::jpeg("queued"));

        QVERIFY(srv->markVerified("waiting"));
        s.applyUser(testUser(acct.id));
        s.openSession();
        drain(s);
        QCOMPARE(srv->fetch("blob", acct.token, "&id=q1&k=img").body, kit::jpeg("queued"));
        QCOMPARE(fileBytes(photo), kit::jpeg("queued"));
        Api::I().setToken(QString(), false);
    }

    // For every request of the session in turn, that request fails; the queue recovers
    // and the server ends up holding exactly what the device holds.
    void anyRequestFails_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("500 with a page") << "html";
        QTest::newRow("connection dropped") << "drop";
        QTest::newRow("503 with an error") << "json";
    }
    void anyRequestFails()
    {
        QFETCH(QString, kind);
        const QStringList plan = run();
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(plan.contains("put_item") && plan.contains("del_item") && plan.contains("del_folder")
                && plan.contains("put_settings") && plan.contains("list"));
        QVERIFY(!plan.contains("blob")); // every photo was made here and stays fresh

        for (int n = 0; n < plan.size(); ++n) {
            const QString action = plan[n];
            const int before = int(plan.mid(0, n).count(action));
            const QStringList sent = run([&] {
                // Requests of that action before the n-th pass untouched.
                if (before > 0)
                    QVERIFY(srv->inject(action, before, Fault()));
                if (kind == "drop")
                    QVERIFY(srv->inject(action, 3, Fault::dropped())); // the network layer resends twice
                else if (kind == "html")
                    QVERIFY(srv->inject(action, 1, Fault::withStatus(500, "html")));
                else
                    QVERIFY(srv->inject(action, 1, Fault::withStatus(503, "json", "점검 중")));
            });
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("failing request %1 (%2)").arg(n).arg(action)));
            QCOMPARE(sent.mid(0, n), plan.mid(0, n));
            if (kind != "drop") {
                const QList<LocalServer::Request> log = srv->requests();
                QCOMPARE(log[n].status, kind == "html" ? 500 : 503);
            }
        }
    }

    // The folding rules as the server sees them.
    void foldingOnTheWire()
    {
        newAccount();
        Store s;
        openStore(s, acct.id);
        // Made and deleted before anything was sent: nothing goes out.
        s.saveItem(kit::item("brief"), true, {{"img", kit::jpeg("b")}});
        s.deleteItems({"brief"});
        // Deleted while its upload is out (slowly): the deletion follows the upload.
        QVERIFY(srv->inject("put_item", 1, Fault::delay(300)));
        s.saveItem(kit::item("slow"), true, {{"img", kit::jpeg("s")}});
        s.syncNow(false);
        QVERIFY(s.inflight && s.inflight->id == "slow");
        s.deleteItems({"slow"});
        drain(s);
        QStringList sent;
        for (const LocalServer::Request& r : srv->requests())
            sent << r.action;
        QCOMPARE(sent, (QStringList{"put_item", "del_item", "list"}));
        QCOMPARE(srv->fetch("list", acct.token).json.value("items").toArray().size(), 0);
        QVERIFY(s.items.isEmpty());
    }

    // A second device edits the notebook between two pulls of the first.
    void secondDevice()
    {
        newAccount();
        QTemporaryDir otherHome;
        const QByteArray myHome = qgetenv("HOME");
        // The store finds its folder through the data location under the home folder;
        // each device has its own.
        auto onA = [&] { qputenv("HOME", myHome); };
        auto onB = [&] { qputenv("HOME", otherHome.path().toUtf8()); };
        // Between turns a device has nothing out and no timer left that could fire
        // while the other one's folder is current.
        auto park = [&](Store& s) {
            QTRY_VERIFY_WITH_TIMEOUT(!s.busy && s.fetchesInFlight == 0, 15000);
            s.persistNow();
            s.stepTimer.stop();
            s.retryTimer.stop();
            s.pollTimer.stop();
        };

        Store a;
        openStore(a, acct.id);
        a.saveFolder(kit::folder("F", "영어"));
        for (const char* id : {"a1", "a2", "a3"}) {
            Item it = kit::item(id);
            it.folderId = "F";
            a.saveItem(it, true, {{"img", kit::jpeg(QByteArray(id) + "-img")}});
        }
        Item a2 = *a.item("a2");
        a.saveItem(a2, true, {{"sol", kit::jpeg("a2-sol")}});
        drain(a);
        park(a);

        const QString folderA = a.dataDir();
        onB();
        Store b;
        openStore(b, acct.id);
        QVERIFY(b.dataDir() != folderA);
        drain(b); // pulls the notebook and downloads its photos
        QCOMPARE(b.items.size(), 3);
        QCOMPARE(fileBytes(b.blobFile("a2", "sol")), kit::jpeg("a2-sol"));
        QVERIFY(b.blobFresh(*b.item("a1"), "img"));
        Item a1 = *b.item("a1");
        a1.title = "B가 고침";
        b.saveItem(a1, true);
        b.deleteItems({"a2"});
        b.saveItem(kit::item("b1"), true, {{"img", kit::jpeg("b1-img")}});
        Item a3b = *b.item("a3");
        b.recordReview(a3b, true);
        b.settings.goal = 30;
        b.saveSettings();
        drain(b);
        park(b);

        onA();
        // A edits a3 too, before it has seen B's review; its own change is still queued
        // when the pull comes back.
        Item a3 = *a.item("a3");
        a3.title = "A가 고침";
        a.saveItem(a3, true);
        a.settings.subjects << "논술";
        a.saveSettings();
        // The upload is refused once, so the pull finds the edit still queued.
        QVERIFY(srv->inject("put_item", 1, Fault::withStatus(503, "json", "점검 중")));
        drain(a);
        a.persistNow();
        QCOMPARE(a.item("a1")->title, QStringLiteral("B가 고침"));
        QVERIFY(!a.item("a2"));
        QVERIFY(!QFile::exists(a.blobFile("a2", "img")) && !QFile::exists(a.blobFile("a2", "sol")));
        QCOMPARE(a.item("a3")->title, QStringLiteral("A가 고침"));
        QCOMPARE(a.item("a3")->reviews, 0); // the edit sent last wins as a whole
        QCOMPARE(fileBytes(a.blobFile("b1", "img")), kit::jpeg("b1-img"));
        QCOMPARE(a.settings.goal, 10); // A's own settings went up after B's
        QVERIFY(a.settings.subjects.contains("논술"));
        QCOMPARE(a.settings.act.value(dayKey(0)), (QPair<int, int>(1, 1))); // B's answer survives
        const QJsonObject server = serverView();
        QCOMPARE(dump(localView(a)), dump(server));
        park(a);

        onB();
        drain(b);
        QCOMPARE(dump(localView(b)), dump(server));
        park(b);
        onA();
    }
};

VEMRA_TEST_MAIN(TestSync)
#include "test_sync.moc"
