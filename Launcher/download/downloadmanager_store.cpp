// The download manager's writes of the task table and its reports to the
// server.

#include "downloadmanager.h"

#include "database/database.h"
#include "launcherglobal.h"

#include <QDateTime>
#include <QDebug>

namespace {

// Byte counts arrive as doubles; they are stored as whole numbers.
QString wholeBytes(double size)
{
    // The cast drops the fraction, so 1536.9 becomes "1536". It also keeps large counts out of
    // exponent form: QString::number on the double itself would turn 123456789 into "1.23457e+08".
    return QString::number(qint64(size));
}

} // namespace

// Status 4 and its error text go out in one update, so the row does not get one without the other.
// The result is only logged, so a caller cannot tell whether the row was changed.
void DownloadManager::updateTaskErrorInfo2DB(QString taskId, QString errorInfo)
{
    const int ret = launcher::DB ? launcher::DB->update(QStringLiteral("TSK_DOWNLOAD"), taskWhere(taskId),
                                                        {{QStringLiteral("STATUS"), QStringLiteral("4")},
                                                         {QStringLiteral("ERRORINFO"), errorInfo}})
                                 : -1;
    qDebug() << "updateTaskErrorInfo2DB ret " << ret;
}

// Returns what the database's update answers, or -1 when no database is open, so the caller can
// decide what to do about a refused write. The record in memory is not touched; keeping it in step
// is the caller's part.
int DownloadManager::updateTaskStatus2DB(QString taskId, int status)
{
    const int ret = launcher::DB ? launcher::DB->update(QStringLiteral("TSK_DOWNLOAD"), taskWhere(taskId),
                                                        {{QStringLiteral("STATUS"), QString::number(status)}})
                                 : -1;
    qDebug() << "updateTaskStatus2DB db status ret " << ret;
    return ret;
}

// Status and byte count share one update, so a reader of the row does not meet the new status
// beside the old progress. The return value follows updateTaskStatus2DB, with -1 for no open
// database.
int DownloadManager::updateStatusAndDownLoadedFileSize2DB(QString taskId, int status, double size)
{
    const int ret = launcher::DB ? launcher::DB->update(QStringLiteral("TSK_DOWNLOAD"), taskWhere(taskId),
                                                        {{QStringLiteral("STATUS"), QString::number(status)},
                                                         {QStringLiteral("PROGRESS"), wholeBytes(size)}})
                                 : -1;
    qDebug() << "updateStatusAndDownLoadedFileSize2DB ret " << ret;
    return ret;
}

// FILESIZE is the divisor of the percent the lists show, and percentText takes 1 or less as "no
// size yet". Until a real size is written here, a listed row stays at 0 percent.
void DownloadManager::updateActFileSizeToDb(QString taskId, qint64 size)
{
    const int ret = launcher::DB ? launcher::DB->update(QStringLiteral("TSK_DOWNLOAD"), taskWhere(taskId),
                                                        {{QStringLiteral("FILESIZE"), QString::number(size)}})
                                 : -1;
    qDebug() << "updateActFileSizeToDb ret " << ret;
}

// Moves the progress alone and leaves STATUS as it is; a change of state that comes with a byte
// count belongs in updateStatusAndDownLoadedFileSize2DB.
void DownloadManager::updateDownLoadedFileSize2DB(QString taskId, double size)
{
    const int ret = launcher::DB ? launcher::DB->update(QStringLiteral("TSK_DOWNLOAD"), taskWhere(taskId),
                                                        {{QStringLiteral("PROGRESS"), wholeBytes(size)}})
                                 : -1;
    qDebug() << "updateDownLoadedFileSize2DB ret " << ret;
}

// Rewrites the descriptive columns of one row from the record. The row is found by the record's id
// together with the manager's own tenant and user, not through taskWhere. PROGRESS and ERRORINFO
// are not among the written columns, so a change to those needs one of the other writers.
void DownloadManager::updateTaskDataToDB(DOWNLOAD_TASK *pTask)
{
    if (!pTask) {
        qCritical() << "updateTaskDataToDB  pTask is null";
        return;
    }
    const int ret = launcher::DB
                        ? launcher::DB->update(QStringLiteral("TSK_DOWNLOAD"),
                                               {{QStringLiteral("ID"), pTask->id},
                                                {QStringLiteral("TENANTID"), mTenantId},
                                                {QStringLiteral("USERID"), mUserId}},
                                               {{QStringLiteral("NAME"), pTask->name},
                                                {QStringLiteral("RESOURCEID"), pTask->resourceId},
                                                {QStringLiteral("FOLDERPATH"), pTask->folderPath},
                                                {QStringLiteral("STATUS"), QString::number(pTask->status.loadAcquire())},
                                                {QStringLiteral("DOWNLOADSTATUS"), QString::number(pTask->downloadStatus)},
                                                {QStringLiteral("TASKFILEINFO"), pTask->taskFileInfo},
                                                {QStringLiteral("FILESIZE"), QString::number(pTask->fileSize)}})
                        : -1;
    qDebug() << "downloadmanager updateTaskDataToDB ret " << ret;
}

// Turns the records into six parallel lists for one database call: position i in each list belongs
// to kept[i], so a new column must be appended once per record in the same loop. The answers are
// per row, which lets flushKeptEnds keep one refused record while it lets others go.
QVector<RowWrite> DownloadManager::writeKeptRows(const QList<DOWNLOAD_TASK *> &kept)
{
    // Taken once before the loop, so the whole batch shares one time: the moment of writing, not
    // the moment each task ended.
    const QString finished = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QVariantList taskIds, statuses, downloadStatuses, errorInfos, progresses, finisheds;
    for (const DOWNLOAD_TASK *task : kept) {
        taskIds << task->taskId;
        statuses << task->status.loadAcquire();
        downloadStatuses << task->downloadStatus;
        errorInfos << task->errorInfo.load();
        progresses << qint64(task->progress.loadAcquire());
        finisheds << finished;
    }
    // Without a database the answer still has one entry per record, each FileRefused, so the
    // result matches the input in length.
    return launcher::DB ? launcher::DB->updateDownloadTaskRows(mTenantId, mUserId, taskIds, statuses, downloadStatuses,
                                                               errorInfos, progresses, finisheds)
                        : QVector<RowWrite>(kept.size(), RowWrite::FileRefused);
}

// Tries to write the kept records and returns true when at least one left the list, whether
// written or given up. True does not mean that the list is empty: clearDownloadTaskByStatus
// therefore tests mWaitUpdateTaskAry itself after the call.
bool DownloadManager::flushKeptEnds()
{
    // Row by row: a row the database refuses stays kept, the others are done.
    const auto outcome = mWaitUpdateTaskAry.flush(
        [this](const QList<DOWNLOAD_TASK *> &kept) { return writeKeptRows(kept); },
        [] { return launcher::DB ? launcher::DB->spellsSinceOpen() : 0; });
    qDebug() << "loopWaitUpdateDownTask rows written" << outcome.written.size() << "given up"
             << outcome.givenUp.size() << "still kept" << mWaitUpdateTaskAry.size();
    // The records are deleted only after the flush has returned, because writeKeptRows reads their
    // fields through these pointers. Records that are still kept are in neither list and stay
    // alive.
    for (DOWNLOAD_TASK *task : outcome.written + outcome.givenUp)
        deleteTask(task);
    return !outcome.written.isEmpty() || !outcome.givenUp.isEmpty();
}

// One tick of the retry timer: reset stale rows if that is owed, write the kept ends, start
// waiting tasks, refresh the page, and stop the timer once nothing is left to do. The ends are
// written before new tasks start, so the starts work on rows that already say how earlier tasks
// ended.
void DownloadManager::loopWaitUpdateDownTask()
{
    qDebug() << "loopWaitUpdateDownTask count:" << mWaitUpdateTaskAry.size();
    // While logged out the reset is put off, and the set flag keeps the timer running through the
    // test further down.
    if (resetOwed && !loggedOut)
        resetStaleRows();
    const bool left = flushKeptEnds();
    // Starts the database refused are tried again, once per tick: a start
    // that is refused again waits for the next one.
    const bool owed = startsOwed && !loggedOut;
    // Cleared before startNextWaitingTasks runs, so that a start refused during that call can set
    // it again for the next tick. Clearing it afterwards would lose that request.
    startsOwed = false;
    if ((left || owed) && !loggedOut && getRunningTaskCount() < launcher::maxDownloadTaskCount)
        startNextWaitingTasks();
    if (left || owed) {
        // The list on show was last read while these rows still said
        // "running": it reloads now that they say how the tasks ended.
        if (mInRunningUi)
            emit refresh();
    }
    // Refused rows stay with their records and are tried again at the next
    // tick.
    if (!mWaitUpdateTaskAry.isEmpty() || startsOwed || resetOwed || mRunningCount >= launcher::maxDownloadTaskCount)
        return;
    // Reached only with no kept ends, no owed start or reset, and the running count below its
    // limit. The commit comes last, after the writes of this tick.
    mWaitUpdateTimer.stop();
    if (launcher::DB)
        launcher::DB->commit();
    qDebug() << "loopWaitUpdateDownTask stoped";
}

// Reports success only: a record whose status is not 5 returns without a request, so the status
// must be set before the call. The id sent is the record's taskId, not its id.
void DownloadManager::updateStatusToServer(DOWNLOAD_TASK *task)
{
    if (!task) {
        qDebug() << "downloadmanager updateStatusToServer pTask is null";
        return;
    }
    if (task->status.loadAcquire() != 5) {
        qDebug() << "downloadmanager updateStatusToServer fail return for:" << task->taskId;
        return;
    }
    QJsonObject report;
    report.insert(QStringLiteral("id"), task->taskId);
    report.insert(QStringLiteral("result"), 100);
    report.insert(QStringLiteral("desc"), QStringLiteral("success"));
    mWebNet.updateStatusToServer(launcher::hostAddres + QStringLiteral("/downloadservice/api/downloadTask/update"),
                                 report);
}
