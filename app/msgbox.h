#pragma once

#include <QString>

class QWidget;

// The program's own message boxes; texts are shown as given (callers translate them).

// The button Enter presses in a confirmation: Cancel where a stray Enter would lose something.
enum class BoxDefault { Ok, Cancel };
bool confirmBox(QWidget* parent, const QString& text, BoxDefault preset = BoxDefault::Ok);
void alertBox(QWidget* parent, const QString& text);
// The edited text when accepted (empty, never null, for an empty field), else a null string.
QString promptBox(QWidget* parent, const QString& label, const QString& text = {}, bool* ok = nullptr);
