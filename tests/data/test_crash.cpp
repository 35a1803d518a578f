#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#include <memory>

#include "data/store.h"
#include "tests/support/crashedits.h"
#include "tests/support/localserver.h"
#include "tests/support/storefixture.h"
#include "tests/support/testmain.h"

// A child edits, reshoots and deletes photos in a loop while it syncs, and is killed
// with SIGKILL at random moments, again and again on the same notebook. Every start
// after a kill must find each record with the photo it belongs to, nothing the child
// reported saved missing, and in the end the server must hold exactly what the device
// holds.
class TestCrash : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalServer> srv;
    LocalServer::Account acct;

    static int titleOf(const Item& it) { return it.title.toInt(); }

    // The next start: the state read, staged photos sorted out.
    void check(int reported)
    {
        using namespace crashedits;
        Store s;
        s.user.id = acct.id;
        s.load();
        const int last = s.lastSubject.toInt();
        QVERIFY2(last >= reported, qPrintable(QStringLiteral("state at %1, save %2 reported").arg(last).arg(reported)));
        QVERIFY(!s.unreadState());

        QSet<QString> uploading;
        for (const Store::Op& op : s.queue) {
            if (op.type == QLatin1String("item") && op.up.contains(QStringLiteral("img")))
                uploading.insert(op.id);
        }
        for (int j = 1; j <= last; ++j) {
            const bool gone = deletes(j + 2) && j + 2 <= last;
            const int title = reshoots(j + 1) && j + 1 <= last ? j + 1 : j;
            const Item* it = s.item(id(j));
            if (gone) {
                // Only the server can have brought it back: an upload that went out
                // before a kill lost the note that it had (the deletion then cancelled
                // the creation instead of going out).
                QVERIFY2(!it || s.serverKinds.contains(it->id), qPrintable(id(j)));
                continue;
            }
            QVERIFY2(it, qPrintable(QStringLiteral("%1 missing at %2").arg(id(j)).arg(last)));
            // A newer copy can only come from the server, sent before a kill lost it here.
            QVERIFY2(titleOf(*it) >= title, qPrintable(id(j)));
        }
        for (const Item& it : s.items) {
            const QByteArray bytes = s.readBlob(it.id, QStringLiteral("img"));
            if (bytes.isEmpty()) {
                // Only a photo the server holds may be missing here: it is downloaded.
                QVERIFY2(!uploading.contains(it.id) && s.serverKinds.value(it.id).contains(QStringLiteral("img")),
                         qPrintable(it.id + " lost its photo"));
                continue;
            }
            QVERIFY2(bytes == photo(titleOf(it)), qPrintable(QStringLiteral("%1 (title %2) holds another photo")
                                                                .arg(it.id, it.title)));
        }
    }

    static QByteArray digest(const QByteArray& b)
    {
        return QCryptographicHash::hash(b, QCryptographicHash::Sha1).toHex();
    }

private slots:
    void initTestCase()
    {
        memoryKeyring();
        srv = std::make_unique<LocalServer>();
        QVERIFY2(srv->start(), qPrintable(srv->error()));
        qputenv("VEMRA_API_BASE", srv->base().toUtf8());
        acct = srv->createUser("crash", "password1", "crash@example.com");
        QVERIFY(!acct.token.isEmpty());
    }

    void killedAtRandomMoments()
    {
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator rng(seed);
        qInfo("seed %u", seed);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CRASH_USER"), QString::number(acct.id));
        env.insert(QStringLiteral("CRASH_TOKEN"), acct.token);
        int reported = 0;
        int rounds = 0;
        for (; rounds < 40; ++rounds) {
            QProcess child;
            child.setProcessEnvironment(env);
            child.start(QStringLiteral(CRASH_EDITOR), {});
            QVERIFY(child.waitForStarted());
            // Mostly while it edits; now and then while it is still starting.
            if (rng.bounded(4) != 0)
                QVERIFY(child.waitForReadyRead(30000));
            QThread::usleep(rng.bounded(150000));
            child.kill(); // SIGKILL
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                if (line.startsWith("saved "))
                    reported = std::max(reported, line.mid(6).toInt());
            }
            check(reported);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("round %1, seed %2").arg(rounds).arg(seed)));
        }
        qInfo("%d saves reported in %d rounds", reported, rounds);
        QVERIFY2(reported > rounds, "the child should save many times");

        // Whatever the server lacks went into the queue: one full sync makes both equal.
        Api::I().setToken(acct.token, false);
        Store s;
        s.user.id = acct.id;
        s.openSession();
        for (int round = 0; round < 10; ++round) {
            QTRY_VERIFY_WITH_TIMEOUT(!s.busy && s.fetchesInFlight == 0, 30000);
            if (round > 0 && s.queue.isEmpty() && s.syncState == Store::Idle && !s.pullPending)
                break;
            s.syncNow(true);
        }
        QVERIFY(s.queue.isEmpty());
        const LocalServer::Reply list = srv->fetch("list", acct.token);
        QMap<QString, QByteArray> server, local;
        for (const QJsonValue& v : list.json.value("items").toArray()) {
            const Item it = Item::fromJson(v.toObject());
            server.insert(it.id, it.title.toUtf8() + ' '
                                     + digest(srv->fetch("blob", acct.token, "&id=" + it.id + "&k=img").body));
        }
        for (const Item& it : s.items) {
            std::optional<QString> path;
            s.ensureBlob(it.id, QStringLiteral("img"), [&path](const QString& p) { path = p; });
            QTRY_VERIFY_WITH_TIMEOUT(path.has_value(), 30000);
            local.insert(it.id, it.title.toUtf8() + ' ' + digest(fileBytes(*path)));
            QCOMPARE(fileBytes(*path), crashedits::photo(titleOf(it)));
        }
        QCOMPARE(local, server);
        Api::I().setToken(QString(), false);
    }
};

VEMRA_TEST_MAIN(TestCrash)
#include "test_crash.moc"
