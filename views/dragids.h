#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The payload of a drag of cards: item ids as a JSON array, since an id may itself
// hold a comma. The reader also takes the older comma-joined form.
QByteArray encodeDragIds(const QList<QString>& ids);
QList<QString> decodeDragIds(const QByteArray& payload);
