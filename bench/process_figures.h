#pragma once
// What a benchmark prints beside its figures about the process and the
// machine it ran on: the load average, the process's memory, and its peak
// set back before the work that is measured.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdio>
#include <cstring>

namespace benchdata {

// The machine's load average (1, 5 and 15 minutes), or "?".
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in MiB, or -1.
inline double statusMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Sets the process's peak (VmHWM) back to what it holds now.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        std::fprintf(stderr, "the peak could not be reset: the figures include making the file\n");
}

} // namespace benchdata
