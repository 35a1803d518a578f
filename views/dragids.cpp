/*
 * Turns ids into a compact JSON array and back, falling back to a comma split when the payload is
 * not a JSON array.
 */
#include "views/dragids.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

QByteArray encodeDragIds(const QList<QString>& ids)
{
    return QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact);
}

QList<QString> decodeDragIds(const QByteArray& payload)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &err);
    if (err.error == QJsonParseError::NoError && doc.isArray()) {
        QList<QString> ids;
        for (const QJsonValue& v : doc.array()) {
            // An entry that is not a string reads as empty and is dropped.
            const QString id = v.toString();
            if (!id.isEmpty())
                ids.append(id);
        }
        return ids;
    }
    return QString::fromUtf8(payload).split(QLatin1Char(','), Qt::SkipEmptyParts);
}
