// The dashboard and the review run on a large notebook: 10 000 items created over
// three years, about a third reviewed, a day map with answers on most of those days.
// Everything here is GUI-thread work; besides the time per call, the heartbeat
// counters give the worst lateness (ms) of a 10 ms timer while the work runs in the
// event loop, which is what the user feels.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <random>

#include "app/i18n.h"
#include "app/theme.h"
#include "bench/benchmain.h"
#include "data/store.h"
#include "review/session.h"
#include "views/activity.h"
#include "views/homeview.h"

namespace {

constexpr int ITEMS = 10000;
constexpr int DAYS = 3 * 365;
constexpr qint64 DAY = 86400000;

void fill(Store& st)
{
    std::mt19937 rng(11);
    const QStringList subjects = {"국어", "수학", "영어", "과학", "사회", "한국사", "기타"};
    const QStringList errs = {"개념 부족", "계산 실수", "문제 오독", "시간 부족", "헷갈림(찍음)", ""};
    const qint64 now = nowMs();
    std::uniform_int_distribution<int> day(0, DAYS - 1), pick(0, 99);
    st.items.clear();
    st.items.reserve(ITEMS);
    for (int i = 0; i < ITEMS; ++i) {
        Item it;
        it.id = QStringLiteral("i%1").arg(i);
        it.title = QStringLiteral("문제 %1").arg(i);
        it.subject = subjects[i % subjects.size()];
        it.errType = errs[i % errs.size()];
        it.created = now - qint64(day(rng)) * DAY - pick(rng) * 60000;
        const int p = pick(rng);
        it.status = p < 20 ? QStringLiteral("mastered") : p < 60 ? QStringLiteral("learning") : QStringLiteral("new");
        if (p < 60) {
            it.lastReview = now - qint64(day(rng) % 400) * DAY;
            it.wrongCount = pick(rng) % 6;
            it.nextReview = now + qint64(pick(rng) % 20 - 5) * DAY;
        }
        st.items.append(it);
    }
    st.settings.act.clear();
    for (int d = 0; d < DAYS; ++d) {
        if (pick(rng) < 80)
            st.settings.act.insert(dayKey(d), {1 + pick(rng) % 30, pick(rng) % 20});
    }
}

// The notebook every benchmark here runs on, made on first use inside the application.
Store& notebook()
{
    static Store& st = [] () -> Store& {
        I18n::init();
        Theme::apply(false);
        Store& s = Store::I();
        User u;
        u.id = 1;
        u.name = QStringLiteral("bench");
        s.user = u; // no state file is read, so nothing is written or sent
        fill(s);
        return s;
    }();
    return st;
}

// Worst lateness of a 10 ms heartbeat while work runs reps times, 40 ms apart.
double heartbeatWorst(const std::function<void()>& work, int reps)
{
    QEventLoop loop;
    Heartbeat beat(false);
    int done = 0;
    QTimer step;
    step.setInterval(40);
    QObject::connect(&step, &QTimer::timeout, [&] {
        work();
        if (++done == reps)
            QTimer::singleShot(30, &loop, &QEventLoop::quit);
    });
    beat.start();
    step.start();
    loop.exec();
    beat.stop();
    return beat.worstMs();
}

// A top-level window of the given width holding the dashboard in a scroll area, on
// screen, as the main window holds it.
struct HomeWindow
{
    QWidget win;
    HomeView* home = new HomeView;

    explicit HomeWindow(int width)
    {
        auto* lay = new QVBoxLayout(&win);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setWidget(home);
        lay->addWidget(scroll);
        win.resize(width, 900);
        win.show();
    }
};

void BM_activity(benchmark::State& state)
{
    Store& st = notebook();
    for (auto _ : state) {
        const Activity a = Activity::compute(st.settings.act, st.items);
        benchmark::DoNotOptimize(a.best);
    }
}

// A whole rebuild as a store change makes it: every figure, every card, and the
// deletion of the old cards.
void BM_homeRebuild(benchmark::State& state)
{
    notebook();
    HomeWindow w(int(state.range(0)));
    HomeView* home = w.home;
    QWidget& win = w.win;
    auto once = [home] {
        home->rebuild();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        home->layout()->activate();
    };
    once();
    for (auto _ : state)
        once();
    state.counters["heartbeat_ms"] = heartbeatWorst([&] {
        once();
        win.repaint();
    }, 20);
}

// One answer: the answer side is showing, "2" records it and draws the next card,
// which is then painted.
void BM_reviewAnswer(benchmark::State& state)
{
    Store& st = notebook();
    QList<Item> run;
    for (int i = 0; i < 4000; ++i)
        run.append(st.items[i * 2]);
    Session s(nullptr, run, false);
    s.show();
    QCoreApplication::processEvents();
    auto press = [&s](int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_2 ? QStringLiteral("2") : QString());
        QCoreApplication::sendEvent(&s, &down);
    };
    auto answer = [&] {
        press(Qt::Key_Space);
        press(Qt::Key_2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        s.repaint();
    };
    for (auto _ : state) {
        if (s.index() >= run.size() - 30)
            break;
        answer();
    }
    state.counters["heartbeat_ms"] = heartbeatWorst(answer, 20);
    s.reject();
}

// Where a rebuild's time goes (ms each): the rebuild itself, the deletion of the old
// widgets, the next passes of the event loop (the new cards shown, polished, laid out
// and painted), and one more paint of the whole window.
void BM_homePhases(benchmark::State& state)
{
    notebook();
    HomeWindow w(1440);
    HomeView* home = w.home;
    QCoreApplication::processEvents();
    double a = 0, b = 0, c = 0, d = 0;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        home->rebuild();
        a += t.nsecsElapsed() / 1e6;
        t.restart();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        b += t.nsecsElapsed() / 1e6;
        t.restart();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        c += t.nsecsElapsed() / 1e6;
        t.restart();
        w.win.repaint();
        d += t.nsecsElapsed() / 1e6;
        ++n;
    }
    state.counters["rebuild"] = a / n;
    state.counters["delete"] = b / n;
    state.counters["shown"] = c / n;
    state.counters["paint"] = d / n;
}

} // namespace

BENCHMARK(BM_activity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_homeRebuild)->Arg(1440)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_homePhases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reviewAnswer)->Unit(benchmark::kMillisecond)->Iterations(1000);

int main(int argc, char** argv)
{
    qputenv("VEMRA_API_BASE", "http://127.0.0.1:9"); // nowhere real, should anything send
    return runBenchmarks<QApplication>(argc, argv);
}
