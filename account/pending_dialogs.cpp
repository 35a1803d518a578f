// Placeholder until the account, settings and shortcut dialogs land; the file goes
// with them.
#include "account/dialogs.h"

void Dialogs::account(QWidget*) {}
void Dialogs::settings(QWidget*) {}
void Dialogs::shortcuts(QWidget*) {}
