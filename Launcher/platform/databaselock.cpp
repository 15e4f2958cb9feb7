#include "databaselock.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>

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

} // namespace

TaskDatabaseLock::Result TaskDatabaseLock::acquire()
{
    if (m_fd >= 0)
        return Result::Held;
    const QByteArray path = QFile::encodeName(m_path);
    const auto blocked = [this](const QString &why) {
        m_reason = why;
        qWarning().noquote() << "task database lock: cannot be held at" << m_path << "-" << why
                             << "; this client does not start";
        return Result::Blocked;
    };
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    int openError = fd < 0 ? errno : 0;
    if (fd < 0 && (openError == EACCES || openError == EPERM || openError == EROFS)) {
        // A lock file of another user that this one may not write (or a
        // read-only folder): a lock needs no write access, only the pid note.
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno != ENOENT)
            openError = errno;
    }
    if (fd < 0)
        return blocked(QString::fromLocal8Bit(std::strerror(openError)));
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        ::close(fd);
        return blocked(S_ISREG(st.st_mode) ? QString::fromLocal8Bit(std::strerror(error))
                                           : QStringLiteral("not a plain file"));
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
            return blocked(QString::fromLocal8Bit(std::strerror(error)));
        qWarning().noquote() << "task database lock: the file system of" << m_path << "has no locks -"
                             << std::strerror(error) << "; a second client on this database is not refused";
        return Result::Unavailable;
    }
    // Another system user sharing the installation must be able to open the
    // file for its own lock; the hold, not the file's mode, keeps it out.
    ::fchmod(fd, 0666);
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size())
        qWarning().noquote() << "task database lock: cannot write the process id to" << m_path;
    m_fd = fd;
    return Result::Held;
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
