/*
 * Turns the notebook's items and the stored review answers into the dashboard's figures, keeping
 * no state between calls. compute() gathers the headline numbers; the other functions group, sort
 * and cut lists for single panels, or turn a window width into layout sizes. Days ahead are judged
 * by Ahead, which reads the date once when it is made, so an instance is good for that day only
 * and is made anew in each call that needs it.
 */
#include "views/homestats.h"

#include <QDate>
#include <QDateTime>
#include <QMap>

#include <algorithm>
#include <cmath>

#include "app/i18n.h"

namespace {

// Where today and the next seven local days begin, so an item's days ahead are found
// by comparing times instead of converting each one to a date.
struct Ahead
{
    // Nine starts bound eight whole days, as day 7 ends where day 8 begins. They come from the
    // calendar, so a day of 23 or 25 hours at a clock change is still placed right.
    qint64 start[9];
    Ahead()
    {
        const QDate today = QDate::currentDate();
        for (int k = 0; k < 9; ++k)
            start[k] = today.addDays(k).startOfDay().toMSecsSinceEpoch();
    }
    // Days from today to the local date of t: 0 to 7, -1 before today, 8 later.
    int operator()(qint64 t) const
    {
        if (t < start[0])
            return -1;
        for (int k = 0; k < 8; ++k) {
            if (t < start[k + 1])
                return k;
        }
        return 8;
    }
};

} // namespace

namespace HomeStats {

int pct(double a, double b)
{
    return int(std::lround(a * 100.0 / b));
}

Figures compute(const QList<Item>& items, const Settings& settings)
{
    Figures f;
    f.activity = Activity::compute(settings.act, items);
    // Kept at 1 or more because the goal ring divides by it.
    f.goal = std::max(1, settings.goal);
    f.total = int(items.size());
    const Ahead ahead;
    for (const Item& it : items) {
        const bool mastered = it.status == QLatin1String("mastered");
        if (it.isDue())
            f.due.append(it);
        f.mastered += mastered;
        if (!mastered && it.nextReview != 0 && ahead(it.nextReview) == 1)
            ++f.tomorrow;
    }
    // An entry holds the answers of a day and, second, the right ones; days without an entry add
    // nothing. An answer from 10 days ago counts in lastWeek and answered, but not in week.
    for (int i = 0; i < 30; ++i) {
        const auto day = settings.act.constFind(dayKey(i));
        if (day == settings.act.cend())
            continue;
        if (i == 0)
            f.today = day->first;
        if (i < 7)
            f.week += day->first;
        else if (i < 14)
            f.lastWeek += day->first;
        f.answered += day->first;
        f.correct += day->second;
    }
    return f;
}

Spans spans(int width)
{
    // The spans fill rows of 12 in the order the cards are placed: four tiles of 3, then 8 + 4,
    // then 6 + 6. A change to one number has to keep these sums.
    if (width >= 1350)
        return {3, 8, 4, 6};
    if (width >= 1050)
        return {6, 12, 12, 6};
    return {6, 12, 12, 12};
}

int calendarWeeks(int width)
{
    return width < 1000 ? 17 : width < 1500 ? 22 : 26;
}

int worstColumns(int width)
{
    if (width > 1500)
        return 4;
    // Gives two to four columns: 892 makes 540 / 270 = 2, 1162 makes 3, and 1500 makes 1148 / 270,
    // cut to 4.
    if (width >= 892)
        return (width - 352) / 270;
    return 1;
}

QList<int> forecast(const QList<Item>& items)
{
    QList<int> counts(7, 0);
    const Ahead ahead;
    for (const Item& it : items) {
        if (it.status == QLatin1String("mastered"))
            continue;
        // isDue() is asked first because ahead() gives -1 for an item overdue since an earlier
        // day, which would drop it from the count.
        const int i = it.isDue() ? 0 : ahead(it.nextReview);
        if (i >= 0 && i <= 6)
            ++counts[i];
    }
    return counts;
}

QList<Subject> subjects(const QList<Item>& items)
{
    QMap<QString, Subject> by;
    const QString none = T(QStringLiteral("(미지정)"));
    for (const Item& it : items) {
        const QString key = it.subject.isEmpty() ? none : it.subject;
        Subject& s = by[key];
        s.name = key;
        ++s.total;
        if (it.status == QLatin1String("mastered"))
            ++s.mastered;
        else if (it.status == QLatin1String("learning"))
            ++s.learning;
        else
            ++s.fresh;
    }
    QList<Subject> list = by.values();
    // Ties keep the name order of the map, as the sort is stable. For 1 of 3 and 2 of 6 both
    // products are 6, so the subject with 6 items goes first.
    std::stable_sort(list.begin(), list.end(), [](const Subject& a, const Subject& b) {
        // Compared as products, so equal ratios are equal exactly.
        const qint64 l = qint64(a.mastered) * b.total, r = qint64(b.mastered) * a.total;
        return l != r ? l < r : a.total > b.total;
    });
    if (list.size() > 8)
        list.resize(8);
    return list;
}

QList<QPair<QString, int>> mistakes(const QList<Item>& items)
{
    QMap<QString, int> by;
    for (const Item& it : items) {
        if (it.status != QLatin1String("mastered") && !it.errType.isEmpty())
            ++by[it.errType];
    }
    QList<QPair<QString, int>> list;
    list.reserve(by.size());
    for (auto it = by.cbegin(); it != by.cend(); ++it)
        list.append({it.key(), it.value()});
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (list.size() > 7)
        list.resize(7);
    return list;
}

QList<Item> repeated(const QList<Item>& items)
{
    // Pointers are sorted, so that just the items kept are copied. They stay valid because items
    // does not change here.
    QList<const Item*> hits;
    for (const Item& it : items) {
        if (it.wrongCount > 0 && it.status != QLatin1String("mastered"))
            hits.append(&it);
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Item* a, const Item* b) {
        return a->wrongCount != b->wrongCount ? a->wrongCount > b->wrongCount : a->lastReview > b->lastReview;
    });
    QList<Item> list;
    for (int i = 0; i < hits.size() && i < 6; ++i)
        list.append(*hits[i]);
    return list;
}

} // namespace HomeStats
