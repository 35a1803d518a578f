// The cold start of the whole program with a remembered session: from the process's
// start to the main window's first paint, on a notebook of 10 000 items (and of 10)
// whose thumbnails are cached, the token's pad in an in-memory keyring. Each run is a
// process of its own, started as the program starts (qMain); the web service is
// nowhere, as on a train. Besides the first paint, shown_ms is the first paint that
// shows the notebook (an earlier one may show the empty window), and rss_MB the
// child's resident memory then.
//
// The same binary is the child: VEMRA_START_CHILD makes it the program, and
// VEMRA_START_PREPARE makes it write the notebook and the session first.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <map>
#include <memory>
#include <random>

#include "app/app.h"
#include "bench/benchmain.h"
#include "bench/notebook.h"
#include "buildconfig.h"
#include "data/api.h"
#include "data/store.h"
#include "data/times.h"
#include "data/tokenvault.h"
#include "tests/support/storefixture.h"
#include "views/mainwindow.h"

namespace {

const char* const KEY_ENV = "VEMRA_START_KEY";
const char* const PAD_ENV = "VEMRA_START_PAD";

bool childMode()
{
    return qEnvironmentVariableIsSet("VEMRA_START_CHILD");
}

// The keyring of this process: the entry the preparing run left, from the environment.
std::unique_ptr<MemorySecretStore> keyring()
{
    auto store = std::make_unique<MemorySecretStore>();
    const QString key = qEnvironmentVariable(KEY_ENV);
    if (!key.isEmpty())
        store->entries.insert(key, QByteArray::fromHex(qgetenv(PAD_ENV)));
    return store;
}

// Reports the first paint of the main window, and the first after the notebook is on
// screen, then ends the program.
class Watch : public QObject
{
public:
    bool first = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        MainWindow* w = qobject_cast<MainWindow*>(static_cast<QWidget*>(watched)->window());
        if (!w || w != MainWindow::I())
            return false;
        // The dashboard lists the notebook once it has been rendered from it.
        const bool shown = !Store::I().items.isEmpty() && !w->state.ids.isEmpty();
        if (!first && !shown)
            return false;
        // After the paint that is under way: the frame is complete then.
        const bool wasFirst = std::exchange(first, false);
        QTimer::singleShot(0, this, [wasFirst, shown] {
            if (wasFirst)
                std::printf("painted\n");
            if (shown) {
                std::printf("shown %ld\n", rssKb());
                std::fflush(stdout);
                QCoreApplication::quit();
            }
            std::fflush(stdout);
        });
        if (shown)
            qApp->removeEventFilter(this);
        return false;
    }
};

// Runs as the application object is made, before the program's own start-up.
void childHooks()
{
    if (!childMode())
        return;
    qApp->installEventFilter(new Watch);
    Api::I().setVault(std::make_unique<PadVault>(keyring()));
}
Q_COREAPP_STARTUP_FUNCTION(childHooks)

// Writes a signed-in session and its notebook where the program looks for them, and
// prints the keyring entry that unlocks the token.
int prepare(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral(VEMRA_ORG_NAME));
    QCoreApplication::setApplicationName(QStringLiteral("VemraManager"));
    auto* store = new MemorySecretStore;
    Api::I().setVault(std::make_unique<PadVault>(std::unique_ptr<SecretStore>(store)));
    Api::I().setToken(QStringLiteral("bench-token-0123456789abcdef"), true);
    const int items = qEnvironmentVariableIntValue("VEMRA_START_ITEMS");
    Store& st = Store::I();
    openStore(st, 7);
    fillNotebook(st, items, items);
    // A history for the dashboard: about a third answered, some of them wrong.
    std::mt19937 rng(5);
    const qint64 now = nowMs();
    for (int i = 0; i < st.items.size(); ++i) {
        Item& it = st.items[i];
        if (i % 3 == 0) {
            it.reviews = 1 + int(rng() % 6);
            it.wrongCount = int(rng() % 4);
            it.lastReview = now - qint64(rng() % 90) * 86400000;
        }
    }
    for (int d = 0; d < 400; d += 1 + int(rng() % 3))
        st.settings.act.insert(dayKey(d), {1 + int(rng() % 20), int(rng() % 10)});
    writeThumbs(st, items);
    st.persist();
    st.persistNow();
    if (st.unsaved() || store->entries.size() != 1)
        return 1;
    std::printf("%s %s\n", qPrintable(store->entries.begin().key()), store->entries.begin().value().toHex().constData());
    return 0;
}

struct Setup
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    bool ok = false;
};

// One home per notebook size, prepared on first use.
Setup& setup(int items)
{
    static std::map<int, std::unique_ptr<Setup>> homes;
    std::unique_ptr<Setup>& s = homes[items];
    if (s)
        return *s;
    s = std::make_unique<Setup>();
    const QString h = s->home.path();
    s->env.insert(QStringLiteral("HOME"), h);
    s->env.insert(QStringLiteral("XDG_CONFIG_HOME"), h + QStringLiteral("/config"));
    s->env.insert(QStringLiteral("XDG_DATA_HOME"), h + QStringLiteral("/data"));
    s->env.insert(QStringLiteral("XDG_CACHE_HOME"), h + QStringLiteral("/cache"));
    s->env.insert(QStringLiteral("XDG_RUNTIME_DIR"), h + QStringLiteral("/run"));
    s->env.insert(QStringLiteral("VEMRA_API_BASE"), QStringLiteral("http://127.0.0.1:9/"));
    s->env.insert(QStringLiteral("LANG"), QStringLiteral("ko_KR.UTF-8"));
    QDir().mkpath(h + QStringLiteral("/run"));
    QFile::setPermissions(h + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess p;
    QProcessEnvironment env = s->env;
    env.insert(QStringLiteral("VEMRA_START_PREPARE"), QStringLiteral("1"));
    env.insert(QStringLiteral("VEMRA_START_ITEMS"), QString::number(items));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return *s;
    const QList<QByteArray> line = p.readAllStandardOutput().trimmed().split(' ');
    if (line.size() != 2)
        return *s;
    s->env.insert(QString::fromLatin1(KEY_ENV), QString::fromUtf8(line[0]));
    s->env.insert(QString::fromLatin1(PAD_ENV), QString::fromLatin1(line[1]));
    s->env.insert(QStringLiteral("VEMRA_START_CHILD"), QStringLiteral("1"));
    s->ok = true;
    return *s;
}

void BM_ColdStart(benchmark::State& state)
{
    const int items = int(state.range(0));
    Setup& s = setup(items);
    if (!s.ok) {
        state.SkipWithError("could not prepare the notebook");
        return;
    }
    double painted = 0, shown = 0, worst = 0, rss = 0;
    int runs = 0;
    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(s.env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer t;
        t.start();
        p.start(QCoreApplication::applicationFilePath(), {});
        double paintMs = -1, shownMs = -1;
        QByteArray out;
        while (shownMs < 0 && p.waitForReadyRead(30000)) {
            out += p.readAllStandardOutput();
            const double now = t.nsecsElapsed() / 1e6;
            if (paintMs < 0 && out.contains("painted\n"))
                paintMs = now;
            const qsizetype at = out.indexOf("shown ");
            if (at >= 0 && out.indexOf('\n', at) > at) {
                shownMs = now;
                rss = std::max(rss, out.mid(at + 6, out.indexOf('\n', at) - at - 6).toDouble() / 1024);
            }
        }
        if (!p.waitForFinished(30000))
            p.kill();
        p.waitForFinished();
        if (paintMs < 0 || shownMs < 0) {
            state.SkipWithError("the main window never painted");
            return;
        }
        state.SetIterationTime(shownMs / 1000);
        painted += paintMs;
        shown += shownMs;
        worst = std::max(worst, shownMs);
        ++runs;
    }
    state.counters["painted_ms"] = painted / runs;
    state.counters["shown_ms"] = shown / runs;
    state.counters["worst_shown_ms"] = worst;
    state.counters["rss_MB"] = rss;
}
BENCHMARK(BM_ColdStart)->Arg(10000)->Arg(10)->ArgName("items")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

} // namespace

int main(int argc, char** argv)
{
    if (childMode())
        return qMain(argc, argv);
    if (qEnvironmentVariableIsSet("VEMRA_START_PREPARE"))
        return prepare(argc, argv);
    return runBenchmarks<QCoreApplication>(argc, argv);
}
