// Waiting for a photo against the real local service: fresh files at once, slow
// downloads, time-outs with and without an older file, and a session that ends.
#include <QElapsedTimer>
#include <QFileInfo>

#include "capture/flows.h"
#include "data/store.h"
#include "imaging/imaging.h"
#include "tests/support/localserver.h"
#include "tests/support/storefixture.h"
#include "tests/support/testmain.h"
#include "tests/support/uploads.h"

namespace {

const QString IMG = QStringLiteral("img");
const qint64 REV = 1700000000000;

QByteArray photo(int w, int h, Qt::GlobalColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return Img::jpeg(img, 90);
}

} // namespace

class TestWaitBlob : public QObject
{
    Q_OBJECT

    LocalServer srv;
    LocalServer::Account alice;
    const QByteArray served = photo(800, 400, Qt::white);

    // The store lists an item with a photo on the server and nothing cached yet.
    void listed(const QString& id)
    {
        QVERIFY(uploadItem(id, REV, {{IMG, served}}).ok);
        Item it;
        it.id = id;
        it.updated = REV;
        it.blobs.insert(IMG, QStringLiteral("image/jpeg"));
        Store::I().items.append(it);
        QVERIFY(srv.clearRequests());
    }

    void signIn()
    {
        Api::I().setToken(alice.token, false);
        openStore(Store::I(), alice.id);
    }

private slots:
    void initTestCase()
    {
        memoryKeyring();
        QVERIFY2(srv.start(), qPrintable(srv.error()));
        qputenv("VEMRA_API_BASE", srv.base().toUtf8());
        alice = srv.createUser(QStringLiteral("alice"), QStringLiteral("password1"), QStringLiteral("a@example.com"));
        QVERIFY2(!alice.token.isEmpty(), qPrintable(srv.error()));
    }

    void init() { signIn(); }

    void cleanup()
    {
        QVERIFY(srv.clearFaults());
        Store::I().dropSession();
        clearUserData();
    }

    // A fresh file comes back even with no time at all to wait, and without asking
    // the service; a kind the item lacks is "" at once.
    void answersAtOnce()
    {
        listed(QStringLiteral("fresh"));
        Store& s = Store::I();
        QVERIFY(writeBytes(s.blobFile(QStringLiteral("fresh"), IMG), served));
        s.blobMeta.insert(Store::bkey(QStringLiteral("fresh"), IMG), {QByteArray(), REV});

        QCOMPARE(Flows::waitBlob(QStringLiteral("fresh"), IMG, 0), s.blobFile(QStringLiteral("fresh"), IMG));
        QCOMPARE(Flows::waitBlob(QStringLiteral("fresh"), QStringLiteral("sol"), 30000), QString());
        QCOMPARE(Flows::waitBlob(QStringLiteral("nobody"), IMG, 30000), QString());
        QCOMPARE(blobRequests(srv), 0);
    }

    // A slow photo is waited for while timers go on running; it arrives whole.
    void slowPhoto()
    {
        listed(QStringLiteral("slow"));
        QVERIFY(srv.inject(QStringLiteral("blob"), 1, LocalServer::Fault::delay(1200)));
        int beats = 0;
        QTimer heart;
        connect(&heart, &QTimer::timeout, this, [&beats] { ++beats; });
        heart.start(50);
        QElapsedTimer t;
        t.start();
        const QString path = Flows::waitBlob(QStringLiteral("slow"), IMG, 30000);
        QVERIFY(t.elapsed() >= 1100);
        QVERIFY2(beats >= 10, qPrintable(QString::number(beats)));
        QCOMPARE(path, Store::I().blobFile(QStringLiteral("slow"), IMG));
        QCOMPARE(fileBytes(path), served);
    }

    void timeOut_data()
    {
        QTest::addColumn<bool>("staleFile");
        QTest::newRow("older file on disk") << true;
        QTest::newRow("nothing on disk") << false;
    }

    // The wait gives up after its time: an older file is better than nothing. The
    // download goes on, lands fresh, and the late answer changes nothing in the call
    // that gave up.
    void timeOut()
    {
        QFETCH(bool, staleFile);
        listed(QStringLiteral("late"));
        Store& s = Store::I();
        const QString file = s.blobFile(QStringLiteral("late"), IMG);
        const QByteArray old = photo(10, 10, Qt::black);
        if (staleFile)
            QVERIFY(writeBytes(file, old));
        QVERIFY(srv.inject(QStringLiteral("blob"), 1, LocalServer::Fault::delay(1500)));

        QElapsedTimer t;
        t.start();
        const QString path = Flows::waitBlob(QStringLiteral("late"), IMG, 300);
        QVERIFY(t.elapsed() < 1200);
        QCOMPARE(path, staleFile ? file : QString());

        const Item& it = *s.item(QStringLiteral("late"));
        QTRY_VERIFY_WITH_TIMEOUT(s.blobFresh(it, IMG), 10000);
        QCOMPARE(fileBytes(file), served);
        QCOMPARE(Flows::waitBlob(QStringLiteral("late"), IMG, 0), file);
        QCOMPARE(blobRequests(srv), 1);
    }

    // The session ending during the wait ends it at once, with nothing: the path
    // would be in another notebook.
    void sessionEnds()
    {
        listed(QStringLiteral("gone"));
        QVERIFY(writeBytes(Store::I().blobFile(QStringLiteral("gone"), IMG), served));
        QVERIFY(srv.inject(QStringLiteral("blob"), 1, LocalServer::Fault::delay(3000)));
        QTimer::singleShot(200, &Store::I(), [] { Store::I().dropSession(); });
        QElapsedTimer t;
        t.start();
        QCOMPARE(Flows::waitBlob(QStringLiteral("gone"), IMG, 20000), QString());
        QVERIFY(t.elapsed() < 2000);
        // The reply that comes later must find nothing of the ended wait to write to.
        signIn();
        QTest::qWait(3200);
    }

    // The photo as an image, shrunk to the size asked for; null without a photo.
    void loadsImage()
    {
        listed(QStringLiteral("pic"));
        const QImage img = Flows::loadItemImage(QStringLiteral("pic"), IMG, 200);
        QCOMPARE(img.size(), QSize(200, 100));
        QVERIFY(Flows::loadItemImage(QStringLiteral("pic"), QStringLiteral("orig"), 200).isNull());
        QCOMPARE(Flows::loadItemImage(QStringLiteral("pic"), IMG, 0).size(), QSize(800, 400));
    }
};

VEMRA_TEST_MAIN(TestWaitBlob)
#include "test_waitblob.moc"
