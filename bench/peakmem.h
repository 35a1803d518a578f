#pragma once

#include <QByteArray>
#include <QFile>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// Peak memory of one phase of a benchmark: the high-water mark is reset to the current
// use first, and read back as megabytes above the use at that moment. Memory freed by
// an earlier phase goes back to the system first, or reusing it would hide this
// phase's peak.
struct PeakMemory
{
    static qint64 procKb(const char* key)
    {
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith(key))
                return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
        }
        return 0;
    }

    qint64 base;
    PeakMemory()
    {
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        if (f.open(QIODevice::WriteOnly))
            f.write("5");
        base = procKb("VmRSS:");
    }
    double mbAbove() const { return double(procKb("VmHWM:") - base) / 1024.0; }
    static double mbNow() { return double(procKb("VmRSS:")) / 1024.0; }
};
