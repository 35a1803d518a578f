#pragma once

#include <QString>

#include <functional>

class QPushButton;
class QWidget;

// The language control of the window headers.

// "언어", followed by " · Language" for anyone not reading English.
QString langTip();
// The current language's name with the globe, in the "lang" look, with the tip.
QPushButton* langButton();
// Every interface language, the current one checked. Choosing another stores and loads
// it, then calls changed.
void popLangMenu(QWidget* anchor, const std::function<void()>& changed);
