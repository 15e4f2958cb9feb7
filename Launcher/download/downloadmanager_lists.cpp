// The download manager's lists for the transfer page and the clears and
// priorities of its controls (pause and delete are with the completion in
// downloadmanager.cpp).

#include "downloadmanager.h"

#include "database/database.h"
#include "downloadthread.h"
#include "launcherglobal.h"

#include <QDebug>
#include <QHash>

namespace {

// "0,1,2,3,4" -> {0, 1, 2, 3, 4}. Only statuses 0-6 written as decimal
// digits and joined by single commas pass; anything else refuses the list.
bool parseTaskStatuses(const QString &text, QList<int> *statuses)
{
    statuses->clear();
    if (text.isEmpty())
        return false;
    for (const QString &part : text.split(QLatin1Char(','))) {
        if (part.isEmpty() || part.size() > 2)
            return false;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        const int status = part.toInt();
        if (status > 6)
            return false;
        statuses->append(status);
    }
    return true;
}

// The percent of a row: the larger of the stored and the live progress of
// the file size, rounded; "0" without a size. Not capped: a row whose stored
// progress passed its size shows it. A stored size of 1 is the placeholder
// of a task whose files are not known yet: no size either, not bytes over
// one byte (the running row gets its percent from the worker's reports).
QString percentText(qint64 fileSize, qint64 storedProgress, const DOWNLOAD_TASK *live)
{
    if (fileSize <= 1)
        return QStringLiteral("0");
    qint64 progress = storedProgress;
    if (live)
        progress = qMax(progress, live->progress.loadAcquire());
    return QString::number(qRound64(double(progress) / double(fileSize) * 100.0));
}

// What a list shows of a task's status: the record's while the task is in
// play (its row may lag behind: a running task's row says admitted, a kept
// end's row says running), else the row's; a row left admitted or running
// with no record in play (a kill, a logout) waits for its next start.
int shownStatus(const DOWNLOAD_TASK &row, const DOWNLOAD_TASK *live)
{
    if (live) {
        const int status = live->status.loadAcquire();
        if (status >= 0 && status <= 5)
            return status;
    }
    const int status = row.status.loadAcquire();
    return status == 1 || status == 3 ? 0 : status;
}

QJsonObject downloadRow(const DOWNLOAD_TASK &row, const DOWNLOAD_TASK *live, int status)
{
    const qint64 stored = row.progress.loadAcquire();
    QJsonObject object{{QStringLiteral("id"), row.id},
                       {QStringLiteral("taskId"), row.taskId},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("name"), row.name},
                       {QStringLiteral("fileSize"), double(row.fileSize)},
                       {QStringLiteral("downloadedSize"), double(stored)},
                       {QStringLiteral("created"), row.created},
                       {QStringLiteral("finished"), row.finished},
                       {QStringLiteral("errorInfo"), row.errorInfo.load()}};
    if (status != 5)
        object.insert(QStringLiteral("percent"), percentText(row.fileSize, stored, live));
    return object;
}

} // namespace

QJsonArray DownloadManager::getDownloadListFromDbByStatus(const QString &status)
{
    if (!launcher::DB)
        return {};
    const LoginInfo login = launcher::loginSnapshot();
    const QList<DOWNLOAD_TASK> rows = launcher::DB->loadDownloadTaskByStatus(login.tenantId, login.userId, status);
    const bool finishedList = status == QLatin1String("5");
    // The records in play by task id (the first one, as the look-up finds it).
    QHash<QString, const DOWNLOAD_TASK *> live;
    live.reserve(taskAry.size());
    for (const DOWNLOAD_TASK *task : qAsConst(taskAry)) {
        if (!live.contains(task->taskId))
            live.insert(task->taskId, task);
    }
    QJsonArray list;
    // Finished tasks whose ends wait for their rows are finished: the newest
    // of the finished list, and not in the unfinished one.
    if (finishedList) {
        for (const DOWNLOAD_TASK *kept : mWaitUpdateTaskAry.records()) {
            if (kept->status.loadAcquire() == 5 && live.value(kept->taskId) == kept)
                list.append(downloadRow(*kept, nullptr, 5));
        }
    }
    for (const DOWNLOAD_TASK &row : rows) {
        const DOWNLOAD_TASK *record = live.value(row.taskId);
        const int shown = finishedList ? 5 : shownStatus(row, record);
        if (!finishedList && shown == 5)
            continue;
        list.append(downloadRow(row, record, shown));
    }
    return list;
}

QJsonObject DownloadManager::getDownloadingList()
{
    const QJsonArray list = getDownloadListFromDbByStatus(QStringLiteral("0,1,2,3,4"));
    // The rows themselves are not logged: up to 500 of them at every refresh.
    qDebug() << "getDownloadingList rows:" << list.size() << "runningCount:" << mRunningCount
             << "finishedCount:" << mFinishedCount;
    return {{QStringLiteral("list"), list},
            {QStringLiteral("runningCount"), QString::number(mRunningCount)},
            {QStringLiteral("finishedCount"), QString::number(mFinishedCount)}};
}

QJsonArray DownloadManager::getDownloadedList()
{
    const QJsonArray list = getDownloadListFromDbByStatus(QStringLiteral("5"));
    mFinishedCount = list.size();
    return list;
}

QJsonArray DownloadManager::loadDownloadTaskForDragList()
{
    if (!launcher::DB)
        return {};
    const LoginInfo login = launcher::loginSnapshot();
    const QList<DOWNLOAD_TASK> rows =
        launcher::DB->loadDownloadTaskForDragList(login.tenantId, login.userId, QStringLiteral("0,1,2,3,4"));
    QHash<QString, const DOWNLOAD_TASK *> live;
    for (const DOWNLOAD_TASK *task : qAsConst(taskAry)) {
        if (!live.contains(task->taskId))
            live.insert(task->taskId, task);
    }
    QJsonArray list;
    for (const DOWNLOAD_TASK &row : rows) {
        const int shown = shownStatus(row, live.value(row.id));
        if (shown == 5)
            continue;
        const qint64 stored = row.progress.loadAcquire();
        list.append(QJsonObject{{QStringLiteral("id"), row.id},
                                {QStringLiteral("name"), row.name},
                                {QStringLiteral("status"), shown},
                                {QStringLiteral("fileSize"), double(row.fileSize)},
                                {QStringLiteral("downloadedSize"), double(stored)},
                                {QStringLiteral("errorInfo"), row.errorInfo.load()},
                                {QStringLiteral("percent"), percentText(row.fileSize, stored, live.value(row.id))}});
    }
    return list;
}

void DownloadManager::priorityDownload(QStringList taskIdList)
{
    qDebug() << "DownloadManager priorityDownload taskIdList:" << taskIdList;
    if (!launcher::DB)
        return;
    const LoginInfo login = launcher::loginSnapshot();
    for (const QString &id : qAsConst(taskIdList))
        launcher::DB->updateDownloadTaskPriority(login.tenantId, login.userId, id);
}

void DownloadManager::requestDeleteTasksByStatus(QString status)
{
    if (!launcher::DB)
        return;
    const LoginInfo login = launcher::loginSnapshot();
    const QList<QString> ids = launcher::DB->loadDownloadTaskIdsByStatus(login.tenantId, login.userId, status);
    for (const QString &id : ids)
        toRequestDeleteTask(id);
}

void DownloadManager::clearDownloadTaskByStatus(QString status, bool fromRunning)
{
    qDebug() << "clearDownloadTaskByStatus status:" << status;
    QList<int> statuses;
    if (!parseTaskStatuses(status, &statuses)) {
        qWarning() << "clearDownloadTaskByStatus: a status list other than statuses 0-6 joined by commas is refused;"
                      " nothing cleared";
        return;
    }
    if (!launcher::DB)
        return;
    // Kept ends go to their rows first, so that the clear acts on rows that
    // say how the tasks ended; while one is refused, so is the clear.
    flushKeptEnds();
    if (!mWaitUpdateTaskAry.isEmpty()) {
        qWarning() << "clearDownloadTaskByStatus: ends not stored yet; nothing cleared";
        showToast(clearRefusedText());
        return;
    }
    // One statement for every status: the clear is stored whole or not at
    // all, and a refused one changes nothing, in memory either.
    const LoginInfo login = launcher::loginSnapshot();
    if (launcher::DB->deleteDownloadTaskListByStatus(login.tenantId, login.userId, status) != 1) {
        qWarning() << "clearDownloadTaskByStatus: the clear is not stored; nothing cleared";
        showToast(clearRefusedText());
        return;
    }
    if (fromRunning) {
        for (DownloadThread *worker : qAsConst(threadAry))
            worker->stop();
    }
    // The records whose rows went go too: one left in the queue would still
    // be downloaded, one left paused would come back at a start.
    const QList<DOWNLOAD_TASK *> records = taskAry;
    for (DOWNLOAD_TASK *task : records) {
        if (!taskAry.contains(task) || task->status.loadAcquire() == 6)
            continue;
        if (launcher::DB->queryRecordCountByCondition(QStringLiteral("TSK_DOWNLOAD"), taskWhere(task->taskId)) == 0)
            discardRecord(task);
    }
    loadTargetClaims();
    // The counts follow what is left of the rows.
    recountTasks();
    emit refresh();
}
