#include "views/activity.h"

#include <QDate>
#include <QDateTime>
#include <QSet>

#include <algorithm>

#include "data/models.h"
#include "data/store.h"

namespace {

// Calls f(day key, number of times) once for each local day the times fall on.
template <typename F>
void perDay(QList<qint64>& times, F f)
{
    std::sort(times.begin(), times.end());
    QString key;
    qint64 next = 0; // where the current day ends
    int run = 0;
    for (const qint64 t : times) {
        if (run == 0 || t >= next) {
            if (run > 0)
                f(key, run);
            const QDate d = QDateTime::fromMSecsSinceEpoch(t).date();
            key = d.toString(QStringLiteral("yyyy-MM-dd"));
            next = d.addDays(1).startOfDay().toMSecsSinceEpoch();
            if (next <= t) // a day the zone rules cannot bound: convert the next time anew
                next = t + 1;
            run = 0;
        }
        ++run;
    }
    if (run > 0)
        f(key, run);
}

// The date of a "yyyy-MM-dd" key, read by hand (QDate::fromString is slow for the
// thousand keys of a few years); invalid for anything else.
QDate parseKey(const QString& k)
{
    if (k.size() != 10 || k[4] != QLatin1Char('-') || k[7] != QLatin1Char('-'))
        return {};
    int v[3] = {0, 0, 0};
    const int from[3] = {0, 5, 8}, len[3] = {4, 2, 2};
    for (int f = 0; f < 3; ++f) {
        for (int i = from[f]; i < from[f] + len[f]; ++i) {
            const char16_t c = k[i].unicode();
            if (c < u'0' || c > u'9')
                return {};
            v[f] = v[f] * 10 + (c - u'0');
        }
    }
    return QDate(v[0], v[1], v[2]);
}

} // namespace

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

    // Converting a time to its local date is the costly step, and most days hold many
    // times: sorted, each day is converted once and its times counted together. The
    // rules below do not depend on the order of the items.
    QList<qint64> created, reviewed;
    created.reserve(items.size());
    for (const Item& it : items) {
        created.append(it.created);
        if (it.lastReview != 0)
            reviewed.append(it.lastReview);
    }
    perDay(created, [&a](const QString& key, int n) { a.added[key] += n; });
    perDay(reviewed, [&a](const QString& key, int) {
        int& r = a.reviews[key];
        if (r <= 0)
            r = 1; // reviewed that day, though the day map lost the count
    });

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
        const QDate day = parseKey(d);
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
