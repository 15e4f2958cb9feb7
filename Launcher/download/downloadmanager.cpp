// The download manager: records, start-up, admission, workers, completion and
// the controls of the transfer page.

#include "downloadmanager.h"

#include "baseslotsclass.h"
#include "database/database.h"
#include "downloadnames.h"
#include "downloadqueue.h"
#include "downloadthread.h"
#include "launcherglobal.h"
#include "targetfolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMetaType>
#include <QUuid>

namespace {

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

bool isRootTask(const DOWNLOAD_TASK *task)
{
    return task->id == task->taskId;
}

QString markId(const DOWNLOAD_TASK *task)
{
    return task->folderResId.isEmpty() ? task->resourceId : task->folderResId;
}

} // namespace

DownloadManager::DownloadManager(BaseSlotsClass *base)
    : QObject(nullptr)
    , session(base)
    , mWebNet(nullptr)
{
    qRegisterMetaType<DOWNLOAD_TASK *>("DOWNLOAD_TASK*");
    qRegisterMetaType<DOWNLOAD_TASK *>("DownLoadTask*");
    qRegisterMetaType<DownloadThread *>("DownloadThread*");

    if (session) {
        connect(session, &BaseSlotsClass::loginFinish, this, &DownloadManager::init, Qt::QueuedConnection);
        connect(session, &BaseSlotsClass::notifySettingDataSetChanged, this,
                &DownloadManager::receiveUpdateMaxDownloadCountNotify);
        connect(session, &BaseSlotsClass::mainWindowFocused, this, &DownloadManager::mainWindowFocused,
                Qt::QueuedConnection);
        connect(session, &BaseSlotsClass::mainWindowInForeground, this, &DownloadManager::mainWindowInForeground,
                Qt::QueuedConnection);
        // A kept link names the user who has just logged in; it acts once
        // init() has set the engine up for that user.
        connect(session, &BaseSlotsClass::pendingLinkAccepted, this, [this]() {
            qDebug() << "DownloadManager: the kept quelm link acts after the login";
            linkOwed = true;
        });
    }
    connect(&fileInfoTimer, &QTimer::timeout, this, &DownloadManager::loopLoadFileInfoTask);
    connect(&mWaitUpdateTimer, &QTimer::timeout, this, &DownloadManager::loopWaitUpdateDownTask);
    connect(&mTimer, &QTimer::timeout, this, &DownloadManager::loopWaitSubmitTask);
    // Writes are back: what the file refused meanwhile (starts, the reset of
    // rows left running, kept ends) is tried now, in one pass as at a tick of
    // the flush timer, which runs only while something is owed. Hooked once
    // for the manager's life; the database drops it with the manager.
    if (launcher::DB) {
        launcher::DB->addWritableAgainHandler(this, [this]() {
            if (mWaitUpdateTimer.isActive())
                loopWaitUpdateDownTask();
        });
    }
    if (launcher::webNet) {
        connect(launcher::webNet, &WebNet::loadDownTaskByAppIdSig, this, &DownloadManager::loadDownTaskByAppIdSlot);
        connect(launcher::webNet, &WebNet::addDownloadApplicationSig, this,
                &DownloadManager::addDownloadApplicationSlot);
        connect(launcher::webNet, &WebNet::loadDownloadFileInfoRetSig, this,
                &DownloadManager::loadDownloadFileInfoRetSlot);
        connect(launcher::webNet, &WebNet::loadDownloadFileInfoByResIdRetSig, this,
                &DownloadManager::loadDownloadFileInfoByResIdRetSlot);
    }
}

DownloadManager::~DownloadManager()
{
    mTimer.stop();
    fileInfoTimer.stop();
    mWaitUpdateTimer.stop();
    // The workers' last reports are not handled here: they would reach the
    // task database and the session, which may be gone by now.
    const bool allEnded = joinWorkers(kJoinBoundMs);
    for (const QPointer<DownloadThread> &worker : qAsConst(workers)) {
        if (worker && worker->isFinished())
            delete worker.data();
    }
    workers.clear();
    const QList<DOWNLOAD_TASK *> queued = downloadqueue::clear();
    Q_UNUSED(queued) // every queued record is in taskAry
    for (DOWNLOAD_TASK *task : qAsConst(taskAry)) {
        // A worker that did not end in time still holds its record.
        if (!allEnded && task->held.loadAcquire())
            continue;
        downloadqueue::release(task);
        delete task;
    }
    taskAry.clear();
    qDeleteAll(waitSubmitList);
    waitSubmitList.clear();
}

QObject *DownloadManager::model()
{
    return this;
}

QString DownloadManager::createTaskUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// --- start-up ---------------------------------------------------------------------

void DownloadManager::init()
{
    if (session)
        mDownloadPath = session->getDownloadPath();
    const LoginInfo login = launcher::loginSnapshot();
    mTenantId = login.tenantId;
    mUserId = login.userId;
    mWaitUpdateTaskAry.setOwner(mTenantId, mUserId);
    loggedOut = false;
    qDebug().noquote() << "DownloadManager init tenantId:" << mTenantId << "userId:" << mUserId
                       << "downloadPath:" << mDownloadPath;
    if (launcher::webNet)
        launcher::webNet->loadDownLoadTargetId();
    threadAry.clear();
    finishedRowsReplaced.clear();
    startsOwed = false;
    resetOwed = false;
    const QList<DOWNLOAD_TASK *> queued = downloadqueue::clear();
    for (DOWNLOAD_TASK *task : queued) {
        if (!taskAry.contains(task))
            delete task;
    }
    // Records of an earlier session that no worker holds start over from their rows.
    for (int i = taskAry.size() - 1; i >= 0; --i) {
        DOWNLOAD_TASK *task = taskAry.at(i);
        if (!task->held.loadAcquire() && !mWaitUpdateTaskAry.contains(task)) {
            taskAry.removeAt(i);
            delete task;
        }
    }
    // Rows a kill or a logout left admitted or running start over from
    // their rows (onto the targets they claimed). Refused, they stay so
    // until the database takes writes again (the flush timer tries again);
    // meanwhile the lists show them waiting, as they are.
    resetStaleRows();
    loadTargetClaims();
    startDownload(waitingTaskIds(), true);
    recountTasks();
    if (linkOwed) {
        linkOwed = false;
        processQuelmProtocolParamToAddTsk();
    }
    // The transfer page's labels and the download badge show the user's
    // counts from the login on, before any download list is opened.
    emit notifyTaskCount(long(mRunningCount), long(mFinishedCount));
}

void DownloadManager::receiveUpdateMaxDownloadCountNotify()
{
    if (session)
        mDownloadPath = session->getDownloadPath();
    qDebug().noquote() << "DownloadManager downloadPath:" << mDownloadPath;
}

void DownloadManager::mainWindowFocused()
{
    focusNotification();
}

void DownloadManager::mainWindowInForeground()
{
    focusNotification();
}

void DownloadManager::focusNotification()
{
    if (!mNeedRefresh && getRunningTaskCount() <= 0)
        return;
    if (mInRunningUi)
        emit refresh();
    else
        emit notifyTaskCount(mRunningCount, mFinishedCount);
}

// --- look-up ------------------------------------------------------------------------

DOWNLOAD_TASK *DownloadManager::findInTaskAry(const QString &taskId)
{
    for (int i = 0; i < taskAry.size();) {
        DOWNLOAD_TASK *task = taskAry.at(i);
        if (task->taskId.isEmpty() && !busy(task)) {
            taskAry.removeAt(i);
            downloadqueue::remove(task);
            delete task;
            continue;
        }
        if (task->taskId == taskId)
            return task;
        ++i;
    }
    return nullptr;
}

DOWNLOAD_TASK *DownloadManager::getDownLoadTaskFromTaskAryByTaskId(QString taskId)
{
    if (DOWNLOAD_TASK *task = findInTaskAry(taskId))
        return task;
    if (!launcher::DB)
        return nullptr;
    return launcher::DB->createDownLoadTaskByTaskId(mTenantId, mUserId, taskId);
}

DOWNLOAD_TASK *DownloadManager::adoptTask(const QString &taskId)
{
    if (DOWNLOAD_TASK *task = findInTaskAry(taskId))
        return task;
    if (taskId.isEmpty() || !launcher::DB)
        return nullptr;
    DOWNLOAD_TASK *task = launcher::DB->createDownLoadTaskByTaskId(mTenantId, mUserId, taskId);
    if (task)
        taskAry.append(task);
    return task;
}

bool DownloadManager::busy(const DOWNLOAD_TASK *task) const
{
    return task->held.loadAcquire() || mWaitUpdateTaskAry.contains(task)
        || (!task->taskId.isEmpty() && mWaitUpdateTaskAry.holdsId(task->taskId));
}

QList<QString> DownloadManager::waitingTaskIds() const
{
    if (!launcher::DB)
        return {};
    return launcher::DB->loadWaitMaxDownloadTskIdsExcept(mTenantId, mUserId, mWaitUpdateTaskAry.heldIds());
}

bool DownloadManager::direcToDownload(QString taskId, bool *held)
{
    if (held)
        *held = false;
    if (mWaitUpdateTaskAry.holdsId(taskId)) {
        qDebug() << "direcToDownload: the end of task" << taskId << "is not stored yet; not started";
        if (held)
            *held = true;
        return false;
    }
    DOWNLOAD_TASK *task = adoptTask(taskId);
    if (!task) {
        qWarning() << "direcToDownload task is null for:" << taskId;
        return false;
    }
    return tryToDownload(task, true, held);
}

// --- admission -----------------------------------------------------------------------

void DownloadManager::startDownload(QStringList taskIdList, bool isAuto)
{
    admit(taskIdList, isAuto, true);
}

void DownloadManager::admit(const QStringList &taskIdList, bool isAuto, bool tellQueued)
{
    if (loggedOut) {
        qDebug() << "startDownload after logout; nothing admitted:" << taskIdList;
        return;
    }
    if (resetOwed)
        resetStaleRows();
    int queued = 0;
    // Admission is decided for the whole list before any task is handed
    // over, so that the tasks of this pass do not count against each other.
    QList<DOWNLOAD_TASK *> admittedTasks;
    bool heldFromUser = false;
    bool goneFromUser = false;
    for (const QString &id : qAsConst(taskIdList)) {
        // Its row is stale until its end is stored: read again, it would run
        // the task over.
        if (mWaitUpdateTaskAry.holdsId(id)) {
            qDebug() << "startDownload: the end of task" << id << "is not stored yet; not started";
            heldFromUser = heldFromUser || !isAuto;
            continue;
        }
        DOWNLOAD_TASK *task = findInTaskAry(id);
        const bool loaded = !task;
        if (!task)
            task = adoptTask(id);
        if (!task) {
            qWarning() << "startDownload: no task for id" << id;
            continue;
        }
        const bool skipped = isAuto && task->status.loadAcquire() != 0;
        const bool admitted = !skipped && canSubmitDownloadTask(1);
        if (!skipped && !admitted && !isAuto) {
            switch (queueBehindRunning(task)) {
            case QueueOutcome::Queued:
                ++queued;
                break;
            case QueueOutcome::Refused:
                heldFromUser = true;
                break;
            case QueueOutcome::NotQueued:
                break;
            case QueueOutcome::Gone:
                goneFromUser = true;
                break;
            }
        }
        if (!admitted) {
            // A record read only for this look-up goes again: its row says
            // what becomes of the task.
            if (loaded)
                deleteTask(task);
            continue;
        }
        if (!isAuto)
            task->fileInfoRetryCount = 0;
        if (!admittedTasks.contains(task))
            admittedTasks << task;
    }
    for (DOWNLOAD_TASK *task : qAsConst(admittedTasks)) {
        bool refused = false;
        if (!tryToDownload(task, isAuto, &refused) && refused)
            heldFromUser = heldFromUser || !isAuto;
    }
    // The user asked for a task whose end is not stored yet, or whose start
    // the database refused: say why nothing happens rather than leave the
    // click without an answer. Said first: a task it concerns is not queued.
    if (heldFromUser)
        showToast(keptends::heldTaskNotStartedText());
    if (goneFromUser)
        showToast(QStringLiteral("所选任务已完成或已删除,未能排队"));
    if (queued > 0 && !isAuto && tellQueued)
        showToast(QStringLiteral("超出任务数【%1】,【%2】条任务排队").arg(launcher::maxDownloadTaskCount).arg(queued));
}

DownloadManager::QueueOutcome DownloadManager::queueBehindRunning(DOWNLOAD_TASK *task)
{
    const int status = task->status.loadAcquire();
    // Waiting, or admitted and on its way to a worker: queued already.
    if (status == 0 || status == 1)
        return QueueOutcome::Queued;
    // Running, finished or going: there is nothing to queue.
    if (status != 2 && status != 4)
        return QueueOutcome::NotQueued;
    if (task->held.loadAcquire()) {
        // Its worker has not reported the pause or the failure yet: the
        // start follows that report.
        startAfterRelease.insert(task->taskId);
        return QueueOutcome::Queued;
    }
    // A paused or failed task keeps its status unless its row waits: the
    // scheduler takes waiting rows only, as slots free. The row may say
    // otherwise than the record (a write refused earlier left it admitted,
    // say): it is made to wait from any status a user may start.
    bool rowWaits = false;
    const int ret = launcher::DB ? launcher::DB->queueDownloadTask(mTenantId, mUserId, task->taskId, &rowWaits) : -1;
    if (ret != 1) {
        noteRefusedStart(task->taskId);
        return QueueOutcome::Refused;
    }
    if (!rowWaits) {
        qWarning() << "the start of download task" << task->taskId
                   << "queues nothing: its row is finished, being deleted or gone";
        return QueueOutcome::Gone;
    }
    task->status.storeRelease(0);
    task->fileInfoRetryCount = 0;
    emit statusChanged(task->taskId, 0);
    return QueueOutcome::Queued;
}

void DownloadManager::noteRefusedStart(const QString &taskId)
{
    // The scheduler tries a refused start again at each of its passes for
    // as long as the file refuses writes: one warning, the rest counted.
    if (refusedStarts++ == 0)
        qWarning() << "the start of download task" << taskId
                   << "is not stored; not started (further refused starts are counted)";
    else
        qDebug() << "the start of download task" << taskId << "is not stored; not started";
}

void DownloadManager::noteStoredStart()
{
    if (refusedStarts > 1)
        qWarning() << refusedStarts << "download starts were refused by the task database; starts are stored again";
    else if (refusedStarts == 1)
        qInfo() << "download starts are stored again";
    refusedStarts = 0;
}

bool DownloadManager::tryToDownload(DOWNLOAD_TASK *task, bool isAuto, bool *refused)
{
    if (!task) {
        qWarning() << "tryToDownload: no task";
        return false;
    }
    if (loggedOut) {
        qDebug() << "tryToDownload after logout; not admitted:" << task->taskId;
        return false;
    }
    if (!task->taskId.isEmpty()) {
        DOWNLOAD_TASK *known = findInTaskAry(task->taskId);
        if (!known) {
            taskAry.append(task);
        } else if (known != task) {
            qWarning() << "tryToDownload: task" << task->taskId << "has another record; not admitted";
            return false;
        }
    }
    if (busy(task)) {
        // Its worker has not reported yet: a start on a running task changes
        // nothing, any other waits for the report (a second worker must never
        // get the same record). A kept end takes no start at all.
        const int status = task->status.loadAcquire();
        if (task->held.loadAcquire() && status != 3 && status != 6 && !isAuto)
            startAfterRelease.insert(task->taskId);
        qDebug() << "tryToDownload: task" << task->taskId << "still with its worker, status" << status;
        const bool held = task->held.loadAcquire();
        // Not with a worker: its end waits for its row.
        if (!held && refused)
            *refused = true;
        return held;
    }
    if (isAuto && task->status.loadAcquire() == 1)
        return true;
    if (!task->taskFileInfo.isEmpty()) {
        task->status.storeRelease(1);
        return startDownLoadThread(task, refused);
    }
    // Admitted once its row says so: a file-information answer then finds
    // the row and the record agreeing.
    const int ret = launcher::DB ? launcher::DB->update(QStringLiteral("TSK_DOWNLOAD"), taskWhere(task->taskId),
                                                        {{QStringLiteral("STATUS"), QStringLiteral("1")}})
                                 : -1;
    if (ret != 1) {
        noteRefusedStart(task->taskId);
        // A record admitted before (its row may say so) leaves with this
        // refusal: its row goes back to waiting with the next reset.
        resetOwed = resetOwed || task->status.loadAcquire() == 1;
        startsOwed = startsOwed || isAuto;
        if (resetOwed || startsOwed)
            startKeptFlush();
        startAfterRelease.remove(task->taskId);
        deleteTask(task);
        if (refused)
            *refused = true;
        return false;
    }
    noteStoredStart();
    task->status.storeRelease(1);
    emit startDownDragResSign(task->resourceId, task->favId, task->name, isRootTask(task) && task->downPart);
    if (!fileInfoTimer.isActive())
        fileInfoTimer.start(30000);
    return true;
}

bool DownloadManager::canSubmitDownloadTask(int n)
{
    QMutexLocker locker(&downloadCountMutex);
    return getRunningTaskCount() + n <= launcher::maxDownloadTaskCount;
}

int DownloadManager::getRunningTaskCount()
{
    int running = 0;
    for (const DOWNLOAD_TASK *task : qAsConst(taskAry)) {
        // A kept end (a worker that ended short leaves status 3) runs no more.
        if (task->status.loadAcquire() == 3 && !mWaitUpdateTaskAry.contains(task))
            ++running;
    }
    qDebug() << "DownloadThread runningTaskCount:" << running;
    return running;
}

void DownloadManager::taskInDownloadRunning(bool inRunningUi)
{
    mInRunningUi = inRunningUi;
}

QString DownloadManager::getDownloadTargetPath(DOWNLOAD_TASK *task)
{
    if (!task->folderResId.isEmpty())
        return downloadnames::joinUnder(mDownloadPath, task->folderResId);
    if (!isRootTask(task))
        return downloadnames::joinUnder(mDownloadPath, launcher::filterTargetName(task->name) + QLatin1Char('(')
                                                           + task->taskId + QLatin1Char(')'));
    return mDownloadPath;
}

QString DownloadManager::makeDownloadDir(const QString &dir)
{
    if (dir.isEmpty())
        return dir;
    // A task's own folder lies below the download root: made there as a real
    // folder, never entered through a link (targetfolders.h). Empty when it
    // cannot be.
    const QString root = QDir::cleanPath(QDir(mDownloadPath).absolutePath());
    const QString path = QDir::cleanPath(QDir(dir).absolutePath());
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    QStringList levels;
    if (path != root) {
        if (!path.startsWith(prefix)) {
            qWarning().noquote() << "makeDownloadDir:" << dir << "is not below the download root" << root;
            return QString();
        }
        levels = path.mid(prefix.size()).split(QLatin1Char('/'));
    }
    return targetfolders::makeRealFolders(root, levels) ? dir : QString();
}

bool DownloadManager::startDownLoadThread(DOWNLOAD_TASK *task, bool *refused)
{
    if (!task || task->taskId.isEmpty() || loggedOut)
        return false;
    if (!taskAry.contains(task)) {
        if (DOWNLOAD_TASK *other = findInTaskAry(task->taskId)) {
            qWarning() << "startDownLoadThread: task" << task->taskId << "has a record already";
            Q_UNUSED(other)
            return false;
        }
        taskAry.append(task);
    }
    if (busy(task))
        return task->held.loadAcquire();
    const QString pathBefore = task->downloadPath;
    if (task->downloadPath.isEmpty()) {
        const QString wanted = getDownloadTargetPath(task);
        const QString dir = makeDownloadDir(wanted);
        if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
            const QString shown = wanted.isEmpty() ? mDownloadPath + QLatin1Char('/') + task->name : wanted;
            // The task cannot run: its row and its list entry say so, and the
            // record goes (a retry reads it again).
            updateTaskErrorInfo2DB(task->taskId, QStringLiteral("创建下载目标目录%1失败").arg(shown));
            showToast(QStringLiteral("创建下载目标目录失败"));
            const QString taskId = task->taskId;
            task->status.storeRelease(4);
            deleteTask(task);
            emit statusChanged(taskId, 4);
            return false;
        }
        task->downloadPath = dir;
    }
    if (task->status.loadAcquire() == 1 && !downloadqueue::contains(task)) {
        // The start goes to the row before any worker may take the task: a
        // quit, a kill or a logout from here on leaves a row that resumes
        // onto these targets.
        const QStringList claimedBefore = targetsOfTask.value(task->taskId);
        const QString fileInfoBefore = task->taskFileInfo;
        claimTargets(task);
        if (!recordStart(task)) {
            noteRefusedStart(task->taskId);
            // What the row still says stays the truth: the claims it holds.
            dropTargetClaims(task->taskId);
            for (const QString &key : claimedBefore) {
                if (!targetOwner.contains(key)) {
                    targetOwner.insert(key, task->taskId);
                    targetsOfTask[task->taskId] << key;
                }
            }
            task->taskFileInfo = fileInfoBefore;
            task->downloadPath = pathBefore;
            // The row may say admitted (a file-information answer came
            // between): it goes back to waiting with the next reset.
            startsOwed = true;
            resetOwed = true;
            startKeptFlush();
            startAfterRelease.remove(task->taskId);
            deleteTask(task);
            if (refused)
                *refused = true;
            return false;
        }
        noteStoredStart();
    }
    if (task->status.loadAcquire() == 1 && downloadqueue::enqueue(task) && isRootTask(task))
        emit startDownDragResSign(markId(task), task->favId, task->name, false);
    if (canSubmitDownloadTask(1))
        startWorker();
    return true;
}

bool DownloadManager::recordStart(DOWNLOAD_TASK *task)
{
    const int ret = launcher::DB ? launcher::DB->update(QStringLiteral("TSK_DOWNLOAD"),
                                                        {{QStringLiteral("ID"), task->id},
                                                         {QStringLiteral("TENANTID"), mTenantId},
                                                         {QStringLiteral("USERID"), mUserId}},
                                                        {{QStringLiteral("STATUS"), QStringLiteral("1")},
                                                         {QStringLiteral("DOWNLOADPATH"), task->downloadPath},
                                                         {QStringLiteral("TASKFILEINFO"), task->taskFileInfo}})
                                 : -1;
    qDebug() << "recordStart" << task->taskId << "ret" << ret;
    return ret == 1;
}

bool DownloadManager::resetStaleRows()
{
    if (!launcher::DB)
        return true;
    QSet<QString> live;
    for (const DOWNLOAD_TASK *task : qAsConst(taskAry))
        live.insert(task->taskId);
    bool stored = true;
    if (live.isEmpty()) {
        stored = launcher::DB->batchUpdateDownStaskToWaitByStatus(mTenantId, mUserId, QStringLiteral("1,3")) == 1;
    } else {
        // Rows of records in play say what their records do; only the others
        // are stale.
        for (const QString &status : {QStringLiteral("1"), QStringLiteral("3")}) {
            for (const QString &id : launcher::DB->loadDownloadTaskIdsByStatus(mTenantId, mUserId, status)) {
                if (live.contains(id))
                    continue;
                QMap<QString, QString> where = taskWhere(id);
                where.insert(QStringLiteral("STATUS"), status);
                stored = launcher::DB->update(QStringLiteral("TSK_DOWNLOAD"), where,
                                              {{QStringLiteral("STATUS"), QStringLiteral("0")}})
                             == 1
                         && stored;
            }
        }
    }
    if (!stored) {
        if (!resetOwed)
            qWarning() << "the rows left admitted or running are not set back to waiting; tried again later";
        resetOwed = true;
        startsOwed = true;
        startKeptFlush();
        return false;
    }
    if (resetOwed) {
        qInfo() << "the rows left admitted or running are waiting again";
        // They start with the scheduler's next pass.
        startsOwed = true;
    }
    resetOwed = false;
    return true;
}

void DownloadManager::startWorker()
{
    // Idle workers take what is queued; no more workers than may run at once.
    if (threadAry.size() >= launcher::maxDownloadTaskCount)
        return;
    auto *worker = new DownloadThread(nullptr);
    threadAry.append(worker);
    workers.append(worker);
    connect(worker, &DownloadThread::noticeDescSignal, this, &DownloadManager::noticeDescSlot, Qt::QueuedConnection);
    connect(worker, &DownloadThread::noticeStatusChange, this, &DownloadManager::noticeStatusChange,
            Qt::QueuedConnection);
    connect(worker, &DownloadThread::percentSign, this, &DownloadManager::percentSlot, Qt::QueuedConnection);
    connect(worker, &DownloadThread::updateTaskDataToDB, this, &DownloadManager::updateTaskDataToDB,
            Qt::QueuedConnection);
    connect(worker, &DownloadThread::downloadFinishedSign, this, &DownloadManager::downloadFinishedSlot,
            Qt::QueuedConnection);
    connect(worker, &DownloadThread::downThreadFinished, this, &DownloadManager::downThreadFinished,
            Qt::QueuedConnection);
    connect(worker, &DownloadThread::sourceLearntSign, this, &DownloadManager::sourceLearntSlot,
            Qt::QueuedConnection);
    connect(worker, &QThread::finished, worker, &DownloadThread::tryDeleteThread);
    worker->start(QThread::InheritPriority);
}

void DownloadManager::recycleNoUseTask()
{
    if (!threadAry.isEmpty())
        return;
    for (DOWNLOAD_TASK *task : qAsConst(taskAry)) {
        downloadqueue::remove(task);
        startAfterRelease.remove(task->taskId);
        // A worker that outlived its bounded wait still holds its record.
        if (task->held.loadAcquire())
            continue;
        mWaitUpdateTaskAry.remove(task);
        delete task;
    }
    taskAry.clear();
}

bool DownloadManager::joinWorkers(int boundMs)
{
    loggedOut = true;
    QList<QPointer<DownloadThread>> live;
    for (const QPointer<DownloadThread> &worker : qAsConst(workers)) {
        if (worker) {
            worker->stop();
            live << worker;
        }
    }
    bool allEnded = true;
    QDeadlineTimer deadline(boundMs);
    for (const QPointer<DownloadThread> &worker : qAsConst(live)) {
        if (worker && !worker->wait(deadline)) {
            qWarning() << "DownloadManager: a worker did not end within" << boundMs << "ms";
            allEnded = false;
        }
    }
    return allEnded;
}

void DownloadManager::stopAndJoinWorkers(int boundMs)
{
    joinWorkers(boundMs);
    // Their last reports (task ends, worker ends) are handled now; no task
    // is admitted any more.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void DownloadManager::retry()
{
    if (!launcher::DB)
        return;
    const QList<QString> ids = launcher::DB->loadAllErrorDownloadTskIds(mTenantId, mUserId);
    if (ids.isEmpty())
        return;
    startDownload(ids, false);
    if (mInRunningUi)
        emit refresh();
}

void DownloadManager::logout()
{
    mTimer.stop();
    while (!waitSubmitList.isEmpty()) {
        std::unique_ptr<QJsonObject> batch(waitSubmitList.takeFirst());
        if (batch && !batch->isEmpty())
            addTaskToDb(batch->value(QLatin1String("subTaskIdList")).toString().split(QLatin1Char(',')),
                        batch->value(QLatin1String("folderResId")).toString());
    }
    if (launcher::DB && launcher::DB->inBatchPeriod() && !mWaitUpdateTimer.isActive())
        launcher::DB->commit();
    fileInfoTimer.stop();
    loggedOut = true;
    stopAndJoinWorkers(kJoinBoundMs);
    mRunningCount = 0;
    loopWaitUpdateDownTask();
    // Ends still not stored are lost with their records. Their rows say the
    // tasks were started, with their targets: the next login resumes each
    // onto its own files.
    for (DOWNLOAD_TASK *task : mWaitUpdateTaskAry.releaseAll())
        deleteTask(task);
    startsOwed = false;
    resetOwed = false;
    if (mWaitUpdateTimer.isActive()) {
        mWaitUpdateTimer.stop();
        if (launcher::DB)
            launcher::DB->commit();
    }
    recycleNoUseTask();
}

// --- workers' reports ------------------------------------------------------------------

void DownloadManager::noticeStatusChange(QString taskId, int status)
{
    // A pause or delete that came meanwhile has written its own status.
    if (const DOWNLOAD_TASK *task = findInTaskAry(taskId)) {
        const int now = task->status.loadAcquire();
        if (now == 2 || now == 6) {
            qDebug() << "noticeStatusChange: task" << taskId << "was paused or deleted meanwhile";
            return;
        }
    }
    updateTaskStatus2DB(taskId, status);
    emit statusChanged(taskId, status);
}

void DownloadManager::noticeDescSlot(DOWNLOAD_TASK *pTask)
{
    if (!pTask || !launcher::DB)
        return;
    const int ret = launcher::DB->update(QStringLiteral("TSK_DOWNLOAD"), taskWhere(pTask->taskId),
                                         {{QStringLiteral("NAME"), pTask->name},
                                          {QStringLiteral("STATUS"), QString::number(pTask->status.loadAcquire())},
                                          {QStringLiteral("ERRORINFO"), pTask->errorInfo.load()}});
    qDebug() << "noticeDescSlot db ret" << ret;
    emit statusChanged(pTask->taskId, pTask->status.loadAcquire());
}

void DownloadManager::percentSlot(QString tskId, bool currentFileFinished, QString targetName)
{
    DOWNLOAD_TASK *task = findInTaskAry(tskId);
    if (!task) {
        qDebug() << "percentSlot: no task" << tskId;
        return;
    }
    if (task->status.loadAcquire() == 6) {
        qDebug() << " DOWNLOAD_TASK_STATUS_DELETE" << tskId;
        return;
    }
    const qint64 actual = task->actualTotalFileSize.loadAcquire();
    if (targetName == QLatin1String("actTotalFileSizeModifiedFinished")) {
        if (!isRootTask(task) && actual <= 10485760)
            return;
        updateActFileSizeToDb(tskId, actual);
        if (mInRunningUi)
            emit refresh();
        return;
    }
    const qint64 progress = task->progress.loadAcquire();
    qint64 percent = actual > 0 ? qint64(double(progress) / double(actual) * 100.0) : 0;
    if (percent > 100)
        percent = 100;
    QString speed = task->speed.load();
    if (speed.isEmpty())
        speed = QStringLiteral("1MB/s");
    if (mInRunningUi)
        emit percentSign(tskId, task->resourceId, QString::number(percent), speed);
    if (actual > 10485760 && currentFileFinished)
        updateDownLoadedFileSize2DB(task->taskId, double(progress));
    if (isRootTask(task))
        emit startDownDragResSign(markId(task), task->favId, task->name, false);
}

void DownloadManager::downloadFinishedSlot(QString taskId)
{
    DOWNLOAD_TASK *task = findInTaskAry(taskId);
    if (qobject_cast<DownloadThread *>(sender())) {
        // The worker's last word on the record: the hold ends here.
        if (task)
            downloadqueue::release(task);
    }
    if (!task)
        task = adoptTask(taskId);
    if (!task) {
        qDebug() << "downloadmanager downloadFinishedSlot pTask is null:" << taskId;
        return;
    }
    completeTask(task);
}

void DownloadManager::completeTask(DOWNLOAD_TASK *task)
{
    const QString taskId = task->taskId;
    const bool root = isRootTask(task);
    int status = task->status.loadAcquire();
    if (status == 6) {
        qDebug() << "downloadFinishedSlot: task deleted while running" << taskId;
        if (root)
            emit downloadFinished(task->id, markId(task), task->favId, task->name, false);
        startAfterRelease.remove(taskId);
        deleteTask(task);
        // Its rows went with the user's delete; this one finds none (or the
        // rows of a task id handed over again since, which are not its).
        deleteTaskFromDB(taskId);
        if (mInRunningUi)
            emit refresh();
        return;
    }
    if (status == 2) {
        emit statusChanged(taskId, 2);
        qDebug() << "downloadmanager downloadFinishedSlot status in pause return";
        if (root)
            emit downloadFinished(task->id, markId(task), task->favId, task->name, false);
        // The user started it again before this report: the start goes
        // through admission now, so it runs only in a free slot and
        // otherwise waits in its row as any start told "queued".
        if (startAfterRelease.remove(taskId))
            admit({taskId}, false, false);
        return;
    }
    const bool startAsked = startAfterRelease.remove(taskId);

    // Complete only when the worker went through every file still running and
    // every byte arrived. A real size of 1 byte counts; an announced size of
    // 0 or 1 means unknown.
    const qint64 actual = task->actualTotalFileSize.loadAcquire();
    const qint64 progress = task->progress.loadAcquire();
    if (status == 3
        && ((actual > 0 && progress >= actual) || (actual == 0 && task->fileSize >= 2 && progress >= task->fileSize))) {
        status = 5;
        task->status.storeRelease(5);
    }
    qDebug() << "downloadFinishedSlot task" << taskId << "progress" << progress << "status" << status;
    emit statusChanged(taskId, status);
    if (status == 5) {
        --mRunningCount;
        ++mFinishedCount;
    }
    if (!root)
        updateStatusToServer(task);
    if (root && task->folderResId.isEmpty()) {
        emit downloadFinished(task->id, task->resourceId, task->favId, task->name, status == 5);
    } else if (root) {
        const int finished = launcher::DB ? launcher::DB->getFinishedDownLoadTaskCountByFolderId(mTenantId, mUserId,
                                                                                               task->folderResId)
                                          : 0;
        if (finished < task->totalCount - 1) {
            if (status == 4)
                emit downloadFinished(task->id, task->folderResId, task->favId, task->name, false);
        } else {
            emit downloadFinished(task->id, task->folderResId, task->favId, task->name, status == 5);
            if (task->folderPath.isEmpty()) {
                qDebug() << "folderPath is empty" << task->folderResId;
            } else {
                const QString folderName = downloadnames::folderNameOfPath(task->folderPath);
                bool renamed = false;
                for (int attempt = 0; attempt < 11 && !renamed; ++attempt)
                    renamed = reNameDownloadFolderToFinished(task->folderResId, folderName);
                if (!renamed)
                    qWarning() << "folder download not renamed:" << task->folderResId << folderName;
            }
        }
    }

    const int errorType = task->errorType.loadAcquire();
    if (status == 4 && errorType == 1)
        showToast(QStringLiteral("下载文件失败,请检查网络文件是否存在或是否正确挂盘"));
    else if (errorType == 5)
        showToast(QStringLiteral("【任务%1】多次获取下载信息失败,等后端转码流程完成,您再手动重试").arg(task->name));
    else if (status == 4)
        showToast(task->errorInfo.load());

    // Only finished sub-tasks wait for the batched write. Any other end (a
    // failure above all) is written now: the lists are read from the rows,
    // and a row left at "running" until the next tick would show a failed
    // task as a running one in every reload meanwhile.
    if (!root && status == 5 && mRunningCount >= launcher::maxDownloadTaskCount) {
        writeRowLater(task);
    } else {
        int ret = -1;
        if (launcher::DB) {
            ret = launcher::DB->update(
                QStringLiteral("TSK_DOWNLOAD"), taskWhere(taskId),
                {{QStringLiteral("STATUS"), QString::number(status)},
                 {QStringLiteral("DOWNLOADSTATUS"), QString::number(task->downloadStatus)},
                 {QStringLiteral("ERRORINFO"), task->errorInfo.load()},
                 {QStringLiteral("PROGRESS"), QString::number(progress)},
                 {QStringLiteral("FINISHED"), now()}});
        }
        qDebug() << "downloadFinishedSlot update db ret" << ret;
        if (ret == 0) {
            // The row still says what it said before the run (waiting, most
            // often): read again, it would start the task over at once, and
            // again at every end. The record keeps the end and the batch
            // flush writes it once the database takes writes again.
            qWarning() << "the end of task" << taskId << "is not stored; it is kept and written later";
            writeRowLater(task);
        } else {
            deleteTask(task);
        }
    }
    // A retry the user asked before this failure was reported is carried out
    // now that the failure is stored and told, ahead of the waiting rows.
    // A failure kept for a later write refuses it with the held toast.
    if (startAsked && status == 4)
        admit({taskId}, false, false);

    const bool active = mainWindowActive();
    if (getRunningTaskCount() < launcher::maxDownloadTaskCount) {
        startNextWaitingTasks();
        if (mInRunningUi && (active || taskAry.size() < launcher::maxDownloadTaskCount)) {
            mNeedRefresh = false;
            emit refresh();
        } else {
            mNeedRefresh = true;
        }
    }
    if (active)
        emit notifyTaskCount(mRunningCount, mFinishedCount);
}

void DownloadManager::writeRowLater(DOWNLOAD_TASK *task)
{
    mWaitUpdateTaskAry.keep(task);
    startKeptFlush();
}

void DownloadManager::startKeptFlush()
{
    if (!mWaitUpdateTimer.isActive()) {
        if (launcher::DB)
            launcher::DB->transaction();
        mWaitUpdateTimer.start(keptends::flushIntervalMs());
    }
}

void DownloadManager::startNextWaitingTasks()
{
    // Tasks admitted and not ended yet take their places: their rows no
    // longer wait, and a pass would admit the next ones behind them.
    int inPlay = 0;
    for (const DOWNLOAD_TASK *task : qAsConst(taskAry)) {
        const int status = task->status.loadAcquire();
        if ((status == 1 || status == 3) && !mWaitUpdateTaskAry.contains(task))
            ++inPlay;
    }
    const int free = launcher::maxDownloadTaskCount - inPlay;
    if (free <= 0)
        return;
    const QList<QString> ids = waitingTaskIds().mid(0, free);
    if (!ids.isEmpty())
        startDownload(ids, true);
}

bool DownloadManager::deleteTask(DOWNLOAD_TASK *task)
{
    if (!task) {
        qDebug() << "DownloadManager deleteTask fail ";
        return false;
    }
    // Out of the queue and tested for a worker's hold in one step: a worker
    // may take the head at any moment.
    if (!downloadqueue::withdraw(task)) {
        qWarning() << "DownloadManager deleteTask: a worker still holds" << task->taskId;
        return false;
    }
    mWaitUpdateTaskAry.remove(task);
    taskAry.removeAll(task);
    delete task;
    return true;
}

int DownloadManager::deleteTaskFromDB(const QString &taskId)
{
    if (!launcher::DB)
        return -1;
    const int ret = launcher::DB->deleteDownLoadTaskByTaskId(mTenantId, mUserId, taskId);
    qDebug() << "deleteTaskFromDB" << taskId << "ret" << ret;
    if (ret == 1)
        dropTargetClaims(taskId);
    return ret;
}

bool DownloadManager::reNameDownloadFolderToFinished(QString folderResId, QString folderName)
{
    const QString from = downloadnames::joinUnder(mDownloadPath, folderResId);
    const QString to = finishedFolderPath(folderResId, folderName);
    if (from.isEmpty() || to.isEmpty())
        return false;
    // Only the real folder at the folder id's name is renamed: every level
    // is looked at again now, since a folder moved aside and a link put at
    // its name would turn the link into the finished folder (and a refused
    // rename is only logged, as any failed one).
    targetfolders::beforeStep(targetfolders::Step::RenameFinished, from);
    const QStringList levels = targetfolders::levelsOf(folderResId);
    const QStringList renamed = targetfolders::levelsOf(folderResId + QLatin1Char('_') + folderName);
    const int above = levels.size() - 1;
    if (levels.isEmpty() || renamed.size() != levels.size() || renamed.mid(0, above) != levels.mid(0, above)) {
        qWarning().noquote() << "reNameDownloadFolderToFinished:" << to << "does not lie beside" << from;
        return false;
    }
    QString refused;
    if (!targetfolders::renameRealFolder(mDownloadPath, levels, renamed.last(), &refused)) {
        qWarning().noquote() << "reNameDownloadFolderToFinished:" << refused;
        return false;
    }
    return true;
}

void DownloadManager::sourceLearntSlot(QString taskId, int fileIndex, QString validator, QString weakTag,
                                       qint64 size)
{
    // The worker still holds the record (its end comes after this report)
    // and no longer reads the file information.
    DOWNLOAD_TASK *task = findInTaskAry(taskId);
    if (!task || task->status.loadAcquire() == 6) {
        qDebug() << "sourceLearntSlot: task" << taskId << "gone; nothing kept";
        return;
    }
    QJsonArray files = QJsonDocument::fromJson(task->taskFileInfo.toUtf8()).array();
    if (fileIndex < 0 || fileIndex >= files.size()) {
        qWarning() << "sourceLearntSlot: task" << taskId << "has no file" << fileIndex;
        return;
    }
    QJsonObject file = files.at(fileIndex).toObject();
    const auto keep = [&file](QLatin1String key, const QString &value) {
        if (value.isEmpty())
            file.remove(key);
        else
            file.insert(key, value);
    };
    keep(downloadnames::kSourceValidatorKey, validator);
    keep(downloadnames::kSourceWeakTagKey, weakTag);
    if (size > 0)
        file.insert(downloadnames::kSourceSizeKey, double(size));
    else
        file.remove(downloadnames::kSourceSizeKey);
    files.replace(fileIndex, file);
    const int ret = storeTaskFileInfo(task, files);
    if (ret < 0)
        qWarning() << "sourceLearntSlot: the file facts of" << taskId << "not stored, ret" << ret;
}

void DownloadManager::downThreadFinished(DownloadThread *t)
{
    if (!t) {
        qWarning() << "downThreadFinished t is null";
        return;
    }
    if (threadAry.removeOne(t))
        qDebug() << "downThreadFinished removeOne";
    // A worker that ended while tasks were queued leaves them to a new one.
    if (!loggedOut && !downloadqueue::isEmpty() && canSubmitDownloadTask(1))
        startWorker();
}

// --- controls of the transfer page ---------------------------------------------------

void DownloadManager::pauseDownload(QStringList taskIdList)
{
    qDebug() << "pauseDownload taskIdList:" << taskIdList;
    // The row first: a pause the database refuses does not happen (the
    // next start would run the task again from its row), and the task goes
    // on as if nothing was clicked.
    bool refused = false;
    for (const QString &id : qAsConst(taskIdList)) {
        DOWNLOAD_TASK *task = findInTaskAry(id);
        if (task) {
            const int status = task->status.loadAcquire();
            // Finished and deleted tasks stay as they are.
            if (status == 5 || status == 6)
                continue;
            if (updateStatusAndDownLoadedFileSize2DB(id, 2, double(task->progress.loadAcquire())) != 1) {
                qWarning() << "the pause of download task" << id << "is not stored; the task goes on";
                refused = true;
                continue;
            }
            task->status.storeRelease(2);
            startAfterRelease.remove(id);
        } else if (updateTaskStatus2DB(id, 2) != 1) {
            qWarning() << "the pause of download task" << id << "is not stored";
            refused = true;
        }
    }
    if (refused)
        showToast(keptends::pauseRefusedText());
    emit refresh();
    if (getRunningTaskCount() < launcher::maxDownloadTaskCount)
        startNextWaitingTasks();
}

int DownloadManager::toRequestDeleteTask(QString taskId)
{
    qDebug() << "DownloadManager toRequestDeleteTask taskId:" << taskId;
    // The rows first: a delete the database refuses does not happen, and
    // the task goes on as if nothing was clicked.
    const int ret = deleteTaskFromDB(taskId);
    if (ret != 1) {
        qWarning() << "the delete of download task" << taskId << "is not stored; the task is left as it was";
        return ret;
    }
    mWaitUpdateTaskAry.forgetId(taskId);
    if (DOWNLOAD_TASK *task = findInTaskAry(taskId))
        discardRecord(task);
    return ret;
}

QString DownloadManager::deleteRefusedText(int refused, int asked)
{
    if (refused >= asked)
        return QStringLiteral("任务数据库暂时无法写入,未能删除所选任务,任务未作改动,请稍后再试");
    return QStringLiteral("任务数据库暂时无法写入,%1条所选任务未能删除,这些任务未作改动,请稍后再试").arg(refused);
}

QString DownloadManager::clearRefusedText()
{
    return QStringLiteral("任务数据库暂时无法写入,未能清空列表,任务未作改动,请稍后再试");
}

void DownloadManager::discardRecord(DOWNLOAD_TASK *task)
{
    const QString taskId = task->taskId;
    startAfterRelease.remove(taskId);
    if (deleteTask(task)) {
        qDebug() << "DownloadManager toRequestDeleteTask deleteTask:" << taskId;
    } else {
        // A worker holds it (running, or just paused or failed with its
        // report on the way): the worker stops and the record goes with its
        // report.
        task->status.storeRelease(6);
    }
}

void DownloadManager::tryDeleteDownloadTask(QStringList taskIdList, bool fromRunning)
{
    qDebug() << "tryDeleteDownloadTask taskIdList:" << taskIdList;
    int refused = 0;
    int asked = 0;
    for (const QString &id : qAsConst(taskIdList)) {
        if (id.isEmpty())
            continue;
        ++asked;
        if (toRequestDeleteTask(id) != 1)
            ++refused;
    }
    if (refused > 0)
        showToast(deleteRefusedText(refused, asked));
    // The counts follow the rows that went, whichever list they were on (a
    // row may have finished since the list was shown).
    Q_UNUSED(fromRunning)
    recountTasks();
    emit refresh();
}

// --- targets and counts -------------------------------------------------------------------

QStringList DownloadManager::decidedTargets(const DOWNLOAD_TASK &task, const QString &downloadPath)
{
    const QString folder = downloadnames::targetFolder(downloadPath, task.folderPath);
    if (folder.isEmpty())
        return {};
    const QJsonArray files = QJsonDocument::fromJson(task.taskFileInfo.toUtf8()).array();
    QStringList keys;
    for (const QJsonValue &value : files) {
        const QJsonObject file = value.toObject();
        // A name decided without looking at the disk (by an older client)
        // may have been given to a file that was already there: decided again.
        if (!file.value(downloadnames::kLocalOwnedKey).toBool())
            return {};
        const QString name = launcher::filterTargetName(file.value(downloadnames::kLocalNameKey).toString());
        const QString path = name.isEmpty() ? QString() : downloadnames::joinUnder(folder, name);
        if (path.isEmpty())
            return {};
        const QString key = downloadnames::targetKey(path);
        if (keys.contains(key))
            return {};
        keys << key;
    }
    return keys;
}

void DownloadManager::loadTargetClaims()
{
    targetOwner.clear();
    targetsOfTask.clear();
    if (!launcher::DB)
        return;
    const QList<DOWNLOAD_TASK> rows = launcher::DB->loadDownloadTasksWithFileInfo(mTenantId, mUserId);
    for (const DOWNLOAD_TASK &row : rows) {
        DOWNLOAD_TASK copy = row;
        const QString downloadPath = row.downloadPath.isEmpty() ? getDownloadTargetPath(&copy) : row.downloadPath;
        for (const QString &key : decidedTargets(row, downloadPath)) {
            if (!targetOwner.contains(key)) {
                targetOwner.insert(key, row.taskId);
                targetsOfTask[row.taskId] << key;
            }
        }
    }
    qDebug() << "DownloadManager target claims:" << targetOwner.size();
}

void DownloadManager::dropTargetClaims(const QString &taskId)
{
    for (const QString &key : targetsOfTask.take(taskId)) {
        if (targetOwner.value(key) == taskId)
            targetOwner.remove(key);
    }
}

void DownloadManager::claimTargets(DOWNLOAD_TASK *task)
{
    const QString taskId = task->taskId;
    const QStringList decided = decidedTargets(*task, task->downloadPath);
    bool clash = decided.isEmpty();
    for (const QString &key : decided) {
        const QString owner = targetOwner.value(key);
        if (!owner.isEmpty() && owner != taskId)
            clash = true;
    }
    if (!clash) {
        for (const QString &key : decided) {
            if (!targetOwner.contains(key)) {
                targetOwner.insert(key, taskId);
                targetsOfTask[taskId] << key;
            }
        }
        return;
    }
    // First queueing (or a decision that no longer holds): the names are
    // chosen now, away from every other task's target and from every file
    // already on disk, and stored. Whatever lies at a chosen name later was
    // written by this task: only such bytes are ever resumed. A file found
    // at a name now (a deleted task's leftover, a file the user put there)
    // is left untouched.
    const QString folder = downloadnames::targetFolder(task->downloadPath, task->folderPath);
    if (folder.isEmpty())
        return; // the worker refuses the folder with its own text
    dropTargetClaims(taskId);
    const auto takenElsewhere = [this, &folder, &taskId](const QString &name) {
        const QString path = downloadnames::joinUnder(folder, name);
        if (path.isEmpty())
            return false;
        const QString owner = targetOwner.value(downloadnames::targetKey(path));
        if (!owner.isEmpty() && owner != taskId)
            return true;
        const QFileInfo lying(path);
        return lying.exists() || lying.isSymLink();
    };
    const QJsonArray named =
        downloadnames::uniqueTargetFileNames(task->taskFileInfo, isRootTask(task), task->name, takenElsewhere);
    QJsonArray stored = QJsonDocument::fromJson(task->taskFileInfo.toUtf8()).array();
    for (int i = 0; i < stored.size() && i < named.size(); ++i) {
        QJsonObject file = stored.at(i).toObject();
        const QString name = named.at(i).toObject().value(QLatin1String("targetFileName")).toString();
        file.insert(downloadnames::kLocalNameKey, name);
        file.insert(downloadnames::kLocalOwnedKey, true);
        // What an earlier target's answers said is not this one's.
        file.remove(downloadnames::kSourceValidatorKey);
        file.remove(downloadnames::kSourceWeakTagKey);
        file.remove(downloadnames::kSourceSizeKey);
        stored.replace(i, file);
        const QString path = downloadnames::joinUnder(folder, name);
        if (path.isEmpty())
            continue;
        const QString key = downloadnames::targetKey(path);
        targetOwner.insert(key, taskId);
        targetsOfTask[taskId] << key;
    }
    const int ret = storeTaskFileInfo(task, stored);
    qDebug() << "claimTargets: targets of" << taskId << "decided, stored ret" << ret;
}

int DownloadManager::storeTaskFileInfo(DOWNLOAD_TASK *task, const QJsonArray &files)
{
    task->taskFileInfo = QString::fromUtf8(QJsonDocument(files).toJson(QJsonDocument::Compact));
    return launcher::DB ? launcher::DB->update(QStringLiteral("TSK_DOWNLOAD"),
                                               {{QStringLiteral("ID"), task->id},
                                                {QStringLiteral("TENANTID"), mTenantId},
                                                {QStringLiteral("USERID"), mUserId}},
                                               {{QStringLiteral("TASKFILEINFO"), task->taskFileInfo}})
                        : -1;
}

void DownloadManager::recountTasks()
{
    if (!launcher::DB)
        return;
    long running = launcher::DB->loadDownloadTaskTotalCountByStatus(mTenantId, mUserId, QStringLiteral("0,1,2,3,4"));
    long finished = launcher::DB->loadDownloadTaskTotalCountByStatus(mTenantId, mUserId, QStringLiteral("5"));
    // Ids accepted but not written yet (the submit loop's batches).
    for (const QJsonObject *batch : qAsConst(waitSubmitList)) {
        for (const QString &id : batch->value(QLatin1String("subTaskIdList")).toString().split(QLatin1Char(','))) {
            if (!id.isEmpty())
                ++running;
        }
    }
    // Finished work whose row waits for its write still reads unfinished.
    for (const DOWNLOAD_TASK *task : mWaitUpdateTaskAry.records()) {
        if (task->status.loadAcquire() == 5 && running > 0) {
            --running;
            ++finished;
        }
    }
    mRunningCount = running;
    mFinishedCount = finished;
}

// --- paths of the download root ----------------------------------------------------------

bool DownloadManager::downloadFolderExists(QString name)
{
    const QString path = downloadnames::joinUnder(mDownloadPath, name);
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool DownloadManager::downloadFileExists(QString name)
{
    return downloadFolderExists(name);
}

bool DownloadManager::downloadFileExists(QString folderResId, QString folderName)
{
    const QString path = finishedFolderPath(folderResId, folderName);
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString DownloadManager::getDownloadFilePath(QString name)
{
    return downloadnames::joinUnder(mDownloadPath, name);
}

QString DownloadManager::finishedFolderPath(QString folderResId, QString folderName)
{
    return downloadnames::joinUnder(mDownloadPath, folderResId + QLatin1Char('_') + folderName);
}

QString DownloadManager::loadUnfinishedTaskIdByResIdAndName(QString resId, QString name, bool isHi,
                                                           QString folderResId, QString downloadPath,
                                                           QString folderPath)
{
    const LoginInfo login = launcher::loginSnapshot();
    return launcher::DB ? launcher::DB->loadUnfinishedDownloadTaskIdByResIdAndName(
               login.tenantId, login.userId, resId, name, isHi, folderResId, downloadPath, folderPath)
                        : QString();
}

// --- session -----------------------------------------------------------------------------

void DownloadManager::showToast(const QString &text)
{
    qDebug().noquote() << "DownloadManager toast:" << text;
    if (session)
        session->callQmlFunc("showToast", text);
}

bool DownloadManager::mainWindowActive()
{
    return session && session->isActiveWindow();
}

QMap<QString, QString> DownloadManager::taskWhere(const QString &taskId) const
{
    return {{QStringLiteral("TASKID"), taskId},
            {QStringLiteral("TENANTID"), mTenantId},
            {QStringLiteral("USERID"), mUserId}};
}
