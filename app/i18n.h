#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

// Interface language. The Korean source text is the key of every translation.
class I18n
{
public:
    using Lang = QPair<QString, QString>; // code, native name

    static void init();
    static void setLang(const QString& code);
    static QString code();
    static bool rtl();
    static const QList<Lang>& langs();
    static QString name(const QString& code);
    static QString match(const QString& tag);
    static QString tr(const QString& text);

    // The choice made by init(): the stored setting, else the first system
    // language we offer, else English.
    static QString choose(const QString& stored, const QStringList& uiLanguages);
};

QString T(const QString& text);
QString T(const QString& text, const QMap<QString, QVariant>& values);

// Marks a source text kept in data (translated later, where it is shown) so the
// key extractor finds it. Expands to the literal itself.
#define TKEY(text) text
