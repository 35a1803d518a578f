#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "tools/keyextract.h"

// Finds the places where the code gives a text to a widget that reads "&" as the mark
// of a keyboard mnemonic (a button, a check box, a menu entry) without passing it
// through noMnemonic(): a translation or a folder name with "&" would lose it there.
namespace Mnemonics {

// Names the source declares as buttons or check boxes (pointers of those types, or
// pointers made by the button builders).
QSet<QString> buttonNames(const QString& source);
// The unescaped places of one source; buttons are the names known as buttons there.
QList<KeyExtract::Site> unescaped(const QString& source, const QString& file, const QSet<QString>& buttons);
// The unescaped places below the roots; names declared in any header count everywhere.
QList<KeyExtract::Site> unescapedInTree(const QStringList& roots);

} // namespace Mnemonics
