#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "tests/support/storefixture.h"

// Records as the sync tests build them.
namespace kit {

// An item with fixed times, listing the given kinds as JPEG photos.
inline Item item(const QString& id, const QString& title = QString(), const QStringList& kinds = {})
{
    Item it;
    it.id = id;
    it.title = title.isEmpty() ? id : title;
    it.created = 1700000000000;
    it.updated = 1700000000000;
    for (const QString& k : kinds)
        it.blobs.insert(k, QStringLiteral("image/jpeg"));
    return it;
}

// A folder; its name is the id unless given.
inline Folder folder(const QString& id, const QString& name = QString(), const QString& parent = QString())
{
    Folder f;
    f.id = id;
    f.name = name.isEmpty() ? id : name;
    f.parentId = parent;
    return f;
}

// The server's form of an item: the record with its "blobs".
inline QJsonObject itemJson(const Item& it)
{
    return Store::recordJson(it);
}

// Bytes that read as a JPEG and differ by tag.
inline QByteArray jpeg(const QByteArray& tag)
{
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + tag;
}

} // namespace kit
