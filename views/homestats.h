#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "data/models.h"
#include "views/activity.h"

// What the dashboard shows, computed from the notebook on every rebuild. Widget-free
// so the figures can be checked and timed without a window.
namespace HomeStats {

// a * 100 / b rounded half away from zero; b must be positive.
int pct(double a, double b);

struct Figures
{
    Activity activity;
    int goal = 1;       // the daily goal, at least 1
    QList<Item> due;    // items due now, in store order
    int total = 0;      // items in the notebook
    int today = 0;      // review answers today
    int week = 0;       // answers over the last 7 days, today included
    int lastWeek = 0;   // answers over the 7 days before those
    int answered = 0;   // answers over the last 30 days
    int correct = 0;    // right answers among them
    int mastered = 0;
    int tomorrow = 0;   // unmastered items scheduled for tomorrow
};

Figures compute(const QList<Item>& items, const Settings& settings);

// Column spans of the 12-column grid at a window width.
struct Spans
{
    int tile, calendar, upcoming, analysis;
};
Spans spans(int width);
int calendarWeeks(int width);
int worstColumns(int width);

// Reviews coming up: index 0 today (overdue included) to 6 six days ahead.
QList<int> forecast(const QList<Item>& items);

struct Subject
{
    QString name;
    int fresh = 0, learning = 0, mastered = 0, total = 0;
};
// Weakest first (mastered share, then the larger subject), at most 8.
QList<Subject> subjects(const QList<Item>& items);

// Error types of unmastered items, most frequent first, at most 7.
QList<QPair<QString, int>> mistakes(const QList<Item>& items);

// Unmastered items answered wrong, most often first, then latest review; at most 6.
QList<Item> repeated(const QList<Item>& items);

} // namespace HomeStats
