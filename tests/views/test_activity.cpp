#include <QDate>
#include <QDateTime>

#include <ctime>

#include "data/store.h"
#include "tests/support/testmain.h"
#include "views/activity.h"

namespace {

using Act = QMap<QString, QPair<int, int>>;

// Local noon n days ago: far from midnight on every day.
qint64 noon(int n)
{
    return QDate::currentDate().addDays(-n).startOfDay().addSecs(12 * 3600).toMSecsSinceEpoch();
}

qint64 at(const char* local)
{
    return QDateTime::fromString(QString::fromLatin1(local), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
        .toMSecsSinceEpoch();
}

Item made(qint64 created, qint64 lastReview = 0)
{
    Item it;
    it.id = uid();
    it.created = created;
    it.lastReview = lastReview;
    return it;
}

// Answers on the days given as days ago; -1 entries write a zero count.
Act answers(const QList<int>& daysAgo, int count = 2)
{
    Act a;
    for (int d : daysAgo)
        a.insert(dayKey(std::abs(d)), {d < 0 ? 0 : count, 0});
    return a;
}

// Switches the zone of local times for one test; the previous one comes back after.
class Zone
{
public:
    explicit Zone(const char* tz) : old(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~Zone()
    {
        qputenv("TZ", old);
        tzset();
    }

private:
    QByteArray old;
};

} // namespace

class TestActivity : public QObject
{
    Q_OBJECT

private slots:
    void streaks_data()
    {
        QTest::addColumn<Act>("act");
        QTest::addColumn<QList<Item>>("items");
        QTest::addColumn<int>("streak");
        QTest::addColumn<int>("best");

        QTest::newRow("empty notebook") << Act() << QList<Item>() << 0 << 0;
        QTest::newRow("today only") << answers({0}) << QList<Item>() << 1 << 1;
        QTest::newRow("nothing yet today keeps the streak") << answers({1, 2}) << QList<Item>() << 2 << 2;
        QTest::newRow("a missed yesterday breaks it") << answers({0, 2, 3}) << QList<Item>() << 1 << 2;
        QTest::newRow("missed yesterday and today") << answers({2, 3}) << QList<Item>() << 0 << 2;
        QTest::newRow("a day with zero answers is a gap") << answers({0, -1, 2}) << QList<Item>() << 1 << 1;
        QTest::newRow("additions alone count")
            << Act() << QList<Item>{made(noon(0)), made(noon(1)), made(noon(1))} << 2 << 2;
        QTest::newRow("a last review missing from the day map counts")
            << Act() << QList<Item>{made(noon(30), noon(1)), made(noon(30), noon(0))} << 2 << 2;
        // Reviews on days 10 and 9, additions on 8 and 7: one run of four.
        QTest::newRow("best run over reviews and additions together")
            << answers({10, 9}) << QList<Item>{made(noon(8)), made(noon(7))} << 0 << 4;
        QTest::newRow("best from the past, longer than today's run")
            << answers({0, 1, 20, 21, 22, 23, 24}) << QList<Item>() << 2 << 5;
        QTest::newRow("one empty day between two days")
            << answers({5, 7}) << QList<Item>() << 0 << 1;
    }

    void streaks()
    {
        QFETCH(Act, act);
        QFETCH(QList<Item>, items);
        QFETCH(int, streak);
        QFETCH(int, best);
        const Activity a = Activity::compute(act, items);
        QCOMPARE(a.streak, streak);
        QCOMPARE(a.best, best);
    }

    // The counts behind the streaks: reviews from the day map, additions by the local
    // date of creation, and a last review only fills a day the map has no count for.
    void dayCounts()
    {
        Act act = answers({3}, 5);
        act.insert(dayKey(4), {0, 0});
        const QList<Item> items = {
            made(noon(3), noon(3)), // the map's 5 stay
            made(noon(9), noon(4)), // a zero count becomes one review
            made(noon(9), noon(6)), made(noon(9), noon(6)), // two on one day are still one
            made(0),
        };
        const Activity a = Activity::compute(act, items);
        QCOMPARE(a.reviews.value(dayKey(3)), 5);
        QCOMPARE(a.reviews.value(dayKey(4)), 1);
        QCOMPARE(a.reviews.value(dayKey(6)), 1);
        QCOMPARE(a.added.value(dayKey(9)), 3);
        QCOMPARE(a.added.value(dayKey(3)), 1);
        QCOMPARE(a.added.value(QDateTime::fromMSecsSinceEpoch(0).toString(QStringLiteral("yyyy-MM-dd"))), 1);
        QCOMPARE(a.n(dayKey(3)), 6);
        QCOMPARE(a.n(dayKey(100)), 0);
    }

    // Items come in any order; a millisecond either side of midnight is another day.
    void midnight()
    {
        const QString d = QDate::currentDate().addDays(-2).toString(QStringLiteral("yyyy-MM-dd"));
        const QString e = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
        const qint64 start = QDate::currentDate().addDays(-1).startOfDay().toMSecsSinceEpoch();
        const QList<Item> items = {made(start - 1), made(start), made(start - 1), made(start + 1),
                                   made(start - 86400000), made(start)};
        const Activity a = Activity::compute({}, items);
        QCOMPARE(a.added.value(d), 3);
        QCOMPARE(a.added.value(e), 3);
        QCOMPARE(a.added.size(), 2);
        QCOMPARE(a.streak, 2);
    }

    // Days of 23 and 25 hours: each time still lands on its own local date, and the
    // days either side of the change stay one day apart.
    void summerTime_data()
    {
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<int>("best");
        QTest::newRow("spring forward")
            << QStringList{"2026-03-28 23:30:00.000", "2026-03-29 00:30:00.000", "2026-03-29 03:00:00.000",
                           "2026-03-29 23:59:59.999", "2026-03-30 00:00:00.000"}
            << QStringList{"2026-03-28", "2026-03-29", "2026-03-29", "2026-03-29", "2026-03-30"} << 3;
        QTest::newRow("fall back")
            << QStringList{"2026-10-25 00:30:00.000", "2026-10-25 23:30:00.000", "2026-10-26 00:10:00.000",
                           "2026-10-24 12:00:00.000"}
            << QStringList{"2026-10-25", "2026-10-25", "2026-10-26", "2026-10-24"} << 3;
    }

    void summerTime()
    {
        QFETCH(QStringList, times);
        QFETCH(QStringList, days);
        QFETCH(int, best);
        const Zone berlin("Europe/Berlin");
        QList<Item> items;
        QHash<QString, int> expected;
        for (int i = 0; i < times.size(); ++i) {
            items.append(made(at(times[i].toLatin1().constData())));
            expected[days[i]] += 1;
        }
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(at("2026-03-29 12:00:00.000")).offsetFromUtc(), 7200);
        const Activity a = Activity::compute({}, items);
        QCOMPARE(a.added, expected);
        QCOMPARE(a.best, best);
    }

    // The same moment lands on the date of the zone in force, however often it was
    // counted under another zone before.
    void zoneChangeBetweenCounts()
    {
        const qint64 t = QDateTime(QDate(2026, 5, 10), QTime(20, 30), Qt::UTC).toMSecsSinceEpoch();
        const QList<Item> items = {made(t), made(t + 1000)};
        QCOMPARE(Activity::compute({}, items).added, (QHash<QString, int>{{"2026-05-11", 2}})); // Seoul, UTC+9
        {
            const Zone newYork("America/New_York");
            QCOMPARE(Activity::compute({}, items).added, (QHash<QString, int>{{"2026-05-10", 2}}));
        }
        QCOMPARE(Activity::compute({}, items).added, (QHash<QString, int>{{"2026-05-11", 2}}));
    }

    // compute() without arguments reads the signed-in store.
    void fromStore()
    {
        Store& s = Store::I();
        s.settings.act = answers({0, 1});
        s.items = {made(noon(2))};
        const Activity a = Activity::compute();
        QCOMPARE(a.streak, 3);
        QCOMPARE(a.reviews.size(), 2);
        s.items.clear();
        s.settings.act.clear();
    }
};

VEMRA_TEST_MAIN(TestActivity)
#include "test_activity.moc"
