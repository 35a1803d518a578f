#pragma once

#include <QString>

class QWidget;

// The program's own message boxes; texts are shown as given (callers translate them).
bool confirmBox(QWidget* parent, const QString& text);
void alertBox(QWidget* parent, const QString& text);
// The edited text when accepted (empty, never null, for an empty field), else a null string.
QString promptBox(QWidget* parent, const QString& label, const QString& text = {}, bool* ok = nullptr);
