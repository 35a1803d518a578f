#pragma once

#include <QDateTime>
#include <QString>

// The daily review reminder, apart from the window: when it is due, and when to
// look again.
namespace Reminder {

// "H:mm" or "HH:mm"; anything else is 19:00.
QTime parseTime(const QString& text);

struct Plan
{
    bool due = false;  // the reminder should show now (if something is shown, mark the day)
    qint64 waitMs = 0; // when to check again; 0 = never (the reminder is off)
};

// lastDay is the day key on which this user was last reminded; dueCount how many
// items are due now.
Plan plan(const QDateTime& now, bool on, const QString& time, const QString& lastDay, int dueCount);

// The settings key of the day a user was last reminded: one per user, so a second
// user signing in on the same day is reminded too.
QString dayKeyName(qint64 userId);

} // namespace Reminder
