#include "data/store.h"

#include <QCollator>
#include <QDir>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>

#include "app/i18n.h"

// Queries of the notebook and every local change of items, folders and settings.
// Edits change the model at once and queue the server operation; the network
// never holds up the user.

namespace {

// Folder names sort the way people read them: "2" before "10". Built once, in the
// language of the moment it is first needed.
const QCollator& collator()
{
    static const QCollator c = [] {
        QCollator k{QLocale(I18n::code())};
        k.setNumericMode(true);
        return k;
    }();
    return c;
}

// Photo bytes carry no type with them: look at the first bytes.
QString sniffMime(const QByteArray& bytes)
{
    const QByteArray b = bytes.left(16);
    if (b.startsWith("\xFF\xD8"))
        return QStringLiteral("image/jpeg");
    if (b.startsWith("\x89PNG"))
        return QStringLiteral("image/png");
    if (b.size() >= 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    if (b.startsWith("GIF8"))
        return QStringLiteral("image/gif");
    return QStringLiteral("image/jpeg");
}

QStringList withItemValues(QStringList list, const QList<Item>& items, QString Item::*field)
{
    QSet<QString> seen(list.begin(), list.end());
    for (const Item& it : items) {
        const QString& v = it.*field;
        if (!v.isEmpty() && !seen.contains(v)) {
            seen.insert(v);
            list.append(v);
        }
    }
    list.removeDuplicates();
    return list;
}

} // namespace

Item* Store::item(const QString& id)
{
    for (Item& it : items) {
        if (it.id == id)
            return &it;
    }
    return nullptr;
}

Folder* Store::folder(const QString& id)
{
    if (id.isEmpty())
        return nullptr;
    for (Folder& f : folders) {
        if (f.id == id)
            return &f;
    }
    return nullptr;
}

QList<Folder*> Store::kids(const QString& parent)
{
    QList<Folder*> out;
    for (Folder& f : folders) {
        if (f.parentId == parent)
            out.append(&f);
    }
    const QCollator& c = collator();
    std::sort(out.begin(), out.end(), [&c](const Folder* a, const Folder* b) { return c.compare(a->name, b->name) < 0; });
    return out;
}

QSet<QString> Store::descendants(const QString& id) const
{
    // Passes over the list until one adds nothing; ids already taken are never taken
    // again, so a cycle ends the walk.
    QSet<QString> out{id};
    for (bool added = true; added;) {
        added = false;
        for (const Folder& f : folders) {
            if (!f.parentId.isEmpty() && out.contains(f.parentId) && !out.contains(f.id)) {
                out.insert(f.id);
                added = true;
            }
        }
    }
    return out;
}

QStringList Store::folderNames(const QString& id) const
{
    constexpr int MAX_NAMES = 100; // ends a walk around a cycle
    auto find = [this](const QString& fid) -> const Folder* {
        if (fid.isEmpty())
            return nullptr;
        for (const Folder& f : folders) {
            if (f.id == fid)
                return &f;
        }
        return nullptr;
    };
    QStringList names;
    for (const Folder* f = find(id); f && names.size() < MAX_NAMES; f = find(f->parentId))
        names.prepend(f->name);
    return names;
}

QString Store::folderPath(const QString& id) const
{
    return folderNames(id).join(QStringLiteral(" / "));
}

QStringList Store::subjects() const
{
    return withItemValues(settings.subjects, items, &Item::subject);
}

QStringList Store::errTypes() const
{
    return withItemValues(settings.errTypes, items, &Item::errType);
}

int Store::dueCount() const
{
    return static_cast<int>(std::count_if(items.begin(), items.end(), [](const Item& it) { return it.isDue(); }));
}

QStringList Store::saveItem(Item it, bool touch, const QMap<QString, QByteArray>& blobs)
{
    if (touch)
        it.updated = nowMs();
    if (it.created == 0)
        it.created = it.updated;

    const QString dir = blobDir();
    if (!dir.isEmpty())
        QDir().mkpath(dir);

    QSet<QString> up;
    QStringList failedKinds;
    for (auto b = blobs.begin(); b != blobs.end(); ++b) {
        const QString& kind = b.key();
        const QByteArray& bytes = b.value();
        if (bytes.isEmpty())
            continue;
        const QString path = blobFile(it.id, kind);
        if (path.isEmpty()) // an id that names no file, or no session
            continue;
        QSaveFile f(path);
        if (!(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit())) {
            // The new photo is lost; an older file left in place must not pass for it
            // (nor be uploaded as it), so the kind falls back to what the server holds.
            dropBlobs(it.id, {kind});
            failedKinds.append(kind);
            continue;
        }
        it.blobs.insert(kind, sniffMime(bytes));
        blobMeta.insert(bkey(it.id, kind), {QByteArray(), it.updated});
        up.insert(kind);
    }

    if (Item* old = item(it.id)) {
        QList<QString> gone;
        for (auto k = old->blobs.begin(); k != old->blobs.end(); ++k) {
            if (!it.blobs.contains(k.key()))
                gone.append(k.key());
        }
        if (!gone.isEmpty())
            dropBlobs(it.id, gone);
        *old = it;
    } else {
        items.append(it);
    }
    touchBlobs(it);
    enqueue(Op{QStringLiteral("item"), it.id, up});
    persist();
    emit changed();
    return failedKinds;
}

void Store::saveItems(const QList<Item>& list)
{
    for (Item copy : list) {
        copy.updated = nowMs();
        if (Item* old = item(copy.id))
            *old = copy;
        else
            items.append(copy);
        touchBlobs(copy);
        enqueue(Op{QStringLiteral("item"), copy.id, {}});
    }
    persist();
    emit changed();
}

void Store::saveFolder(const Folder& f)
{
    bool found = false;
    for (Folder& mine : folders) {
        if (mine.id == f.id) {
            mine = f;
            found = true;
        }
    }
    if (!found)
        folders.append(f);
    enqueue(Op{QStringLiteral("folder"), f.id, {}});
    persist();
    emit changed();
}

void Store::deleteItems(const QList<QString>& ids)
{
    for (const QString& id : ids) {
        items.removeIf([&id](const Item& it) { return it.id == id; });
        dropBlobs(id, KINDS);
        enqueue(Op{QStringLiteral("delItem"), id, {}});
    }
    persist();
    emit changed();
}

void Store::deleteFolders(const QSet<QString>& ids)
{
    folders.removeIf([&ids](const Folder& f) { return ids.contains(f.id); });
    for (const QString& id : ids)
        enqueue(Op{QStringLiteral("delFolder"), id, {}});
    persist();
    emit changed();
}

void Store::saveSettings()
{
    enqueue(Op{QStringLiteral("settings"), QString(), {}});
    persist();
    emit changed();
}
