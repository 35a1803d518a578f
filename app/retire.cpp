/*
 * Delays the deletion of a window until the modal loops opened over it have unwound. An event
 * filter stamps each dialog and menu with the loop level at which it is shown; retireWindow closes
 * those inside the window and takes the lowest stamp as the floor. step() then polls until the
 * current level is down to that floor, and deleteRetired takes whatever still waits at the end.
 */
#include "app/retire.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

const char* const LOOP_AT = "vemraLoopAt";
const char* const RETIRED = "vemraRetired";
constexpr int POLL_MS = 10;

QList<QPointer<QWidget>>& pending()
{
    static QList<QPointer<QWidget>> list;
    return list;
}

int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

bool modalKind(const QWidget* w)
{
    return w->isWindow() && (qobject_cast<const QDialog*>(w) || qobject_cast<const QMenu*>(w));
}

void closeOne(QWidget* w)
{
    if (auto* d = qobject_cast<QDialog*>(w))
        d->done(QDialog::Rejected); // not reject(): it may ask whether to discard
    else
        w->close();
}

// Closes the open dialogs and menus inside the window; returns the lowest loop level
// one of them was opened at, or `floor` when that is lower.
int closeOpen(QWidget* win, int floor)
{
    const QList<QWidget*> kids = win->findChildren<QWidget*>();
    for (QWidget* k : kids) {
        if (!modalKind(k) || !k->isVisible())
            continue;
        const QVariant at = k->property(LOOP_AT);
        // Without a stamp the level counts as 0, which no running loop reaches, so the window is
        // left to deleteRetired.
        floor = std::min(floor, at.isValid() ? at.toInt() : 0);
        closeOne(k);
    }
    return floor;
}

bool anyOpen(const QWidget* win)
{
    const QList<QWidget*> kids = win->findChildren<QWidget*>();
    return std::any_of(kids.begin(), kids.end(), [](const QWidget* k) { return modalKind(k) && k->isVisible(); });
}

class LoopWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            if (modalKind(w)) {
                w->setProperty(LOOP_AT, loopLevel());
                // Opened over a window that is going away: closed as soon as it runs.
                if (isRetired(w->parentWidget())) {
                    const QPointer<QWidget> p(w);
                    QTimer::singleShot(0, w, [p] {
                        if (p && p->isVisible())
                            closeOne(p);
                    });
                }
            }
        }
        // Only watches: the event still goes on to its receiver.
        return false;
    }
};

void step(const QPointer<QWidget>& win, int floor)
{
    if (!win)
        return;
    // Repeated each round, since something may have opened meanwhile; the floor can only fall.
    floor = closeOpen(win, floor);
    // A dialog run from the main loop (level 1) is stamped 1 and runs its own loop at level 2. The
    // window stays while the level is 2 and goes once it is back at 1.
    if (loopLevel() <= floor && !anyOpen(win)) {
        win->deleteLater();
        return;
    }
    QTimer::singleShot(POLL_MS, win, [win, floor] { step(win, floor); });
}

} // namespace

void watchModalLoops()
{
    static LoopWatch* watch = nullptr;
    if (watch || !qApp)
        return;
    watch = new LoopWatch(qApp);
    qApp->installEventFilter(watch);
}

bool isRetired(const QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (w->property(RETIRED).toBool())
            return true;
    }
    return false;
}

void retireWindow(QWidget* w)
{
    // A second call must not start a second round of polling.
    if (!w || w->property(RETIRED).toBool())
        return;
    watchModalLoops();
    w->setProperty(RETIRED, true);
    const int here = loopLevel();
    const int floor = closeOpen(w, here);
    w->hide();
    if (floor >= here && !anyOpen(w)) {
        // Nothing runs over it: goes when control is back in this loop.
        w->deleteLater();
        return;
    }
    // Drops the entries whose windows are already deleted.
    pending().removeAll(nullptr);
    pending().append(w);
    const QPointer<QWidget> p(w);
    QTimer::singleShot(POLL_MS, w, [p, floor] { step(p, floor); });
}

void deleteRetired()
{
    // Empties the shared list before deleting, so that a destructor which retires another window
    // cannot change the list being walked.
    const QList<QPointer<QWidget>> left = std::exchange(pending(), {});
    for (const QPointer<QWidget>& w : left)
        delete w.data();
}
