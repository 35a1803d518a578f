// The helper protocol and the job steps, against a fake helper whose replies and
// failures each test picks.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "imaging/ocr.h"
#include "tests/support/testmain.h"

namespace {

const int kWait = 15000;

struct Done
{
    QString text;
    int score = -1;
    QString err;
    bool noEngine = false;
};

// A tag, then `chars` Hangul syllables.
QString syl(int chars, const QString& tag = {})
{
    QString t = tag;
    for (int i = 0; i < chars; ++i)
        t += QChar(0xAC00 + i);
    return t;
}

// A reading of one word of height h: a tag, then `chars` Hangul syllables.
QByteArray reading(int chars, double h, const QString& tag = {})
{
    const QString t = syl(chars, tag);
    return QStringLiteral(R"({"lines":[[{"t":"%1","x":10,"y":10,"w":%2,"h":%3}]]})")
        .arg(t)
        .arg(chars * h)
        .arg(h)
        .toUtf8();
}

QImage page(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

} // namespace

class TestOcrEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    QString logFile;
    int runs = 0;

    // Arguments for the fake: the given replies, a fresh log, and any extra options.
    QStringList fake(const QList<QByteArray>& replies, const QStringList& extra = {})
    {
        ++runs;
        const QString r = tmp.filePath(QStringLiteral("replies%1").arg(runs));
        QFile f(r);
        f.open(QIODevice::WriteOnly);
        for (const QByteArray& l : replies)
            f.write(l + '\n');
        logFile = tmp.filePath(QStringLiteral("log%1").arg(runs));
        return QStringList{"--replies", r, "--log", logFile} + extra;
    }

    QStringList log() const
    {
        QFile f(logFile);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QStringList requests() const
    {
        QStringList out;
        for (const QString& l : log()) {
            if (l.startsWith("req "))
                out << l.section(' ', 2);
        }
        return out;
    }

    static void setUp(Ocr& ocr, const QStringList& args)
    {
        ocr.setHelper(QStringLiteral(FAKE_OCR), args);
    }

    // Runs one pass and waits for its callback.
    static Ocr::Pass passOnce(Ocr& ocr, const QImage& img, QString* err = nullptr)
    {
        bool called = false;
        Ocr::Pass got;
        ocr.pass(img, [&](const Ocr::Pass& p, const QString& e) {
            got = p;
            if (err)
                *err = e;
            called = true;
        });
        if (!QTest::qWaitFor([&] { return called; }, kWait))
            qWarning("pass never answered");
        return got;
    }

    // Queues a job that records its progress texts and its outcome.
    static void read(Ocr& ocr, const QImage& img, QList<Done>& done, QStringList* progress = nullptr)
    {
        ocr.read(
            img,
            [progress](const QString& s) {
                if (progress)
                    *progress << s;
            },
            [&done](const Ocr::Result& r, const QString& e) { done.append({r.text, r.score, e, r.noEngine}); });
    }

private slots:
    // The largest side the helper accepts comes from its ready line; an image above
    // it is shrunk before it is written, and the heights come back on its own scale.
    void readyLineSetsTheLargestSide_data()
    {
        QTest::addColumn<QString>("hello");
        QTest::addColumn<QString>("sent");
        QTest::newRow("max 500 reads as 1000") << R"({"ready":true,"max":500})" << "1000x250";
        QTest::newRow("no max") << R"({"ready":true})" << "2600x650";
        QTest::newRow("fractional max") << R"({"ready":true,"max":3000.5})" << "2600x650";
        QTest::newRow("max 10000") << R"({"ready":true,"max":10000,"lang":"ko"})" << "5200x1300";
    }
    void readyLineSetsTheLargestSide()
    {
        QFETCH(QString, hello);
        QFETCH(QString, sent);
        Ocr ocr;
        // The first pass learns the limit from the ready line; the second obeys it.
        setUp(ocr, fake({"SIZE", "SIZE"}, {"--hello", hello + "\\n"}));
        passOnce(ocr, page(100, 25));
        const Ocr::Pass p = passOnce(ocr, page(5200, 1300));
        QCOMPARE(p.text, sent);
        QCOMPARE(p.medH, 130.0);
        QCOMPARE(requests().last(), sent);
    }

    void framing_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("text");
        const QByteArray r = reading(3, 20);
        QTest::newRow("plain") << r << QStringList() << "가각갂";
        QTest::newRow("ready and reply in one chunk") << r << QStringList{"--eager"} << "가각갂";
        QTest::newRow("split over two chunks") << "SPLIT:" + r << QStringList() << "가각갂";
        QTest::newRow("carriage return") << "CRLF:" + r << QStringList() << "가각갂";
        QTest::newRow("not json") << QByteArray("this is no json") << QStringList() << "";
    }
    void framing()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, extra);
        QFETCH(QString, text);
        Ocr ocr;
        setUp(ocr, fake({reply}, extra));
        QString err = "unset";
        const Ocr::Pass p = passOnce(ocr, page(200, 50), &err);
        QCOMPARE(p.text, text);
        QCOMPARE(err, QString());
        QCOMPARE(p.score, text.isEmpty() ? 0.0 : 80.0);
    }

    void requestWaitsForTheReadyLine()
    {
        Ocr ocr;
        setUp(ocr, fake({reading(2, 20), reading(2, 20)}, {"--delay", "300"}));
        passOnce(ocr, page(200, 50));
        passOnce(ocr, page(200, 50));
        const QStringList l = log();
        QVERIFY2(!l.contains("early"), qPrintable(l.join('|')));
        QCOMPARE(requests().size(), 2);
    }

    // Files p1...p7, p0, p1: each removed once its reply came.
    void passFilesCycleThroughEightNames()
    {
        Ocr ocr;
        setUp(ocr, fake(QList<QByteArray>(9, reading(1, 20))));
        QStringList names;
        for (int i = 0; i < 9; ++i) {
            passOnce(ocr, page(50, 20));
            const QString last = log().last();
            const QString path = last.mid(4, last.lastIndexOf(' ') - 4);
            QVERIFY(!QFile::exists(path));
            QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(ocr.folder()).absoluteFilePath());
            names << QFileInfo(path).completeBaseName();
        }
        const int first = names.first().mid(1).toInt();
        for (int i = 0; i < 9; ++i)
            QCOMPARE(names[i], QStringLiteral("p%1").arg((first + i) % 8));
    }

    // The no-engine line ends the running job and every queued one, once each and
    // flagged as such; the helper's exit after it reports nothing more.
    void noEngineFailsEveryWaitingJobOnce()
    {
        Ocr ocr;
        setUp(ocr, fake({}, {"--hello", R"({"error":"no-engine"}\n)"}));
        QList<Done> done;
        for (int i = 0; i < 3; ++i)
            read(ocr, page(200, 50), done);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 3, kWait);
        QTest::qWait(300);
        QCOMPARE(done.size(), 3);
        for (const Done& d : done) {
            QCOMPARE(d.err, Ocr::engineText());
            QVERIFY(d.noEngine);
            QCOMPARE(d.text, QString());
            QCOMPARE(d.score, 0);
        }
        // The next job starts a new helper.
        setUp(ocr, fake({reading(20, 32)}));
        read(ocr, page(1000, 200), done);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 4, kWait);
        QCOMPARE(done.last().err, QString());
        QCOMPARE(done.last().score, 80);
    }

    void exitWhileIdleRestartsQuietly()
    {
        Ocr ocr;
        setUp(ocr, fake({"BYE:" + reading(20, 32)}));
        QList<Done> done;
        read(ocr, page(1000, 200), done);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, kWait);
        QCOMPARE(done[0].err, QString());
        QTest::qWait(300); // the helper exits meanwhile
        QCOMPARE(done.size(), 1);
        QCOMPARE(log().count("start"), 1);
        read(ocr, page(1000, 200), done);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, kWait);
        QCOMPARE(log().count("start"), 2);
        QCOMPARE(done[1].err, QString());
    }

    void failuresOfTheHelper_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("crash mid-job") << fake({"CRASH"});
        QTest::newRow("never answers") << fake({"HANG"});
        QTest::newRow("other line before ready") << fake({}, {"--hello", R"({"hello":1}\n)"});
        QTest::newRow("missing program") << QStringList{"--missing"};
    }
    void failuresOfTheHelper()
    {
        QFETCH(QStringList, args);
        Ocr ocr;
        ocr.setPassLimit(500);
        if (args == QStringList{"--missing"})
            ocr.setHelper(tmp.filePath("no-such-helper"));
        else
            setUp(ocr, args);
        QList<Done> done;
        read(ocr, page(200, 50), done);
        read(ocr, page(200, 50), done);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, kWait);
        QTest::qWait(700);
        QCOMPARE(done.size(), 2);
        for (const Done& d : done) {
            QCOMPARE(d.err, Ocr::engineText());
            QVERIFY(d.noEngine);
        }
        // A fresh helper serves the next job.
        setUp(ocr, fake({reading(20, 32)}));
        read(ocr, page(1000, 200), done);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 3, kWait);
        QCOMPARE(done[2].err, QString());
    }

    // A failed job's callback may queue more: those jobs run on a fresh helper
    // instead of being failed along with it.
    void callbackQueuesAfterAFailure()
    {
        Ocr ocr;
        ocr.setPassLimit(300);
        setUp(ocr, fake({"HANG"}));
        QList<Done> done;
        ocr.read(page(200, 50), {}, [&](const Ocr::Result& r, const QString& e) {
            done.append({r.text, r.score, e, r.noEngine});
            setUp(ocr, fake({reading(20, 32, "B"), reading(20, 32, "C")}));
            read(ocr, page(1500, 400), done);
            read(ocr, page(1500, 400), done);
        });
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 3, kWait);
        QVERIFY(done[0].noEngine);
        QCOMPARE(done[1].err, QString());
        QVERIFY(done[1].text.startsWith('B'));
        QCOMPARE(done[2].err, QString());
        QVERIFY(done[2].text.startsWith('C'));
    }

    // Quitting tells the helper to end with an empty line and empties the folder.
    void shutdownEndsTheHelper()
    {
        Ocr ocr;
        setUp(ocr, fake({reading(2, 20)}));
        passOnce(ocr, page(50, 20));
        QFile stale(ocr.folder() + "/p7.png");
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        ocr.shutdown();
        QCOMPARE(log().last(), QString("end"));
        QVERIFY(QDir(ocr.folder()).isEmpty());
    }

    // The pass images are the user's photos: their folder is private to the user,
    // tightened when found open, and emptied when the engine starts.
    void folderIsPrivate()
    {
        QString folder;
        {
            Ocr ocr;
            folder = ocr.folder();
        }
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QFile left(folder + "/p3.png");
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.close();
        Ocr ocr;
        struct stat st {};
        QVERIFY(::lstat(QFile::encodeName(ocr.folder()).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
        QCOMPARE(st.st_uid, ::getuid());
        QVERIFY(QDir(ocr.folder()).isEmpty());
    }

    // A folder that is a link (or someone else's) takes no image: the first job ends
    // with every queued one, marked as an unusable engine, and nothing reaches the helper.
    void unusableFolderFailsAtOnce()
    {
        QString folder;
        {
            Ocr ocr;
            folder = ocr.folder();
        }
        QTemporaryDir elsewhere;
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QFile::link(elsewhere.path(), folder));
        Ocr ocr;
        setUp(ocr, fake({reading(20, 32)}));
        QList<Done> done;
        read(ocr, page(400, 300), done);
        read(ocr, page(400, 300), done);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, kWait);
        for (const Done& d : done) {
            QVERIFY(d.noEngine);
            QVERIFY2(d.err.contains(QDir::toNativeSeparators(folder)), qPrintable(d.err));
        }
        QVERIFY(requests().isEmpty());
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        QVERIFY(QFile::remove(folder));
    }

    // Replies that decide which steps a job takes: readings of more than 14
    // characters skip the orientation trials; a median line height far from 32
    // brings a re-run at another size.
    void jobSteps_data()
    {
        const QString start = "글자 인식 중";
        const QString size = "글자 크기 맞춰 다시 인식 중";
        const QString turn = "돌려서 다시 인식 중";
        const QStringList trials = {"사진 방향 확인 중 (1/4)", "사진 방향 확인 중 (2/4)", "사진 방향 확인 중 (3/4)",
                                    "사진 방향 확인 중 (4/4)"};
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<QStringList>("progress");
        QTest::addColumn<QStringList>("sizes");
        QTest::addColumn<QString>("text");

        // A 1500 x 400 photo: first pass at scale 1, trials at 1300/1500; the fake
        // takes at most 2600 pixels, so a re-run at factor 2 is sent shrunk.
        QTest::newRow("strong: 15 characters")
            << QList<QByteArray>{reading(15, 32)} << QStringList{start} << QStringList{"1500x400"}
            << syl(15);
        QTest::newRow("weak: 14 characters, trial 0 keeps the first pass")
            << QList<QByteArray>{reading(14, 32, "."), reading(14, 32), reading(3, 32), reading(3, 32), reading(3, 32)}
            << QStringList{start} + trials
            << QStringList{"1500x400", "1300x347", "347x1300", "1300x347", "347x1300"} << "." + syl(14);
        QTest::newRow("upside down: trial 2 wins, the turned photo is read again")
            << QList<QByteArray>{reading(2, 32), reading(2, 32), reading(1, 32), reading(30, 28),
                                 reading(2, 32), reading(30, 32, "R")}
            << QStringList{start} + trials + QStringList{turn}
            << QStringList{"1500x400", "1300x347", "347x1300", "1300x347", "347x1300", "1500x400"}
            << "R" + syl(30);
        QTest::newRow("the trial's reading beats a poor re-run")
            << QList<QByteArray>{reading(2, 32), reading(2, 32), reading(20, 28, "T"), reading(1, 32),
                                 reading(1, 32), reading(3, 32)}
            << QStringList{start} + trials + QStringList{turn}
            << QStringList{"1500x400", "1300x347", "347x1300", "1300x347", "347x1300", "400x1500"}
            << "T" + syl(20);
        QTest::newRow("small text: re-run at factor 2")
            << QList<QByteArray>{reading(20, 16), reading(25, 32, "S")} << QStringList{start, size}
            << QStringList{"1500x400", "2600x693"} << "S" + syl(25);
        QTest::newRow("size re-run reading worse is dropped")
            << QList<QByteArray>{reading(20, 16, "F"), reading(2, 32)} << QStringList{start, size}
            << QStringList{"1500x400", "2600x693"} << "F" + syl(20);
        QTest::newRow("height 28: no re-run")
            << QList<QByteArray>{reading(20, 28)} << QStringList{start} << QStringList{"1500x400"}
            << syl(20);
        QTest::newRow("huge text: factor clamped to 0.3")
            << QList<QByteArray>{reading(20, 400), reading(20, 32)} << QStringList{start, size}
            << QStringList{"1500x400", "450x120"} << syl(20);
    }
    void jobSteps()
    {
        QFETCH(QList<QByteArray>, replies);
        QFETCH(QStringList, progress);
        QFETCH(QStringList, sizes);
        QFETCH(QString, text);
        Ocr ocr;
        setUp(ocr, fake(replies));
        QList<Done> done;
        QStringList seen;
        read(ocr, page(1500, 400), done, &seen);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, kWait);
        QCOMPARE(seen, progress);
        QCOMPARE(requests(), sizes);
        QCOMPARE(done[0].text, text);
        QCOMPARE(done[0].err, QString());
        QCOMPARE(done[0].score, 80);
    }

    // A failed first pass ends its job with the helper's message and the next job
    // starts; jobs finish in the order they were queued.
    void jobsRunInOrder()
    {
        Ocr ocr;
        setUp(ocr, fake({R"({"error":"boom"})", reading(20, 32, "B"), reading(20, 32, "C")}));
        QList<Done> done;
        read(ocr, page(1500, 400), done);
        read(ocr, page(1500, 400), done);
        read(ocr, page(1500, 400), done);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 3, kWait);
        QCOMPARE(done[0].err, QString("인식 실패: boom"));
        QCOMPARE(done[0].text, QString());
        QCOMPARE(done[0].score, 0);
        QVERIFY(!done[0].noEngine);
        QVERIFY(done[1].text.startsWith('B'));
        QVERIFY(done[2].text.startsWith('C'));
        QCOMPARE(requests().size(), 3);
    }

    // A photo that reads nothing: every pass is empty, no error.
    void nothingRead()
    {
        Ocr ocr;
        setUp(ocr, fake({}));
        QList<Done> done;
        read(ocr, page(1500, 400), done);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, kWait);
        QCOMPARE(requests().size(), 5);
        QCOMPARE(done[0].text, QString());
        QCOMPARE(done[0].score, 0);
        QCOMPARE(done[0].err, QString());
    }
};

VEMRA_TEST_GUI_MAIN(TestOcrEngine)
#include "test_ocrengine.moc"
