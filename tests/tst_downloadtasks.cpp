// The download task table: the record, its inserts and batches, and every
// query of the download manager, on real SQLite files made from the shipped
// schema. Two users share each file, so every query shows that it keeps to
// its owner.

#include "dbfixture.h"
#include "launcherglobal.h"

#include <QThread>
#include <QTest>

#include <atomic>

namespace {

// Tenant and user of the owner under test. addRow falls back to them, so a row written without an
// owner belongs to t1/u1.
const QString T1 = QStringLiteral("t1");
const QString U1 = QStringLiteral("u1");

// Inserts one TSK_DOWNLOAD row: root row of t1/u1 in status 0 unless the
// map says otherwise. A key mapped to an invalid QVariant stores NULL.
void addRow(const RawDb &raw, QVariantMap row)
{
    // With no TASKID given the row becomes a root row, one whose TASKID equals its ID. Tests that
    // need a server application row pass a TASKID that differs.
    if (!row.contains(QStringLiteral("TASKID")))
        row.insert(QStringLiteral("TASKID"), row.value(QStringLiteral("ID")));
    const QVariantMap defaults = {{"TENANTID", T1}, {"USERID", U1}, {"STATUS", 0}, {"CREATED", "2024-01-01 00:00:00"}};
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        // The test is on the key, not the value: a key holding an invalid QVariant counts as
        // present, so the default does not replace it and NULL reaches the table.
        if (!row.contains(it.key()))
            row.insert(it.key(), it.value());
    }
    // One placeholder per column. keys() and values() of a QMap both come in key order, so the
    // third name and the third bound value belong together.
    QStringList marks;
    for (int i = 0; i < row.size(); ++i)
        marks << QStringLiteral("?");
    QString error;
    const bool ok = raw.exec(QStringLiteral("insert into TSK_DOWNLOAD(") + row.keys().join(',') + QStringLiteral(") values(")
                                 + marks.join(',') + QLatin1Char(')'),
                             row.values(), &error);
    // qFatal ends the whole run. A missing row would otherwise surface later as a wrong query
    // result, far from its cause.
    if (!ok)
        qFatal("test row not inserted: %s", qPrintable(error));
}

// QCOMPARE wants the same type on both sides, so a query result of type QList<QString> is turned
// into the QStringList the expectations are written in.
QStringList ids(const QList<QString> &list)
{
    return QStringList(list);
}

// Pads the minute to two digits, so that text order equals time order: created(7) gives 10:07:00,
// which sorts before 10:12:00. Every such value is later than addRow's default of midnight on the
// same day.
QString created(int minute)
{
    return QStringLiteral("2024-01-01 10:%1:00").arg(minute, 2, 10, QLatin1Char('0'));
}

// Rows of three owners: the user under test (t1/u1), another user of the
// same tenant (t1/u2) and the same user id under another tenant (t2/u1).
// Each gets the same statuses, folder and resource, so any query that does
// not keep to its owner returns or changes the others' rows.
void addThreeOwners(const RawDb &raw)
{
    // Seven rows per owner, 21 in all: roots s0 to s5, named after their status, and one
    // application row. Several tests rely on these numbers, so a row added here changes their
    // expected counts.
    const QList<QPair<QString, QString>> owners = {{T1, U1}, {T1, QStringLiteral("u2")}, {QStringLiteral("t2"), U1}};
    // Runs on across the owners, so no two rows share a CREATED. Within one owner a higher status
    // is also newer, and the application row is the newest.
    int n = 0;
    for (const auto &owner : owners) {
        const QString tag = owner.first + owner.second;
        for (int status = 0; status <= 5; ++status) {
            // TASKID is left out, which makes these root rows. LOW_PATH and DOWNLOADPATH stay
            // unset, and only the status 0 row has file information, so it is ready to wait while
            // the status 1 row still needs its information.
            addRow(raw, {{"ID", tag + "-s" + QString::number(status)},
                         {"TENANTID", owner.first},
                         {"USERID", owner.second},
                         {"STATUS", status},
                         {"FOLDERRESID", "folder"},
                         {"RESOURCEID", "res"},
                         {"NAME", "clip.mp4"},
                         {"HI_PATH", "/hi"},
                         {"TASKFILEINFO", status == 0 ? QVariant("[{}]") : QVariant()},
                         {"CREATED", created(n++)}});
        }
        // A server application row sharing its TASKID across users.
        addRow(raw, {{"ID", tag + "-app"}, {"TASKID", "server-task"}, {"TENANTID", owner.first},
                     {"USERID", owner.second}, {"STATUS", 0}, {"CREATED", created(n++)}});
    }
}

} // namespace

// Qt Test runs the private slots as tests and calls init and cleanup around each test and each
// data row, so no row of one case reaches the next. A slot ending in _data supplies the table for
// the slot of the same name. The tests act through file->db and look at the result through raw, a
// second way into the same file, so a fault in a query cannot hide itself.
class TestDownloadTasks : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void recordDefaults();
    void recordCopyTakesEveryField();
    void recordSharedFieldsUnderConcurrentWrites();
    void workQueueLookup();

    void notOpenedResults();
    void emptyOwnerIsRefused();

    void addDownloadTaskRoundTrip();
    void addDownloadTaskBatch_data();
    void addDownloadTaskBatch();
    void updateDownloadTaskBatchKeepsToOwner();
    void createByTaskIdTakesUnfinishedRowOfOwner();

    void loadByStatusOrderAndLimit_data();
    void loadByStatusOrderAndLimit();
    void loadByStatusLeavesUnreadColumnsEmpty();

    void waitingOrder_data();
    void waitingOrder();
    void waitingLimit_data();
    void waitingLimit();
    void needFileInfo();
    void idListsByStatusAndErrors();
    void unfinishedByResourceAndName_data();
    void unfinishedByResourceAndName();
    void counts();
    void dragList();
    void resetToWaitAndPriority();
    void deletes();

    void everyQueryKeepsToItsOwner_data();
    void everyQueryKeepsToItsOwner();
    void hostileStatusListsAreRefused_data();
    void hostileStatusListsAreRefused();

private:
    // Declared before raw because raw is opened on this object's path. Members are destroyed in
    // reverse order, so raw also goes first if cleanup did not run.
    std::unique_ptr<TaskDbFile> file;
    std::unique_ptr<RawDb> raw;
};

// Builds a new database file for the coming case. If the check fails here, Qt Test skips the test
// function instead of running it on a missing database.
void TestDownloadTasks::init()
{
    file = std::make_unique<TaskDbFile>();
    QVERIFY(file->ok());
    raw = std::make_unique<RawDb>(file->path);
    // A process-wide setting that waitingLimit overwrites. Setting it again before each case keeps
    // the other tests independent of the order they run in.
    launcher::maxDownloadTaskCount = 12;
}

// Releases the raw connection before the file object it was opened from.
void TestDownloadTasks::cleanup()
{
    raw.reset();
    file.reset();
}

// Pins what a record holds before anything is loaded into it. Queries that read only part of the
// columns leave these values in the rest, so a changed default would show up in their results too.
void TestDownloadTasks::recordDefaults()
{
    const DOWNLOAD_TASK t;
    // Status and file size start at 1, not 0. The casts read a plain number out of the shared
    // fields, since QCOMPARE needs equal types on both sides.
    QCOMPARE(int(t.status), 1);
    QCOMPARE(t.fileSize, qint64(1));
    QCOMPARE(qint64(t.progress), qint64(0));
    QCOMPARE(t.copyBlockSize, 1024);
    QCOMPARE(t.totalCount, 0);
    QCOMPARE(t.downloadStatus, 0);
    QCOMPARE(t.downPart, 0);
    QCOMPARE(t.fileInfoRetryCount, 0);
    QCOMPARE(int(t.errorType), 0);
    QCOMPARE(qint64(t.actualTotalFileSize), qint64(0));
    QVERIFY(t.files.isEmpty());
    // The two texts shared between threads are read through load(), which returns a plain QString
    // that fits in the list with the others.
    for (const QString &text : {t.id, t.tenantId, t.userId, t.folderResId, t.taskId, t.resourceId, t.favId, t.created,
                                t.finished, t.errorInfo.load(), t.requestId, t.taskFileInfo, t.name, t.hiPath, t.lowPath,
                                t.folderPath, t.downloadPath, t.speed.load()})
        QVERIFY(text.isEmpty());
}

// Checks the copy constructor and the assignment side by side. The values set here all differ from
// the defaults, so a field that one of the two skipped would show its default instead.
void TestDownloadTasks::recordCopyTakesEveryField()
{
    DOWNLOAD_TASK t;
    t.id = "i";
    t.taskId = "k";
    t.status = 3;
    t.progress = 77;
    t.fileSize = 99;
    t.errorInfo = QStringLiteral("网络错误");
    t.speed = QStringLiteral("1.5 MB/s");
    t.errorType = 6;
    t.actualTotalFileSize = 123;
    t.copyBlockSize = 4096;
    t.files = QJsonArray{1, 2};
    DOWNLOAD_TASK copy(t);
    DOWNLOAD_TASK assigned;
    assigned = t;
    // Both results go through the same checks, so a field added to the test is compared for
    // construction and assignment alike.
    for (const DOWNLOAD_TASK *c : {&copy, &assigned}) {
        QCOMPARE(c->id, QStringLiteral("i"));
        QCOMPARE(c->taskId, QStringLiteral("k"));
        QCOMPARE(int(c->status), 3);
        QCOMPARE(qint64(c->progress), qint64(77));
        QCOMPARE(c->fileSize, qint64(99));
        QCOMPARE(c->errorInfo.load(), QStringLiteral("网络错误"));
        QCOMPARE(c->speed.load(), QStringLiteral("1.5 MB/s"));
        QCOMPARE(int(c->errorType), 6);
        QCOMPARE(qint64(c->actualTotalFileSize), qint64(123));
        QCOMPARE(c->copyBlockSize, 4096);
        QCOMPARE(c->files.size(), 2);
    }
    // Copies are independent.
    copy.status = 5;
    copy.speed = QStringLiteral("0 B/s");
    QCOMPARE(int(t.status), 3);
    QCOMPARE(t.speed.load(), QStringLiteral("1.5 MB/s"));
}

void TestDownloadTasks::recordSharedFieldsUnderConcurrentWrites()
{
    // A worker writes the shared fields while the GUI thread reads and copies
    // the record. Texts are written under their lock, numbers atomically: a
    // reader only ever sees values that were written whole.
    DOWNLOAD_TASK task;
    // The texts differ in length, and the second is long enough to need other storage. A read that
    // mixed two of them would give a text that is not in this list.
    const QStringList speeds = {QStringLiteral("512 B/s"), QStringLiteral("1.5 KB/s with a longer text to reallocate"),
                                QStringLiteral("10.0 MB/s")};
    // Set before the worker starts, because the reader may look before the first write and accepts
    // nothing outside the list.
    task.speed = speeds.first();
    task.errorInfo = speeds.first();
    std::atomic<bool> done{false};
    // The lambda holds references to locals of this function, so the function must not return
    // while the worker runs.
    QThread *worker = QThread::create([&] {
        for (int i = 1; i <= 200000; ++i) {
            task.progress = i;
            task.actualTotalFileSize = qint64(i) * 2;
            task.status = 3;
            // The two texts are always different entries: for i = 1 speed takes entry 1 and
            // errorInfo entry 2, for i = 2 they take entries 2 and 0.
            task.speed = speeds.at(i % speeds.size());
            task.errorInfo = speeds.at((i + 1) % speeds.size());
        }
        // Raised after the last write, so a reader that sees it knows that the loop is over.
        done = true;
    });
    worker->start();
    qint64 lastProgress = 0;
    int reads = 0;
    // Failures are counted rather than checked inside the loop. A failing QVERIFY returns at once
    // and would leave the worker writing to locals that no longer exist.
    int badReads = 0;
    // Reads on until the worker has finished, and at least 1000 times, so that a worker that ends
    // quickly does not leave the test with almost no reads.
    while (!done || reads < 1000) {
        const DOWNLOAD_TASK copy(task);
        // Tests one text through a copied record and the other directly on the shared one, which
        // covers both ways of reading.
        if (!speeds.contains(copy.speed.load()) || !speeds.contains(task.errorInfo.load()))
            ++badReads;
        // The worker only counts upwards, so a value below the previous one was never a valid
        // state at this moment.
        const qint64 progress = task.progress;
        if (progress < lastProgress)
            ++badReads;
        lastProgress = progress;
        ++reads;
    }
    // Waits up to a minute for the thread to end before deleting it. QThread::create leaves the
    // object to its caller, and a QThread must not be destroyed while it is running.
    QVERIFY(worker->wait(60000));
    delete worker;
    QCOMPARE(badReads, 0);
    // With the worker gone the last write must be visible: 200000, the end of its loop.
    QCOMPARE(qint64(task.progress), qint64(200000));
}

// Looks up tasks by row id in the shared work queue. The queue holds plain pointers, here to two
// local records.
void TestDownloadTasks::workQueueLookup()
{
    DOWNLOAD_TASK root;
    // A root task has one value for both ids. The second record has two different ones, which is
    // what tells a lookup by id from a lookup by taskId.
    root.id = root.taskId = "root";
    DOWNLOAD_TASK app;
    app.id = "row-id";
    app.taskId = "server-task";
    {
        // The inner block limits the lock to the change of the queue. It is released before the
        // lookups below are called.
        QMutexLocker locker(&launcher::downTaskQueueMutex);
        // The null entry comes first, so each lookup has to step over it before it can reach a
        // real task.
        launcher::downTaskWorkQueue = {nullptr, &root, &app};
    }
    QVERIFY(launcher::downloadTaskInWorkQueue("root"));
    QVERIFY(launcher::downloadTaskInWorkQueue("row-id"));
    QVERIFY(!launcher::downloadTaskInWorkQueue("server-task")); // the row id is the key
    QVERIFY(!launcher::downloadTaskInWorkQueue(""));
    QMutexLocker locker(&launcher::downTaskQueueMutex);
    // Emptied before the function returns, because the queue outlives the two local records its
    // pointers refer to.
    launcher::downTaskWorkQueue.clear();
}

// Calls the interface on a database object that was never opened. Lists come back empty, pointers
// null, counts 0 and batch calls false, so callers need no check of their own before asking.
void TestDownloadTasks::notOpenedResults()
{
    database db;
    // -1 stands for a database that is not open. It differs from the 0 that an open one returns
    // for a row it could not insert, and from 1 for success.
    QCOMPARE(db.addDownloadTask(DOWNLOAD_TASK()), -1);
    QVERIFY(!db.addDownloadTaskBatch({"a"}, {T1}, {U1}, {"a"}, {"a"}, {""}, {QVariant(0)}, {"x"}));
    QVERIFY(!db.updateDownloadTaskBatch(T1, U1, {"a"}, {QVariant(5)}, {QVariant(0)}, {""}, {QVariant(1)}, {"x"}));
    QCOMPARE(db.createDownLoadTaskByTaskId(T1, U1, "a"), nullptr);
    QVERIFY(db.loadDownloadTaskByStatus(T1, U1, "0").isEmpty());
    QVERIFY(db.loadWaitMaxDownloadTskIds(T1, U1).isEmpty());
    QVERIFY(db.loadNeedDownFileInfoTaskIds(T1, U1).isEmpty());
    QVERIFY(db.loadDownloadTaskIdsByStatus(T1, U1, "0").isEmpty());
    QVERIFY(db.loadAllErrorDownloadTskIds(T1, U1).isEmpty());
    QVERIFY(db.getWaittingDownloadTaskIds(T1, U1).isEmpty());
    QCOMPARE(db.loadUnfinishedDownloadTaskIdByResIdAndName(T1, U1, "r", "n", true, "", "/d", ""), QString());
    QCOMPARE(db.getFinishedDownLoadTaskCountByFolderId(T1, U1, "f"), 0);
    QCOMPARE(db.getNotFinishedDownLoadTaskCountByTaskId(T1, U1, "a"), 0);
    QCOMPARE(db.loadDownloadTaskTotalCountByStatus(T1, U1, "0"), 0L);
    QVERIFY(db.loadDownloadTaskForDragList(T1, U1, "0").isEmpty());
    // Unlike the priority and delete calls around it, this one reports 0 rather than -1 when the
    // database is not open.
    QCOMPARE(db.batchUpdateDownStaskToWaitByStatus(T1, U1, "1,3"), 0);
    QCOMPARE(db.updateDownloadTaskPriority(T1, U1, "a"), -1);
    QCOMPARE(db.deleteDownloadTaskListByStatus(T1, U1, "5"), -1);
    QCOMPARE(db.deleteDownLoadTaskByTaskId(T1, U1, "a"), -1);
}

void TestDownloadTasks::emptyOwnerIsRefused()
{
    // Logged out (no tenant or user): nothing is selected, changed or deleted,
    // not even rows whose owner columns are empty too.
    addRow(*raw, {{"ID", "orphan"}, {"TENANTID", ""}, {"USERID", ""}, {"STATUS", 5}});
    // A row with a proper owner, so that the cases with only a tenant or only a user would have
    // something to hit if one half of the owner were enough.
    addRow(*raw, {{"ID", "mine"}, {"STATUS", 5}});
    database &db = file->db;
    // Both parts missing, then each part missing alone. A single empty part is enough for the
    // refusal.
    for (const auto &owner : QList<QPair<QString, QString>>{{"", ""}, {T1, ""}, {"", U1}}) {
        QVERIFY(db.loadDownloadTaskByStatus(owner.first, owner.second, "5").isEmpty());
        QVERIFY(db.loadDownloadTaskIdsByStatus(owner.first, owner.second, "5").isEmpty());
        QCOMPARE(db.createDownLoadTaskByTaskId(owner.first, owner.second, "orphan"), nullptr);
        // 0 and not -1: the database is open, and the call is turned down because of its owner.
        QCOMPARE(db.deleteDownloadTaskListByStatus(owner.first, owner.second, "5"), 0);
        QCOMPARE(db.updateDownloadTaskPriority(owner.first, owner.second, "orphan"), 0);
        QCOMPARE(db.deleteDownLoadTaskByTaskId(owner.first, owner.second, "orphan"), 0);
    }
    QCOMPARE(raw->count("TSK_DOWNLOAD"), 2);
    // New rows have priority 0, so a sum of 0 shows that no row was raised by the refused priority
    // calls.
    QCOMPARE(raw->value("select sum(PRIORITY) from TSK_DOWNLOAD").toInt(), 0);
}

// Writes a record with its stored fields filled and reads it back through
// createDownLoadTaskByTaskId, which loads the full row. A column bound in the wrong place would
// come back in another field.
void TestDownloadTasks::addDownloadTaskRoundTrip()
{
    DOWNLOAD_TASK t;
    t.id = t.taskId = QStringLiteral("0b1c6f2e-3c1d-4b5e-9f00-000000000001");
    t.tenantId = T1;
    t.userId = U1;
    // A quote, a semicolon and comment dashes come back unchanged only if the value is bound as
    // data and does not become part of the statement text.
    t.folderResId = "folder'; --";
    t.totalCount = 7;
    t.status = 0;
    t.downloadStatus = 102;
    // Sizes above the 32-bit range. Cut to 32 bits, 5000000000 would come back as 705032704.
    t.fileSize = 5000000000LL;
    t.progress = 4000000000LL;
    t.resourceId = "res";
    t.favId = "fav";
    t.created = "2024-05-06 07:08:09";
    t.finished = "2024-05-06 08:00:00";
    t.errorInfo = QStringLiteral("下载失败");
    t.requestId = "req";
    t.taskFileInfo = "[{\"a\":1}]";
    t.name = "clip.mp4";
    t.hiPath = "/hi";
    t.lowPath = "/low";
    t.folderPath = "a/b";
    t.downPart = 1;
    t.downloadPath = "/home/x/Downloads";
    t.speed = QStringLiteral("9 MB/s"); // run-time: never stored
    QCOMPARE(file->db.addDownloadTask(t), 1);
    QCOMPARE(raw->value("select PRIORITY from TSK_DOWNLOAD").toInt(), 0);
    // SQLite keeps a type per value, so a number bound as text could be stored as text. Checking
    // the stored types shows that later comparisons by size or status work on numbers.
    QCOMPARE(raw->value("select typeof(FILESIZE)||typeof(STATUS) from TSK_DOWNLOAD").toString(), QStringLiteral("integerinteger"));

    // The call returns a plain pointer to a new record that the caller must delete, hence the
    // unique_ptr here and in the other tests.
    std::unique_ptr<DOWNLOAD_TASK> back(file->db.createDownLoadTaskByTaskId(T1, U1, t.taskId));
    QVERIFY(back);
    QCOMPARE(back->id, t.id);
    QCOMPARE(back->tenantId, t.tenantId);
    QCOMPARE(back->userId, t.userId);
    QCOMPARE(back->folderResId, t.folderResId);
    QCOMPARE(back->totalCount, 7);
    QCOMPARE(back->taskId, t.taskId);
    QCOMPARE(int(back->status), 0);
    QCOMPARE(back->downloadStatus, 102);
    QCOMPARE(back->fileSize, 5000000000LL);
    QCOMPARE(qint64(back->progress), 4000000000LL);
    QCOMPARE(back->resourceId, t.resourceId);
    QCOMPARE(back->favId, t.favId);
    QCOMPARE(back->created, t.created);
    QCOMPARE(back->finished, t.finished);
    QCOMPARE(back->errorInfo.load(), t.errorInfo.load());
    QCOMPARE(back->requestId, t.requestId);
    QCOMPARE(back->taskFileInfo, t.taskFileInfo);
    QCOMPARE(back->name, t.name);
    QCOMPARE(back->hiPath, t.hiPath);
    QCOMPARE(back->lowPath, t.lowPath);
    QCOMPARE(back->folderPath, t.folderPath);
    QCOMPARE(back->downPart, 1);
    QCOMPARE(back->downloadPath, t.downloadPath);
    // The record went in with 9 MB/s and comes back with an empty speed.
    QCOMPARE(back->speed.load(), QString());
    QCOMPARE(back->copyBlockSize, 1024);

    // The same row id twice fails.
    QCOMPARE(file->db.addDownloadTask(t), 0);
}

// shortList is the index of the argument list that loses its last entry, or -1 to leave them all
// equal in length. stored is the number of rows expected in the table afterwards.
void TestDownloadTasks::addDownloadTaskBatch_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("shortList");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<int>("stored");
    QTest::newRow("three rows") << 3 << -1 << true << 3;
    // An empty batch counts as success: there is nothing to write and nothing failed.
    QTest::newRow("no rows") << 0 << -1 << true << 0;
    // List 4 has two entries against three in the others. The call fails before any row is kept,
    // including the two that would have been complete.
    QTest::newRow("one list shorter: nothing written") << 3 << 4 << false << 0;
}

void TestDownloadTasks::addDownloadTaskBatch()
{
    QFETCH(int, rows);
    QFETCH(int, shortList);
    QFETCH(bool, expected);
    QFETCH(int, stored);
    // The lists stand in the order of the call's arguments. Entries 3 and 4 both receive the
    // server id, which is why the query below finds NAME equal to TASKID while ID differs.
    QVector<QVariantList> lists(8);
    for (int i = 0; i < rows; ++i) {
        const QString id = QStringLiteral("id-%1").arg(i);
        const QString task = QStringLiteral("server-%1").arg(i);
        lists[0] << id;
        lists[1] << T1;
        lists[2] << U1;
        lists[3] << task;
        lists[4] << task;
        lists[5] << QString();
        lists[6] << 0;
        lists[7] << created(i);
    }
    if (shortList >= 0)
        lists[shortList].removeLast();
    QCOMPARE(file->db.addDownloadTaskBatch(lists[0], lists[1], lists[2], lists[3], lists[4], lists[5], lists[6], lists[7]),
             expected);
    // Checked after failure as well: a rejected batch must leave the table empty, not partly
    // filled.
    QCOMPARE(raw->count("TSK_DOWNLOAD"), qint64(stored));
    if (stored) {
        // Columns not named keep their defaults; no file information yet.
        QCOMPARE(raw->value("select count(*) from TSK_DOWNLOAD where PRIORITY=0 and PROGRESS=0 and TASKFILEINFO is null "
                            "and ID<>TASKID and NAME=TASKID")
                     .toInt(),
                 stored);
        // Freshly batched rows have status 0 and no file information, so they turn up at once in
        // the list of tasks whose information must still be fetched.
        QCOMPARE(ids(file->db.loadNeedDownFileInfoTaskIds(T1, U1)).size(), stored);
    }
}

void TestDownloadTasks::updateDownloadTaskBatchKeepsToOwner()
{
    addThreeOwners(*raw);
    // The same server task id exists for three owners; only u1's row changes.
    QVERIFY(file->db.updateDownloadTaskBatch(T1, U1, {"server-task", "t1u1-s0"}, {QVariant(5), QVariant(4)},
                                             {QVariant(0), QVariant(101)}, {"", "失败"},
                                             {QVariant(qint64(6000000000LL)), QVariant(10)},
                                             {"2024-02-02 02:02:02", "2024-02-02 02:02:03"}));
    // ifnull is needed because joining NULL with || makes the whole text NULL, and the rows of the
    // other two owners have no FINISHED value.
    QCOMPARE(raw->texts("select ID||':'||STATUS||':'||PROGRESS||':'||ifnull(FINISHED,'') from TSK_DOWNLOAD "
                        "where TASKID='server-task' order by ID"),
             QStringList({"t1u1-app:5:6000000000:2024-02-02 02:02:02", "t1u2-app:0:0:", "t2u1-app:0:0:"}));
    // The three columns run together: status 4, download status 101 and the error text give
    // 4101失败. This shows that the second entry of each list went to the second task.
    QCOMPARE(raw->texts("select STATUS||DOWNLOADSTATUS||ERRORINFO from TSK_DOWNLOAD where ID='t1u1-s0'"),
             QStringList({"4101失败"}));
    // Two ids against one entry in the other lists: lists of unequal length are refused here as
    // they are for the batch insert.
    QVERIFY(!file->db.updateDownloadTaskBatch(T1, U1, {"a", "b"}, {QVariant(5)}, {QVariant(0)}, {""}, {QVariant(0)}, {""}));
}

// Several rows may share one task id. Rows with status 5 are passed over, and of the rest the one
// with the latest CREATED is returned.
void TestDownloadTasks::createByTaskIdTakesUnfinishedRowOfOwner()
{
    // A task id downloaded again after it finished: the new row is the task.
    addRow(*raw, {{"ID", "done"}, {"TASKID", "k"}, {"STATUS", 5}, {"CREATED", "2024-03-01 00:00:00"}});
    // Of the three rows, "done" is the newest but has status 5. That leaves January against
    // February, so "newer" is taken although its status is 4 and the older row's is 0.
    addRow(*raw, {{"ID", "older"}, {"TASKID", "k"}, {"CREATED", "2024-01-01 00:00:00"}});
    addRow(*raw, {{"ID", "newer"}, {"TASKID", "k"}, {"STATUS", 4}, {"CREATED", "2024-02-01 00:00:00"}});
    addRow(*raw, {{"ID", "other"}, {"TASKID", "k2"}, {"USERID", "u2"}});
    std::unique_ptr<DOWNLOAD_TASK> t(file->db.createDownLoadTaskByTaskId(T1, U1, "k"));
    QVERIFY(t);
    QCOMPARE(t->id, QStringLiteral("newer"));
    QCOMPARE(file->db.createDownLoadTaskByTaskId(T1, U1, "missing"), nullptr);
    QCOMPARE(file->db.createDownLoadTaskByTaskId(T1, U1, "k2"), nullptr);
    // The same id asked for by its real owner is found, so the null result above came from the
    // owner and not from a missing row.
    std::unique_ptr<DOWNLOAD_TASK> theirs(file->db.createDownLoadTaskByTaskId(T1, "u2", "k2"));
    QVERIFY(theirs);
}

// There are 510 rows on each side because the lists other than the plain finished one stop at 500;
// a smaller number could not show the limit.
void TestDownloadTasks::loadByStatusOrderAndLimit_data()
{
    QTest::addColumn<QString>("statuses");
    QTest::addColumn<int>("expectedCount");
    QTest::addColumn<QString>("expectedFirst");
    // 510 finished rows with rising FINISHED and 510 unfinished rows.
    QTest::newRow("finished list: newest finish first, no limit") << "5" << 510 << "f509";
    // 102 rows per status, numbered 0 to 101, so the first is the newest row of status 4. The 500
    // limit drops ten rows of status 0 from the end.
    QTest::newRow("running list: status desc, newest first, 500") << "0,1,2,3,4" << 500 << "u4-101";
    // 510 finished rows and 102 of status 4 match, 612 together. Only the text "5" alone selects
    // the unlimited finished list, so this mix is cut to 500.
    QTest::newRow("4,5 is not the finished list") << "4,5" << 500 << "f509";
}

void TestDownloadTasks::loadByStatusOrderAndLimit()
{
    QFETCH(QString, statuses);
    QFETCH(int, expectedCount);
    QFETCH(QString, expectedFirst);
    // One transaction around 1020 inserts. Without it SQLite would commit each row to disk
    // separately, which is slow, and file->db would not be reading one finished state.
    QVERIFY(raw->exec("begin"));
    for (int i = 0; i < 510; ++i) {
        // All finished rows share one CREATED, so the order of the finished list can come from
        // FINISHED alone. For i = 509 that is 08:29, the latest time.
        addRow(*raw, {{"ID", QStringLiteral("f%1").arg(i)}, {"STATUS", 5},
                      {"FINISHED", QStringLiteral("2024-03-01 %1:%2:00").arg(i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'))},
                      {"CREATED", QStringLiteral("2023-01-01 00:00:00")}});
        // i % 5 is the status and i / 5 the number within it: i = 509 gives u4-101, created at
        // 01:41.
        const int status = i % 5;
        addRow(*raw, {{"ID", QStringLiteral("u%1-%2").arg(status).arg(i / 5)}, {"STATUS", status},
                      {"CREATED", QStringLiteral("2024-01-01 %1:%2:00").arg(i / 5 / 60, 2, 10, QLatin1Char('0')).arg(i / 5 % 60, 2, 10, QLatin1Char('0'))}});
    }
    QVERIFY(raw->exec("commit"));
    const QList<DOWNLOAD_TASK> list = file->db.loadDownloadTaskByStatus(T1, U1, statuses);
    QCOMPARE(list.size(), expectedCount);
    // The finished rows tie on CREATED, so which of them leads is not fixed. Just the status of
    // the first row is checked, and expectedFirst goes unused for this case.
    if (statuses == QLatin1String("4,5")) {
        // The status ordering and its limit rule: 500 of the 612 rows.
        QCOMPARE(int(list.first().status), 5);
        return;
    }
    QCOMPARE(list.first().id, expectedFirst);
    // Compares each row with its predecessor, which proves the order of the whole list. The
    // zero-padded times make the text comparison a comparison of time.
    for (int i = 1; i < list.size(); ++i) {
        if (statuses == QLatin1String("5")) {
            QVERIFY(list.at(i - 1).finished >= list.at(i).finished);
        } else {
            QVERIFY(list.at(i - 1).status >= list.at(i).status);
            // CREATED decides only between rows of equal status. Across a change of status it may
            // rise again.
            if (list.at(i - 1).status == list.at(i).status)
                QVERIFY(list.at(i - 1).created >= list.at(i).created);
        }
    }
}

// The list query reads a subset of the columns; a field it does not read keeps the default of a
// new record. Code that needs the source paths, the target directory, the total count or downPart
// has to load the task by its id.
void TestDownloadTasks::loadByStatusLeavesUnreadColumnsEmpty()
{
    // Each unread column holds a value that differs from its default, so reading it by mistake
    // would be noticed.
    addRow(*raw, {{"ID", "a"}, {"HI_PATH", "/hi"}, {"LOW_PATH", "/low"}, {"DOWNLOADPATH", "/d"}, {"TOTALCOUNT", 9},
                  {"DOWNPART", 1}, {"FOLDERPATH", "p"}, {"TASKFILEINFO", "[]"}, {"FILESIZE", 10}, {"PROGRESS", 4}});
    const QList<DOWNLOAD_TASK> list = file->db.loadDownloadTaskByStatus(T1, U1, "0");
    QCOMPARE(list.size(), 1);
    const DOWNLOAD_TASK &t = list.first();
    QCOMPARE(t.hiPath, QString());
    QCOMPARE(t.lowPath, QString());
    QCOMPARE(t.downloadPath, QString());
    QCOMPARE(t.totalCount, 0);
    QCOMPARE(t.downPart, 0);
    QCOMPARE(t.folderPath, QStringLiteral("p"));
    QCOMPARE(t.taskFileInfo, QStringLiteral("[]"));
    QCOMPARE(t.fileSize, qint64(10));
    QCOMPARE(qint64(t.progress), qint64(4));
    // The same row loaded on its own has these values, so they were in the table and the list
    // query left them out.
    std::unique_ptr<DOWNLOAD_TASK> full(file->db.createDownLoadTaskByTaskId(T1, U1, "a"));
    QCOMPARE(full->hiPath, QStringLiteral("/hi"));
    QCOMPARE(full->totalCount, 9);
    QCOMPARE(full->downPart, 1);
}

// The cases pin the sort keys one after another: file information present, then higher priority,
// then smaller size, then earlier creation. Each case makes a less important key, or the JSON
// text, point the other way.
void TestDownloadTasks::waitingOrder_data()
{
    QTest::addColumn<QVariantList>("rows");
    QTest::addColumn<QStringList>("expected");
    const QVariant none;
    // Builds one waiting row as a map for addRow. Status and owner are not named, so it gets
    // status 0 and t1/u1.
    const auto row = [](const QString &id, const QVariant &info, int priority, qint64 size, int minute) {
        return QVariant(QVariantMap{{"ID", id}, {"TASKFILEINFO", info}, {"PRIORITY", priority}, {"FILESIZE", size},
                                    {"CREATED", created(minute)}});
    };
    // B is older and has priority 5, yet A comes first: a task without file information cannot be
    // started ahead of one that has it.
    QTest::newRow("file information first, even against a higher priority")
        << QVariantList{row("B", none, 5, 1, 0), row("A", "[{\"x\":1}]", 0, 1, 1)} << QStringList{"A", "B"};
    // The two JSON texts differ in their first key, so an order that compared the texts instead of
    // just their presence could put A first.
    QTest::newRow("with file information, priority decides, not the JSON text")
        << QVariantList{row("A", "[{\"z\":1}]", 0, 1, 0), row("B", "[{\"a\":1}]", 1, 1, 1)} << QStringList{"B", "A"};
    QTest::newRow("equal priority: smaller first, whatever the JSON text")
        << QVariantList{row("A", "[{\"z\":1}]", 0, 500, 0), row("B", "[{\"a\":1}]", 0, 20, 1)} << QStringList{"B", "A"};
    QTest::newRow("equal size: older first")
        << QVariantList{row("A", "[2]", 0, 7, 5), row("B", "[1]", 0, 7, 3)} << QStringList{"B", "A"};
    // C leads as the only row with information. If NULL and empty text were two groups, priority
    // could not decide between A and B; in one group, B's 1 beats A's 0.
    QTest::newRow("empty and null information are both not arrived")
        << QVariantList{row("A", none, 0, 1, 0), row("B", "", 1, 1, 1), row("C", "[1]", 0, 1, 2)}
        << QStringList{"C", "B", "A"};
    // Compared as text, "9" is greater than "10" and A would lead.
    QTest::newRow("priority compares as a number")
        << QVariantList{row("A", "[1]", 9, 1, 0), row("B", "[1]", 10, 1, 1)} << QStringList{"B", "A"};
    // Compared as text, "10000000000" sorts before "9" and B would lead. The value also exceeds 32
    // bits.
    QTest::newRow("size compares as a number")
        << QVariantList{row("A", "[1]", 0, 9, 0), row("B", "[1]", 0, 10000000000LL, 1)} << QStringList{"A", "B"};
}

void TestDownloadTasks::waitingOrder()
{
    QFETCH(QVariantList, rows);
    QFETCH(QStringList, expected);
    for (const QVariant &r : rows)
        addRow(*raw, r.toMap());
    // Rows that never wait: another status, another user.
    addRow(*raw, {{"ID", "running"}, {"STATUS", 3}, {"TASKFILEINFO", "[1]"}, {"PRIORITY", 99}});
    // Like the running row it has priority 99 and file information, so if the status or owner
    // condition were missing it would appear at the very front.
    addRow(*raw, {{"ID", "theirs"}, {"USERID", "u2"}, {"TASKFILEINFO", "[1]"}, {"PRIORITY", 99}});
    QCOMPARE(ids(file->db.loadWaitMaxDownloadTskIds(T1, U1)), expected);

    // Raising the last task's priority far enough moves it ahead of every
    // task of its group (those with the same file-information state).
    const QString last = expected.last();
    // Twelve steps are enough because the highest priority in the table of cases is 10: even a
    // task starting at 0 ends above it. In the case of 9 against 10 the last task reaches 21.
    for (int i = 0; i < 12; ++i)
        QCOMPARE(file->db.updateDownloadTaskPriority(T1, U1, last), 1);
    const QStringList raised = ids(file->db.loadWaitMaxDownloadTskIds(T1, U1));
    // Priority works only inside a group, so the expected position depends on whether the raised
    // task has file information.
    const bool lastHasInfo = !raw->value("select ifnull(TASKFILEINFO,'') from TSK_DOWNLOAD where ID=?", {last}).toString().isEmpty();
    // With information the task must reach index 0. Without it, it lands just behind all waiting
    // tasks that have it: with C informed and A raised above B, the order is C, A, B and the index
    // is 1.
    int groupStart = 0;
    if (!lastHasInfo)
        groupStart = raw->value("select count(*) from TSK_DOWNLOAD where STATUS=0 and USERID='u1' and ifnull(TASKFILEINFO,'')<>''").toInt();
    QCOMPARE(raised.indexOf(last), groupStart);
}

// The configured maximum is held between 0 and 12, whatever the setting says.
void TestDownloadTasks::waitingLimit_data()
{
    QTest::addColumn<int>("maxCount");
    QTest::addColumn<int>("expected");
    QTest::newRow("three of fifteen") << 3 << 3;
    QTest::newRow("twelve") << 12 << 12;
    QTest::newRow("never above twelve") << 50 << 12;
    QTest::newRow("zero") << 0 << 0;
    // SQLite treats a negative LIMIT as no limit at all, so passing the setting through unchanged
    // would return all fifteen rows.
    QTest::newRow("negative is zero, not unlimited") << -1 << 0;
}

void TestDownloadTasks::waitingLimit()
{
    QFETCH(int, maxCount);
    QFETCH(int, expected);
    // The rows are equal in information, priority and size, so age decides and w00, the oldest,
    // must be first whenever anything is returned.
    for (int i = 0; i < 15; ++i)
        addRow(*raw, {{"ID", QStringLiteral("w%1").arg(i, 2, 10, QLatin1Char('0'))}, {"CREATED", created(i)}});
    launcher::maxDownloadTaskCount = maxCount;
    const QStringList got = ids(file->db.loadWaitMaxDownloadTskIds(T1, U1));
    QCOMPARE(got.size(), expected);
    // first() must not be called on an empty list, which is what the zero and negative cases
    // return.
    if (expected)
        QCOMPARE(got.first(), QStringLiteral("w00"));
}

// Selects status 0 and 1 without file information, where NULL and empty text count the same.
// Higher priority goes first, then the newer row, the reverse of the waiting list, where the older
// one leads.
void TestDownloadTasks::needFileInfo()
{
    addRow(*raw, {{"ID", "null-0"}, {"STATUS", 0}, {"CREATED", created(1)}});
    addRow(*raw, {{"ID", "empty-1"}, {"STATUS", 1}, {"TASKFILEINFO", ""}, {"CREATED", created(2)}});
    // The oldest of the three matching rows, so its first place can only come from its priority.
    addRow(*raw, {{"ID", "prio"}, {"STATUS", 0}, {"PRIORITY", 2}, {"CREATED", created(0)}});
    addRow(*raw, {{"ID", "has-info"}, {"STATUS", 0}, {"TASKFILEINFO", "[1]"}});
    // This row and the next also lack file information; their status alone keeps them out.
    addRow(*raw, {{"ID", "paused"}, {"STATUS", 2}});
    addRow(*raw, {{"ID", "running"}, {"STATUS", 3}});
    QCOMPARE(file->db.loadNeedDownFileInfoTaskIds(T1, U1), QStringList({"prio", "empty-1", "null-0"}));
}

// The error list runs from old to new, while the list by status runs from new to old.
void TestDownloadTasks::idListsByStatusAndErrors()
{
    addRow(*raw, {{"ID", "e-new"}, {"STATUS", 4}, {"CREATED", created(9)}});
    addRow(*raw, {{"ID", "e-old"}, {"STATUS", 4}, {"CREATED", created(1)}});
    addRow(*raw, {{"ID", "p"}, {"STATUS", 2}, {"CREATED", created(5)}});
    addRow(*raw, {{"ID", "w"}, {"STATUS", 0}, {"CREATED", created(3)}});
    QCOMPARE(ids(file->db.loadAllErrorDownloadTskIds(T1, U1)), QStringList({"e-old", "e-new"}));
    // Row p, status 2, stands between the two rows of status 4, so the order follows CREATED and
    // is not grouped by status.
    QCOMPARE(ids(file->db.loadDownloadTaskIdsByStatus(T1, U1, "2,4")), QStringList({"e-new", "p", "e-old"}));
    QCOMPARE(ids(file->db.loadDownloadTaskIdsByStatus(T1, U1, "0")), QStringList({"w"}));
    // Status 7 is never written: the list is empty, then holds what is there.
    QVERIFY(file->db.getWaittingDownloadTaskIds(T1, U1).isEmpty());
    addRow(*raw, {{"ID", "seven"}, {"STATUS", 7}});
    QCOMPARE(file->db.getWaittingDownloadTaskIds(T1, U1), QStringList({"seven"}));
}

// Covers when a new download may take over an unfinished task instead of creating one. Resource,
// name, quality path, owner, folder id, directory and sub-folder must all agree, and the task must
// be a root row that has not finished.
void TestDownloadTasks::unfinishedByResourceAndName_data()
{
    QTest::addColumn<QVariantMap>("row");
    // Chooses the path column that must be filled: HI_PATH when true, LOW_PATH when false.
    QTest::addColumn<bool>("isHi");
    // The asking download: its folder download, directory and sub-folder.
    QTest::addColumn<QStringList>("ask");
    QTest::addColumn<bool>("found");
    // The matching row from which the other cases differ. It has no FOLDERRESID or FOLDERPATH, so
    // those are NULL, and a request with empty texts must still match them.
    const QVariantMap base = {{"ID", "k"}, {"RESOURCEID", "res"}, {"NAME", "clip"}, {"STATUS", 2},
                              {"HI_PATH", "/hi"}, {"LOW_PATH", "/low"}, {"DOWNLOADPATH", "/dl"}};
    // Returns a copy of base with some columns replaced, so each case names only what sets it
    // apart.
    const auto with = [&base](const QVariantMap &change) {
        QVariantMap m = base;
        for (auto it = change.constBegin(); it != change.constEnd(); ++it)
            m.insert(it.key(), it.value());
        return m;
    };
    const QStringList single{"", "/dl", ""};
    // The row and the request of one folder download. The folder's own directory is part of the
    // download path, and the sub-folder is kept apart in FOLDERPATH.
    const QVariantMap ofFolder = with({{"FOLDERRESID", "fold"}, {"DOWNLOADPATH", "/dl/fold"}, {"FOLDERPATH", "/专题 A"}});
    const QStringList folder{"fold", "/dl/fold", "/专题 A"};
    QTest::newRow("unfinished high-quality row") << base << true << single << true;
    QTest::newRow("unfinished low-quality row") << base << false << single << true;
    QTest::newRow("empty HI_PATH is ignored for high quality") << with({{"HI_PATH", ""}}) << true << single << false;
    QTest::newRow("null HI_PATH is ignored for high quality") << with({{"HI_PATH", QVariant()}}) << true << single << false;
    QTest::newRow("empty LOW_PATH is ignored for low quality") << with({{"LOW_PATH", ""}}) << false << single << false;
    QTest::newRow("finished row") << with({{"STATUS", 5}}) << true << single << false;
    // Its TASKID differs from its ID, so it is not a root row and is not taken over although all
    // else matches.
    QTest::newRow("row of a server application") << with({{"TASKID", "server"}}) << true << single << false;
    QTest::newRow("other name") << with({{"NAME", "clip2"}}) << true << single << false;
    QTest::newRow("other user") << with({{"USERID", "u2"}}) << true << single << false;
    // A task writes where its row says: only a download that would write
    // there too takes it over.
    QTest::newRow("single file, its folder id empty") << with({{"FOLDERRESID", ""}, {"FOLDERPATH", ""}}) << true
                                                      << single << true;
    // A null QString for the folder id or sub-folder means the same as an empty one.
    QTest::newRow("single file, asked with no folder id at all")
        << with({{"FOLDERRESID", ""}}) << true << QStringList{QString(), "/dl", QString()} << true;
    // An empty directory in the request is compared like any other value. It does not match /dl
    // and is not a wildcard.
    QTest::newRow("single file asked without a directory") << base << true << QStringList{"", "", ""} << false;
    QTest::newRow("single file in another directory") << with({{"DOWNLOADPATH", "/other"}}) << true << single << false;
    QTest::newRow("task of a folder download, asked for a single file") << ofFolder << true << single << false;
    QTest::newRow("single file's task, asked by a folder entry") << base << true << folder << false;
    QTest::newRow("task of the same folder download") << ofFolder << true << folder << true;
    QTest::newRow("task of another folder download")
        << with({{"FOLDERRESID", "fold2"}, {"DOWNLOADPATH", "/dl/fold2"}, {"FOLDERPATH", "/专题 A"}}) << true << folder
        << false;
    QTest::newRow("same folder download, other sub-folder") << with({{"FOLDERRESID", "fold"}, {"DOWNLOADPATH", "/dl/fold"},
                                                                     {"FOLDERPATH", "/专题 A/分集 1"}})
                                                            << true << folder << false;
    QTest::newRow("same folder download into another directory")
        << with({{"FOLDERRESID", "fold"}, {"DOWNLOADPATH", "/old/fold"}, {"FOLDERPATH", "/专题 A"}}) << true << folder
        << false;
    // The place on disk is the same, but the folder id differs, and that alone prevents the match.
    QTest::newRow("other folder download at the same place")
        << with({{"FOLDERRESID", "fold2"}, {"DOWNLOADPATH", "/dl/fold"}, {"FOLDERPATH", "/专题 A"}}) << true << folder
        << false;
    // One folder spelled otherwise by the chooser than by the setting.
    QTest::newRow("directory asked with a trailing separator") << base << true << QStringList{"", "/dl/", ""} << true;
    // Directories are compared after redundant separators and dot levels are removed, so /dl/. and
    // /dl are one place.
    QTest::newRow("directory asked with a dot level") << base << true << QStringList{"", "/dl/.", ""} << true;
    QTest::newRow("directory stored with a trailing separator")
        << with({{"DOWNLOADPATH", "/dl//"}}) << true << single << true;
    // Letter case in the directory is ignored.
    QTest::newRow("directory differing in case only") << with({{"DOWNLOADPATH", "/DL"}}) << true << single << true;
    // The paths must be equal as a whole: a common beginning such as /dl does not count as a
    // match.
    QTest::newRow("a directory below the asked one") << with({{"DOWNLOADPATH", "/dl/sub"}}) << true << single << false;
}

void TestDownloadTasks::unfinishedByResourceAndName()
{
    QFETCH(QVariantMap, row);
    QFETCH(bool, isHi);
    QFETCH(QStringList, ask);
    QFETCH(bool, found);
    addRow(*raw, row);
    const QString expected = found ? QStringLiteral("k") : QString();
    QCOMPARE(file->db.loadUnfinishedDownloadTaskIdByResIdAndName(T1, U1, "res", "clip", isHi, ask[0], ask[1], ask[2]),
             expected);
    // Adds a second matching row where the first one matched. A case that found nothing has no
    // pair to choose from.
    if (found) {
        // The newest of two matching rows wins.
        QVariantMap newer = row;
        // The map has no TASKID, so addRow derives it from the new ID and the second row is a root
        // row as well.
        newer.insert("ID", "newer");
        // The lower status shows that the choice goes by CREATED: 2030 beats the default of 2024
        // whatever the status is.
        newer.insert("STATUS", 0);
        newer.insert("CREATED", "2030-01-01 00:00:00");
        addRow(*raw, newer);
        QCOMPARE(file->db.loadUnfinishedDownloadTaskIdByResIdAndName(T1, U1, "res", "clip", isHi, ask[0], ask[1], ask[2]),
                 QStringLiteral("newer"));
    }
}

// Each count is taken among the rows of three owners, so a missing owner condition would give a
// larger number.
void TestDownloadTasks::counts()
{
    addThreeOwners(*raw);
    // Second finished row of t1/u1 in the same folder. With t1u1-s5 that makes 2, while the other
    // owners have one each there.
    addRow(*raw, {{"ID", "f2"}, {"STATUS", 5}, {"FOLDERRESID", "folder"}});
    database &db = file->db;
    QCOMPARE(db.getFinishedDownLoadTaskCountByFolderId(T1, U1, "folder"), 2);
    QCOMPARE(db.getFinishedDownLoadTaskCountByFolderId(T1, U1, "other"), 0);
    // Three rows carry this task id, one per owner, and just this user's counts.
    QCOMPARE(db.getNotFinishedDownLoadTaskCountByTaskId(T1, U1, "server-task"), 1);
    // The task exists and belongs to this user but has status 5, so it is not among the
    // unfinished.
    QCOMPARE(db.getNotFinishedDownLoadTaskCountByTaskId(T1, U1, "t1u1-s5"), 0);
    // An unfinished task of another user counts as 0 here, the same as one that does not exist.
    QCOMPARE(db.getNotFinishedDownLoadTaskCountByTaskId(T1, U1, "t1u2-s0"), 0);
    // Both linked tasks of another user exist; this user's link still adds its own.
    QCOMPARE(db.getNotFinishedDownLoadTaskCountByTaskId(T1, "u3", "server-task"), 0);
    QCOMPARE(db.loadDownloadTaskTotalCountByStatus(T1, U1, "0,2,4"), 4L); // s0, s2, s4 and the application row
    QCOMPARE(db.loadDownloadTaskTotalCountByStatus(T1, U1, "5"), 2L);
    QCOMPARE(db.loadDownloadTaskTotalCountByStatus(T1, U1, "6"), 0L);
}

// The drag list holds root rows in the given statuses, newest first.
void TestDownloadTasks::dragList()
{
    addRow(*raw, {{"ID", "root-old"}, {"STATUS", 4}, {"NAME", "a.mp4"}, {"FILESIZE", 100}, {"PROGRESS", 40},
                  {"ERRORINFO", "坏"}, {"CREATED", created(1)}, {"HI_PATH", "/hi"}});
    addRow(*raw, {{"ID", "root-new"}, {"STATUS", 0}, {"CREATED", created(2)}});
    // The newest row with a matching status. It is left out because its TASKID differs from its
    // ID.
    addRow(*raw, {{"ID", "app-row"}, {"TASKID", "server"}, {"STATUS", 0}, {"CREATED", created(3)}});
    addRow(*raw, {{"ID", "done"}, {"STATUS", 5}, {"CREATED", created(4)}});
    const QList<DOWNLOAD_TASK> list = file->db.loadDownloadTaskForDragList(T1, U1, "0,1,2,3,4");
    QCOMPARE(list.size(), 2);
    // root-new has the lower status but the later CREATED, so this list is ordered by time, unlike
    // loadDownloadTaskByStatus, which puts status first.
    QCOMPARE(list.at(0).id, QStringLiteral("root-new"));
    const DOWNLOAD_TASK &t = list.at(1);
    QCOMPARE(t.id, QStringLiteral("root-old"));
    QCOMPARE(t.name, QStringLiteral("a.mp4"));
    QCOMPARE(t.fileSize, qint64(100));
    QCOMPARE(qint64(t.progress), qint64(40));
    QCOMPARE(int(t.status), 4);
    QCOMPARE(t.errorInfo.load(), QStringLiteral("坏"));
    QCOMPARE(t.taskId, QString()); // only the six columns are filled
    QCOMPARE(t.hiPath, QString());
}

void TestDownloadTasks::resetToWaitAndPriority()
{
    addThreeOwners(*raw);
    database &db = file->db;
    // Returns 1 for success, not the number of rows: s1 and s3 both change.
    QCOMPARE(db.batchUpdateDownStaskToWaitByStatus(T1, U1, "1,3"), 1);
    QCOMPARE(raw->texts("select ID from TSK_DOWNLOAD where STATUS in (1,3) order by ID"),
             QStringList({"t1u2-s1", "t1u2-s3", "t2u1-s1", "t2u1-s3"}));
    // s0 and the application row were already in status 0; s1 and s3 have joined them.
    QCOMPARE(raw->value("select count(*) from TSK_DOWNLOAD where TENANTID='t1' and USERID='u1' and STATUS=0").toInt(), 4);

    // Each call adds one to the stored priority, so two calls make 2.
    QCOMPARE(db.updateDownloadTaskPriority(T1, U1, "server-task"), 1);
    QCOMPARE(db.updateDownloadTaskPriority(T1, U1, "server-task"), 1);
    QCOMPARE(raw->texts("select ID||':'||PRIORITY from TSK_DOWNLOAD where TASKID='server-task' order by ID"),
             QStringList({"t1u1-app:2", "t1u2-app:0", "t2u1-app:0"}));
    // An id no row holds executes and changes nothing.
    QCOMPARE(db.updateDownloadTaskPriority(T1, U1, "nobody"), 1);
    // The sum over all owners is still 2, so the call with the unknown id touched nothing.
    QCOMPARE(raw->value("select sum(PRIORITY) from TSK_DOWNLOAD").toInt(), 2);
}

// Deletes by status and by task id, and checks after each step that the rows of the other two
// owners with the same status or task id remain.
void TestDownloadTasks::deletes()
{
    addThreeOwners(*raw);
    database &db = file->db;
    QCOMPARE(db.deleteDownloadTaskListByStatus(T1, U1, "5"), 1);
    QCOMPARE(raw->texts("select ID from TSK_DOWNLOAD where STATUS=5 order by ID"), QStringList({"t1u2-s5", "t2u1-s5"}));
    QCOMPARE(db.deleteDownLoadTaskByTaskId(T1, U1, "server-task"), 1);
    QCOMPARE(raw->texts("select ID from TSK_DOWNLOAD where TASKID='server-task' order by ID"),
             QStringList({"t1u2-app", "t2u1-app"}));
    // Five rows go, s0 to s4, and the result is 1: it reports that the statement ran, not how many
    // rows it removed.
    QCOMPARE(db.deleteDownloadTaskListByStatus(T1, U1, "0,1,2,3,4"), 1);
    QCOMPARE(raw->value("select count(*) from TSK_DOWNLOAD where TENANTID='t1' and USERID='u1'").toInt(), 0);
    // 21 rows less the seven of t1/u1.
    QCOMPARE(raw->count("TSK_DOWNLOAD"), 14);
}

void TestDownloadTasks::everyQueryKeepsToItsOwner_data()
{
    QTest::addColumn<QString>("owner");
    // Every owner sees exactly its own rows, whichever of the three it is.
    QTest::newRow("t1/u1") << "t1/u1";
    QTest::newRow("t1/u2 (same tenant)") << "t1/u2";
    QTest::newRow("t2/u1 (same user id, other tenant)") << "t2/u1";
}

void TestDownloadTasks::everyQueryKeepsToItsOwner()
{
    QFETCH(QString, owner);
    addThreeOwners(*raw);
    // Splits "t1/u2" into tenant and user. Joined again without the slash they give the prefix
    // that addThreeOwners put in front of each row id.
    const QString tenant = owner.section('/', 0, 0);
    const QString user = owner.section('/', 1, 1);
    const QString tag = tenant + user;
    database &db = file->db;

    // The lists return task ids. Application rows share "server-task" across owners, so it is
    // accepted without the prefix. An empty list fails, because a query that returns nothing would
    // otherwise seem to keep to its owner.
    const auto onlyMine = [&tag](const QStringList &list) {
        for (const QString &id : list) {
            if (!id.startsWith(tag) && id != QLatin1String("server-task"))
                return false;
        }
        return !list.isEmpty();
    };
    QVERIFY(onlyMine(ids(db.loadWaitMaxDownloadTskIds(tenant, user))));
    // s0 has file information and comes first. The application row has none and follows, listed by
    // its task id and not by its row id.
    QCOMPARE(ids(db.loadWaitMaxDownloadTskIds(tenant, user)), QStringList({tag + "-s0", "server-task"}));
    // s0 is missing since its information is there. The application row is newer than s1 and so
    // stands before it.
    QCOMPARE(db.loadNeedDownFileInfoTaskIds(tenant, user), QStringList({"server-task", tag + "-s1"}));
    QCOMPARE(ids(db.loadDownloadTaskIdsByStatus(tenant, user, "5")), QStringList({tag + "-s5"}));
    QCOMPARE(ids(db.loadAllErrorDownloadTskIds(tenant, user)), QStringList({tag + "-s4"}));
    // The rows have no DOWNLOADPATH or FOLDERPATH, which matches the empty texts asked for. s0 to
    // s4 all fit, and s4 is the newest of them.
    QCOMPARE(db.loadUnfinishedDownloadTaskIdByResIdAndName(tenant, user, "res", "clip.mp4", true, "folder", "", ""),
             tag + "-s4");
    QCOMPARE(db.getFinishedDownLoadTaskCountByFolderId(tenant, user, "folder"), 1);
    QCOMPARE(db.getNotFinishedDownLoadTaskCountByTaskId(tenant, user, "server-task"), 1);
    QCOMPARE(db.loadDownloadTaskTotalCountByStatus(tenant, user, "0,1,2,3,4,5"), 7L);
    const QList<DOWNLOAD_TASK> running = db.loadDownloadTaskByStatus(tenant, user, "0,1,2,3,4");
    // s0 to s4 and the application row, which this list includes.
    QCOMPARE(running.size(), 6);
    for (const DOWNLOAD_TASK &t : running)
        QVERIFY2(t.tenantId == tenant && t.userId == user, qPrintable(t.id));
    const QList<DOWNLOAD_TASK> drag = db.loadDownloadTaskForDragList(tenant, user, "0,1,2,3,4,5");
    // Six again, but a different six: s0 to s5, without the application row, since the drag list
    // takes root rows only.
    QCOMPARE(drag.size(), 6);
    for (const DOWNLOAD_TASK &t : drag)
        QVERIFY2(t.id.startsWith(tag), qPrintable(t.id));
    std::unique_ptr<DOWNLOAD_TASK> app(db.createDownLoadTaskByTaskId(tenant, user, "server-task"));
    QVERIFY(app);
    // Three rows share this task id, and the row id shows which owner's row was loaded.
    QCOMPARE(app->id, tag + "-app");

    // The changes leave the other two owners' rows exactly as they were.
    const QString othersBefore = raw->texts("select group_concat(ID||STATUS||PRIORITY, ',') from "
                                            "(select * from TSK_DOWNLOAD where not (TENANTID=? and USERID=?) order by ID)",
                                            {tenant, user})
                                     .join("");
    // From here on come the calls that write. They run after the reading checks, which need the
    // rows as addThreeOwners made them.
    QCOMPARE(db.batchUpdateDownStaskToWaitByStatus(tenant, user, "1,3"), 1);
    QCOMPARE(db.updateDownloadTaskPriority(tenant, user, "server-task"), 1);
    QVERIFY(db.updateDownloadTaskBatch(tenant, user, {"server-task"}, {QVariant(4)}, {QVariant(0)}, {"x"}, {QVariant(1)}, {"f"}));
    QCOMPARE(db.deleteDownloadTaskListByStatus(tenant, user, "5"), 1);
    // s4 is a root row, so its row id is also its task id and can be used here.
    QCOMPARE(db.deleteDownLoadTaskByTaskId(tenant, user, tag + "-s4"), 1);
    QCOMPARE(raw->texts("select group_concat(ID||STATUS||PRIORITY, ',') from "
                        "(select * from TSK_DOWNLOAD where not (TENANTID=? and USERID=?) order by ID)",
                        {tenant, user})
                 .join(""),
             othersBefore);
    // What is left of seven rows: s5 and s4 are deleted, s1 and s3 are back at 0, and s0 and s2
    // are untouched. The application row has priority 1 from the raise and status 4 from the
    // batch.
    QCOMPARE(raw->texts("select ID||':'||STATUS||':'||PRIORITY from TSK_DOWNLOAD where TENANTID=? and USERID=? order by ID",
                        {tenant, user}),
             QStringList({tag + "-app:4:1", tag + "-s0:0:0", tag + "-s1:0:0", tag + "-s2:2:0", tag + "-s3:0:0"}));
}

// An accepted list is made of plain ASCII digits separated by single commas, with no spaces, signs
// or empty entries. Each case breaks that form in one way.
void TestDownloadTasks::hostileStatusListsAreRefused_data()
{
    QTest::addColumn<QString>("statuses");
    QTest::newRow("empty") << "";
    QTest::newRow("trailing comma") << "1,";
    QTest::newRow("leading comma") << ",1";
    QTest::newRow("double comma") << "1,,3";
    QTest::newRow("space") << "1, 3";
    QTest::newRow("negative") << "-1";
    QTest::newRow("hexadecimal") << "0x5";
    QTest::newRow("decimal point") << "5.0";
    // Pasted between the parentheses of an "in (...)" condition, this text would close the list
    // and add a condition that is true for every row.
    QTest::newRow("closing parenthesis") << "5) or (1=1";
    QTest::newRow("or clause") << "5 or 1=1";
    QTest::newRow("statement") << "5); delete from TSK_DOWNLOAD; --";
    QTest::newRow("quote") << "5'";
    // Pasted into the statement, it would count as one more parameter to bind and not as a status.
    QTest::newRow("placeholder") << "?";
    // Unicode classes this character as a decimal digit, so a check with QChar::isDigit would let
    // it through. The accepted digits are 0 to 9 alone.
    QTest::newRow("full-width digit") << QStringLiteral("５");
    // Digits only, but above 2147483647, the largest 32-bit integer.
    QTest::newRow("too long a number") << "99999999999";
}

// Passes each text to the six calls that take a status list. All must behave as if no row matched,
// and the two that write must leave the table as it was.
void TestDownloadTasks::hostileStatusListsAreRefused()
{
    QFETCH(QString, statuses);
    addThreeOwners(*raw);
    // Joins id and status of all 21 rows into one text, in id order, so that a single comparison
    // at the end reveals any deleted or changed row.
    const QString before = raw->texts("select group_concat(ID||STATUS, ',') from (select * from TSK_DOWNLOAD order by ID)").join("");
    database &db = file->db;
    QVERIFY(db.loadDownloadTaskByStatus(T1, U1, statuses).isEmpty());
    QVERIFY(db.loadDownloadTaskIdsByStatus(T1, U1, statuses).isEmpty());
    QCOMPARE(db.loadDownloadTaskTotalCountByStatus(T1, U1, statuses), 0L);
    QVERIFY(db.loadDownloadTaskForDragList(T1, U1, statuses).isEmpty());
    QCOMPARE(db.batchUpdateDownStaskToWaitByStatus(T1, U1, statuses), 0);
    // 0 and not -1, since the database is open and it is the list that was refused. Had the text
    // been run, rows of all owners could be gone.
    QCOMPARE(db.deleteDownloadTaskListByStatus(T1, U1, statuses), 0);
    QCOMPARE(raw->texts("select group_concat(ID||STATUS, ',') from (select * from TSK_DOWNLOAD order by ID)").join(""), before);
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDownloadTasks)
#include "tst_downloadtasks.moc"
