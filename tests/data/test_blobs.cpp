#include <QSignalSpy>
#include <QStandardPaths>

#include "data/store.h"
#include "tests/support/localserver.h"
#include "tests/support/storefixture.h"
#include "tests/support/testmain.h"
#include "tests/support/uploads.h"

namespace {

const QByteArray JPEG("\xFF\xD8\xFF\xE0photo", 9);

Item photoItem(const QString& id, qint64 updated, const QStringList& kinds)
{
    Item it;
    it.id = id;
    it.updated = updated;
    for (const QString& k : kinds)
        it.blobs.insert(k, QStringLiteral("image/jpeg"));
    return it;
}

// Every file below dir, as paths relative to it.
QStringList filesUnder(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

QByteArray photo(char fill, int size)
{
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(size, fill);
}

} // namespace

class TestBlobs : public QObject
{
    Q_OBJECT

    LocalServer srv;
    LocalServer::Account alice;

    // Puts an item with photos on the server; the ETags the server gave, by kind.
    QJsonObject upload(const QString& id, qint64 updated, const QMap<QString, QByteArray>& photos)
    {
        const ApiResult got = uploadItem(id, updated, photos);
        return got.ok ? got.json.value(QStringLiteral("etags")).toObject() : QJsonObject();
    }

    // A store of alice's notebook holding one item that lists the given kinds.
    void openAlice(Store& s, const QString& id, qint64 updated, const QStringList& kinds)
    {
        openStore(s, alice.id);
        s.items = {photoItem(id, updated, kinds)};
    }

private slots:
    void initTestCase()
    {
        memoryKeyring();
        QVERIFY2(srv.start(), qPrintable(srv.error()));
        qputenv("VEMRA_API_BASE", srv.base().toUtf8());
    }

    void init()
    {
        QVERIFY(srv.reset());
        alice = srv.createUser(QStringLiteral("alice"), QStringLiteral("password1"), QStringLiteral("a@example.com"));
        QVERIFY2(!alice.token.isEmpty(), qPrintable(srv.error()));
        Api::I().setToken(alice.token, false);
    }

    void cleanup() { clearUserData(); }

    void safeIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("safe");

        QTest::newRow("uid") << uid() << true;
        QTest::newRow("dots inside") << "a.b..c" << true;
        QTest::newRow("hangul") << "오답노트" << true;
        QTest::newRow("64 characters") << QString(64, QLatin1Char('a')) << true;
        QTest::newRow("65 characters") << QString(65, QLatin1Char('a')) << false;
        QTest::newRow("parent folder") << "../../escape" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("drive colon") << "c:x" << false;
        QTest::newRow("leading dot") << ".hidden" << false;
        QTest::newRow("new line") << "a\nb" << false;
        QTest::newRow("tab") << "a\tb" << false;
        QTest::newRow("delete") << "a\x7f" << false;
        QTest::newRow("C1 control") << QStringLiteral("a\u0085b") << false;
        QTest::newRow("empty") << "" << false;
    }

    // An id that names no safe file gets no file at all: nothing is written for it,
    // anywhere, and a wait for its photo ends at once without a download.
    void safeIds()
    {
        QFETCH(QString, id);
        QFETCH(bool, safe);

        Store s;
        openStore(s, 1);
        const QString file = s.blobFile(id, QStringLiteral("img"));
        QCOMPARE(!file.isEmpty(), safe);
        if (safe) {
            QCOMPARE(QFileInfo(file).absolutePath(), QDir(s.blobDir()).absolutePath());
            return;
        }
        const QString top = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const QStringList before = filesUnder(top);
        s.saveItem(photoItem(id, 1, {}), true, {{QStringLiteral("img"), JPEG}});
        QCOMPARE(filesUnder(top), before);
        QVERIFY(s.items.at(0).blobs.isEmpty());
        QVERIFY(s.queue.at(0).up.isEmpty());

        s.items[0].blobs.insert(QStringLiteral("img"), QStringLiteral("image/jpeg")); // as the server lists it
        QStringList got;
        s.ensureBlob(id, QStringLiteral("img"), [&got](const QString& p) { got << p; });
        QCOMPARE(got, QStringList{QString()});
        QVERIFY(s.waiters.isEmpty());
        QCOMPARE(s.fetchesInFlight, 0);
        QCOMPARE(s.blobNow(s.items.at(0), QStringLiteral("img")), QString());
        QCOMPARE(s.fetchesInFlight, 0);
    }

    void kindsAreFixed()
    {
        Store s;
        QCOMPARE(s.blobFile(QStringLiteral("a"), QStringLiteral("img")), QString()); // signed out
        openStore(s, 2);
        QVERIFY(!s.blobFile(QStringLiteral("a"), QStringLiteral("orig")).isEmpty());
        QCOMPARE(s.blobFile(QStringLiteral("a"), QStringLiteral("../x")), QString());
    }

    void freshness()
    {
        Store s;
        openStore(s, 3);
        const Item it = photoItem(QStringLiteral("a"), 100, {QStringLiteral("img"), QStringLiteral("sol")});
        s.items = {it};
        const QString img = s.blobFile(it.id, QStringLiteral("img"));
        QVERIFY(writeBytes(img, JPEG));
        QVERIFY(writeBytes(s.blobFile(it.id, QStringLiteral("thumb")), JPEG));
        s.blobMeta.insert(QStringLiteral("a_img"), {QByteArray("\"1\""), 100});
        s.blobMeta.insert(QStringLiteral("a_thumb"), {QByteArray(), 100});

        QVERIFY(s.blobFresh(it, QStringLiteral("img")));
        QVERIFY(!s.blobFresh(it, QStringLiteral("thumb"))); // the item does not list it
        QVERIFY(!s.blobFresh(it, QStringLiteral("sol")));   // no file
        Item newer = it;
        newer.updated = 101;
        QVERIFY(!s.blobFresh(newer, QStringLiteral("img")));
        s.blobMeta.remove(QStringLiteral("a_img"));
        QVERIFY(!s.blobFresh(it, QStringLiteral("img"))); // file without a record
        s.blobMeta.insert(QStringLiteral("a_img"), {QByteArray("\"1\""), 100});

        // A local save keeps the photos it lists fresh and creates no record.
        s.touchBlobs(newer);
        QVERIFY(s.blobFresh(newer, QStringLiteral("img")));
        QCOMPARE(s.blobMeta.value(QStringLiteral("a_img")).first, QByteArray("\"1\""));
        QCOMPARE(s.blobMeta.value(QStringLiteral("a_thumb")).second, qint64(100));
        QVERIFY(!s.blobMeta.contains(QStringLiteral("a_sol")));
        QCOMPARE(s.readBlob(it.id, QStringLiteral("img")), JPEG);
        QCOMPARE(s.readBlob(it.id, QStringLiteral("sol")), QByteArray());

        s.dropBlobs(it.id, KINDS);
        s.persistNow(); // the files go with the first state that no longer lists them
        QVERIFY(!QFile::exists(img));
        QVERIFY(s.blobMeta.isEmpty());
    }

    // A photo saved here and not yet uploaded is the newest there is: it is handed
    // out as it is, never downloaded over.
    void pendingUploadWins()
    {
        Store s;
        openStore(s, 4);
        s.saveItem(photoItem(QStringLiteral("a"), 0, {}), true, {{QStringLiteral("img"), JPEG}});
        Item& it = s.items[0];
        it.updated += 5; // as a merge would make it stale
        const QString path = s.blobFile(it.id, QStringLiteral("img"));
        for (bool inFlight : {false, true}) {
            if (inFlight) {
                s.current = s.queue.takeFirst();
                s.inflight = &s.current;
            }
            QStringList got;
            s.ensureBlob(it.id, QStringLiteral("img"), [&got](const QString& p) { got << p; });
            QCOMPARE(got, QStringList{path});
            QCOMPARE(s.blobNow(it, QStringLiteral("img")), path);
            QCOMPARE(s.fetchesInFlight, 0);
            QVERIFY(s.waiters.isEmpty());
        }
        s.inflight = nullptr;

        QStringList got; // a kind the item does not list
        s.ensureBlob(it.id, QStringLiteral("sol"), [&got](const QString& p) { got << p; });
        QCOMPARE(got, QStringList{QString()});
    }

    // Thumbnails first, then full photos, then solutions; originals only on demand,
    // photos that are fresh not at all. Offline nothing starts.
    void prefetchOrder()
    {
        Store s;
        openStore(s, 5);
        const QStringList all{QStringLiteral("img"), QStringLiteral("thumb"), QStringLiteral("sol"), QStringLiteral("orig")};
        s.items = {photoItem(QStringLiteral("a"), 1, all), photoItem(QStringLiteral("b"), 1, {QStringLiteral("thumb")}),
                   photoItem(QStringLiteral("c"), 1, {QStringLiteral("img"), QStringLiteral("sol")})};
        QVERIFY(writeBytes(s.blobFile(QStringLiteral("c"), QStringLiteral("img")), JPEG));
        s.blobMeta.insert(QStringLiteral("c_img"), {QByteArray(), 1});
        s.syncState = Store::Offline;

        s.prefetch();
        QCOMPARE(s.fetchQueue, (QStringList{"a|thumb", "b|thumb", "a|img", "a|sol", "c|sol"}));
        QCOMPARE(s.fetchesInFlight, 0);
        QVERIFY(s.waiters.isEmpty());
        s.pumpFetch();
        QCOMPARE(s.fetchQueue.size(), 5);
    }

    // Three callers asking for one missing photo share one download, hear the same
    // path in the order they asked, and the arrival is announced once.
    void sharedDownload()
    {
        const QByteArray img = photo('a', 3000);
        const QJsonObject etags = upload(QStringLiteral("a"), 10, {{QStringLiteral("img"), img}});
        QVERIFY(!etags.isEmpty());
        QVERIFY(srv.clearRequests());
        QVERIFY(srv.inject(QStringLiteral("blob"), 1, LocalServer::Fault::delay(200)));

        Store s;
        openAlice(s, QStringLiteral("a"), 10, {QStringLiteral("img")});
        QSignalSpy ready(&s, &Store::blobReady);
        QStringList got;
        for (int i = 1; i <= 3; ++i)
            s.ensureBlob(QStringLiteral("a"), QStringLiteral("img"), [&got, i](const QString& p) { got << QStringLiteral("%1:%2").arg(i).arg(p); });
        QCOMPARE(s.fetchesInFlight, 1);
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 3, 10000);
        const QString path = s.blobFile(QStringLiteral("a"), QStringLiteral("img"));
        QCOMPARE(got, (QStringList{"1:" + path, "2:" + path, "3:" + path}));
        QCOMPARE(blobRequests(srv), 1);
        QCOMPARE(ready.size(), 1);
        QCOMPARE(ready.first(), (QVariantList{"a", "img"}));
        QCOMPARE(fileBytes(path), img);
        QCOMPARE(s.blobMeta.value(QStringLiteral("a_img")), std::make_pair(etags.value("img").toString().toUtf8(), qint64(10)));
        QVERIFY(s.blobFresh(s.items.at(0), QStringLiteral("img")));
        QCOMPARE(s.fetchesInFlight, 0);
        QVERIFY(s.waiters.isEmpty());
    }

    // A stale photo is revalidated with its ETag; the 304 makes it fresh as it is.
    void notModified()
    {
        const QJsonObject etags = upload(QStringLiteral("a"), 10, {{QStringLiteral("img"), photo('a', 500)}});
        const QByteArray etag = etags.value("img").toString().toUtf8();
        Store s;
        openAlice(s, QStringLiteral("a"), 11, {QStringLiteral("img")}); // a newer version of the item
        const QString path = s.blobFile(QStringLiteral("a"), QStringLiteral("img"));
        QVERIFY(writeBytes(path, "bytes kept here"));
        s.blobMeta.insert(QStringLiteral("a_img"), {etag, 10});
        QVERIFY(srv.clearRequests());
        QSignalSpy ready(&s, &Store::blobReady);

        QCOMPARE(s.blobNow(s.items.at(0), QStringLiteral("img")), path); // the stale file at once
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 10000);
        const QList<LocalServer::Request> log = srv.requests();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.at(0).headers.value("if-none-match").toUtf8(), etag);
        QCOMPARE(log.at(0).status, 304);
        QCOMPARE(fileBytes(path), QByteArray("bytes kept here"));
        QCOMPARE(s.blobMeta.value(QStringLiteral("a_img")), std::make_pair(etag, qint64(11)));
        QVERIFY(s.blobFresh(s.items.at(0), QStringLiteral("img")));
    }

    // After a pull that brought ten items with thumbnails, four downloads run at once
    // and the rest follow as replies come in.
    void prefetchLimit()
    {
        Store s;
        openStore(s, alice.id);
        for (int i = 0; i < 10; ++i) {
            const QString id = QStringLiteral("t%1").arg(i);
            QVERIFY(!upload(id, 5, {{QStringLiteral("thumb"), photo(char('a' + i), 800)}}).isEmpty());
            s.items.append(photoItem(id, 5, {QStringLiteral("thumb")}));
        }
        QVERIFY(srv.resetDownloads());
        QVERIFY(srv.clearRequests());
        QVERIFY(srv.inject(QStringLiteral("blob"), 10, LocalServer::Fault::delay(150)));

        s.prefetch();
        QCOMPARE(s.fetchesInFlight, 4);
        QCOMPARE(s.fetchQueue.size(), 6);
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(s.items.cbegin(), s.items.cend(),
                                             [&s](const Item& it) { return s.blobFresh(it, QStringLiteral("thumb")); }),
                                 20000);
        QCOMPARE(blobRequests(srv), 10);
        QCOMPARE(srv.downloads().max, 4);
        QCOMPARE(s.readBlob(QStringLiteral("t7"), QStringLiteral("thumb")), photo('h', 800));
    }

    // A failed download falls back to the older file and announces it; the repaint
    // that follows must not start the next download at once. Only a sync lets the
    // photo be tried again.
    void coolDownAfterFailure()
    {
        const QByteArray fresh = photo('n', 700);
        upload(QStringLiteral("a"), 20, {{QStringLiteral("img"), fresh}});
        Store s;
        openAlice(s, QStringLiteral("a"), 20, {QStringLiteral("img")});
        const QString path = s.blobFile(QStringLiteral("a"), QStringLiteral("img"));
        QVERIFY(writeBytes(path, "older"));
        s.blobMeta.insert(QStringLiteral("a_img"), {QByteArray("\"old\""), 19});
        // A painter asks again on every arrival, as the card list does.
        int paints = 0;
        connect(&s, &Store::blobReady, &s, [&s, &paints] {
            ++paints;
            s.blobNow(s.items.at(0), QStringLiteral("img"));
        });
        QVERIFY(srv.clearRequests());
        QVERIFY(srv.inject(QStringLiteral("blob"), 50, LocalServer::Fault::withStatus(500, QStringLiteral("html"))));

        QStringList got;
        s.ensureBlob(QStringLiteral("a"), QStringLiteral("img"), [&got](const QString& p) { got << p; });
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 10000);
        QCOMPARE(got.first(), path);
        QTest::qWait(300);
        QCOMPARE(blobRequests(srv), 1);
        QCOMPARE(paints, 1);
        QCOMPARE(fileBytes(path), QByteArray("older"));
        QCOMPARE(s.blobMeta.value(QStringLiteral("a_img")).second, qint64(19));
        // Waits during the cool-down get the older file at once.
        s.ensureBlob(QStringLiteral("a"), QStringLiteral("img"), [&got](const QString& p) { got << p; });
        QCOMPARE(got, (QStringList{path, path}));
        s.prefetch();
        QCOMPARE(s.fetchesInFlight, 0);

        QVERIFY(srv.clearFaults());
        s.clearBlobCooldown(); // what a pull or syncNow does
        s.blobNow(s.items.at(0), QStringLiteral("img"));
        QTRY_COMPARE_WITH_TIMEOUT(fileBytes(path), fresh, 10000);
        QVERIFY(s.blobFresh(s.items.at(0), QStringLiteral("img")));
        QCOMPARE(blobRequests(srv), 2);
    }

    // The new ETag and rev are recorded only for bytes that reached the file: if the
    // write fails, the older file must stay stale rather than pass for the new photo.
    void writeFailureKeepsOldRecord()
    {
        upload(QStringLiteral("a"), 30, {{QStringLiteral("img"), photo('w', 400)}});
        Store s;
        openAlice(s, QStringLiteral("a"), 30, {QStringLiteral("img")});
        const QString path = s.blobFile(QStringLiteral("a"), QStringLiteral("img"));
        QDir().mkpath(s.blobDir());
        // The older file is a link into a folder where nothing can be created, so its
        // replacement cannot be written, whoever runs the test.
        QVERIFY(QFile::link(QStringLiteral("/proc/version"), path));
        const QByteArray older = fileBytes(path);
        QVERIFY(!older.isEmpty());
        s.blobMeta.insert(QStringLiteral("a_img"), {QByteArray("\"old\""), 29});

        QStringList got;
        s.ensureBlob(QStringLiteral("a"), QStringLiteral("img"), [&got](const QString& p) { got << p; });
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 10000);
        QCOMPARE(got.first(), path); // the older file still serves
        QCOMPARE(s.blobMeta.value(QStringLiteral("a_img")), std::make_pair(QByteArray("\"old\""), qint64(29)));
        QVERIFY(!s.blobFresh(s.items.at(0), QStringLiteral("img")));
        QCOMPARE(fileBytes(path), older);
    }

    // A download answered after its item was deleted, or after the photo was dropped,
    // leaves neither a file nor an entry behind; its waiters hear an empty path.
    void replyAfterDeletion_data()
    {
        QTest::addColumn<bool>("wholeItem");
        QTest::newRow("item deleted") << true;
        QTest::newRow("photo dropped") << false;
    }
    void replyAfterDeletion()
    {
        QFETCH(bool, wholeItem);
        upload(QStringLiteral("a"), 50, {{QStringLiteral("img"), photo('d', 400)}});
        QVERIFY(srv.inject(QStringLiteral("blob"), 1, LocalServer::Fault::delay(300)));
        Store s;
        openAlice(s, QStringLiteral("a"), 50, {QStringLiteral("img"), QStringLiteral("thumb")});
        QStringList got;
        s.ensureBlob(QStringLiteral("a"), QStringLiteral("img"), [&got](const QString& p) { got << p; });
        if (wholeItem) {
            s.deleteItems({QStringLiteral("a")});
        } else {
            Item less = s.items.at(0);
            less.blobs.remove(QStringLiteral("img"));
            s.saveItem(less, true);
        }
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 10000);
        QCOMPARE(got.first(), QString());
        QVERIFY(s.blobMeta.isEmpty());
        s.persistNow();
        QCOMPARE(filesUnder(s.blobDir()), QStringList());
    }

    // A session that ends while photos download: the waiters hear an empty path at
    // once, and the late replies write no file and record nothing.
    void sessionEndsDuringDownload_data()
    {
        QTest::addColumn<bool>("otherUser");
        QTest::newRow("dropped") << false;
        QTest::newRow("another user") << true;
    }

    void sessionEndsDuringDownload()
    {
        QFETCH(bool, otherUser);
        upload(QStringLiteral("a"), 40, {{QStringLiteral("img"), photo('s', 400)}, {QStringLiteral("thumb"), photo('t', 100)}});
        QVERIFY(srv.inject(QStringLiteral("blob"), 2, LocalServer::Fault::delay(300)));
        Store s;
        openAlice(s, QStringLiteral("a"), 40, {QStringLiteral("img"), QStringLiteral("thumb")});
        const QString blobs = s.blobDir();
        QSignalSpy ready(&s, &Store::blobReady);
        QStringList got;
        s.ensureBlob(QStringLiteral("a"), QStringLiteral("img"), [&got](const QString& p) { got << "img:" + p; });
        s.ensureBlob(QStringLiteral("a"), QStringLiteral("img"), [&got](const QString& p) { got << "img2:" + p; });
        s.ensureBlob(QStringLiteral("a"), QStringLiteral("thumb"), [&got](const QString& p) { got << "thumb:" + p; });
        QCOMPARE(s.fetchesInFlight, 2);

        if (otherUser) {
            s.applyUser(testUser(alice.id + 1000));
            s.load();
        } else {
            s.dropSession();
            Api::I().setToken(alice.token, false); // the requests already went out with it
        }
        got.sort();
        QCOMPARE(got, (QStringList{"img2:", "img:", "thumb:"}));
        QVERIFY(s.waiters.isEmpty());
        QCOMPARE(s.fetchesInFlight, 0);

        QTRY_COMPARE_WITH_TIMEOUT(blobRequests(srv), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(srv.downloads().current, 0, 10000);
        QTest::qWait(100); // the replies reach the client
        QCOMPARE(got.size(), 3);
        QCOMPARE(ready.size(), 0);
        QVERIFY(s.blobMeta.isEmpty());
        QCOMPARE(filesUnder(blobs), QStringList());
        if (otherUser)
            QCOMPARE(filesUnder(s.blobDir()), QStringList());
    }
};

VEMRA_TEST_MAIN(TestBlobs)
#include "test_blobs.moc"
