#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <functional>

#include "data/models.h"

class QWidget;

// The item workflows: each runs on the GUI thread and shows its own dialogs and toasts.
namespace Flows {

// One image to add: the picture and its bytes as they came (a file's bytes, or a
// quality-95 JPEG of the picture for camera shots, drops and pastes).
struct Source
{
    QImage img;
    QByteArray bytes;
};

// Adding and importing photos.
Item newItem();
bool addFlow(const Source& source);
void importSources(const QList<Source>& sources);
void importFiles(const QList<QString>& paths);
void importAny(const QList<QString>& paths);

// Recognising all unread items.
void ocrAll();

// Waiting for photos and the detail dialog.
QString waitBlob(const QString& id, const QString& kind, int ms);
QImage loadItemImage(const QString& id, const QString& kind, int n);
void openDetail(const QString& id, const QList<QString>& ids);

// Folder and bulk item operations.
void folderMenu(QWidget* anchor, const QString& folderId, const QPoint& position);
void pickFolder(const QString& title, const QSet<QString>& excluded, const std::function<void(const QString&)>& callback);
void newFolder(const QString& parentId);
void moveFolder(const QString& folderId, const QString& parentId);
void deleteFolder(const QString& folderId);
void moveItems(const QList<QString>& ids, const QString& folderId);
bool deleteItems(const QList<QString>& ids);
void bulkField(const QString& field, const QString& label, const QList<std::pair<QString, QString>>& choices);

} // namespace Flows
