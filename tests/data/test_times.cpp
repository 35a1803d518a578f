/*
 * Pins down the date helpers, the due rule for items and the id generator against the real clock.
 * Days here are calendar days in the current time zone rather than blocks of 24 hours, so the
 * expected values are built from local dates or from fixed UTC instants. The zone is state shared
 * by the whole process: two tests switch it, and the cleanup that Qt Test runs after each test
 * function or data row puts it back.
 */
#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include "data/models.h"
#include "tests/support/testmain.h"

class TestTimes : public QObject
{
    Q_OBJECT

private slots:
    // Runs even when a check has returned early from a test, so a failure in another zone can't
    // shift the results of the next test.
    void cleanup() { setTimeZone("Asia/Seoul"); }

    void due()
    {
        Item it;
        QVERIFY(it.isDue());
        it.status = "mastered";
        QVERIFY(!it.isDue());
        // A review time long past doesn't make a mastered item due; the same time does once the
        // status is learning.
        it.nextReview = 1;
        QVERIFY(!it.isDue());
        it.status = "learning";
        QVERIFY(it.isDue());
        it.nextReview = nowMs() + 60000;
        QVERIFY(!it.isDue());
        // The boundary counts as due: a review time equal to the current moment has come.
        it.nextReview = nowMs();
        QVERIFY(it.isDue());
        it.status = "Mastered"; // keys are case-sensitive
        QVERIFY(it.isDue());
    }

    void daysUntilToday()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime lateToday(now.date(), QTime(23, 59, 59));
        QCOMPARE(daysUntil(lateToday.toMSecsSinceEpoch()), 0);
        QCOMPARE(daysUntil(QDateTime(now.date().addDays(-1), QTime(0, 0)).toMSecsSinceEpoch()), -1);
        // One minute before midnight yesterday is still -1, however few hours ago that was.
        QCOMPARE(daysUntil(QDateTime(now.date().addDays(-1), QTime(23, 59)).toMSecsSinceEpoch()), -1);
        QCOMPARE(daysUntil(QDateTime(now.date().addDays(3), QTime(0, 1)).toMSecsSinceEpoch()), 3);
        QCOMPARE(daysUntil(0), int(QDate::currentDate().daysTo(QDate(1970, 1, 1))));
    }

    void dayKeys()
    {
        QCOMPARE(dayKey(0), QDate::currentDate().toString("yyyy-MM-dd"));
        QCOMPARE(dayKey(1), QDate::currentDate().addDays(-1).toString("yyyy-MM-dd"));
        // The argument counts days back, so a negative one gives a future day.
        QCOMPARE(dayKey(-1), QDate::currentDate().addDays(1).toString("yyyy-MM-dd"));
        QCOMPARE(daysBetweenKeys(dayKey(7), dayKey(0)), 7);
        QCOMPARE(daysBetweenKeys(dayKey(0), dayKey(7)), -7);
    }

    // Over a year in a zone with daylight saving: every key is a distinct day,
    // and the days between keys never jump or repeat around the clock change.
    void dayKeysAcrossDaylightSaving()
    {
        setTimeZone("Europe/Berlin");
        QSet<QString> seen;
        // 400 days reach past a full year, so both clock changes are crossed whatever the date of
        // the run.
        for (int n = 0; n < 400; ++n) {
            const QString k = dayKey(n);
            QVERIFY(!seen.contains(k));
            seen.insert(k);
            QCOMPARE(daysBetweenKeys(k, dayKey(0)), n);
        }
        // These two local midnights are 47 hours apart, and the October pair 49; dividing the
        // first by 24 and truncating would give 1.
        QCOMPARE(daysBetweenKeys("2026-03-28", "2026-03-30"), 2);
        QCOMPARE(daysBetweenKeys("2026-10-24", "2026-10-26"), 2);
        // just after midnight on the day the clocks go forward
        QCOMPARE(fmtDate(QDateTime::fromString("2026-03-28T23:30:00Z", Qt::ISODate).toMSecsSinceEpoch()),
                 QStringLiteral("2026-03-29"));
        // The clocks went back at 01:00 UTC, so the offset is one hour again and this is the
        // second 02:30 of that night.
        QCOMPARE(fmtDT(QDateTime::fromString("2026-10-25T01:30:00Z", Qt::ISODate).toMSecsSinceEpoch()),
                 QStringLiteral("2026-10-25 02:30"));
    }

    void keysBetween_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("days");
        QTest::newRow("leap") << "2024-02-28" << "2024-03-01" << 2;
        QTest::newRow("common") << "2025-02-28" << "2025-03-01" << 1;
        QTest::newRow("backwards") << "2025-03-01" << "2025-02-28" << -1;
        // A key that isn't a real date, on either side, gives 0, the same result as two equal
        // days.
        QTest::newRow("bad month") << "2025-13-01" << "2025-03-01" << 0;
        QTest::newRow("bad right") << "2025-03-01" << "2025-02-30" << 0;
        QTest::newRow("not a key") << "yesterday" << "2025-03-01" << 0;
    }
    void keysBetween()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, days);
        QCOMPARE(daysBetweenKeys(a, b), days);
    }

    void formatsFollowZone()
    {
        const qint64 t = QDateTime::fromString("2026-12-21T16:30:00Z", Qt::ISODate).toMSecsSinceEpoch();
        // Relies on the Seoul zone: 16:30 UTC plus nine hours is already the next day, while New
        // York, five hours behind, stays on the 21st.
        QCOMPARE(fmtDT(t), QStringLiteral("2026-12-22 01:30"));
        QCOMPARE(fmtDate(t), QStringLiteral("2026-12-22"));
        setTimeZone("America/New_York");
        QCOMPARE(fmtDT(t), QStringLiteral("2026-12-21 11:30"));
        QCOMPARE(fmtDate(t), QStringLiteral("2026-12-21"));
    }

    void ids()
    {
        static const QRegularExpression re(QStringLiteral("^[0-9a-z]{14}$"));
        QSet<QString> seen;
        QHash<QString, int> timeParts;
        for (int i = 0; i < 20000; ++i) {
            const QString id = uid();
            QVERIFY2(re.match(id).hasMatch(), qPrintable(id));
            QVERIFY(!seen.contains(id));
            seen.insert(id);
            ++timeParts[id.left(8)];
        }
        // many ids share a millisecond; the random part keeps them apart
        int most = 0;
        for (int c : timeParts)
            most = qMax(most, c);
        // Without a shared time prefix, the uniqueness check above would prove nothing about the
        // other six characters.
        QVERIFY(most > 1);
        bool ok = false;
        // The first eight characters are the time in milliseconds, in base 36.
        const qint64 t = uid().left(8).toLongLong(&ok, 36);
        QVERIFY(ok);
        QVERIFY(qAbs(t - nowMs()) < 5000);
    }
};

VEMRA_TEST_MAIN(TestTimes)
#include "test_times.moc"
