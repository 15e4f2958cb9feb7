#pragma once

// Small probes of this machine for the suites of both programs (Qt 5 and
// Qt 6): free loopback ports and mount points.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QUdpSocket>

namespace TestSupport {

// A TCP port on 127.0.0.1 that nothing listens on at this moment (0 if none).
inline quint16 freeTcpPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// A UDP port on 127.0.0.1 that nothing is bound to at this moment (0 if none).
inline quint16 freeUdpPort()
{
    QUdpSocket probe;
    if (!probe.bind(QHostAddress::LocalHost, 0))
        return 0;
    return probe.localPort();
}

// True when path is the mount point of a file system of this process's view.
inline bool isMountPoint(const QString &path)
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    const QString wanted = QFileInfo(path).absoluteFilePath();
    const QList<QByteArray> lines = mounts.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 1 && QString::fromUtf8(fields.at(1)) == wanted)
            return true;
    }
    return false;
}

} // namespace TestSupport
