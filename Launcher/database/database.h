#pragma once

#include "downloadtask.h"
#include "uploadtask.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class QSqlQuery;
struct sqlite3_stmt;

// How the task database answered the write of one row, by SQLite's own
// (extended) result code:
//  - Written: the row took the write;
//  - RefusedForItself: SQLite refused this row's statement for what it
//    says (the SQLITE_CONSTRAINT family, a trigger's RAISE among them, a
//    value of the wrong type or size): written again, it is refused again;
//  - FileRefused: anything else, above all the disk's codes (an I/O error
//    while writing, syncing or reading, a full disk, a read-only or
//    unopenable file, no permission), a busy or locked file and a damaged
//    one. It says nothing about the row, which may be written once the file
//    takes writes; a write so refused starts a spell (see below).
enum class RowWrite { Written, RefusedForItself, FileRefused };

// The client's one access to its task database. Used on the GUI thread only:
// one connection and one reusable statement object, no lock.
//
// Table and column names are written into statement text, so every name a
// caller passes is checked against the tables of the installed schema and
// their actual columns (read when the file is opened); values are always
// bound as parameters. Status sets arrive as text of comma-separated numbers
// ("1,3") and are parsed strictly: anything but decimal numbers refuses the
// operation before a statement exists.
//
// Every task query that selects, changes or deletes rows of one user takes
// that user's tenant and user id (TENANTID and USERID, or CREATEUSERID for
// uploads) and never touches another user's rows, including the lookups by
// task id; an empty owner refuses the operation. The generic update and del
// cannot know the owner: their callers put TENANTID/USERID into the
// condition map.
//
// Transactions: transaction() and commit() mark a batch period of a transfer
// manager, which may last minutes. No SQLite transaction is held across it,
// because it would take in every unrelated write of the client (a login row,
// a settings save) and a crash would lose them with the batch. Instead each
// batch statement (addDownloadTaskBatch, updateDownloadTaskBatch,
// addUploadTaskBatch) runs in a short transaction of its own, so the file is
// synchronised once per batch, not once per row, and a crash in the middle of
// a batch leaves either the whole batch or none of it. The file is kept in
// write-ahead-log mode with full synchronisation (see useWriteAheadLog): a
// commit is on disk when it returns and costs one sync.
class database
{
public:
    database();
    ~database();
    database(const database &) = delete;
    database &operator=(const database &) = delete;

    // --- connection -----------------------------------------------------------
    // False when no file exists at path, when the driver cannot open or
    // read it as a database ("database open error."), or when the file lacks
    // one of the four tables or a column of one of them (a critical line names
    // the file and what is missing; nothing is created or altered); the
    // object stays closed.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return opened; }
    // The file opened, as an absolute path; empty when not open.
    QString path() const { return opened ? filePath : QString(); }
    QString getError() const;

    // Begin and end a batch period (see above). False when not open.
    bool transaction();
    bool commit();
    bool inBatchPeriod() const { return batchPeriod; }

    // A file that takes no writes (the file or its folder read-only, a folder
    // of another user of a shared installation, a full disk; any refusal of
    // a write that is not its row's own, see RowWrite) starts a spell:
    // a critical line naming the file and why; further refused writes of the
    // spell are only counted (the first few and every hundredth logged). A
    // spell ends at the next write that stores a change: a write that changes
    // no row writes no page, so a full disk takes it and it proves nothing. A
    // batch's COMMIT is such a write too, refused or taken as the file says.
    // Nothing is retried here: a caller whose write was refused leaves its
    // step undone, or keeps the end of a task that already ran (keptends.h).
    // Tests make SQLite refuse writes with TaskDbWriteFaults (writefaults.h).
    //
    // The user is told once per opening of the file: the handler gets its
    // text at the first spell only. A disk that flaps (full, freed, full
    // again) starts a spell at every flap; the later ones are logged, not
    // said again.
    using UnwritableHandler = std::function<void(const QString &userMessage)>;
    void setUnwritableHandler(UnwritableHandler handler) { unwritableHandler = std::move(handler); }
    bool writesRefused() const { return unwritable; }
    // How many spells of refused writes began since the file was opened.
    int spellsSinceOpen() const { return spells; }
    // Whether the file takes writes now. Outside a spell: true at once, with
    // no write. In a spell, which only a write that stores a change ends, a
    // caller that has nothing to write yet (a button that hands nothing on
    // while writes are refused) asks here: one write that leaves nothing
    // changed (the file's user version written again with its own value) is
    // tried, and when the file takes it the spell ends as at any such write.
    // A refused probe is counted in the spell like any refused write.
    bool probeWrites();
    // The text the user is told when the file at path takes no writes, why
    // being the cause in the user's words (the log keeps the system's and
    // SQLite's).
    static QString unwritableUserMessage(const QString &path, const QString &why);

    // The file takes writes again: handler is called once at the end of every
    // spell, on the GUI thread from the event loop, after the write that
    // ended the spell has returned to its caller (never from inside a
    // database call, so a handler may write and schedule freely). A spell
    // that ended and began again before the call came is not reported: its
    // own end will be. With a context, the handler is dropped when the
    // context is destroyed; without one it stays as long as the database.
    // Handlers are called in the order added.
    using WritableAgainHandler = std::function<void()>;
    void addWritableAgainHandler(WritableAgainHandler handler);
    void addWritableAgainHandler(QObject *context, WritableAgainHandler handler);

    // How the last write that did not go through was refused (see RowWrite);
    // outcomeOf turns a result of add, update or del (1, 0, -1) into a
    // RowWrite: 1 Written, 0 the last refusal, -1 (not open) FileRefused.
    RowWrite lastRefusal() const { return lastRefusalKind; }
    RowWrite outcomeOf(int result) const;
    // SQLite's answer to a refused statement, by its extended result code.
    static RowWrite refusalOf(const QSqlError &sqlError);

    // --- generic operations on the four tables ----------------------------------
    int add(const QString &table, const QMap<QString, QString> &values);
    int update(const QString &table, const QMap<QString, QString> &where, const QMap<QString, QString> &set);
    int del(const QString &table, const QMap<QString, QString> &where);
    int select(const QString &table, const QList<QString> &columns, QList<QSqlRecord> *rows);
    int select(const QString &table, const QList<QString> &columns, const QMap<QString, QString> &where, QSqlRecord *row);
    QString getStrValueByKey(const QString &table, const QString &tenantId, const QString &userId, const QString &column);
    int queryRecordCountByCondition(const QString &table, const QMap<QString, QString> &where);

    // True when table is one of the task database's tables and every name in
    // columns is one of its columns ("*" allowed when allowStar).
    bool namesAllowed(const QString &table, const QStringList &columns, bool allowStar = false) const;

    // --- download tasks (TSK_DOWNLOAD) ----------------------------------------
    int addDownloadTask(const DOWNLOAD_TASK &task);
    bool addDownloadTaskBatch(const QVariantList &ids, const QVariantList &tenantIds, const QVariantList &userIds,
                              const QVariantList &taskIds, const QVariantList &names, const QVariantList &folderResIds,
                              const QVariantList &statuses, const QVariantList &createds);
    // addDownloadTaskBatch for task ids that may be handed over again: in the
    // same transaction the owner's finished rows of every task id inserted go
    // first, so a crash or a refused row leaves either the old rows or the new
    // one, never a task id without a row. Every row's owner is tenantId and
    // userId; all or nothing.
    bool replaceDownloadTaskBatch(const QString &tenantId, const QString &userId, const QVariantList &ids,
                                  const QVariantList &taskIds, const QVariantList &names,
                                  const QVariantList &folderResIds, const QVariantList &statuses,
                                  const QVariantList &createds);
    bool updateDownloadTaskBatch(const QString &tenantId, const QString &userId, const QVariantList &taskIds,
                                 const QVariantList &statuses, const QVariantList &downloadStatuses,
                                 const QVariantList &errorInfos, const QVariantList &progresses,
                                 const QVariantList &finisheds);
    // updateDownloadTaskBatch row by row: how each row was answered (see
    // RowWrite), one entry per task id. A row SQLite refuses is noted and
    // the others are written all the same. When a row refused for itself
    // made SQLite undo the transaction as a whole, each of the other rows is
    // tried again in a transaction of its own; a file that refuses writes
    // gives every row FileRefused without a second try.
    QVector<RowWrite> updateDownloadTaskRows(const QString &tenantId, const QString &userId, const QVariantList &taskIds,
                                         const QVariantList &statuses, const QVariantList &downloadStatuses,
                                         const QVariantList &errorInfos, const QVariantList &progresses,
                                         const QVariantList &finisheds);
    // A new heap record the caller owns; null when not open, on failure or
    // when the user has no row with that task id.
    DOWNLOAD_TASK *createDownLoadTaskByTaskId(const QString &tenantId, const QString &userId, const QString &taskId);
    QList<DOWNLOAD_TASK> loadDownloadTaskByStatus(const QString &tenantId, const QString &userId, const QString &statuses);
    // Every row of the user that holds file information, whatever its status
    // (the targets its files were given).
    QList<DOWNLOAD_TASK> loadDownloadTasksWithFileInfo(const QString &tenantId, const QString &userId);

    // Makes the owner's row of taskId wait (status 0) whatever status a user
    // may start it from (waiting, admitted, paused, failed); a finished row or
    // one being deleted is left alone. 1 when the statement ran, 0 when it
    // was refused, -1 when not open; *queued says whether the row now waits
    // (false when it ran on no such row).
    int queueDownloadTask(const QString &tenantId, const QString &userId, const QString &taskId, bool *queued);

    QList<QString> loadWaitMaxDownloadTskIds(const QString &tenantId, const QString &userId);
    // The same, leaving out the task ids given (tasks whose rows are stale:
    // their ends are not stored yet).
    QList<QString> loadWaitMaxDownloadTskIdsExcept(const QString &tenantId, const QString &userId,
                                                   const QStringList &exceptTaskIds);
    QStringList loadNeedDownFileInfoTaskIds(const QString &tenantId, const QString &userId);
    QList<QString> loadDownloadTaskIdsByStatus(const QString &tenantId, const QString &userId, const QString &statuses);
    QList<QString> loadAllErrorDownloadTskIds(const QString &tenantId, const QString &userId);
    QStringList getWaittingDownloadTaskIds(const QString &tenantId, const QString &userId);
    // Only a task that writes where the asking download would is resumed by
    // it: the same folder download (none for a single file), the same
    // directory and the same sub-folder. An empty and an absent value are
    // the same.
    QString loadUnfinishedDownloadTaskIdByResIdAndName(const QString &tenantId, const QString &userId,
                                                       const QString &resourceId, const QString &name, bool isHi,
                                                       const QString &folderResId, const QString &downloadPath,
                                                       const QString &folderPath);
    int getFinishedDownLoadTaskCountByFolderId(const QString &tenantId, const QString &userId, const QString &folderResId);
    int getNotFinishedDownLoadTaskCountByTaskId(const QString &tenantId, const QString &userId, const QString &taskId);
    long loadDownloadTaskTotalCountByStatus(const QString &tenantId, const QString &userId, const QString &statuses);
    QList<DOWNLOAD_TASK> loadDownloadTaskForDragList(const QString &tenantId, const QString &userId, const QString &statuses);
    int batchUpdateDownStaskToWaitByStatus(const QString &tenantId, const QString &userId, const QString &statuses);
    int updateDownloadTaskPriority(const QString &tenantId, const QString &userId, const QString &taskId);
    int deleteDownloadTaskListByStatus(const QString &tenantId, const QString &userId, const QString &statuses);
    int deleteDownLoadTaskByTaskId(const QString &tenantId, const QString &userId, const QString &taskId);

    // --- upload tasks (TSK_UPLOAD) --------------------------------------------
    // Thirty value lists in the order of the insert's columns (ID, TYPE,
    // SCPINID, PATH, ISVASEPARATE, PARENTID, RESOURCEID, RESOURCENAME, CCID,
    // BATCHID, STATUS, FILENAME, FILEPATH, FILESIZE, UPLOADEDSIZE, TAGS,
    // METADATAINFO, TASKINFO, EXTENSIONINFO, CREATED, DOMAINTYPE,
    // TARGETFOLDERID, TENANTID, CREATEUSERID, CHUNKSIZE, LASTMODIFIED,
    // RELATIVEFOLDER, SOURCE, DOMAINID, FILENAMERULE), all of one length.
    bool addUploadTaskBatch(const QVariantList &ids, const QVariantList &types, const QVariantList &scpInIds,
                            const QVariantList &paths, const QVariantList &isVASeparates, const QVariantList &parentIds,
                            const QVariantList &resourceIds, const QVariantList &resourceNames, const QVariantList &ccids,
                            const QVariantList &batchIds, const QVariantList &statuses, const QVariantList &fileNames,
                            const QVariantList &filePaths, const QVariantList &fileSizes, const QVariantList &uploadedSizes,
                            const QVariantList &tags, const QVariantList &metadataInfos, const QVariantList &taskInfos,
                            const QVariantList &extensionInfos, const QVariantList &createds, const QVariantList &domainTypes,
                            const QVariantList &targetFolderIds, const QVariantList &tenantIds,
                            const QVariantList &createUserIds, const QVariantList &chunkSizes,
                            const QVariantList &lastModifieds, const QVariantList &relativeFolders,
                            const QVariantList &sources, const QVariantList &domainIds, const QVariantList &fileNameRules);
    int addUploadTask(const UPLOAD_TASK &task);
    // A new heap record the caller owns (it frees it with delete); null when
    // not open, on failure or when the user has no row with that id.
    UPLOAD_TASK *createUploadTaskById(const QString &tenantId, const QString &createUserId, const QString &id);
    QList<UPLOAD_TASK> loadUploadTaskByStatus(const QString &tenantId, const QString &createUserId,
                                              const QString &statuses, bool topLevelOnly, const QString &source);
    QList<UPLOAD_TASK> loadUploadTaskByParentId(const QString &tenantId, const QString &createUserId,
                                                const QString &parentId);

    QList<QString> loadStopMaxUploadTskIds(const QString &tenantId, const QString &createUserId);
    // The same, leaving out the ids given (tasks whose rows are stale: their
    // ends are not stored yet).
    QList<QString> loadStopMaxUploadTskIdsExcept(const QString &tenantId, const QString &createUserId,
                                                 const QStringList &exceptIds);
    QList<QString> loadAllErrorUploadTskIds(const QString &tenantId, const QString &createUserId);
    QList<QString> loadAllPauseAndStopUploadTskIds(const QString &tenantId, const QString &createUserId);
    QList<QString> loadUploadTskIdsByParentId(const QString &tenantId, const QString &createUserId,
                                              const QString &parentId);
    QList<QString> loadIdsByStatus(const QString &tenantId, const QString &createUserId, const QString &status,
                                   const QString &source);
    // ids: the task ids, each in single quotes, joined by commas ("'a','b'").
    QList<QJsonObject> loadUploadTaskAppoinmentInfosByTaskIds(const QString &tenantId, const QString &createUserId,
                                                              const QString &ids);
    long loadUploadTaskTotalCountByStatus(const QString &tenantId, const QString &createUserId, const QString &statuses);
    // The same count over the rows of the listed sources only ("Launcher",
    // "Import"): the transfer page counts what its lists show.
    long loadUploadTaskTotalCountByStatus(const QString &tenantId, const QString &createUserId, const QString &statuses,
                                          const QStringList &sources);
    int batchUpdateUploadStaskToStopByStatus(const QString &tenantId, const QString &createUserId,
                                             const QString &statuses);
    // The same in one statement, leaving out the rows of the ids given (and
    // the children of those ids): the rows of tasks that are in play.
    int batchUpdateUploadStaskToStopByStatus(const QString &tenantId, const QString &createUserId,
                                             const QString &statuses, const QStringList &exceptIds);
    int batchUpdateUploadTaskErrorDescToDb(const QString &tenantId, const QString &createUserId,
                                           const QStringList &ids, const QString &errorDesc);
    int updateUploadTaskPriority(const QString &tenantId, const QString &createUserId, const QString &id);
    // An appointment's destination written to each of the user's rows in ids
    // that still waits for one (STATUS 1 or 2 and no DESTFILEPATH; it becomes
    // STATUS 2) in one short transaction. Gives the ids whose row could not
    // be written (all of them when the transaction failed); each failure is
    // logged. A row that is not the user's, no longer there, or no longer
    // waiting is no failure; taken, when given, receives the ids whose row
    // took the destination.
    QStringList updateUploadTaskDestinations(const QString &tenantId, const QString &createUserId,
                                             const QStringList &ids, int isOss, int storageType,
                                             const QString &destFilePath, const QString &destUncPath,
                                             const QString &destRelativePath, QStringList *taken = nullptr);
    // Several appointments' destinations in one short transaction, each to
    // its own ids, by the same rule; the ids not written, and in taken those
    // whose row took its destination.
    struct UploadDestination
    {
        QStringList ids;
        int isOss = 0;
        int storageType = 0;
        QString destFilePath;
        QString destUncPath;
        QString destRelativePath;
    };
    QStringList updateUploadTaskDestinations(const QString &tenantId, const QString &createUserId,
                                             const QList<UploadDestination> &destinations, QStringList *taken);
    // New heap records (the caller owns them) of the user's rows among ids,
    // in the order the query gives; one statement.
    QList<UPLOAD_TASK *> createUploadTasksByIds(const QString &tenantId, const QString &createUserId,
                                                const QStringList &ids);
    // The ids, in the given order, of the user's rows among ids that still
    // wait for their destination (STATUS 1 or 2 and no DESTFILEPATH).
    QStringList uploadIdsAwaitingDestination(const QString &tenantId, const QString &createUserId,
                                             const QStringList &ids);
    int deleteTaskListByStatus(const QString &tenantId, const QString &createUserId, const QString &statuses,
                               const QString &source);
    // The user's upload tasks ids deleted together with their children (rows
    // whose PARENTID is one of them), in one statement: all of them or none.
    // 1 when it ran, 0 when it was refused (or no id was given).
    int deleteUploadTasks(const QString &tenantId, const QString &createUserId, const QStringList &ids);
    // deleteTaskListByStatus with the children of the top-level rows it
    // deletes, in one statement: all of them or none.
    int deleteUploadTasksByStatus(const QString &tenantId, const QString &createUserId, const QString &statuses,
                                  const QString &source);
    // A separated upload group's rows changed together: the parent's and then
    // each child's, in one short transaction, all or nothing. Every child's
    // change names the same columns. True when every row was written.
    struct UploadRowChange
    {
        QString id;
        QMap<QString, QString> set;
    };
    bool updateUploadTaskGroup(const QString &tenantId, const QString &createUserId, const UploadRowChange &parent,
                               const QList<UploadRowChange> &children);

private:
    void useWriteAheadLog();
    void finalizeCompiledChanges();
    // Prepares statement on the one statement object and binds values in
    // order. A failure is logged (failed) and gives false.
    bool prepareAndExec(const QString &statement, const QVariantList &values);
    // Every statement that SQLite refuses: a warning with the statement text
    // (placeholders, never the bound values) and SQLite's error text; the
    // error is kept for getError. Returns false.
    bool failed(const QString &statement, const QSqlError &sqlError);
    // An operation refused before any statement exists (unknown name, no
    // values): a warning naming the operation, the table and why; a write so
    // refused is refused for itself. Returns false.
    bool refused(const char *operation, const QString &table, const char *why);
    // A statement failed because the file takes no writes (see
    // setUnwritableHandler); and a write that stored a change, which ends a
    // spell.
    void noteWriteRefused(const QString &statement, const QSqlError &sqlError);
    void noteWriteTaken();
    // One statement over value lists of equal length (a batch step).
    struct BatchStatement
    {
        QString statement;
        QList<QVariantList> columns;
    };
    // Runs one prepared statement over value lists of equal length inside a
    // short transaction of its own; with before, that statement's rows run
    // first in the same transaction, and any of them failing undoes it all.
    // With rowWritten, a row that SQLite refuses for itself is logged and
    // noted there (false) and the batch goes on; a row refused for the file
    // ends the batch and undoes it. Every row is false when the
    // transaction as a whole failed. False when any row was not written.
    // With rowChanged, a row whose statement changed a row of the table is
    // noted there (true). With rowOutcome, how each row was answered: a row
    // undone with its transaction, or never tried, is FileRefused unless its
    // own statement was refused for itself.
    bool runBatch(const QString &statement, const QList<QVariantList> &columns, QVector<bool> *rowWritten = nullptr,
                  QVector<bool> *rowChanged = nullptr, const BatchStatement *before = nullptr,
                  QVector<RowWrite> *rowOutcome = nullptr);
    // Calls the writable-again handlers (posted by noteWriteTaken).
    void callWritableAgainHandlers();
    // Runs a statement that returns no rows: 1 when it ran, 0 when it failed.
    // With rowsChanged, how many rows it changed (0 when it failed).
    int execStatement(const QString &statement, const QVariantList &values, int *rowsChanged = nullptr);
    // Every result row, each mapped by fill(T &, const QSqlQuery &); empty on
    // failure, which is logged as failPrefix + statement + " fail" unless
    // failPrefix is null.
    template <typename T, typename Fill>
    QList<T> mapRows(const QString &statement, const QVariantList &values, const QString &failPrefix, Fill fill);
    // mapRows through SQLite itself, past the driver: fill(T &, DirectRow &)
    // reads each row's values by column name, made as the driver makes them.
    // The statement object and its current result are left alone.
    template <typename T, typename Fill>
    QList<T> mapRowsDirect(const QString &statement, const QVariantList &values, const QString &failPrefix, Fill fill);
    // The first result row mapped by fill into a new heap record the caller
    // owns; null on failure or when there is no row.
    template <typename T, typename Fill>
    T *newFromFirstRow(const QString &statement, const QVariantList &values, Fill fill);
    // The first column of every result row, as text; empty on failure.
    QList<QString> textColumn(const QString &statement, const QVariantList &values, const QString &failPrefix);
    // The first column of the first row as a whole number; 0 on failure or
    // when there is no row.
    qint64 countOf(const QString &statement, const QVariantList &values, bool *ok = nullptr);
    // countOf for a status total: logs the statement under name and warns
    // when it gave no count.
    long statusTotal(const char *name, const QString &statement, const QVariantList &values);

    // A change statement is under way (failed() tells a refused write from a
    // failed read by it).
    bool writing = false;
    struct WriteScope
    {
        explicit WriteScope(bool &flag) : flag(flag), was(flag) { flag = true; }
        ~WriteScope() { flag = was; }
        WriteScope(const WriteScope &) = delete;
        WriteScope &operator=(const WriteScope &) = delete;
        bool &flag;
        bool was;
    };
    bool opened = false;
    bool batchPeriod = false;
    QString filePath;
    bool unwritable = false;
    int refusedWrites = 0;
    // The user was told of a spell since the file was opened.
    bool userTold = false;
    // Spells since the file was opened; the one a posted writable-again
    // call was made for.
    int spells = 0;
    RowWrite lastRefusalKind = RowWrite::FileRefused;
    UnwritableHandler unwritableHandler;
    struct WritableAgain
    {
        bool hasContext = false;
        QPointer<QObject> context;
        WritableAgainHandler handler;
    };
    std::vector<WritableAgain> writableAgainHandlers;
    // The context of the posted writable-again calls: deleted with the
    // database, so no call comes after it.
    std::unique_ptr<QObject> postContext;
    QString connectionName;
    QSqlDatabase connection;
    QSqlError error;
    QSqlQuery *query = nullptr;
    QMap<QString, QStringList> allowedColumns;
    // Compiled change statements by their text (see execStatement).
    QHash<QString, sqlite3_stmt *> compiledChanges;
};
