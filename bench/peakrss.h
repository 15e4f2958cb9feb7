#pragma once

// The peak-memory probe shared by the benchmarks of both programs (Qt 5 and
// Qt 6).

#include <QByteArray>
#include <QFile>
#include <QList>

// The process's peak resident memory so far, in KiB (-1 when unknown).
inline long peakRssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}
