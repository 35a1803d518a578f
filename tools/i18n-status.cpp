// Lists, per translation table, the texts of the code it lacks and the entries the
// code no longer uses, so whoever adds a text knows what to translate.
// Usage: vemra-i18n-status <source folder> [--json CODE]
//   without --json: a summary line per table, then "- " missing and "+ " unused texts;
//   with --json: the missing texts of one table as a JSON object of empty values,
//   ready to be filled in and merged.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>

#include "tools/keyextract.h"

namespace {

QStringList sorted(const QSet<QString>& s)
{
    QStringList l(s.begin(), s.end());
    std::sort(l.begin(), l.end());
    return l;
}

QString shown(QString s)
{
    return s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString jsonFor;
    const qsizetype j = args.indexOf(QStringLiteral("--json"));
    if (j >= 0 && j + 1 < args.size()) {
        jsonFor = args.at(j + 1);
        args.remove(j, 2);
    }
    if (args.size() != 1) {
        QTextStream(stderr) << "usage: vemra-i18n-status <source folder> [--json CODE]\n";
        return 2;
    }
    const QString top = args.first();
    const QSet<QString> wanted = KeyExtract::tableKeys(top);

    const QDir dir(top + QStringLiteral("/resources/lang"));
    QTextStream out(stdout);
    int incomplete = 0;
    const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const QString code = name.chopped(5);
        if (!jsonFor.isEmpty() && code != jsonFor)
            continue;
        QFile f(dir.filePath(name));
        QJsonObject table;
        if (f.open(QIODevice::ReadOnly))
            table = QJsonDocument::fromJson(f.readAll()).object();
        QSet<QString> have;
        for (auto it = table.begin(); it != table.end(); ++it)
            have.insert(it.key());
        const QSet<QString> missing = wanted - have;
        const QSet<QString> unused = have - wanted;
        if (!jsonFor.isEmpty()) {
            QJsonObject o;
            for (const QString& k : sorted(missing))
                o.insert(k, QString());
            out << QJsonDocument(o).toJson(QJsonDocument::Indented);
            return 0;
        }
        out << code << ": " << missing.size() << " missing, " << unused.size() << " unused\n";
        for (const QString& k : sorted(missing))
            out << "  - " << shown(k) << '\n';
        for (const QString& k : sorted(unused))
            out << "  + " << shown(k) << '\n';
        if (!missing.isEmpty() || !unused.isEmpty())
            ++incomplete;
    }
    if (!jsonFor.isEmpty()) {
        // No table of that code yet: everything is missing.
        QJsonObject o;
        for (const QString& k : sorted(wanted))
            o.insert(k, QString());
        out << QJsonDocument(o).toJson(QJsonDocument::Indented);
        return 0;
    }
    out << wanted.size() << " texts to translate; " << incomplete << " of " << files.size() << " tables incomplete\n";
    return incomplete == 0 ? 0 : 1;
}
