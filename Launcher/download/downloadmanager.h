#pragma once

#include "database/downloadtask.h"
#include "download/quelmlink.h"
#include "keptends.h"
#include "webNet/webnet.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <memory>

class BaseSlotsClass;
class DownloadThread;

// The download engine's owner object: the task records in play (taskAry owns
// them), admission under the user's limit, the hand-over to DownloadThread
// workers through launcher::downTaskWorkQueue, intake of quelm:// links and
// server download applications, the file information of tasks, progress and
// completion, the task table and the reports to the server. Exposed to QML as
// "DownloadManager".
//
// Threads: everything here runs on the GUI thread; workers reach the manager
// only through queued signals and share the records' atomic fields.
//
// Records: one record per task id in taskAry. A record a worker has taken is
// held (downloadqueue.h) until its report is handled here: meanwhile it is
// neither queued again nor freed; a start waits for that report, a delete
// turns into status 6. Every record that is queued or held is in taskAry.
//
// Every statement on TSK_DOWNLOAD names the task's owner (TENANTID, USERID)
// besides its task id: two users of one machine may hold one server task id.
//
// Write-ahead: a step whose row the task database refuses does not happen.
// A task is admitted only once its row says so (status 1), and handed to a
// worker only once its row also holds its target folder and the targets its
// files were given, so a quit, a kill or a logout at any moment leaves a row
// the next start resumes onto its own files. A refused start leaves the row
// and memory as they were (a user's start is answered with a toast;
// automatic scheduling is tried again at the flush timer's ticks, logged
// once and counted). A user's start of a paused or failed task while every
// slot runs makes its row wait, so the scheduler starts it as a slot frees
// (refused, it is answered like any refused start; a row finished or gone
// meanwhile is not claimed queued and the user is told so). A delete
// or a clear the database refuses changes nothing and is answered with a
// toast. Only the end of a task already running is kept in memory until its
// row takes it (KeptEnds).
//
// Shut-down: logout() and stopAndJoinWorkers() end the workers, waiting a
// bounded time; main calls the latter before the process-wide objects go. The
// destructor uses none of them (launcher::DB, launcher::webNet, ...).
class DownloadManager : public QObject
{
    Q_OBJECT
public:
    explicit DownloadManager(BaseSlotsClass *base);
    ~DownloadManager() override;

signals:
    void taskAdded();
    void startDownDragResSign(QString resId, QString favId, QString resName, bool part);
    void downloadFinished(QString id, QString resId, QString favId, QString resName, bool success);
    void refresh();
    void statusChanged(QString tskId, int status);
    void percentSign(QString tskId, QString resId, QString percent, QString speed);
    void notifyTaskCount(long runningCount, long finishedCount);

public slots:
    void init();
    void mainWindowFocused();
    void mainWindowInForeground();
    void loadDownTaskByAppIdSlot(QJsonObject jsonResult);
    void messageReceived(QString message);
    void noticeStatusChange(QString taskId, int status);
    void noticeDescSlot(DOWNLOAD_TASK *pTask);
    void percentSlot(QString tskId, bool currentFileFinished, QString targetName);
    void updateTaskDataToDB(DOWNLOAD_TASK *pTask);
    void downloadFinishedSlot(QString taskId);
    void loadDownloadFileInfoRetSlot(QString taskId, QJsonObject jsonResult);
    void loadDownloadFileInfoByResIdRetSlot(QString taskId, QJsonObject jsonResult);
    void addDownloadApplicationSlot(QString taskId, bool success);
    void downThreadFinished(DownloadThread *t);
    // Keeps what a worker learnt of a task's file (validator, weak ETag,
    // size) in the file's stored entry, so that later starts resume only the
    // same version and know a complete target without asking.
    void sourceLearntSlot(QString taskId, int fileIndex, QString validator, QString weakTag, qint64 size);
    void receiveUpdateMaxDownloadCountNotify();

public:
    // What QML sees, in this order. Lists and clears act on the rows of the
    // logged-in user (launcher::loginSnapshot()) only.
    Q_INVOKABLE QObject *model();
    Q_INVOKABLE int getRunningTaskCount();
    Q_INVOKABLE void taskInDownloadRunning(bool inRunningUi);
    Q_INVOKABLE void logout();
    // The unfinished root tasks, newest first: "id", "name", "status",
    // "fileSize", "downloadedSize", "errorInfo", "percent".
    Q_INVOKABLE QJsonArray loadDownloadTaskForDragList();
    // {"list": at most 500 unfinished rows (errors, running, paused, taken,
    // waiting; newest first within a status), "runningCount", "finishedCount"}.
    Q_INVOKABLE QJsonObject getDownloadingList();
    // Every finished row, newest first; mFinishedCount becomes their number.
    Q_INVOKABLE QJsonArray getDownloadedList();
    Q_INVOKABLE void priorityDownload(QStringList taskIdList);
    Q_INVOKABLE void startDownload(QStringList taskIdList, bool isAuto = false);
    Q_INVOKABLE void pauseDownload(QStringList taskIdList);
    Q_INVOKABLE void tryDeleteDownloadTask(QStringList taskIdList, bool fromRunning);
    // status: statuses 0-6 as decimal numbers joined by ","; anything else is
    // refused before anything changes.
    Q_INVOKABLE void clearDownloadTaskByStatus(QString status, bool fromRunning);
    Q_INVOKABLE void retry();

    // --- admission and workers ---------------------------------------------------
    // False when the task is not (and will not be) downloading: its end waits
    // for its row, or its row refused the admission (the record is then
    // freed unless it was in taskAry before).
    // refused (when given) is set when the database refused the start.
    bool tryToDownload(DOWNLOAD_TASK *task, bool isAuto, bool *refused = nullptr);
    // Records the task's start in its row (status 1, target folder, targets)
    // and queues it; false when the row refused (the record is freed).
    // refused (when given) is set when the database refused the start.
    bool startDownLoadThread(DOWNLOAD_TASK *task, bool *refused = nullptr);
    bool canSubmitDownloadTask(int n);
    void recycleNoUseTask();
    // Tells every worker to stop and waits up to boundMs for all of them to
    // end; the reports they left are handled. Called by logout and by main
    // before the process-wide objects go.
    void stopAndJoinWorkers(int boundMs = kJoinBoundMs);
    static constexpr int kJoinBoundMs = 5000;

    // --- timers (their slots are called directly by tests) --------------------
    void loopWaitSubmitTask();
    void loopLoadFileInfoTask();
    void loopWaitUpdateDownTask();

    // --- look-up --------------------------------------------------------------------
    // The record of taskAry with that task id; else a new record read from the
    // user's row, which the caller owns (it is not put into taskAry); else null.
    DOWNLOAD_TASK *getDownLoadTaskFromTaskAryByTaskId(QString taskId);
    // Resumes the task (the library's download of a file it has a task for);
    // false when it is not downloading (no task, held, or its start refused).
    // held (when given) tells whether the task database was the cause: its
    // end not stored yet, or its start refused.
    bool direcToDownload(QString taskId, bool *held = nullptr);

    // --- paths of the download root --------------------------------------------
    bool downloadFolderExists(QString name);
    bool downloadFileExists(QString name);
    // Whether the finished folder download of folderResId named folderName exists.
    bool downloadFileExists(QString folderResId, QString folderName);
    QString getDownloadFilePath(QString name);
    // The directory a finished folder download is renamed to (the folder id,
    // "_" and the folder's name under the download root); empty when the
    // names would leave the root.
    QString finishedFolderPath(QString folderResId, QString folderName);
    // An unfinished task of the same resource, name and rendition that
    // writes where the asking download would: of the same folder download
    // (empty for a single file), into the same directory and sub-folder.
    QString loadUnfinishedTaskIdByResIdAndName(QString resId, QString name, bool isHi, QString folderResId,
                                               QString downloadPath, QString folderPath);

    // --- intake -----------------------------------------------------------------------
    void parseQUELMProtocolParam(QString link);
    void processQuelmProtocolParamToAddTsk();
    // Inserts the waiting rows (the first batch now, the others by the
    // submit loop); the running count rises by the ids, and falls again by
    // the rows of a write that fails. False when the first batch was
    // refused: then no later batch waits either.
    bool addDownloadTask(QStringList taskIdList, QString folderResId);
    // False when a write of the rows was refused (its rows are not stored).
    bool addTaskToDb(QStringList taskIds, QString folderResId);
    // One library task; true when its row was added, and then the running
    // count has risen by one. held (when given) tells whether the task
    // database refused the row or the task's start: the task does not run now.
    bool addDownloadTask(QString hiPath, QString lowPath, int totalCount, QString folderPath, QString folderResId,
                         QString resId, QString favId, QString resName, QString downloadPath, bool part,
                         double inPoint, double outPoint, bool isHiFile, bool isAssetLib, bool *held = nullptr);
    void loadDownloadFilesByResourceId(DOWNLOAD_TASK *task);
    void loadDownloadFilesByTskId(DOWNLOAD_TASK *task);

    // --- persistence and reports --------------------------------------------------
    void updateTaskErrorInfo2DB(QString taskId, QString errorInfo);
    // 1 when the row took the change (see database::update).
    int updateTaskStatus2DB(QString taskId, int status);
    int updateStatusAndDownLoadedFileSize2DB(QString taskId, int status, double size);
    void updateActFileSizeToDb(QString taskId, qint64 size);
    void updateDownLoadedFileSize2DB(QString taskId, double size);
    void updateStatusToServer(DOWNLOAD_TASK *task);

    // --- completion and the page's deletes ------------------------------------------
    // Deletes the user's rows of the task id and then frees the task's record
    // (a record a worker holds gets status 6 and goes with the worker's
    // report); a delete the database refuses leaves the record alone. The
    // delete statement's result (1: deleted).
    int toRequestDeleteTask(QString taskId);
    void requestDeleteTasksByStatus(QString status);
    void startNextWaitingTasks();

    QUELM_PROTOCOL_PARAM quelmParam;

    static QString createTaskUuid();

protected:
    // The record of taskAry with that task id, or null. Records with an empty
    // task id met on the way leave the list.
    DOWNLOAD_TASK *findInTaskAry(const QString &taskId);
    // findInTaskAry, else the user's row read into a new record that joins
    // taskAry; null when there is no row.
    DOWNLOAD_TASK *adoptTask(const QString &taskId);
    // Frees a record that is neither queued, held nor waiting for its batch
    // write; false (and nothing done) otherwise.
    bool deleteTask(DOWNLOAD_TASK *task);
    int deleteTaskFromDB(const QString &taskId);
    bool reNameDownloadFolderToFinished(QString folderResId, QString folderName);
    QString getDownloadTargetPath(DOWNLOAD_TASK *task);
    QString makeDownloadDir(const QString &dir);
    // The end of a task: outcome, counters, signals, row, next tasks.
    void completeTask(DOWNLOAD_TASK *task);
    // The record's end goes to its row with the timed flush; until then the
    // record stays (busy: it takes no new work and holds no slot).
    void writeRowLater(DOWNLOAD_TASK *task);
    // Starts the flush timer: kept ends, and the starts and the reset owed
    // since the database refused them.
    void startKeptFlush();
    // Writes the kept ends now; written and given-up records are freed.
    // True when any left the list.
    bool flushKeptEnds();
    // Rows left admitted or running (1, 3) without a record in play (a kill,
    // a logout, a start refused halfway) go back to waiting. False when the
    // database refused; then the reset stays owed for the timer.
    bool resetStaleRows();
    // The user's delete was refused: what they are told.
    static QString deleteRefusedText(int refused, int asked);
    // The user's clear of a list was refused: what they are told.
    static QString clearRefusedText();
    // A user's start of a paused or failed task while every slot is taken:
    // its row becomes waiting, so that the scheduler starts it as a slot
    // frees. Refused when the database refused that row.
    // Gone: the row is none a user may start (finished or being deleted
    // meanwhile, or no longer there), whatever the record says.
    enum class QueueOutcome { Queued, Refused, NotQueued, Gone };
    QueueOutcome queueBehindRunning(DOWNLOAD_TASK *task);
    // Admission of tasks by id (startDownload). tellQueued false: the user
    // was already told of this start, so its queueing is not told again
    // (a refusal still is).
    void admit(const QStringList &taskIdList, bool isAuto, bool tellQueued);
    // A start the database refused (logged once, then counted until a start
    // is stored again), and a start stored.
    void noteRefusedStart(const QString &taskId);
    void noteStoredStart();
    // A record that a worker holds, or whose end waits for its row, takes no
    // new work now; nor does any record of a task id whose end was given up.
    bool busy(const DOWNLOAD_TASK *task) const;
    // The waiting rows the scheduler may take: those of task ids whose ends
    // are stored.
    QList<QString> waitingTaskIds() const;
    void showToast(const QString &text);
    bool mainWindowActive();
    void focusNotification();
    // Owner terms of a task's rows.
    QMap<QString, QString> taskWhere(const QString &taskId) const;
    void startWorker();
    // Stops every worker and waits up to boundMs; true when all ended. No
    // task is admitted afterwards (until init).
    bool joinWorkers(int boundMs);
    // The record a file-information answer is for, when it may still take
    // one (status 0 or 1, none stored yet, not with a worker); else null.
    DOWNLOAD_TASK *fileInfoTarget(const QString &taskId, const char *slotName);
    void takeFileInformation(DOWNLOAD_TASK *task, const QJsonArray &files);
    // The user's rows with these statuses as download rows (lists above).
    QJsonArray getDownloadListFromDbByStatus(const QString &status);
    // Target claims: the local file each file of a task is written to is
    // decided once, before the task is first queued, so that no two tasks of
    // the user share one and none takes a file already on disk for its own
    // bytes, and is stored with the task's file information (it stays across
    // restarts; downloadnames.h, kLocalNameKey and kLocalOwnedKey). Rows of
    // any status keep their claims while they exist: a finished file is not
    // the next task's start.
    // claimTargets decides (or takes up) the task's targets; loadTargetClaims
    // reads the claims of the user's rows; dropTargetClaims forgets a task's.
    void claimTargets(DOWNLOAD_TASK *task);
    // Writes the task's file information (files, as compact JSON) to its
    // record and its row; the row's update result (below 0: not stored).
    int storeTaskFileInfo(DOWNLOAD_TASK *task, const QJsonArray &files);
    // The task's start in its row: status 1, its target folder and its file
    // information with the targets claimed. False when refused.
    bool recordStart(DOWNLOAD_TASK *task);
    void loadTargetClaims();
    void dropTargetClaims(const QString &taskId);
    // The paths (keyed by downloadnames::targetKey) of a task's decided
    // targets; empty when some file has no decision (or one made without
    // looking at the disk) or the decisions clash.
    QStringList decidedTargets(const DOWNLOAD_TASK &task, const QString &downloadPath);
    // The counts from the rows (and the finished work whose row waits for
    // its write).
    void recountTasks();
    // Drops the record from memory: out of the queue and freed, or, while a
    // worker holds it, status 6 so that the worker's report frees it.
    void discardRecord(DOWNLOAD_TASK *task);

    QString mDownloadPath;
    BaseSlotsClass *session = nullptr;
    // Records whose end waits for its row: finished sub-tasks batched while
    // many tasks are unfinished, and every end the database refused.
    KeptEnds<DOWNLOAD_TASK> mWaitUpdateTaskAry{"download", [](const DOWNLOAD_TASK *t) { return t->taskId; }};
    QTimer mWaitUpdateTimer;
    QTimer fileInfoTimer;
    qint64 submitTickCount = 0;
    int insertBatchSize = 25;
    int submitBatchSize = 100;
    QList<QJsonObject *> waitSubmitList;
    QTimer mTimer;
    QVariantList taskColumnBuffers[8];
    long mRunningCount = 0;
    long mFinishedCount = 0;
    bool mInRunningUi = false;
    bool mNeedRefresh = false;
    QList<DOWNLOAD_TASK *> taskAry;
    QString mTenantId;
    QString mUserId;
    QList<DownloadThread *> threadAry;
    WebNet mWebNet;
    int appIdRetryCount = 0;

    QMutex downloadCountMutex;
    // Every worker not yet deleted, so that none outlives the manager.
    QList<QPointer<DownloadThread>> workers;
    // Task ids started while their worker still held them: started again
    // once that worker's report is handled.
    QSet<QString> startAfterRelease;
    // The non-empty ids of a list that are new (to fresh) or have an
    // unfinished row (to restart); ids already in seen are left out, and so
    // are ids whose rows cannot tell now (rowTellsHandOver). The number of
    // ids left out because their kept end could not be stored.
    int splitNewAndUnfinished(const QString &ids, QStringList *restart, QStringList *fresh, QSet<QString> *seen);
    // Whether a hand-over of these ids met a file that takes no writes (its
    // automatic starts refused, or nothing to start while the spell lasts).
    bool handOverMetRefusedWrites(const QStringList &restart, const QStringList &fresh) const;
    // Whether the row of a task id handed over tells how to take it. A kept
    // end is stored first (storeKeptEnd); when the database still refuses it
    // the hand-over of that id is refused (the held toast). A task id whose
    // end was given up is not taken (said in the log and a toast).
    bool rowTellsHandOver(const QString &id);
    // Writes the kept end of the record now; when written the record leaves
    // the kept ends and is freed.
    bool storeKeptEnd(DOWNLOAD_TASK *task);
    // The kept ends' rows, each written or not (one entry per record).
    QVector<RowWrite> writeKeptRows(const QList<DOWNLOAD_TASK *> &kept);
    // A task id is one row of the user's tasks: the finished rows of ids
    // handed over again are replaced by their new rows (addTaskToDb).
    void forgetFinishedRows(const QStringList &taskIds);
    // Task id -> its finished rows that its new row replaces, until written.
    QHash<QString, int> finishedRowsReplaced;
    QHash<QString, QString> targetOwner;       // target key -> task id
    QHash<QString, QStringList> targetsOfTask; // task id -> target keys
    // The application whose task ids were asked for last (an empty answer
    // asks again for it, whatever link came meanwhile).
    QString askedAppId;
    // A link that may act waits for init() of its user.
    bool linkOwed = false;
    // Between logout() and the next init(): no task is admitted.
    bool loggedOut = false;
    // An automatic start the database refused: the scheduler runs again at
    // the flush timer's next tick.
    bool startsOwed = false;
    // The reset of stale rows (resetStaleRows) was refused.
    bool resetOwed = false;
    // Starts refused since a start was last stored.
    int refusedStarts = 0;
};
