// The notebook views on a large notebook: 10 000 items in 200 folders (8 top-level
// folders with 4 sub-folders of 5 each), the first 3 000 with a thumbnail photo.
// Painting, scrolling, relayout, list rebuilds, selection, search and the side
// navigation, all on the GUI thread as the window runs them.

#include "bench/benchmain.h"
#include "bench/notebook.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <random>

#include "app/i18n.h"
#include "app/pixcache.h"
#include "app/theme.h"
#include "data/store.h"
#include "views/cardgrid.h"
#include "views/cardmodel.h"
#include "views/listpage.h"
#include "views/mainwindow.h"
#include "views/navrow.h"
#include "views/thumbloader.h"

namespace {

constexpr int ITEMS = 10000;
constexpr int PHOTOS = 3000;

// The notebook, made on first use inside the application.
void notebook()
{
    static const bool made = [] {
        I18n::init();
        Theme::apply(false);
        Store& st = Store::I();
        User u;
        u.id = 1;
        u.name = QStringLiteral("bench");
        u.verified = true;
        st.applyUser(u);
        st.load();
        fillNotebook(st, ITEMS, PHOTOS);
        writeThumbs(st, PHOTOS);
        return true;
    }();
    (void)made;
}

MainWindow& window()
{
    static MainWindow* w = [] {
        notebook();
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

// Sets when a widget has been painted.
class PaintSeen : public QObject
{
public:
    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        seen = seen || event->type() == QEvent::Paint;
        return false;
    }
};

// A fresh window on the dashboard, then a click on "all" in the side navigation up to
// the first paint of the cards. Runs first, while nothing of the list has been painted
// in this process (first_ms); the later windows show what a window's first switch costs.
void firstSwitchToAll(benchmark::State& state)
{
    notebook();
    double first = -1, worst = 0;
    for (auto _ : state) {
        auto* w = new MainWindow;
        w->resize(1360, 860);
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            qFatal("the window never showed");
        QTest::qWait(50);
        NavRow* all = nullptr; // NavRow has no meta-object of its own: no findChildren
        for (int i = 0; i < w->sideLay->count(); ++i) {
            auto* r = dynamic_cast<NavRow*>(w->sideLay->itemAt(i)->widget());
            if (r && r->key == QLatin1String("all"))
                all = r;
        }
        if (!all)
            qFatal("no \"all\" row");
        PaintSeen painted;
        w->list->grid->viewport()->installEventFilter(&painted);
        Heartbeat beat;
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(all, Qt::LeftButton, Qt::NoModifier, all->rect().center());
        while (!painted.seen && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double ms = t.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000);
        QTest::qWait(30); // the beat after the frame
        beat.stop();
        worst = std::max(worst, beat.worstMs());
        if (first < 0)
            first = ms;
        w->list->grid->viewport()->removeEventFilter(&painted);
        delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["first_ms"] = first;
    state.counters["worst_late_ms"] = worst;
}
BENCHMARK(firstSwitchToAll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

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
