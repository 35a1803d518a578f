#include "app/popmenu.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include <algorithm>

#include "app/theme.h"
#include "app/widgets.h"

namespace {

bool wrapsIntoColumns(const QMenu& menu)
{
    menu.sizeHint(); // lays the entries out
    const QList<QAction*> acts = menu.actions();
    return std::any_of(acts.begin(), acts.end(), [&](QAction* a) {
        return menu.actionGeometry(a).x() != menu.actionGeometry(acts.first()).x();
    });
}

} // namespace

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

    const QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    // Taller than the screen (the 21 languages on a 700 pixel screen), Qt wraps the menu
    // into columns: lower rows keep it to one, and it scrolls where even they do not fit.
    if (wrapsIntoColumns(menu))
        menu.setStyleSheet(QStringLiteral("QMenu{menu-scrollable:1;}QMenu::item{min-height:26px;}"));

    QPoint p = pos;
    if (pos.x() < 0 && widget) {
        const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
        p = widget->mapToGlobal(QPoint(rtl ? widget->width() : 0, widget->height() + 4));
    }
    if (screen && widget) {
        const int mh = menu.sizeHint().height();
        if (p.y() + mh >= screen->availableGeometry().bottom() - 7)
            p.setY(widget->mapToGlobal(QPoint(0, 0)).y() - mh - 6);
    }
    menu.exec(p);
}
