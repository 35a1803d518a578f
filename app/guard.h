#pragma once

#include <QPointer>
#include <QWidget>

// Taken before anything that spins an event loop (a dialog's exec, a message box, a
// photo wait, sending the queue). After the wait, ok() says whether the window the
// code works for still exists and the same session is still open; when it is false
// the caller touches nothing and saves nothing, because the user may have been
// signed out, or another user signed in, meanwhile. A window on its way out (see
// app/retire.h) counts as gone: its dialogs are closed for it and it is deleted soon.
//
//     SessionGuard g(dlg);
//     const bool yes = confirmBox(dlg, ...);
//     if (!g.ok()) return;
class SessionGuard
{
public:
    // The window is the widget's top-level window; null means "no window to watch"
    // and only the session is checked.
    explicit SessionGuard(QWidget* w);
    bool ok() const;
    QWidget* window() const { return m_win.data(); }

private:
    QPointer<QWidget> m_win;
    bool m_hadWin;
    quint64 m_session;
    qint64 m_user;
};
