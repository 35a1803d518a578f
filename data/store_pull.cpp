#include "data/store.h"

#include <QDir>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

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

bool sameKinds(const QSet<QString>& held, const QMap<QString, QString>& listed)
{
    if (held.size() != listed.size())
        return false;
    for (auto b = listed.begin(); b != listed.end(); ++b) {
        if (!held.contains(b.key()))
            return false;
    }
    return true;
}

} // namespace

Store::ServerList Store::readList(const QJsonObject& reply)
{
    ServerList l;
    l.notebook = isNotebook(reply);
    const QJsonArray items = reply.value(QStringLiteral("items")).toArray();
    l.items.reserve(items.size());
    for (const QJsonValue& v : items) {
        Item it = Item::fromJson(v.toObject());
        if (!it.id.isEmpty())
            l.items.append(std::move(it));
    }
    for (const QJsonValue& v : reply.value(QStringLiteral("folders")).toArray()) {
        Folder f = Folder::fromJson(v.toObject());
        if (!f.id.isEmpty())
            l.folders.append(std::move(f));
    }
    l.settings = reply.value(QStringLiteral("settings"));
    return l;
}

Store::ServerList Store::readListBody(const QByteArray& body, const QString& blobDir)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    ServerList l = readList(err.error == QJsonParseError::NoError ? doc.object() : QJsonObject());
    if (l.notebook && !blobDir.isEmpty()) {
        l.files = QDir(blobDir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
        l.listed = true;
    }
    return l;
}

void Store::pull()
{
    pullPending = false;
    const QPointer<Store> self(this);
    const quint64 gen = session();
    // The notebook is read on a worker thread: on a large one the GUI thread only
    // merges records that are ready.
    Api::I().getRaw(QStringLiteral("list"), [self, gen](const ApiResult& r) {
        if (!self || self->session() != gen)
            return; // an answer for an ended session
        Store& s = *self;
        if (!s.loaded()) {
            s.busy = false;
            return;
        }
        if (r.ok) {
            auto* reading = new QFutureWatcher<ServerList>(self);
            connect(reading, &QFutureWatcher<ServerList>::finished, self, [self, gen, reading] {
                reading->deleteLater();
                if (!self || self->session() != gen)
                    return;
                self->busy = false;
                if (!self->loaded())
                    return;
                ServerList l = reading->result();
                self->listRead(l);
            });
            reading->setFuture(QtConcurrent::run(&Store::readListBody, r.body, s.blobDir()));
            return;
        }
        s.busy = false;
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

void Store::listRead(ServerList& l)
{
    if (!l.notebook) {
        setSync(Error, T("서버의 노트를 읽을 수 없어요"));
        return;
    }
    QSet<QString> files;
    if (l.listed)
        files = QSet<QString>(l.files.cbegin(), l.files.cend());
    mergeServer(l);
    lastPull = nowMs();
    backoff = BACKOFF_START;
    persist();
    emit changed();
    step();
    clearBlobCooldown(); // photos that failed before are tried again now
    if (l.listed)
        prefetch(files);
    else
        prefetch();
}

void Store::mergeList(const QJsonObject& reply)
{
    ServerList l = readList(reply);
    mergeServer(l);
}

void Store::mergeServer(ServerList& list)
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
    merged.reserve(list.items.size() + pend.items.size());
    kinds.reserve(list.items.size());
    seen.reserve(list.items.size());
    for (Item& srv : list.items) {
        const QString id = srv.id;
        QSet<QString>& k = kinds[id];
        // Mostly the server holds what it held before: that set is shared, not rebuilt.
        const auto known = serverKinds.constFind(id);
        if (known != serverKinds.cend() && sameKinds(*known, srv.blobs)) {
            k = *known;
        } else {
            k.clear();
            for (auto b = srv.blobs.begin(); b != srv.blobs.end(); ++b)
                k.insert(b.key());
        }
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
    // The lists replaced are let go of on the pool: on a large notebook freeing them
    // would hold up the GUI thread for longer than the merge itself.
    QThreadPool::globalInstance()->start([a = std::exchange(items, std::move(merged)),
                                          b = std::exchange(serverKinds, std::move(kinds)),
                                          c = std::move(list.items)] {});
    unindex();

    // Folders.
    QHash<QString, qsizetype> localFolders;
    for (qsizetype i = folders.size() - 1; i >= 0; --i)
        localFolders.insert(folders[i].id, i);
    QList<Folder> mergedFolders;
    QSet<QString> onServer;
    QSet<QString> seenFolders;
    for (Folder& srv : list.folders) {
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
    const QJsonValue& sv = list.settings;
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
    const QStringList files = list.listed ? list.files
                                          : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& name : files) {
        if (name.endsWith(QLatin1String(".part")))
            continue;
        const qsizetype cut = name.lastIndexOf(QLatin1Char('_'));
        if (!ids.contains(cut < 0 ? QString() : name.left(cut)))
            m_afterSave.append({StateWriter::Step::Remove, QString(), dir + QLatin1Char('/') + name});
    }
}
