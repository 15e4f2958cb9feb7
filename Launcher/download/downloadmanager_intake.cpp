// How tasks enter the download engine: quelm:// links, server download
// applications and the library's hand-off; and the file information of a task,
// which the download service lists before the task can run.

#include "downloadmanager.h"

#include "baseslotsclass.h"
#include "database/database.h"
#include "launcherglobal.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

namespace {

QString now(const char *format = "yyyy-MM-dd hh:mm:ss")
{
    return QDateTime::currentDateTime().toString(QLatin1String(format));
}

qint64 sumOfFileSizes(const QJsonArray &files)
{
    qint64 sum = 0;
    for (const QJsonValue &file : files)
        sum += qint64(file.toObject().value(QLatin1String("fileSize")).toDouble());
    return sum;
}

} // namespace

// --- links ---------------------------------------------------------------------------

void DownloadManager::parseQUELMProtocolParam(QString link)
{
    parseQuelmLink(link, &quelmParam);
    qDebug().noquote() << "parseQUELMProtocolParam appId:" << quelmParam.appId << "taskId:" << quelmParam.taskId
                       << "containFolderRes:" << quelmParam.containFolderRes << "userId:" << quelmParam.userId
                       << "tenantId:" << quelmParam.tenantId;
}

void DownloadManager::messageReceived(QString message)
{
    if (!message.contains(QLatin1String("quelm://downloadTask/mox")))
        return;
    parseQUELMProtocolParam(message);
    processQuelmProtocolParamToAddTsk();
}

void DownloadManager::processQuelmProtocolParamToAddTsk()
{
    const LoginInfo login = launcher::loginSnapshot();
    if (login.tenantId.isEmpty() || login.userId.isEmpty() || login.tenantId != mTenantId
        || login.userId != mUserId || loggedOut) {
        // Acts once init() has set the engine up for the user logged in.
        qDebug() << "processQuelmProtocolParamToAddTsk: waits for the engine of the logged-in user";
        linkOwed = true;
        return;
    }
    if ((!quelmParam.tenantId.isEmpty() && quelmParam.tenantId != mTenantId)
        || (!quelmParam.userId.isEmpty() && quelmParam.userId != mUserId)) {
        qWarning() << "quelm link of another user than the one logged in: no task";
        return;
    }
    const QString ids = quelmParam.taskId.trimmed();
    quelmParam.taskId.clear();
    if (!ids.isEmpty() && quelmParam.containFolderRes.trimmed() != QLatin1String("1")) {
        QStringList restart;
        QStringList fresh;
        QSet<QString> seen;
        bool refused = splitNewAndUnfinished(ids, &restart, &fresh, &seen) > 0;
        if (!restart.isEmpty())
            startDownload(restart, true);
        if (!fresh.isEmpty()) {
            if (launcher::DB)
                launcher::DB->transaction();
            forgetFinishedRows(fresh);
            refused = !addDownloadTask(fresh, QString()) || refused;
        }
        startNextWaitingTasks();
        mTimer.start(launcher::loopWaitDownloadTaskTimeInSec * 1000);
        if (refused || handOverMetRefusedWrites(restart, fresh))
            showToast(keptends::heldTaskNotStartedText());
        return;
    }
    if (quelmParam.appId.isEmpty()) {
        qWarning() << "quelm link without task ids and without an application id: nothing to download";
        return;
    }
    askedAppId = quelmParam.appId;
    if (launcher::webNet)
        launcher::webNet->loadDownloadTaskIdListByApplicationId(askedAppId);
}

bool DownloadManager::handOverMetRefusedWrites(const QStringList &restart, const QStringList &fresh) const
{
    // The hand-over's starts are automatic (only waiting tasks start), so a
    // refused one says nothing by itself; but the user asked for these tasks
    // and nothing of them happens while the file takes no writes.
    return (!restart.isEmpty() || !fresh.isEmpty()) && launcher::DB && launcher::DB->writesRefused();
}

int DownloadManager::splitNewAndUnfinished(const QString &ids, QStringList *restart, QStringList *fresh,
                                           QSet<QString> *seen)
{
    int held = 0;
    for (const QString &id : ids.split(QLatin1Char(','))) {
        if (id.isEmpty() || seen->contains(id))
            continue;
        seen->insert(id);
        if (!rowTellsHandOver(id)) {
            if (mWaitUpdateTaskAry.isKept(id))
                ++held;
            continue;
        }
        const int unfinished =
            launcher::DB ? launcher::DB->getNotFinishedDownLoadTaskCountByTaskId(mTenantId, mUserId, id) : 0;
        if (unfinished >= 1)
            *restart << id;
        else
            *fresh << id;
    }
    return held;
}

bool DownloadManager::rowTellsHandOver(const QString &id)
{
    // The kept end is the truth about the task, its row is stale: the end
    // goes to the row first, and then the row tells, as for any task. While
    // the database refuses it, the hand-over of that task is refused: nothing
    // of it waits in memory, the user hands it over again later.
    if (DOWNLOAD_TASK *kept = mWaitUpdateTaskAry.keptRecord(id)) {
        if (storeKeptEnd(kept))
            return true;
        qWarning() << "task" << id << "is handed over again while its end waits for its row; not taken";
        return false;
    }
    if (mWaitUpdateTaskAry.holdsId(id)) {
        qWarning() << "task" << id << "is handed over again, but its end could not be stored: it is not downloaded"
                   << "again in this session";
        showToast(QStringLiteral("任务【%1】的结果未能写入任务库,本次不再下载").arg(id));
        return false;
    }
    return true;
}

bool DownloadManager::storeKeptEnd(DOWNLOAD_TASK *task)
{
    if (writeKeptRows({task}).value(0, RowWrite::FileRefused) != RowWrite::Written)
        return false;
    mWaitUpdateTaskAry.remove(task);
    deleteTask(task);
    return true;
}

void DownloadManager::forgetFinishedRows(const QStringList &taskIds)
{
    if (!launcher::DB)
        return;
    for (const QString &id : taskIds) {
        const int rows = launcher::DB->queryRecordCountByCondition(QStringLiteral("TSK_DOWNLOAD"), taskWhere(id));
        if (rows <= 0)
            continue;
        // Every row of the id is finished (an unfinished one is started
        // instead): its new run replaces them, in the transaction that
        // inserts the new row (addTaskToDb), so that a kill between the two
        // never leaves the task id without a row. Its files stay on disk, so
        // the new run's targets get names of their own.
        qDebug() << "a finished task handed over again is downloaded afresh:" << id << "rows" << rows;
        if (DOWNLOAD_TASK *stale = findInTaskAry(id))
            discardRecord(stale);
        finishedRowsReplaced.insert(id, rows);
    }
}

void DownloadManager::loadDownTaskByAppIdSlot(QJsonObject jsonResult)
{
    const QJsonObject folders = jsonResult.value(QLatin1String("folderTaskId")).toObject();
    const QString loose = jsonResult.value(QLatin1String("taskId")).toString();
    if (folders.isEmpty() && loose.isEmpty()) {
        const int earlier = appIdRetryCount++;
        if (earlier < launcher::loopDownTaskFileMaxCount) {
            if (launcher::webNet)
                launcher::webNet->loadDownloadTaskIdListByApplicationId(askedAppId);
        } else {
            showToast(QStringLiteral("多次获取文件夹下下载任务id失败"));
        }
        return;
    }
    appIdRetryCount = 0;
    // A task id that has an unfinished row is started, not added again (an
    // application handed over twice names the same tasks twice); an id
    // listed twice in one answer becomes one row.
    QSet<QString> seen;
    QStringList restart;
    QStringList allFresh;
    bool refused = false;
    for (auto it = folders.constBegin(); it != folders.constEnd(); ++it) {
        QStringList fresh;
        refused = splitNewAndUnfinished(it.value().toString(), &restart, &fresh, &seen) > 0 || refused;
        if (!fresh.isEmpty()) {
            forgetFinishedRows(fresh);
            refused = !addDownloadTask(fresh, it.key()) || refused;
            allFresh << fresh;
        }
    }
    if (!loose.isEmpty()) {
        QStringList fresh;
        refused = splitNewAndUnfinished(loose, &restart, &fresh, &seen) > 0 || refused;
        if (!fresh.isEmpty()) {
            forgetFinishedRows(fresh);
            refused = !addDownloadTask(fresh, QString()) || refused;
            allFresh << fresh;
        }
    }
    if (!restart.isEmpty())
        startDownload(restart, true);
    startNextWaitingTasks();
    if (launcher::DB)
        launcher::DB->transaction();
    mTimer.start(launcher::loopWaitDownloadTaskTimeInSec * 1000);
    // Told once for the application, whatever number of its tasks it hit.
    if (refused || handOverMetRefusedWrites(restart, allFresh))
        showToast(keptends::heldTaskNotStartedText());
}

bool DownloadManager::addDownloadTask(QStringList taskIdList, QString folderResId)
{
    // Each id becomes a waiting row, now or at a tick of the submit loop.
    for (const QString &id : qAsConst(taskIdList)) {
        if (!id.isEmpty())
            ++mRunningCount;
    }
    if (!folderResId.isEmpty())
        folderResId += QLatin1Char('(') + now("yyyyMMddhhmmss") + QLatin1Char(')');
    for (int first = 0; first < taskIdList.size(); first += submitBatchSize) {
        const QStringList slice = taskIdList.mid(first, submitBatchSize);
        if (first > 0) {
            auto *batch = new QJsonObject;
            batch->insert(QStringLiteral("folderResId"), folderResId);
            batch->insert(QStringLiteral("subTaskIdList"), slice.join(QLatin1Char(',')));
            waitSubmitList.append(batch);
            continue;
        }
        if (addTaskToDb(slice, folderResId))
            continue;
        // The hand-over is refused as a whole: its later slices do not wait
        // in memory for the file to take writes.
        for (const QString &id : taskIdList.mid(submitBatchSize)) {
            finishedRowsReplaced.remove(id);
            if (!id.isEmpty())
                --mRunningCount;
        }
        return false;
    }
    return true;
}

bool DownloadManager::addTaskToDb(QStringList taskIds, QString folderResId)
{
    bool allWritten = true;
    for (QVariantList &column : taskColumnBuffers)
        column.clear();
    const auto write = [this, &allWritten]() {
        const int rows = taskColumnBuffers[0].size();
        if (rows == 0)
            return;
        qDebug() << "addTaskToDb write rows:" << rows;
        // The finished rows of a task id handed over again go in the same
        // transaction as its new row.
        const bool ok = launcher::DB
                        && launcher::DB->replaceDownloadTaskBatch(mTenantId, mUserId, taskColumnBuffers[0],
                                                                  taskColumnBuffers[3], taskColumnBuffers[4],
                                                                  taskColumnBuffers[5], taskColumnBuffers[6],
                                                                  taskColumnBuffers[7]);
        if (!ok) {
            // The rows of this write are lost: they were counted at intake.
            // The finished rows they would replace stay, and stay counted.
            mRunningCount -= rows;
            allWritten = false;
            qWarning() << "addDownloadTaskBatch fail";
        }
        for (const QVariant &id : qAsConst(taskColumnBuffers[3])) {
            const QString taskId = id.toString();
            const int replaced = finishedRowsReplaced.take(taskId);
            if (ok && replaced > 0) {
                mFinishedCount -= replaced;
                dropTargetClaims(taskId);
            }
        }
        for (QVariantList &column : taskColumnBuffers)
            column.clear();
    };
    for (int i = 0; i < taskIds.size(); ++i) {
        const QString &id = taskIds.at(i);
        if (!id.isEmpty()) {
            taskColumnBuffers[0] << createTaskUuid();
            taskColumnBuffers[1] << mTenantId;
            taskColumnBuffers[2] << mUserId;
            taskColumnBuffers[3] << id;
            taskColumnBuffers[4] << id;
            taskColumnBuffers[5] << folderResId;
            taskColumnBuffers[6] << 0;
            taskColumnBuffers[7] << now();
        }
        if (i > 0 && i % insertBatchSize == 0)
            write();
    }
    write();
    return allWritten;
}

void DownloadManager::loopWaitSubmitTask()
{
    if (waitSubmitList.isEmpty()) {
        if (launcher::DB)
            launcher::DB->commit();
        mTimer.stop();
        submitTickCount = 0;
        launcher::loopWaitDownloadTaskTimeInSec = launcher::configLoopWaitDownloadTaskTimeInSec;
        return;
    }
    if (submitTickCount >= 12 && submitTickCount % 4 == 0) {
        mTimer.stop();
        launcher::loopWaitDownloadTaskTimeInSec += 1;
        mTimer.start(launcher::loopWaitDownloadTaskTimeInSec * 1000);
    }
    ++submitTickCount;
    std::unique_ptr<QJsonObject> batch(waitSubmitList.takeFirst());
    if (batch && !batch->isEmpty()
        && !addTaskToDb(batch->value(QLatin1String("subTaskIdList")).toString().split(QLatin1Char(',')),
                        batch->value(QLatin1String("folderResId")).toString()))
        showToast(keptends::heldTaskNotStartedText());
}

// --- the library's hand-off -------------------------------------------------------------

bool DownloadManager::addDownloadTask(QString hiPath, QString lowPath, int totalCount, QString folderPath,
                                      QString folderResId, QString resId, QString favId, QString resName,
                                      QString downloadPath, bool part, double inPoint, double outPoint,
                                      bool isHiFile, bool isAssetLib, bool *held)
{
    if (held)
        *held = false;
    const LoginInfo login = launcher::loginSnapshot();
    DOWNLOAD_TASK record;
    record.id = record.taskId = createTaskUuid();
    record.tenantId = login.tenantId;
    record.userId = login.userId;
    record.folderResId = folderResId;
    record.totalCount = totalCount;
    record.folderPath = folderPath;
    record.resourceId = resId;
    record.favId = favId;
    record.name = resName;
    record.downloadPath = downloadPath;
    record.status = 0;
    record.downloadStatus = 0;
    record.created = now();
    record.downPart = part ? 1 : 0;
    if (isHiFile)
        record.hiPath = hiPath;
    else
        record.lowPath = lowPath;
    const int result = launcher::DB ? launcher::DB->addDownloadTask(record) : -1;
    if (result <= 0) {
        qWarning() << "addDownloadTask to DB fail " << result;
        // Refused by the open task database, not for want of one.
        if (held)
            *held = launcher::DB && launcher::DB->isOpen();
        return false;
    }
    // The library's road: the new row is unfinished.
    ++mRunningCount;
    if (part) {
        const bool sent = launcher::webNet
                          && launcher::webNet->addDownloadApplication(createTaskUuid(), record.taskId, resId, resName,
                                                                      inPoint, outPoint, isHiFile, isAssetLib);
        if (!sent) {
            // No download target: the server was not asked, the task cannot start.
            updateTaskErrorInfo2DB(record.taskId, QStringLiteral("添加下载任务申请失败"));
            emit statusChanged(record.taskId, 4);
        }
        return true;
    }
    // The row is there whether or not the start was taken: the task waits
    // in it for the next start.
    direcToDownload(record.taskId, held);
    return true;
}

void DownloadManager::addDownloadApplicationSlot(QString taskId, bool success)
{
    const bool loaded = !findInTaskAry(taskId);
    DOWNLOAD_TASK *task = adoptTask(taskId);
    if (!task) {
        qWarning() << "addDownloadApplicationSlot get task by taskId fail:" << taskId;
        return;
    }
    if (success) {
        tryToDownload(task, true);
        return;
    }
    updateTaskErrorInfo2DB(taskId, QStringLiteral("添加下载任务申请失败"));
    if (loaded) {
        deleteTask(task);
    } else if (!busy(task)) {
        task->status.storeRelease(4);
        task->errorInfo = QStringLiteral("添加下载任务申请失败");
    }
    emit statusChanged(taskId, 4);
}

// --- file information -----------------------------------------------------------------

void DownloadManager::loopLoadFileInfoTask()
{
    const QStringList ids =
        launcher::DB ? launcher::DB->loadNeedDownFileInfoTaskIds(mTenantId, mUserId) : QStringList();
    if (ids.isEmpty()) {
        fileInfoTimer.stop();
        return;
    }
    for (const QString &id : ids) {
        DOWNLOAD_TASK *task = findInTaskAry(id);
        std::unique_ptr<DOWNLOAD_TASK> fresh;
        if (!task && launcher::DB) {
            fresh.reset(launcher::DB->createDownLoadTaskByTaskId(mTenantId, mUserId, id));
            task = fresh.get();
        }
        if (!task) {
            qWarning() << "loopLoadFileInfoTask load Task fail by:" << id;
            continue;
        }
        if (task->downPart || task->id != task->taskId)
            loadDownloadFilesByTskId(task);
        else
            loadDownloadFilesByResourceId(task);
    }
}

void DownloadManager::loadDownloadFilesByResourceId(DOWNLOAD_TASK *task)
{
    if (!task || !launcher::webNet)
        return;
    QJsonObject body;
    body.insert(QStringLiteral("idList"), QJsonArray{task->resourceId});
    body.insert(QStringLiteral("isLow"), !task->lowPath.isEmpty() || !launcher::preferencesSnapshot().dragUseHightCodeFile);
    launcher::webNet->loadDownloadFilesByResourceId(task->taskId,
                                                    QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

void DownloadManager::loadDownloadFilesByTskId(DOWNLOAD_TASK *task)
{
    if (!task || !launcher::webNet)
        return;
    QJsonObject body;
    body.insert(QStringLiteral("requestId"), createTaskUuid());
    body.insert(QStringLiteral("taskId"), task->taskId);
    body.insert(QStringLiteral("isFolder"), !task->folderResId.isEmpty());
    launcher::webNet->loadDownloadFilesByTskId(task->taskId,
                                               QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

DOWNLOAD_TASK *DownloadManager::fileInfoTarget(const QString &taskId, const char *slotName)
{
    DOWNLOAD_TASK *task = adoptTask(taskId);
    if (!task) {
        qWarning() << slotName << "pTask is null for:" << taskId;
        return nullptr;
    }
    // A late or repeated answer changes nothing of a task that has its file
    // information, was paused or deleted, or is with a worker.
    const int status = task->status.loadAcquire();
    if (busy(task) || !task->taskFileInfo.isEmpty() || (status != 0 && status != 1)) {
        qDebug() << slotName << "answer for task" << taskId << "in status" << status << "ignored";
        return nullptr;
    }
    return task;
}

void DownloadManager::takeFileInformation(DOWNLOAD_TASK *task, const QJsonArray &files)
{
    task->fileSize = sumOfFileSizes(files);
    task->taskFileInfo = QString::fromUtf8(QJsonDocument(files).toJson(QJsonDocument::Compact));
    task->status.storeRelease(1);
    updateTaskDataToDB(task);
    if (mInRunningUi)
        emit refresh();
    startDownLoadThread(task);
}

void DownloadManager::loadDownloadFileInfoByResIdRetSlot(QString taskId, QJsonObject jsonResult)
{
    DOWNLOAD_TASK *task = fileInfoTarget(taskId, "loadDownloadFileInfoByResIdRetSlot");
    if (!task)
        return;
    const QJsonArray files = jsonResult.value(task->resourceId).toArray();
    if (files.isEmpty()) {
        task->status.storeRelease(4);
        task->errorInfo = QStringLiteral("该资源文件未准备就绪或不存在");
        completeTask(task);
        return;
    }
    takeFileInformation(task, files);
}

void DownloadManager::loadDownloadFileInfoRetSlot(QString taskId, QJsonObject jsonResult)
{
    DOWNLOAD_TASK *task = fileInfoTarget(taskId, "loadDownloadFileInfoRetSlot");
    if (!task)
        return;
    const int code = jsonResult.value(QLatin1String("status")).toInt();
    const QJsonArray files = jsonResult.value(QLatin1String("files")).toArray();
    if (files.isEmpty()) {
        const QString desc = jsonResult.value(QLatin1String("desc")).toString();
        if (code >= 101) {
            task->status.storeRelease(4);
            task->downloadStatus = code;
            task->errorInfo = desc;
            completeTask(task);
            return;
        }
        const int earlier = task->fileInfoRetryCount++;
        if (earlier >= launcher::loopDownTaskFileMaxCount) {
            task->status.storeRelease(0);
            task->errorInfo = desc;
            task->errorType.storeRelease(5);
            qWarning() << "loadDownloadFileInfo for max retryCount:" << taskId;
            completeTask(task);
        }
        return;
    }
    task->resourceId = jsonResult.value(QLatin1String("resourceId")).toString();
    if (task->name.isEmpty())
        task->name = jsonResult.value(QLatin1String("name")).toString();
    task->downloadStatus = code;
    task->folderPath = launcher::filterPathName(jsonResult.value(QLatin1String("folderPath")).toString());
    takeFileInformation(task, files);
}
