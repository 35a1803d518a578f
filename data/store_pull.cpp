#include "data/store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPointer>

#include <algorithm>

#include "app/i18n.h"

// Pull and merge: the server's copy of the notebook is the reference, except for
// records with a change still queued here.

namespace {

struct Pending
{
    QSet<QString> items, itemDels, folders, folderDels;
    bool settings = false;

    void add(const Store::Op& op)
    {
        if (op.type == QLatin1String("item"))
            items.insert(op.id);
        else if (op.type == QLatin1String("delItem"))
            itemDels.insert(op.id);
        else if (op.type == QLatin1String("folder"))
            folders.insert(op.id);
        else if (op.type == QLatin1String("delFolder"))
            folderDels.insert(op.id);
        else if (op.type == QLatin1String("settings"))
            settings = true;
    }
};

// Only a reply that holds both lists is a notebook; anything else must not be merged,
// or the model and its photos would be emptied.
bool isNotebook(const QJsonObject& o)
{
    return o.value(QStringLiteral("items")).isArray() && o.value(QStringLiteral("folders")).isArray();
}

} // namespace

void Store::pull()
{
    pullPending = false;
    const QPointer<Store> self(this);
    const quint64 gen = session();
    Api::I().get(QStringLiteral("list"), [self, gen](const ApiResult& r) {
        if (!self || self->session() != gen)
            return; // an answer for an ended session
        Store& s = *self;
        s.busy = false;
        if (!s.loaded())
            return;

        if (r.ok && isNotebook(r.json)) {
            s.mergeList(r.json);
            s.lastPull = nowMs();
            s.backoff = BACKOFF_START;
            s.persist();
            emit s.changed();
            s.step();
            s.clearBlobCooldown(); // photos that failed before are tried again now
            s.prefetch();
            return;
        }
        if (r.ok) {
            s.setSync(Error, T("서버의 노트를 읽을 수 없어요"));
            return;
        }
        if (r.net) {
            s.setSync(Offline, QString());
            s.pullPending = true;
            s.retryLater();
            return;
        }
        if (r.verify) {
            s.setSync(Error, r.error);
            emit s.needVerify();
            return;
        }
        if (r.status != 401)
            s.setSync(Error, r.error);
    });
}

void Store::mergeList(const QJsonObject& reply)
{
    if (!loaded())
        return; // an empty model that was never read is no notebook to merge into
    Pending pend;
    for (const Op& op : std::as_const(queue))
        pend.add(op);
    if (inflight)
        pend.add(*inflight);

    // Items.
    QHash<QString, qsizetype> local;
    local.reserve(items.size());
    for (qsizetype i = items.size() - 1; i >= 0; --i) // backwards: duplicates map to the first
        local.insert(items[i].id, i);
    QList<Item> merged;
    QHash<QString, QSet<QString>> kinds;
    QSet<QString> seen;
    const QJsonArray serverItems = reply.value(QStringLiteral("items")).toArray();
    merged.reserve(serverItems.size() + pend.items.size());
    kinds.reserve(serverItems.size());
    for (const QJsonValue& v : serverItems) {
        Item srv = Item::fromJson(v.toObject());
        if (srv.id.isEmpty())
            continue;
        const QString id = srv.id;
        QSet<QString>& k = kinds[id];
        k.clear();
        for (auto b = srv.blobs.begin(); b != srv.blobs.end(); ++b)
            k.insert(b.key());
        if (pend.itemDels.contains(id))
            continue; // deleted here; the deletion is on its way
        seen.insert(id);
        const auto at = local.constFind(id);
        if (at == local.cend()) {
            merged.append(std::move(srv));
        } else if (pend.items.contains(id)) {
            merged.append(items[*at]);
        } else {
            QList<QString> gone;
            for (auto b = items[*at].blobs.begin(); b != items[*at].blobs.end(); ++b) {
                if (!srv.blobs.contains(b.key()))
                    gone.append(b.key());
            }
            if (!gone.isEmpty())
                dropBlobs(id, gone);
            merged.append(std::move(srv));
        }
    }
    for (const Item& it : std::as_const(items)) {
        if (seen.contains(it.id))
            continue;
        if (pend.items.contains(it.id)) {
            merged.append(it); // created here, not on the server yet
            seen.insert(it.id);
        } else {
            dropBlobs(it.id, KINDS); // deleted elsewhere
        }
    }
    items = std::move(merged);
    serverKinds = std::move(kinds);

    // Folders.
    QHash<QString, qsizetype> localFolders;
    for (qsizetype i = folders.size() - 1; i >= 0; --i)
        localFolders.insert(folders[i].id, i);
    QList<Folder> mergedFolders;
    QSet<QString> onServer;
    QSet<QString> seenFolders;
    for (const QJsonValue& v : reply.value(QStringLiteral("folders")).toArray()) {
        Folder srv = Folder::fromJson(v.toObject());
        if (srv.id.isEmpty())
            continue;
        onServer.insert(srv.id);
        if (pend.folderDels.contains(srv.id))
            continue;
        seenFolders.insert(srv.id);
        const auto at = localFolders.constFind(srv.id);
        if (at != localFolders.cend() && pend.folders.contains(srv.id))
            mergedFolders.append(folders[*at]);
        else
            mergedFolders.append(std::move(srv));
    }
    for (const Folder& f : std::as_const(folders)) {
        if (!seenFolders.contains(f.id) && pend.folders.contains(f.id)) {
            mergedFolders.append(f);
            seenFolders.insert(f.id);
        }
    }
    folders = std::move(mergedFolders);
    serverFolders = std::move(onServer);

    // Settings.
    const QJsonValue sv = reply.value(QStringLiteral("settings"));
    settingsOnServer = sv.isObject();
    if (sv.isObject()) {
        const Settings srv = Settings::fromJson(sv.toObject(), true);
        if (pend.settings) {
            // Only the day counts meet: each keeps the larger of both counts.
            for (auto d = srv.act.begin(); d != srv.act.end(); ++d) {
                QPair<int, int>& mine = settings.act[d.key()];
                mine.first = std::max(mine.first, d.value().first);
                mine.second = std::max(mine.second, d.value().second);
            }
        } else {
            settings = srv;
        }
    } else if (!pend.settings && settings.toJson() != Settings::defaults().toJson()) {
        enqueue(Op{QStringLiteral("settings"), QString(), {}});
    }

    // ETags of photos whose record is gone: nothing would ever remove them.
    QSet<QString> ids;
    ids.reserve(items.size());
    for (const Item& it : std::as_const(items))
        ids.insert(it.id);
    for (auto m = blobMeta.begin(); m != blobMeta.end();) {
        const qsizetype cut = m.key().lastIndexOf(QLatin1Char('_'));
        if (cut < 0 || !ids.contains(m.key().left(cut)))
            m = blobMeta.erase(m);
        else
            ++m;
    }

    // Photo files of items that are gone; downloads still being written are left alone.
    // Not in a session whose state.json was unreadable: the photos of the notebook it
    // held are not orphans. The files go once the merged state is on disk.
    const QString dir = blobDir();
    if (dir.isEmpty() || unreadState())
        return;
    const QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& name : files) {
        if (name.endsWith(QLatin1String(".part")))
            continue;
        const qsizetype cut = name.lastIndexOf(QLatin1Char('_'));
        if (!ids.contains(cut < 0 ? QString() : name.left(cut)))
            m_afterSave.append({StateWriter::Step::Remove, QString(), dir + QLatin1Char('/') + name});
    }
}
