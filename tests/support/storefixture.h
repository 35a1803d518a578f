#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <memory>

#include "data/store.h"
#include "data/tokenvault.h"

// Tokens go to an in-memory keyring, never the machine's own.
inline void memoryKeyring()
{
    Api::I().setVault(std::make_unique<PadVault>(std::make_unique<MemorySecretStore>()));
}

// Removes every user's local data folder.
inline void clearUserData()
{
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
}

// A verified user with that id.
inline User testUser(qint64 id)
{
    User u;
    u.id = id;
    u.name = QStringLiteral("user%1").arg(id);
    u.verified = true;
    return u;
}

// A store signed in as id whose state has been read (an empty one without a file).
inline void openStore(Store& s, qint64 id)
{
    s.applyUser(testUser(id));
    s.load();
}

// The store signed in as id over an empty notebook: no items, default settings,
// nothing queued.
inline void emptyNotebook(qint64 id)
{
    Store& s = Store::I();
    openStore(s, id);
    s.items.clear();
    s.settings = Settings::defaults();
    s.queue.clear();
}

// Signed out, and no user's local data left behind.
inline void endNotebook()
{
    Store::I().dropSession();
    clearUserData();
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The operations of one type (and id, when given) in the store's queue.
inline int queued(const Store& s, const QString& type, const QString& id = QString())
{
    int n = 0;
    for (const Store::Op& op : s.queue)
        n += op.type == type && (id.isNull() || op.id == id);
    return n;
}
