// The notebook views on a large notebook: 10 000 items in 200 folders (8 top-level
// folders with 4 sub-folders of 5 each), the first 3 000 with a thumbnail photo.
// Painting, scrolling, relayout, list rebuilds, selection, search and the side
// navigation, all on the GUI thread as the window runs them.

#include "bench/benchmain.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QtTest/QTest>

#include <random>

#include "app/i18n.h"
#include "app/pixcache.h"
#include "app/theme.h"
#include "data/store.h"
#include "imaging/imaging.h"
#include "views/cardgrid.h"
#include "views/cardmodel.h"
#include "views/listpage.h"
#include "views/mainwindow.h"
#include "views/thumbloader.h"

namespace {

constexpr int ITEMS = 10000;
constexpr int PHOTOS = 3000;

void fill(Store& st)
{
    std::mt19937 rng(11);
    st.folders.clear();
    st.items.clear();
    int n = 0;
    auto add = [&](const QString& parent) {
        Folder f;
        f.id = QStringLiteral("f%1").arg(n++, 4, 10, QLatin1Char('0'));
        f.name = QStringLiteral("단원 %1").arg(n);
        f.parentId = parent;
        st.folders.append(f);
        return f.id;
    };
    for (int a = 0; a < 8; ++a) {
        const QString top = add(QString());
        for (int b = 0; b < 4; ++b) {
            const QString mid = add(top);
            for (int c = 0; c < 5; ++c)
                add(mid);
        }
    }
    const QStringList subjects = {QStringLiteral("국어"), QStringLiteral("수학"), QStringLiteral("영어"),
                                  QStringLiteral("과학"), QStringLiteral("사회")};
    const QStringList words = {QStringLiteral("이차함수"), QStringLiteral("확률"), QStringLiteral("문법"),
                               QStringLiteral("독해"), QStringLiteral("화학 반응"), QStringLiteral("미분")};
    std::uniform_int_distribution<int> pickFolder(0, int(st.folders.size()) - 1);
    std::uniform_int_distribution<int> pick(0, 1 << 20);
    const qint64 base = 1700000000000;
    for (int i = 0; i < ITEMS; ++i) {
        Item it;
        it.id = QStringLiteral("i%1").arg(i, 5, 10, QLatin1Char('0'));
        it.title = words[pick(rng) % words.size()] + QStringLiteral(" %1번").arg(pick(rng) % 500);
        it.subject = subjects[pick(rng) % subjects.size()];
        it.unit = QStringLiteral("단원 %1").arg(pick(rng) % 40);
        it.memo = QStringLiteral("메모 %1").arg(i);
        it.difficulty = 1 + pick(rng) % 5;
        it.folderId = pick(rng) % 4 ? st.folders.at(pickFolder(rng)).id : QString();
        it.created = base - qint64(i) * 60000; // store order is newest first
        it.updated = it.created;
        it.nextReview = pick(rng) % 3 ? base + qint64(pick(rng)) * 1000 : 0;
        it.status = QStringList{"new", "learning", "mastered"}[pick(rng) % 3];
        if (i < PHOTOS)
            it.blobs.insert(QStringLiteral("thumb"), QStringLiteral("image/jpeg"));
        st.items.append(it);
    }
}

// Thumbnails as the editor makes them: 520 px JPEGs, one file per item.
void writeThumbs(Store& st)
{
    QDir().mkpath(st.blobDir());
    for (int i = 0; i < PHOTOS; ++i) {
        QImage img(520, 390, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i % 360, 60, 240));
        QPainter p(&img);
        p.setPen(Qt::black);
        p.setFont(QFont(QString(), 40));
        p.drawText(img.rect(), Qt::AlignCenter, QString::number(i));
        p.end();
        const Item& it = st.items[i];
        QFile f(st.blobFile(it.id, QStringLiteral("thumb")));
        if (f.open(QIODevice::WriteOnly))
            f.write(Img::thumb(img));
        st.blobMeta.insert(Store::bkey(it.id, QStringLiteral("thumb")), {QByteArray("e"), it.updated});
    }
}

MainWindow& window()
{
    static MainWindow* w = [] {
        I18n::init();
        Theme::apply(false);
        Store& st = Store::I();
        User u;
        u.id = 1;
        u.name = QStringLiteral("bench");
        u.verified = true;
        st.applyUser(u);
        st.load();
        fill(st);
        writeThumbs(st);
        auto* mw = new MainWindow;
        mw->resize(1360, 860);
        mw->show();
        if (!QTest::qWaitForWindowExposed(mw))
            qFatal("the window never showed");
        mw->setView(QStringLiteral("all"));
        QTest::qWait(50);
        return mw;
    }();
    return *w;
}

CardGrid* grid()
{
    return window().list->grid;
}

// A synchronous paint into the window's backing store, as a frame on screen.
void paintViewport()
{
    grid()->viewport()->repaint();
}

// One paint of the full viewport with every photo on it decoded before.
void gridPaintWarm(benchmark::State& state)
{
    window();
    grid()->verticalScrollBar()->setValue(0);
    paintViewport();
    ThumbLoader::I().waitIdle();
    for (auto _ : state)
        paintViewport();
    state.counters["cards"] = double(grid()->viewport()->height() / 282 + 1) * 5;
}
BENCHMARK(gridPaintWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

// A scroll step of one row onto photos never decoded, then the paint of that frame on
// the GUI thread (the photos are read on the loader's threads meanwhile).
void scrollFrameCold(benchmark::State& state)
{
    window();
    QScrollBar* bar = grid()->verticalScrollBar();
    int y = 0;
    bar->setValue(0);
    paintViewport();
    const int rows = PHOTOS / 5 - 4;
    for (auto _ : state) {
        y += 282;
        if (y / 282 >= rows) {
            state.SkipWithError("ran out of cold photos");
            break;
        }
        bar->setValue(y);
        paintViewport();
    }
}
BENCHMARK(scrollFrameCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// A new list in the grid: model reset and the cell layout that follows.
void modelResetRelayout(benchmark::State& state)
{
    window();
    CardGrid* g = grid();
    QList<QString> a = g->model->ids, b = a;
    std::reverse(b.begin(), b.end());
    bool flip = false;
    for (auto _ : state) {
        g->model->setIds(flip ? a : b);
        g->relayout();
        g->doItemsLayout();
        flip = !flip;
    }
}
BENCHMARK(modelResetRelayout)->Unit(benchmark::kMillisecond)->UseRealTime();

// The list page rebuilt from the view state, in two sort orders.
void listRebuild(benchmark::State& state, const char* sort)
{
    MainWindow& w = window();
    w.state.sort = QString::fromLatin1(sort);
    w.renderMain();
    for (auto _ : state)
        w.list->rebuild();
    w.state.sort = QStringLiteral("new");
    w.renderMain();
}
BENCHMARK_CAPTURE(listRebuild, byDate, "new")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(listRebuild, byTitle, "title")->Unit(benchmark::kMillisecond)->UseRealTime();

// A card clicked in selection mode with all 10 000 selected, up to the repaint.
void selectionClick(benchmark::State& state)
{
    MainWindow& w = window();
    w.state.selectMode = true;
    w.state.selected = QSet<QString>(w.state.ids.begin(), w.state.ids.end());
    w.renderMain();
    CardGrid* g = grid();
    g->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    const QPoint at = g->visualRect(g->model->index(0)).center();
    for (auto _ : state) {
        QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        g->viewport()->repaint();
    }
    w.state.selectMode = false;
    w.state.selected.clear();
    w.renderMain();
}
BENCHMARK(selectionClick)->Unit(benchmark::kMillisecond)->UseRealTime();

// One keystroke in the search field, up to the repaint of the list.
void searchKeystroke(benchmark::State& state)
{
    MainWindow& w = window();
    const QStringList steps = {QStringLiteral("이"), QStringLiteral("이차"), QStringLiteral("이차함"),
                               QStringLiteral("이차함수"), QStringLiteral("이차함"), QStringLiteral("이차"),
                               QStringLiteral("이"), QString()};
    int k = 0;
    for (auto _ : state) {
        w.search->setText(steps[k++ % steps.size()]);
        grid()->viewport()->repaint();
    }
    w.search->clear();
}
BENCHMARK(searchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// The side navigation rebuilt: 200 folders, then a chain 1 000 deep. The time takes in
// the events the rebuild leaves (polish, layout) and the deletion of the old rows.
void sideRebuild(benchmark::State& state)
{
    MainWindow& w = window();
    Store& st = Store::I();
    const QList<Folder> keep = st.folders;
    if (state.range(0) == 1) {
        st.folders.clear();
        for (int i = 0; i < 1000; ++i) {
            Folder f;
            f.id = QStringLiteral("c%1").arg(i);
            f.name = QStringLiteral("깊이 %1").arg(i);
            f.parentId = i ? QStringLiteral("c%1").arg(i - 1) : QString();
            st.folders.append(f);
        }
    }
    for (auto _ : state) {
        w.renderSide();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    st.folders = keep;
    w.renderSide();
}
BENCHMARK(sideRebuild)->Arg(0)->Arg(1)->ArgName("chain")->Unit(benchmark::kMillisecond)->UseRealTime();

// Worst lateness of a 10 ms heartbeat while the grid scrolls through photos never
// decoded, one row per 30 ms, painted as the window paints.
void heartbeatWhileScrolling(benchmark::State& state)
{
    window();
    QScrollBar* bar = grid()->verticalScrollBar();
    int y = (PHOTOS / 5 / 2) * 282; // past the rows the frame benchmark decoded
    for (auto _ : state) {
        Heartbeat beat;
        for (int k = 0; k < 40; ++k) {
            y += 282;
            QTimer::singleShot(0, bar, [bar, y] { bar->setValue(y); });
            QEventLoop loop;
            QTimer::singleShot(30, &loop, &QEventLoop::quit);
            loop.exec();
        }
        beat.stop();
        state.counters["worst_late_ms"] = beat.worstMs();
    }
}
BENCHMARK(heartbeatWhileScrolling)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    qputenv("VEMRA_API_BASE", "http://127.0.0.1:9/"); // photos never cached are not fetched
    return runBenchmarks<QApplication>(argc, argv);
}
