// The upload manager: start-up after a login, the scheduling rule, workers,
// the submit loop's timer, retries and logout.

#include "uploadmanager.h"

#include "baseslotsclass.h"
#include "database/database.h"
#include "database/uploadtask.h"
#include "launcherglobal.h"
#include "upload/filestamp.h"
#include "upload/uploadthread.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutexLocker>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

quint16 g_ingestPortForTests = 0;
int g_exchangeOfferedForTests = -1;

const QString kUploadTable = QStringLiteral("TSK_UPLOAD");

bool isSeparatedParent(const UPLOAD_TASK *task)
{
    return task->isVASeparate && task->parentId.isEmpty();
}

} // namespace

UploadManager::UploadManager(BaseSlotsClass *session, QObject *parent)
    : QObject(parent)
    , mSession(session)
    , mRowColumns(ColumnCount)
{
    qRegisterMetaType<UploadThread *>("UploadThread*");
    connect(&mWebNet, &WebNet::ReadFolderPathFinished, this, &UploadManager::answerArrived);
    connect(&mWebNet, &WebNet::ReadFolderPathUnanswered, this, &UploadManager::ReadFolderPathUnanswered);
    if (session) {
        connect(session, &BaseSlotsClass::loginFinish, this, &UploadManager::init, Qt::QueuedConnection);
        connect(session, &BaseSlotsClass::mainWindowFocused, this, &UploadManager::mainWindowFocused,
                Qt::QueuedConnection);
        connect(session, &BaseSlotsClass::mainWindowInForeground, this, &UploadManager::mainWindowInForeground,
                Qt::QueuedConnection);
    }
    connect(&mTimer, &QTimer::timeout, this, &UploadManager::loopWaitSubmitTask);
    connect(&mKeptEndTimer, &QTimer::timeout, this, [this] { flushKeptEnds(true); });
}

UploadManager::~UploadManager()
{
    qDebug() << "~UploadManager() be invoke";
    // main has joined the workers already; this only makes sure that no
    // worker outlives the records it refers to.
    bool allEnded = true;
    for (const QPointer<UploadThread> &worker : qAsConst(mAllWorkers)) {
        if (!worker)
            continue;
        worker->disconnect(this);
        worker->stop();
        if (worker->wait(5000))
            delete worker.data();
        else
            allEnded = false;
    }
    if (!allEnded) {
        qCritical() << "~UploadManager: a worker did not end; its task records are left in memory";
        return;
    }
    for (UPLOAD_TASK *task : qAsConst(mTaskList))
        freeRecord(task);
    for (UPLOAD_TASK *task : qAsConst(mRetired))
        freeRecord(task);
    qDeleteAll(mReadAhead);
}

void UploadManager::setIngestPortForTests(quint16 port)
{
    g_ingestPortForTests = port;
}

bool UploadManager::stopAndJoinWorkers(int timeoutMs)
{
    mTimer.stop();
    {
        QMutexLocker locker(&launcher::uploadTaskQueueMutex);
        auto &queue = launcher::uploadTaskWorkQueue;
        for (int i = queue.size() - 1; i >= 0; --i) {
            UPLOAD_TASK *queued = queue.at(i);
            if (mTaskList.contains(queued) || mRetired.contains(queued))
                queue.removeAt(i);
        }
    }
    bool allEnded = true;
    for (const QPointer<UploadThread> &worker : qAsConst(mAllWorkers)) {
        if (worker)
            worker->stop();
    }
    for (const QPointer<UploadThread> &worker : qAsConst(mAllWorkers)) {
        if (!worker)
            continue;
        worker->disconnect(this);
        if (worker->wait(timeoutMs)) {
            delete worker.data();
        } else {
            qCritical() << "UploadManager: a worker did not end within" << timeoutMs << "ms";
            allEnded = false;
        }
    }
    mThreadList.clear();
    mStoppedThreads.clear();
    return allEnded;
}

quint16 UploadManager::ingestPort()
{
    return g_ingestPortForTests ? g_ingestPortForTests : kIngestPort;
}

QObject *UploadManager::model()
{
    return this;
}

int UploadManager::maxUploadTaskCount()
{
    return launcher::maxUploadTaskCount > 0 ? launcher::maxUploadTaskCount : 1;
}

bool UploadManager::currentFileNameIsFolder(QString fileName)
{
    return QFileInfo(fileName).isDir();
}

void UploadManager::taskInUploadRunning(bool inRunningUi)
{
    mInRunningUi = inRunningUi;
}

int UploadManager::getRunningTaskCount()
{
    int count = 0;
    for (const UPLOAD_TASK *task : qAsConst(mTaskList)) {
        const int status = task->status.loadAcquire();
        // A kept end runs no more, whatever status it ended in.
        if (task->parentId.isEmpty() && (status == UPLOAD_STATUS_RUNNING || status == UPLOAD_STATUS_IMPORTING)
            && !mKeptEnds.contains(task))
            ++count;
    }
    qDebug() << "UploadThread runningTaskCount:" << count << " threadCount:" << mThreadList.size();
    return count;
}

// --- start-up -------------------------------------------------------------------------

void UploadManager::init()
{
    const LoginInfo login = launcher::loginSnapshot();
    mTenantId = login.tenantId;
    mUserId = login.userId;
    mKeptEnds.setOwner(mTenantId, mUserId);
    // Answers to an earlier login's appointments are still handled (they only
    // write rows that wait), but no longer keep a task from asking anew.
    mAppointing.clear();
    // Workers of an earlier login were stopped at its logout and are no
    // longer counted; they end by themselves.
    mStoppedThreads << mThreadList;
    mThreadList.clear();
    if (!launcher::DB) {
        qCritical() << "UploadManager init: no task database";
        return;
    }
    if (mWritableAgainDb != launcher::DB) {
        // What the file refused is tried again as soon as it takes writes,
        // in one pass as at a tick of the flush timer.
        mWritableAgainDb = launcher::DB;
        launcher::DB->addWritableAgainHandler(this, [this] { flushKeptEnds(true); });
    }
    const int upCount = launcher::DB->batchUpdateUploadStaskToStopByStatus(mTenantId, mUserId, QStringLiteral("2,4,5"));
    qDebug() << "init batchUpdate upCount:" << upCount;
    // Rows a kill left running wait for their reset: the flush timer tries
    // it again until it is stored, then starts them.
    mResetPending = upCount != 1;
    mScheduleAgain = false;
    mRetriesDue.clear();
    mHeldRetryTold = false;
    mStartRefusals.clear();
    mStartsGivenUp.clear();
    if (mResetPending) {
        qWarning() << "UploadManager: the uploads left running by the last run could not be set waiting; they start"
                      " once the task database takes writes again";
        armFlush();
    }
    {
        QMutexLocker locker(&launcher::uploadTaskQueueMutex);
        launcher::uploadTaskWorkQueue.clear();
    }
    startStopTasks(QString());
    // Rows still running (their reset refused) are unfinished too.
    mTotalNeedToUpCount = countUnfinished();
    mFinishedCount = countFinished();
    emit refresh();
}

void UploadManager::mainWindowFocused()
{
    if (!mNeedRefresh && getRunningTaskCount() < 1)
        return;
    if (mInRunningUi) {
        emit refresh();
        return;
    }
    if (mSession)
        mSession->refreshCurrentResourceList(true);
    emit notifyTaskCount(long(mTotalNeedToUpCount), long(mFinishedCount));
}

void UploadManager::mainWindowInForeground()
{
    mainWindowFocused();
}

// --- submit loop ----------------------------------------------------------------------

void UploadManager::submitUploadTaskToWait(QJsonObject uploadTaskJson)
{
    const QString text = QString::fromUtf8(QJsonDocument(uploadTaskJson).toJson(QJsonDocument::Compact));
    qDebug().noquote() << "submitUploadTaskToWait be called uploadTaskJson:" << text;
    mWaitSubmitList.append(uploadTaskJson);
    mWaitSubmitTexts.append({uploadTaskJson, text});
}

QJsonObject UploadManager::takeWaitingPage(QString *pageText)
{
    const QJsonObject page = mWaitSubmitList.takeFirst();
    // The texts follow the list as submitUploadTaskToWait fills it; a list
    // changed some other way (cleared) leaves texts that belong to no page.
    if (mWaitSubmitTexts.size() > mWaitSubmitList.size() + 1)
        mWaitSubmitTexts.clear();
    if (!mWaitSubmitTexts.isEmpty() && mWaitSubmitTexts.first().first == page) {
        *pageText = mWaitSubmitTexts.takeFirst().second;
    } else {
        mWaitSubmitTexts.clear();
        *pageText = QString();
    }
    return page;
}

void UploadManager::loopWaitSubmitTask()
{
    if (mWaitSubmitList.isEmpty()) {
        mWaitSubmitTexts.clear();
        if (launcher::DB)
            launcher::DB->commit();
        mTimer.stop();
        loopWaitSubmitTaskCount = 0;
        launcher::loopWaitUploadTaskTimeInSec = launcher::configLoopWaitUploadTaskTimeInSec;
        qDebug() << "loopWaitSubmitTask list isEmpty mTimer stop";
        return;
    }
    if (loopWaitSubmitTaskCount >= 12 && loopWaitSubmitTaskCount % 4 == 0) {
        launcher::loopWaitUploadTaskTimeInSec += 1;
        mTimer.start(launcher::loopWaitUploadTaskTimeInSec * 1000);
        qDebug() << "loopWaitSubmitTask stop then start to start:" << launcher::loopWaitUploadTaskTimeInSec;
    }
    ++loopWaitSubmitTaskCount;
    QString pageText;
    const QJsonObject page = takeWaitingPage(&pageText);
    if (!page.isEmpty())
        submitPage(page, true, pageText);
}

// --- scheduling -----------------------------------------------------------------------

void UploadManager::startUpload(QString ids)
{
    startUpload(ids, false);
}

void UploadManager::startUpload(QString ids, bool fromUi)
{
    if (ids.isEmpty())
        return;
    qDebug().noquote() << "UploadManager start startUpload ids:" << ids;
    startTasks(ids.split(QLatin1Char(',')), fromUi, fromUi, nullptr);
    qDebug().noquote() << "UploadManager end startUpload ids:" << ids;
}

void UploadManager::startTasks(const QStringList &list, bool fromUi, bool userAsked, StartRefusals *refused)
{
    bool heldFromUser = false;
    for (const QString &id : list) {
        if (userAsked && !id.isEmpty()) {
            // The user's own start is a new beginning for a task the
            // scheduler gave up on.
            mStartRefusals.remove(id);
            mStartsGivenUp.remove(id);
        }
        // Until its end is stored the record is the truth, not the row: the
        // task is not started again.
        if (mKeptEnds.holdsId(id)) {
            qDebug().noquote() << "UploadManager startUpload task" << id << "ended; its end is not stored yet";
            heldFromUser = heldFromUser || userAsked;
            continue;
        }
        UPLOAD_TASK *task = findTask(id);
        if (!task) {
            qDebug().noquote() << "UploadManager startUpload taskid " + id + " get from db fail";
            continue;
        }
        const bool loaded = mTaskList.byId(id) == task;
        // A record a worker works on is left alone: its end is handled first,
        // then the start is applied.
        if (loaded && isTaken(id)) {
            qDebug().noquote() << "UploadManager startUpload task" << id << "is in work; the start follows its end";
            mStartWhenEnded[id] = mStartWhenEnded.value(id) || fromUi;
            continue;
        }
        // A finished row has nothing left to do; loading it would keep a
        // record that no completion ever frees.
        if (!loaded && task->status.loadAcquire() == UPLOAD_STATUS_SUCCESS) {
            qDebug().noquote() << "UploadManager startUpload task" << id << "is finished already";
            freeRecord(task);
            continue;
        }
        const uploadstamp::FileStamp file = uploadstamp::fileStamp(task->filePath);
        if (!file.exists) {
            qDebug().noquote() << "UploadManager startUpload " + task->filePath + " is not exists";
            updateUploadTaskErrorDescToDb(id, QStringLiteral("filePath file is not exists"));
            abandonShareCopies(task);
            if (!loaded)
                freeRecord(task);
            continue;
        }
        adoptCurrentFile(task, file.size, file.modified);
        if (!loaded)
            mTaskList.append(task);
        if (fromUi && task->status.loadAcquire() == UPLOAD_STATUS_PAUSE) {
            if (updateRow(id, {{QStringLiteral("STATUS"), QString::number(UPLOAD_STATUS_STOP)}}) != 1) {
                // Still paused, as its row says.
                qWarning().noquote() << "UploadManager task" << id << "stays paused: its row was not written";
                heldFromUser = heldFromUser || userAsked;
                if (!loaded) {
                    mTaskList.removeOne(task);
                    freeRecord(task);
                }
                continue;
            }
            task->status.storeRelease(UPLOAD_STATUS_STOP);
        }
        // A queued record keeps its children: a worker may take it any moment.
        if (isSeparatedParent(task) && !task->destFilePath.load().isEmpty() && !isQueued(task))
            rebuildChildren(task);

        if (!task->parentId.isEmpty()) {
            qWarning() << "UploadManager startUpload is not main file";
        } else if (!task->destFilePath.load().isEmpty()) {
            if (start(task) == Start::Refused) {
                heldFromUser = heldFromUser || userAsked;
                if (refused) {
                    if (launcher::DB && !launcher::DB->writesRefused())
                        refused->byRow << id;
                    else
                        refused->bySpell << id;
                }
                // A refused start changes nothing: a record loaded before
                // that waits, as its row says, stays with the tries it has
                // had, and so does a failed one whose retry is due; any
                // other is let go (its row tells the next start).
                if (!loaded
                    || (task->status.loadAcquire() != UPLOAD_STATUS_STOP && !mRetriesDue.contains(id))) {
                    mTaskList.removeOne(task);
                    freeRecord(task);
                    continue;
                }
            }
            if (fromUi && mInRunningUi)
                emit refresh();
        } else if (mAppointing.contains(id)) {
            // Its answer starts it.
            qDebug().noquote() << "UploadManager startUpload task" << id << "waits for its storage appointment";
        } else if (launcher::DB && launcher::DB->writesRefused() && !rowTakesWrites(task)) {
            // Its answer could not be stored, nor the task started: nothing
            // is asked of the server until the file takes writes again.
            qDebug().noquote() << "UploadManager startUpload task" << id
                               << "asks for no storage appointment while the task database refuses writes";
            heldFromUser = heldFromUser || userAsked;
            if (refused)
                refused->bySpell << id;
            scheduleAgainLater();
            if (!loaded) {
                mTaskList.removeOne(task);
                freeRecord(task);
            }
        } else {
            const QString domainId = task->domainType == 1 ? task->domainId : task->targetFolderId;
            noteAppointment({id});
            mWebNet.ReadUploadPath(id, task->fileName, task->fileSize.loadAcquire(), domainId, task->domainType,
                                   task->targetFolderId);
        }
    }
    // The user asked for a task whose end is not stored yet, or whose start
    // the database refused: say why nothing happens rather than leave the
    // click without an answer.
    if (heldFromUser)
        showToast(keptends::heldTaskNotStartedText());
}

bool UploadManager::rowTakesWrites(const UPLOAD_TASK *task)
{
    // The row's own status written again: a write that stores a change, so
    // the file taking it ends the spell.
    return updateRow(task->id, {{QStringLiteral("STATUS"), QString::number(task->status.loadAcquire())}}) == 1;
}

void UploadManager::rebuildChildren(UPLOAD_TASK *task)
{
    const QList<UPLOAD_TASK *> old = task->children;
    task->children.clear();
    for (UPLOAD_TASK *child : old)
        delete child;
    qint64 total = task->fileSize.loadAcquire();
    const QList<QString> childIds = launcher::DB
        ? launcher::DB->loadUploadTskIdsByParentId(mTenantId, mUserId, task->id)
        : QList<QString>();
    for (const QString &childId : childIds) {
        std::unique_ptr<UPLOAD_TASK> child(
            launcher::DB ? launcher::DB->createUploadTaskById(mTenantId, mUserId, childId) : nullptr);
        if (!child) {
            qWarning().noquote() << "UploadManager startUpload child" << childId << "get from db fail";
            continue;
        }
        const QFileInfo file(child->filePath);
        if (!file.exists()) {
            qDebug().noquote() << "UploadManager startUpload for p:" + child->filePath + " is not exists";
            updateUploadTaskErrorDescToDb(childId, QStringLiteral("filePath file is not exists"));
            continue;
        }
        // The row holds the size and time of the child's last attempt. A child
        // sent whole from a file that is still the same is complete; any
        // other child is uploaded again, from the start when its file changed.
        // Either way the status an earlier end left in the row (the parent's
        // failure) no longer stands for it.
        const qint64 size = file.size();
        const QString modified = QString::number(file.lastModified().toSecsSinceEpoch());
        const bool unchanged = child->fileSize.loadAcquire() == size && child->lastModified.load() == modified;
        const bool complete = size > 0 && unchanged && child->uploadedSize.loadAcquire() == size;
        if (child->destUncPath.load().isEmpty())
            child->destUncPath = task->destUncPath.load();
        if (!unchanged)
            forgetEarlierAttempts(child.get());
        const int status = complete ? UPLOAD_STATUS_IMPORTING : UPLOAD_STATUS_STOP;
        if (child->status.loadAcquire() != status) {
            child->status.storeRelease(status);
            updateTaskStatus2DB(childId, status);
        }
        child->errorDesc = QString();
        child->fileSize = size;
        child->lastModified = modified;
        child->isOss = task->isOss;
        child->storageType = task->storageType;
        child->destFilePath = task->destFilePath.load();
        child->destUncPath = task->destUncPath.load();
        child->destRelativePath = task->destRelativePath.load();
        if (launcher::workMode == 0)
            nameShareCopy(child.get());
        total += child->fileSize.loadAcquire();
        task->children.append(child.release());
    }
    task->totalFileSize = total;
    updatTotalSize2DB(task->id, total);
}

// The row keeps the size and time of the file its last attempt took. A file
// that has changed since is another file: nothing an earlier attempt left of
// it counts, and a copy of it in the share is never continued.
void UploadManager::adoptCurrentFile(UPLOAD_TASK *task, qint64 size, const QString &modified)
{
    if (task->fileSize.loadAcquire() != size || task->lastModified.load() != modified) {
        qDebug().noquote() << "UploadManager task" << task->id << "file changed since its last attempt: size"
                           << task->fileSize.loadAcquire() << "->" << size << "modified" << task->lastModified.load()
                           << "->" << modified;
        forgetEarlierAttempts(task);
    }
    task->fileSize = size;
    task->lastModified = modified;
    if (launcher::workMode == 0)
        nameShareCopy(task);
}

// Called while the record still holds the size of the earlier attempt: a
// share copy shorter than that is removed; a whole one is kept, as its
// registration may have reached the server. Either way the next copy goes to
// a new name.
void UploadManager::forgetEarlierAttempts(UPLOAD_TASK *task)
{
    QMap<QString, QString> set;
    if (task->uploadedSize.loadAcquire() != 0) {
        task->uploadedSize = 0;
        set.insert(QStringLiteral("UPLOADEDSIZE"), QStringLiteral("0"));
    }
    if (launcher::workMode == 0 && !task->sourceName.load().isEmpty()) {
        UploadThread::removePartialShareCopy(task, task->fileSize.loadAcquire());
        task->sourceName = QString();
        set.insert(QStringLiteral("SOURCENAME"), QString());
    }
    if (!set.isEmpty())
        updateRow(task->id, set);
}

// A share copy's name is stored with its row before the task can reach a
// worker, so that a copy interrupted at any moment (the client killed) is
// found and continued by the next attempt, never left behind under a name
// no row holds.
void UploadManager::nameShareCopy(UPLOAD_TASK *task)
{
    if (!task->sourceName.load().isEmpty())
        return;
    const QString name = UploadThread::createSourceName(task);
    if (updateRow(task->id, {{QStringLiteral("SOURCENAME"), name}}) != 1) {
        // The worker names it then, as before.
        qWarning().noquote() << "UploadManager cannot store the share copy name of task" << task->id;
        return;
    }
    task->sourceName = name;
}

// An abandoned task (failed for good, its file gone, deleted): its share
// copies cut short, its own and its children's, are removed.
void UploadManager::abandonShareCopies(UPLOAD_TASK *task)
{
    if (launcher::workMode != 0 || !task)
        return;
    UploadThread::removePartialShareCopy(task, task->fileSize.loadAcquire());
    if (!isSeparatedParent(task))
        return;
    QList<UPLOAD_TASK *> children = task->children;
    std::vector<std::unique_ptr<UPLOAD_TASK>> read;
    if (children.isEmpty() && launcher::DB) {
        for (const QString &childId : launcher::DB->loadUploadTskIdsByParentId(mTenantId, mUserId, task->id)) {
            read.emplace_back(launcher::DB->createUploadTaskById(mTenantId, mUserId, childId));
            if (read.back())
                children << read.back().get();
        }
    }
    for (UPLOAD_TASK *child : qAsConst(children)) {
        if (!child)
            continue;
        // A child's row may lack the destination its parent gives it.
        if (child->destUncPath.load().isEmpty())
            child->destUncPath = task->destUncPath.load();
        UploadThread::removePartialShareCopy(child, child->fileSize.loadAcquire());
    }
}

bool UploadManager::exchangeOffered()
{
    if (g_exchangeOfferedForTests >= 0)
        return g_exchangeOfferedForTests == 1;
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

void UploadManager::setExchangeOfferedForTests(int offered)
{
    g_exchangeOfferedForTests = offered < 0 ? -1 : (offered ? 1 : 0);
}

QStringList UploadManager::countedSources() const
{
    QStringList sources{QStringLiteral("Launcher")};
    if (exchangeOffered())
        sources << QStringLiteral("Import");
    return sources;
}

bool UploadManager::countsSource(const QString &source) const
{
    return countedSources().contains(source.isEmpty() ? QStringLiteral("Launcher") : source);
}

qint64 UploadManager::countRows(const QString &statuses) const
{
    if (!launcher::DB)
        return 0;
    return launcher::DB->loadUploadTaskTotalCountByStatus(mTenantId, mUserId, statuses, countedSources());
}

qint64 UploadManager::keptSuccesses() const
{
    qint64 count = 0;
    for (const UPLOAD_TASK *task : mKeptEnds.records()) {
        if (task->parentId.isEmpty() && task->status.loadAcquire() == UPLOAD_STATUS_SUCCESS
            && countsSource(task->source))
            ++count;
    }
    return count;
}

qint64 UploadManager::countFinished() const
{
    return countRows(QStringLiteral("6")) + keptSuccesses();
}

qint64 UploadManager::countUnfinished() const
{
    return countRows(QStringLiteral("1,2,3,4,5")) - keptSuccesses();
}

void UploadManager::countSuccess(const UPLOAD_TASK *task, int change)
{
    if (task->status.loadAcquire() != UPLOAD_STATUS_SUCCESS || !countsSource(task->source))
        return;
    qDebug().noquote() << "uploadFinishedSlot id:" << task->id << " mTotalNeedToUpCount:" << mTotalNeedToUpCount;
    mTotalNeedToUpCount -= change;
    mFinishedCount += change;
}

UploadManager::Start UploadManager::start(UPLOAD_TASK *task)
{
    if (!task) {
        qDebug() << "UploadManager pTask is null return";
        return Start::Left;
    }
    if (task->held.loadAcquire() || mKeptEnds.holdsId(task->id)) {
        qDebug().noquote() << "UploadManager task" << task->id << "is with a worker or ended; not queued";
        return Start::Left;
    }
    if (launcher::workMode == 1 && launcher::mUploadToken.isEmpty()) {
        showToast(QStringLiteral("获取大文件认证失败,不允许上传文件,请检查后端网关配置"));
        return Start::Left;
    }
    const QString id = task->id;
    if (!canSubmitUploadTask(1)) {
        if (task->status.loadAcquire() != UPLOAD_STATUS_STOP) {
            const int ret = updateRow(id, {{QStringLiteral("STATUS"), QString::number(UPLOAD_STATUS_STOP)}});
            qDebug() << "UploadManager update db status ret " << ret;
            if (ret != 1) {
                // The row says what it said; the scheduler reads it again.
                qWarning().noquote() << "UploadManager task" << id << "cannot be set waiting: its row was not written";
                if (launcher::DB && launcher::DB->writesRefused())
                    scheduleAgainLater();
                return Start::Refused;
            }
            task->status.storeRelease(UPLOAD_STATUS_STOP);
            emit statusChanged(id, UPLOAD_STATUS_STOP);
        }
        qDebug().noquote() << QStringLiteral("超出设置支持同时上传任务数该任务将等待:") + id;
        return Start::Waits;
    }
    const int status = task->status.loadAcquire();
    if ((status == UPLOAD_STATUS_ERROR || status == UPLOAD_STATUS_STOP) && !launcher::uploadTaskInWorkQueue(id)) {
        // Its row says it runs before any worker may take it, with the file
        // this attempt takes (and the name of its share copy): after a kill
        // the next run resumes it from there.
        QMap<QString, QString> set{{QStringLiteral("STATUS"), QString::number(UPLOAD_STATUS_RUNNING)},
                                   {QStringLiteral("FILESIZE"), QString::number(task->fileSize.loadAcquire())},
                                   {QStringLiteral("LASTMODIFIED"), task->lastModified.load()}};
        if (launcher::workMode == 0) {
            if (task->sourceName.load().isEmpty())
                task->sourceName = UploadThread::createSourceName(task);
            set.insert(QStringLiteral("SOURCENAME"), task->sourceName.load());
        }
        if (updateRow(id, set) != 1) {
            qWarning().noquote() << "the start of upload task" << id << "is not stored; the task is not started";
            if (launcher::DB && launcher::DB->writesRefused())
                scheduleAgainLater();
            return Start::Refused;
        }
        // Checked and queued under one lock: a worker takes a queued record
        // under it, so the record is queued once and never while a worker
        // holds it.
        QMutexLocker locker(&launcher::uploadTaskQueueMutex);
        const auto &queue = launcher::uploadTaskWorkQueue;
        const bool idQueued = std::any_of(queue.cbegin(), queue.cend(),
                                          [&id](const UPLOAD_TASK *queued) { return queued && queued->id == id; });
        if (!task->held.loadAcquire() && !idQueued) {
            launcher::uploadTaskWorkQueue.append(task);
            qDebug().noquote() << "UploadManager taskId:" + id + " push to uploadTaskWorkQueue";
        }
    }
    if (canNewThread(task))
        newWorker(task);
    return Start::Queued;
}

bool UploadManager::canSubmitUploadTask(int submitTskCount)
{
    int count = 0;
    {
        QMutexLocker locker(&mMutex);
        count = getRunningTaskCount();
    }
    qDebug() << "canSubmitUploadTask submitTskCount:" << submitTskCount << " runningTaskCount:" << count;
    return count + submitTskCount <= maxUploadTaskCount();
}

// Stopped workers are not counted: they end after their current step and
// take nothing more from the queue.
bool UploadManager::canNewThread(UPLOAD_TASK *task) const
{
    if (task && task->retryCount > 0 && !mThreadList.isEmpty())
        return false;
    return mThreadList.size() < const_cast<UploadManager *>(this)->maxUploadTaskCount();
}

void UploadManager::newWorker(UPLOAD_TASK *task)
{
    auto *worker = new UploadThread();
    mThreadList.append(worker);
    mAllWorkers.append(worker);
    connect(worker, &UploadThread::noticeStatusChange, this, &UploadManager::noticeStatusChange, Qt::QueuedConnection);
    connect(worker, &UploadThread::percentSign, this, &UploadManager::percentSlot, Qt::QueuedConnection);
    connect(worker, &UploadThread::uploadFinishedSlot, this, &UploadManager::uploadFinishedSlot, Qt::QueuedConnection);
    connect(worker, &UploadThread::uploadTaskToDbSig, this, &UploadManager::uploadTaskToDbSlot, Qt::QueuedConnection);
    connect(worker, &UploadThread::upThreadFinished, this, &UploadManager::upThreadFinished, Qt::QueuedConnection);
    connect(worker, &QThread::finished, worker, &UploadThread::tryDeleteThread);
    worker->start(QThread::InheritPriority);
    qDebug().noquote() << "UploadManager start new Thread tskId:" << (task ? task->id : QString())
                       << " useConcurrentUpload:" << (task ? task->concurrentUp.loadAcquire() : 0);
}

bool UploadManager::isQueued(const UPLOAD_TASK *task) const
{
    QMutexLocker locker(&launcher::uploadTaskQueueMutex);
    return launcher::uploadTaskWorkQueue.contains(const_cast<UPLOAD_TASK *>(task));
}

bool UploadManager::isTaken(const QString &id) const
{
    // The mark is set under the queue's mutex, when a worker takes the head.
    const UPLOAD_TASK *task = loadedTask(id);
    QMutexLocker queueLocker(&launcher::uploadTaskQueueMutex);
    return task && task->held.loadAcquire();
}

bool UploadManager::fromStoppedWorker() const
{
    UploadThread *worker = qobject_cast<UploadThread *>(sender());
    return worker && mStoppedThreads.contains(worker);
}

void UploadManager::retry()
{
    retry(launcher::DB ? launcher::DB->loadAllErrorUploadTskIds(mTenantId, mUserId) : QList<QString>());
}

void UploadManager::retry(const QList<QString> &ids)
{
    if (ids.isEmpty())
        return;
    // The user's retry button: a task the database keeps from starting is
    // answered like any start the user asks for.
    startTasks(ids, false, true, nullptr);
    if (mInRunningUi)
        emit refresh();
}

QList<QString> UploadManager::stoppedTaskIds(const QStringList &passedOver) const
{
    return launcher::DB ? launcher::DB->loadStopMaxUploadTskIdsExcept(
               mTenantId, mUserId, mKeptEnds.heldIds() + passedOver + QStringList(mStartsGivenUp.values()))
                        : QList<QString>();
}

bool UploadManager::noteStartRefused(const QString &id)
{
    const int tries = ++mStartRefusals[id];
    if (tries < kStartTries) {
        qWarning().noquote() << "UploadManager: the start of upload task" << id << "was refused by its row (try"
                             << tries << "of" << kStartTries << "); tried again later";
        scheduleAgainLater();
        return true;
    }
    mStartRefusals.remove(id);
    return false;
}

QString UploadManager::startRefusedText(const QString &fileName)
{
    return QStringLiteral("任务数据库多次拒绝保存上传任务【%1】的开始,该任务未能开始").arg(fileName);
}

void UploadManager::giveUpStart(const QString &id)
{
    mStartsGivenUp.insert(id);
    UPLOAD_TASK *task = loadedTask(id);
    std::unique_ptr<UPLOAD_TASK> read;
    if (!task) {
        read.reset(findTask(id));
        task = read.get();
    }
    const QString text = startRefusedText(task ? task->fileName : id);
    qWarning().noquote() << "UploadManager: the start of upload task" << id << "was refused" << kStartTries
                         << "times; the task is given up";
    const int ret = updateRow(id, {{QStringLiteral("STATUS"), QString::number(UPLOAD_STATUS_ERROR)},
                                   {QStringLiteral("FINISHED"), uploadstamp::localNowText()},
                                   {QStringLiteral("ERRORDESC"), text}});
    qDebug() << "UploadManager updateUploadTaskErrorDescToDb ret:" << ret;
    // A failed row resumes nothing: its share copies cut short go. A row
    // that refuses that too still says it waits, and a later start of the
    // user's continues them.
    if (task && ret == 1)
        abandonShareCopies(task);
    if (task && !read) {
        mTaskList.removeOne(task);
        freeRecord(task);
    }
    showToast(text);
}

void UploadManager::startStopTasks(const QString &excludeId)
{
    // A row whose start the database refused for itself is passed over in
    // this pass, so that the rows behind it get the free slots; the next
    // pass tries it again.
    QStringList passedOver;
    if (!excludeId.isEmpty())
        passedOver << excludeId;
    for (;;) {
        QList<QString> ids = stoppedTaskIds(passedOver);
        if (ids.isEmpty())
            return;
        StartRefusals refused;
        startTasks(ids, false, false, &refused);
        // A start the row refused is tried again at the next tick, within
        // its bound.
        for (const QString &id : qAsConst(refused.byRow)) {
            if (!noteStartRefused(id))
                giveUpStart(id);
        }
        if (refused.byRow.isEmpty() || getRunningTaskCount() >= maxUploadTaskCount())
            return;
        passedOver << refused.byRow;
    }
}

void UploadManager::scheduleAgainLater()
{
    mScheduleAgain = true;
    armFlush();
}

bool UploadManager::resetRowsLeftRunning()
{
    if (!launcher::DB)
        return false;
    // Rows of records of this run say what their records do (running, or a
    // kept end not stored yet); only the others were left by an earlier run.
    QStringList live;
    for (const UPLOAD_TASK *task : mTaskList)
        live << task->id;
    if (launcher::DB->batchUpdateUploadStaskToStopByStatus(mTenantId, mUserId, QStringLiteral("4,5"), live) != 1)
        return false;
    qInfo() << "UploadManager: the uploads left running by the last run wait again";
    return true;
}

// --- logout and release ---------------------------------------------------------------

void UploadManager::logout()
{
    mTimer.stop();
    while (!mWaitSubmitList.isEmpty()) {
        QString pageText;
        const QJsonObject page = takeWaitingPage(&pageText);
        if (!page.isEmpty())
            submitPage(page, true, pageText);
    }
    mWaitSubmitTexts.clear();
    qDebug() << "start UploadManager logout be invoked";
    if (launcher::DB)
        launcher::DB->commit();
    // A last try for the ends not stored; what is still refused is lost with
    // its record (said once per task) and resumes from its row at the next
    // login.
    mKeptEndTimer.stop();
    flushKeptEnds(false);
    mKeptEnds.releaseAll();
    for (UploadThread *worker : qAsConst(mThreadList))
        worker->stop();
    mStoppedThreads << mThreadList;
    mThreadList.clear();
    // Queued records of this login leave the queue: the next login loads its
    // own from the rows.
    {
        QMutexLocker locker(&launcher::uploadTaskQueueMutex);
        auto &queue = launcher::uploadTaskWorkQueue;
        for (int i = queue.size() - 1; i >= 0; --i) {
            if (mTaskList.contains(queue.at(i)))
                queue.removeAt(i);
        }
    }
    mStartWhenEnded.clear();
    mAppointing.clear();
    // A retry still due is lost with its record: its row says the task
    // failed, and the user may retry it.
    mRetriesDue.clear();
    mHeldRetryTold = false;
    mStartRefusals.clear();
    mStartsGivenUp.clear();
    mResetPending = false;
    mScheduleAgain = false;
    recycleNoUseTask();
    qDebug() << "end UploadManager logout be invoked";
}

void UploadManager::recycleNoUseTask()
{
    qDebug() << "UploadManager begin recycleNoUseTask";
    // No kept end may outlive its record.
    mKeptEnds.releaseAll();
    mKeptEndTimer.stop();
    if (mThreadList.isEmpty() && mStoppedThreads.isEmpty()) {
        for (UPLOAD_TASK *task : qAsConst(mTaskList))
            freeRecord(task);
        mTaskList.clear();
    } else if (mThreadList.isEmpty()) {
        // Stopped workers may still hold some of these records: they are
        // freed once the last of them has ended.
        mRetired << mTaskList.list();
        mTaskList.clear();
    }
    qDebug() << "UploadManager end recycleNoUseTask";
}

void UploadManager::freeRetiredWhenIdle()
{
    if (!mStoppedThreads.isEmpty() || mRetired.isEmpty())
        return;
    qDebug() << "UploadManager frees" << mRetired.size() << "records kept at logout";
    for (UPLOAD_TASK *task : qAsConst(mRetired))
        freeRecord(task);
    mRetired.clear();
}

void UploadManager::freeRecord(UPLOAD_TASK *task)
{
    if (!task)
        return;
    qDeleteAll(task->children);
    task->children.clear();
    delete task;
}

// --- row writers ----------------------------------------------------------------------

int UploadManager::updateRow(const QString &id, const QMap<QString, QString> &set)
{
    if (!launcher::DB)
        return -1;
    const QMap<QString, QString> where{{QStringLiteral("ID"), id},
                                       {QStringLiteral("TENANTID"), mTenantId},
                                       {QStringLiteral("CREATEUSERID"), mUserId}};
    return launcher::DB->update(kUploadTable, where, set);
}

void UploadManager::updateUploadTaskErrorDescToDb(const QString &id, const QString &desc)
{
    const int ret = updateRow(id, {{QStringLiteral("STATUS"), QStringLiteral("1")},
                                   {QStringLiteral("FINISHED"),
                                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
                                   {QStringLiteral("ERRORDESC"), desc}});
    qDebug() << "UploadManager updateUploadTaskErrorDescToDb ret:" << ret;
}

void UploadManager::updateTaskStatus2DB(const QString &id, int status)
{
    const int ret = updateRow(id, {{QStringLiteral("STATUS"), QString::number(status)}});
    qDebug() << "UploadManager update db status ret " << ret;
}

void UploadManager::updatTotalSize2DB(const QString &id, qint64 total)
{
    qDebug().noquote() << "UploadManager updatTotalSize2DB taskID:" + id + " totalFileSize:" << total;
    const int ret = updateRow(id, {{QStringLiteral("TOTALFILESIZE"), QString::number(total)}});
    qDebug() << "UploadManager updatTotalSize2DB ret " << ret;
}

int UploadManager::updateTaskStatusAndUpSize2DB(const QString &id, int status, qint64 size)
{
    const int ret = updateRow(id, {{QStringLiteral("STATUS"), QString::number(status)},
                                   {QStringLiteral("UPLOADEDSIZE"), QString::number(size)}});
    qDebug() << "UploadManager updateTaskStatus2DB db status ret" << ret;
    return ret;
}

void UploadManager::updateTaskUpSize2DB(const QString &id, qint64 size)
{
    const int ret = updateRow(id, {{QStringLiteral("UPLOADEDSIZE"), QString::number(size)}});
    qDebug() << "UploadManager update db UpSize ret" << ret;
}

void UploadManager::updateTotalTaskUpSize2DB(const QString &id, qint64 size)
{
    const int ret = updateRow(id, {{QStringLiteral("TOTALUPLOADEDSIZE"), QString::number(size)}});
    qDebug() << "UploadManager update db TOTALUPLOADEDSIZE ret" << ret;
}

void UploadManager::showToast(const QString &text)
{
    if (mSession) {
        mSession->callQmlFunc("showToast", text);
    } else {
        // Not "session:": the log reads a credential name and ":" as a
        // credential and would hide the text.
        qWarning().noquote() << "UploadManager toast with no session object:" << text;
    }
}

UPLOAD_TASK *UploadManager::loadedTask(const QString &id) const
{
    return mTaskList.byId(id);
}

UPLOAD_TASK *UploadManager::loadedTaskOrChild(const QString &id) const
{
    if (UPLOAD_TASK *task = loadedTask(id))
        return task;
    for (UPLOAD_TASK *task : mTaskList) {
        for (UPLOAD_TASK *child : task->children) {
            if (child && child->id == id)
                return child;
        }
    }
    return nullptr;
}

UPLOAD_TASK *UploadManager::findTask(const QString &id)
{
    if (UPLOAD_TASK *task = loadedTask(id))
        return task;
    if (UPLOAD_TASK *task = mReadAhead.take(id))
        return task;
    if (id.isEmpty() || !launcher::DB)
        return nullptr;
    return launcher::DB->createUploadTaskById(mTenantId, mUserId, id);
}
