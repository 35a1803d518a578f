#pragma once

#include <QFile>
#include <QString>

#include "review/errformat.h"

// What must hold for any file the reader is given, however it was made: a refusal says
// why, and every photo it keeps lies wholly inside the file and reads in full. Shared
// by the corpus test and the fuzz target. Returns an empty text when all holds.
inline QString checkReader(const QString& path, ErrFormat::Parsed& parsed)
{
    using namespace ErrFormat;
    QString error;
    if (!parse(path, parsed, error))
        return error.isEmpty() ? QStringLiteral("refused without a reason") : QString();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot reopen");
    const qint64 size = f.size();
    for (const Entry& e : parsed.entries) {
        for (const Photo* p : {&e.img, &e.sol, &e.orig}) {
            if (p->pos < 0) {
                if (p->bytes.size() > MAX_PHOTO)
                    return QStringLiteral("inline photo over the cap");
                continue;
            }
            if (p->len <= 0 || p->len > MAX_PHOTO || p->pos > size || p->len > size - p->pos)
                return QStringLiteral("range outside the file");
            QByteArray out;
            if (!readPhoto(f, *p, out) || out.size() != p->len)
                return QStringLiteral("range did not read in full");
        }
    }
    return {};
}
