/*
 * Makes, enters, rechecks and renames folders by walking from a root one level at a time, each
 * step relative to the descriptor of the level before it, so a path swapped midway cannot redirect
 * the walk. HeldFolder::open keeps the last descriptor plus the device and inode of each level,
 * and recheck repeats the walk and compares them. AsideFile borrows that descriptor: create must
 * succeed before its file is written, and placeAs then renames the file over its target. Failures
 * travel as false or -1, with errno or a refused text giving the reason, so errno is read before
 * any close can change it.
 */
#include "targetfolders.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace targetfolders {

namespace {

// Guards g_stepHook, since the hook may be set on one thread while a step on another reads it.
QMutex g_hookMutex;
std::function<void(Step, const QString &)> g_stepHook;

} // namespace

void setStepHookForTests(std::function<void(Step step, const QString &path)> hook)
{
    QMutexLocker locker(&g_hookMutex);
    g_stepHook = std::move(hook);
}

void beforeStep(Step step, const QString &path)
{
    // The hook is copied under the lock and called after it is released. QMutex is not recursive,
    // so a hook that itself calls setStepHookForTests would otherwise deadlock.
    std::function<void(Step, const QString &)> hook;
    {
        QMutexLocker locker(&g_hookMutex);
        hook = g_stepHook;
    }
    if (hook)
        hook(step, path);
}

// A ".." is dropped, not resolved, so the result can never climb above its root: "a\..\b//./c"
// becomes a, b, c, with "a" still there. An empty text, or one made only of dropped parts, gives
// an empty list, which stands for the root itself.
QStringList levelsOf(const QString &relative)
{
    QStringList kept;
    const QStringList parts = QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (!part.isEmpty() && part != QLatin1String(".") && part != QLatin1String(".."))
            kept << part;
    }
    return kept;
}

namespace {

// A level below the root, entered as a folder only: a symbolic link at its
// name fails (ELOOP), anything else not a folder too (ENOTDIR).
int openLevel(int parent, const QByteArray &name)
{
    return ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The root as the user gave it: a link there is the user's own choice.
int openRoot(const QString &root)
{
    return ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Device and inode are compared as a pair because inode numbers repeat across file systems.
QPair<quint64, quint64> idOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {0, 0};
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

// Expects a stat that succeeded: exists is set without any check.
Entry entryOf(const struct stat &st)
{
    Entry entry;
    entry.exists = true;
    entry.regular = S_ISREG(st.st_mode);
    entry.folder = S_ISDIR(st.st_mode);
    entry.size = qint64(st.st_size);
    entry.device = quint64(st.st_dev);
    entry.inode = quint64(st.st_ino);
    return entry;
}

// Tells a link from other obstacles after openLevel failed, by looking at the name itself instead
// of relying on which errno the open gave.
bool isLinkAt(int parent, const QByteArray &name)
{
    struct stat st {};
    return ::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// A root of "/" already ends in a slash, so "/" and "a" give "/a", not "//a".
QString below(const QString &path, const QString &level)
{
    return path.endsWith(QLatin1Char('/')) ? path + level : path + QLatin1Char('/') + level;
}

// Must run before any other call that may set errno, such as close.
QString systemWords()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A hidden name for a file beside a target: short whatever the target's
// name, and new each time.
QByteArray hiddenName()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // sizeof counts the terminating null, so 1 is taken off: 63 - 1 = 62, and bounded gives an
    // index from 0 to 61.
    QByteArray name(".download-");
    for (int i = 0; i < 6; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return name;
}

// Limits the retries when a hidden name is already taken; any other error ends the attempts at
// once.
constexpr int kNameAttempts = 100;

} // namespace

QString changeText(Change change, const QString &level)
{
    if (change == Change::Link)
        return QStringLiteral("下载目录%1已变为链接,不是开始下载时的目录").arg(level);
    return QStringLiteral("下载目录%1已不是开始下载时的目录").arg(level);
}

Entry entryOfHandle(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return Entry();
    return entryOf(st);
}

// The temporary HeldFolder closes its descriptor on return, while the folders it made stay on
// disk.
bool makeRealFolders(const QString &root, const QStringList &levels, QString *refused)
{
    HeldFolder folder;
    return folder.open(root, levels, refused);
}

HeldFolder::~HeldFolder()
{
    close();
}

// May be called repeatedly. The root, levels and path keep their last values, so isOpen, not path,
// tells whether a folder is held.
void HeldFolder::close()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
    mIds.clear();
}

bool HeldFolder::open(const QString &root, const QStringList &levels, QString *refused)
{
    close();
    int fd = -1;
    // Captures fd by reference, so it closes whichever level the walk has reached. The reason text
    // is an argument and thus built before this close can overwrite errno.
    const auto refuse = [refused, &fd](const QString &path, const QString &why) {
        qWarning().noquote() << "download folder refused:" << path << why;
        if (refused)
            *refused = path;
        if (fd >= 0)
            ::close(fd);
        return false;
    };
    if (root.isEmpty())
        return refuse(root, QStringLiteral("(no root)"));
    if (!QFileInfo(root).isDir() && !QDir().mkpath(root))
        return refuse(root, QStringLiteral("cannot be made"));
    // The absolute form keeps a later recheck independent of the process's working directory.
    QString path = QDir::cleanPath(QDir(root).absolutePath());
    fd = openRoot(path);
    if (fd < 0)
        return refuse(path, QStringLiteral("cannot be opened: ") + systemWords());
    QVector<QPair<quint64, quint64>> ids{idOf(fd)};
    const QString rootPath = path;
    for (const QString &level : levels) {
        path = below(path, level);
        const QByteArray name = QFile::encodeName(level);
        int next = openLevel(fd, name);
        // Only a missing level is made. Because mkdirat returns no descriptor, the level is opened
        // again under the same no-link rule, which also catches a link that appeared in between.
        if (next < 0 && errno == ENOENT) {
            // Made by someone else meanwhile is as good, if it is a folder.
            if (::mkdirat(fd, name.constData(), 0777) != 0 && errno != EEXIST)
                return refuse(path, QStringLiteral("cannot be made: ") + systemWords());
            next = openLevel(fd, name);
        }
        if (next < 0) {
            const QString why = isLinkAt(fd, name) ? QStringLiteral("is a symbolic link")
                                                   : QStringLiteral("is not a folder: ") + systemWords();
            return refuse(path, why);
        }
        ::close(fd);
        // The parent is let go only once its child is open, so one descriptor is held at a time
        // and the next level is looked up in the folder really entered.
        fd = next;
        ids << idOf(fd);
    }
    // The members are set only after the whole walk succeeded; a refused open leaves the object
    // closed, even if it held a folder before.
    mFd = fd;
    mRoot = rootPath;
    mLevels = levels;
    mPath = path;
    mIds = ids;
    return true;
}

// Answers for the moment of the call only, so it belongs right before the step that relies on it.
// A closed folder reports Change::Other with the last root as its level.
Change HeldFolder::recheck(QString *level) const
{
    QString path = mRoot;
    const auto changed = [level, &path](Change change, int fd) {
        if (fd >= 0)
            ::close(fd);
        if (level)
            *level = path;
        return change;
    };
    if (mFd < 0)
        return changed(Change::Other, -1);
    // The root may still be a link, as long as it leads to the same device and inode as at open.
    int fd = openRoot(mRoot);
    if (fd < 0 || idOf(fd) != mIds.value(0))
        return changed(Change::Other, fd);
    for (int i = 0; i < mLevels.size(); ++i) {
        path = below(path, mLevels.at(i));
        const QByteArray name = QFile::encodeName(mLevels.at(i));
        const int next = openLevel(fd, name);
        if (next < 0)
            return changed(isLinkAt(fd, name) ? Change::Link : Change::Other, fd);
        ::close(fd);
        fd = next;
        // mIds starts with the root, so level i is at i + 1: levels a and b give three ids, with b
        // at index 2. A real folder put at the same name is caught here by its different inode.
        if (idOf(fd) != mIds.value(i + 1))
            return changed(Change::Other, fd);
    }
    ::close(fd);
    return Change::None;
}

// The mode matters only when flags make a file. O_NOFOLLOW guards just the last part of a path, so
// name should be a single entry name.
int HeldFolder::openEntry(const QString &name, int flags, unsigned mode) const
{
    if (mFd < 0) {
        errno = EBADF;
        return -1;
    }
    return ::openat(mFd, QFile::encodeName(name).constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
}

Entry HeldFolder::entry(const QString &name) const
{
    struct stat st {};
    if (mFd < 0 || ::fstatat(mFd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Entry();
    return entryOf(st);
}

bool HeldFolder::removeEntry(const QString &name, const Entry &expected) const
{
    // A missing name and a name now held by another file both end as ENOENT. An expected entry
    // with exists false never matches, so nothing is removed for it.
    if (!entry(name).sameFileAs(expected)) {
        errno = ENOENT;
        return false;
    }
    return ::unlinkat(mFd, QFile::encodeName(name).constData(), 0) == 0;
}

AsideFile::AsideFile(const HeldFolder &folder)
    : mFolder(folder)
{
}

// The file is closed last because its descriptor supplies the identity to compare. A file that
// never got a name has nothing to unlink and vanishes with that close.
AsideFile::~AsideFile()
{
    if (!mPlaced && !mName.isEmpty()) {
        // Only while the name is still this file's.
        const Entry self = entryOfHandle(mFile.handle());
        if (mFolder.entry(QFile::decodeName(mName)).sameFileAs(self))
            ::unlinkat(mFolder.handle(), mName.constData(), 0);
    }
    mFile.close();
}

bool AsideFile::create()
{
    int fd = -1;
#ifdef O_TMPFILE
    fd = ::openat(mFolder.handle(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    // Runs only when no unnamed file could be made, for instance on a file system without support
    // for it. O_EXCL makes a taken name fail with EEXIST instead of opening the file there, and
    // the next round draws a new name.
    for (int i = 0; fd < 0 && i < kNameAttempts; ++i) {
        const QByteArray name = hiddenName();
        fd = mFolder.openEntry(QFile::decodeName(name), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0)
            mName = name;
        else if (errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    // From here mFile owns the descriptor and closes it; if the open fails, the descriptor and any
    // hidden name must be cleaned up by hand.
    if (!mFile.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (!mName.isEmpty())
            ::unlinkat(mFolder.handle(), mName.constData(), 0);
        mName.clear();
        errno = EIO;
        return false;
    }
    return true;
}

// Two steps are needed because linkat refuses an existing name, while renameat replaces it in one
// step, so a reader of the target sees the old file or the new one. After NotRenamed the hidden
// name is kept, and the destructor removes it.
AsideFile::Placed AsideFile::placeAs(const QString &name)
{
    if (mName.isEmpty()) {
        // A file made without a name gets one through its descriptor: in the
        // held folder, wherever the folder's path leads now.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(mFile.handle());
        for (int i = 0; mName.isEmpty() && i < kNameAttempts; ++i) {
            const QByteArray candidate = hiddenName();
            // The /proc entry is itself a link, so AT_SYMLINK_FOLLOW is needed to reach the open
            // file behind it.
            if (::linkat(AT_FDCWD, self.constData(), mFolder.handle(), candidate.constData(), AT_SYMLINK_FOLLOW) == 0)
                mName = candidate;
            else if (errno != EEXIST)
                return Placed::NotNamed;
        }
        if (mName.isEmpty())
            return Placed::NotNamed;
    }
    if (::renameat(mFolder.handle(), mName.constData(), mFolder.handle(), QFile::encodeName(name).constData()) != 0)
        return Placed::NotRenamed;
    // Keeps the destructor from looking for the hidden name, which no longer belongs to this file.
    mPlaced = true;
    return Placed::Yes;
}

bool renameRealFolder(const QString &root, const QStringList &levels, const QString &newName, QString *refused)
{
    const auto refuse = [refused](const QString &why) {
        if (refused)
            *refused = why;
        return false;
    };
    if (root.isEmpty() || levels.isEmpty() || newName.isEmpty())
        return refuse(QStringLiteral("nothing to rename"));
    QString path = QDir::cleanPath(QDir(root).absolutePath());
    int fd = openRoot(path);
    if (fd < 0)
        return refuse(path + QStringLiteral(" cannot be opened: ") + systemWords());
    // Stops at the parent of the last level: for levels a and b, only a is entered and b is
    // renamed inside it. Unlike HeldFolder::open, missing folders are not made.
    for (int i = 0; i + 1 < levels.size(); ++i) {
        path = below(path, levels.at(i));
        const QByteArray name = QFile::encodeName(levels.at(i));
        const int next = openLevel(fd, name);
        if (next < 0) {
            const QString why =
                isLinkAt(fd, name) ? QStringLiteral(" is a symbolic link") : QStringLiteral(" is not a folder");
            ::close(fd);
            return refuse(path + why);
        }
        ::close(fd);
        fd = next;
    }
    path = below(path, levels.last());
    const QByteArray from = QFile::encodeName(levels.last());
    const QByteArray to = QFile::encodeName(newName);
    struct stat st {};
    // When the lookup fails, st is still all zero, so the reason reads "is not a folder".
    if (::fstatat(fd, from.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
        const QString why =
            S_ISLNK(st.st_mode) ? QStringLiteral(" is a symbolic link") : QStringLiteral(" is not a folder");
        ::close(fd);
        return refuse(path + why);
    }
    // Never over something that is there.
    int renamed = -1;
#ifdef RENAME_NOREPLACE
    // The kernel checks and renames in one step here. EINVAL or ENOSYS means the flag or call is
    // not supported, and only then does the separate check below take over.
    renamed = ::renameat2(fd, from.constData(), fd, to.constData(), RENAME_NOREPLACE);
    if (renamed != 0 && errno != EINVAL && errno != ENOSYS) {
        const QString why = systemWords();
        ::close(fd);
        return refuse(path + QStringLiteral(" not renamed: ") + why);
    }
#endif
    if (renamed != 0) {
        struct stat there {};
        // Only a clear ENOENT counts as free; any other lookup error is treated as taken, so the
        // rename is not tried in doubt.
        if (::fstatat(fd, to.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
            ::close(fd);
            return refuse(path + QStringLiteral(" not renamed: its new name is taken"));
        }
        renamed = ::renameat(fd, from.constData(), fd, to.constData());
    }
    const QString why = renamed == 0 ? QString() : systemWords();
    ::close(fd);
    return renamed == 0 || refuse(path + QStringLiteral(" not renamed: ") + why);
}

} // namespace targetfolders
