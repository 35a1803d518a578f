#include "views/foldertree.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>

QList<FolderRow> folderTree(const QList<Folder>& folders, const QList<Item>& items, const QString& lang)
{
    const int n = int(folders.size());
    if (n <= 0)
        return {};
    QHash<QString, int> at;
    at.reserve(n);
    QList<bool> dup(n, false);
    for (int i = 0; i < n; ++i) {
        if (at.contains(folders[i].id))
            dup[i] = true; // a second record of one id would list the same view twice
        else
            at.insert(folders[i].id, i);
    }

    QList<int> parent(n, -1);
    for (int i = 0; i < n; ++i) {
        const QString& p = folders[i].parentId;
        if (!dup[i] && !p.isEmpty())
            parent[i] = at.value(p, -1);
    }

    // Cycle members: follow each chain of parents once; a chain that runs into itself
    // closes a cycle (0 = not seen, 1 = on the chain being followed, 2 = done).
    QList<char> mark(n, 0);
    QList<bool> onCycle(n, false);
    for (int s = 0; s < n; ++s) {
        if (dup[s] || mark[s])
            continue;
        int v = s;
        while (v >= 0 && !mark[v]) {
            mark[v] = 1;
            v = parent[v];
        }
        if (v >= 0 && mark[v] == 1) {
            for (int c = v;;) {
                onCycle[c] = true;
                c = parent[c];
                if (c == v)
                    break;
            }
        }
        for (v = s; v >= 0 && mark[v] == 1; v = parent[v])
            mark[v] = 2;
    }

    QList<QList<int>> kids(n);
    QList<int> top;
    for (int i = 0; i < n; ++i) {
        if (dup[i])
            continue;
        if (parent[i] < 0 || onCycle[i])
            top.append(i);
        else
            kids[parent[i]].append(i);
    }

    QCollator coll{QLocale(lang)};
    coll.setNumericMode(true);
    auto byName = [&](int a, int b) { return coll.compare(folders[a].name, folders[b].name) < 0; };
    std::stable_sort(top.begin(), top.end(), byName);
    for (QList<int>& k : kids) {
        if (k.size() > 1)
            std::stable_sort(k.begin(), k.end(), byName);
    }

    QList<int> direct(n, 0);
    for (const Item& it : items) {
        if (it.folderId.isEmpty())
            continue;
        const int f = at.value(it.folderId, -1);
        if (f >= 0)
            ++direct[f];
    }

    // Pre-order walk with an explicit stack; counts are summed on the way back up.
    QList<FolderRow> out;
    out.reserve(n);
    QList<int> total(n, 0);
    struct Frame
    {
        int node;
        int next; // next child to enter
    };
    QList<Frame> stack;
    for (int r : top) {
        out.append({r, 0, 0});
        stack.append({r, 0});
        while (!stack.isEmpty()) {
            Frame& f = stack.last();
            const QList<int>& k = kids[f.node];
            if (f.next < k.size()) {
                const int c = k[f.next++];
                out.append({c, int(stack.size()), 0});
                stack.append({c, 0});
                continue;
            }
            total[f.node] += direct[f.node];
            const int done = f.node;
            stack.removeLast();
            if (!stack.isEmpty())
                total[stack.last().node] += total[done];
        }
    }

    // A cycle member's view lists the whole cycle and everything below it.
    QHash<int, int> cycleSum; // lowest member -> total of the cycle
    QList<int> cycleOf(n, -1);
    for (int i = 0; i < n; ++i) {
        if (!onCycle[i] || cycleOf[i] >= 0)
            continue;
        int sum = 0;
        for (int c = i;;) {
            cycleOf[c] = i;
            sum += total[c];
            c = parent[c];
            if (c == i)
                break;
        }
        cycleSum.insert(i, sum);
    }
    for (FolderRow& r : out)
        r.count = onCycle[r.index] ? cycleSum.value(cycleOf[r.index]) : total[r.index];
    return out;
}
