#include "logoutmarks.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString &folderForTests()
{
    static QString folder;
    return folder;
}

QString hashed(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(QDir::toNativeSeparators(path));
}

// The path is known to hold nothing: it is not there, not even as a link,
// and its folder is one that could be searched (a folder, or a link to one,
// all the way up). Any other answer (no search permission, a loop of links,
// a dangling link on the way, a disk error) leaves it unknown.
bool knownAbsent(const QString &path)
{
    QString p = QDir::cleanPath(QDir(path).absolutePath());
    struct stat st;
    if (::lstat(encoded(p).constData(), &st) == 0 || errno != ENOENT)
        return false;
    // Up to the nearest thing that is there: it must be a folder as seen
    // through any link, else a link that leads nowhere hid the mark.
    for (;;) {
        const QString parent = QFileInfo(p).path();
        if (parent == p)
            return false;
        p = parent;
        if (::lstat(encoded(p).constData(), &st) == 0)
            return ::stat(encoded(p).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        if (errno != ENOENT)
            return false;
    }
}

QString markName(const QString &tenantId, const QString &userId)
{
    return hashed(tenantId + QLatin1Char('\n') + userId);
}

bool markIn(const QString &folder, const QString &name, QString *userReason)
{
    if (!QDir().mkpath(folder)) {
        qWarning().noquote() << "logout mark: the folder" << QDir::toNativeSeparators(folder) << "cannot be made";
        if (userReason)
            *userReason = QStringLiteral("无法创建该文件夹");
        return false;
    }
    // Written to a new file and renamed into place, synchronised on the way:
    // the mark is there whole or not at all.
    QSaveFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || !file.commit()) {
        qWarning().noquote() << "logout mark: cannot be written in" << QDir::toNativeSeparators(folder) << "--"
                             << file.errorString();
        if (userReason)
            *userReason = file.error() == QFileDevice::OpenError ? QStringLiteral("无法在其中创建文件")
                                                                  : QStringLiteral("无法写入文件,磁盘可能已满");
        return false;
    }
    return true;
}

bool markedAt(const QString &path)
{
    if (knownAbsent(path))
        return false;
    struct stat st;
    if (::stat(encoded(path).constData(), &st) != 0) {
        qWarning().noquote() << "logout mark: cannot tell whether" << QDir::toNativeSeparators(path) << "is there ("
                             << QString::fromLocal8Bit(std::strerror(errno)) << "); it counts as a logout";
    } else if (!S_ISREG(st.st_mode)) {
        qWarning().noquote() << "logout mark: something that is no file is at" << QDir::toNativeSeparators(path)
                             << "; it counts as a logout";
    }
    return true;
}

bool clearAt(const QString &path)
{
    if (knownAbsent(path))
        return true;
    const QByteArray name = encoded(path);
    // A file or a link (whatever it leads to) goes; so does an empty folder.
    struct stat st;
    if (::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        ::rmdir(name.constData());
    else
        ::unlink(name.constData());
    if (!knownAbsent(path)) {
        qWarning().noquote() << "logout mark:" << QDir::toNativeSeparators(path) << "cannot be removed ("
                             << QString::fromLocal8Bit(std::strerror(errno)) << ")";
        return false;
    }
    return true;
}

} // namespace

void LogoutMarks::setFolderForTests(const QString &folder)
{
    folderForTests() = folder;
}

LogoutMarks::LogoutMarks(const QString &databasePath)
{
    const QFileInfo info(databasePath);
    if (!folderForTests().isEmpty()) {
        mFolder = folderForTests();
    } else {
        // Beside the file itself, as the client opens it: every start of the
        // installation opens the same database.
        mFolder = info.absolutePath() + QStringLiteral("/loggedout");
    }
    // The configuration folder may hold the marks of several installations:
    // they are kept apart by the database's path, the same file under
    // another spelling of its path being the same database.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty() && QDir::isAbsolutePath(config)) {
        const QString canonical = info.canonicalFilePath().isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                                                                     : info.canonicalFilePath();
        mPersonalFolder = config + QStringLiteral("/quelme/loggedout/") + hashed(canonical);
    }
}

LogoutMarks::Kept LogoutMarks::mark(const QString &tenantId, const QString &userId, QString *sharedReason,
                                    QString *personalReason) const
{
    const QString name = markName(tenantId, userId);
    if (markIn(mFolder, name, sharedReason))
        return Kept::ForEveryStart;
    if (mPersonalFolder.isEmpty()) {
        qWarning() << "logout mark: there is no configuration folder to note it in";
        return Kept::Nowhere;
    }
    if (markIn(mPersonalFolder, name, personalReason))
        return Kept::ForThisSystemUser;
    return Kept::Nowhere;
}

bool LogoutMarks::isMarked(const QString &tenantId, const QString &userId) const
{
    const QString name = markName(tenantId, userId);
    if (markedAt(mFolder + QLatin1Char('/') + name))
        return true;
    return !mPersonalFolder.isEmpty() && markedAt(mPersonalFolder + QLatin1Char('/') + name);
}

bool LogoutMarks::clear(const QString &tenantId, const QString &userId) const
{
    const QString name = markName(tenantId, userId);
    // Both places, whatever the first answers.
    const bool shared = clearAt(mFolder + QLatin1Char('/') + name);
    const bool personal = mPersonalFolder.isEmpty() || clearAt(mPersonalFolder + QLatin1Char('/') + name);
    return shared && personal;
}
