// libFuzzer target for the backup reader: any bytes, as a file on disk.
#include <QTemporaryFile>

#include <cstdio>
#include <cstdlib>

#include "tests/review/errcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryFile file;
    if (!file.isOpen() && !file.open())
        return 0;
    file.resize(0);
    file.seek(0);
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.flush();
    ErrFormat::Parsed parsed;
    const QString why = checkReader(file.fileName(), parsed);
    if (!why.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        std::abort();
    }
    return 0;
}
