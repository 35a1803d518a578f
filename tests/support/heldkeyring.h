#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "data/tokenvault.h"

// A keyring whose writes wait for the test, as they wait while the Secret Service asks
// the user to create or unlock a keyring: answer() gives the oldest waiting write its
// answer. Removals queue behind waiting writes, as the real store's do.
class HeldKeyring : public SecretStore
{
public:
    void write(const QString& key, const QByteArray& secret, std::function<void(bool)> done) override
    {
        ops.append({key, secret, std::move(done), true});
    }

    std::optional<QByteArray> read(const QString& key) override
    {
        if (!entries.contains(key))
            return std::nullopt;
        return entries.value(key);
    }

    void remove(const QString& key) override
    {
        if (ops.isEmpty())
            entries.remove(key);
        else
            ops.append({key, {}, {}, false});
    }

    int waiting() const
    {
        int n = 0;
        for (const Op& op : ops)
            n += op.write;
        return n;
    }

    // Answers the oldest waiting write (stored when yes), then runs the removals
    // queued behind it. False when no write waits.
    bool answer(bool yes)
    {
        if (ops.isEmpty() || !ops.first().write)
            return false;
        const Op op = ops.takeFirst();
        if (yes)
            entries.insert(op.key, op.secret);
        if (op.done)
            op.done(yes);
        while (!ops.isEmpty() && !ops.first().write)
            entries.remove(ops.takeFirst().key);
        return true;
    }

    QHash<QString, QByteArray> entries;

private:
    struct Op
    {
        QString key;
        QByteArray secret;
        std::function<void(bool)> done;
        bool write;
    };
    QList<Op> ops;
};
