#pragma once

#include <QString>

class QWidget;

// Where the message sits: near the bottom of the window, or near its top for a window
// whose buttons are low down (the review run's "Show answer" under a tall photo).
enum class ToastAt { Bottom, Top };

// Shows a short message near the bottom (or top) of the widget's window (or the active
// window, or the first visible main window) for 2.2 s, then fades it out. One label
// serves all messages to a window; a new message replaces the one showing.
void toast(const QString& text, QWidget* widget = nullptr, ToastAt at = ToastAt::Bottom);
