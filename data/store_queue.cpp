#include "data/store.h"

// Operation queue and sender. Only what the session and the timers call is here so
// far; sending comes with the queue itself.

void Store::setSync(Sync s, const QString& msg)
{
    syncState = s;
    syncMessage = msg;
    emit syncChanged();
}

// Placeholder until the sender exists: nothing is sent and nothing changes.
void Store::syncNow(bool full)
{
    Q_UNUSED(full);
}

// Placeholder until the sender exists: nothing is sent and nothing changes.
void Store::step()
{
}

// Placeholder until the sender exists: the operation is only noted, never folded.
void Store::enqueue(const Op& op)
{
    queue.append(op);
    emit syncChanged();
}
