#pragma once

class QWidget;

// The account, settings and keyboard shortcut dialogs.
namespace Dialogs {

void account(QWidget* parent);
void settings(QWidget* parent);
void shortcuts(QWidget* parent);

} // namespace Dialogs
