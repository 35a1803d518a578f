// Lists the translation keys of the code, one per line, sorted.
// Usage: vemra-i18n-keys <source folder>...
#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>

#include "tools/keyextract.h"

// Prints the keys found below the given folders to stdout, with line breaks written as \n so that
// each key stays on one line. T() calls without a literal go to stderr and leave the exit code at
// 0; missing arguments give 2.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList roots = app.arguments().mid(1);
    if (roots.isEmpty()) {
        QTextStream(stderr) << "usage: vemra-i18n-keys <source folder>...\n";
        return 2;
    }
    const KeyExtract::Result r = KeyExtract::scanTree(roots);
    QStringList keys(r.keys.begin(), r.keys.end());
    std::sort(keys.begin(), keys.end());
    QTextStream out(stdout);
    for (const QString& k : keys)
        out << QString(k).replace(QLatin1Char('\n'), QLatin1String("\\n")) << '\n';
    QTextStream err(stderr);
    for (const auto& s : r.nonLiteral)
        err << s.file << ':' << s.line << ": T() without a literal\n";
    return 0;
}
