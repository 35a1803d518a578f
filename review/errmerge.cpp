#include "review/errmerge.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>

#include <deque>

#include "data/store.h"
#include "imaging/imaging.h"

namespace ErrMerge {

namespace {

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

struct FolderMap
{
    QHash<QString, QString> ids; // id in the file -> id in the store
};

FolderMap mergeFolders(Store& st, const QJsonArray& list)
{
    FolderMap map;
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
            map.ids.insert(f.id, f.id);
            continue;
        }
        QString id = f.id;
        while (reservedId(id) || !Store::safeId(id) || local.contains(id))
            id = uid();
        map.ids.insert(f.id, id);
        f.id = id;
        added.append(f);
    }
    for (Folder& f : added)
        f.parentId = map.ids.value(f.parentId, f.parentId);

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

Outcome merge(Store& st, QFile& file, const ErrFormat::Parsed& parsed)
{
    Outcome out;
    const FolderMap folders = mergeFolders(st, parsed.folders);
    if (parsed.hasSettings)
        mergeSettings(st, parsed.settings);

    for (const ErrFormat::Entry& e : parsed.entries) {
        Item it = Item::fromJson(e.obj);
        if (e.damaged || (!it.id.isEmpty() && !Store::safeId(it.id))) {
            ++out.damaged;
            continue;
        }
        if (it.id.isEmpty() || !e.img.present())
            continue;
        if (const Item* mine = st.item(it.id); mine && mine->updated >= it.updated)
            continue;

        QMap<QString, QByteArray> blobs;
        QByteArray img;
        QByteArray sol;
        QByteArray orig;
        if (!ErrFormat::readPhoto(file, e.img, img) || !ErrFormat::readPhoto(file, e.sol, sol)
            || !ErrFormat::readPhoto(file, e.orig, orig)) {
            ++out.damaged;
            continue;
        }
        // Larger than the editor could ever open: no photo a notebook makes.
        if (Img::declared(img).pixels() > Img::MAX_PIXELS) {
            ++out.damaged;
            continue;
        }
        // A photo this build cannot decode is still kept as it came, without a thumbnail.
        const QImage picture = Img::fromBytes(img, 800);
        if (st.blobDir().isEmpty()) { // no session: no photo could be written
            out.writeFailed = true;
            break;
        }

        it.blobs.clear();
        if (!e.folderPath.isEmpty())
            it.folderId = resolvePath(st, e.folderPath);
        else
            it.folderId = folders.ids.value(it.folderId, it.folderId);
        if (!it.folderId.isEmpty() && !st.folder(it.folderId))
            it.folderId.clear();

        blobs.insert(QStringLiteral("img"), img);
        if (!sol.isEmpty())
            blobs.insert(QStringLiteral("sol"), sol);
        if (!orig.isEmpty())
            blobs.insert(QStringLiteral("orig"), orig);
        if (!picture.isNull())
            blobs.insert(QStringLiteral("thumb"), Img::thumb(picture));
        if (it.updated == 0)
            it.updated = nowMs();
        if (!st.saveItem(it, false, blobs).isEmpty()) {
            out.writeFailed = true;
            break;
        }
        ++out.imported;
    }
    return out;
}

} // namespace ErrMerge
