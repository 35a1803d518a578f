#include "views/activity.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QTime>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "data/models.h"
#include "data/store.h"

namespace {

constexpr qint64 DAY_MS = 86400000;

// "yyyy-MM-dd", written by hand for the years of four digits (QDate::toString parses
// its pattern anew on every call).
QString keyOf(const QDate& d)
{
    const int y = d.year(), m = d.month(), day = d.day();
    if (y < 1000 || y > 9999)
        return d.toString(QStringLiteral("yyyy-MM-dd"));
    const char16_t k[10] = {char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10), char16_t(u'0' + y / 10 % 10),
                            char16_t(u'0' + y % 10),   u'-', char16_t(u'0' + m / 10), char16_t(u'0' + m % 10), u'-',
                            char16_t(u'0' + day / 10), char16_t(u'0' + day % 10)};
    return QString(reinterpret_cast<const QChar*>(k), 10);
}

qint64 epochDay(const QDate& date)
{
    return date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
}

// The offset from UTC (seconds) of a local time made from t: its wall clock read as UTC,
// less t. (QDateTime::offsetFromUtc converts back through the zone rules.)
int offsetOf(const QDateTime& local, qint64 t)
{
    return int((epochDay(local.date()) * DAY_MS + local.time().msecsSinceStartOfDay() - t) / 1000);
}

// Where the local date begins, and the offset from UTC in force there. The guess is
// midnight at the offset off; one conversion proves it, and only a change of offset on
// the way asks the zone rules.
std::pair<qint64, int> midnight(const QDate& date, int off)
{
    const qint64 guess = epochDay(date) * DAY_MS - qint64(off) * 1000;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(guess);
    if (at.date() == date && at.time() == QTime(0, 0))
        return {guess, offsetOf(at, guess)};
    const qint64 start = date.startOfDay().toMSecsSinceEpoch();
    return {start, offsetOf(QDateTime::fromMSecsSinceEpoch(start), start)};
}

struct Span
{
    qint64 start, end; // UTC milliseconds, end excluded
    QString key;
};

// The local days met so far as spans of time with their keys, for the zone named in TZ
// when they were found (the C library reads its zone rules again only when TZ changes):
// a day is bounded through the zone rules once, not on every computation, and the
// dashboard computes its figures on every change of the notebook.
class DaySpans
{
public:
    // Forgets every span when the zone changed.
    void check()
    {
        const QByteArray tz = qgetenv("TZ");
        if (tz != m_tz || m_spans.size() > 100000) {
            m_spans.clear();
            m_tz = tz;
        }
    }

    // The day t falls on; one millisecond long, and not kept, for a day the zone rules
    // cannot bound.
    Span of(qint64 t)
    {
        const auto at = std::upper_bound(m_spans.begin(), m_spans.end(), t,
                                         [](qint64 v, const Span& s) { return v < s.start; });
        if (at != m_spans.begin() && t < std::prev(at)->end)
            return *std::prev(at);
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(t);
        const QDate day = local.date();
        const auto start = midnight(day, offsetOf(local, t));
        const auto end = midnight(day.addDays(1), start.second);
        const Span s{start.first, end.first, keyOf(day)};
        const bool fits = (at == m_spans.begin() || std::prev(at)->end <= s.start) && (at == m_spans.end() || s.end <= at->start);
        if (s.start > t || s.end <= t || !fits)
            return {t, t + 1, s.key};
        m_spans.insert(at, s);
        return s;
    }

private:
    QByteArray m_tz;
    std::vector<Span> m_spans; // by start, apart
};

// Calls f(day key, number of times) once for each local day the times fall on.
template <typename F>
void perDay(QList<qint64>& times, F f)
{
    thread_local DaySpans days;
    days.check();
    std::sort(times.begin(), times.end());
    Span day{0, 0, QString()};
    int run = 0;
    for (const qint64 t : times) {
        if (run == 0 || t >= day.end) {
            if (run > 0)
                f(day.key, run);
            day = days.of(t);
            run = 0;
        }
        ++run;
    }
    if (run > 0)
        f(day.key, run);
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
    auto key = [&today](int i) { return keyOf(today.addDays(-i)); };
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
