#pragma once

#include <QString>

class QWidget;

// Shows a short message near the bottom of the widget's window (or the active window,
// or the first visible main window) for 2.2 s, then fades it out. One label serves all
// messages to a window; a new message replaces the one showing.
void toast(const QString& text, QWidget* widget = nullptr);
