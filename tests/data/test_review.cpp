/*
 * Feeds answers to Store::recordReview and checks the schedule, counters and daily activity it
 * leaves behind. The ladder test plays a string of answers through one item, and its helper makes
 * each call and compares both the caller's copy and the stored item with the expected step. The
 * other tests look at the side effects and at counters already at their limit. Each test opens its
 * own Store under its own user id, and user data is cleared after each one.
 */
#include <QSignalSpy>
#include <QStandardPaths>

#include <limits>

#include "data/store.h"
#include "tests/support/storefixture.h"
#include "tests/support/testmain.h"

namespace {

// 24 * 3600 * 1000, in the milliseconds of nowMs(). The 64-bit type matters: 30 * DAY is
// 2592000000, which no longer fits a 32-bit int.
constexpr qint64 DAY = 86400000;

} // namespace

class TestReview : public QObject
{
    Q_OBJECT

    // Answers the stored item "q" once and checks where the ladder put it.
    void answer(Store& s, bool right, int streak, int days, const char* status)
    {
        // A copy by value, so that the comparisons below set two separate objects side by side; a
        // reference would compare the stored item with itself.
        Item copy = *s.item(QStringLiteral("q"));
        const int reviews = copy.reviews, wrong = copy.wrongCount;
        // The clock is read on both sides of the call, so an exact time is not needed: nextReview
        // must lie between before + days and after + days.
        const qint64 before = nowMs();
        s.recordReview(copy, right);
        const qint64 after = nowMs();
        const Item& stored = *s.item(QStringLiteral("q"));
        // The caller's copy shows the schedule the store now holds.
        QCOMPARE(stored.streak, copy.streak);
        QCOMPARE(stored.nextReview, copy.nextReview);
        QCOMPARE(stored.status, copy.status);
        QCOMPARE(stored.reviews, copy.reviews);
        QCOMPARE(stored.wrongCount, copy.wrongCount);
        QCOMPARE(stored.lastReview, copy.lastReview);
        QVERIFY(stored.updated >= before);
        QCOMPARE(copy.streak, streak);
        QCOMPARE(copy.status, QString::fromLatin1(status));
        QVERIFY2(copy.nextReview >= before + days * DAY && copy.nextReview <= after + days * DAY,
                 qPrintable(QStringLiteral("%1 days expected").arg(days)));
        QVERIFY(copy.lastReview >= before && copy.lastReview <= after);
        QCOMPARE(copy.reviews, reviews + 1);
        QCOMPARE(copy.wrongCount, wrong + (right ? 0 : 1));
    }

private slots:
    void initTestCase() { memoryKeyring(); }

    void cleanup() { clearUserData(); }

    // The three lists run parallel to the letters of "answers": entry i is the state after answer
    // i, so each needs as many entries as there are letters.
    void ladder_data()
    {
        QTest::addColumn<int>("startStreak");
        QTest::addColumn<QString>("answers"); // R right, W wrong
        QTest::addColumn<QList<int>>("streaks");
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<QStringList>("statuses");

        const QString L = QStringLiteral("learning"), M = QStringLiteral("mastered");
        QTest::newRow("mastered at the fourth, 30 days from the fifth")
            << 0 << "RRRRRR" << QList<int>{1, 2, 3, 4, 5, 6} << QList<int>{1, 3, 7, 14, 30, 30}
            << QStringList{L, L, L, M, M, M};
        // The third right answer gives 7 days, the wrong one resets the streak to 0 and gives 1
        // day, and the next right one gives 1 day again as the first step.
        QTest::newRow("wrong at streak 3 starts over")
            << 0 << "RRRWR" << QList<int>{1, 2, 3, 0, 1} << QList<int>{1, 3, 7, 1, 1} << QStringList{L, L, L, L, L};
        QTest::newRow("a wrong answer takes mastery away")
            << 7 << "WR" << QList<int>{0, 1} << QList<int>{1, 1} << QStringList{L, L};
        // One right answer from -2 gives streak 1, not -1.
        QTest::newRow("a negative streak counts as none") << -2 << "R" << QList<int>{1} << QList<int>{1} << QStringList{L};
    }

    void ladder()
    {
        QFETCH(int, startStreak);
        QFETCH(QString, answers);
        QFETCH(QList<int>, streaks);
        QFETCH(QList<int>, days);
        QFETCH(QStringList, statuses);

        Store s;
        openStore(s, 1);
        Item q;
        q.id = QStringLiteral("q");
        q.streak = startStreak;
        q.status = startStreak >= 4 ? QStringLiteral("mastered") : QStringLiteral("new");
        s.items = {q};
        for (int i = 0; i < answers.size(); ++i) {
            answer(s, answers[i] == QLatin1Char('R'), streaks[i], days[i], statuses[i].toLatin1().constData());
            // A failed check inside answer() only returns from answer(). Without this test the
            // loop would go on from a wrong state and bury the first failure.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("at answer %1").arg(i + 1)));
        }
        QVERIFY(!s.item(QStringLiteral("q"))->isDue());
    }

    // Each answer counts in today's entry, trims the history to 400 days and queues
    // the item and the settings for sending.
    void activity()
    {
        Store s;
        openStore(s, 2);
        Item q;
        q.id = QStringLiteral("q");
        s.items = {q};
        s.settings.act.insert(dayKey(401), {9, 9});
        s.settings.act.insert(dayKey(400), {4, 2});
        s.settings.act.insert(dayKey(1), {3, 1});
        QSignalSpy changed(&s, &Store::changed);

        // The argument is the stored item itself, not a copy as in answer(), so recordReview must
        // also work when both are the same object.
        s.recordReview(*s.item(QStringLiteral("q")), false);
        // The pair is answers given, then right ones: (1, 0) after this wrong answer and (2, 1)
        // after the right one below.
        QCOMPARE(s.settings.act.value(dayKey(0)), qMakePair(1, 0));
        QVERIFY(!s.settings.act.contains(dayKey(401)));
        // The limit is inclusive: day 400 stays and day 401 goes, which leaves three entries with
        // today's.
        QCOMPARE(s.settings.act.value(dayKey(400)), qMakePair(4, 2));
        QCOMPARE(s.settings.act.value(dayKey(1)), qMakePair(3, 1));
        QCOMPARE(s.settings.act.size(), 3);
        QCOMPARE(changed.size(), 1);
        QVERIFY(queued(s, QStringLiteral("settings")) >= 1);
        QVERIFY(queued(s, QStringLiteral("item"), QStringLiteral("q")) >= 1);

        Item copy = *s.item(QStringLiteral("q"));
        s.recordReview(copy, true);
        QCOMPARE(s.settings.act.value(dayKey(0)), qMakePair(2, 1));
        QVERIFY(s.saveTimer.isActive());
    }

    // Counts at the top (from the server or a backup) stay there instead of wrapping.
    void countsSaturate_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("right") << true;
        QTest::newRow("wrong") << false;
    }
    void countsSaturate()
    {
        QFETCH(bool, right);
        constexpr int TOP = std::numeric_limits<int>::max();
        Store s;
        openStore(s, 3);
        Item q;
        q.id = QStringLiteral("q");
        q.reviews = TOP;
        q.streak = TOP;
        q.wrongCount = TOP;
        s.items = {q};
        s.settings.act.insert(dayKey(0), {TOP, TOP});
        Item copy = q;
        s.recordReview(copy, right);
        QCOMPARE(copy.reviews, TOP);
        QCOMPARE(copy.wrongCount, TOP);
        // A right answer holds the streak at TOP, since TOP + 1 would overflow a signed int; a
        // wrong one still resets it to 0.
        QCOMPARE(copy.streak, right ? TOP : 0);
        QCOMPARE(copy.status, right ? QStringLiteral("mastered") : QStringLiteral("learning"));
        QVERIFY(copy.nextReview > nowMs());
        QCOMPARE(s.settings.act.value(dayKey(0)), qMakePair(TOP, TOP));
    }
};

VEMRA_TEST_MAIN(TestReview)
#include "test_review.moc"
