#pragma once

#include <QList>
#include <QPoint>
#include <QString>

#include <functional>

class QWidget;

struct MenuItem
{
    QString icon;                 // icon name; empty draws the blank one so texts line up
    QString text;                 // empty makes a separator
    std::function<void()> action; // may be empty
    bool checked = false;
    bool enabled = true;          // false shows the entry greyed out
};

// Shows a themed pop-up menu at a global position, or under the widget when pos.x is
// negative, opening above it near the bottom of the screen. The chosen action runs
// from the event loop after the menu has closed, and only while the widget lives.
void popMenu(QWidget* widget, const QList<MenuItem>& items, QPoint pos = QPoint(-1, -1));
