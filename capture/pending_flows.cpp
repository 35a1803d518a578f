// Placeholder until the imports, folder operations and detail dialog land; the file
// goes with them.
#include "capture/detail.h"
#include "capture/flows.h"

void Detail::open(QWidget*, const QString&, const QList<QString>&) {}

Item Flows::newItem()
{
    // The empty braces value-initialise the Item, so the caller gets its type's own defaults and
    // nothing from the state of Flows.
    return {};
}

bool Flows::addFlow(const Source&)
{
    return false;
}

void Flows::importSources(const QList<Source>&) {}
void Flows::importFiles(const QList<QString>&) {}
void Flows::importAny(const QList<QString>&) {}
void Flows::folderMenu(QWidget*, const QString&, const QPoint&) {}
// The callback is dropped without being called, so work that a caller puts in it does not run.
void Flows::pickFolder(const QString&, const QSet<QString>&, const std::function<void(const QString&)>&) {}
void Flows::newFolder(const QString&) {}
void Flows::moveFolder(const QString&, const QString&) {}
void Flows::deleteFolder(const QString&) {}
void Flows::moveItems(const QList<QString>&, const QString&) {}

bool Flows::deleteItems(const QList<QString>&)
{
    // False for every list, the empty one included.
    return false;
}

void Flows::bulkField(const QString&, const QString&, const QList<std::pair<QString, QString>>&) {}
