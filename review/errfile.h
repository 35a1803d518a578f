#pragma once

#include <QList>
#include <QString>

class QWidget;

// .err backup files: export and import.
namespace ErrFile {

// Reads each file as a backup and merges it into the store; returns the number of
// items imported and ends with a toast of the count.
int importFiles(const QList<QString>& paths, QWidget* parent);
void exportDialog(QWidget* parent);
// The export behind the dialog: writes the whole notebook to path, with progress and
// cancel, and ends with a toast. False when no file was written.
bool exportTo(const QString& path, QWidget* parent);
void importDialog(QWidget* parent);

} // namespace ErrFile
