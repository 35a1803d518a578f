// Folder queries of the store on a generated notebook: 10 000 items in 200 folders
// (8 top-level folders, each with 4 sub-folders of 5 folders each), listed in a
// shuffled order so children often come before their parents.

#include "bench/benchmain.h"
#include "bench/notebook.h"
#include "data/store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <random>

namespace {

constexpr int ITEMS = 10000;

Store& notebook()
{
    static Store* s = [] {
        auto* st = new Store;
        std::mt19937 rng(7);
        addFolderTree(st->folders);
        std::shuffle(st->folders.begin(), st->folders.end(), rng);
        std::uniform_int_distribution<int> pick(0, int(st->folders.size()) - 1);
        for (int i = 0; i < ITEMS; ++i) {
            Item it;
            it.id = QStringLiteral("i%1").arg(i);
            it.title = QStringLiteral("문제 %1").arg(i);
            it.subject = QStringLiteral("수학");
            it.folderId = st->folders.at(pick(rng)).id;
            it.blobs.insert(QStringLiteral("img"), QStringLiteral("image/jpeg"));
            st->items.append(it);
        }
        return st;
    }();
    return *s;
}

// Runs one query for every folder of the notebook.
template <typename Query>
void eachFolder(benchmark::State& state, Query query)
{
    Store& s = notebook();
    QStringList ids;
    for (const Folder& f : s.folders)
        ids << f.id;
    for (auto _ : state) {
        for (const QString& id : ids)
            benchmark::DoNotOptimize(query(s, id));
    }
    state.SetItemsProcessed(state.iterations() * ids.size());
}

// The subtree of every folder, as the folder tree and the folder workflows ask for it.
void BM_descendants(benchmark::State& state)
{
    eachFolder(state, [](const Store& s, const QString& id) { return s.descendants(id); });
}

// The path of every folder, as the view title and the folder choices show it.
void BM_folderNames(benchmark::State& state)
{
    eachFolder(state, [](const Store& s, const QString& id) { return s.folderNames(id); });
}

// The side bar's counts: items in each top-level folder's subtree.
void BM_subtreeCounts(benchmark::State& state)
{
    Store& s = notebook();
    const QList<Folder*> tops = s.kids(QString());
    for (auto _ : state) {
        int total = 0;
        for (const Folder* f : tops) {
            const QSet<QString> sub = s.descendants(f->id);
            total += int(std::count_if(s.items.cbegin(), s.items.cend(),
                                       [&sub](const Item& it) { return sub.contains(it.folderId); }));
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * tops.size());
}

} // namespace

BENCHMARK(BM_descendants)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_folderNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_subtreeCounts)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
