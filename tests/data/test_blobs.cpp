#include <QSignalSpy>
#include <QStandardPaths>

#include "data/store.h"
#include "data/tokenvault.h"
#include "tests/support/storefixture.h"
#include "tests/support/testmain.h"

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

} // namespace

class TestBlobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Api::I().setVault(std::make_unique<PadVault>(std::make_unique<MemorySecretStore>()));
    }

    void cleanup()
    {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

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
};

VEMRA_TEST_MAIN(TestBlobs)
#include "test_blobs.moc"
