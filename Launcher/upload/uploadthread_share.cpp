// Work mode 0: the file is copied block by block into the storage share that
// the storage appointment named, mounted below the share root.

#include "uploadthread.h"

#include "database/uploadtask.h"
#include "platform/shareroot.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace {

const int kMaxNameLength = 224;

qint64 copyBlockSize(qint64 sourceSize)
{
    if (sourceSize < 1048576)
        return 1024;
    if (sourceSize < 31457280)
        return 1048576;
    if (sourceSize < 104857600)
        return 5242880;
    return 10485760;
}

// Where the kernel cannot copy between the two files itself, a block passes
// through a small buffer piece by piece: a buffer of a whole block (up to
// 10 MiB) would not stay in the processor's caches between read and write.
const qint64 kCopyPiece = 262144;

enum class CopyStep { Copied, SourceEnded, ReadFailed, WriteFailed };

// Copies up to `want` bytes at `position` of the source to the same position
// of the target; *copied tells how many. *kernelCopy is cleared for good when
// the kernel refuses to copy between these files.
CopyStep copyBlock(int from, int to, qint64 position, qint64 want, QByteArray &buffer, bool *kernelCopy,
                   qint64 *copied)
{
    *copied = 0;
    while (*copied < want) {
        const qint64 at = position + *copied;
        const qint64 left = want - *copied;
#ifdef Q_OS_LINUX
        if (*kernelCopy) {
            loff_t in = at;
            loff_t out = at;
            const ssize_t n = ::copy_file_range(from, &in, to, &out, size_t(left), 0);
            if (n > 0) {
                *copied += n;
                continue;
            }
            if (n == 0)
                return *copied > 0 ? CopyStep::Copied : CopyStep::SourceEnded;
            if (errno == EINTR)
                continue;
            // Another file system, or an old kernel: through the buffer, which
            // also tells a failed read from a failed write.
            *kernelCopy = false;
        }
#endif
        const ssize_t got = ::pread(from, buffer.data(), size_t(qMin<qint64>(buffer.size(), left)), off_t(at));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return CopyStep::ReadFailed;
        }
        if (got == 0)
            return *copied > 0 ? CopyStep::Copied : CopyStep::SourceEnded;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = ::pwrite(to, buffer.constData() + put, size_t(got - put), off_t(at + put));
            if (n < 0 && errno != EINTR)
                return CopyStep::WriteFailed;
            put += qMax<ssize_t>(n, 0);
        }
        *copied += got;
    }
    return CopyStep::Copied;
}

// A name of the target directory: no separator, and not a step up or in place.
bool usableFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool removeShareCopy(const QString &path, const UPLOAD_TASK *task)
{
    if (!QFile::remove(path)) {
        qWarning().noquote() << "UploadThread cannot remove the partial share copy" << path << "of task" << task->id;
        return false;
    }
    qDebug().noquote() << "UploadThread removed the partial share copy" << path << "of task" << task->id;
    return true;
}

// The copy of a task abandoned during its copy (deleted, or its source gone):
// the share keeps no file that no task goes on with.
void removeCutShortCopy(QFile *target, UPLOAD_TASK *task)
{
    target->close();
    if (removeShareCopy(target->fileName(), task))
        task->uploadedSize = 0;
}

} // namespace

QString UploadThread::filterName(const QString &text)
{
    QString name = text.left(kMaxNameLength);
    // Never leave half of a character that takes two UTF-16 units.
    if (name.size() == kMaxNameLength && name.at(name.size() - 1).isHighSurrogate())
        name.chop(1);
    return name;
}

QString UploadThread::createSourceName(const UPLOAD_TASK *task)
{
    const QString fileName = task->fileName;
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? fileName.left(dot) : fileName;
    const QString extension = dot > 0 ? fileName.mid(dot + 1) : QString();
    if (task->fileNameRule == 3)
        return filterName(task->id) + QLatin1Char('_') + launcher::createUuid();
    if (task->fileNameRule == 2)
        return filterName(base) + QLatin1Char('_') + launcher::createUuid();
    QString kind = QStringLiteral("ATTACHMENT");
    if (launcher::VIDEO_POSTFIX.contains(extension))
        kind = QStringLiteral("SDV");
    else if (launcher::AUDIO_POSTFIX.contains(extension))
        kind = QStringLiteral("MONO");
    else if (launcher::PICTURE_POSTFIX.contains(extension))
        kind = QStringLiteral("IMAGE");
    else if (launcher::DOC_POSTFIX.contains(extension))
        kind = QStringLiteral("DOCUMENT");
    return launcher::createUuid() + QLatin1Char('_') + kind;
}

QString UploadThread::localShareDirectory(const QString &uncPath)
{
    QString text = uncPath;
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!text.endsWith(QLatin1Char('\\')))
        text += QLatin1Char('\\');
    text.remove(QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Everything before the first slash is the host.
    const int slash = text.indexOf(QLatin1Char('/'));
    const QStringList parts = text.mid(slash).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.contains(QStringLiteral(".."))) {
        qWarning() << "UploadThread destination" << uncPath << "names no directory of a share";
        return QString();
    }
    const QString dir = launcher::safeJoinUnder(launcher::shareMountRoot(), parts.join(QLatin1Char('/')));
    if (dir.isEmpty()) {
        qWarning() << "UploadThread destination" << uncPath << "leaves the share root";
        return QString();
    }
    return dir + QLatin1Char('/');
}

bool UploadThread::isShareUncPath(const QString &localDir, const QString &relativePath)
{
    if (relativePath.isEmpty()) {
        // No relative path to take away: the share is the first directory
        // of localDir below the share root.
        const QString root = QDir::cleanPath(launcher::shareMountRoot());
        const QString below = QDir(root).relativeFilePath(QDir::cleanPath(localDir));
        const QString share = below.section(QLatin1Char('/'), 0, 0);
        if (share.isEmpty() || share == QLatin1String("..") || share == QLatin1String("."))
            return false;
        return QFileInfo(root + QLatin1Char('/') + share).isDir();
    }
    QString relative = relativePath;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    relative += QLatin1Char('/');
    QString rest = localDir;
    rest.remove(relative);
    return QFileInfo(rest).isDir();
}

QString UploadThread::mkMutiDir(const QString &path)
{
    if (path.isEmpty() || QDir(path).exists())
        return path;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return path; // no ancestor to create it in
    const QString parent = mkMutiDir(slash == 0 ? QStringLiteral("/") : path.left(slash));
    const QString element = path.mid(slash + 1);
    if (!element.isEmpty() && !QDir(parent).mkdir(element))
        qWarning() << "UploadThread cannot create" << element << "in" << parent;
    return (parent.endsWith(QLatin1Char('/')) ? parent : parent + QLatin1Char('/')) + element;
}

QString UploadThread::shareTargetPath(const UPLOAD_TASK *task)
{
    if (!task || task->sourceName.load().isEmpty() || task->destUncPath.load().isEmpty())
        return QString();
    const QString dir = localShareDirectory(task->destUncPath);
    const QString name = createTargetFileName(task);
    if (dir.isEmpty() || !usableFileName(name))
        return QString();
    return dir + name;
}

bool UploadThread::removePartialShareCopy(const UPLOAD_TASK *task, qint64 wholeSize)
{
    const QString path = shareTargetPath(task);
    if (path.isEmpty())
        return false;
    const QFileInfo target(path);
    if (!target.isFile())
        return false;
    if (target.size() >= wholeSize) {
        qDebug().noquote() << "UploadThread keeps the whole share copy" << path << "of task" << task->id;
        return false;
    }
    return removeShareCopy(path, task);
}

bool UploadThread::copyFile(UPLOAD_TASK *task)
{
    const QString dir = localShareDirectory(task->destUncPath);
    if (dir.isEmpty()) {
        fail(task, QStringLiteral("访问共享目录失败"));
        return false;
    }
    if (!isShareUncPath(dir, task->destRelativePath)) {
        qWarning() << "UploadThread share of" << dir << "is not mounted";
        fail(task, QStringLiteral("请共享目录"));
        return false;
    }
    if (!QDir(dir).exists())
        mkMutiDir(dir);
    if (!QDir(dir).exists()) {
        qWarning() << "UploadThread cannot create" << dir;
        fail(task, QStringLiteral("访问共享目录失败"));
        return false;
    }
    const QString name = createTargetFileName(task);
    if (!usableFileName(name)) {
        qWarning() << "UploadThread target name refused:" << name;
        fail(task, QStringLiteral("访问共享目录失败"));
        return false;
    }
    const QString targetPath = dir + name;
    const QString sourcePath = task->filePath;

    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || source.size() == 0) {
        qWarning() << "UploadThread cannot read" << sourcePath;
        fail(task, QStringLiteral("read srcFile %1 fail").arg(sourcePath));
        return false;
    }
    // Written at its end by position (the kernel's copy refuses a file
    // opened for appending).
    QFile target(targetPath);
    if (!target.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        qWarning() << "UploadThread cannot open" << targetPath << target.errorString();
        fail(task, QStringLiteral("访问共享目录失败"));
        return false;
    }
    if (stampPath != sourcePath)
        takeFileStamp(QFileInfo(sourcePath));
    // A copy of a file that changed under it is of no use: the next attempt
    // starts from nothing.
    auto discardChangedCopy = [&] {
        if (!target.resize(0))
            qWarning() << "UploadThread cannot empty" << targetPath << target.errorString();
        task->uploadedSize = target.size();
    };
    const qint64 sourceSize = source.size();
    if (target.size() > sourceSize) {
        // Not a part of this source: start the copy again.
        qWarning() << "UploadThread target" << targetPath << "is longer than its source; copied again";
        if (!target.resize(0)) {
            fail(task, QStringLiteral("write to %1 fail").arg(targetPath));
            return false;
        }
    }
    task->uploadedSize = target.size();
    emit percentSign(task->id, true);
    if (target.size() == sourceSize) {
        setStatus(task, UPLOAD_STATUS_IMPORTING);
        return true;
    }
    const qint64 block = copyBlockSize(sourceSize);
    if (!mCanceled.loadAcquire())
        setStatus(task, UPLOAD_STATUS_RUNNING);
    lastUploadedSize = task->uploadedSize.loadAcquire();
    speedTimer.start();

    // The size taken before the transfer is what will be registered: never
    // copy past it, and never report less as complete.
    const qint64 fileSize = task->fileSize.loadAcquire();
    QByteArray buffer;
    buffer.resize(int(qMin(block, kCopyPiece)));
    bool kernelCopy = true;
    for (;;) {
        const qint64 position = target.size();
        if (position >= source.size())
            break; // the source is at its end
        if (task->status.loadAcquire() != UPLOAD_STATUS_RUNNING || stopRequested()) {
            task->uploadedSize = target.size();
            // A deleted task's copy is of no use to anyone; a paused one is
            // resumed later.
            if (mUploadTask && mUploadTask->status.loadAcquire() == UPLOAD_STATUS_DELETE)
                removeCutShortCopy(&target, task);
            return false;
        }
        if (!QFileInfo::exists(sourcePath)) {
            qWarning() << "UploadThread source vanished:" << sourcePath;
            fail(task, QStringLiteral("srcFile %1 is not exists").arg(sourcePath));
            removeCutShortCopy(&target, task);
            return false;
        }
        if (failedOnChangedFile(task)) {
            discardChangedCopy();
            return false;
        }
        pauseBeforeBlock();
        const qint64 want = qMin(block, fileSize - task->uploadedSize.loadAcquire());
        qint64 copied = 0;
        const CopyStep step = want > 0
            ? copyBlock(source.handle(), target.handle(), position, want, buffer, &kernelCopy, &copied)
            : CopyStep::SourceEnded;
        if (step == CopyStep::ReadFailed) {
            qWarning() << "UploadThread read failed:" << sourcePath << qt_error_string(errno);
            fail(task, QStringLiteral("read srcFile %1 fail").arg(sourcePath));
            return false;
        }
        if (step == CopyStep::WriteFailed) {
            qWarning() << "UploadThread write failed:" << targetPath << qt_error_string(errno);
            fail(task, QStringLiteral("write to %1 fail").arg(targetPath));
            return false;
        }
        if (step == CopyStep::SourceEnded)
            break;
        task->uploadedSize = target.size();
        recordProgress(task);
        emit percentSign(task->id, false);
        if (task->uploadedSize.loadAcquire() >= fileSize)
            break;
    }
    task->uploadedSize = target.size();
    emit percentSign(task->id, true);
    source.close();
    if (failedOnChangedFile(task)) {
        discardChangedCopy();
        return false;
    }
    target.close();
    if (task->uploadedSize.loadAcquire() != fileSize) {
        qWarning() << "UploadThread source" << sourcePath << "changed size during the copy";
        fail(task, QStringLiteral("read srcFile %1 fail").arg(sourcePath));
        return false;
    }
    setStatus(task, UPLOAD_STATUS_IMPORTING);
    return true;
}
