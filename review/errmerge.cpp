#include "review/errmerge.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <deque>

#include "data/store.h"
#include "data/savefile.h"
#include "imaging/imaging.h"

namespace ErrMerge {

namespace {

const char* const PHOTO_KINDS[] = {"img", "sol", "orig"};

// A few entries are made ready side by side: most of their time is waiting for the
// disk, and only a few decoded photos are in memory at once.
QThreadPool& photoPool()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(4);
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

// Gives every added folder a place in a tree: a folder whose parent is missing, that
// sits on a cycle or lies deeper than MAX_DEPTH goes to the top level. Only added
// folders are moved; the local tree is taken as it is.
void repairTree(const QList<Folder>& local, QList<Folder>& added)
{
    struct Node
    {
        QString parent;
        int added = -1; // index into added, -1 for a local folder
    };
    QHash<QString, Node> nodes;
    QList<QString> order;
    for (const Folder& f : local) {
        nodes.insert(f.id, {f.parentId, -1});
        order.append(f.id);
    }
    for (int i = 0; i < added.size(); ++i) {
        nodes.insert(added[i].id, {added[i].parentId, i});
        order.append(added[i].id);
    }
    auto detach = [&](const QString& id) {
        Node& n = nodes[id];
        n.parent.clear();
        added[n.added].parentId.clear();
    };

    QHash<QString, QList<QString>> kids;
    std::deque<std::pair<QString, int>> todo; // id, depth
    for (const QString& id : order) {
        Node& n = nodes[id];
        if (!n.parent.isEmpty() && !nodes.contains(n.parent) && n.added >= 0)
            detach(id);
        if (n.parent.isEmpty() || !nodes.contains(n.parent))
            todo.emplace_back(id, 0);
        else
            kids[n.parent].append(id);
    }

    QSet<QString> seen;
    auto walk = [&] {
        while (!todo.empty()) {
            auto [id, depth] = todo.front();
            todo.pop_front();
            if (seen.contains(id))
                continue;
            seen.insert(id);
            for (const QString& k : kids.value(id)) {
                if (seen.contains(k))
                    continue;
                int d = depth + 1;
                if (d >= MAX_DEPTH && nodes[k].added >= 0) {
                    detach(k);
                    d = 0;
                }
                todo.emplace_back(k, d);
            }
        }
    };
    walk();

    // What the walk from the top did not reach hangs on a cycle: follow parents to the
    // cycle and cut it at an added folder.
    for (const QString& start : order) {
        if (seen.contains(start))
            continue;
        QSet<QString> path;
        QString at = start;
        while (!path.contains(at) && !seen.contains(at)) {
            path.insert(at);
            at = nodes[at].parent;
        }
        if (seen.contains(at)) // reached a part placed meanwhile
            continue;
        QString cut = at;
        for (QString c = at;;) {
            if (nodes[c].added >= 0) {
                cut = c;
                break;
            }
            c = nodes[c].parent;
            if (c == at)
                break;
        }
        if (nodes[cut].added >= 0)
            detach(cut);
        todo.emplace_back(cut, 0);
        walk();
    }
}

// Returns the id in the store of every folder of the file.
QHash<QString, QString> mergeFolders(Store& st, const QJsonArray& list)
{
    QHash<QString, QString> map;
    QSet<QString> local;
    for (const Folder& f : st.folders)
        local.insert(f.id);

    QList<Folder> added;
    QSet<QString> inFile;
    for (const QJsonValue& v : list) {
        Folder f = Folder::fromJson(v.toObject());
        if (f.id.isEmpty() || inFile.contains(f.id))
            continue;
        inFile.insert(f.id);
        if (local.contains(f.id)) {
            map.insert(f.id, f.id);
            continue;
        }
        QString id = f.id;
        while (reservedId(id) || !Store::safeId(id) || local.contains(id))
            id = uid();
        map.insert(f.id, id);
        f.id = id;
        added.append(f);
    }
    for (Folder& f : added)
        f.parentId = map.value(f.parentId, f.parentId);

    repairTree(st.folders, added);
    st.saveFolders(added);
    return map;
}

void mergeSettings(Store& st, const QJsonObject& obj)
{
    // Only the two lists are taken, so only they are read; a missing one still brings
    // the default list.
    QJsonObject lists;
    for (const char* key : {"subjects", "errTypes"}) {
        if (obj.contains(QLatin1String(key)))
            lists.insert(QLatin1String(key), obj.value(QLatin1String(key)));
    }
    const Settings s = Settings::fromJson(lists, true);
    auto add = [](QStringList& mine, const QStringList& theirs) {
        QSet<QString> have(mine.begin(), mine.end());
        for (const QString& v : theirs) {
            // An entry that is no text reads as empty: nothing anyone could pick.
            if (v.trimmed().isEmpty() || have.contains(v))
                continue;
            have.insert(v);
            mine.append(v);
        }
    };
    add(st.settings.subjects, s.subjects);
    add(st.settings.errTypes, s.errTypes);
    st.saveSettings();
}

// The folder a version-1 item names by its path, made where it is missing.
QString resolvePath(Store& st, const QStringList& names)
{
    QString parent;
    for (const QString& name : names.mid(0, MAX_DEPTH)) {
        QString found;
        for (const Folder& f : st.folders) {
            if (f.parentId == parent && f.name == name) {
                found = f.id;
                break;
            }
        }
        if (found.isEmpty()) {
            Folder f;
            f.id = uid();
            f.name = name;
            f.parentId = parent;
            f.created = nowMs();
            st.saveFolder(f);
            found = f.id;
        }
        parent = found;
    }
    return parent;
}

} // namespace

bool reservedId(const QString& id)
{
    static const QSet<QString> keys = {QStringLiteral("home"), QStringLiteral("all"), QStringLiteral("due"),
                                       QStringLiteral("none")};
    return keys.contains(id);
}

Merge::Merge(Store& st, const QString& path, const ErrFormat::Parsed& parsed)
    : m_st(st)
    , m_path(path)
    , m_parsed(parsed)
    , m_folderIds(mergeFolders(st, parsed.folders))
{
    if (parsed.hasSettings)
        mergeSettings(st, parsed.settings);
}

bool Merge::done() const
{
    return m_out.writeFailed || m_next >= m_parsed.entries.size();
}

Batch Merge::next()
{
    constexpr qint64 BATCH_BYTES = 32LL << 20;
    constexpr qint64 STEP_MS = 8; // a run of entries to skip must not hold up the window
    Batch b;
    b.path = m_path;
    qint64 bytes = 0;
    QElapsedTimer clock;
    clock.start();
    while (!done() && b.jobs.size() < BATCH && bytes < BATCH_BYTES && clock.elapsed() < STEP_MS) {
        const ErrFormat::Entry& e = m_parsed.entries[m_next++];
        Item it = Item::fromJson(e.obj);
        if (e.damaged || (!it.id.isEmpty() && !Store::safeId(it.id))) {
            ++m_out.damaged;
            continue;
        }
        if (it.id.isEmpty() || !e.img.present())
            continue;
        if (const Item* mine = m_st.item(it.id); mine && mine->updated >= it.updated)
            continue;
        if (m_st.blobDir().isEmpty()) { // no session: no photo could be written
            m_out.writeFailed = true;
            break;
        }
        Job j;
        j.item = std::move(it);
        j.folderPath = e.folderPath;
        j.photos = {e.img, e.sol, e.orig};
        for (int k = 0; k < 3; ++k) {
            if (j.photos[k].present()) {
                j.files.insert(QLatin1String(PHOTO_KINDS[k]), m_st.stagedPath(j.item.id, QLatin1String(PHOTO_KINDS[k])));
                bytes += j.photos[k].pos >= 0 ? j.photos[k].len : j.photos[k].bytes.size();
            }
        }
        j.files.insert(QStringLiteral("thumb"), m_st.stagedPath(j.item.id, QStringLiteral("thumb")));
        b.jobs.append(std::move(j));
    }
    return b;
}

void Merge::prepare(Batch& b)
{
    const QString path = b.path;
    QtConcurrent::blockingMap(&photoPool(), b.jobs, [&path](Job& j) {
        QFile file(path);
        file.open(QIODevice::ReadOnly); // a file that went away reads as damaged ranges
        std::array<QByteArray, 3> bytes;
        for (int k = 0; k < 3; ++k)
            j.damaged |= j.photos[k].present() && !ErrFormat::readPhoto(file, j.photos[k], bytes[k]);
        // Larger than the editor could ever open: no photo a notebook makes.
        j.damaged |= Img::declared(bytes[0]).pixels() > Img::MAX_PIXELS;
        if (j.damaged) {
            j.files.clear();
            return;
        }
        // A photo this build cannot decode is still kept as it came, without a thumbnail.
        const QImage picture = Img::fromBytes(bytes[0], 800);
        const QMap<QString, QByteArray> out{{QStringLiteral("img"), bytes[0]},
                                            {QStringLiteral("sol"), bytes[1]},
                                            {QStringLiteral("orig"), bytes[2]},
                                            {QStringLiteral("thumb"), picture.isNull() ? QByteArray() : Img::thumb(picture)}};
        for (auto f = j.files.begin(); f != j.files.end();) {
            const QByteArray photo = out.value(f.key());
            if (photo.isEmpty() || f.value().isEmpty()) {
                f = j.files.erase(f);
                continue;
            }
            if (!saveWhole(f.value(), photo)) {
                QFile::remove(f.value());
                f.value().clear();
            }
            ++f;
        }
    });
}

void Merge::discard(const Batch& b)
{
    for (const Job& j : b.jobs) {
        for (const QString& f : j.files) {
            if (!f.isEmpty())
                QFile::remove(f);
        }
    }
}

bool Merge::commit(Batch& b)
{
    for (qsizetype i = 0; i < b.jobs.size(); ++i) {
        Job& j = b.jobs[i];
        if (m_out.writeFailed) {
            discard({b.path, b.jobs.mid(i)});
            break;
        }
        if (j.damaged) {
            ++m_out.damaged;
            continue;
        }
        Item it = std::move(j.item);
        // The store goes on while the photos are written: a sync may have brought a newer copy.
        if (const Item* mine = m_st.item(it.id); mine && mine->updated >= it.updated) {
            discard({b.path, {j}});
            continue;
        }
        if (m_st.blobDir().isEmpty()) {
            m_out.writeFailed = true;
            discard({b.path, b.jobs.mid(i)});
            break;
        }
        it.blobs.clear();
        if (!j.folderPath.isEmpty())
            it.folderId = resolvePath(m_st, j.folderPath);
        else
            it.folderId = m_folderIds.value(it.folderId, it.folderId);
        if (!it.folderId.isEmpty() && !m_st.folder(it.folderId))
            it.folderId.clear();
        if (it.updated == 0)
            it.updated = nowMs();
        if (!m_st.saveStaged(it, false, j.files).isEmpty()) {
            m_out.writeFailed = true;
            discard({b.path, b.jobs.mid(i + 1)});
            break;
        }
        ++m_out.imported;
    }
    return !m_out.writeFailed;
}

Outcome merge(Store& st, QFile& file, const ErrFormat::Parsed& parsed)
{
    Merge m(st, file.fileName(), parsed);
    while (!m.done()) {
        Batch b = m.next();
        Merge::prepare(b);
        m.commit(b);
    }
    return m.outcome();
}

} // namespace ErrMerge
