#include "downloadthread.h"

#include "downloadnames.h"
#include "downloadqueue.h"
#include "targetfolders.h"
#include "platform/shareroot.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <atomic>
#include <exception>
#include <memory>

namespace {

std::atomic<int> g_pollIntervalForTests{0};
std::atomic<int> g_copyPaceForTests{0};

int pollInterval()
{
    const int forTests = g_pollIntervalForTests.load();
    return forTests > 0 ? forTests : DownloadThread::kPollIntervalMs;
}

// File types of the high-rate renditions.
bool isHighRateType(int fileType)
{
    switch (fileType) {
    case 0:
    case 1:
    case 5:
    case 9:
    case 12:
    case 18:
        return true;
    default:
        return false;
    }
}

// The size a file is fetched to: the larger of the size answer and the file
// list's size, so a size answer smaller than the file never ends it early
// (a Content-Range total may raise it further, downloadthread_transfer.cpp).
qint64 statedSize(qint64 sizeAnswer, qint64 listed)
{
    if (listed > sizeAnswer)
        qWarning() << "DownloadThread: the size answer" << sizeAnswer << "is below the listed size" << listed
                   << "; the listed size holds";
    return qMax(sizeAnswer, listed);
}

// The root a task's targets lie under, and the levels below it that the
// download makes or enters: a server task's own folder or a folder
// download's (the last levels of downloadPath, as the manager or the library
// named it), then the task's folder path. A single library download writes
// into the chosen folder itself. root + levels is the task's target folder.
void targetLevels(const DOWNLOAD_TASK &task, QString *root, QStringList *levels)
{
    const QString path = QDir::cleanPath(QDir(task.downloadPath).absolutePath());
    QStringList own;
    if (!task.folderResId.isEmpty())
        own = targetfolders::levelsOf(task.folderResId);
    else if (task.id != task.taskId)
        own = QStringList{QFileInfo(path).fileName()};
    const QString ownPath = own.join(QLatin1Char('/'));
    if (own.isEmpty()) {
        *root = path;
    } else if (path.endsWith(QLatin1Char('/') + ownPath) && path.size() > ownPath.size() + 1) {
        *root = path.left(path.size() - ownPath.size() - 1);
    } else {
        // Not named as expected: its last level is the task's own.
        own = QStringList{QFileInfo(path).fileName()};
        *root = QFileInfo(path).path();
    }
    *levels = own + targetfolders::levelsOf(task.folderPath);
}

} // namespace

DownloadThread::DownloadThread(QObject *parent)
    : QThread(parent)
{
}

DownloadThread::~DownloadThread()
{
    qDebug() << "~DownloadThread() be invoked";
    recycleDownloadFile();
}

void DownloadThread::setPollIntervalForTests(int ms)
{
    g_pollIntervalForTests.store(ms);
}

void DownloadThread::setCopyPaceForTests(int msPerBlock)
{
    g_copyPaceForTests.store(msPerBlock > 0 ? msPerBlock : 0);
}

void DownloadThread::pauseBeforeBlock()
{
    const int pace = g_copyPaceForTests.load();
    if (pace <= 0)
        return;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < pace && !mCanceled.loadAcquire() && running())
        QThread::msleep(10);
}

void DownloadThread::stop()
{
    qDebug() << "DownloadThread stop()";
    mCanceled.storeRelease(1);
    downloadqueue::wakeWorkers();
}

void DownloadThread::tryDeleteThread()
{
    recycle();
    deleteLater();
}

void DownloadThread::run()
{
    // The network access manager belongs to this thread and ends with it.
    QNetworkAccessManager manager;
    networkManager = &manager;
    try {
        work();
    } catch (const std::exception &e) {
        qCritical() << "DownloadThread ends on an exception:" << e.what();
    } catch (...) {
        qCritical() << "DownloadThread ends on an exception";
    }
    networkManager = nullptr;
    emit downThreadFinished(this);
}

void DownloadThread::work()
{
    while (!mCanceled.loadAcquire()) {
        recycle();
        const int limit = launcher::preferencesSnapshot().maxDownloadTaskCount;
        bool timedOut = false;
        mDownLoadTask = downloadqueue::takeHead(limit, pollInterval(), mCanceled, &timedOut);
        if (!mDownLoadTask) {
            if (!timedOut)
                continue; // stopped
            const int earlier = emptyPollCount++;
            if (earlier >= kEmptyPollLimit) {
                qDebug() << "DownloadThread ends after" << emptyPollCount << "empty polls";
                mCanceled.storeRelease(1);
            }
            continue;
        }
        mTaskId = mDownLoadTask->taskId;
        mTaskName = mDownLoadTask->name;
        mFolderResId = mDownLoadTask->folderResId;
        emit noticeStatusChange(mTaskId, 3);
        emptyPollCount = 0;
        // The user and the preferences this task runs with, whatever happens
        // to the session meanwhile.
        login = launcher::loginSnapshot();
        preferences = launcher::preferencesSnapshot();

        if (!init()) {
            const QString taskId = mTaskId;
            recycle();
            emit downloadFinishedSign(taskId);
            continue;
        }
        for (DownloadFileInfo *info : qAsConst(downloadFileList)) {
            if (mCanceled.loadAcquire() || !running())
                break;
            const bool done = info->type == 2 ? copyFile(info) : downloadFile(info);
            if (!done)
                break;
        }
        mDownLoadTask->progress.storeRelease(progressSum());
        const QString taskId = mTaskId;
        recycle();
        emit downloadFinishedSign(taskId);
    }
}

bool DownloadThread::running() const
{
    return mDownLoadTask && mDownLoadTask->status.loadAcquire() == 3;
}

qint64 DownloadThread::progressSum() const
{
    qint64 sum = 0;
    for (const DownloadFileInfo *info : downloadFileList)
        sum += info->downloadedSize;
    return sum;
}

void DownloadThread::fail(int errorType, const QString &errorInfo)
{
    if (!mDownLoadTask)
        return;
    if (!mDownLoadTask->status.testAndSetOrdered(3, 4)) {
        qDebug().noquote() << "DownloadThread" << mTaskId << "stopped by the manager; not failed with:" << errorInfo;
        return;
    }
    mDownLoadTask->errorType.storeRelease(errorType);
    mDownLoadTask->errorInfo = errorInfo;
    qWarning().noquote() << "DownloadThread task" << mTaskId << "failed:" << errorInfo;
}

void DownloadThread::recycleDownloadFile()
{
    for (DownloadFileInfo *info : qAsConst(downloadFileList)) {
        qDebug().noquote() << "recycleDownloadFile" << info->targetFileName;
        delete info;
    }
    downloadFileList.clear();
}

void DownloadThread::recycle()
{
    recycleDownloadFile();
    taskFolder.reset();
    mTaskId.clear();
    mTaskName.clear();
    mFolderResId.clear();
    mDownLoadTask = nullptr;
}

bool DownloadThread::init()
{
    DOWNLOAD_TASK *task = mDownLoadTask;
    if (task->taskFileInfo.isEmpty()) {
        fail(0, QStringLiteral("下载任务数据文件返回为空"));
        return false;
    }
    const bool library = task->id == task->taskId;
    const QJsonArray files = downloadnames::decidedTargetFileNames(task->taskFileInfo, library, mTaskName);
    task->files = files;
    task->actualTotalFileSize.storeRelease(0);
    task->progress.storeRelease(0);
    recycleDownloadFile();
    // The task's network paths, read before this loop writes the targets of
    // the renditions into the same fields.
    const QString networkHiPath = task->hiPath;
    const QString networkLowPath = task->lowPath;
    const QString shareRoot = launcher::shareMountRoot();

    for (const QJsonValue &value : files) {
        const QJsonObject file = value.toObject();
        const QString pathId = file.value(QLatin1String("pathId")).toString();
        const QString s3Path = file.value(QLatin1String("s3Path")).toString();
        const QString relativePath = file.value(QLatin1String("relativePath")).toString();
        const QString fileName = file.value(QLatin1String("fileName")).toString();
        const qint64 fileSize = qint64(file.value(QLatin1String("fileSize")).toDouble());
        const QString targetName = file.value(QLatin1String("targetFileName")).toString();
        const int fileType = file.value(QLatin1String("fileType")).toInt();

        const QString folder = downloadnames::targetFolder(task->downloadPath, task->folderPath);
        if (folder.isEmpty()) {
            fail(4, QStringLiteral("下载路径%1无效").arg(task->downloadPath + task->folderPath));
            return false;
        }
        const QString target = downloadnames::joinUnder(folder, targetName);
        if (!taskFolder) {
            // Made and held from here on: every later step of the task acts
            // in this very folder, never where a link put at its name leads.
            QString root, refused;
            QStringList levels;
            targetLevels(*task, &root, &levels);
            auto held = std::make_unique<targetfolders::HeldFolder>();
            if (!held->open(root, levels, &refused)) {
                // A link on the way is never written through: the target
                // cannot be written where it was asked for.
                if (QFileInfo(refused).isSymLink())
                    fail(4, QStringLiteral("写文件%1失败,请检查权限").arg(target.isEmpty() ? folder : target));
                else
                    fail(0, QStringLiteral("create folder:") + folder + QStringLiteral(" fail"));
                return false;
            }
            taskFolder = std::move(held);
        }
        // Every target is a file of the task's folder itself.
        const QFileInfo targetPath(target);
        if (target.isEmpty() || targetPath.path() != taskFolder->path()
            || taskFolder->entry(targetPath.fileName()).folder) {
            fail(4, QStringLiteral("下载路径%1无效").arg(folder + QLatin1Char('/') + targetName));
            return false;
        }

        auto info = std::make_unique<DownloadFileInfo>();
        info->targetFileName = target;
        if (preferences.workMode == 1) {
            if (launcher::useStreamToDown == 1 && !s3Path.isEmpty()) {
                const QUrl url = downloadnames::directFileUrl(s3Path, relativePath, fileName);
                if (!url.isValid()) {
                    fail(4, QStringLiteral("file url %1 invalid").arg(s3Path));
                    return false;
                }
                if (!getFileSize(url, fileSize))
                    return false;
                info->type = 1;
                info->srcFileName = QString::fromUtf8(url.toEncoded());
                info->fileSize = statedSize(lastFileSize, fileSize);
                info->listedSize = fileSize;
            } else if (!pathId.isEmpty()) {
                info->type = 0;
                info->srcFileName = fileName;
                info->pathId = pathId;
                info->relativePath = relativePath;
                if (!getFileSizeByFullPath(pathId, relativePath, fileName))
                    return false;
                info->fileSize = statedSize(lastFileSize, fileSize);
                info->listedSize = fileSize;
            } else {
                fail(0, QStringLiteral("http s3Path and pathId is empty"));
                return false;
            }
        } else if (preferences.workMode == 0) {
            QString networkPath;
            if (library) {
                networkPath = preferences.dragUseHightCodeFile && !networkHiPath.isEmpty() ? networkHiPath
                                                                                            : networkLowPath;
            } else {
                networkPath = file.value(QLatin1String("uncPath")).toString();
                if (!relativePath.trimmed().isEmpty())
                    networkPath += QLatin1Char('\\') + relativePath + QLatin1Char('\\');
                else
                    networkPath += QLatin1Char('\\');
                networkPath += fileName;
            }
            const QString local = downloadnames::shareSourcePath(networkPath, shareRoot);
            if (local.isEmpty()) {
                fail(1, QStringLiteral("源文件路径%1无效").arg(networkPath));
                return false;
            }
            if (!QFileInfo(local).isFile()) {
                fail(1, QStringLiteral("file %1 not exist").arg(local));
                return false;
            }
            info->type = 2;
            info->srcFileName = local;
            info->fileSize = QFileInfo(local).size();
        } else {
            // A work mode the settings page does not offer: no source.
            info->type = 0;
            info->fileSize = fileSize;
            info->listedSize = fileSize;
        }
        info->index = downloadFileList.size();
        info->statedSize = info->fileSize;
        if (info->type == 2) {
            // The identity of the share file the target's bytes were copied
            // from (see copyFile).
            info->validator = file.value(downloadnames::kSourceValidatorKey).toString();
        } else {
            // What an earlier run's answers said of this file: its size counts
            // among the sizes stated (an answer that shows the file changed
            // sets it aside again).
            info->validator = file.value(downloadnames::kSourceValidatorKey).toString();
            info->weakTag = file.value(downloadnames::kSourceWeakTagKey).toString();
            info->learntSize = qint64(file.value(downloadnames::kSourceSizeKey).toDouble());
            if (info->learntSize > info->fileSize)
                info->fileSize = info->learntSize;
        }

        task->actualTotalFileSize.fetchAndAddOrdered(info->fileSize);
        const qint64 total = task->actualTotalFileSize.loadAcquire();
        // The name itself: a link there is no file of the task (and is
        // never opened through).
        const targetfolders::Entry existing = taskFolder->entry(targetPath.fileName());
        if (existing.regular) {
            info->downloadedSize = existing.size;
            task->progress.storeRelease(qMin(task->progress.loadAcquire() + info->downloadedSize, total));
        } else {
            info->downloadedSize = 0;
            task->progress.storeRelease(qMin(task->progress.loadAcquire(), total));
        }
        downloadFileList.append(info.release());

        if (isHighRateType(fileType))
            task->hiPath = target;
        else if (fileType == 2)
            task->lowPath = target;
        else if (fileType == 100 && files.size() == 1)
            task->hiPath = target;
    }
    emit percentSign(mTaskId, false, QStringLiteral("actTotalFileSizeModifiedFinished"));
    return downloadFileList.size() == files.size();
}
