/*
 * Works out from the given time, settings and last reminded day whether a reminder is due and how
 * long to wait before asking again. It keeps no state, so the caller has to store the day once
 * something was shown.
 */
#include "views/reminder.h"

#include <QRegularExpression>

#include <algorithm>

namespace Reminder {

namespace {

constexpr qint64 MAX_WAIT = 6LL * 60 * 60 * 1000;

} // namespace

QTime parseTime(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const QRegularExpressionMatch m = re.match(text);
    if (m.hasMatch()) {
        // The pattern lets "24:00" through, but QTime finds it invalid, so it becomes 19:00 too.
        const QTime t(m.captured(1).toInt(), m.captured(2).toInt());
        if (t.isValid())
            return t;
    }
    return QTime(19, 0);
}

Plan plan(const QDateTime& now, bool on, const QString& time, const QString& lastDay, int dueCount)
{
    Plan p;
    if (!on)
        return p;
    QDateTime target(now.date(), parseTime(time));
    const QString today = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    if (now >= target) {
        p.due = lastDay != today && dueCount > 0;
        target = QDateTime(now.date().addDays(1), parseTime(time));
    }
    // The extra second lands the next check just past the target: at 18:59:30 for 19:00 the wait
    // is 31,000 ms. At 10:00 the nine hours are cut to six, and the check at 16:00 plans the rest.
    p.waitMs = std::min(now.msecsTo(target) + 1000, MAX_WAIT);
    return p;
}

QString dayKeyName(qint64 userId)
{
    return QStringLiteral("remind-day/u%1").arg(userId);
}

} // namespace Reminder
