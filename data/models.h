#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include "data/times.h"

// Photo kinds in the order every part of the program visits them.
extern const QStringList KINDS;

struct Item
{
    QString id;
    QString title;
    QString subject;
    QString unit;
    QString source;
    QString errType;
    int difficulty = 3;
    QStringList tags;
    QString folderId;
    QString memo;
    QString answer;
    QString status = QStringLiteral("new");
    int streak = 0;
    int reviews = 0;
    int wrongCount = 0;
    qint64 nextReview = 0;
    qint64 lastReview = 0;
    qint64 created = 0;
    qint64 updated = 0;
    QString ocr;
    QMap<QString, QString> blobs; // kind -> MIME type
    QJsonObject extra;            // keys we do not know, kept for newer programs

    QJsonObject toMeta() const;
    static Item fromJson(const QJsonObject& obj);
    bool isDue() const;
};

struct Folder
{
    QString id;
    QString name;
    QString parentId;
    qint64 created = 0;
    QJsonObject extra;

    QJsonObject toJson() const;
    static Folder fromJson(const QJsonObject& obj);
};

struct User
{
    qint64 id = 0;
    QString name;
    QString email;
    QString created; // as the server sends it; shown, never parsed
    bool verified = false;
    bool google = false;

    QJsonObject toJson() const;
    static User fromJson(const QJsonObject& obj);
};

struct Settings
{
    QStringList subjects;
    QStringList errTypes;
    int goal = 10;
    QMap<QString, QPair<int, int>> act; // day key -> (answers, correct)
    bool notifyOn = true;
    QString notifyTime = QStringLiteral("19:00");
    QJsonObject extra;

    QJsonObject toJson() const;
    static Settings fromJson(const QJsonObject& obj, bool present);
    static Settings defaults();
};

// A JSON number truncated toward zero to 64 bits; 0 for anything else (text included)
// and for a number that does not fit.
qint64 jsonInt64(const QJsonValue& v);

// A list the user typed as "a, b, c": split at commas, the full-width, ideographic
// and Arabic ones too (what a Chinese, Japanese or Arabic keyboard types), trimmed,
// empty pieces dropped.
QStringList commaList(const QString& text);
QList<QPair<QString, QString>> statusList();
QString statusName(const QString& key);
