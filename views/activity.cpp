#include "views/activity.h"

#include <QDate>
#include <QSet>

#include <algorithm>

#include "data/models.h"
#include "data/store.h"

Activity Activity::compute()
{
    const Store& s = Store::I();
    return compute(s.settings.act, s.items);
}

Activity Activity::compute(const QMap<QString, QPair<int, int>>& act, const QList<Item>& items)
{
    Activity a;
    a.reviews.reserve(act.size());
    for (auto it = act.cbegin(); it != act.cend(); ++it)
        a.reviews.insert(it.key(), it.value().first);

    // Formatting a local date is the costly step; items are often made or reviewed on
    // the same day, so the last key is reused for the same day's milliseconds.
    struct DayCache
    {
        qint64 from = 1, to = 0;
        QString key;
        const QString& operator()(qint64 t)
        {
            if (t < from || t >= to) {
                const QDateTime dt = QDateTime::fromMSecsSinceEpoch(t);
                const QDate d = dt.date();
                key = d.toString(QStringLiteral("yyyy-MM-dd"));
                from = d.startOfDay().toMSecsSinceEpoch();
                to = d.addDays(1).startOfDay().toMSecsSinceEpoch();
                if (t < from || t >= to) // a day the zone rules cannot bound: no reuse
                    from = 1, to = 0;
            }
            return key;
        }
    } created, reviewed;

    for (const Item& it : items) {
        a.added[created(it.created)] += 1;
        if (it.lastReview != 0) {
            int& r = a.reviews[reviewed(it.lastReview)];
            if (r <= 0)
                r = 1; // reviewed that day, though the day map lost the count
        }
    }

    const QDate today = QDate::currentDate();
    auto key = [&today](int i) { return today.addDays(-i).toString(QStringLiteral("yyyy-MM-dd")); };
    // Nothing yet today does not break the streak; a missed yesterday does.
    int i = a.n(key(0)) > 0 ? 0 : 1;
    while (a.n(key(i)) > 0) {
        ++a.streak;
        ++i;
    }

    QSet<QString> days;
    days.reserve(a.reviews.size() + a.added.size());
    for (auto it = a.reviews.cbegin(); it != a.reviews.cend(); ++it)
        days.insert(it.key());
    for (auto it = a.added.cbegin(); it != a.added.cend(); ++it)
        days.insert(it.key());
    QList<QString> active;
    active.reserve(days.size());
    for (const QString& d : days) {
        if (a.n(d) > 0)
            active.append(d);
    }
    std::sort(active.begin(), active.end()); // "yyyy-MM-dd": text order is date order
    int run = 0;
    QDate prev;
    for (const QString& d : active) {
        const QDate day = QDate::fromString(d, QStringLiteral("yyyy-MM-dd"));
        run = prev.isValid() && day.isValid() && prev.daysTo(day) == 1 ? run + 1 : 1;
        prev = day;
        a.best = std::max(a.best, run);
    }
    a.best = std::max(a.best, a.streak);
    return a;
}

int Activity::n(const QString& day) const
{
    return reviews.value(day, 0) + added.value(day, 0);
}
