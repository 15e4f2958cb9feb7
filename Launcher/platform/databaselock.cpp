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
        // Made here, or found.
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0666);
        const int createError = fd < 0 ? errno : 0;
        const bool made = fd >= 0;
        if (!made && (createError == ENOENT || createError == ENOTDIR))
            return blockedAtFolder(createError);
        // Another system user sharing the installation must be able to open
        // the file for its own lock; the hold, not the file's mode, keeps it
        // out. A file found here keeps the mode its maker gave it.
        if (made && ::fchmod(fd, 0666) != 0)
            qWarning().noquote() << "task database lock: cannot open" << m_path << "to other users -"
                                 << systemText(errno);
        if (!made) {
            fd = ::open(path.constData(), O_RDWR | kOpenFlags);
            // A lock file of another user that this one may not write: a lock
            // needs no write access, only the pid note does.
            if (fd < 0 && writeRefused(errno))
                fd = ::open(path.constData(), O_RDONLY | kOpenFlags);
            if (fd < 0) {
                const int error = errno;
                if (error != ENOENT)
                    return blocked(systemText(error));
                if (createError == EEXIST)
                    continue; // removed between the two opens
                // Nothing lies at the name and none can be made there.
                return blockedAtFolder(createError);
            }
        }
        struct stat opened = {};
        if (::fstat(fd, &opened) != 0) {
            const int error = errno;
            ::close(fd);
            return blocked(systemText(error));
        }
        if (!S_ISREG(opened.st_mode)) {
            ::close(fd);
            return blocked(QStringLiteral("not a plain file"));
        }
        if (opened.st_nlink > 1) {
            ::close(fd);
            return blocked(QStringLiteral("a file with %1 names (hard links)").arg(qulonglong(opened.st_nlink)));
        }
        int locked = -1;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK) {
                char text[32] = {};
                const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
                m_holderPid = n > 0 ? QByteArray(text, int(n)).trimmed().toLongLong() : 0;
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
        struct stat atName = {};
        if (::fstat(fd, &now) != 0 || ::lstat(path.constData(), &atName) != 0 || atName.st_dev != now.st_dev
            || atName.st_ino != now.st_ino || now.st_nlink == 0) {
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
            qWarning().noquote() << "task database lock:" << m_path
                                 << "is read-only for this user: it keeps the process id it holds";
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
