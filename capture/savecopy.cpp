/*
 * Turns a photo title into a file name and copies a file to a chosen target. The copy compares its
 * paths in realPath form to refuse the protected folder and a file copied onto itself, then
 * streams the bytes through a QSaveFile, whose commit alone replaces the target.
 */
#include "capture/savecopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

constexpr int kMaxNameChars = 100;

// Canonical when the path exists, else its absolute clean form.
QString realPath(const QString& path)
{
    const QFileInfo fi(path);
    const QString c = fi.canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : c;
}

} // namespace

QString SaveCopy::fileName(const QString& title)
{
    static const QRegularExpression bad(QStringLiteral("[\\\\/:*?\"<>|\\r\\n\\p{Cc}]"));
    QString name = title;
    name.replace(bad, QStringLiteral("_"));
    if (name.size() > kMaxNameChars) {
        // When unit 100 is the first half of a surrogate pair, the cut moves back to 99 and drops
        // the whole character.
        int n = kMaxNameChars;
        if (name.at(n - 1).isHighSurrogate())
            --n;
        name.truncate(n);
    }
    return name;
}

bool SaveCopy::copyOver(const QString& src, const QString& target, const QString& protectedDir)
{
    if (target.isEmpty())
        return false;
    const QString dst = realPath(target);
    if (!protectedDir.isEmpty()) {
        const QString dir = realPath(protectedDir);
        // The added slash keeps a sibling such as /a/cache2 from matching /a/cache.
        if (dst == dir || dst.startsWith(dir + QLatin1Char('/')))
            return false;
    }
    if (dst == realPath(src))
        return false;
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buf[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buf, sizeof buf);
        if (n < 0) {
            out.cancelWriting();
            break;
        }
        if (n == 0)
            break;
        if (out.write(buf, n) != n) {
            out.cancelWriting();
            break;
        }
    }
    // After cancelWriting, commit returns false and leaves the target alone, so this line reports
    // both loop failures too.
    return out.commit();
}
