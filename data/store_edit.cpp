#include "data/store.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

#include "app/i18n.h"
#include "data/savefile.h"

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

void Store::indexItems() const
{
    m_itemAt.clear();
    m_itemAt.reserve(items.size());
    for (qsizetype i = items.size() - 1; i >= 0; --i) // backwards: the first of duplicates wins
        m_itemAt.insert(items.at(i).id, i);
    m_itemsIndexed = items.size();
    m_itemsData = items.constData();
}

void Store::indexFolders() const
{
    m_folderAt.clear();
    m_folderAt.reserve(folders.size());
    for (qsizetype i = folders.size() - 1; i >= 0; --i)
        m_folderAt.insert(folders.at(i).id, i);
    m_foldersIndexed = folders.size();
    m_foldersData = folders.constData();
}

namespace {

// Looks id up in an index of list, rebuilding it once when it proves stale.
template <typename List, typename Build>
qsizetype lookUp(const List& list, const QHash<QString, qsizetype>& index, qsizetype indexed,
                 const void* data, const QString& id, Build build)
{
    if (indexed != list.size() || data != list.constData())
        build();
    for (int pass = 0; pass < 2; ++pass) {
        const auto at = index.constFind(id);
        if (at == index.cend())
            return -1;
        if (*at < list.size() && list.at(*at).id == id)
            return *at;
        build(); // a record was changed in place under its position
    }
    return -1;
}

} // namespace

qsizetype Store::itemPos(const QString& id) const
{
    return lookUp(items, m_itemAt, m_itemsIndexed, m_itemsData, id, [this] { indexItems(); });
}

qsizetype Store::folderPos(const QString& id) const
{
    if (id.isEmpty())
        return -1;
    return lookUp(folders, m_folderAt, m_foldersIndexed, m_foldersData, id, [this] { indexFolders(); });
}

void Store::appendItem(const Item& it)
{
    const bool current = m_itemsIndexed == items.size() && m_itemsData == items.constData();
    items.append(it);
    if (current) {
        m_itemAt.insert(it.id, items.size() - 1); // only new ids reach here
        m_itemsIndexed = items.size();
        m_itemsData = items.constData();
    }
}

Item* Store::item(const QString& id)
{
    const qsizetype at = itemPos(id);
    if (at < 0)
        return nullptr;
    Item* p = &items[at];
    m_itemsData = items.constData(); // a copy made for a pending write leaves the positions as they are
    return p;
}

const Item* Store::item(const QString& id) const
{
    const qsizetype at = itemPos(id);
    return at < 0 ? nullptr : &items.at(at);
}

Folder* Store::folder(const QString& id)
{
    const qsizetype at = folderPos(id);
    if (at < 0)
        return nullptr;
    Folder* p = &folders[at];
    m_foldersData = folders.constData();
    return p;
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
        const qsizetype at = folderPos(fid);
        return at < 0 ? nullptr : &folders.at(at);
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
    QMap<QString, QString> files;
    for (auto b = blobs.begin(); b != blobs.end(); ++b) {
        if (b.value().isEmpty())
            continue;
        const QString path = stagedPath(it.id, b.key());
        if (path.isEmpty()) // an id that names no file, or no session
            continue;
        const bool written = saveWhole(path, b.value());
        if (!written)
            QFile::remove(path);
        files.insert(b.key(), written ? path : QString());
    }
    return saveStaged(std::move(it), touch, files);
}

QStringList Store::saveStaged(Item it, bool touch, const QMap<QString, QString>& files)
{
    if (touch)
        it.updated = nowMs();
    if (it.created == 0)
        it.created = it.updated;

    const Item* before = item(it.id);
    const QMap<QString, QString> oldKinds = before ? before->blobs : QMap<QString, QString>();
    QSet<QString> up;
    QStringList failedKinds;
    QMap<QString, QString> staged;
    for (auto f = files.begin(); f != files.end(); ++f) {
        const QString& kind = f.key();
        const QString target = blobPath(it.id, kind);
        if (target.isEmpty())
            continue;
        // Something other than a file in its place (a folder) would stop it later, after
        // the state had listed it.
        const QFileInfo at(target);
        QFile photo(f.value());
        if (f.value().isEmpty() || (at.exists() && !at.isFile()) || !photo.open(QIODevice::ReadOnly)) {
            // The new photo is lost: the record keeps the photo it had for this kind
            // (or none), so nothing tells the server that one is gone or new.
            if (!f.value().isEmpty())
                QFile::remove(f.value());
            failedKinds.append(kind);
            if (oldKinds.contains(kind))
                it.blobs.insert(kind, oldKinds.value(kind));
            else
                it.blobs.remove(kind);
            continue;
        }
        staged.insert(kind, f.value());
        it.blobs.insert(kind, sniffMime(photo.read(16)));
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
        appendItem(it);
    }
    sealStaged(it, staged);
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
            appendItem(copy);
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

void Store::saveFolders(const QList<Folder>& list)
{
    if (list.isEmpty())
        return;
    QHash<QString, qsizetype> at;
    at.reserve(folders.size() + list.size());
    for (qsizetype i = folders.size() - 1; i >= 0; --i) // the first of duplicates wins
        at.insert(folders.at(i).id, i);
    QList<QString> ids;
    ids.reserve(list.size());
    for (const Folder& f : list) {
        if (const auto mine = at.constFind(f.id); mine != at.cend()) {
            folders[*mine] = f;
        } else {
            at.insert(f.id, folders.size());
            folders.append(f);
        }
        ids.append(f.id);
    }
    enqueueFolders(ids);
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
