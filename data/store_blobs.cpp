#include "data/store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <utility>

#include "data/savefile.h"

// The photo cache: one file per item and kind under blobs/, downloaded on demand or
// in the background, revalidated with its ETag, announced through blobReady.

namespace {

constexpr int MAX_PREFETCH = 4; // background downloads at a time
constexpr int MAX_ID = 64;

} // namespace

bool Store::safeId(const QString& id)
{
    if (id.isEmpty() || id.size() > MAX_ID || id.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : id) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

namespace {

// A directory or anything else in the way is no photo.
bool isFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

QString Store::bkey(const QString& id, const QString& kind)
{
    return id + QLatin1Char('_') + kind;
}

QString Store::blobFile(const QString& id, const QString& kind) const
{
    const auto staged = m_staged.constFind(bkey(id, kind));
    return staged != m_staged.cend() ? *staged : blobPath(id, kind);
}

QString Store::blobPath(const QString& id, const QString& kind) const
{
    const QString dir = blobDir();
    if (dir.isEmpty() || !safeId(id) || !KINDS.contains(kind))
        return {};
    return dir + QLatin1Char('/') + bkey(id, kind);
}

QByteArray Store::readBlob(const QString& id, const QString& kind) const
{
    const QString path = blobFile(id, kind);
    if (path.isEmpty())
        return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Store::blobFresh(const Item& it, const QString& kind) const
{
    if (!it.blobs.contains(kind))
        return false;
    const QString path = blobFile(it.id, kind);
    if (!isFile(path))
        return false;
    const auto m = blobMeta.constFind(bkey(it.id, kind));
    return m != blobMeta.cend() && m->second == it.updated;
}

void Store::touchBlobs(const Item& it)
{
    for (auto k = it.blobs.begin(); k != it.blobs.end(); ++k) {
        const auto m = blobMeta.find(bkey(it.id, k.key()));
        if (m != blobMeta.end())
            m->second = it.updated;
    }
}

void Store::dropBlobs(const QString& id, const QList<QString>& kinds)
{
    // The file goes once a state that no longer lists it is on disk: a crash before
    // that leaves a state whose photos are all still there.
    for (const QString& kind : kinds) {
        const QString key = bkey(id, kind);
        const QString path = blobPath(id, kind);
        if (!path.isEmpty())
            m_afterSave.append({StateWriter::Step::Remove, QString(), path});
        m_staged.remove(key);
        blobMeta.remove(key);
    }
}

QString Store::blobNow(const Item& it, const QString& kind)
{
    if (!it.blobs.contains(kind))
        return {};
    if (!blobFresh(it, kind))
        ensureBlob(it.id, kind);
    const QString path = blobFile(it.id, kind);
    return isFile(path) ? path : QString();
}

void Store::ensureBlob(const QString& id, const QString& kind, std::function<void(const QString&)> cb)
{
    if (!cb)
        cb = [](const QString&) {};
    const Item* it = item(id);
    const QString path = it && it->blobs.contains(kind) ? blobFile(id, kind) : QString();
    if (path.isEmpty()) {
        cb(QString());
        return;
    }
    if (blobFresh(*it, kind)) {
        cb(path);
        return;
    }
    const bool exists = isFile(path);
    auto uploading = [&](const Op& op) { return op.type == QLatin1String("item") && op.id == id && op.up.contains(kind); };
    if (exists && ((inflight && uploading(*inflight)) || std::any_of(queue.cbegin(), queue.cend(), uploading))) {
        cb(path); // the local file is newer than anything the server holds
        return;
    }
    const QString key = bkey(id, kind);
    if (m_blobCooldown.contains(key)) {
        cb(exists ? path : QString());
        return;
    }
    const auto w = waiters.find(key);
    if (w != waiters.end()) {
        w->append(cb);
        return;
    }
    waiters.insert(key, {cb});

    const QByteArray etag = exists ? blobMeta.value(key).first : QByteArray();
    const QString target = blobPath(id, kind); // downloads never write a staged file
    const qint64 rev = it->updated;
    const quint64 gen = session();
    ++fetchesInFlight;
    QPointer<Store> self(this);
    Api::I().blob(id, kind, etag, [self, gen, id, kind, key, path = target, etag, rev](const ApiResult& r) {
        // A reply for an ended or another user's session touches nothing.
        if (!self || self->session() != gen)
            return;
        Store& s = *self;
        --s.fetchesInFlight;
        // A reply for a photo the notebook no longer lists records nothing: no file
        // and no entry for a record that is gone.
        const Item* now = s.item(id);
        const bool wanted = now && now->blobs.contains(kind) && !s.m_staged.contains(key);
        QString result;
        if (!wanted) {
            result = isFile(s.blobFile(id, kind)) && now && now->blobs.contains(kind) ? s.blobFile(id, kind) : QString();
        } else if (r.status == 304) {
            s.blobMeta.insert(key, {etag, rev});
            result = path;
        } else {
            bool written = false;
            if (r.ok && !r.body.isEmpty()) {
                if (s.user.id != 0)
                    QDir().mkpath(s.blobDir());
                written = saveWhole(path, r.body);
            }
            if (written) {
                s.blobMeta.insert(key, {r.etag, rev});
                result = path;
            } else {
                // An older file still serves, but is not fresh: the cool-down keeps
                // its repaint from asking for it straight away again.
                s.m_blobCooldown.insert(key);
                if (isFile(path))
                    result = path;
            }
        }
        s.persist();
        const QList<std::function<void(QString)>> cbs = s.waiters.take(key);
        for (const auto& c : cbs)
            c(result);
        if (!self || self->session() != gen)
            return; // a waiter ended the session
        if (!result.isEmpty())
            emit s.blobReady(id, kind);
        s.pumpFetch();
    });
}

void Store::pumpFetch()
{
    while (fetchesInFlight < MAX_PREFETCH && !fetchQueue.isEmpty()) {
        if (syncState == Offline)
            return;
        const QString entry = fetchQueue.takeFirst();
        const int bar = entry.lastIndexOf(QLatin1Char('|'));
        const QString id = entry.left(bar);
        const QString kind = entry.mid(bar + 1);
        const Item* it = item(id);
        if (!it || blobFresh(*it, kind) || waiters.contains(bkey(id, kind)))
            continue;
        ensureBlob(id, kind);
    }
}

void Store::prefetch()
{
    fetchQueue.clear();
    for (const QString& kind : {QStringLiteral("thumb"), QStringLiteral("img"), QStringLiteral("sol")}) {
        for (const Item& it : std::as_const(items)) {
            if (it.blobs.contains(kind) && !blobFresh(it, kind))
                fetchQueue.append(it.id + QLatin1Char('|') + kind);
        }
    }
    pumpFetch();
}

void Store::prefetch(const QSet<QString>& files)
{
    fetchQueue.clear();
    for (const QString& kind : {QStringLiteral("thumb"), QStringLiteral("img"), QStringLiteral("sol")}) {
        for (const Item& it : std::as_const(items)) {
            if (!it.blobs.contains(kind))
                continue;
            const QString key = bkey(it.id, kind);
            const auto m = blobMeta.constFind(key);
            const bool fresh = m != blobMeta.cend() && m->second == it.updated
                               && (files.contains(key) || m_staged.contains(key));
            if (!fresh)
                fetchQueue.append(it.id + QLatin1Char('|') + kind);
        }
    }
    pumpFetch();
}

void Store::clearBlobCooldown()
{
    m_blobCooldown.clear();
}

void Store::resetBlobs()
{
    // Downloads still running belong to the ended session; their replies are ignored.
    fetchesInFlight = 0;
    fetchQueue.clear();
    m_blobCooldown.clear();
    const auto pending = std::exchange(waiters, {});
    for (const auto& cbs : pending) {
        for (const auto& c : cbs)
            c(QString());
    }
}
