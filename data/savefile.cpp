/*
 * Replaces files through QSaveFile's temporary file, which takes the target's name only on commit.
 */
#include "data/savefile.h"

#include <QFile>
#include <QSaveFile>

bool saveWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool copyWhole(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    // readAll returns what it got even after an error, so error() decides whether the bytes are
    // complete.
    return in.error() == QFileDevice::NoError && saveWhole(to, bytes);
}
