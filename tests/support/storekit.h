#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include "data/models.h"

class Store;

// Small builders shared by the store's tests.
namespace kit {

User user(qint64 id);
// Signs the store in as id and reads its state (empty without a file).
void open(Store& s, qint64 id);
// An item with fixed times, listing the given kinds as JPEG photos.
Item item(const QString& id, const QString& title = QString(), const QStringList& kinds = {});
QJsonObject itemJson(const Item& it); // the server's form: the record with its "blobs"
// Bytes that read as a JPEG and differ by tag.
QByteArray jpeg(const QByteArray& tag);
QByteArray readAll(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace kit
