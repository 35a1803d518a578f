#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// Runs job on a pool thread while the GUI thread waits with a busy cursor. Timers,
// replies and painting go on during the wait; clicks and keys are held back, so the
// caller's dialogs cannot be driven into a second run meanwhile.
template <class Job>
auto onWorker(Job job, Qt::CursorShape cursor = Qt::BusyCursor) -> decltype(job())
{
    using R = decltype(job());
    QFutureWatcher<R> watch;
    QEventLoop loop;
    QObject::connect(&watch, &QFutureWatcher<R>::finished, &loop, &QEventLoop::quit);
    QApplication::setOverrideCursor(cursor);
    watch.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), std::move(job)));
    if (!watch.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    QApplication::restoreOverrideCursor();
    return watch.future().result();
}
