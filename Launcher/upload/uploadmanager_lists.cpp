// The upload manager's side of the transfer page: the running and finished
// lists, pause, priority, delete and clear, and the folder walk of an import.

#include "uploadmanager.h"

#include "database/database.h"
#include "database/uploadtask.h"
#include "launcherglobal.h"
#include "upload/uploadthread.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QSet>

#include <memory>
#include <vector>

// Symbolic links to directories are not followed: a link back to an
// ancestor would otherwise make the walk endless, and a link elsewhere
// would import files from outside the chosen folder. (The file pass of
// walkFolder reports them.)
void UploadManager::collectSubFolders(const QString &folder, QStringList &folders)
{
    const QFileInfoList dirs = QDir(folder).entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &dir : dirs) {
        folders.append(dir.filePath());
        collectSubFolders(dir.filePath(), folders);
    }
}

FolderWalk UploadManager::walkFolder(const QString &folderName)
{
    QStringList folders{folderName};
    collectSubFolders(folderName, folders);
    qDebug() << "recursFolderToAllFilesPath folderList size: " << folders.size();
    FolderWalk walk;
    for (const QString &folder : qAsConst(folders)) {
        qDebug().noquote() << "recursFolderToAllFilesPath folder " << folder;
        // A folder that cannot be listed reads as empty to QDir; ask first.
        // (access() is what decides: the super-user reads any folder, but no
        // one opens one whose path is longer than the system allows.)
        const QFileInfo info(folder);
        if (!info.isDir() || !info.isReadable() || !info.isExecutable()) {
            walk.unreadable << folder;
            continue;
        }
        // Links (broken ones too) and special files are listed with
        // QDir::System so that links can be reported; hidden entries are not
        // listed at all.
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &entry : entries) {
            if (entry.isSymLink())
                walk.links << entry.filePath();
            else if (entry.isDir() || !entry.isFile())
                continue;
            else if (!entry.fileName().contains(QLatin1Char('.')))
                walk.noExtension << entry.filePath();
            else {
                qDebug().noquote() << " filePath " << entry.filePath();
                walk.files << entry.filePath();
            }
        }
    }
    for (const QString &path : qAsConst(walk.noExtension))
        qInfo().noquote() << "folder walk: left out, no extension:" << path;
    for (const QString &path : qAsConst(walk.links))
        qInfo().noquote() << "folder walk: left out, a symbolic link:" << path;
    for (const QString &path : qAsConst(walk.unreadable))
        qWarning().noquote() << "folder walk: left out, a folder that cannot be read:" << path;
    return walk;
}

QJsonArray UploadManager::recursFolderToAllFilesPath(QString folderName)
{
    const FolderWalk walk = walkFolder(folderName);
    if (walk.leftOutAny())
        showToast(walk.leftOutNotice(folderName));
    return QJsonArray::fromStringList(walk.files);
}

// --- ids and statuses from the pages ----------------------------------------------------

namespace {

const QString kUploadTable = QStringLiteral("TSK_UPLOAD");

bool isSeparatedParent(const UPLOAD_TASK *task)
{
    return task->isVASeparate && task->parentId.isEmpty();
}

// "a,,b" -> {"a", "", "b"}; an empty piece matches no task. An id with a
// quote refuses the whole list, so a refused call changes nothing.
bool parseIds(const QString &ids, QStringList *list)
{
    *list = ids.split(QLatin1Char(','));
    for (const QString &id : qAsConst(*list)) {
        if (id.contains(QLatin1Char('\'')) || id.contains(QLatin1Char('"'))) {
            qWarning().noquote() << "UploadManager: an id list with a quote is refused; nothing changed";
            list->clear();
            return false;
        }
    }
    return true;
}

// Statuses 0-6 as decimal digits joined by single commas; anything else
// refuses the list.
bool parseStatuses(const QString &text, QSet<int> *statuses)
{
    statuses->clear();
    if (text.isEmpty())
        return false;
    for (const QString &part : text.split(QLatin1Char(','))) {
        if (part.size() != 1 || part.at(0) < QLatin1Char('0') || part.at(0) > QLatin1Char('6')) {
            statuses->clear();
            return false;
        }
        statuses->insert(part.toInt());
    }
    return true;
}

QString sourceOrLauncher(const QString &source)
{
    return source.isEmpty() ? QStringLiteral("Launcher") : source;
}

} // namespace

// --- pause and priority -----------------------------------------------------------------

void UploadManager::pauseUpload(QString ids)
{
    qDebug().noquote() << "pauseUpload ids:" << ids;
    QStringList list;
    if (!parseIds(ids, &list))
        return;
    bool refused = false;
    if (!ids.isEmpty()) {
        for (const QString &id : qAsConst(list)) {
            if (!id.isEmpty() && !pauseOne(id))
                refused = true;
        }
    }
    if (refused)
        showToast(keptends::pauseRefusedText());
    if (mInRunningUi)
        emit refresh();
    if (getRunningTaskCount() < launcher::maxUploadTaskCount - 1)
        startStopTasks(QString());
}

// The live record when there is one (a loaded task or a child in a loaded
// parent), so that a running worker sees the stop; else a copy read from the
// row, which only carries the row writes. The row first: a pause the
// database refuses does not happen (the next start would run the task again
// from its row), and the task goes on as if nothing was clicked.
bool UploadManager::pauseOne(const QString &id)
{
    std::unique_ptr<UPLOAD_TASK> fromRow;
    UPLOAD_TASK *task = loadedTaskOrChild(id);
    if (!task) {
        fromRow.reset(findTask(id));
        task = fromRow.get();
    }
    if (!task) {
        qDebug().noquote() << "pauseUpload no task for" << id;
        return true;
    }
    if (!task->parentId.isEmpty() || task->status.loadAcquire() < UPLOAD_STATUS_IMPORTING) {
        // A separated group's children first, then the parent; a child whose
        // pause is refused keeps the parent running, so that every row says
        // what its record does.
        if (isSeparatedParent(task) && launcher::DB) {
            bool stored = true;
            for (const QString &childId : launcher::DB->loadUploadTskIdsByParentId(mTenantId, mUserId, id))
                stored = pauseOne(childId) && stored;
            if (!stored)
                return false;
        }
        if (updateTaskStatusAndUpSize2DB(id, UPLOAD_STATUS_PAUSE, task->uploadedSize.loadAcquire()) != 1) {
            qWarning().noquote() << "the pause of upload task" << id << "is not stored; the task goes on";
            return false;
        }
        task->status.storeRelease(UPLOAD_STATUS_PAUSE);
        emit pauseSign(id);
        if (isSeparatedParent(task))
            percentSlot(id, true);
        return true;
    }
    qWarning().noquote() << "only can pause running status task for:" << id;
    showToast(QStringLiteral("任务【%1】正在入库中...,不能暂停").arg(task->fileName));
    return true;
}

void UploadManager::priorityUpload(QString ids)
{
    qDebug().noquote() << "UploadManager priorityUpload ids:" << ids;
    QStringList list;
    if (ids.isEmpty() || !parseIds(ids, &list) || !launcher::DB)
        return;
    for (const QString &id : qAsConst(list)) {
        if (!id.isEmpty() && launcher::DB->updateUploadTaskPriority(mTenantId, mUserId, id) != 1)
            qWarning().noquote() << "UploadManager priorityUpload failed for" << id;
    }
}

// --- delete and clear -------------------------------------------------------------------

void UploadManager::deleteUploadTask(QString ids, bool fromRunning)
{
    qDebug().noquote() << "deleteUploadTask taskIds:" << ids;
    // The rows tell which count a task leaves, whichever list it was deleted
    // from.
    Q_UNUSED(fromRunning)
    QStringList list;
    if (ids.isEmpty() || !parseIds(ids, &list) || !launcher::DB)
        return;
    list.removeAll(QString());
    list.removeDuplicates();
    if (list.isEmpty())
        return;
    // What the rows say before they go: each leaves the count it is in, and the share copies cut short
    // of tasks no record holds are found through them.
    qint64 running = 0;
    qint64 finished = 0;
    std::vector<std::unique_ptr<UPLOAD_TASK>> stored;
    for (const QString &id : qAsConst(list)) {
        std::unique_ptr<UPLOAD_TASK> row(launcher::DB->createUploadTaskById(mTenantId, mUserId, id));
        if (!row)
            continue;
        // A kept end is counted by its record.
        const UPLOAD_TASK *kept = mKeptEnds.keptRecord(id);
        const int shownStatus = kept ? kept->status.loadAcquire() : row->status.loadAcquire();
        if (row->parentId.isEmpty() && countsSource(row->source))
            ++(shownStatus == UPLOAD_STATUS_SUCCESS ? finished : running);
        if (!loadedTaskOrChild(id))
            stored.push_back(std::move(row));
    }
    std::vector<std::unique_ptr<UPLOAD_TASK>> storedChildren;
    for (const auto &row : stored) {
        if (!isSeparatedParent(row.get()))
            continue;
        for (const QString &childId : launcher::DB->loadUploadTskIdsByParentId(mTenantId, mUserId, row->id)) {
            storedChildren.emplace_back(launcher::DB->createUploadTaskById(mTenantId, mUserId, childId));
            if (storedChildren.back())
                row->children << storedChildren.back().get();
        }
    }
    const int ret = launcher::DB->deleteUploadTasks(mTenantId, mUserId, list);
    qDebug() << "deleteUploadTask db ret " << ret;
    if (ret != 1) {
        // Nothing was deleted: the tasks go on as the rows say.
        showToast(QStringLiteral("任务数据库暂时无法写入,未能删除所选任务,任务未作改动,请稍后再试"));
        return;
    }
    for (const auto &row : stored) {
        if (row->parentId.isEmpty() && row->status.loadAcquire() != UPLOAD_STATUS_SUCCESS)
            abandonShareCopies(row.get());
    }
    for (const QString &id : qAsConst(list)) {
        mKeptEnds.forgetId(id);
        if (UPLOAD_TASK *loaded = loadedTaskOrChild(id))
            discardRecord(loaded);
    }
    mTotalNeedToUpCount -= running;
    mFinishedCount -= finished;
    if (mInRunningUi)
        emit refresh();
    qDebug() << "deleteUploadTask return";
}

int UploadManager::deleteUploadTaskById(const QString &tskId)
{
    qDebug().noquote() << "deleteUploadTaskById tskId:" << tskId;
    if (tskId.isEmpty())
        return 0;
    if (!launcher::DB)
        return -1;
    UPLOAD_TASK *loaded = loadedTaskOrChild(tskId);
    std::unique_ptr<UPLOAD_TASK> row(loaded ? nullptr
                                            : launcher::DB->createUploadTaskById(mTenantId, mUserId, tskId));
    std::vector<std::unique_ptr<UPLOAD_TASK>> children;
    if (row && isSeparatedParent(row.get())) {
        for (const QString &childId : launcher::DB->loadUploadTskIdsByParentId(mTenantId, mUserId, tskId)) {
            children.emplace_back(launcher::DB->createUploadTaskById(mTenantId, mUserId, childId));
            if (children.back())
                row->children << children.back().get();
        }
    }
    const int ret = launcher::DB->deleteUploadTasks(mTenantId, mUserId, {tskId});
    qDebug() << "stopThreadAndDelTask deleteUploadTask db ret " << ret;
    if (ret == 1) {
        // No row of it is left to be stale.
        mKeptEnds.forgetId(tskId);
        if (row && row->parentId.isEmpty() && row->status.loadAcquire() != UPLOAD_STATUS_SUCCESS)
            abandonShareCopies(row.get());
        if (loaded)
            discardRecord(loaded);
    }
    return ret;
}

// A deleted or cleared task must never be sent afterwards: its record gets the
// stop status and leaves the work queue. A record no worker holds is freed
// at once; one a worker holds is freed when the worker's end is handled.
void UploadManager::discardRecord(UPLOAD_TASK *task)
{
    const QString id = task->id;
    mStartWhenEnded.remove(id);
    bool held = false;
    {
        QMutexLocker queueLocker(&launcher::uploadTaskQueueMutex);
        launcher::uploadTaskWorkQueue.removeAll(task);
        task->status.storeRelease(UPLOAD_STATUS_DELETE);
        // A group's files go with it: the worker sends no further chunk of
        // any of them.
        for (UPLOAD_TASK *child : qAsConst(task->children)) {
            if (child)
                child->status.storeRelease(UPLOAD_STATUS_DELETE);
        }
        held = task->held.loadAcquire();
    }
    // A child in its parent's record belongs to the parent.
    if (!mTaskList.contains(task))
        return;
    if (held) {
        qDebug().noquote() << "UploadManager task" << id << "is stopped; freed when its worker ends";
        return;
    }
    abandonShareCopies(task);
    // A kept end goes with its record: its row is deleted.
    mKeptEnds.remove(task);
    mTaskList.removeOne(task);
    freeRecord(task);
}

void UploadManager::clearUploadTaskByStatus(QString status, QString source)
{
    source = sourceOrLauncher(source);
    QSet<int> statuses;
    if (!parseStatuses(status, &statuses)) {
        qWarning().noquote() << "clearUploadTaskByStatus: a status list other than statuses 0-6 joined by commas is "
                                "refused; nothing cleared";
        return;
    }
    if (!launcher::DB)
        return;
    qDebug().noquote() << "clearUploadTaskByStatus status:" << status << " source:" << source;
    // Kept ends go to their rows first, so that the clear acts on rows that
    // say how the tasks ended (a kept success is in the finished list, not
    // in the running one); while one is refused, so is the clear.
    flushKeptEnds(false);
    if (!mKeptEnds.isEmpty()) {
        qWarning() << "clearUploadTaskByStatus: ends not stored yet; nothing cleared";
        showToast(QStringLiteral("任务数据库暂时无法写入,未能清空列表,任务未作改动,请稍后再试"));
        return;
    }
    // The ids the clear takes, read before it; and, in work mode 0, the rows
    // of unfinished tasks no record holds, whose share copies cut short go
    // once the clear is stored.
    QStringList clearedIds;
    std::vector<std::unique_ptr<UPLOAD_TASK>> abandoned;
    for (const int value : qAsConst(statuses)) {
        for (const QString &id : launcher::DB->loadIdsByStatus(mTenantId, mUserId, QString::number(value), source)) {
            clearedIds << id;
            if (launcher::workMode == 0 && value != UPLOAD_STATUS_SUCCESS && !loadedTask(id)) {
                std::unique_ptr<UPLOAD_TASK> row(launcher::DB->createUploadTaskById(mTenantId, mUserId, id));
                if (row && row->parentId.isEmpty())
                    abandoned.push_back(std::move(row));
            }
        }
    }
    const int ret = launcher::DB->deleteUploadTasksByStatus(mTenantId, mUserId, status, source);
    qDebug() << "clearUploadTaskByStatus db ret " << ret;
    if (ret != 1) {
        // Nothing was cleared: the list stays as its rows say.
        showToast(QStringLiteral("任务数据库暂时无法写入,未能清空列表,任务未作改动,请稍后再试"));
        return;
    }
    if (status != QLatin1String("6")) {
        // Their reports are still handled: a task of another source that one
        // of them ran goes back to waiting.
        for (UploadThread *worker : qAsConst(mThreadList)) {
            worker->stop();
            worker->wait(500);
        }
    }
    for (const auto &row : abandoned)
        abandonShareCopies(row.get());
    for (const QString &id : qAsConst(clearedIds)) {
        mKeptEnds.forgetId(id);
        if (UPLOAD_TASK *task = loadedTask(id))
            discardRecord(task);
    }
    if (status.contains(QLatin1Char('4'))) {
        qDebug() << "clear submitUploadTaskToWaitList";
        mWaitSubmitList.clear();
        mWaitSubmitTexts.clear();
    }
    // What is left of the counted sources (rows of the other counted source
    // stay; a kept end went with its row, whichever list showed it).
    if (countsSource(source)) {
        mFinishedCount = countFinished();
        mTotalNeedToUpCount = countUnfinished();
    }
    if (mInRunningUi)
        emit refresh();
    qDebug() << "clearUploadTaskByStatus return";
}

// --- lists ------------------------------------------------------------------------------

QJsonArray UploadManager::getUploadListFromDbByStatus(QString source, QString status)
{
    qDebug() << "UploadManager loadUploadListByStatus be called";
    if (!launcher::DB)
        return {};
    const LoginInfo login = launcher::loginSnapshot();
    source = sourceOrLauncher(source);
    const QList<UPLOAD_TASK> rows = launcher::DB->loadUploadTaskByStatus(login.tenantId, login.userId, status, true, source);
    QHash<QString, const UPLOAD_TASK *> loaded;
    for (const UPLOAD_TASK *task : qAsConst(mTaskList))
        loaded.insert(task->id, task);
    // A kept end is shown by its record, as the counts count it: its row
    // still says it runs until the end is stored.
    QSet<int> wanted;
    parseStatuses(status, &wanted);
    const auto entry = [](const UPLOAD_TASK &task, int shownStatus, const UPLOAD_TASK *running) {
        QJsonObject object;
        if (running)
            object.insert(QStringLiteral("speed"), running->speed.load());
        object.insert(QStringLiteral("id"), task.id);
        object.insert(QStringLiteral("status"), shownStatus);
        object.insert(QStringLiteral("fileName"), task.fileName);
        object.insert(QStringLiteral("filePath"), task.filePath);
        object.insert(QStringLiteral("fileSize"),
                      double(task.isVASeparate ? task.totalFileSize.loadAcquire() : task.fileSize.loadAcquire()));
        object.insert(QStringLiteral("uploadedSize"), double(task.isVASeparate ? task.totalUploadedSize.loadAcquire()
                                                                             : task.uploadedSize.loadAcquire()));
        object.insert(QStringLiteral("created"), task.created);
        object.insert(QStringLiteral("finished"), task.finished);
        object.insert(QStringLiteral("resourceName"), task.resourceName);
        object.insert(QStringLiteral("path"), task.path + QLatin1Char('\\') + task.relativeFolder);
        return object;
    };
    QJsonArray list;
    QSet<QString> listed;
    for (const UPLOAD_TASK &row : rows) {
        listed.insert(row.id);
        const UPLOAD_TASK *live = loaded.value(row.id);
        if (live && mKeptEnds.contains(live)) {
            if (wanted.contains(live->status.loadAcquire()))
                list.append(entry(*live, live->status.loadAcquire(), nullptr));
            continue;
        }
        const int rowStatus = row.status.loadAcquire();
        list.append(entry(row, rowStatus, rowStatus == UPLOAD_STATUS_RUNNING ? live : nullptr));
    }
    // Kept ends whose rows are in another list: the latest ends, first.
    for (const UPLOAD_TASK *kept : mKeptEnds.records()) {
        if (kept->parentId.isEmpty() && !listed.contains(kept->id) && sourceOrLauncher(kept->source) == source
            && wanted.contains(kept->status.loadAcquire()))
            list.prepend(entry(*kept, kept->status.loadAcquire(), nullptr));
    }
    return list;
}

QJsonObject UploadManager::loadUploadingList(QString source)
{
    qDebug() << "UploadManager loadUploadingList be called";
    return {{QStringLiteral("list"), getUploadListFromDbByStatus(source, QStringLiteral("1,2,3,4,5"))},
            {QStringLiteral("runningCount"), QString::number(mTotalNeedToUpCount)},
            {QStringLiteral("finishedCount"), QString::number(mFinishedCount)}};
}

QJsonArray UploadManager::loadUploadFinishedList(QString source)
{
    qDebug() << "UploadManager loadUploadFinishedList be called";
    const QJsonArray rows = getUploadListFromDbByStatus(source, QStringLiteral("6"));
    // Like the finished downloads: reading the list recounts the finished
    // uploads, so that a counter that drifted is put right by the rows.
    if (launcher::DB)
        mFinishedCount = countFinished();
    return rows;
}

int UploadManager::getFinishedTaskCount()
{
    return int(mFinishedCount);
}
