#pragma once

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>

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
