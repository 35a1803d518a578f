#include "data/store.h"

#include <algorithm>
#include <limits>

// The review ladder: each right answer in a row waits longer, a wrong one starts over.

namespace {

constexpr qint64 DAY_MS = 86400000;

// Counts come from the server and from backups too; one at the top stays there.
void bump(int& n)
{
    if (n < std::numeric_limits<int>::max())
        ++n;
}

} // namespace

void Store::recordReview(Item& item, bool right)
{
    // Days before the next review after the 1st to 5th right answer in a row; every
    // later one waits as long as the 5th.
    static constexpr int INTERVALS[5] = {1, 3, 7, 14, 30};

    bump(item.reviews);
    item.lastReview = nowMs();
    if (right) {
        item.streak = std::max(item.streak, 0);
        bump(item.streak);
        const int s = item.streak;
        const qint64 now = nowMs();
        item.nextReview = now + INTERVALS[std::min(s, 5) - 1] * DAY_MS;
        item.status = s >= 4 ? QStringLiteral("mastered") : QStringLiteral("learning");
    } else {
        bump(item.wrongCount);
        item.streak = 0;
        item.nextReview = nowMs() + DAY_MS;
        item.status = QStringLiteral("learning");
    }
    logActivity(right);
    saveItem(item, true);
}

void Store::logActivity(bool right)
{
    auto& day = settings.act[dayKey(0)];
    bump(day.first);
    if (right)
        bump(day.second);

    // Keys are "yyyy-MM-dd": text order is date order.
    const QString limit = dayKey(400);
    auto& act = settings.act;
    while (!act.isEmpty() && act.firstKey() < limit)
        act.erase(act.begin());

    enqueue(Op{QStringLiteral("settings"), QString(), {}});
    persist();
}
