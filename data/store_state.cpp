/*
 * Saves the notebook to state.json and reads it back. A change goes through persist, which marks
 * it and starts a timer; persistAsync then copies the state into a Snapshot and hands it to the
 * writer, which turns it into bytes through stateBytes. collectWrites later takes the results and
 * decides whether the memory still holds unsaved changes and which staged photos are in place. In
 * the other direction load empties the memory first, then tries a parse split over several threads
 * and falls back to one whole parse; both end in readRest, which appends to lists it expects to be
 * empty.
 */
#include "data/store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <optional>

#include "app/i18n.h"
#include "data/jsonsplit.h"

// What state.json holds: the snapshot the writer thread serialises, and the reader.

namespace {

// A QSet has no fixed order, so the same set may be written in another order on the next save;
// textSet reads it back into a set, where order does not matter.
QJsonArray kindArray(const QSet<QString>& kinds)
{
    QJsonArray a;
    for (const QString& k : kinds)
        a.append(k);
    return a;
}

// A missing or non-array value gives an empty set. An element that is not a string goes in as an
// empty string.
QSet<QString> textSet(const QJsonValue& v)
{
    QSet<QString> s;
    for (const QJsonValue& e : v.toArray())
        s.insert(e.toString());
    return s;
}

template <typename Hash>
QStringList sortedKeys(const Hash& h)
{
    QStringList keys = h.keys();
    keys.sort();
    return keys;
}

// These three names are the ones readRest looks up. An operation whose type is empty is dropped
// there, so it would not survive a restart.
QJsonObject opJson(const Store::Op& op)
{
    return QJsonObject{
        {QStringLiteral("type"), op.type},
        {QStringLiteral("id"), op.id},
        {QStringLiteral("up"), kindArray(op.up)},
    };
}

// Despite its name this is the text for a save that failed; collectWrites uses it for both the
// sync state and the toast.
QString savedMessage()
{
    return T("변경 내용을 저장하지 못했어요");
}

} // namespace

// The metadata from toMeta, with the photo table added as a nested object under "blobs".
// stateBytes writes one such record per item, and readItems hands it to Item::fromJson.
QJsonObject Store::recordJson(const Item& it)
{
    QJsonObject o = it.toMeta();
    QJsonObject b;
    for (auto k = it.blobs.begin(); k != it.blobs.end(); ++k)
        b.insert(k.key(), k.value());
    o.insert(QStringLiteral("blobs"), b);
    return o;
}

// Copies what the file needs, so the writer can work while the GUI thread goes on editing. The Qt
// containers are implicitly shared: the copy is cheap, and a later edit detaches from it instead
// of changing it.
Store::Snapshot Store::snapshot() const
{
    Snapshot s;
    s.items = items;
    s.folders = folders;
    s.settings = settings;
    // The operation being sent is held outside queue. It is saved at the front, so with A in
    // flight and B, C waiting the file lists A, B, C. A restart before A is settled finds it as
    // the first waiting operation instead of losing it.
    if (inflight) {
        s.queue.reserve(queue.size() + 1);
        s.queue.append(*inflight);
        s.queue += queue;
    } else {
        s.queue = queue;
    }
    s.serverKinds = serverKinds;
    s.serverFolders = serverFolders;
    s.settingsOnServer = settingsOnServer;
    s.blobMeta = blobMeta;
    s.lastPull = lastPull;
    s.lastSubject = lastSubject;
    s.lastFolder = lastFolder;
    return s;
}

// Works from the snapshot alone and touches no live member, which is what lets persistAsync pass
// it to the writer as a job. A field added here also needs its counterpart in the reader: the
// items and the two large tables are read in both readStateSplit and readState, everything else in
// readRest.
QByteArray Store::stateBytes(const Snapshot& s)
{
    QJsonArray itemArr;
    for (const Item& it : s.items)
        itemArr.append(recordJson(it));
    QJsonArray folderArr;
    for (const Folder& fo : s.folders)
        folderArr.append(fo.toJson());
    QJsonArray queueArr;
    for (const Op& op : s.queue)
        queueArr.append(opJson(op));
    // A JSON object keeps its keys sorted: filled in sorted order, every insert is an
    // append instead of a shift of all the entries after it.
    QJsonObject kinds;
    for (const QString& k : sortedKeys(s.serverKinds))
        kinds.insert(k, kindArray(s.serverKinds.value(k)));
    QJsonObject meta;
    for (const QString& k : sortedKeys(s.blobMeta)) {
        const auto& m = s.blobMeta.value(k);
        // Each entry is a pair in a fixed order, text first and number second; readMeta picks them
        // by position.
        meta.insert(k, QJsonArray{QString::fromUtf8(m.first), m.second});
    }

    const QJsonObject root{
        {QStringLiteral("items"), itemArr},
        {QStringLiteral("folders"), folderArr},
        {QStringLiteral("settings"), s.settings.toJson()},
        {QStringLiteral("queue"), queueArr},
        {QStringLiteral("serverKinds"), kinds},
        {QStringLiteral("serverFolders"), kindArray(s.serverFolders)},
        {QStringLiteral("settingsOnServer"), s.settingsOnServer},
        {QStringLiteral("blobMeta"), meta},
        {QStringLiteral("lastPull"), s.lastPull},
        {QStringLiteral("lastSubject"), s.lastSubject},
        {QStringLiteral("lastFolder"), s.lastFolder},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

void Store::emptyNotebook()
{
    // A large notebook is let go of on the pool: freeing it holds up the GUI thread.
    if (items.size() > 1000) {
        // std::exchange moves the contents into the lambda and leaves empty containers behind, so
        // the clear calls below have nothing left to free here. The old contents are destroyed
        // together with the task.
        QThreadPool::globalInstance()->start([a = std::exchange(items, {}), b = std::exchange(serverKinds, {}),
                                              c = std::exchange(blobMeta, {})] {});
    }
    items.clear();
    folders.clear();
    queue.clear();
    settings = Settings::defaults();
    serverKinds.clear();
    serverFolders.clear();
    blobMeta.clear();
    // The index is reset along with the lists it was built from, or lookups would still refer to
    // items that are gone.
    unindex();
}

// Replaces everything in memory with the stored notebook of the current user. m_loadedFor is 0
// during the read and takes the user's id once the file was read, was found not to exist, or was
// moved aside.
void Store::load()
{
    emptyNotebook();
    lastPull = 0;
    settingsOnServer = false;
    m_loadedFor = 0;
    m_dirty = false;
    m_staged.clear();
    m_afterSave.clear();
    // Without a data folder there is nothing to read, and the notebook stays empty with
    // m_loadedFor at 0.
    if (dataDir().isEmpty())
        return;

    QDir().mkpath(blobDir());
    const QString path = dataDir() + QStringLiteral("/state.json");
    if (!QFileInfo::exists(path)) { // this user's first session on this computer
        m_loadedFor = user.id;
        recoverStaged();
        return;
    }
    if (readState(path)) {
        m_loadedFor = user.id;
        // Runs after readState, so recovery of staged photos meets the items and tables already in
        // memory.
        recoverStaged();
        return;
    }

    // Whatever the file held is not lost: it is kept under another name, this session
    // starts empty and saves normally, and no photo of the unread notebook is removed.
    m_unreadIn = m_session;
    m_loadError = T("저장된 노트를 읽지 못했어요. 파일은 따로 보관해 두었어요");
    // If the rename fails, m_loadedFor stays 0 and the unread file keeps its own name.
    if (setAside(path))
        m_loadedFor = user.id;
    setSync(Error, m_loadError);
    emit toast(m_loadError);
}

// Renames the file within its folder. When the name with the time stamp is taken, it tries the
// endings -2, -3 and so on up to -999. True means the file now has the new name; false means it
// was not moved.
bool Store::setAside(const QString& path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = QFileInfo(path).path() + QStringLiteral("/state-unreadable-") + stamp;
    QString target = base + QStringLiteral(".json");
    for (int n = 2; QFileInfo::exists(target) && n < 1000; ++n)
        target = base + QStringLiteral("-%1.json").arg(n);
    // The last exists check covers a loop that ran out of numbers with every name taken.
    return !QFileInfo::exists(target) && QFile::rename(path, target);
}

namespace {

// Records without an id are left out. The order of the array is kept, which readStateSplit relies
// on when it joins its chunks.
QList<Item> readItems(const QJsonArray& a)
{
    QList<Item> out;
    out.reserve(a.size());
    for (const QJsonValue& v : a) {
        Item it = Item::fromJson(v.toObject());
        if (!it.id.isEmpty())
            out.append(std::move(it));
    }
    return out;
}

QHash<QString, QSet<QString>> readKinds(const QJsonObject& o)
{
    QHash<QString, QSet<QString>> out;
    out.reserve(o.size());
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), textSet(it.value()));
    return out;
}

// The inverse of the pairs written by stateBytes. QJsonArray::at gives an undefined value past the
// end, so an entry that is too short yields empty text instead of reading out of bounds.
QHash<QString, std::pair<QByteArray, qint64>> readMeta(const QJsonObject& o)
{
    QHash<QString, std::pair<QByteArray, qint64>> out;
    out.reserve(o.size());
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QJsonArray a = it.value().toArray();
        out.insert(it.key(), {a.at(0).toString().toUtf8(), jsonInt64(a.at(1))});
    }
    return out;
}

// One JSON value from its text; nothing when it does not parse.
std::optional<QJsonValue> parseValue(const QByteArray& text)
{
    QJsonParseError err{};
    // QJsonDocument takes an array or object at the top, so the text is wrapped in brackets to
    // allow any value. The size check then refuses text that is not exactly one value: "1,2"
    // parses as two elements, and empty text as none.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + text + ']', &err);
    if (err.error != QJsonParseError::NoError || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

QByteArray slice(const QByteArray& text, JsonLayout::Range r)
{
    return text.mid(r.first, r.second - r.first);
}

// Below this size one parse on one thread is quicker than splitting the work.
constexpr qsizetype SPLIT_FROM = 256 * 1024;

} // namespace

// Reads the large parts of the file in parallel. False means that this way did not work out, not
// that the file is bad: no member of the store has been changed by then, so readState can start
// over with the whole parse.
bool Store::readStateSplit(const QByteArray& bytes)
{
    if (bytes.size() < SPLIT_FROM)
        return false;
    JsonLayout lay;
    if (!splitJson(bytes, "items", &lay))
        return false;
    const QByteArray ITEMS = "items", META = "blobMeta", KINDS_KEY = "serverKinds";
    qsizetype itemsAt = -1, metaAt = -1, kindsAt = -1;
    // Collects the members other than the three large ones into a small object of their own, which
    // is parsed on this thread further down.
    QByteArray rest = "{";
    for (qsizetype m = 0; m < lay.members.size(); ++m) {
        const JsonLayout::Member& mem = lay.members[m];
        // By the name the parser reads: a key written with escapes is the same key.
        qsizetype* at = mem.name == ITEMS ? &itemsAt : mem.name == META ? &metaAt : mem.name == KINDS_KEY ? &kindsAt : nullptr;
        if (at) {
            if (*at >= 0)
                return false; // a key given twice: left to the parser's rule
            *at = m;
            continue;
        }
        // A size above 1 means a member already follows the opening brace, so a comma is due.
        if (rest.size() > 1)
            rest += ',';
        rest += '"' + mem.key + "\":" + slice(bytes, mem.value);
    }
    rest += '}';
    // Without an items array there is nothing to split.
    if (itemsAt < 0 || bytes.at(lay.members[itemsAt].value.first) != '[')
        return false;

    // The items in chunks of about equal length, the two large tables, on the pool.
    const int parts = std::clamp(QThread::idealThreadCount(), 1, 8);
    const QList<JsonLayout::Range>& el = lay.elements;
    QList<QFuture<std::optional<QList<Item>>>> chunks;
    for (int c = 0; c < parts && !el.isEmpty(); ++c) {
        // Multiplying before dividing spreads the remainder: 10 elements in 4 parts give 0-2, 2-5,
        // 5-7 and 7-10. With fewer elements than parts some ranges are empty and skipped, so 3
        // elements in 8 parts make three chunks of one.
        const qsizetype from = el.size() * c / parts, to = el.size() * (c + 1) / parts;
        if (from == to)
            continue;
        // From the start of the first element to the end of the last, with the commas between
        // them, so adding brackets gives a complete array.
        const JsonLayout::Range r{el[from].first, el[to - 1].second};
        // The tasks refer to bytes and lay on this stack frame. That holds because the function
        // leaves after this point only once it has waited for every one of them.
        chunks.append(QtConcurrent::run([&bytes, r]() -> std::optional<QList<Item>> {
            const std::optional<QJsonValue> v = parseValue('[' + slice(bytes, r) + ']');
            if (!v || !v->isArray())
                return std::nullopt;
            return readItems(v->toArray());
        }));
    }
    auto table = [&bytes, &lay](qsizetype at, auto read) {
        using Table = decltype(read(QJsonObject()));
        return QtConcurrent::run([&bytes, &lay, at, read]() -> std::optional<Table> {
            // A table missing from the file counts as empty, not as a failure; only text that does
            // not parse gives nullopt.
            if (at < 0)
                return Table();
            const std::optional<QJsonValue> v = parseValue(slice(bytes, lay.members[at].value));
            return v ? std::optional<Table>(read(v->toObject())) : std::nullopt;
        });
    };
    auto metaTable = table(metaAt, readMeta);
    auto kindsTable = table(kindsAt, readKinds);

    QJsonParseError err{};
    const QJsonDocument restDoc = QJsonDocument::fromJson(rest, &err);
    bool ok = err.error == QJsonParseError::NoError && restDoc.isObject();
    QList<Item> all;
    all.reserve(el.size());
    // Taken in the order the chunks were made, so the items keep the order of the file. The loop
    // goes on after a failure too, because the remaining tasks still use the local data.
    for (auto& f : chunks) {
        std::optional<QList<Item>> part = f.result();
        ok = ok && part.has_value();
        if (ok)
            all += std::move(*part);
    }
    auto meta = metaTable.result();
    auto kinds = kindsTable.result();
    if (!ok || !meta || !kinds)
        return false;

    // Every part has parsed by now, so the members are replaced together or not at all.
    items = std::move(all);
    serverKinds = std::move(*kinds);
    blobMeta = std::move(*meta);
    readRest(restDoc.object());
    return true;
}

// False tells load that the file is unreadable, and load then moves it aside. This covers a failed
// open and a read error as well as text that is not a JSON object.
bool Store::readState(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    // A large notebook is read on several threads; anything the split cannot follow is
    // left to the one whole parse, which also decides whether the file is readable.
    if (readStateSplit(bytes))
        return true;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    items = readItems(root.value(QStringLiteral("items")).toArray());
    serverKinds = readKinds(root.value(QStringLiteral("serverKinds")).toObject());
    blobMeta = readMeta(root.value(QStringLiteral("blobMeta")).toObject());
    readRest(root);
    return true;
}

// The part of the reading that both ways share. Folders and queue are appended to, so they must be
// empty on entry; load sees to that through emptyNotebook.
void Store::readRest(const QJsonObject& root)
{
    for (const QJsonValue& v : root.value(QStringLiteral("folders")).toArray()) {
        Folder fo = Folder::fromJson(v.toObject());
        if (!fo.id.isEmpty())
            folders.append(std::move(fo));
    }
    const QJsonValue s = root.value(QStringLiteral("settings"));
    // The second argument tells fromJson whether the file had a settings object at all, since
    // toObject gives the same empty object for a missing one.
    settings = Settings::fromJson(s.toObject(), s.isObject());
    serverFolders = textSet(root.value(QStringLiteral("serverFolders")));
    settingsOnServer = root.value(QStringLiteral("settingsOnServer")).toBool(false);
    for (const QJsonValue& v : root.value(QStringLiteral("queue")).toArray()) {
        const QJsonObject o = v.toObject();
        Op op{o.value(QStringLiteral("type")).toString(), o.value(QStringLiteral("id")).toString(),
              textSet(o.value(QStringLiteral("up")))};
        if (!op.type.isEmpty())
            queue.append(std::move(op));
    }
    lastPull = jsonInt64(root.value(QStringLiteral("lastPull")));
    lastSubject = root.value(QStringLiteral("lastSubject")).toString();
    lastFolder = root.value(QStringLiteral("lastFolder")).toString();
}

// Call after a change to the state. It writes nothing itself; m_edits numbers the changes, so that
// collectWrites can tell whether a finished write already contained the latest one.
void Store::persist()
{
    if (user.id == 0)
        return;
    m_dirty = true;
    ++m_edits;
    saveTimer.start();
}

// Submits the present state without waiting for the disk. The timer is stopped first because this
// write covers what it was waiting to save.
void Store::persistAsync()
{
    saveTimer.stop();
    if (!loaded())
        return;
    const Snapshot snap = snapshot();
    // std::exchange hands over the follow-up work and empties the list, so it goes along with this
    // one write and is not submitted again with the next.
    const quint64 seq = m_writer->submit(dataDir() + QStringLiteral("/state.json"),
                                         [snap] { return stateBytes(snap); }, std::exchange(m_afterSave, {}));
    for (Promotion& p : m_promoting) {
        // A seq of 0 marks a promotion not yet tied to a write. One that already has a number
        // keeps it.
        if (p.seq == 0)
            p.seq = seq;
    }
    // Remembers how many edits this write contains. Numbers are added in submission order, and
    // both flushWrites and collectWrites depend on that.
    m_writes.append({seq, m_edits});
}

// Blocks until the write has ended. When nothing is loaded no new write is made, but earlier ones
// are still waited for.
void Store::persistNow()
{
    persistAsync();
    flushWrites();
}

// The order matters: waiting for the last write makes the results available, and collecting them
// may start removals of staged photos, which are waited for last.
void Store::flushWrites()
{
    if (!m_writes.isEmpty())
        m_writer->wait(m_writes.last().first);
    collectWrites();
    for (QFuture<void>& f : m_unlinks)
        f.waitForFinished();
    m_unlinks.clear();
}

void Store::collectWrites()
{
    const QList<StateWriter::Result> results = m_writer->take();
    QStringList placed;
    for (const StateWriter::Result& r : results) {
        quint64 edits = 0;
        // One result settles the writes up to its number. With (4, 10) and (5, 12) waiting, a
        // result for 5 removes both and leaves edits at 12.
        while (!m_writes.isEmpty() && m_writes.first().first <= r.seq)
            edits = m_writes.takeFirst().second;
        if (!r.ok) {
            // The previous file is intact; the changes stay in memory and the next save
            // tries again. Never pass this off as saved.
            m_dirty = true;
            setSync(Error, savedMessage());
            emit toast(savedMessage());
            continue;
        }
        // If m_edits has moved on to 13 since that write was submitted, the newest change is not
        // in the file and the state stays dirty.
        if (edits == m_edits && user.id != 0)
            m_dirty = false;
        // Staged photos now in place: the files under their own names serve from here.
        for (qsizetype i = 0; i < m_promoting.size();) {
            const Promotion& p = m_promoting[i];
            // Not tied to a write yet, or tied to one later than this result: it stays for a later
            // round.
            if (p.seq == 0 || p.seq > r.seq) {
                ++i;
                continue;
            }
            if (r.failedCopies.contains(p.path)) {
                // The largest number lies beyond any result, and persistAsync renumbers only a 0,
                // so this entry is not tried again here and its staged file is kept.
                m_promoting[i].seq = ~quint64(0); // a later start puts it in place
                ++i;
                continue;
            }
            // The key may have been staged again meanwhile under another path; that newer entry
            // must stay.
            if (m_staged.value(p.key) == p.path)
                m_staged.remove(p.key);
            // The path is copied before removeAt, since p refers to the element being removed. The
            // index is not advanced, because the next element moves into this place.
            placed.append(p.path);
            m_promoting.removeAt(i);
        }
    }
    // Nothing names the staged copies any more. Removing them waits on a busy disk for
    // long enough to be felt when many photos came in at once: a worker does it.
    m_unlinks.removeIf([](const QFuture<void>& f) { return f.isFinished(); });
    if (!placed.isEmpty()) {
        m_unlinks.append(QtConcurrent::run(QThreadPool::globalInstance(), [placed] {
            for (const QString& f : placed)
                QFile::remove(f);
        }));
    }
}
