#pragma once

#include <QString>

// Saving a copy of a cached photo where the user chose.
namespace SaveCopy {

// The file name proposed for a photo titled title (without extension): characters
// that no file system takes, and every control character, become "_"; the length is
// capped so that the name stays within the file systems' limits.
QString fileName(const QString& title);

// Copies src byte for byte over target through a temporary file beside the target,
// so the target stays as it was unless the whole copy succeeded. Refuses a target
// inside the folder protected (the photo cache: overwriting one of its files would
// corrupt a photo). False on any failure.
bool copyOver(const QString& src, const QString& target, const QString& protectedDir);

} // namespace SaveCopy
