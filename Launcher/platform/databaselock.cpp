#include "databaselock.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

TaskDatabaseLock::TaskDatabaseLock(const QString &databasePath)
    : m_path(QDir::cleanPath(databasePath) + QStringLiteral(".lock"))
{
}

TaskDatabaseLock::~TaskDatabaseLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // ends the hold
}

namespace {

// flock's answers of a file system that has no locks (a network share
// without lock support, some FUSE file systems).
bool noLocksHere(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS;
}

// Answers of an open that this user may not write at the name.
bool writeRefused(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Every open of the lock's name: never through a symbolic link, never
// waiting (a FIFO opened for reading waits for a writer), never becoming a
// terminal, never inherited.
constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

// A lock file removed or replaced between its open and its lock is opened
// again, a few times.
constexpr int kOpenRounds = 3;

// The reason of a refusal for something at the lock's name that is not a
// plain file: the system's own words where they are plain (a folder, a
// symbolic link, as an open would answer), else the kind.
QString notPlainFileReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return systemText(EISDIR);
    if (S_ISLNK(mode))
        return systemText(ELOOP);
    return QStringLiteral("not a plain file");
}

// The process that holds the lock on the file open at fd, as the system
// lists its locks (/proc/locks); a holder that may not write the file cannot
// name itself in it, so what the file holds is taken only where the system
// gives no list.
qint64 holderOf(int fd, const struct stat &file)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (locks.open(QIODevice::ReadOnly)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF": the device's
        // numbers in hexadecimal, at least two digits each.
        const auto hex = [](unsigned value) { return QByteArray::number(value, 16).rightJustified(2, '0'); };
        const QByteArray id = hex(major(file.st_dev)) + ':' + hex(minor(file.st_dev)) + ':'
                              + QByteArray::number(qulonglong(file.st_ino));
        const QList<QByteArray> lines = locks.readAll().split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Waiters are listed with "->" after the number; a listed holder
            // whose process lies outside this one's view has the number 0.
            if (fields.size() >= 6 && fields.at(1) == "FLOCK" && fields.at(5) == id)
                return fields.at(4).toLongLong();
        }
        return 0; // ended since
    }
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? QByteArray(text, int(n)).trimmed().toLongLong() : 0;
}

} // namespace

QString TaskDatabaseLock::folderPath() const
{
    return QFileInfo(m_path).path();
}

TaskDatabaseLock::Result TaskDatabaseLock::acquire()
{
    if (m_fd >= 0)
        return Result::Held;
    m_holderPid = 0;
    m_reason.clear();
    m_atFolder = false;
    const QByteArray path = QFile::encodeName(m_path);
    const auto blocked = [this](const QString &why) {
        m_reason = why;
        qWarning().noquote() << "task database lock: cannot be held at" << m_path << "-" << why
                             << "; this client does not start";
        return Result::Blocked;
    };
    const auto blockedAtFolder = [this](int error) {
        m_reason = systemText(error);
        m_atFolder = true;
        qWarning().noquote() << "task database lock: the folder" << folderPath() << "cannot be written -" << m_reason
                             << "; no lock file can be made at" << m_path << "; this client does not start";
        return Result::Blocked;
    };
    for (int round = 0; round < kOpenRounds; ++round) {
        // What lies at the name is judged before it is opened: opening a
        // device can act on it, and a socket or a FIFO answers an open with
        // a reason that names something else.
        struct stat atName = {};
        if (::lstat(path.constData(), &atName) == 0) {
            if (!S_ISREG(atName.st_mode))
                return blocked(notPlainFileReason(atName.st_mode));
        } else if (errno == ENOTDIR) {
            return blockedAtFolder(ENOTDIR);
        } else if (errno != ENOENT) {
            return blocked(systemText(errno));
        }
        const bool found = atName.st_mode != 0;
        int fd = -1;
        if (found) {
            fd = ::open(path.constData(), O_RDWR | kOpenFlags);
            // A lock file of another user that this one may not write: a lock
            // needs no write access, only the process id note does.
            if (fd < 0 && writeRefused(errno))
                fd = ::open(path.constData(), O_RDONLY | kOpenFlags);
            if (fd < 0) {
                const int error = errno;
                if (error == ENOENT)
                    continue; // removed since it was looked at
                // Replaced since it was looked at: the reason is what lies there now.
                struct stat now = {};
                if (::lstat(path.constData(), &now) == 0 && !S_ISREG(now.st_mode))
                    return blocked(notPlainFileReason(now.st_mode));
                return blocked(systemText(error));
            }
        } else {
            // Other users' clients on this installation open the file for
            // their own lock, read-only: the hold, not the file's mode, keeps
            // them out, and a file they may not write is a file they may not
            // give another name either (the system's protected hard links),
            // so no user can stop every client by linking it elsewhere.
            fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0644);
            if (fd < 0) {
                const int error = errno;
                if (error == EEXIST)
                    continue; // made by another client since it was looked at
                // Nothing lies at the name and none can be made there.
                return blockedAtFolder(error);
            }
            // Whatever the process's file mode mask took away.
            if (::fchmod(fd, 0644) != 0)
                qWarning().noquote() << "task database lock: cannot open" << m_path << "to other users -"
                                     << systemText(errno);
        }
        // The name may have changed between the look and the open: what was
        // opened is judged again, on its descriptor.
        struct stat opened = {};
        if (::fstat(fd, &opened) != 0) {
            const int error = errno;
            ::close(fd);
            return blocked(systemText(error));
        }
        if (!S_ISREG(opened.st_mode)) {
            ::close(fd);
            return blocked(notPlainFileReason(opened.st_mode));
        }
        if (opened.st_nlink > 1) {
            ::close(fd);
            return blocked(QStringLiteral("a file with %1 names (hard links)").arg(qulonglong(opened.st_nlink)));
        }
        // A lock file that older clients left writable for everyone: any user
        // could give it a second name and so stop every client from starting.
        // Only this user's own file, of one name, is narrowed; nobody else's
        // file is changed.
        if (found && opened.st_uid == ::geteuid() && (opened.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            const mode_t narrowed = opened.st_mode & 07777 & ~mode_t(S_IWGRP | S_IWOTH);
            if (::fchmod(fd, narrowed) != 0)
                qWarning().noquote() << "task database lock: cannot narrow" << m_path << "to"
                                     << QString::number(narrowed, 8) << "-" << systemText(errno);
        }
        int locked = -1;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK) {
                m_holderPid = holderOf(fd, opened);
                ::close(fd);
                return Result::InUse;
            }
            ::close(fd);
            if (!noLocksHere(error))
                return blocked(systemText(error));
            qWarning().noquote() << "task database lock: the file system of" << m_path << "has no locks -"
                                 << systemText(error) << "; a second client on this database is not refused";
            return Result::Unavailable;
        }
        // The lock counts only on the file that the name still gives, with no
        // other name given to it since the check above.
        struct stat now = {};
        struct stat stillAtName = {};
        if (::fstat(fd, &now) != 0 || ::lstat(path.constData(), &stillAtName) != 0
            || stillAtName.st_dev != now.st_dev || stillAtName.st_ino != now.st_ino || now.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        if (now.st_nlink > 1) {
            ::close(fd);
            return blocked(QStringLiteral("a file with %1 names (hard links)").arg(qulonglong(now.st_nlink)));
        }
        if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR) {
            const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size())
                qWarning().noquote() << "task database lock: cannot write the process id to" << m_path;
        } else {
            // Another user's lock file: what it holds names an earlier
            // holder, so a refused client asks the system for the holder.
            qWarning().noquote() << "task database lock:" << m_path
                                 << "belongs to another user and is read-only for this one: held without writing"
                                    " this process id into it";
        }
        m_fd = fd;
        return Result::Held;
    }
    return blocked(QStringLiteral("the file was removed or replaced while it was being locked"));
}

QString TaskDatabaseLock::refusalMessage() const
{
    if (!m_reason.isEmpty())
        return m_atFolder ? folderBlockedMessage(folderPath(), m_reason) : blockedMessage(m_path, m_reason);
    return inUseMessage();
}

QString TaskDatabaseLock::inUseMessage()
{
    return QStringLiteral("协同客户端已在运行(可能由本机的其他用户启动),同一安装的任务数据库不能由两个客户端同时使用。"
                          "请先退出正在运行的协同客户端,再启动本客户端。");
}

QString TaskDatabaseLock::blockedMessage(const QString &lockPath, const QString &why)
{
    return QStringLiteral("同一安装的任务数据库不能由两个客户端同时使用。任务数据库的锁文件 %1 无法使用(%2),"
                          "无法确认没有其他协同客户端正在使用该任务数据库,本客户端不能启动。"
                          "请删除或改正该路径上的内容,再启动本客户端。")
        .arg(lockPath, why);
}

QString TaskDatabaseLock::folderBlockedMessage(const QString &folder, const QString &why)
{
    return QStringLiteral("同一安装的任务数据库不能由两个客户端同时使用。任务数据库的文件夹 %1 无法写入(%2),"
                          "无法在其中创建锁文件,无法确认没有其他协同客户端正在使用该任务数据库,本客户端不能启动。"
                          "请让该文件夹可以写入,再启动本客户端。")
        .arg(folder, why);
}
