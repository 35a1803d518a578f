#include "data/store.h"

#include <QFile>
#include <QJsonValue>
#include <QPointer>

#include <algorithm>

#include "app/i18n.h"

// Operation queue and sender: local edits fold into a persistent queue, one call is
// in flight at a time, failures are put back and retried with a growing delay.

namespace {

const QString ITEM = QStringLiteral("item");
const QString DEL_ITEM = QStringLiteral("delItem");
const QString FOLDER = QStringLiteral("folder");
const QString DEL_FOLDER = QStringLiteral("delFolder");
const QString SETTINGS = QStringLiteral("settings");

constexpr int EDIT_DELAY_MS = 800;
constexpr int SETTINGS_DELAY_MS = 1500;
constexpr int BACKOFF_MAX = 60;

QString opKey(const Store::Op& op)
{
    return op.type + QLatin1Char(':') + op.id;
}

bool isOp(const Store::Op& op, const QString& type, const QString& id)
{
    return op.type == type && op.id == id;
}

// Removes every queued operation of that type and id; whether one was there.
bool removeOps(QList<Store::Op>& queue, const QString& type, const QString& id)
{
    return queue.removeIf([&](const Store::Op& o) { return isOp(o, type, id); }) > 0;
}

Store::Op* findOp(QList<Store::Op>& queue, const QString& type, const QString& id)
{
    for (Store::Op& o : queue) {
        if (isOp(o, type, id))
            return &o;
    }
    return nullptr;
}

ApiResult doneResult()
{
    ApiResult r;
    r.ok = true;
    return r;
}

} // namespace

void Store::setSync(Sync s, const QString& msg)
{
    syncState = s;
    syncMessage = msg;
    emit syncChanged();
}

void Store::scheduleSync(int ms)
{
    if (user.id != 0 && !busy)
        stepTimer.start(ms);
}

// A record queued for upload again supersedes a deletion of it still waiting: the
// fixed sending order would otherwise upload it and then delete it. What the server
// held under the id before is unknown from here on, so every photo kind counts as
// possibly held and the next upload drops those the record no longer lists.
void Store::cancelDeletion(const QString& type, const QString& id)
{
    if (type == ITEM) {
        if (removeOps(queue, DEL_ITEM, id) && !serverKinds.contains(id))
            serverKinds.insert(id, QSet<QString>(KINDS.begin(), KINDS.end()));
    } else if (type == FOLDER) {
        removeOps(queue, DEL_FOLDER, id);
    }
}

void Store::enqueueFolders(const QList<QString>& ids)
{
    const QSet<QString> mine(ids.begin(), ids.end());
    queue.removeIf([&](const Op& o) { return o.type == DEL_FOLDER && mine.contains(o.id); });
    QSet<QString> queued;
    for (const Op& o : std::as_const(queue)) {
        if (o.type == FOLDER)
            queued.insert(o.id);
    }
    for (const QString& id : ids) {
        if (!queued.contains(id)) {
            queue.append(Op{FOLDER, id, {}});
            queued.insert(id);
        }
    }
    scheduleSync(EDIT_DELAY_MS);
    emit syncChanged();
}

void Store::enqueue(const Op& op)
{
    if (op.type == ITEM || op.type == FOLDER) {
        const qsizetype before = queue.size();
        cancelDeletion(op.type, op.id);
        const bool cancelled = queue.size() != before;
        if (Op* twin = findOp(queue, op.type, op.id)) {
            twin->up.unite(op.up);
            scheduleSync(EDIT_DELAY_MS);
            if (cancelled)
                emit syncChanged();
            return;
        }
        queue.append(op);
        scheduleSync(EDIT_DELAY_MS);
        emit syncChanged();
        return;
    }

    if (op.type == DEL_ITEM || op.type == DEL_FOLDER) {
        const bool isItem = op.type == DEL_ITEM;
        const QString& upload = isItem ? ITEM : FOLDER;
        const bool queued = removeOps(queue, upload, op.id);
        // serverKinds and serverFolders also hold records whose upload was ever sent,
        // even when its answer never came: the server may hold those.
        const bool onServer = (inflight && isOp(*inflight, upload, op.id))
                              || (isItem ? serverKinds.contains(op.id) : serverFolders.contains(op.id));
        if (onServer || !queued)
            queue.append(op);
        if (isItem)
            serverKinds.remove(op.id);
        scheduleSync(EDIT_DELAY_MS);
        emit syncChanged();
        return;
    }

    if (op.type == SETTINGS) {
        const bool queued = std::any_of(queue.begin(), queue.end(), [](const Op& o) { return o.type == SETTINGS; });
        if (!queued)
            queue.append(op);
        scheduleSync(SETTINGS_DELAY_MS);
        if (!queued)
            emit syncChanged();
        return;
    }

    scheduleSync(EDIT_DELAY_MS);
    emit syncChanged();
}

void Store::syncNow(bool full)
{
    // Before this user's state is read (the verification page, say) the model is
    // empty: a pull would take that for the notebook and clean up its photos.
    if (user.id == 0 || Api::I().token.isEmpty() || !loaded())
        return;
    if (full)
        pullPending = true;
    failed.clear();
    clearBlobCooldown();
    retryTimer.stop();
    if (!busy)
        step();
}

void Store::step()
{
    // Operations that finish without a call (their record is gone) would otherwise
    // recurse step -> send -> finishOp -> step once per operation.
    if (m_stepping) {
        m_stepAgain = true;
        return;
    }
    m_stepping = true;
    do {
        m_stepAgain = false;
        stepOnce();
    } while (m_stepAgain);
    m_stepping = false;
}

void Store::stepOnce()
{
    static const QStringList ORDER = {FOLDER, ITEM, DEL_ITEM, DEL_FOLDER, SETTINGS};

    if (user.id == 0 || Api::I().token.isEmpty() || !loaded()) {
        busy = false;
        return;
    }

    qsizetype pick = -1;
    qsizetype best = 0;
    for (qsizetype i = 0; i < queue.size(); ++i) {
        if (failed.contains(opKey(queue[i])))
            continue;
        const qsizetype rank = ORDER.indexOf(queue[i].type); // unknown types: -1, first
        if (pick < 0 || rank < best) {
            pick = i;
            best = rank;
        }
    }

    // While refused operations wait, their text stays: the state ends in Error with it.
    // So does the word that this session's state.json could not be read.
    const QString keep = !failed.isEmpty() ? syncMessage : unreadState() ? m_loadError : QString();
    if (pick >= 0) {
        busy = true;
        stepTimer.stop(); // armed before this step began; it must not start a second call
        setSync(Syncing, keep);
        current = queue.takeAt(pick);
        inflight = &current;
        send(current);
        return;
    }
    if (pullPending) {
        busy = true;
        stepTimer.stop();
        setSync(Syncing, keep);
        pull();
        return;
    }
    busy = false;
    if (!failed.isEmpty()) {
        syncState = Error; // the message of the last refusal stays
        emit syncChanged();
    } else if (unreadState()) {
        setSync(Error, m_loadError);
    } else {
        setSync(Idle, QString());
    }
}

void Store::send(const Op& op)
{
    const QPointer<Store> self(this);
    const quint64 gen = session();
    // Replies of an ended session, or of another user's, touch nothing.
    auto live = [self, gen] { return self && self->session() == gen; };

    if (op.type == ITEM) {
        const Item* it = item(op.id);
        if (!it) {
            finishOp(op, doneResult());
            return;
        }
        Api::Files files;
        for (const QString& kind : op.up) {
            const QString path = blobFile(op.id, kind);
            if (!it->blobs.contains(kind) || path.isEmpty() || !QFile::exists(path))
                continue; // nothing to send: the bytes never reached the cache
            // A file that is there but cannot be read now must not be skipped: the
            // server would be recorded as holding a photo it never received.
            if (QFile f(path); !f.open(QIODevice::ReadOnly)) {
                ApiResult r;
                r.error = T("사진 파일을 읽을 수 없어요");
                finishOp(op, r);
                return;
            }
            files.insert(kind, {path, it->blobs.value(kind)});
        }
        const QSet<QString> had = serverKinds.value(op.id);
        QStringList del;
        for (const QString& kind : had) {
            if (!it->blobs.contains(kind))
                del.append(kind);
        }
        std::sort(del.begin(), del.end());
        QSet<QString> kinds;
        for (auto k = it->blobs.begin(); k != it->blobs.end(); ++k)
            kinds.insert(k.key());
        const qint64 updated = it->updated;

        // Once sent, the server may hold the item and these photos whatever becomes of
        // the answer; a later deletion must then go out (see enqueue).
        const bool known = serverKinds.contains(op.id);
        QSet<QString>& maybe = serverKinds[op.id];
        const qsizetype before = maybe.size();
        for (auto f = files.begin(); f != files.end(); ++f)
            maybe.insert(f.key());
        if (!known || maybe.size() != before)
            persist();

        Api::I().putItem(it->toMeta(), files, del, [self, live, op, kinds, updated](const ApiResult& r) {
            if (!live())
                return;
            if (r.ok) {
                self->serverKinds.insert(op.id, kinds);
                const QJsonObject etags = r.json.value(QStringLiteral("etags")).toObject();
                const Item* now = self->item(op.id);
                for (auto e = etags.begin(); e != etags.end(); ++e) {
                    // An entry for an item deleted meanwhile would never go away again.
                    if (!now)
                        continue;
                    const QByteArray tag = e.value().toString().toUtf8();
                    const QString key = bkey(op.id, e.key());
                    auto meta = self->blobMeta.find(key);
                    if (meta != self->blobMeta.end())
                        meta->first = tag;
                    else
                        self->blobMeta.insert(key, {tag, updated});
                }
            }
            self->finishOp(op, r);
        });
        return;
    }

    if (op.type == FOLDER) {
        const Folder* f = folder(op.id);
        if (!f) {
            finishOp(op, doneResult());
            return;
        }
        if (!serverFolders.contains(op.id)) { // as for items: once sent, possibly held
            serverFolders.insert(op.id);
            persist();
        }
        Api::I().post(QStringLiteral("put_folder"), f->toJson(), [self, live, op](const ApiResult& r) {
            if (!live())
                return;
            self->finishOp(op, r);
        });
        return;
    }

    if (op.type == DEL_ITEM || op.type == DEL_FOLDER) {
        const bool isItem = op.type == DEL_ITEM;
        const QString action = isItem ? QStringLiteral("del_item") : QStringLiteral("del_folder");
        Api::I().post(action, QJsonObject{{QStringLiteral("id"), op.id}}, [self, live, op, isItem](const ApiResult& r) {
            if (!live())
                return;
            if (r.ok) {
                if (isItem)
                    self->serverKinds.remove(op.id);
                else
                    self->serverFolders.remove(op.id);
            }
            self->finishOp(op, r);
        });
        return;
    }

    if (op.type == SETTINGS) {
        Api::I().post(QStringLiteral("put_settings"), settings.toJson(), [self, live, op](const ApiResult& r) {
            if (!live())
                return;
            if (r.ok)
                self->settingsOnServer = true;
            self->finishOp(op, r);
        });
        return;
    }

    finishOp(op, doneResult()); // a type this program does not know: dropped
}

void Store::retryLater()
{
    retryTimer.start(backoff * 1000);
    backoff = std::min(2 * backoff, BACKOFF_MAX);
}

void Store::finishOp(const Op& op, const ApiResult& r)
{
    inflight = nullptr;
    if (user.id == 0) {
        busy = false;
        return;
    }

    if (r.ok) {
        backoff = BACKOFF_START;
        persist();
        emit syncChanged();
        step();
        return;
    }

    // Put it back: into the edit made meanwhile, else at the front.
    bool joined = false;
    for (Op& o : queue) {
        if (isOp(o, op.type, op.id)) {
            o.up.unite(op.up);
            joined = true;
        }
    }
    if (!joined)
        queue.prepend(op);
    // The record was queued again while its deletion was out: the deletion must not
    // follow the new upload.
    if (op.type == DEL_ITEM && findOp(queue, ITEM, op.id))
        cancelDeletion(ITEM, op.id);
    else if (op.type == DEL_FOLDER && findOp(queue, FOLDER, op.id))
        cancelDeletion(FOLDER, op.id);
    persist();

    if (r.net) {
        busy = false;
        setSync(Offline, QString());
        retryLater();
        return;
    }
    if (r.status == 401) {
        busy = false;
        return;
    }
    // Only an explicit request for a verified address; any other 403 is a refusal.
    if (r.verify) {
        busy = false;
        setSync(Error, r.error);
        emit needVerify();
        return;
    }
    failed.insert(opKey(op));
    syncMessage = r.error;
    emit toast(T("동기화하지 못했어요: {e}", {{QStringLiteral("e"), r.error}}));
    step();
}
