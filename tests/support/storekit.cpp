/*
 * Builds the users, items and files that tests feed to a Store. An item made here goes through
 * itemJson to become one JSON object, and the file helpers report failure by their return value
 * alone.
 */
#include "tests/support/storekit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/store.h"

namespace kit {

User user(qint64 id)
{
    User u;
    u.id = id;
    u.name = QStringLiteral("user%1").arg(id);
    u.verified = true;
    return u;
}

void open(Store& s, qint64 id)
{
    s.applyUser(user(id));
    s.load();
}

Item item(const QString& id, const QString& title, const QStringList& kinds)
{
    Item it;
    it.id = id;
    // An empty title falls back to the id: item("a", "", {"img"}) is titled "a" and lists "img" as
    // image/jpeg.
    it.title = title.isEmpty() ? id : title;
    it.created = 1700000000000;
    it.updated = 1700000000000;
    for (const QString& k : kinds)
        it.blobs.insert(k, QStringLiteral("image/jpeg"));
    return it;
}

QJsonObject itemJson(const Item& it)
{
    QJsonObject o = it.toMeta();
    QJsonObject b;
    for (auto k = it.blobs.begin(); k != it.blobs.end(); ++k)
        b.insert(k.key(), k.value());
    o.insert(QStringLiteral("blobs"), b);
    return o;
}

QByteArray jpeg(const QByteArray& tag)
{
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + tag;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that can't be opened gives the same empty result as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // Opening for writing creates the file but not its folders, so they are made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace kit
