#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at path with bytes, whole or not at all. QSaveFile::commit does
// not notice a flush that failed (a full disk, a size limit) and would put a cut file
// in place, so the flush is checked first.
bool saveWhole(const QString& path, const QByteArray& bytes);

// The same with the bytes of another file.
bool copyWhole(const QString& from, const QString& to);
