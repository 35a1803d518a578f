// Recognising every unread item against the fake helper: what ends up stored, how
// often the store is written, and what the user is told.
#include <QDir>
#include <QMainWindow>
#include <QSignalSpy>

#include "app/i18n.h"
#include "app/theme.h"
#include "capture/flows.h"
#include "data/store.h"
#include "tests/capture/formkit.h"
#include "tests/support/storefixture.h"
#include "tests/support/testmain.h"

namespace {

const QString TYPED = QStringLiteral("직접 쓴 글");

// Stores an item with a cached question photo.
void addItem(const QString& id)
{
    Item it;
    it.id = id;
    it.title = id;
    it.blobs.insert(QStringLiteral("img"), QStringLiteral("image/jpeg"));
    Store::I().saveItem(it, true, {{QStringLiteral("img"), fkit::pageJpeg()}});
}

QString ocrOf(const QString& id)
{
    const Item* it = Store::I().item(id);
    return it ? it->ocr : QStringLiteral("<gone>");
}

QString done(int n)
{
    return T(QStringLiteral("글자 인식이 끝났어요 ({n}개)"), {{QStringLiteral("n"), n}});
}

QString partly(int ok, int fail)
{
    return T(QStringLiteral("글자 인식 끝 — {ok}개 성공, {fail}개 실패"), {{QStringLiteral("ok"), ok}, {QStringLiteral("fail"), fail}});
}

QString stopped()
{
    return T(QStringLiteral("인식 실패: {e}"), {{QStringLiteral("e"), Ocr::engineText()}});
}

} // namespace

class TestOcrAll : public QObject
{
    Q_OBJECT

    fkit::FakeHelper fake;
    QMainWindow win;

    void reset()
    {
        Store& s = Store::I();
        s.items.clear();
        s.queue.clear();
        s.blobMeta.clear();
        QDir(s.blobDir()).removeRecursively();
        fkit::clearToast(&win);
    }

    // Runs ocrAll, confirming its question.
    void runConfirmed()
    {
        const auto watch = fkit::onModal([](QDialog* d) { fkit::button(d, T(QStringLiteral("확인")))->click(); });
        Flows::ocrAll();
    }

private slots:
    void initTestCase()
    {
        I18n::init();
        Theme::apply(false);
        openStore(Store::I(), 7);
        win.resize(600, 400);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
    }

    void cleanup() { reset(); }

    // Two unread items, a and b; the helper's answer for a is the row's, b always
    // reads. "typed" writes a's text while the run is under way.
    void replies_data()
    {
        QTest::addColumn<QList<QByteArray>>("repliesA"); // the helper's answers while it reads a
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("ocrA"); // "read" for the recognised text
        QTest::addColumn<bool>("bRead");
        QTest::addColumn<int>("saves");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("toast");

        const QList<QByteArray> text{fkit::reading(QStringLiteral("A"))};
        const QList<QByteArray> error{R"({"error":"boom"})"};
        // A page that reads as nothing is tried in all four turns before it gives up.
        const QList<QByteArray> empty(5, R"({"lines":[]})");
        const QList<QByteArray> crash{"CRASH"};
        const QStringList none;
        const QStringList noEngine{"--hello", R"({"error":"no-engine"})"};

        QTest::newRow("text, field empty") << text << none << false << "read" << true << 2 << 2 << done(2);
        QTest::newRow("text, user typed") << text << none << true << TYPED << true << 1 << 2 << done(1);
        QTest::newRow("empty text, field empty") << empty << none << false << "" << true << 1 << 6 << partly(1, 1);
        QTest::newRow("error, field empty") << error << none << false << "" << true << 1 << 2 << partly(1, 1);
        QTest::newRow("error, user typed") << error << none << true << TYPED << true << 1 << 2 << partly(1, 1);
        QTest::newRow("crash, field empty") << crash << none << false << "" << false << 0 << 1 << stopped();
        QTest::newRow("crash, user typed") << crash << none << true << TYPED << false << 0 << 1 << stopped();
        QTest::newRow("no engine, field empty") << text << noEngine << false << "" << false << 0 << 0 << stopped();
        QTest::newRow("no engine, user typed") << text << noEngine << true << TYPED << false << 0 << 0 << stopped();
    }

    void replies()
    {
        QFETCH(QList<QByteArray>, repliesA);
        QFETCH(QStringList, extra);
        QFETCH(bool, typed);
        QFETCH(QString, ocrA);
        QFETCH(bool, bRead);
        QFETCH(int, saves);
        QFETCH(int, requests);
        QFETCH(QString, toast);

        // The helper starts late, so the typing below happens while a waits for it.
        fake.use(repliesA + QList<QByteArray>{fkit::reading(QStringLiteral("B"))}, extra + QStringList{"--delay", "200"});
        addItem(QStringLiteral("a"));
        addItem(QStringLiteral("b"));
        QSignalSpy changes(&Store::I(), &Store::changed);
        runConfirmed();
        if (typed) {
            Item a = *Store::I().item(QStringLiteral("a"));
            a.ocr = TYPED;
            Store::I().saveItem(a, true);
            changes.clear();
        }

        QTRY_COMPARE_WITH_TIMEOUT(fkit::toastText(&win), toast, 20000);
        QTest::qWait(300); // nothing follows a stop
        QCOMPARE(fake.requests(), requests);
        if (ocrA == QLatin1String("read"))
            QVERIFY2(ocrOf("a").startsWith(QLatin1Char('A')), qPrintable(ocrOf("a")));
        else
            QCOMPARE(ocrOf("a"), ocrA);
        QCOMPARE(ocrOf("b").startsWith(QLatin1Char('B')), bRead);
        QCOMPARE(int(changes.size()), saves);
        QCOMPARE(fkit::toastText(&win), toast);
    }

    // A run fills an empty title and subject from the text, but never blanks a title.
    void guessesOnlyEmptyFields()
    {
        Store::I().settings.subjects = {QStringLiteral("국어"), QStringLiteral("수학")};
        fake.use({fkit::reading(QStringLiteral("1. ")), fkit::reading(QStringLiteral("B"))});
        addItem(QStringLiteral("a"));
        addItem(QStringLiteral("b"));
        Item a = *Store::I().item(QStringLiteral("a"));
        a.title.clear();
        Store::I().saveItem(a, true);
        runConfirmed();
        QTRY_COMPARE_WITH_TIMEOUT(fkit::toastText(&win), done(2), 20000);
        QCOMPARE(Store::I().item(QStringLiteral("a"))->title, Ocr::guessTitle(ocrOf("a")));
        QCOMPARE(Store::I().item(QStringLiteral("b"))->title, QStringLiteral("b"));
    }

    // Items with text or without a photo are not asked about; with none left, the user
    // hears so and no question comes.
    void nothingToRead()
    {
        Item it;
        it.id = QStringLiteral("t");
        it.ocr = QStringLiteral("있음");
        it.blobs.insert(QStringLiteral("img"), QStringLiteral("image/jpeg"));
        Store::I().saveItem(it, true);
        it.id = QStringLiteral("p");
        it.ocr.clear();
        it.blobs.clear();
        Store::I().saveItem(it, true);

        bool asked = false;
        const auto watch = fkit::onModal([&asked](QDialog* d) {
            asked = true;
            d->reject();
        });
        Flows::ocrAll();
        QTest::qWait(100);
        QVERIFY(!asked);
        QCOMPARE(fkit::toastText(&win), T(QStringLiteral("이미 모든 오답의 글자를 읽었어요")));
    }

    // While one run goes on, a second call starts nothing: each photo is read once.
    void oneRunAtATime()
    {
        fake.use({fkit::reading(QStringLiteral("A")), fkit::reading(QStringLiteral("B"))}, {"--delay", "300"});
        addItem(QStringLiteral("a"));
        addItem(QStringLiteral("b"));
        runConfirmed();
        bool asked = false;
        const auto watch = fkit::onModal([&asked](QDialog* d) {
            asked = true;
            d->reject();
        });
        Flows::ocrAll();
        QTRY_COMPARE_WITH_TIMEOUT(fkit::toastText(&win), done(2), 20000);
        QVERIFY(!asked);
        QCOMPARE(fake.requests(), 2);
    }

    // A photo that cannot be had counts as a failure and the run goes on.
    void missingPhotoCountsAsFailure()
    {
        fake.use({fkit::reading(QStringLiteral("B"))});
        Item it;
        it.id = QStringLiteral("a");
        it.blobs.insert(QStringLiteral("img"), QStringLiteral("image/jpeg"));
        Store::I().saveItem(it, true); // listed, never written, no server to ask
        addItem(QStringLiteral("b"));
        runConfirmed();
        QTRY_COMPARE_WITH_TIMEOUT(fkit::toastText(&win), partly(1, 1), 40000);
        QCOMPARE(ocrOf("a"), QString());
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestOcrAll)
#include "test_ocrall.moc"
