#include "app/popmenu.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include "app/theme.h"
#include "app/widgets.h"

void popMenu(QWidget* widget, const QList<MenuItem>& items, QPoint pos)
{
    QMenu menu(widget);
    menu.setAttribute(Qt::WA_TranslucentBackground, false);
    // The action may rebuild or delete the window that owned the menu, so it runs after
    // the menu is gone; with the owner as the timer's context a deleted owner gets no call.
    QObject* context = widget ? static_cast<QObject*>(widget) : qApp;
    for (const MenuItem& it : items) {
        if (it.text.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        const Palette& p = Theme::P();
        QAction* a = menu.addAction(Theme::icon(it.icon.isEmpty() ? QStringLiteral("blank") : it.icon,
                                                it.checked ? p.ac : p.sub),
                                    noMnemonic(bidiIsolated(it.text)));
        a->setEnabled(it.enabled);
        if (it.checked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        if (it.action) {
            QObject::connect(a, &QAction::triggered, a,
                             [context, fn = it.action] { QTimer::singleShot(0, context, fn); });
        }
    }

    QPoint p = pos;
    if (pos.x() < 0 && widget) {
        const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
        p = widget->mapToGlobal(QPoint(rtl ? widget->width() : 0, widget->height() + 4));
    }
    const QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    if (screen && widget) {
        const int mh = menu.sizeHint().height();
        if (p.y() + mh >= screen->availableGeometry().bottom() - 7)
            p.setY(widget->mapToGlobal(QPoint(0, 0)).y() - mh - 6);
    }
    menu.exec(p);
}
