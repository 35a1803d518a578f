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
void importDialog(QWidget* parent);

} // namespace ErrFile
