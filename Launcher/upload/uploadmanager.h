#pragma once

#include "keptends.h"
#include "upload/folderwalk.h"
#include "upload/loadeduploadtasks.h"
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
#include <QVector>

#include <memory>

class BaseSlotsClass;
class database;
class UploadThread;
struct UPLOAD_TASK;

// The client's upload engine: stores the pages of an import as task rows,
// gets their storage destinations, admits tasks within the user's limit,
// feeds the UploadThread workers through launcher::uploadTaskWorkQueue and
// settles their outcomes (retries, library refresh, ingest callback).
//
// Threads: everything here runs on the GUI thread (the session's signals
// and the workers' reports arrive queued). The one exception is the mark a
// worker sets when it takes a task from the work queue (UPLOAD_TASK::held):
// it is set on the worker's thread while the worker holds
// uploadTaskQueueMutex, so "queued or taken" can be decided under the
// queue's mutex without a gap.
//
// Ownership: mTaskList owns the loaded top-level records, a parent owns the
// records in its children. The work queue and the workers only refer to
// them. A record is held from its take by a worker until its end is handled
// in uploadFinishedSlot; while a worker holds it the manager changes nothing
// in it but the stop request (status), and a start asked for meanwhile is
// applied once its end has been handled.
//
// What the task database refuses does not happen. A task starts only once
// its row says it runs (and holds what a later start needs to resume it): a
// start the database refuses gives the task to no worker and keeps nothing
// of it in memory; the scheduler tries again at the next tick of the flush
// timer while the file refuses writes, and as soon as it takes them again. A delete, a clear, an import page or
// an appointment answer that the database refuses is refused to the user
// with a toast, and nothing of it is kept. A task already running may end in
// a spell of refused writes: its record keeps its end in mKeptEnds until the
// row is written (keptends.h); it takes no new work, holds no slot, and its
// id is never read from its stale row again. The lists and the counts show
// a kept end by its record (a kept success is finished at once), the other
// tasks by their rows.
//
// Owner: every task query and every row update is made for the tenant and
// user of the login that init saw (TENANTID and CREATEUSERID in the
// condition); the workers take the login from launcher::loginSnapshot().
class UploadManager : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kIngestPort = 10012;
    static constexpr int kBatchSize = 25;
    // Tries of an automatic start that the task database refuses while it
    // takes other writes (the row refuses it).
    static constexpr int kStartTries = 3;
    // The text a user hears of a task that could not start because its row
    // refused its start.
    static QString startRefusedText(const QString &fileName);

    explicit UploadManager(BaseSlotsClass *session, QObject *parent = nullptr);
    ~UploadManager() override;

    // Test seam: the port of the ingest callback; 0 restores 10012.
    static void setIngestPortForTests(quint16 port);

    // Whether the transfer page offers the local ingest tool's lists (the
    // section "与其他工具交互", on Windows only). The running and finished
    // counts, which the upload labels and the badge show, are over the
    // sources whose lists are offered: "Launcher", and "Import" where its
    // section is.
    static bool exchangeOffered();
    // Test seam: 1 offers the exchange lists, 0 does not, -1 restores the
    // platform's answer.
    static void setExchangeOfferedForTests(int offered);

    // main, once the event loop has returned: every worker is stopped and
    // joined (each at most timeoutMs) and deleted, and the work queue loses
    // this manager's records. True when every worker ended in time.
    bool stopAndJoinWorkers(int timeoutMs = 5000);

    // --- scheduling (GUI thread) -------------------------------------------------
    // What start() did with a task.
    enum class Start { Queued, Waits, Refused, Left };
    Start start(UPLOAD_TASK *task);
    bool canNewThread(UPLOAD_TASK *task) const;
    void retry(const QList<QString> &ids);
    void recycleNoUseTask();
    void startStopTasks(const QString &excludeId);
    // The kept ends' timer: writes them row by row; a row written (or given
    // up) frees its record and, with thenSchedule, lets the queue go on. With
    // thenSchedule it also tries again what the file refused meanwhile: the
    // login's reset of rows left running, and the scheduler's starts.
    void flushKeptEnds(bool thenSchedule = true);
    // The submit loop's tick (the timer's timeout).
    void loopWaitSubmitTask();

    // --- submission ----------------------------------------------------------------
    void submitTaskToDb(int index, int count, const QJsonObject &item, const QString &path, const QString &scpInId,
                        int fileNameRule, const QString &targetFolderId, const QString &importFolderDir,
                        int targetDomainType, const QString &targetDomainId, const QString &newRootFolderName);
    static QString convertTotargetTags(const QJsonArray &tags);
    static QString createRelativeFolder(const QString &importFolderDir, const QString &filePath,
                                        const QString &newRootFolderName);
    void clearRowColumns();

    // --- appointment and small row writers ----------------------------------------
    // The loaded record with this id, else a new record read from the row
    // (the caller owns it until it is adopted), null when there is none.
    UPLOAD_TASK *findTask(const QString &id);
    void updateUploadTaskErrorDescToDb(const QString &id, const QString &desc);
    void updateTaskStatus2DB(const QString &id, int status);
    void updatTotalSize2DB(const QString &id, qint64 total);
    // 1 when the row took the change.
    int updateTaskStatusAndUpSize2DB(const QString &id, int status, qint64 size);
    void updateTaskUpSize2DB(const QString &id, qint64 size);
    void updateTotalTaskUpSize2DB(const QString &id, qint64 size);
    void showToast(const QString &text);

    // --- ingest callback ---------------------------------------------------------
    void callBackIngest(const QString &taskId, int status, const QString &msg);
    // The request bytes of one callback.
    static QByteArray ingestRequest(const QString &taskId, int status, const QString &msg);

signals:
    void yield(QString fromTskId);
    void reStartSign(QString tskId);
    void pauseSign(QString tskId);
    void refresh();
    void statusChanged(QString tskId, int status);
    void percentSign(QString tskId, QString percent, QString speed);
    void notifyTaskCount(long runningCount, long finishedCount);

public slots:
    void init();
    void mainWindowFocused();
    void mainWindowInForeground();
    void ReadFolderPathFinished(QJsonObject jsonResult);
    void upThreadFinished(UploadThread *t);
    void noticeStatusChange(QString id, int status);
    void percentSlot(QString id, bool currentChunkFinished);
    void uploadFinishedSlot(QString id);
    void uploadTaskToDbSlot(QString id, qlonglong uploadedSize, int status, QString realId, QString sourceName);

public:
    Q_INVOKABLE QObject *model();
    Q_INVOKABLE void logout();
    Q_INVOKABLE void taskInUploadRunning(bool inRunningUi);
    Q_INVOKABLE int getRunningTaskCount();
    Q_INVOKABLE void submitUploadTaskToWait(QJsonObject uploadTaskJson);
    // Both give the number of the page's items whose rows were stored.
    Q_INVOKABLE int submitUploadTask(QJsonObject uploadTaskJson, bool autoSumit);
    Q_INVOKABLE int submitUploadTask(QJsonObject uploadTaskJson);
    Q_INVOKABLE void startUpload(QString ids, bool fromUi);
    Q_INVOKABLE void startUpload(QString ids);
    Q_INVOKABLE void pauseUpload(QString ids);
    Q_INVOKABLE void deleteUploadTask(QString ids, bool fromRunning);
    Q_INVOKABLE void clearUploadTaskByStatus(QString status, QString source);
    Q_INVOKABLE void priorityUpload(QString ids);
    Q_INVOKABLE void retry();
    Q_INVOKABLE QJsonObject loadUploadingList(QString source);
    Q_INVOKABLE QJsonArray loadUploadFinishedList(QString source);
    Q_INVOKABLE QJsonArray getUploadListFromDbByStatus(QString source, QString status);
    Q_INVOKABLE int maxUploadTaskCount();
    Q_INVOKABLE bool canSubmitUploadTask(int submitTskCount);
    Q_INVOKABLE QJsonArray recursFolderToAllFilesPath(QString folderName);
    Q_INVOKABLE bool currentFileNameIsFolder(QString fileName);
    // The count the "上传完成" label shows, whichever list sets it: the
    // user's finished uploads of every source, as loadUploadingList and
    // notifyTaskCount carry it (recounted from the rows and the kept ends
    // whenever a finished list is read).
    Q_INVOKABLE int getFinishedTaskCount();

    // The folder walk of an import: appends every sub-folder below folder,
    // each before its own sub-folders.
    void collectSubFolders(const QString &folder, QStringList &folders);
    // The walk itself: the files of recursFolderToAllFilesPath and what was
    // left out (logged); recursFolderToAllFilesPath tells the user the latter.
    FolderWalk walkFolder(const QString &folderName);
    // Deletes the task's row with its children's and, once that is stored,
    // stops its record; the delete statement's result (1 when stored).
    int deleteUploadTaskById(const QString &tskId);

protected:
    // Column lists of the pending batch insert, in the insert's order.
    enum Column {
        ColId, ColType, ColScpInId, ColPath, ColIsVASeparate, ColParentId, ColResourceId, ColResourceName, ColCcid,
        ColBatchId, ColStatus, ColFileName, ColFilePath, ColFileSize, ColUploadedSize, ColTags, ColMetadataInfo,
        ColTaskInfo, ColExtensionInfo, ColCreated, ColDomainType, ColTargetFolderId, ColTenantId, ColCreateUserId,
        ColChunkSize, ColLastModified, ColRelativeFolder, ColSource, ColDomainId, ColFileNameRule, ColumnCount
    };

    // pageText: the page as its log line shows it, when made already (the
    // waiting list keeps the text it logged); null to make it here.
    // The number of the page's items whose own rows were stored.
    int submitPage(const QJsonObject &uploadTaskJson, bool autoSumit, const QString &pageText);
    // The next page of the waiting list and the text logged when it was
    // queued (null when the list was changed past submitUploadTaskToWait).
    QJsonObject takeWaitingPage(QString *pageText);
    void flushRows(int index);
    // The rows gathered (columns) in one batch insert; true when stored.
    bool storeRows(const QVector<QVariantList> &columns);
    bool hasPendingWrites() const;
    // Arms the kept ends' flush while something waits for it.
    void armFlush();
    // The scheduler is tried again at the next tick: a start or an answer was
    // refused while the file takes no writes.
    void scheduleAgainLater();
    // Rows of this user left running or registering by an earlier run (a
    // kill) and by no record of this one go back to waiting; true when that
    // is stored.
    bool resetRowsLeftRunning();
    // The starts startTasks could not make because of the task database:
    // byRow, refused while the file takes writes (the row's own refusal);
    // bySpell, refused or not asked for while the file refuses writes.
    struct StartRefusals
    {
        QStringList byRow;
        QStringList bySpell;
    };
    // The ids given, with what startUpload does. userAsked: a user's start
    // (any button), answered with a toast when a task is not started because
    // of the task database. With refused, the ids whose start the database
    // kept from happening.
    void startTasks(const QStringList &ids, bool fromUi, bool userAsked, StartRefusals *refused);
    // In a spell of refused writes: whether the task's row takes a write now
    // (one that ends the spell when the file takes it again). A task whose
    // row does not may not start, so nothing is asked of the server for it.
    bool rowTakesWrites(const UPLOAD_TASK *task);
    // An automatic start refused while the file takes writes: tried again at
    // the next tick of the flush timer, at most kStartTries times in all;
    // then the task fails for good and the user hears of it once. True
    // while it is to be tried again.
    bool noteStartRefused(const QString &id);
    // A waiting row whose start the database refused every time: it fails
    // (when its row takes that) and is taken no more in this login.
    void giveUpStart(const QString &id);
    // A failed task with tries left starts its next attempt; a start the
    // database refuses keeps the retry for the next tick (in a spell, for as
    // long as the spell lasts; else within the bound of kStartTries).
    void retryFailed(const QString &id);
    // The failed task's attempts are over: the user hears its failure and
    // its share copies cut short are removed.
    void failForGood(UPLOAD_TASK *task);
    void appointPage(const QJsonObject &page);
    // Storage appointments in flight: at most one per task. A task is noted
    // when its request is sent and let go when the request ends, answered or
    // not.
    void noteAppointment(const QStringList &ids);
    void appointmentEnded(const QStringList &ids);
    void ReadFolderPathUnanswered(const QString &taskIds);
    // Answers that arrive together are settled together: their rows are
    // written in one transaction and read back in one statement.
    void answerArrived(const QJsonObject &answer);
    void settleArrivedAnswers();
    void settleAnswers(const QList<QJsonObject> &answers);
    // One row update by id for the logged-in owner; the statement's result.
    int updateRow(const QString &id, const QMap<QString, QString> &set);
    UPLOAD_TASK *loadedTask(const QString &id) const;
    // A loaded top-level record, or a child in a loaded parent's children.
    UPLOAD_TASK *loadedTaskOrChild(const QString &id) const;
    bool isQueued(const UPLOAD_TASK *task) const;
    bool isTaken(const QString &id) const;
    // The end of a task to its row (and, once that is written, to its
    // children's rows); the parent row's update result.
    int writeEnd(UPLOAD_TASK *task);
    // The waiting rows the scheduler may take: those of ids whose ends are
    // stored, without the ids passed over.
    QList<QString> stoppedTaskIds(const QStringList &passedOver = {}) const;
    void rebuildChildren(UPLOAD_TASK *task);
    // The file as it is now becomes the record's; a file changed since the
    // record's last attempt starts from nothing.
    void adoptCurrentFile(UPLOAD_TASK *task, qint64 size, const QString &modified);
    void forgetEarlierAttempts(UPLOAD_TASK *task);
    // Work mode 0: gives the task the name of its share copy and stores it.
    void nameShareCopy(UPLOAD_TASK *task);
    // Work mode 0: removes the share copies cut short of an abandoned task.
    void abandonShareCopies(UPLOAD_TASK *task);
    // A finished task holds its whole file: uploaded sizes equal file sizes.
    void settleFinishedSizes(UPLOAD_TASK *task);
    QStringList countedSources() const;
    bool countsSource(const QString &source) const;
    // The user's top-level rows of the counted sources in these statuses.
    qint64 countRows(const QString &statuses) const;
    // Successes whose ends are kept, counted as finished at once: their rows
    // still say they run.
    qint64 keptSuccesses() const;
    // The counts as the lists show them: the rows, with each kept success
    // moved from the unfinished to the finished.
    qint64 countFinished() const;
    qint64 countUnfinished() const;
    // A success enters (change 1) or leaves (-1) the finished count.
    void countSuccess(const UPLOAD_TASK *task, int change);
    void newWorker(UPLOAD_TASK *task);
    // A report from a worker that was stopped at a logout: its record is no
    // longer loaded.
    bool fromStoppedWorker() const;
    void freeRecord(UPLOAD_TASK *task);
    // False when the pause (of the task or of a child) could not be stored.
    bool pauseOne(const QString &id);
    void discardRecord(UPLOAD_TASK *task);
    void freeRetiredWhenIdle();
    void emitPercent(UPLOAD_TASK *task, qint64 done, qint64 total);
    static quint16 ingestPort();

    BaseSlotsClass *mSession = nullptr;
    mutable QMutex mMutex;
    QString mTenantId;
    QString mUserId;
    QVector<QVariantList> mRowColumns;
    // The rows gathered in mRowColumns; entries past it are left from an
    // earlier page and are overwritten or dropped.
    int mRowCount = 0;
    // Rows gathered since the manager was made (a page's items are told
    // apart by it).
    qint64 mRowsGathered = 0;
    int mBatchSize = kBatchSize;
    QStringList mAppointmentIds;
    // What the appointment needs of the page's top-level rows (id, name,
    // size), kept as they were stored; read back from the file only when a
    // batch of the page was not stored whole.
    QList<QJsonObject> mAppointmentInfos;
    bool mPageStoredWhole = true;
    // Top-level rows of the page that its refused batches did not store.
    int mPageRowsLost = 0;
    QSet<QString> mAppointing;
    QList<QJsonObject> mArrivedAnswers;
    // Rows read ahead for the tasks an answer starts; findTask hands them out.
    QHash<QString, UPLOAD_TASK *> mReadAhead;
    QList<QJsonObject> mWaitSubmitList;
    // The logged text of each page queued by submitUploadTaskToWait, with the
    // page it belongs to: a page is serialised once for its two log lines.
    QList<QPair<QJsonObject, QString>> mWaitSubmitTexts;
    QTimer mTimer;
    long loopWaitSubmitTaskCount = 0;
    qint64 mTotalNeedToUpCount = 0;
    qint64 mFinishedCount = 0;
    bool mInRunningUi = false;
    bool mNeedRefresh = false;
    LoadedUploadTasks mTaskList;
    WebNet mWebNet;
    // Workers that may take tasks; stop() moves a worker to mStoppedThreads
    // until it reports its end.
    QList<UploadThread *> mThreadList;
    QList<UploadThread *> mStoppedThreads;
    QList<QPointer<UploadThread>> mAllWorkers;
    // Records whose end waits for its row (the database refused it).
    static QString idOf(const UPLOAD_TASK *task);
    KeptEnds<UPLOAD_TASK> mKeptEnds{"upload", &UploadManager::idOf};
    QTimer mKeptEndTimer;
    // The task database this manager hears from when writes come back
    // (hooked once, at the first init that sees it).
    const database *mWritableAgainDb = nullptr;
    // The login's reset of rows left running was refused: tried again at
    // each tick until it is stored.
    bool mResetPending = false;
    // A start was refused while the file took no writes: the scheduler runs
    // again at the next tick.
    bool mScheduleAgain = false;
    // The user was told that appointment answers were refused; told again
    // once an answer has been stored.
    bool mAnswerRefusalTold = false;
    // Failed tasks whose next attempt the database refused to start: tried
    // again at every tick; their records stay loaded (status 1).
    QStringList mRetriesDue;
    // The user was told that retries wait for the task database (once while
    // any waits).
    bool mHeldRetryTold = false;
    // Automatic starts the database refused while it took writes: id -> how
    // often; and the waiting rows given up on (passed over by the scheduler
    // until the user starts them again).
    QHash<QString, int> mStartRefusals;
    QSet<QString> mStartsGivenUp;
    // Starts asked for while a worker held the task: id -> fromUi.
    QHash<QString, bool> mStartWhenEnded;
    // Records loaded when a logout stopped live workers, freed once the last
    // of those workers has ended.
    QList<UPLOAD_TASK *> mRetired;
};
