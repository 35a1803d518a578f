#pragma once

#include <QWidget>

#include "views/mainwindow.h"

// The main window a widget lives in. A page of a window that is waiting to be deleted
// must not read or write the state of the window built after it.
inline MainWindow* ownerWindow(const QWidget* w)
{
    return w ? qobject_cast<MainWindow*>(w->window()) : nullptr;
}
