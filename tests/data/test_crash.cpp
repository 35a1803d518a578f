#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#include "data/store.h"
#include "tests/support/crashedits.h"
#include "tests/support/storefixture.h"
#include "tests/support/testmain.h"

// A child edits and saves in a loop and is killed with SIGKILL at random moments, again
// and again on the same notebook. Every state.json left behind must parse and hold
// exactly the edits up to some point at or after the last save the child reported.
class TestCrash : public QObject
{
    Q_OBJECT

    static QString dataDir()
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
               + QStringLiteral("/u%1").arg(crashedits::USER);
    }

    // What the state holds after edits 1..last, with edit last + 1 perhaps half done.
    static void check(int reported)
    {
        QFile f(dataDir() + QStringLiteral("/state.json"));
        if (reported == 0 && !f.exists())
            return; // killed before its first save
        QVERIFY(f.open(QIODevice::ReadOnly));
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
        QVERIFY2(err.error == QJsonParseError::NoError && doc.isObject(), qPrintable(err.errorString()));
        const QJsonObject root = doc.object();
        const int last = root.value(QStringLiteral("lastSubject")).toString().toInt();
        QVERIFY2(last >= reported, qPrintable(QStringLiteral("state at %1, save %2 reported").arg(last).arg(reported)));

        QSet<QString> held;
        for (const QJsonValue& v : root.value(QStringLiteral("items")).toArray())
            held.insert(v.toObject().value(QStringLiteral("id")).toString());
        QSet<QString> want;
        for (int k = 1; k <= last; ++k) {
            if (!(k + 2 <= last && crashedits::deletes(k + 2)))
                want.insert(crashedits::id(k));
        }
        QCOMPARE(held, want);
        for (int k = 1; k <= last; ++k) {
            const QString id = crashedits::id(k);
            // The unsaved edit may already have removed the photo of the item it deletes.
            if (!want.contains(id) || (crashedits::deletes(last + 1) && k == last - 1))
                continue;
            QCOMPARE(fileBytes(dataDir() + QStringLiteral("/blobs/") + id + QStringLiteral("_img")),
                     crashedits::photo(k));
        }
    }

private slots:
    void killedAtRandomMoments()
    {
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator rng(seed);
        qInfo("seed %u", seed);
        int reported = 0;
        int rounds = 0;
        for (; rounds < 40; ++rounds) {
            QProcess child;
            child.start(QStringLiteral(CRASH_EDITOR), {});
            QVERIFY(child.waitForStarted());
            // Mostly while it saves; now and then while it is still starting.
            if (rng.bounded(4) != 0)
                QVERIFY(child.waitForReadyRead(30000));
            QThread::usleep(rng.bounded(60000));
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
    }
};

VEMRA_TEST_MAIN(TestCrash)
#include "test_crash.moc"
