#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class AuthWindow;
class MainWindow;

// Owns the two top-level windows and switches between them: the sign-in window while
// nobody is signed in (or the address is not verified yet) and the main window after.
// They are never shown together; the geometry of the one hidden goes to the next.
class App : public QObject
{
public:
    App();
    ~App() override;

    // The session from the remembered token and cached user, and the first window.
    void start();

    void showAuth(bool verify, const QString& msg);
    void showMain();
    void rebuildMain();
    void logout();
    // A later start knocked: the window shown (or hidden in the tray) comes forward.
    void raiseTop();

    // Layout direction and look for the current language and the system colours now.
    static void applyLook();

    QPointer<AuthWindow> authWin;
    QPointer<MainWindow> mainWin;
    QRect geom; // last normal geometry taken from a window; invalid at start

protected:
    // The user closing the sign-in window ends the program (see endIfNothingShown).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildAuth();
    // Without a visible window or tray icon nothing could bring the program back, and
    // it would hold the single-instance lock: end it.
    void endIfNothingShown();
    void connectMain(MainWindow* w);
    // Sends what is queued while the network seems up; returns when the sender rests.
    void flushQueue();
};

// The process-wide services end their work and are deleted while the application
// object still exists: helper process, requests in flight, keyring.
void shutDownServices();

int qMain(int argc, char** argv);
