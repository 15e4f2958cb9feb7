#pragma once

// The real Vistrel binary for process tests: a temporary installation root
// (<root>/bin/Vistrel.app/Contents/MacOS/Vistrel beside <root>/conf and
// <root>/temp), its own datagram ports, and the waits a test needs around a
// running player. Each root has its own single instance, since the
// instance is named after the executable's path.

#include "localprobes.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QUdpSocket>

class PlayerRoot
{
public:
    // ini: the Launcher.ini keys below [General]; a null array writes no file.
    explicit PlayerRoot(const QByteArray &ini)
    {
        const QString macOs = dir.filePath(QStringLiteral("bin/Vistrel.app/Contents/MacOS"));
        QDir().mkpath(macOs);
        QDir().mkpath(dir.filePath(QStringLiteral("conf")));
        QDir().mkpath(dir.filePath(QStringLiteral("temp")));
        exe = macOs + QStringLiteral("/Vistrel");
        QFile::copy(QStringLiteral(VISTREL_BINARY), exe);
        QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner | QFile::ReadOwner);
        if (!ini.isNull()) {
            QFile f(dir.filePath(QStringLiteral("conf/Launcher.ini")));
            if (f.open(QIODevice::WriteOnly))
                f.write("[General]\n" + ini);
        }
        playerPort = TestSupport::freeUdpPort();
        launcherPort = TestSupport::freeUdpPort();
    }

    QString path(const QString &relative) const { return dir.filePath(relative); }

    // A player process of this root, its output merged into one channel.
    void start(QProcess &p, const QStringList &arguments, const QProcessEnvironment &extra = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VISTREL_TEST_PLAYER_UDP_PORT"), QString::number(playerPort));
        env.insert(QStringLiteral("VISTREL_TEST_LAUNCHER_UDP_PORT"), QString::number(launcherPort));
        const QStringList keys = extra.keys();
        for (const QString &k : keys)
            env.insert(k, extra.value(k));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(exe, arguments);
    }

    QTemporaryDir dir;
    QString exe;
    quint16 playerPort = 0;
    quint16 launcherPort = 0;
};

// The processes running the executable at exe (a player started detached
// is no child of the test).
inline QList<qint64> processesOf(const QString &exe)
{
    QList<qint64> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (ok && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == exe)
            out << pid;
    }
    return out;
}

// Tells the player "closeWindow" as the client would, until it has ended:
// the player binds its port only once its window exists. The bound covers
// the window's start and the exit's leak check, which take up to a minute
// each under the sanitizers on a machine loaded several times over.
inline bool closeByDatagram(QProcess &p, quint16 port, int timeoutMs = 120000)
{
    QUdpSocket client;
    QDeadlineTimer deadline(timeoutMs);
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        client.writeDatagram("closeWindow", QHostAddress::LocalHost, port);
        // The process's end is the signal; a datagram sent before the port
        // was bound is lost, so it is sent again after a short while.
        p.waitForFinished(int(qMin<qint64>(250, qMax<qint64>(1, deadline.remainingTime()))));
    }
    return p.state() == QProcess::NotRunning;
}

// Reads the process's output into seen until it holds needle, the process
// has ended, or the bound is reached.
inline bool waitForOutput(QProcess &p, QByteArray &seen, const QByteArray &needle, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!seen.contains(needle) && timer.elapsed() < timeoutMs) {
        if (p.state() == QProcess::NotRunning && p.bytesAvailable() == 0)
            break;
        p.waitForReadyRead(100);
        seen += p.readAll();
    }
    return seen.contains(needle);
}
