#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>

// The worst lateness, in ms, of a precise 10 ms timer on this thread while it runs: how
// long the event loop was held beyond one beat, which is what the user feels. It beats
// from construction (or start) until stop; a stopped one keeps its worst, so start and
// stop around each iteration to gather the worst over several.
class Heartbeat
{
public:
    explicit Heartbeat(bool running = true)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worst = std::max(m_worst, (now - m_last) / 1e6 - 10.0);
            m_last = now;
        });
        m_clock.start();
        if (running)
            start();
    }
    void start()
    {
        m_last = m_clock.nsecsElapsed();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double worstMs() const { return m_worst; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_worst = 0;
};

// The resident memory of this process now, in KB (0 where /proc is not there).
inline long rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Runs fn with a heartbeat; its worst lateness in ms.
template <class Fn>
double worstLateness(Fn&& fn)
{
    Heartbeat beat;
    fn();
    beat.stop();
    return beat.worstMs();
}

// Runs the registered benchmarks in an application of the given class, with HOME in a
// temporary folder so that everything the store writes goes there and goes away.
// teardown runs while the application still exists (servers and helpers to end).
template <class App>
int runBenchmarks(int argc, char** argv, const std::function<void()>& teardown = {})
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    App app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VemraBench"));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (teardown)
        teardown();
    return 0;
}
