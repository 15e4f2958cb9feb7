// The upload manager's side of a running upload: the workers' reports,
// progress, completion with retries, the next admissions, the library
// refresh and the ingest callback.

#include "uploadmanager.h"

#include "baseslotsclass.h"
#include "database/database.h"
#include "database/uploadtask.h"
#include "launcherglobal.h"
#include "upload/uploadthread.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QTcpSocket>

#include <cmath>
#include <memory>

void UploadManager::noticeStatusChange(QString id, int status)
{
    if (fromStoppedWorker())
        return;
    // A worker reports the take of a task (4): its row says so since its
    // start.
    if (status != UPLOAD_STATUS_RUNNING)
        updateTaskStatus2DB(id, status);
    emit statusChanged(id, status);
}

void UploadManager::uploadTaskToDbSlot(QString id, qlonglong uploadedSize, int status, QString realId,
                                       QString sourceName)
{
    if (fromStoppedWorker())
        return;
    QMap<QString, QString> set{{QStringLiteral("UPLOADEDSIZE"), QString::number(uploadedSize)},
                               {QStringLiteral("STATUS"), QString::number(status)},
                               {QStringLiteral("REALID"), realId}};
    if (!sourceName.isEmpty())
        set.insert(QStringLiteral("SOURCENAME"), sourceName);
    // The size and time the worker took from the file for this attempt: the
    // row tells what was uploaded, and a later start can tell whether the
    // file is still the one the service holds.
    if (const UPLOAD_TASK *task = loadedTaskOrChild(id)) {
        set.insert(QStringLiteral("FILESIZE"), QString::number(task->fileSize.loadAcquire()));
        set.insert(QStringLiteral("LASTMODIFIED"), task->lastModified.load());
    }
    const int ret = updateRow(id, set);
    qDebug() << "uploadTaskToDbSlot uploadTaskToDbSlot ret" << ret;
}

void UploadManager::percentSlot(QString id, bool currentChunkFinished)
{
    if (fromStoppedWorker())
        return;
    // Children are found in their parent; a record read from the row only
    // serves this tick.
    std::unique_ptr<UPLOAD_TASK> fromRow;
    UPLOAD_TASK *task = loadedTaskOrChild(id);
    if (!task) {
        fromRow.reset(findTask(id));
        task = fromRow.get();
    }
    if (!task) {
        qDebug() << "UploadManager percentSlot pTask is null";
        return;
    }
    if (task->status.loadAcquire() == UPLOAD_STATUS_DELETE) {
        qDebug().noquote() << id + " UPLOAD_STATUS_DELETE return";
        return;
    }
    const qint64 uploaded = task->uploadedSize.loadAcquire();
    if (currentChunkFinished)
        updateTaskUpSize2DB(id, uploaded);
    if (!task->children.isEmpty()) {
        qint64 total = uploaded;
        for (const UPLOAD_TASK *child : qAsConst(task->children))
            total += child->uploadedSize.loadAcquire();
        task->totalUploadedSize = total;
        updateTotalTaskUpSize2DB(id, total);
        if (mInRunningUi)
            emitPercent(task, total, task->totalFileSize.loadAcquire());
        return;
    }
    if (!task->parentId.isEmpty() || !mInRunningUi)
        return;
    emitPercent(task, uploaded, task->fileSize.loadAcquire());
}

// A task of size 0 shows "0".
void UploadManager::emitPercent(UPLOAD_TASK *task, qint64 done, qint64 total)
{
    QString percent = QStringLiteral("0");
    if (total > 0)
        percent = QString::number(std::llround(double(done) / double(total) * 100.0));
    emit percentSign(task->id, percent, task->speed.load());
}

void UploadManager::uploadFinishedSlot(QString id)
{
    if (fromStoppedWorker()) {
        qDebug().noquote() << "UploadManager uploadFinishedSlot after logout for" << id;
        return;
    }
    const bool startAfter = mStartWhenEnded.contains(id);
    const bool startFromUi = mStartWhenEnded.take(id);
    UPLOAD_TASK *task = loadedTask(id);
    if (!task) {
        qDebug() << "UploadManager uploadFinishedSlot pTask is null";
        return;
    }
    // The worker has let go of the record: from here on it is the manager's.
    task->held.storeRelease(0);
    const int status = task->status.loadAcquire();
    if (status == UPLOAD_STATUS_RUNNING) {
        qWarning().noquote() << "uploadFinishedSlot task still in runnning:" << id;
        // The worker has let go of it: it waits for a worker again.
        task->status.storeRelease(UPLOAD_STATUS_STOP);
        startUpload(id, false);
        return;
    }
    if (status == UPLOAD_STATUS_DELETE) {
        // Deleted while it ran: its worker has let go of its copies now.
        abandonShareCopies(task);
        mTaskList.removeOne(task);
        freeRecord(task);
        qDebug() << "UploadManager uploadFinishedSlot pTask is delete";
        return;
    }
    if (mInRunningUi)
        emit statusChanged(id, status);
    task->finished = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (status == UPLOAD_STATUS_SUCCESS) {
        // A registered resource holds its whole file, also when the progress
        // of its last attempt never reached the row (a resource found
        // registered already after a kill, a row update lost).
        settleFinishedSizes(task);
    }
    bool retried = status == UPLOAD_STATUS_ERROR && task->retryCount <= launcher::retryUploadMaxCount;
    // A failure about to be retried writes its own row only: its children
    // run again with it.
    const int ret = retried ? updateRow(id, {{QStringLiteral("STATUS"), QString::number(status)},
                                             {QStringLiteral("FINISHED"), task->finished},
                                             {QStringLiteral("ERRORDESC"), task->errorDesc.load()},
                                             {QStringLiteral("UPLOADEDSIZE"),
                                              QString::number(task->uploadedSize.loadAcquire())}})
                            : writeEnd(task);
    qDebug() << "UploadManager update db status ret" << ret;
    // A failure that cannot be stored cannot start a new attempt either: it
    // is kept as the task's end.
    if (retried && ret != 1)
        retried = false;
    if (task->source == QLatin1String("Import")
        && (status == UPLOAD_STATUS_SUCCESS || status == UPLOAD_STATUS_ERROR))
        callBackIngest(id, status == UPLOAD_STATUS_SUCCESS ? 6 : 11, QStringLiteral("success"));
    if (retried) {
        // The record stays loaded (it is the truth about the task, stored or
        // not) and counts its tries, so a row that is not written cannot
        // start it over without end.
        mStartRefusals.remove(id);
        retryFailed(id);
        if (UPLOAD_TASK *again = loadedTask(id)) {
            again->retryCount += 1;
            qDebug().noquote() << "UploadManager retry tskId:" << id << "retryCount:" << again->retryCount;
        }
        return;
    }
    if (status == UPLOAD_STATUS_ERROR) {
        qDebug().noquote() << QStringLiteral("UploadManager 上传文件 tskId:") + id + QStringLiteral(" fileName:")
                + task->fileName + QStringLiteral("  失败");
        failForGood(task);
    }
    const QString path = task->path;
    const QString relativeFolder = task->relativeFolder;
    // A success is counted once: now, whether its row holds it or its end is
    // kept (the lists show a kept end by its record).
    countSuccess(task, 1);
    if (ret != 0) {
        mTaskList.removeOne(task);
        freeRecord(task);
    } else {
        // The row still says what it said before the run (waiting, most
        // often): read again, it would run the task over, and again at every
        // end. The record keeps the end, holds no slot, and the timed flush
        // writes it once the database takes the row.
        qWarning().noquote() << "the end of upload task" << id << "is not stored; it is kept and written later";
        mKeptEnds.keep(task);
        armFlush();
    }
    task = nullptr;

    const bool active = mSession && mSession->isActiveWindow();
    if (getRunningTaskCount() < maxUploadTaskCount()) {
        startStopTasks(id);
        if (!active && mTaskList.size() >= maxUploadTaskCount()) {
            mNeedRefresh = true;
        } else {
            mNeedRefresh = false;
            if (mInRunningUi)
                emit refresh();
            else if (mSession)
                mSession->refreshResLib(path, relativeFolder);
        }
    }
    if (active)
        emit notifyTaskCount(long(mTotalNeedToUpCount), long(mFinishedCount));
    qDebug().noquote() << "uploadFinishedSlot end taskId:" << id
                       << " isActiveWindow:" << (active ? "true" : "false")
                       << " mInRunningUi:" << (mInRunningUi ? "true" : "false");
    // A start asked for while the worker still held the task, unless the
    // task has finished meanwhile.
    if (startAfter && status != UPLOAD_STATUS_SUCCESS)
        startUpload(id, startFromUi);
}

void UploadManager::failForGood(UPLOAD_TASK *task)
{
    showToast(task->errorDesc.load());
    abandonShareCopies(task);
}

void UploadManager::retryFailed(const QString &id)
{
    if (!mRetriesDue.contains(id))
        mRetriesDue << id;
    StartRefusals refused;
    startTasks({id}, false, false, &refused);
    if (refused.bySpell.contains(id)) {
        // The attempt is kept for the file's return; the user hears once
        // (while any retry waits) why a failed upload does not go on.
        qWarning().noquote() << "UploadManager: the retry of upload task" << id
                             << "waits for the task database to take writes";
        if (!mHeldRetryTold) {
            mHeldRetryTold = true;
            showToast(keptends::heldTaskNotStartedText());
        }
        scheduleAgainLater();
        return;
    }
    if (refused.byRow.contains(id) && noteStartRefused(id))
        return;
    mRetriesDue.removeAll(id);
    if (mRetriesDue.isEmpty())
        mHeldRetryTold = false;
    if (!refused.byRow.contains(id))
        return;
    // Its row refuses every new attempt: the failure its row holds is the
    // task's end.
    qWarning().noquote() << "UploadManager: the retry of upload task" << id << "was refused" << kStartTries
                         << "times; the task ends failed";
    UPLOAD_TASK *task = loadedTask(id);
    if (!task)
        return;
    failForGood(task);
    mTaskList.removeOne(task);
    freeRecord(task);
    if (mInRunningUi)
        emit statusChanged(id, UPLOAD_STATUS_ERROR);
}

QString UploadManager::idOf(const UPLOAD_TASK *task)
{
    return task->id;
}

int UploadManager::writeEnd(UPLOAD_TASK *task)
{
    const int status = task->status.loadAcquire();
    QMap<QString, QString> set{{QStringLiteral("STATUS"), QString::number(status)},
                               {QStringLiteral("FINISHED"), task->finished},
                               {QStringLiteral("ERRORDESC"), task->errorDesc.load()},
                               {QStringLiteral("UPLOADEDSIZE"), QString::number(task->uploadedSize.loadAcquire())}};
    const bool group = task->isVASeparate && task->parentId.isEmpty();
    if (status == UPLOAD_STATUS_SUCCESS) {
        set.insert(QStringLiteral("FILESIZE"), QString::number(task->fileSize.loadAcquire()));
        if (group)
            set.insert(QStringLiteral("TOTALUPLOADEDSIZE"), QString::number(task->totalUploadedSize.loadAcquire()));
    }
    if (!group || task->children.isEmpty())
        return updateRow(task->id, set);
    if (!launcher::DB)
        return -1;
    // The group is read back through its parent's row: its rows are written
    // together or not at all.
    QList<database::UploadRowChange> children;
    for (const UPLOAD_TASK *child : qAsConst(task->children)) {
        QMap<QString, QString> childSet{{QStringLiteral("STATUS"), QString::number(status)}};
        if (status == UPLOAD_STATUS_SUCCESS) {
            childSet.insert(QStringLiteral("FILESIZE"), QString::number(child->fileSize.loadAcquire()));
            childSet.insert(QStringLiteral("UPLOADEDSIZE"), QString::number(child->uploadedSize.loadAcquire()));
        }
        children << database::UploadRowChange{child->id, childSet};
    }
    const bool written = launcher::DB->updateUploadTaskGroup(mTenantId, mUserId, {task->id, set}, children);
    qDebug() << "UploadManager group end of" << task->id << "written:" << written;
    return written ? 1 : 0;
}

void UploadManager::flushKeptEnds(bool thenSchedule)
{
    qDebug() << "UploadManager flushKeptEnds count:" << mKeptEnds.size();
    const auto outcome = mKeptEnds.flush([this](const QList<UPLOAD_TASK *> &kept) {
        // How each row was answered, by SQLite's own code: a row refused for
        // itself is given up, a file's refusal waits.
        QVector<RowWrite> written;
        for (UPLOAD_TASK *task : kept) {
            const int ret = writeEnd(task);
            written << (launcher::DB ? launcher::DB->outcomeOf(ret) : RowWrite::FileRefused);
        }
        return written;
    }, [] { return launcher::DB ? launcher::DB->spellsSinceOpen() : 0; });
    // A written end was counted when it was kept; one given up is shown by
    // its row again, which says it runs.
    for (UPLOAD_TASK *task : outcome.givenUp)
        countSuccess(task, -1);
    for (UPLOAD_TASK *task : outcome.written + outcome.givenUp) {
        mTaskList.removeOne(task);
        freeRecord(task);
    }
    bool schedule = !outcome.written.isEmpty() || !outcome.givenUp.isEmpty();
    if (thenSchedule && mResetPending && resetRowsLeftRunning()) {
        mResetPending = false;
        schedule = true;
    }
    if (thenSchedule && mScheduleAgain) {
        // One try per tick: a start refused again arms the next.
        mScheduleAgain = false;
        schedule = true;
        // The retries of failed tasks first: they ran before the waiting
        // ones.
        const QStringList due = mRetriesDue;
        for (const QString &id : due)
            retryFailed(id);
    }
    if (!hasPendingWrites())
        mKeptEndTimer.stop();
    if (!schedule)
        return;
    // A kept end that leaves lets the queue go on, as any end does.
    if (thenSchedule && getRunningTaskCount() < maxUploadTaskCount())
        startStopTasks(QString());
    if (!outcome.written.isEmpty() || !outcome.givenUp.isEmpty())
        emit notifyTaskCount(long(mTotalNeedToUpCount), long(mFinishedCount));
    if (mInRunningUi)
        emit refresh();
}

void UploadManager::settleFinishedSizes(UPLOAD_TASK *task)
{
    task->uploadedSize = task->fileSize.loadAcquire();
    qint64 total = task->fileSize.loadAcquire();
    for (UPLOAD_TASK *child : qAsConst(task->children)) {
        if (!child)
            continue;
        child->uploadedSize = child->fileSize.loadAcquire();
        total += child->fileSize.loadAcquire();
    }
    if (task->isVASeparate && task->parentId.isEmpty()) {
        // The group's total as its list row shows it.
        const qint64 groupTotal = task->totalFileSize.loadAcquire() > 0 ? task->totalFileSize.loadAcquire() : total;
        task->totalUploadedSize = groupTotal;
    }
}

void UploadManager::upThreadFinished(UploadThread *t)
{
    if (!t) {
        qWarning() << "upThreadFinished removeOne thread is null";
        return;
    }
    mThreadList.removeOne(t);
    mStoppedThreads.removeOne(t);
    qDebug() << "upThreadFinished removeOne thread";
    freeRetiredWhenIdle();
    // A task queued while this worker was ending would otherwise wait with no
    // worker at all.
    bool queueWaits = false;
    {
        QMutexLocker locker(&launcher::uploadTaskQueueMutex);
        for (UPLOAD_TASK *queued : qAsConst(launcher::uploadTaskWorkQueue)) {
            if (mTaskList.contains(queued)) {
                queueWaits = true;
                break;
            }
        }
    }
    if (queueWaits && mThreadList.size() < maxUploadTaskCount())
        newWorker(nullptr);
}

// --- ingest callback --------------------------------------------------------------------

QByteArray UploadManager::ingestRequest(const QString &taskId, int status, const QString &msg)
{
    // Members in the order the tool reads them (alphabetical), "escription"
    // spelled as the tool expects.
    QJsonObject body;
    body.insert(QStringLiteral("escription"), msg);
    body.insert(QStringLiteral("status"), status);
    body.insert(QStringLiteral("taskID"), taskId);
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Indented);
    QByteArray request = "POST / HTTP/1.1\r\n"
                         "Accept: */*\r\n"
                         "User-Agent: Tandrel\r\n"
                         "Content-Type: text/html;charset=UTF-8\r\n"
                         "Content-Length: ";
    request += QByteArray::number(json.size());
    request += "\r\n\r\n";
    request += json;
    return request;
}

// One connection per message, so that two tasks ending together both reach
// the tool; the connection closes once its bytes are sent.
void UploadManager::callBackIngest(const QString &taskId, int status, const QString &msg)
{
    const QByteArray request = ingestRequest(taskId, status, msg);
    qDebug().noquote() << "callBackIngest msg:" << QString::fromUtf8(request.mid(request.indexOf("\r\n\r\n") + 4));
    qDebug().noquote() << "callBackIngest send param:" << QString::fromUtf8(request);
    auto *socket = new QTcpSocket(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QAbstractSocket::errorOccurred, socket, [socket, taskId](QAbstractSocket::SocketError) {
        qWarning().noquote() << "callBackIngest for" << taskId << "not delivered:" << socket->errorString();
        socket->deleteLater();
    });
    socket->connectToHost(QStringLiteral("127.0.0.1"), ingestPort(), QIODevice::ReadWrite,
                          QAbstractSocket::AnyIPProtocol);
    const qint64 ret = socket->write(request);
    qDebug().noquote() << "callBackIngest block:" << QString::fromUtf8(request);
    qDebug() << "callBackIngest ret:" << ret;
    socket->disconnectFromHost();
}
