#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "tests/support/storefixture.h"

// Backup files built byte by byte, for the reader and import tests.
namespace errfile {

// The preamble with a length text of our choosing, then header and binary part.
inline QByteArray raw(const QByteArray& lenText, const QByteArray& head, const QByteArray& bin = {})
{
    return QByteArray("VEMRAERR2 ") + lenText + '\n' + head + bin;
}

inline QByteArray v2(const QJsonObject& header, const QByteArray& bin = {})
{
    const QByteArray head = QJsonDocument(header).toJson(QJsonDocument::Compact);
    return raw(QByteArray::number(head.size()), head, bin);
}

// n copies of unit, comma-separated: large headers without building JSON values.
inline QByteArray repeat(const QByteArray& unit, qint64 n)
{
    QByteArray out;
    out.reserve((unit.size() + 1) * n);
    for (qint64 i = 0; i < n; ++i) {
        if (i)
            out += ',';
        out += unit;
    }
    return out;
}

inline QJsonObject ref(qint64 off, qint64 len)
{
    return {{"off", off}, {"len", len}, {"type", "image/jpeg"}};
}

// An item object as the export writes it, with its question photo at [off, off+len).
inline QJsonObject item(const QString& id, qint64 off, qint64 len, qint64 updated = 1700000000000)
{
    return {{"id", id}, {"title", id}, {"updated", updated}, {"img", ref(off, len)}, {"sol", QJsonValue()},
            {"orig", QJsonValue()}};
}

inline QJsonObject header(const QJsonArray& items, const QJsonArray& folders = {})
{
    return {{"app", "vemra-manager"}, {"version", 2}, {"saved", 1}, {"items", items}, {"folders", folders}};
}

// A real, decodable picture; the tint tells photos apart.
inline QByteArray png(int tint, int side = 8)
{
    QImage im(side, side, QImage::Format_RGB32);
    im.fill(QColor(tint % 256, 40, 200));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "PNG");
    return out;
}

inline QString dataUrl(const QByteArray& bytes)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

} // namespace errfile
