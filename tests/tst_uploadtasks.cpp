// The upload task table: the record and its row mapping, the batch insert,
// and every query of the upload manager, on real SQLite files made from the
// shipped schema. Several users share each file, so every query shows that it
// keeps to its owner.

#include "dbfixture.h"
#include "launcherglobal.h"

#include <QJsonObject>
#include <QThread>
#include <QTest>

#include <atomic>

namespace {

// The owner whose rows most tests work on. addThreeOwners() joins the two ids, so this owner's
// rows begin with "t1u1".
const QString T1 = QStringLiteral("t1");
const QString U1 = QStringLiteral("u1");

// Inserts one TSK_UPLOAD row: a waiting top-level "Launcher" row of t1/u1
// unless the map says otherwise. A key mapped to an invalid QVariant stores
// NULL.
void addRow(const RawDb &raw, QVariantMap row)
{
    // Filled in for the keys a caller left out, so a test names the columns it is about and
    // nothing else.
    const QVariantMap defaults = {{"TENANTID", T1}, {"CREATEUSERID", U1}, {"STATUS", 2}, {"PARENTID", ""},
                                  {"SOURCE", "Launcher"}, {"CREATED", "2024-01-01 00:00:00"}};
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        // Asks for the key and not for its value, so a key that the caller mapped to an invalid
        // QVariant is kept and not replaced by the default.
        if (!row.contains(it.key()))
            row.insert(it.key(), it.value());
    }
    // One placeholder for each column. keys() and values() of a map both follow the order of the
    // keys, so the n-th value is bound to the n-th column.
    QStringList marks;
    for (int i = 0; i < row.size(); ++i)
        marks << QStringLiteral("?");
    QString error;
    // Stops the program on failure: a QVERIFY here would return from this helper and let the test
    // go on without its row.
    if (!raw.exec(QStringLiteral("insert into TSK_UPLOAD(") + row.keys().join(',') + QStringLiteral(") values(")
                      + marks.join(',') + QLatin1Char(')'),
                  row.values(), &error))
        qFatal("test row not inserted: %s", qPrintable(error));
}

// Gives QCOMPARE the same type on both sides when an id list is compared with a QStringList.
QStringList ids(const QList<QString> &list)
{
    return QStringList(list);
}

// The minute is padded to two digits, so created(5) is "2024-01-01 10:05:00" and sorting the texts
// sorts the times. Meant for 0 to 59; callers with more rows take the remainder by 60.
QString created(int minute)
{
    return QStringLiteral("2024-01-01 10:%1:00").arg(minute, 2, 10, QLatin1Char('0'));
}

// For each of three owners (t1/u1, t1/u2 of the same tenant, t2/u1 with the
// same user id under another tenant): one top-level row per status 1..6, a
// separated parent in status 2 with two children, and an "Import" row in
// status 6.
void addThreeOwners(const RawDb &raw)
{
    // The second owner differs from the first in the user alone, the third in the tenant alone. A
    // query that tests just one of the two columns therefore returns a foreign row for one of the
    // pairs.
    const QList<QPair<QString, QString>> owners = {{T1, U1}, {T1, QStringLiteral("u2")}, {QStringLiteral("t2"), U1}};
    // Runs on across the owners, so the 30 rows get the minutes 0 to 29 and no two share a
    // creation time.
    int n = 0;
    for (const auto &owner : owners) {
        const QString tag = owner.first + owner.second;
        const QVariantMap who = {{"TENANTID", owner.first}, {"CREATEUSERID", owner.second}};
        // Adds the two owner columns to a row.
        const auto with = [&who](QVariantMap m) {
            m.insert(who);
            return m;
        };
        // Sizes run from 101 to 106 with the status. The separated parent has size 1, which is why
        // the tests find it ahead of s2 in lists ordered by size, although it was created later.
        for (int status = 1; status <= 6; ++status)
            addRow(raw, with({{"ID", tag + "-s" + QString::number(status)}, {"STATUS", status}, {"FILENAME", "f.mp4"},
                              {"FILESIZE", 100 + status}, {"CREATED", created(n++)}}));
        // Its status is not named and comes from addRow(), which makes it 2, a waiting row.
        addRow(raw, with({{"ID", tag + "-parent"}, {"ISVASEPARATE", 1}, {"FILESIZE", 1}, {"CREATED", created(n++)}}));
        for (int c = 1; c <= 2; ++c)
            addRow(raw, with({{"ID", tag + "-child" + QString::number(c)}, {"ISVASEPARATE", 1},
                              {"PARENTID", tag + "-parent"}, {"STATUS", 2}, {"CREATED", created(n++)}}));
        addRow(raw, with({{"ID", tag + "-import"}, {"STATUS", 6}, {"SOURCE", "Import"}, {"CREATED", created(n++)}}));
    }
}

// The thirty lists of the batch insert for rows, each row a map from column
// name to value.
QVector<QVariantList> batchLists(const QList<QVariantMap> &rows)
{
    // The order is that of the parameters of addUploadTaskBatch(), because insertBatch() passes
    // the lists by position. Two names exchanged here would put values into the wrong columns
    // without an error from the compiler, since the lists share one type.
    static const QStringList columns = {
        "ID", "TYPE", "SCPINID", "PATH", "ISVASEPARATE", "PARENTID", "RESOURCEID", "RESOURCENAME", "CCID", "BATCHID",
        "STATUS", "FILENAME", "FILEPATH", "FILESIZE", "UPLOADEDSIZE", "TAGS", "METADATAINFO", "TASKINFO",
        "EXTENSIONINFO", "CREATED", "DOMAINTYPE", "TARGETFOLDERID", "TENANTID", "CREATEUSERID", "CHUNKSIZE",
        "LASTMODIFIED", "RELATIVEFOLDER", "SOURCE", "DOMAINID", "FILENAMERULE"};
    // Sized by the columns and not by the rows, so an empty batch still yields 30 lists, each of
    // them empty.
    QVector<QVariantList> lists(columns.size());
    for (const QVariantMap &row : rows) {
        // Appends to all 30 lists for each row, which keeps them equally long. A column a row
        // lacks adds an invalid value and not a gap.
        for (int i = 0; i < columns.size(); ++i)
            lists[i] << row.value(columns.at(i));
    }
    return lists;
}

// Index i is the i-th name in batchLists(): l[5] is PARENTID, l[10] STATUS and l[29] FILENAMERULE.
bool insertBatch(database &db, const QVector<QVariantList> &l)
{
    return db.addUploadTaskBatch(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], l[8], l[9], l[10], l[11], l[12], l[13],
                                 l[14], l[15], l[16], l[17], l[18], l[19], l[20], l[21], l[22], l[23], l[24], l[25],
                                 l[26], l[27], l[28], l[29]);
}

// A full row as the batch insert receives it. The size 12345678901 does not fit into 32 bits, and
// TAGS holds a quote, a semicolon and two dashes, so a value cut short or pasted into the
// statement text would show. Without a parent the id goes in as a null text, which the insert has
// to store as an empty one.
QVariantMap submitted(const QString &id, const QString &parent = QString())
{
    return {{"ID", id},
            {"TYPE", 0},
            {"SCPINID", "scp"},
            {"PATH", QStringLiteral("公共资源")},
            {"ISVASEPARATE", parent.isEmpty() ? 0 : 1},
            {"PARENTID", parent},
            {"RESOURCEID", "res-" + id},
            {"RESOURCENAME", "clip"},
            {"CCID", QStringLiteral("视音频")},
            {"BATCHID", "batch-" + id},
            {"STATUS", 2},
            {"FILENAME", "clip.mp4"},
            {"FILEPATH", "/data/clip.mp4"},
            {"FILESIZE", qint64(12345678901LL)},
            {"UPLOADEDSIZE", 0},
            {"TAGS", "[{\"k\":\"it's; --\"}]"},
            {"METADATAINFO", "<xml a='1'/>"},
            {"TASKINFO", "task"},
            {"EXTENSIONINFO", "{}"},
            {"CREATED", "2024-01-01 00:00:00"},
            {"DOMAINTYPE", 2},
            {"TARGETFOLDERID", "folder"},
            {"TENANTID", T1},
            {"CREATEUSERID", U1},
            {"CHUNKSIZE", qint64(10485760)},
            {"LASTMODIFIED", "1700000000"},
            {"RELATIVEFOLDER", "a/b"},
            {"SOURCE", "Launcher"},
            {"DOMAINID", "domain"},
            {"FILENAMERULE", 1}};
}

} // namespace

// Gives each test a new database file. The code under test is reached through file->db, while raw
// works on the same file with plain statements, to plant rows and to look at what was stored; a
// mistake in the mapping thus cannot hide itself by being made in both directions. Results of the
// updating calls are told apart throughout: 1 means executed, even when no row matched, 0 refused
// or failed, and -1 that the database is not open.
class TestUploadTasks : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void recordDefaults();
    void recordCopySharesChildrenAndCopiesFields();
    void recordSharedFieldsUnderConcurrentWrites();
    void workQueueLookup();

    void notOpenedResults();
    void emptyOwnerIsRefused();

    void batchInsert_data();
    void batchInsert();
    void batchStopsAtFailingRow();
    void addUploadTaskRoundTrip();
    void rowMapping_data();
    void rowMapping();
    void allNullRowMapsToDefaults();

    void loadByStatusOrderAndLimit_data();
    void loadByStatusOrderAndLimit();
    void loadByStatusTopLevelAndSource();
    void loadByParentId();

    void waitingOrder_data();
    void waitingOrder();
    void waitingLimit_data();
    void waitingLimit();
    void failedOrder();
    void pausedAndWaiting();
    void idsByParentAndByStatus();
    void appointmentInfos();
    void hostileIdTextsAreRefused_data();
    void hostileIdTextsAreRefused();
    void countsTopLevelOnce();
    void resetToWaiting();
    void errorDescForPage();
    void priority();
    void clearingAList();

    void everyQueryKeepsToItsOwner_data();
    void everyQueryKeepsToItsOwner();
    void hostileStatusListsAreRefused_data();
    void hostileStatusListsAreRefused();

private:
    // Declared before raw, so that raw, which works on this file, is destroyed first.
    std::unique_ptr<TaskDbFile> file;
    std::unique_ptr<RawDb> raw;
};

void TestUploadTasks::init()
{
    file = std::make_unique<TaskDbFile>();
    QVERIFY(file->ok());
    raw = std::make_unique<RawDb>(file->path);
    // A global that waitingLimit() changes; setting it here keeps the order in which tests run
    // from mattering.
    launcher::maxUploadTaskCount = 12;
}

void TestUploadTasks::cleanup()
{
    // Released before the file it works on.
    raw.reset();
    file.reset();
}

// Two fields do not start empty or at zero: fileNameRule is 1 and speed is "0 B/s". The first
// matters when rows are read, since a NULL in FILENAMERULE gives 0 and not this default.
void TestUploadTasks::recordDefaults()
{
    const UPLOAD_TASK t;
    QCOMPARE(t.fileNameRule, 1);
    QCOMPARE(t.speed.load(), QStringLiteral("0 B/s"));
    // The casts read the atomic fields and give the list a single element type.
    for (int n : {int(t.status), t.domainType, t.retryCount, int(t.concurrentUp), int(t.chunks), t.type, t.isOss,
                  t.storageType})
        QCOMPARE(n, 0);
    for (qint64 n : {qint64(t.totalUploadedSize), qint64(t.totalFileSize), qint64(t.fileSize), qint64(t.uploadedSize),
                     qint64(t.uploadedOffset), qint64(t.chunkSize)})
        QCOMPARE(n, qint64(0));
    QVERIFY(!t.isVASeparate);
    QVERIFY(!bool(t.merging));
    QVERIFY(!bool(t.canceled));
    QVERIFY(t.children.isEmpty());
    for (const QString &s : {t.id, t.source, t.parentId, t.targetFolderId, t.domainId, t.scpInId, t.errorDesc.load(),
                             t.fileName, t.filePath, t.relativeFolder, t.path, t.created, t.finished, t.resourceId,
                             t.resourceName, t.ccid, t.batchId, t.destFilePath.load(), t.destUncPath.load(),
                             t.destRelativePath.load(), t.metadataInfo, t.taskInfo, t.extensionInfo, t.tags,
                             t.createUserId, t.tenantId, t.realId.load(), t.sourceName.load(), t.lastModified.load()})
        QVERIFY(s.isEmpty());
}

// A copy takes over the pointers to the children, not the children themselves, and does not own
// them. It does take its own values of the atomic fields and shared texts.
void TestUploadTasks::recordCopySharesChildrenAndCopiesFields()
{
    UPLOAD_TASK childA;
    childA.id = "a";
    UPLOAD_TASK childB;
    childB.id = "b";
    UPLOAD_TASK parent;
    parent.id = "p";
    parent.status = 4;
    parent.uploadedSize = 55;
    parent.speed = QStringLiteral("1.5 KB/s");
    parent.realId = QStringLiteral("real");
    parent.destUncPath = QStringLiteral("//share/x");
    parent.merging = true;
    // The children live on the stack. A destructor of UPLOAD_TASK that deleted them would crash
    // when the copies below go out of scope.
    parent.children << &childA << &childB;
    {
        UPLOAD_TASK copy(parent);
        QCOMPARE(copy.children, parent.children);
        QCOMPARE(int(copy.status), 4);
        QCOMPARE(qint64(copy.uploadedSize), qint64(55));
        QCOMPARE(copy.speed.load(), QStringLiteral("1.5 KB/s"));
        QCOMPARE(copy.realId.load(), QStringLiteral("real"));
        QCOMPARE(copy.destUncPath.load(), QStringLiteral("//share/x"));
        QVERIFY(bool(copy.merging));
        UPLOAD_TASK assigned;
        assigned = parent;
        QCOMPARE(assigned.children.size(), 2);
        // Written to the copy to show, after the block, that the parent still has 4 and "1.5
        // KB/s".
        copy.status = 3;
        copy.speed = QStringLiteral("x");
    }
    // The copies are gone; the children are intact and reachable.
    QCOMPARE(parent.children.size(), 2);
    QCOMPARE(parent.children.at(0)->id, QStringLiteral("a"));
    QCOMPARE(parent.children.at(1)->id, QStringLiteral("b"));
    QCOMPARE(int(parent.status), 4);
    QCOMPARE(parent.speed.load(), QStringLiteral("1.5 KB/s"));
}

void TestUploadTasks::recordSharedFieldsUnderConcurrentWrites()
{
    // The worker writes status, sizes and texts while the manager reads and
    // pauses (writes status) meanwhile.
    UPLOAD_TASK task;
    // Each write puts in one of these three, so a reader that gets anything else has caught a text
    // half written. They differ in length, and one is not ASCII.
    const QStringList texts = {QStringLiteral("0 B/s"), QStringLiteral("a server file id long enough to allocate"),
                               QStringLiteral("文件上传失败")};
    // The reader may come before the worker's first write, so both texts must already hold a
    // listed value. speed needs no such start, because its default is the first entry.
    task.errorDesc = texts.first();
    task.realId = texts.first();
    std::atomic<bool> done{false};
    QThread *worker = QThread::create([&] {
        // Traced for the status: the first pass swaps 0 for 4, and later ones swap 4 for 4, which
        // changes nothing. Once the reader has stored 3, the comparison with 4 fails in the
        // remaining passes, so 3 stays to the end. If the pause comes before the first pass, the
        // comparison with 0 fails likewise.
        for (int i = 1; i <= 200000; ++i) {
            task.uploadedSize = i;
            task.chunks = i;
            task.speed = texts.at(i % 3);
            task.errorDesc = texts.at((i + 1) % 3);
            task.realId = texts.at((i + 2) % 3);
            // A worker never overwrites the manager's pause: it swaps only
            // from a status it read itself (a plain read-then-write loses a
            // pause that lands between the two).
            task.status.testAndSetOrdered(i == 1 ? 0 : 4, 4);
        }
        done = true;
    });
    worker->start();
    qint64 last = 0;
    int reads = 0;
    int bad = 0;
    // The lower bound of 1000 reads makes sure that read 500, and with it the pause, takes place
    // even if the worker is done sooner.
    while (!done || reads < 1000) {
        if (reads == 500)
            task.status = 3; // the manager pauses
        // The copy constructor is under test here as well: it reads the fields one after another
        // while the worker changes them.
        const UPLOAD_TASK copy(task);
        if (!texts.contains(copy.speed.load()) || !texts.contains(copy.errorDesc.load()) || !texts.contains(task.realId.load()))
            ++bad;
        // The worker writes rising numbers, so a value below the last one seen would mean a torn
        // or stale read.
        const qint64 size = task.uploadedSize;
        if (size < last)
            ++bad;
        last = size;
        ++reads;
    }
    // Has to come before the delete, since destroying a QThread that still runs aborts the
    // program.
    QVERIFY(worker->wait(60000));
    delete worker;
    QCOMPARE(bad, 0);
    QCOMPARE(int(task.status), 3);
}

// The lookup takes the queue's mutex itself, so the test lets go of it before calling the lookup
// in its own thread; holding on would deadlock.
void TestUploadTasks::workQueueLookup()
{
    UPLOAD_TASK a;
    a.id = "a";
    UPLOAD_TASK b;
    b.id = "b";
    {
        QMutexLocker locker(&launcher::uploadTaskQueueMutex);
        // The null entry stands before "b", so finding "b" shows that the lookup steps over it and
        // neither stops nor crashes there.
        launcher::uploadTaskWorkQueue = {&a, nullptr, &b};
    }
    QVERIFY(launcher::uploadTaskInWorkQueue("a"));
    QVERIFY(launcher::uploadTaskInWorkQueue("b"));
    QVERIFY(!launcher::uploadTaskInWorkQueue("c"));
    QVERIFY(!launcher::uploadTaskInWorkQueue(""));
    // A worker holding the queue's mutex makes the lookup wait, not race.
    std::atomic<bool> found{false};
    QThread *lookup = nullptr;
    {
        QMutexLocker locker(&launcher::uploadTaskQueueMutex);
        lookup = QThread::create([&found] { found = launcher::uploadTaskInWorkQueue("late"); });
        lookup->start();
        // Still running after 100 ms means the lookup is blocked on the mutex held here. A lookup
        // without the lock would have ended by now with the answer false.
        QVERIFY(!lookup->wait(100));
        // Appended while the lookup waits, so the answer true proves that it read the queue after
        // the mutex was released. It is on the heap because it must outlive this block.
        UPLOAD_TASK *late = new UPLOAD_TASK;
        late->id = "late";
        launcher::uploadTaskWorkQueue.append(late);
    }
    QVERIFY(lookup->wait(10000));
    delete lookup;
    QVERIFY(found);
    QMutexLocker locker(&launcher::uploadTaskQueueMutex);
    // "late" was appended last, so takeLast() returns the one entry that has to be deleted. The
    // others point to objects on the stack, and the queue is emptied before they go out of scope.
    delete launcher::uploadTaskWorkQueue.takeLast();
    launcher::uploadTaskWorkQueue.clear();
}

// Without an open file the calls answer with their failure value and do not crash: empty lists, a
// null pointer, the count 0, and -1 from the calls that change rows. The batch insert, which
// returns a bool, gives false.
void TestUploadTasks::notOpenedResults()
{
    database db;
    QVERIFY(!insertBatch(db, batchLists({submitted("a")})));
    QCOMPARE(db.addUploadTask(UPLOAD_TASK()), -1);
    QCOMPARE(db.createUploadTaskById(T1, U1, "a"), nullptr);
    QVERIFY(db.loadUploadTaskByStatus(T1, U1, "2", true, "Launcher").isEmpty());
    QVERIFY(db.loadUploadTaskByParentId(T1, U1, "p").isEmpty());
    QVERIFY(db.loadStopMaxUploadTskIds(T1, U1).isEmpty());
    QVERIFY(db.loadAllErrorUploadTskIds(T1, U1).isEmpty());
    QVERIFY(db.loadAllPauseAndStopUploadTskIds(T1, U1).isEmpty());
    QVERIFY(db.loadUploadTskIdsByParentId(T1, U1, "p").isEmpty());
    QVERIFY(db.loadIdsByStatus(T1, U1, "4", "Launcher").isEmpty());
    QVERIFY(db.loadUploadTaskAppoinmentInfosByTaskIds(T1, U1, "'a'").isEmpty());
    QCOMPARE(db.loadUploadTaskTotalCountByStatus(T1, U1, "1,2,3"), 0L);
    QCOMPARE(db.batchUpdateUploadStaskToStopByStatus(T1, U1, "2,4,5"), -1);
    QCOMPARE(db.batchUpdateUploadTaskErrorDescToDb(T1, U1, {"a"}, "x"), -1);
    QCOMPARE(db.updateUploadTaskPriority(T1, U1, "a"), -1);
    QCOMPARE(db.deleteTaskListByStatus(T1, U1, "6", "Launcher"), -1);
}

void TestUploadTasks::emptyOwnerIsRefused()
{
    // A row whose owner columns are both empty. A query that merely compared them with the given
    // ids would match it for an empty owner, so it is the bait for the calls below.
    addRow(*raw, {{"ID", "orphan"}, {"TENANTID", ""}, {"CREATEUSERID", ""}, {"STATUS", 6}});
    database &db = file->db;
    // One empty half is enough for a refusal, so a known tenant with an empty user gets nothing
    // either.
    for (const auto &owner : QList<QPair<QString, QString>>{{"", ""}, {T1, ""}, {"", U1}}) {
        QCOMPARE(db.createUploadTaskById(owner.first, owner.second, "orphan"), nullptr);
        QVERIFY(db.loadUploadTaskByStatus(owner.first, owner.second, "6", true, "Launcher").isEmpty());
        QVERIFY(db.loadIdsByStatus(owner.first, owner.second, "6", "Launcher").isEmpty());
        QCOMPARE(db.deleteTaskListByStatus(owner.first, owner.second, "6", "Launcher"), 0);
        QCOMPARE(db.batchUpdateUploadTaskErrorDescToDb(owner.first, owner.second, {"orphan"}, "x"), 0);
        QCOMPARE(db.updateUploadTaskPriority(owner.first, owner.second, "orphan"), 0);
        QCOMPARE(db.batchUpdateUploadStaskToStopByStatus(owner.first, owner.second, "6"), 0);
    }
    // Reads as id "orphan", status 6, priority 0 and no error text: the row is as it was inserted.
    QCOMPARE(raw->texts("select ID||STATUS||PRIORITY||ifnull(ERRORDESC,'') from TSK_UPLOAD"), QStringList({"orphan60"}));
}

// shortList is the index of the list that loses its last value, or -1 for none. In the third row
// list 29, FILENAMERULE, has 2 values where the others have 3; the batch is refused before the
// first row is written, so 0 rows are stored and not 2.
void TestUploadTasks::batchInsert_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("shortList");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<int>("stored");
    QTest::newRow("a page of 25") << 25 << -1 << true << 25;
    QTest::newRow("all lists empty") << 0 << -1 << true << 0;
    QTest::newRow("one list shorter: nothing written") << 3 << 29 << false << 0;
}

void TestUploadTasks::batchInsert()
{
    QFETCH(int, rows);
    QFETCH(int, shortList);
    QFETCH(bool, expected);
    QFETCH(int, stored);
    QList<QVariantMap> maps;
    for (int i = 0; i < rows; ++i)
        maps << submitted(QStringLiteral("id-%1").arg(i));
    QVector<QVariantList> lists = batchLists(maps);
    if (shortList >= 0)
        lists[shortList].removeLast();
    QCOMPARE(insertBatch(file->db, lists), expected);
    QCOMPARE(raw->count("TSK_UPLOAD"), qint64(stored));
    if (stored) {
        // The columns the batch does not name take the defaults the queries rely on.
        QCOMPARE(raw->value("select count(*) from TSK_UPLOAD where PRIORITY=0 and CONCURRENTUP=0 and TOTALFILESIZE=0 "
                            "and TOTALUPLOADEDSIZE=0 and ISOSS=0 and STORAGETYPE=0 and PARENTID='' and REALID is null")
                     .toInt(),
                 stored);
        QCOMPARE(raw->value("select TAGS from TSK_UPLOAD limit 1").toString(), QStringLiteral("[{\"k\":\"it's; --\"}]"));
        // SQLite keeps the type a value was stored with. Sizes stored as text would be compared as
        // text, where "10" comes before "9", so the test checks that they arrived as integers.
        QCOMPARE(raw->value("select typeof(FILESIZE)||typeof(CHUNKSIZE)||typeof(STATUS) from TSK_UPLOAD limit 1").toString(),
                 QStringLiteral("integerintegerinteger"));
    }
}

// The batch is not all or nothing: a false result can leave rows behind, and a caller that tries
// again with the same ids would fail at the first of them.
void TestUploadTasks::batchStopsAtFailingRow()
{
    // The third row repeats the first row's id: the batch stops there; the
    // rows before it are kept, the rows after it are not written.
    QList<QVariantMap> maps = {submitted("a"), submitted("b"), submitted("a"), submitted("d")};
    QVERIFY(!insertBatch(file->db, batchLists(maps)));
    QCOMPARE(raw->texts("select ID from TSK_UPLOAD order by ID"), QStringList({"a", "b"}));
    // A parent id given as a null text is stored as the empty text.
    QVariantMap noParent = submitted("e");
    // The lists of top-level rows look for an empty PARENTID, and in SQL a NULL does not equal the
    // empty text. Stored as NULL, this row would be missing from the waiting list checked at the
    // end.
    noParent.insert("PARENTID", QVariant(QString()));
    QVERIFY(insertBatch(file->db, batchLists({noParent})));
    QCOMPARE(raw->value("select PARENTID is not null and PARENTID='' from TSK_UPLOAD where ID='e'").toInt(), 1);
    QCOMPARE(ids(file->db.loadStopMaxUploadTskIds(T1, U1)).contains("e"), true);
}

// Gives the stored fields values of their own and reads them back, so that a column bound to the
// wrong field shows up. The size 5000000000 lies above the 32-bit range.
void TestUploadTasks::addUploadTaskRoundTrip()
{
    UPLOAD_TASK t;
    t.id = "0b1c6f2e-3c1d-4b5e-9f00-000000000001";
    t.type = 3;
    t.scpInId = "scp";
    t.path = QStringLiteral("公共资源");
    t.isVASeparate = true;
    t.parentId = "";
    t.resourceId = "res";
    t.resourceName = "name";
    t.ccid = QStringLiteral("图片");
    t.batchId = "batch";
    t.status = 2;
    t.fileName = "a.png";
    t.filePath = "/x/a.png";
    t.destFilePath = QStringLiteral("/dest");
    t.fileSize = 5000000000LL;
    t.uploadedSize = 7;
    t.tags = "[]";
    t.metadataInfo = "{}";
    t.taskInfo = "ti";
    t.extensionInfo = "{\"e\":1}";
    t.created = "2024-01-01 00:00:00";
    t.finished = "2024-01-02 00:00:00";
    t.domainType = 2;
    t.targetFolderId = "folder";
    t.tenantId = T1;
    t.createUserId = U1;
    t.chunkSize = 5242880;
    t.lastModified = QStringLiteral("1700000000");
    t.relativeFolder = "rel";
    t.source = "Import";
    t.domainId = "dom";
    t.fileNameRule = 2;
    t.speed = QStringLiteral("9 MB/s"); // run-time: never stored
    // The second call meets the id that the first one stored and returns 0; the stored row stays
    // as it is.
    QCOMPARE(file->db.addUploadTask(t), 1);
    QCOMPARE(file->db.addUploadTask(t), 0);

    // The record is created for the caller, who has to delete it.
    std::unique_ptr<UPLOAD_TASK> back(file->db.createUploadTaskById(T1, U1, t.id));
    QVERIFY(back);
    QCOMPARE(back->type, 3);
    QCOMPARE(back->scpInId, t.scpInId);
    QCOMPARE(back->path, t.path);
    QVERIFY(back->isVASeparate);
    QCOMPARE(back->parentId, QString(""));
    QCOMPARE(back->resourceId, t.resourceId);
    QCOMPARE(back->resourceName, t.resourceName);
    QCOMPARE(back->ccid, t.ccid);
    QCOMPARE(back->batchId, t.batchId);
    QCOMPARE(int(back->status), 2);
    QCOMPARE(back->fileName, t.fileName);
    QCOMPARE(back->filePath, t.filePath);
    QCOMPARE(back->destFilePath.load(), QStringLiteral("/dest"));
    QCOMPARE(qint64(back->fileSize), 5000000000LL);
    QCOMPARE(qint64(back->uploadedSize), qint64(7));
    QCOMPARE(back->tags, t.tags);
    QCOMPARE(back->metadataInfo, t.metadataInfo);
    QCOMPARE(back->taskInfo, t.taskInfo);
    QCOMPARE(back->extensionInfo, t.extensionInfo);
    QCOMPARE(back->created, t.created);
    QCOMPARE(back->finished, t.finished);
    QCOMPARE(back->domainType, 2);
    QCOMPARE(back->targetFolderId, t.targetFolderId);
    QCOMPARE(back->tenantId, T1);
    QCOMPARE(back->createUserId, U1);
    QCOMPARE(qint64(back->chunkSize), qint64(5242880));
    QCOMPARE(back->lastModified.load(), QStringLiteral("1700000000"));
    QCOMPARE(back->relativeFolder, t.relativeFolder);
    QCOMPARE(back->source, QStringLiteral("Import"));
    QCOMPARE(back->domainId, t.domainId);
    QCOMPARE(back->fileNameRule, 2);
    QCOMPARE(back->speed.load(), QStringLiteral("0 B/s"));
    QCOMPARE(raw->value("select PRIORITY from TSK_UPLOAD").toInt(), 0);

    // A missing row and a row of another user give the same null pointer, so a caller cannot learn
    // from the result that a foreign id exists.
    QCOMPARE(file->db.createUploadTaskById(T1, U1, "missing"), nullptr);
    QCOMPARE(file->db.createUploadTaskById(T1, "u2", t.id), nullptr);
}

// Each row stores one value in one column and names the field it should arrive in. SQLite does not
// hold a column to its declared type, so text, real numbers, bytes and NULL can turn up in number
// columns and have to be mapped without failing.
void TestUploadTasks::rowMapping_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("ISVASEPARATE 1 is true") << "ISVASEPARATE" << QVariant(1) << "isVASeparate" << QVariant(true);
    // The flag is true for exactly 1, not for any number other than zero.
    QTest::newRow("ISVASEPARATE 2 is false") << "ISVASEPARATE" << QVariant(2) << "isVASeparate" << QVariant(false);
    QTest::newRow("ISVASEPARATE null is false") << "ISVASEPARATE" << QVariant() << "isVASeparate" << QVariant(false);
    QTest::newRow("CHUNKSIZE real is truncated") << "CHUNKSIZE" << QVariant(10485760.9) << "chunkSize" << QVariant(qint64(10485760));
    QTest::newRow("CHUNKSIZE null is 0") << "CHUNKSIZE" << QVariant() << "chunkSize" << QVariant(qint64(0));
    QTest::newRow("CHUNKSIZE as text") << "CHUNKSIZE" << QVariant("5242880") << "chunkSize" << QVariant(qint64(5242880));
    QTest::newRow("STATUS non-numeric text is 0") << "STATUS" << QVariant("abc") << "status" << QVariant(0);
    QTest::newRow("STATUS written as text") << "STATUS" << QVariant("6") << "status" << QVariant(6);
    QTest::newRow("FILESIZE above 32 bits") << "FILESIZE" << QVariant("8589934592") << "fileSize" << QVariant(qint64(8589934592LL));
    QTest::newRow("FILENAMERULE null is 0") << "FILENAMERULE" << QVariant() << "fileNameRule" << QVariant(0);
    QTest::newRow("ERRORDESC null is empty") << "ERRORDESC" << QVariant() << "errorDesc" << QVariant(QString());
    // Fractions are treated differently by field: the status is rounded, 2.6 to 3, while the chunk
    // size above is truncated, 10485760.9 to 10485760.
    QTest::newRow("STATUS real") << "STATUS" << QVariant(2.6) << "status" << QVariant(3);
    QTest::newRow("FILENAME empty text") << "FILENAME" << QVariant(QString("")) << "fileName" << QVariant(QString(""));
    QTest::newRow("FILENAME bytes read as text") << "FILENAME" << QVariant(QByteArray("clip.mp4")) << "fileName"
                                                 << QVariant(QStringLiteral("clip.mp4"));
    QTest::newRow("FILENAME beyond the BMP") << "FILENAME" << QVariant(QStringLiteral("片\U0001F3AC.mp4")) << "fileName"
                                             << QVariant(QStringLiteral("片\U0001F3AC.mp4"));
    QTest::newRow("FILENAME plain ASCII") << "FILENAME" << QVariant(QStringLiteral("clip 01 (final).mp4")) << "fileName"
                                          << QVariant(QStringLiteral("clip 01 (final).mp4"));
    // Text has to be read by its length. A reader that stops at the first zero character would
    // return "a".
    const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b.mp4");
    QTest::newRow("FILENAME ASCII with a NUL inside") << "FILENAME" << QVariant(withNul) << "fileName" << QVariant(withNul);
    QTest::newRow("FILENAME Latin-1 letter") << "FILENAME" << QVariant(QStringLiteral("caf\u00e9.mp4")) << "fileName"
                                             << QVariant(QStringLiteral("caf\u00e9.mp4"));
    // Half of a surrogate pair has no valid form in UTF-8, so what comes back depends on the
    // conversion. The invalid expected value tells rowMapping() to take the driver's result as the
    // measure.
    const QString lone = QStringLiteral("x") + QChar(0xD800) + QStringLiteral(".mp4");
    QTest::newRow("FILENAME lone surrogate, as the driver reads it")
        << "FILENAME" << QVariant(lone) << "fileName" << QVariant();
}

void TestUploadTasks::rowMapping()
{
    QFETCH(QString, column);
    QFETCH(QVariant, stored);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    // An invalid stored value becomes NULL, as addRow() keeps the key.
    addRow(*raw, {{"ID", "a"}, {column, stored}});
    // Picks the field by its name. A name not listed yields an invalid value, so a new row in the
    // table that uses another field also needs a branch here.
    const auto valueOf = [&field](const UPLOAD_TASK &t) -> QVariant {
        if (field == "isVASeparate")
            return t.isVASeparate;
        if (field == "chunkSize")
            return qint64(t.chunkSize);
        if (field == "status")
            return int(t.status);
        if (field == "fileSize")
            return qint64(t.fileSize);
        if (field == "fileNameRule")
            return t.fileNameRule;
        if (field == "errorDesc")
            return t.errorDesc.load();
        if (field == "fileName")
            return t.fileName;
        return QVariant();
    };
    std::unique_ptr<UPLOAD_TASK> t(file->db.createUploadTaskById(T1, U1, "a"));
    QVERIFY(t);
    // Without an expected value, whatever the driver reads is the measure.
    const QVariant want = expected.isValid() ? expected : valueOf(*t);
    QCOMPARE(valueOf(*t), want);
    // The rows an appointment starts are read past the driver: they must
    // come out as the driver gives them.
    const QList<UPLOAD_TASK *> many = file->db.createUploadTasksByIds(T1, U1, {"a"});
    QCOMPARE(many.size(), 1);
    std::unique_ptr<UPLOAD_TASK> direct(many.first());
    QCOMPARE(valueOf(*direct), want);
    // Comparing two QVariants may convert one to the type of the other, so the types are compared
    // separately.
    QCOMPARE(valueOf(*direct).userType(), want.userType());
    // A null and an empty QString compare as equal. This checks that both ways of reading also
    // agree on which of the two they give.
    QCOMPARE(direct->fileName.isNull(), t->fileName.isNull());
    QCOMPARE(direct->errorDesc.load().isNull(), t->errorDesc.load().isNull());
}

// Checks the two ways of reading a row, one by one and as a group, against the same expectations
// for NULL.
void TestUploadTasks::allNullRowMapsToDefaults()
{
    // NULL in every column that can hold it (PARENTID is the empty text).
    const QStringList columns = raw->texts("select name from pragma_table_info('TSK_UPLOAD') where name not in ('ID','PARENTID')");
    // A guard on the schema: a column added or removed makes this fail, as a reminder to bring the
    // checks below in line with it.
    QCOMPARE(columns.size(), 41);
    QVariantMap row = {{"ID", "n"}};
    // The columns are taken from the database, so the row covers the table as it is. The inserts
    // that follow replace the NULL of the owner columns, since insert() overwrites an existing
    // key.
    for (const QString &c : columns)
        row.insert(c, QVariant());
    row.insert("PARENTID", "");
    // The owner columns are needed to reach the row at all.
    row.insert("TENANTID", T1);
    row.insert("CREATEUSERID", U1);
    addRow(*raw, row);
    // Read one by one through the driver, and as the rows an appointment
    // starts, past it.
    std::unique_ptr<UPLOAD_TASK> one(file->db.createUploadTaskById(T1, U1, "n"));
    QVERIFY(one);
    const QList<UPLOAD_TASK *> many = file->db.createUploadTasksByIds(T1, U1, {"n"});
    QCOMPARE(many.size(), 1);
    std::unique_ptr<UPLOAD_TASK> direct(many.first());
    for (UPLOAD_TASK *t : {one.get(), direct.get()}) {
        const UPLOAD_TASK defaults;
        QCOMPARE(t->id, QStringLiteral("n"));
        // Differs from a new record, which starts with 1: a NULL is read as 0 and does not leave
        // the default in place.
        QCOMPARE(t->fileNameRule, 0);
        QCOMPARE(int(t->status), 0);
        QCOMPARE(t->domainType, 0);
        QCOMPARE(t->type, 0);
        QCOMPARE(t->isOss, 0);
        QCOMPARE(t->storageType, 0);
        QCOMPARE(int(t->concurrentUp), 0);
        QVERIFY(!t->isVASeparate);
        for (qint64 n : {qint64(t->totalUploadedSize), qint64(t->totalFileSize), qint64(t->fileSize), qint64(t->uploadedSize),
                         qint64(t->chunkSize)})
            QCOMPARE(n, qint64(0));
        for (const QString &s : {t->source, t->targetFolderId, t->domainId, t->scpInId, t->errorDesc.load(), t->fileName,
                                 t->filePath, t->relativeFolder, t->path, t->created, t->finished, t->resourceId,
                                 t->resourceName, t->ccid, t->batchId, t->destFilePath.load(), t->destUncPath.load(),
                                 t->destRelativePath.load(), t->metadataInfo, t->taskInfo, t->extensionInfo, t->tags,
                                 t->realId.load(), t->sourceName.load(), t->lastModified.load(), t->parentId})
            QVERIFY(s.isEmpty());
        // The speed has no value of its own in the row, so it keeps what a new record starts with.
        QCOMPARE(t->speed.load(), defaults.speed.load());
    }
}

// There are 510 rows for each case, ten more than the limit of the running list. The finished list
// must return them all, the other is cut at 500.
void TestUploadTasks::loadByStatusOrderAndLimit_data()
{
    QTest::addColumn<QString>("statuses");
    QTest::addColumn<int>("expectedCount");
    QTest::newRow("finished list: newest finish first, no limit") << "6" << 510;
    QTest::newRow("running list: status desc, small first, old first, 500") << "1,2,3,4,5" << 500;
}

void TestUploadTasks::loadByStatusOrderAndLimit()
{
    QFETCH(QString, statuses);
    QFETCH(int, expectedCount);
    // One transaction around the 1020 inserts; otherwise SQLite would commit each of them by
    // itself, which is far slower.
    QVERIFY(raw->exec("begin"));
    for (int i = 0; i < 510; ++i) {
        // The finish time rises with i: for 509 it is 509 / 60 = 8 hours and 29 minutes. f509 is
        // therefore the newest and has to come first.
        addRow(*raw, {{"ID", QStringLiteral("f%1").arg(i)}, {"STATUS", 6},
                      {"FINISHED", QStringLiteral("2024-03-01 %1:%2:00").arg(i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'))}});
        // The multiplication scatters the sizes, so that the order of insertion is not already the
        // order asked for. 7919 and 1000 have no common factor, hence the 510 sizes differ from
        // one another. The statuses go round from 1 to 5.
        addRow(*raw, {{"ID", QStringLiteral("r%1").arg(i)}, {"STATUS", 1 + i % 5}, {"FILESIZE", (i * 7919) % 1000},
                      {"CREATED", created(i % 60)}});
    }
    QVERIFY(raw->exec("commit"));
    const QList<UPLOAD_TASK> list = file->db.loadUploadTaskByStatus(T1, U1, statuses, true, "Launcher");
    QCOMPARE(list.size(), expectedCount);
    // Compares neighbours, which is enough to prove the order of the whole list. A later key is
    // looked at when the earlier ones are equal.
    for (int i = 1; i < list.size(); ++i) {
        const UPLOAD_TASK &a = list.at(i - 1);
        const UPLOAD_TASK &b = list.at(i);
        if (statuses == QLatin1String("6")) {
            QVERIFY(a.finished >= b.finished);
            continue;
        }
        QVERIFY(a.status >= b.status);
        if (a.status == b.status) {
            QVERIFY(a.fileSize <= b.fileSize);
            if (a.fileSize == b.fileSize)
                QVERIFY(a.created <= b.created);
        }
    }
    if (statuses == QLatin1String("6"))
        QCOMPARE(list.first().id, QStringLiteral("f509"));
}

// The flag chooses between top-level rows and rows of both levels, and the source is matched in
// addition to the status: the two finished rows of this owner come back in separate calls, one for
// "Launcher" and one for "Import".
void TestUploadTasks::loadByStatusTopLevelAndSource()
{
    addThreeOwners(*raw);
    database &db = file->db;
    QCOMPARE(db.loadUploadTaskByStatus(T1, U1, "2", true, "Launcher").size(), 2); // s2 and the parent
    QCOMPARE(db.loadUploadTaskByStatus(T1, U1, "2", false, "Launcher").size(), 4); // and both children
    QCOMPARE(db.loadUploadTaskByStatus(T1, U1, "6", true, "Launcher").size(), 1);
    const QList<UPLOAD_TASK> imported = db.loadUploadTaskByStatus(T1, U1, "6", true, "Import");
    QCOMPARE(imported.size(), 1);
    QCOMPARE(imported.first().id, QStringLiteral("t1u1-import"));
}

void TestUploadTasks::loadByParentId()
{
    addThreeOwners(*raw);
    const QList<UPLOAD_TASK> children = file->db.loadUploadTaskByParentId(T1, U1, "t1u1-parent");
    QCOMPARE(children.size(), 2);
    QCOMPARE(children.at(0).id, QStringLiteral("t1u1-child2")); // newest first
    QCOMPARE(children.at(1).parentId, QStringLiteral("t1u1-parent"));
    QVERIFY(children.at(1).isVASeparate);
    // That parent exists and has two children, but they belong to u2, so asking for them as u1
    // gives nothing.
    QVERIFY(file->db.loadUploadTaskByParentId(T1, U1, "t1u2-parent").isEmpty());
}

// In the first row B leads by its priority despite its 900 bytes, D follows with 10, and of the
// two with 50 bytes C is older than A. In the second row B has priority 10 against 9, and C with 9
// bytes goes before A with 10. Compared as text, "9" would beat "10" in priority and "10" would
// come before "9" in size, so the order would differ.
void TestUploadTasks::waitingOrder_data()
{
    QTest::addColumn<QVariantList>("rows");
    QTest::addColumn<QStringList>("expected");
    const auto row = [](const QString &id, int priority, qint64 size, int minute) {
        return QVariant(QVariantMap{{"ID", id}, {"PRIORITY", priority}, {"FILESIZE", size}, {"CREATED", created(minute)}});
    };
    QTest::newRow("priority 2 first, then smaller, then older")
        << QVariantList{row("A", 0, 50, 1), row("B", 2, 900, 2), row("C", 0, 50, 0), row("D", 0, 10, 3)}
        << QStringList{"B", "D", "C", "A"};
    QTest::newRow("priority and size compare as numbers")
        << QVariantList{row("A", 9, 10, 0), row("B", 10, 10, 1), row("C", 9, 9, 2)} << QStringList{"B", "C", "A"};
}

void TestUploadTasks::waitingOrder()
{
    QFETCH(QVariantList, rows);
    QFETCH(QStringList, expected);
    for (const QVariant &r : rows)
        addRow(*raw, r.toMap());
    // These four rows must not appear. Their priority of 99 would put them at the top if the
    // condition on parent, status, user or tenant were missing.
    addRow(*raw, {{"ID", "child"}, {"PARENTID", "A"}, {"PRIORITY", 99}});
    addRow(*raw, {{"ID", "paused"}, {"STATUS", 3}, {"PRIORITY", 99}});
    addRow(*raw, {{"ID", "same-tenant-other-user"}, {"CREATEUSERID", "u2"}, {"PRIORITY", 99}});
    addRow(*raw, {{"ID", "other-tenant"}, {"TENANTID", "t2"}, {"PRIORITY", 99}});
    QCOMPARE(ids(file->db.loadStopMaxUploadTskIds(T1, U1)), expected);
}

void TestUploadTasks::waitingLimit_data()
{
    QTest::addColumn<int>("maxCount");
    QTest::addColumn<int>("expected");
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("three") << 3 << 3;
    QTest::newRow("never above twelve") << 40 << 12;
    // SQLite takes a negative LIMIT as no limit, so the number has to be raised to 0 before it
    // reaches the statement.
    QTest::newRow("negative is zero, not unlimited") << -5 << 0;
}

void TestUploadTasks::waitingLimit()
{
    QFETCH(int, maxCount);
    QFETCH(int, expected);
    // 15 rows are more than the cap of 12, so the row that asks for 40 really meets the cap and
    // not the end of the table.
    for (int i = 0; i < 15; ++i)
        addRow(*raw, {{"ID", QStringLiteral("w%1").arg(i)}, {"CREATED", created(i)}});
    launcher::maxUploadTaskCount = maxCount;
    QCOMPARE(file->db.loadStopMaxUploadTskIds(T1, U1).size(), expected);
}

// Failed rows are ordered by priority and then by age, without regard to size: the row of 900
// bytes from minute 1 stands before the row of 1 byte from minute 5. The child has failed too but
// is left out, since it belongs to its parent.
void TestUploadTasks::failedOrder()
{
    addRow(*raw, {{"ID", "big-old"}, {"STATUS", 1}, {"FILESIZE", 900}, {"CREATED", created(1)}});
    addRow(*raw, {{"ID", "small-new"}, {"STATUS", 1}, {"FILESIZE", 1}, {"CREATED", created(5)}});
    addRow(*raw, {{"ID", "raised"}, {"STATUS", 1}, {"FILESIZE", 5}, {"CREATED", created(9)}, {"PRIORITY", 1}});
    addRow(*raw, {{"ID", "child"}, {"STATUS", 1}, {"PARENTID", "big-old"}});
    QCOMPARE(ids(file->db.loadAllErrorUploadTskIds(T1, U1)), QStringList({"raised", "big-old", "small-new"}));
}

// Paused and waiting rows share one list in which the smaller file comes first, so p with 1 byte
// precedes w with 9. The running row and the paused child are left out.
void TestUploadTasks::pausedAndWaiting()
{
    addRow(*raw, {{"ID", "w"}, {"STATUS", 2}, {"FILESIZE", 9}});
    addRow(*raw, {{"ID", "p"}, {"STATUS", 3}, {"FILESIZE", 1}});
    addRow(*raw, {{"ID", "r"}, {"STATUS", 4}});
    addRow(*raw, {{"ID", "c"}, {"STATUS", 3}, {"PARENTID", "p"}});
    QCOMPARE(ids(file->db.loadAllPauseAndStopUploadTskIds(T1, U1)), QStringList({"p", "w"}));
}

// In contrast to the waiting and failed lists, the ids by status include children: running-child
// is returned beside the top-level row. The results are sorted here because the test makes no
// claim about their order.
void TestUploadTasks::idsByParentAndByStatus()
{
    addThreeOwners(*raw);
    addRow(*raw, {{"ID", "running-child"}, {"STATUS", 4}, {"PARENTID", "t1u1-parent"}});
    QStringList children = ids(file->db.loadUploadTskIdsByParentId(T1, U1, "t1u1-parent"));
    children.sort();
    QCOMPARE(children, QStringList({"running-child", "t1u1-child1", "t1u1-child2"}));
    QStringList running = ids(file->db.loadIdsByStatus(T1, U1, "4", "Launcher"));
    running.sort();
    QCOMPARE(running, QStringList({"running-child", "t1u1-s4"}));
    QVERIFY(file->db.loadIdsByStatus(T1, U1, "4", "Import").isEmpty());
    QCOMPARE(ids(file->db.loadIdsByStatus(T1, U1, "6", "Import")), QStringList({"t1u1-import"}));
}

// Ids that are unknown or belong to another user are passed over without an error, so four ids
// give two infos. A caller has to match the infos by id and not by position.
void TestUploadTasks::appointmentInfos()
{
    addRow(*raw, {{"ID", "a"}, {"FILENAME", "a.mp4"}, {"FILESIZE", qint64(8589934592LL)}});
    addRow(*raw, {{"ID", "b"}, {"FILENAME", "b'; --.wav"}, {"FILESIZE", 3}});
    addRow(*raw, {{"ID", "theirs"}, {"CREATEUSERID", "u2"}, {"FILENAME", "t.mp4"}});
    QList<QJsonObject> infos = file->db.loadUploadTaskAppoinmentInfosByTaskIds(T1, U1, "'a','b','missing','theirs'");
    QCOMPARE(infos.size(), 2);
    std::sort(infos.begin(), infos.end(), [](const QJsonObject &x, const QJsonObject &y) {
        return x.value("id").toString() < y.value("id").toString();
    });
    QCOMPARE(infos.at(0).value("id").toString(), QStringLiteral("a"));
    QCOMPARE(infos.at(0).value("fileName").toString(), QStringLiteral("a.mp4"));
    // The size has to be a JSON number and not a text. It is read as a double because it exceeds
    // 32 bits; 8589934592 is far below 2^53 and therefore exact.
    QVERIFY(infos.at(0).value("fileSize").isDouble());
    QCOMPARE(qint64(infos.at(0).value("fileSize").toDouble()), 8589934592LL);
    QCOMPARE(infos.at(1).value("fileName").toString(), QStringLiteral("b'; --.wav"));
    QCOMPARE(file->db.loadUploadTaskAppoinmentInfosByTaskIds(T1, U1, "'a'").size(), 1);
}

// The accepted form is narrow: ids in single quotes, separated by a comma without a space. One bad
// entry spoils the whole text, so "'a',b" does not return the info for a.
void TestUploadTasks::hostileIdTextsAreRefused_data()
{
    QTest::addColumn<QString>("idsText");
    QTest::newRow("empty") << "";
    QTest::newRow("unquoted") << "a,b";
    QTest::newRow("one unquoted") << "'a',b";
    QTest::newRow("empty id") << "''";
    QTest::newRow("trailing comma") << "'a',";
    QTest::newRow("space before entry") << "'a', 'b'";
    QTest::newRow("quote inside") << "'a'b'";
    QTest::newRow("doubled quote") << "'a''b'";
    QTest::newRow("closing the list") << "'a') or 1=1 or ID in ('b'";
    QTest::newRow("statement after the list") << "'a'); delete from TSK_UPLOAD; --'";
    QTest::newRow("or clause") << "'a' or '1'='1'";
}

void TestUploadTasks::hostileIdTextsAreRefused()
{
    QFETCH(QString, idsText);
    // Both ids that the texts mention exist, so a text accepted even in part would return an info
    // and fail the test.
    addRow(*raw, {{"ID", "a"}});
    addRow(*raw, {{"ID", "b"}});
    QVERIFY(file->db.loadUploadTaskAppoinmentInfosByTaskIds(T1, U1, idsText).isEmpty());
    QCOMPARE(raw->count("TSK_UPLOAD"), 2);
}

// A separated parent stands for its children in the total: counting them too would make 6 of the
// first number. The source is not a condition here, unlike in the lists, so the Import row is
// counted.
void TestUploadTasks::countsTopLevelOnce()
{
    addThreeOwners(*raw);
    database &db = file->db;
    QCOMPARE(db.loadUploadTaskTotalCountByStatus(T1, U1, "1,2,3"), 4L); // s1, s2, s3 and the parent, not its children
    QCOMPARE(db.loadUploadTaskTotalCountByStatus(T1, U1, "6"), 2L);     // s6 and the Import row
    QCOMPARE(db.loadUploadTaskTotalCountByStatus(T1, U1, "0"), 0L);
}

void TestUploadTasks::resetToWaiting()
{
    addThreeOwners(*raw);
    addRow(*raw, {{"ID", "running-child"}, {"STATUS", 4}, {"PARENTID", "t1u1-parent"}});
    // The 1 says that the statement ran; it is not the number of changed rows, which is larger
    // here.
    QCOMPARE(file->db.batchUpdateUploadStaskToStopByStatus(T1, U1, "2,4,5"), 1);
    QCOMPARE(raw->texts("select ID from TSK_UPLOAD where STATUS in (4,5) order by ID"),
             QStringList({"t1u2-s4", "t1u2-s5", "t2u1-s4", "t2u1-s5"}));
    // Children are set back together with the top-level rows. One left at 4 would go on looking
    // like a running upload with no worker behind it.
    QCOMPARE(raw->value("select STATUS from TSK_UPLOAD where ID='running-child'").toInt(), 2);
}

// Writing the text also sets the status to 1, so the rows move to the failed list. The id of u2 in
// the same page is skipped, and the call still returns 1.
void TestUploadTasks::errorDescForPage()
{
    addThreeOwners(*raw);
    database &db = file->db;
    QCOMPARE(db.batchUpdateUploadTaskErrorDescToDb(T1, U1, {"t1u1-s2", "t1u1-parent", "t1u2-s2"},
                                                    QStringLiteral("预约空间失败")),
             1);
    QCOMPARE(raw->texts("select ID from TSK_UPLOAD where ERRORDESC='预约空间失败' and STATUS=1 order by ID"),
             QStringList({"t1u1-parent", "t1u1-s2"}));
    // An empty page changes nothing; hostile ids are values, not statement text.
    QCOMPARE(db.batchUpdateUploadTaskErrorDescToDb(T1, U1, {}, "x"), 1);
    QCOMPARE(db.batchUpdateUploadTaskErrorDescToDb(T1, U1, {"x' or '1'='1", "x\") or 1=1 --"}, "x"), 1);
    // Still the two rows from the first call, so neither the empty page nor the ids with quotes
    // reached another row.
    QCOMPARE(raw->value("select count(*) from TSK_UPLOAD where ERRORDESC is not null").toInt(), 2);
}

void TestUploadTasks::priority()
{
    addThreeOwners(*raw);
    database &db = file->db;
    QCOMPARE(db.updateUploadTaskPriority(T1, U1, "t1u1-s2"), 1);
    QCOMPARE(db.updateUploadTaskPriority(T1, U1, "t1u2-s2"), 1); // another user's row: executes, changes nothing
    QCOMPARE(db.updateUploadTaskPriority(T1, U1, "nobody"), 1);
    QCOMPARE(raw->texts("select ID||':'||PRIORITY from TSK_UPLOAD where PRIORITY<>0"), QStringList({"t1u1-s2:1"}));
    // The raise puts the row ahead of the waiting parent (smaller file).
    QCOMPARE(ids(db.loadStopMaxUploadTskIds(T1, U1)), QStringList({"t1u1-s2", "t1u1-parent"}));
}

// Clearing removes children along with top-level rows but leaves the other source alone, as the
// remaining Import rows show.
void TestUploadTasks::clearingAList()
{
    addThreeOwners(*raw);
    addRow(*raw, {{"ID", "finished-child"}, {"STATUS", 6}, {"PARENTID", "t1u1-parent"}});
    database &db = file->db;
    QCOMPARE(db.deleteTaskListByStatus(T1, U1, "6", "Launcher"), 1);
    QCOMPARE(raw->texts("select ID from TSK_UPLOAD where STATUS=6 order by ID"),
             QStringList({"t1u1-import", "t1u2-import", "t1u2-s6", "t2u1-import", "t2u1-s6"}));
    QCOMPARE(db.deleteTaskListByStatus(T1, U1, "1,2,3,4,5", "Launcher"), 1);
    QCOMPARE(raw->texts("select ID from TSK_UPLOAD where TENANTID='t1' and CREATEUSERID='u1'"), QStringList({"t1u1-import"}));
    // The start is 31 rows, 30 from addThreeOwners() and the added child. Clearing status 6
    // removes 2, t1u1-s6 and finished-child; the second call removes 8, which are s1 to s5, the
    // parent and its two children. 31 - 2 - 8 = 21.
    QCOMPARE(raw->count("TSK_UPLOAD"), 21);
}

void TestUploadTasks::everyQueryKeepsToItsOwner_data()
{
    QTest::addColumn<QString>("owner");
    QTest::newRow("t1/u1") << "t1/u1";
    QTest::newRow("t1/u2 (same tenant)") << "t1/u2";
    QTest::newRow("t2/u1 (same user id, other tenant)") << "t2/u1";
}

// Goes through the reading calls first and the changing ones afterwards, because the expected
// lists rest on the rows as addThreeOwners() made them.
void TestUploadTasks::everyQueryKeepsToItsOwner()
{
    QFETCH(QString, owner);
    addThreeOwners(*raw);
    const QString tenant = owner.section('/', 0, 0);
    const QString user = owner.section('/', 1, 1);
    const QString tag = tenant + user;
    database &db = file->db;

    QCOMPARE(ids(db.loadStopMaxUploadTskIds(tenant, user)), QStringList({tag + "-parent", tag + "-s2"}));
    QCOMPARE(ids(db.loadAllErrorUploadTskIds(tenant, user)), QStringList({tag + "-s1"}));
    QCOMPARE(ids(db.loadAllPauseAndStopUploadTskIds(tenant, user)), QStringList({tag + "-parent", tag + "-s2", tag + "-s3"}));
    QCOMPARE(db.loadUploadTskIdsByParentId(tenant, user, tag + "-parent").size(), 2);
    QCOMPARE(ids(db.loadIdsByStatus(tenant, user, "5", "Launcher")), QStringList({tag + "-s5"}));
    QCOMPARE(db.loadUploadTaskAppoinmentInfosByTaskIds(tenant, user, "'t1u1-s1','t1u2-s1','t2u1-s1'").size(), 1);
    QCOMPARE(db.loadUploadTaskAppoinmentInfosByTaskIds(tenant, user, "'t1u1-s1','t1u2-s1','t2u1-s1'").first().value("id").toString(),
             tag + "-s1");
    // Six rows by status, the parent and the Import row make 8; children are not counted. The list
    // read after it gives 9, because it includes the two children and leaves out the Import row.
    QCOMPARE(db.loadUploadTaskTotalCountByStatus(tenant, user, "1,2,3,4,5,6"), 8L);
    const QList<UPLOAD_TASK> all = db.loadUploadTaskByStatus(tenant, user, "1,2,3,4,5,6", false, "Launcher");
    QCOMPARE(all.size(), 9);
    for (const UPLOAD_TASK &t : all)
        QVERIFY2(t.id.startsWith(tag), qPrintable(t.id));
    QCOMPARE(db.loadUploadTaskByParentId(tenant, user, tag + "-parent").size(), 2);
    for (const QString &o : {QStringLiteral("t1u1"), QStringLiteral("t1u2"), QStringLiteral("t2u1")}) {
        std::unique_ptr<UPLOAD_TASK> t(db.createUploadTaskById(tenant, user, o + "-s1"));
        QCOMPARE(bool(t), o == tag);
    }

    // Condenses the rows of the other two owners into one text, with the fields the calls below
    // can change. A deleted row would be missing from it, so one comparison covers updates and
    // deletions.
    const QString sql = QStringLiteral("select group_concat(ID||STATUS||PRIORITY||ifnull(ERRORDESC,''), ',') from "
                                       "(select * from TSK_UPLOAD where not (TENANTID=? and CREATEUSERID=?) order by ID)");
    const QString othersBefore = raw->texts(sql, {tenant, user}).join("");
    QCOMPARE(db.batchUpdateUploadStaskToStopByStatus(tenant, user, "4,5"), 1);
    // The ids of the three owners are passed on purpose. Filtering by owner inside the call, and
    // not the caller's choice of ids, has to protect the foreign rows.
    QCOMPARE(db.batchUpdateUploadTaskErrorDescToDb(tenant, user, {"t1u1-s3", "t1u2-s3", "t2u1-s3"}, "e"), 1);
    for (const QString &o : {QStringLiteral("t1u1"), QStringLiteral("t1u2"), QStringLiteral("t2u1")})
        QCOMPARE(db.updateUploadTaskPriority(tenant, user, o + "-s6"), 1);
    QCOMPARE(db.deleteTaskListByStatus(tenant, user, "6", "Import"), 1);
    QCOMPARE(raw->texts(sql, {tenant, user}).join(""), othersBefore);
    // The owner's rows after the four calls: s4 and s5 are back at 2, s3 has failed with the text
    // "e", and s6 has priority 1. The Import row is gone, and s1, s2 and the parent are unchanged.
    QCOMPARE(raw->texts("select ID||':'||STATUS||':'||PRIORITY||':'||ifnull(ERRORDESC,'') from TSK_UPLOAD "
                        "where TENANTID=? and CREATEUSERID=? and PARENTID='' order by ID",
                        {tenant, user}),
             QStringList({tag + "-parent:2:0:", tag + "-s1:1:0:", tag + "-s2:2:0:", tag + "-s3:1:0:e",
                          tag + "-s4:2:0:", tag + "-s5:2:0:", tag + "-s6:6:1:"}));
}

// Accepted are numbers separated by commas and nothing else. A list that is fine up to its last
// character, such as "6,", is refused as a whole, and so is a number of 11 digits.
void TestUploadTasks::hostileStatusListsAreRefused_data()
{
    QTest::addColumn<QString>("statuses");
    QTest::newRow("empty") << "";
    QTest::newRow("trailing comma") << "6,";
    QTest::newRow("space") << "1, 2";
    QTest::newRow("negative") << "-6";
    QTest::newRow("closing parenthesis") << "6) or (1=1";
    QTest::newRow("statement") << "6); delete from TSK_UPLOAD; --";
    QTest::newRow("quote") << "6'";
    QTest::newRow("named placeholder") << ":STATUS";
    QTest::newRow("too long a number") << "12345678901";
}

void TestUploadTasks::hostileStatusListsAreRefused()
{
    QFETCH(QString, statuses);
    addThreeOwners(*raw);
    const QString sql = QStringLiteral("select group_concat(ID||STATUS, ',') from (select * from TSK_UPLOAD order by ID)");
    // Taken before the calls, so that the comparison at the end shows that no row was changed or
    // deleted.
    const QString before = raw->texts(sql).join("");
    database &db = file->db;
    QVERIFY(db.loadUploadTaskByStatus(T1, U1, statuses, false, "Launcher").isEmpty());
    QVERIFY(db.loadIdsByStatus(T1, U1, statuses, "Launcher").isEmpty());
    QCOMPARE(db.loadUploadTaskTotalCountByStatus(T1, U1, statuses), 0L);
    // A refused list gives 0, which keeps it apart from the 1 of a statement that ran and matched
    // nothing.
    QCOMPARE(db.batchUpdateUploadStaskToStopByStatus(T1, U1, statuses), 0);
    QCOMPARE(db.deleteTaskListByStatus(T1, U1, statuses, "Launcher"), 0);
    QCOMPARE(raw->texts(sql).join(""), before);
}

QTEST_GUILESS_MAIN(TestUploadTasks)
#include "tst_uploadtasks.moc"
