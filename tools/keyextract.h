#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Finds the translation keys of the code: the string literal that opens each
// T(...) call and each TKEY(...) marker.
namespace KeyExtract {

struct Site
{
    QString file;
    int line = 0;
};

struct Result
{
    QSet<QString> keys;
    QList<Site> nonLiteral; // T( calls whose first argument is not a literal
};

void scanSource(const QString& text, const QString& file, Result* out);
Result scanTree(const QStringList& roots);
// Placeholders of a text: the names inside braces, sorted, with repeats.
QStringList placeholders(const QString& text);
// The texts of tools/i18n-untabled.txt below the source folder top.
QSet<QString> untabled(const QString& top);
// Two source texts that may share one translation in the tables named (every table
// when codes is empty): tools/i18n-same.txt below top.
struct SamePair
{
    QString a, b;
    QStringList codes;
};
QList<SamePair> samePairs(const QString& top);
// The program's code folders below the source folder top.
QStringList codeRoots(const QString& top);
// What every translation table must hold: the keys of the program's code folders
// below top, less the untabled texts.
QSet<QString> tableKeys(const QString& top);

} // namespace KeyExtract
