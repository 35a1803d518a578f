#pragma once

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// Runs f on the pop-up menu that opens next, then makes sure the menu closes so a failed
// check cannot hang the test.
inline void whenMenuOpen(std::function<void(QMenu*)> f)
{
    QTimer::singleShot(0, qApp, [f] {
        auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(m);
        const QPointer<QMenu> guard(m);
        QTimer::singleShot(2000, qApp, [guard] {
            if (guard)
                guard->close();
        });
        f(m);
    });
}

// Runs f on the next modal dialog other than skip, once it shows; closes whatever is
// still open after 20 s, and gives up after 10 s without one, so a failed check never
// hangs the run.
inline void whenNextModal(QWidget* skip, std::function<void(QWidget*)> f)
{
    auto* t = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(t, &QTimer::timeout, qApp, [t, tries, skip, f] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w != skip && w->isVisible()) {
            t->stop();
            t->deleteLater();
            const QPointer<QWidget> guard(w);
            QTimer::singleShot(20000, qApp, [guard] {
                if (guard)
                    guard->close();
            });
            f(w);
        } else if (++*tries > 500) {
            t->stop();
            t->deleteLater();
            if (QWidget* stuck = QApplication::activeModalWidget())
                stuck->close();
        }
    });
    t->start(20);
}

// Runs trigger, which opens a modal dialog and waits in it, and closes the dialog as
// soon as it shows; its window title, or empty when trigger opened none. A zero-delay
// timer looks at every pass of the dialog's own loop: no clock decides.
inline QString modalTitleDuring(const std::function<void()>& trigger)
{
    const QPointer<QWidget> before = QApplication::activeModalWidget();
    QString title;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (title.isEmpty() && w && w != before && w->isVisible()) {
            title = w->windowTitle();
            w->close();
        }
    });
    look.start();
    trigger();
    return title;
}
