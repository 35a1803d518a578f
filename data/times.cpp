/*
 * Converts epoch milliseconds to local calendar days and text, counts days between dates, and
 * makes record ids from the clock and a random number.
 */
#include "data/times.h"

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator64>

namespace {
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Counts calendar days, not spans of 24 hours: from 23:59 to 00:01 is 1. Past days give a negative
// number.
int daysUntil(qint64 t)
{
    const QDate d = QDateTime::fromMSecsSinceEpoch(t).date();
    return static_cast<int>(QDate::currentDate().daysTo(d));
}

QString fmtDate(qint64 t)
{
    return QDateTime::fromMSecsSinceEpoch(t).toString(kDayFormat);
}

QString fmtDT(qint64 t)
{
    return QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString dayKey(int n)
{
    // Calendar arithmetic on dates, so a daylight-saving change never skips a day.
    return QDate::currentDate().addDays(-n).toString(kDayFormat);
}

// Negative when b is the earlier day. An unreadable key gives 0, the same as two equal days.
int daysBetweenKeys(const QString& a, const QString& b)
{
    const QDate da = QDate::fromString(a, kDayFormat);
    const QDate db = QDate::fromString(b, kDayFormat);
    if (!da.isValid() || !db.isValid())
        return 0;
    return static_cast<int>(da.daysTo(db));
}

QString uid()
{
    // The draw has 32 bits, more than six base-36 digits can hold. Values from kRange up are drawn
    // again, which keeps the rest equally likely. Padding fixes the width: 35 becomes 00000z.
    constexpr quint64 kRange = 2176782336ULL; // 36^6
    quint64 r;
    do {
        r = QRandomGenerator64::global()->generate() & 0xffffffffULL;
    } while (r >= kRange);
    return QString::number(nowMs(), 36) + QString::number(r, 36).rightJustified(6, QLatin1Char('0'));
}
