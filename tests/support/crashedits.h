#pragma once

#include <QByteArray>
#include <QString>

// The edits of the crash editor, shared with the test that checks what they left.
//
// Edit k: item "e<k>" is created with photo k and the title "k"; every even edit also
// gives item "e<k-1>" photo k and the title "k"; every third edit deletes "e<k-2>"; the
// last subject records k.
namespace crashedits {

inline QString id(int k)
{
    return QStringLiteral("e%1").arg(k);
}

inline bool deletes(int k)
{
    return k % 3 == 0 && k > 2;
}

inline bool reshoots(int k)
{
    return k % 2 == 0 && k > 1;
}

// A JPEG-looking photo of a few kilobytes, different for every edit.
inline QByteArray photo(int k)
{
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray::number(k).repeated(800);
}

} // namespace crashedits
