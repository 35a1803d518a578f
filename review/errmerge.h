#pragma once

#include <QString>

#include "review/errformat.h"

class QFile;
class Store;

// Merging one read backup into the store: missing folders, missing subjects and error
// types, and items that are missing or older locally. Everything taken goes through
// the store, so it is queued for upload like a local change.
namespace ErrMerge {

inline constexpr int MAX_DEPTH = 32; // folder levels a backup may bring in

struct Outcome
{
    int imported = 0;
    int damaged = 0;          // entries skipped because they cannot be read as given
    bool writeFailed = false; // the store could not write a photo; the merge stopped there
};

// file is the open backup, from which the photo ranges are read.
Outcome merge(Store& store, QFile& file, const ErrFormat::Parsed& parsed);

// View keys of the main window, which no folder id may take.
bool reservedId(const QString& id);

} // namespace ErrMerge
