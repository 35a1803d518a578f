#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Writes state.json on a thread of its own, so that a large notebook never holds up the
// window. Writes happen in the order they were asked for, and a request still waiting
// when a newer one arrives is replaced by it: the last state wins.
//
// File steps that must follow the state (a new photo taking its place, a photo file the
// state no longer lists going away) run right after a successful write, in the order
// they were asked for, before any later state is written; after a failed write they
// wait for the next one.
class StateWriter
{
public:
    struct Step
    {
        enum Kind { Copy, Remove };
        Kind kind = Remove;
        QString from; // Copy: the file whose bytes go to `to`
        QString to;
    };
    struct Result
    {
        quint64 seq = 0; // every request up to this one is settled
        bool ok = false;
        QStringList failedCopies; // `from` of Copy steps that could not be carried out
    };

    // notify runs on the writer thread after each result; it must only post.
    explicit StateWriter(std::function<void()> notify);
    // Finishes what was asked for, then ends the thread.
    ~StateWriter();
    StateWriter(const StateWriter&) = delete;
    StateWriter& operator=(const StateWriter&) = delete;

    // build runs on the writer thread and must touch only what it captured.
    quint64 submit(const QString& path, std::function<QByteArray()> build, const QList<Step>& after);
    // Blocks until the request seq is settled.
    void wait(quint64 seq);
    // Forgets file steps still waiting after a failed write (the session ended).
    void dropSteps();
    // Results not taken yet, oldest first.
    QList<Result> take();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_settled;
    std::function<void()> m_notify;
    QString m_path;
    std::function<QByteArray()> m_build; // empty: nothing waiting
    // Requests replaced before they ran; released on the writer thread, so that the
    // GUI thread never frees a whole notebook's copy.
    QList<std::function<QByteArray()>> m_replaced;
    QList<Step> m_steps;                 // steps not yet carried out, in order
    quint64 m_asked = 0;
    quint64 m_done = 0;
    QList<Result> m_results;
    bool m_stop = false;
    std::thread m_thread;
};
