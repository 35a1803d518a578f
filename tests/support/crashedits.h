#pragma once

#include <QByteArray>
#include <QString>

// The edits of the crash editor, shared with the test that checks what they left.
namespace crashedits {

constexpr qint64 USER = 77;

inline QString id(int k)
{
    return QStringLiteral("e%1").arg(k);
}

inline bool deletes(int k)
{
    return k % 3 == 0 && k > 2;
}

// A JPEG-looking photo of a few kilobytes, different for every edit.
inline QByteArray photo(int k)
{
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray::number(k).repeated(800);
}

} // namespace crashedits
