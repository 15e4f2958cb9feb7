#include "databaselock.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

TaskDatabaseLock::TaskDatabaseLock(const QString &databasePath)
    : m_path(databasePath + QStringLiteral(".lock"))
{
}

TaskDatabaseLock::~TaskDatabaseLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // ends the hold
}

TaskDatabaseLock::Result TaskDatabaseLock::acquire()
{
    if (m_fd >= 0)
        return Result::Held;
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        qWarning().noquote() << "task database lock: cannot open" << m_path << "-" << std::strerror(errno)
                             << "; a second client on this database is not refused";
        return Result::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            char text[32] = {};
            const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
            m_holderPid = n > 0 ? QByteArray(text, int(n)).trimmed().toLongLong() : 0;
            ::close(fd);
            return Result::InUse;
        }
        qWarning().noquote() << "task database lock: cannot lock" << m_path << "-" << std::strerror(error)
                             << "; a second client on this database is not refused";
        ::close(fd);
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
