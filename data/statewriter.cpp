/*
 * Runs one background thread that writes the newest submitted state and then its file steps.
 * submit stores the request under m_mutex and wakes run, which takes everything waiting in one go,
 * works unlocked, then publishes a Result and wakes wait.
 */
#include "data/statewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/savefile.h"

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    return saveWhole(path, bytes);
}

} // namespace

// m_thread is declared last in the class, so the other members exist before run starts using them.
StateWriter::StateWriter(std::function<void()> notify)
    : m_notify(std::move(notify)), m_thread([this] { run(); })
{
}

StateWriter::~StateWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

quint64 StateWriter::submit(const QString& path, std::function<QByteArray()> build, const QList<Step>& after)
{
    quint64 seq = 0;
    {
        std::lock_guard lock(m_mutex);
        m_path = path;
        if (m_build)
            m_replaced.append(std::move(m_build));
        m_build = std::move(build);
        // Steps add up even when their build is replaced; they then follow the newer state.
        m_steps += after;
        seq = ++m_asked;
    }
    m_wake.notify_all();
    return seq;
}

void StateWriter::wait(quint64 seq)
{
    std::unique_lock lock(m_mutex);
    m_settled.wait(lock, [&] { return m_done >= seq; });
}

void StateWriter::dropSteps()
{
    std::lock_guard lock(m_mutex);
    m_steps.clear();
}

QList<StateWriter::Result> StateWriter::take()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_results, {});
}

void StateWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A waiting build is still written after m_stop is set.
        m_wake.wait(lock, [&] { return m_stop || m_build; });
        if (!m_build)
            return; // stopping with nothing left to write
        std::function<QByteArray()> build = std::exchange(m_build, {});
        const QString path = m_path;
        const QList<Step> steps = std::exchange(m_steps, {});
        const quint64 seq = m_asked;
        QList<std::function<QByteArray()>> replaced = std::exchange(m_replaced, {});
        lock.unlock();
        replaced.clear();

        Result res;
        res.seq = seq;
        res.ok = writeFile(path, build());
        QList<Step> left;
        if (res.ok) {
            for (const Step& s : steps) {
                if (s.kind == Step::Copy) {
                    if (!copyWhole(s.from, s.to))
                        res.failedCopies.append(s.from);
                } else {
                    QFile::remove(s.to);
                }
            }
        } else {
            left = steps; // the state on disk still lists what they would change
        }
        build = nullptr; // the snapshot goes here, not under the lock

        lock.lock();
        // Steps of a failed write go ahead of those submitted meanwhile, which keeps their order.
        m_steps = left + m_steps;
        // Settles replaced requests too: if 3, 4 and 5 arrive during write 2, the next round takes
        // 5 and releases waiters on all three, even if the write failed.
        m_done = seq;
        m_results.append(res);
        m_settled.notify_all();
        if (m_notify) {
            // Unlocked, so that submit or take can get the mutex while the callback runs.
            lock.unlock();
            m_notify();
            lock.lock();
        }
    }
}
