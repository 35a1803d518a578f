#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

#include "app/widgets.h"

// The settings dialog's rules, apart from its widgets.
namespace Dialogs {

// 5, 10, 15, 20, 30 and 50 a day, with the current goal first when it is none of them.
ComboOptions goalOptions(int goal);
// Only commas separate (commaList); pieces are trimmed and empty ones dropped.
QStringList splitList(const QString& text);
// "HH:mm", or 19:00 for anything else.
QTime reminderTime(const QString& text);
// The reminder's tray message, shown at once through the main window's tray icon.
void testReminder();

} // namespace Dialogs
