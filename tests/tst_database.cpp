// The task database connection and its generic operations, on real SQLite
// files made from the shipped schema.

#include "database/writefaults.h"
#include "dbfixture.h"
#include "keptends.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QSqlDriver>
#include <QTest>

#include <sqlite3.h>

Q_DECLARE_METATYPE(TaskDbWriteFaults::Refusal)
Q_DECLARE_METATYPE(RowWrite)

namespace {

// Warnings and critical lines of the class under test, kept while a test runs.
QMutex warningsMutex;
QStringList g_warnings;

void keepWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        QMutexLocker lock(&warningsMutex);
        g_warnings << text;
    }
}

QString warningsText()
{
    QMutexLocker lock(&warningsMutex);
    return g_warnings.join(QLatin1Char('\n'));
}

using StringMap = QMap<QString, QString>;

StringMap loginRow(const QString &id, const QString &tenant, const QString &user, const QString &name = QStringLiteral("n"))
{
    return {{QStringLiteral("ID"), id},
            {QStringLiteral("TENANTID"), tenant},
            {QStringLiteral("USERID"), user},
            {QStringLiteral("USERNAME"), name},
            {QStringLiteral("PASSWORD"), QString()},
            {QStringLiteral("LOGINTIME"), QStringLiteral("2024-01-02 03:04:05")},
            {QStringLiteral("TYPE"), QStringLiteral("0")},
            {QStringLiteral("REMEMBER"), QStringLiteral("1")},
            {QStringLiteral("AUTOLOGIN"), QStringLiteral("0")}};
}

// The generic operations, numbered so a data row can name one.
enum Op { OpAdd, OpUpdate, OpDel, OpSelectAll, OpSelectOne, OpStrValue, OpCount };

// Runs op on db against CAM_LOGIN with harmless arguments; returns its result
// as a variant (int, or the text of getStrValueByKey).
QVariant runOp(database &db, int op)
{
    const StringMap where = {{QStringLiteral("USERID"), QStringLiteral("u1")}};
    switch (op) {
    case OpAdd:
        return db.add(QStringLiteral("CAM_LOGIN"), loginRow(QStringLiteral("x"), QStringLiteral("t"), QStringLiteral("u")));
    case OpUpdate:
        return db.update(QStringLiteral("CAM_LOGIN"), where, {{QStringLiteral("AUTOLOGIN"), QStringLiteral("0")}});
    case OpDel:
        return db.del(QStringLiteral("CAM_LOGIN"), where);
    case OpSelectAll: {
        QList<QSqlRecord> rows;
        return db.select(QStringLiteral("CAM_LOGIN"), {QStringLiteral("*")}, &rows);
    }
    case OpSelectOne: {
        QSqlRecord row;
        return db.select(QStringLiteral("CAM_LOGIN"), {QStringLiteral("ID")}, where, &row);
    }
    case OpStrValue:
        return db.getStrValueByKey(QStringLiteral("COM_SETTING"), QStringLiteral("t"), QStringLiteral("u"),
                                   QStringLiteral("CONTENT"));
    case OpCount:
        return db.queryRecordCountByCondition(QStringLiteral("CAM_LOGIN"), where);
    }
    return QVariant();
}

void addOpRows(const QVariantList &results)
{
    const char *names[] = {"add", "update", "del", "select all rows", "select one row", "getStrValueByKey",
                           "queryRecordCountByCondition"};
    for (int op = OpAdd; op <= OpCount; ++op)
        QTest::newRow(names[op]) << op << results.at(op);
}

using Refusal = TaskDbWriteFaults::Refusal;

// SQLite's connection under the client's (the driver's default connection).
sqlite3 *clientHandle()
{
    const QSqlDatabase connection = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    const QVariant handle = connection.driver() ? connection.driver()->handle() : QVariant();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// The SQLite layer (VFS) under the client's connection.
QByteArray layerOfClientConnection()
{
    sqlite3_vfs *vfs = nullptr;
    if (sqlite3 *handle = clientHandle())
        sqlite3_file_control(handle, "main", SQLITE_FCNTL_VFS_POINTER, &vfs);
    return vfs ? QByteArray(vfs->zName) : QByteArray();
}

// The critical lines that say the file cannot be written.
int unwritableLines()
{
    return warningsText().count(QStringLiteral("cannot be written:"));
}

// The batches of the class, each a short transaction of its own.
enum BatchKind {
    BatchInsert,       // new download rows
    BatchReplace,      // a finished download row replaced by a new one
    BatchDestinations  // an appointment's destination written to an upload row
};

const char kCreated[] = "2024-01-01 00:00:00";

// The rows a batch of the kind finds before it runs.
void seedBatch(const QString &path, int kind)
{
    RawDb raw(path);
    if (kind == BatchReplace) {
        raw.exec(QStringLiteral("insert into TSK_DOWNLOAD(ID,TENANTID,USERID,TASKID,NAME,STATUS,CREATED) "
                                "values('old','t1','u1','task1','n',5,?)"),
                 {QLatin1String(kCreated)});
    } else if (kind == BatchDestinations) {
        raw.exec(QStringLiteral("insert into TSK_UPLOAD(ID,TENANTID,CREATEUSERID,STATUS,PARENTID) "
                                "values('up1','t1','u1',2,'')"));
    }
}

// Runs the batch; true when the class says every row was written.
bool runBatchOfKind(database &db, int kind)
{
    const QVariant created = QLatin1String(kCreated);
    switch (kind) {
    case BatchInsert:
        return db.addDownloadTaskBatch({"b1", "b2"}, {"t1", "t1"}, {"u1", "u1"}, {"task-b1", "task-b2"}, {"n1", "n2"},
                                       {"", ""}, {0, 0}, {created, created});
    case BatchReplace:
        return db.replaceDownloadTaskBatch("t1", "u1", {"new"}, {"task1"}, {"n"}, {""}, {0}, {created});
    case BatchDestinations: {
        QStringList taken;
        const QStringList notWritten =
            db.updateUploadTaskDestinations("t1", "u1", {"up1"}, 1, 2, "/dest/a.mov", "", "", &taken);
        return notWritten.isEmpty() && taken == QStringList{"up1"};
    }
    }
    return false;
}

// What the file holds of the rows the batch writes.
QStringList batchRows(const QString &path, int kind)
{
    RawDb raw(path);
    switch (kind) {
    case BatchInsert:
        return raw.texts(QStringLiteral("select ID from TSK_DOWNLOAD order by ID"));
    case BatchReplace:
        return raw.texts(QStringLiteral("select ID||':'||STATUS from TSK_DOWNLOAD where TASKID='task1' order by ID"));
    case BatchDestinations:
        return raw.texts(QStringLiteral("select ID||':'||STATUS||':'||ifnull(DESTFILEPATH,'') from TSK_UPLOAD"));
    }
    return {};
}

QStringList batchRowsWritten(int kind)
{
    switch (kind) {
    case BatchInsert:
        return {"b1", "b2"};
    case BatchReplace:
        return {"new:0"};
    case BatchDestinations:
        return {"up1:2:/dest/a.mov"};
    }
    return {};
}

// The text the user was told, in Chinese but for the file's path: the
// system's and SQLite's words stay in the log.
bool saidInChinese(const QString &said, const QString &path)
{
    QString rest = said;
    rest.remove(QDir::toNativeSeparators(path));
    for (const QChar c : rest) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            return false;
    }
    return rest.contains(QStringLiteral("无法写入"));
}

// What the user is told of a full or a failing disk.
QString userReasonOf(const QString &sqliteWords)
{
    return sqliteWords.contains(QStringLiteral("full")) ? QStringLiteral("磁盘空间已满") : QStringLiteral("磁盘读写出错");
}

} // namespace

class TestDatabase : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void schemaHasTheFourTables_data();
    void schemaHasTheFourTables();
    void schemaNumericColumnsCompareAsNumbers();

    void missingFileIsNotOpened_data();
    void missingFileIsNotOpened();
    void unreadableFileIsNotOpened_data();
    void unreadableFileIsNotOpened();
    void fileWithoutTheTablesIsRefused_data();
    void fileWithoutTheTablesIsRefused();
    void refusedStatementIsLoggedAndReported_data();
    void refusedStatementIsLoggedAndReported();

    void addAndSelectRoundTrip();
    void selectAllAppendsWithoutClearing();
    void selectOneWithoutMatchLeavesRecordEmpty();
    void deleteByCondition_data();
    void deleteByCondition();
    void updateMatchesEveryCondition_data();
    void updateMatchesEveryCondition();
    void settingsValueByKey();
    void countByCondition();
    void emptyMapsAreRefused_data();
    void emptyMapsAreRefused();
    void namesOutsideTheSchemaAreRefused_data();
    void namesOutsideTheSchemaAreRefused();
    void hostileValuesAreStoredAsTheyAre_data();
    void hostileValuesAreStoredAsTheyAre();

    void batchPeriodHoldsNoLock();
    void closeInsideBatchPeriodKeepsWrites();

    void writeFaultsRefuseFromTheirOperation_data();
    void writeFaultsRefuseFromTheirOperation();
    void writeChangingNothingKeepsTheSpell_data();
    void writeChangingNothingKeepsTheSpell();
    void batchRefusedAtCommit_data();
    void batchRefusedAtCommit();
    void readErrorFailsAReadAloneAndAWriteForTheFile_data();
    void readErrorFailsAReadAloneAndAWriteForTheFile();
    void rowRefusalsToldBySqliteCode_data();
    void rowRefusalsToldBySqliteCode();
    void everyRefusalNotTheRowsOwnIsASpell_data();
    void everyRefusalNotTheRowsOwnIsASpell();
    void busyFileEndsABatchAtItsFirstRow();
    void writableAgainToldOncePerSpellEnd();
    void flappingDiskTellsTheUserOnce();
    void keptEndRefusedInEverySpellIsGivenUp_data();
    void keptEndRefusedInEverySpellIsGivenUp();

private:
    std::unique_ptr<TaskDbFile> file;
    QtMessageHandler previousHandler = nullptr;
};

void TestDatabase::initTestCase()
{
    // Before any database opens: every connection goes through the layer,
    // which passes everything through until a test arms it.
    QVERIFY(TaskDbWriteFaults::installForTests());
}

void TestDatabase::init()
{
    file = std::make_unique<TaskDbFile>();
    QVERIFY(file->ok());
    g_warnings.clear();
    previousHandler = qInstallMessageHandler(keepWarnings);
}

void TestDatabase::cleanup()
{
    TaskDbWriteFaults::takeWritesForTests();
    qInstallMessageHandler(previousHandler);
    file.reset();
}

void TestDatabase::schemaHasTheFourTables_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("CAM_LOGIN") << "CAM_LOGIN"
                               << QStringList{"ID", "TENANTID", "USERID", "USERNAME", "PASSWORD", "LOGINTIME", "TYPE",
                                              "REMEMBER", "AUTOLOGIN"};
    QTest::newRow("COM_SETTING") << "COM_SETTING" << QStringList{"TENANTID", "USERID", "CONTENT", "UPDATE_TIME"};
    QTest::newRow("TSK_DOWNLOAD") << "TSK_DOWNLOAD"
                                  << QStringList{"ID", "TENANTID", "USERID", "FOLDERRESID", "TOTALCOUNT", "TASKID",
                                                 "STATUS", "DOWNLOADSTATUS", "FILESIZE", "PROGRESS", "RESOURCEID",
                                                 "FAVID", "CREATED", "FINISHED", "ERRORINFO", "REQUESTID",
                                                 "TASKFILEINFO", "NAME", "HI_PATH", "LOW_PATH", "FOLDERPATH",
                                                 "DOWNPART", "DOWNLOADPATH", "PRIORITY"};
    QTest::newRow("TSK_UPLOAD") << "TSK_UPLOAD"
                                << QStringList{"ID", "REALID", "SOURCENAME", "TYPE", "SCPINID", "PATH", "ISVASEPARATE",
                                               "PARENTID", "RESOURCEID", "RESOURCENAME", "CCID", "BATCHID", "STATUS",
                                               "FILENAME", "FILENAMERULE", "FILEPATH", "DESTFILEPATH", "TOTALFILESIZE",
                                               "FILESIZE", "UPLOADEDSIZE", "TOTALUPLOADEDSIZE", "TAGS", "METADATAINFO",
                                               "TASKINFO", "EXTENSIONINFO", "CREATED", "FINISHED", "DOMAINTYPE",
                                               "TARGETFOLDERID", "TENANTID", "CREATEUSERID", "CHUNKSIZE",
                                               "LASTMODIFIED", "RELATIVEFOLDER", "SOURCE", "DOMAINID", "ERRORDESC",
                                               "DESTRELATIVEPATH", "DESTUNCPATH", "ISOSS", "STORAGETYPE",
                                               "CONCURRENTUP", "PRIORITY"};
}

void TestDatabase::schemaHasTheFourTables()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    RawDb raw(file->path);
    QStringList actual = raw.texts(QStringLiteral("select name from pragma_table_info(?)"), {table});
    QStringList expected = columns;
    actual.sort();
    expected.sort();
    QCOMPARE(actual, expected);
    // The allow-list of the class is that same set of columns.
    QVERIFY(file->db.namesAllowed(table, columns));
    QVERIFY(!file->db.namesAllowed(table, {QStringLiteral("NOPE")}));
}

void TestDatabase::schemaNumericColumnsCompareAsNumbers()
{
    // The generic update hands every value over as text; the columns'
    // affinity must store such text as numbers so that sorting, comparing and
    // PRIORITY+1 work numerically.
    RawDb raw(file->path);
    QVERIFY(raw.exec(QStringLiteral("insert into TSK_DOWNLOAD(ID,TASKID,STATUS) values('a','a','0'),('b','b','0')")));
    QCOMPARE(file->db.update(QStringLiteral("TSK_DOWNLOAD"), {{QStringLiteral("ID"), QStringLiteral("a")}},
                             {{QStringLiteral("PRIORITY"), QStringLiteral("10")}, {QStringLiteral("FILESIZE"), QStringLiteral("9")}}),
             1);
    QCOMPARE(file->db.update(QStringLiteral("TSK_DOWNLOAD"), {{QStringLiteral("ID"), QStringLiteral("b")}},
                             {{QStringLiteral("PRIORITY"), QStringLiteral("9")}, {QStringLiteral("FILESIZE"), QStringLiteral("10")}}),
             1);
    QCOMPARE(raw.texts(QStringLiteral("select typeof(PRIORITY) from TSK_DOWNLOAD")), QStringList({"integer", "integer"}));
    QCOMPARE(raw.texts(QStringLiteral("select ID from TSK_DOWNLOAD order by PRIORITY desc")), QStringList({"a", "b"}));
    QCOMPARE(raw.texts(QStringLiteral("select ID from TSK_DOWNLOAD order by FILESIZE asc")), QStringList({"a", "b"}));
    QCOMPARE(raw.texts(QStringLiteral("select ID from TSK_DOWNLOAD where STATUS=0 and PRIORITY>9")), QStringList({"a"}));

    QVERIFY(raw.exec(QStringLiteral("insert into TSK_UPLOAD(ID) values('u')")));
    QCOMPARE(file->db.update(QStringLiteral("TSK_UPLOAD"), {{QStringLiteral("ID"), QStringLiteral("u")}},
                             {{QStringLiteral("STATUS"), QStringLiteral("6")},
                              {QStringLiteral("UPLOADEDSIZE"), QStringLiteral("10485760")},
                              {QStringLiteral("ISOSS"), QStringLiteral("1")}}),
             1);
    QCOMPARE(raw.texts(QStringLiteral("select typeof(STATUS)||typeof(UPLOADEDSIZE)||typeof(ISOSS) from TSK_UPLOAD")),
             QStringList({"integerintegerinteger"}));
    // Defaults a new upload row relies on.
    QCOMPARE(raw.texts(QStringLiteral("select PARENTID||'|'||PRIORITY||CONCURRENTUP||TOTALFILESIZE||TOTALUPLOADEDSIZE||"
                                      "ISOSS||STORAGETYPE from TSK_UPLOAD where ID='u'")),
             QStringList({"|000010"}));
}

void TestDatabase::missingFileIsNotOpened_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QVariant>("expected");
    addOpRows({-1, -1, -1, -1, 1, QString(), -1});
}

void TestDatabase::missingFileIsNotOpened()
{
    QFETCH(int, op);
    QFETCH(QVariant, expected);
    const QString missing = file->dir.path() + QStringLiteral("/absent.sqlitedb");
    database db;
    QVERIFY(!db.open(missing));
    QVERIFY(!db.isOpen());
    QVERIFY2(!QFile::exists(missing), "open must never create the file");
    QCOMPARE(runOp(db, op), expected);
    QVERIFY(!db.transaction());
    QVERIFY(!db.commit());
}

void TestDatabase::unreadableFileIsNotOpened_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a directory") << "directory";
    QTest::newRow("a file that is no database") << "garbage";
}

void TestDatabase::unreadableFileIsNotOpened()
{
    QFETCH(QString, kind);
    // The fixture's own connection holds the default name; release it so the
    // object under test uses the same connection name as in the client.
    file->db.close();
    QString path = file->dir.path() + QStringLiteral("/bad");
    if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
        f.close();
    }
    database db;
    // The driver itself accepts a file of garbage (SQLite opens lazily); only
    // the first read fails with "file is not a database". open reads once, so
    // either way the object stays closed.
    QVERIFY(!db.open(path));
    QVERIFY(!db.isOpen());
    if (kind == QLatin1String("garbage"))
        QVERIFY2(db.getError().contains(QLatin1String("not a database")), qPrintable(db.getError()));
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("a", "t", "u")), -1);
    // The failed attempt leaves nothing behind: a good file opens afterwards.
    QVERIFY(db.open(file->path));
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("a", "t", "u")), 1);
}

void TestDatabase::fileWithoutTheTablesIsRefused_data()
{
    QTest::addColumn<QStringList>("statements"); // run on a fresh file; "" leaves it empty
    QTest::addColumn<QString>("missing");
    QTest::newRow("0-byte file") << QStringList() << "no table TSK_DOWNLOAD; no table TSK_UPLOAD; no table CAM_LOGIN; no table COM_SETTING";
    QTest::newRow("another program's tables") << QStringList{"create table NOTES(ID TEXT, BODY TEXT)"}
                                              << "no table TSK_DOWNLOAD; no table TSK_UPLOAD; no table CAM_LOGIN";
    QTest::newRow("one table missing") << QStringList{"schema", "drop table TSK_UPLOAD"} << "no table TSK_UPLOAD";
    QTest::newRow("other columns") << QStringList{"schema", "drop table CAM_LOGIN", "create table CAM_LOGIN(A TEXT, B TEXT)"}
                                   << "table CAM_LOGIN lacks the columns ID, TENANTID, USERID, USERNAME, PASSWORD";
    QTest::newRow("one column missing")
        << QStringList{"schema", "drop table COM_SETTING", "create table COM_SETTING(TENANTID TEXT, USERID TEXT, CONTENT TEXT)"}
        << "table COM_SETTING lacks the columns UPDATE_TIME";
}

void TestDatabase::fileWithoutTheTablesIsRefused()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, missing);
    file->db.close();
    const QString path = file->dir.path() + QStringLiteral("/user.sqlitedb");
    if (statements.value(0) == QLatin1String("schema")) {
        QVERIFY(TestSupport::createDatabaseFromSchema(path));
        statements.removeFirst();
    } else {
        QFile empty(path);
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    {
        RawDb raw(path);
        for (const QString &statement : statements)
            QVERIFY2(raw.exec(statement), qPrintable(statement));
    }
    const QByteArray before = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    database db;
    QVERIFY(!db.open(path));
    QVERIFY(!db.isOpen());
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("a", "t", "u")), -1);
    const QString logged = warningsText();
    QVERIFY2(logged.contains(QStringLiteral("task database ") + path + QStringLiteral(" cannot be used:")), qPrintable(logged));
    QVERIFY2(logged.contains(missing), qPrintable(logged));
    // Refused, not repaired: the user's file is as it was.
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

void TestDatabase::refusedStatementIsLoggedAndReported_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("statement");
    QTest::newRow("login row") << "CAM_LOGIN" << "insert" << 0 << "insert into CAM_LOGIN(";
    QTest::newRow("settings update") << "COM_SETTING" << "update" << 1 << "update COM_SETTING set CONTENT=?";
    QTest::newRow("login deletion") << "CAM_LOGIN" << "delete" << 2 << "delete from CAM_LOGIN where USERID=?";
    QTest::newRow("download batch") << "TSK_DOWNLOAD" << "insert" << 3 << "insert into TSK_DOWNLOAD(";
    QTest::newRow("one download") << "TSK_DOWNLOAD" << "insert" << 4 << "insert into TSK_DOWNLOAD(";
}

// File modes do not stop root: the file itself refuses the write, through a
// trigger that raises, as a read-only file would.
void TestDatabase::refusedStatementIsLoggedAndReported()
{
    QFETCH(QString, table);
    QFETCH(QString, event);
    QFETCH(int, op);
    QFETCH(QString, statement);
    const QString secretValue = QStringLiteral("value-never-logged");
    database &db = file->db;
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("a", "t1", secretValue)), 1);
    QCOMPARE(db.add(QStringLiteral("COM_SETTING"), {{"TENANTID", "t1"}, {"USERID", secretValue}, {"CONTENT", "{}"}}), 1);
    {
        RawDb raw(file->path);
        QVERIFY(raw.exec(QStringLiteral("create trigger refuse before %1 on %2 begin select raise(abort, 'the file refuses "
                                        "this write'); end")
                             .arg(event, table)));
    }
    g_warnings.clear();
    int result = -99;
    switch (op) {
    case 0:
        result = db.add(QStringLiteral("CAM_LOGIN"), loginRow("b", "t1", secretValue));
        break;
    case 1:
        result = db.update(QStringLiteral("COM_SETTING"), {{"USERID", secretValue}}, {{"CONTENT", secretValue}});
        break;
    case 2:
        result = db.del(QStringLiteral("CAM_LOGIN"), {{"USERID", secretValue}});
        break;
    case 3:
        result = db.addDownloadTaskBatch({"d1"}, {"t1"}, {secretValue}, {"d1"}, {"n"}, {"f"}, {0}, {"c"}) ? 1 : 0;
        break;
    case 4: {
        DOWNLOAD_TASK task;
        task.id = task.taskId = QStringLiteral("d2");
        task.tenantId = QStringLiteral("t1");
        task.userId = secretValue;
        result = db.addDownloadTask(task);
        break;
    }
    }
    // The caller still gets the failure.
    QCOMPARE(result, 0);
    const QString logged = warningsText();
    QVERIFY2(logged.contains(QStringLiteral("task database: statement failed: ") + statement), qPrintable(logged));
    QVERIFY2(logged.contains(QStringLiteral("the file refuses this write")), qPrintable(logged));
    QVERIFY2(!logged.contains(secretValue), qPrintable(logged));
    QVERIFY(db.getError().contains(QStringLiteral("the file refuses this write")));
}

void TestDatabase::addAndSelectRoundTrip()
{
    database &db = file->db;
    const StringMap row = loginRow(QStringLiteral("id-1"), QStringLiteral("t1"), QStringLiteral("u1"), QStringLiteral("alice"));
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), row), 1);

    QSqlRecord rec;
    QCOMPARE(db.select(QStringLiteral("CAM_LOGIN"),
                       {QStringLiteral("ID"), QStringLiteral("TENANTID"), QStringLiteral("USERID"), QStringLiteral("USERNAME"),
                        QStringLiteral("PASSWORD")},
                       {{QStringLiteral("TENANTID"), QStringLiteral("t1")}, {QStringLiteral("USERID"), QStringLiteral("u1")}},
                       &rec),
             0);
    QCOMPARE(rec.count(), 5);
    QCOMPARE(rec.value(QStringLiteral("ID")).toString(), QStringLiteral("id-1"));
    QCOMPARE(rec.value(QStringLiteral("USERNAME")).toString(), QStringLiteral("alice"));
    QCOMPARE(rec.value(QStringLiteral("PASSWORD")).toString(), QString());

    // A second insert with the same row id fails and reports 0.
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), row), 0);
}

void TestDatabase::selectAllAppendsWithoutClearing()
{
    database &db = file->db;
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("a", "t", "u1")), 1);
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("b", "t", "u2")), 1);
    QList<QSqlRecord> rows;
    rows.append(QSqlRecord());
    QCOMPARE(db.select(QStringLiteral("CAM_LOGIN"), {QStringLiteral("*")}, &rows), 0);
    QCOMPARE(rows.size(), 3);
    QVERIFY(rows.first().isEmpty());
    QCOMPARE(rows.at(1).count(), 9);
    QStringList ids = {rows.at(1).value("ID").toString(), rows.at(2).value("ID").toString()};
    ids.sort();
    QCOMPARE(ids, QStringList({"a", "b"}));
}

void TestDatabase::selectOneWithoutMatchLeavesRecordEmpty()
{
    QCOMPARE(file->db.add(QStringLiteral("CAM_LOGIN"), loginRow("a", "t", "u1")), 1);
    QSqlRecord rec;
    QCOMPARE(file->db.select(QStringLiteral("CAM_LOGIN"), {QStringLiteral("ID")}, {{QStringLiteral("USERID"), QStringLiteral("nobody")}},
                             &rec),
             0);
    QVERIFY(rec.isEmpty());
}

void TestDatabase::deleteByCondition_data()
{
    QTest::addColumn<StringMap>("where");
    QTest::addColumn<QStringList>("remaining");
    QTest::newRow("empty condition deletes every row") << StringMap() << QStringList();
    QTest::newRow("one user's rows") << StringMap{{"USERID", "u1"}} << QStringList({"c"});
    QTest::newRow("both conditions must hold") << StringMap{{"USERID", "u1"}, {"TENANTID", "t2"}} << QStringList({"a", "c"});
    QTest::newRow("no match deletes nothing") << StringMap{{"USERID", "u9"}} << QStringList({"a", "b", "c"});
}

void TestDatabase::deleteByCondition()
{
    QFETCH(StringMap, where);
    QFETCH(QStringList, remaining);
    database &db = file->db;
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("a", "t1", "u1")), 1);
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("b", "t2", "u1")), 1);
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("c", "t1", "u2")), 1);
    QCOMPARE(db.del(QStringLiteral("CAM_LOGIN"), where), 1);
    RawDb raw(file->path);
    QCOMPARE(raw.texts(QStringLiteral("select ID from CAM_LOGIN order by ID")), remaining);
}

void TestDatabase::updateMatchesEveryCondition_data()
{
    QTest::addColumn<StringMap>("where");
    QTest::addColumn<QStringList>("changed");
    QTest::newRow("two conditions joined by and") << StringMap{{"TENANTID", "t1"}, {"USERID", "u1"}} << QStringList({"a"});
    QTest::newRow("one condition") << StringMap{{"USERID", "u1"}} << QStringList({"a", "b"});
    QTest::newRow("no match executes and changes nothing") << StringMap{{"USERID", "u9"}} << QStringList();
}

void TestDatabase::updateMatchesEveryCondition()
{
    QFETCH(StringMap, where);
    QFETCH(QStringList, changed);
    database &db = file->db;
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("a", "t1", "u1")), 1);
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("b", "t2", "u1")), 1);
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("c", "t1", "u2")), 1);
    QCOMPARE(db.update(QStringLiteral("CAM_LOGIN"), where,
                       {{QStringLiteral("AUTOLOGIN"), QStringLiteral("1")}, {QStringLiteral("TYPE"), QStringLiteral("1")}}),
             1);
    RawDb raw(file->path);
    QCOMPARE(raw.texts(QStringLiteral("select ID from CAM_LOGIN where AUTOLOGIN='1' and TYPE='1' order by ID")), changed);
}

void TestDatabase::settingsValueByKey()
{
    database &db = file->db;
    const StringMap theme = {{QStringLiteral("TENANTID"), QStringLiteral("DefaultTenant-Admin-Theme")},
                             {QStringLiteral("USERID"), QStringLiteral("admin")},
                             {QStringLiteral("CONTENT"), QStringLiteral("1")},
                             {QStringLiteral("UPDATE_TIME"), QStringLiteral("2024-01-01 00:00:00")}};
    QCOMPARE(db.getStrValueByKey(QStringLiteral("COM_SETTING"), theme["TENANTID"], theme["USERID"], QStringLiteral("CONTENT")),
             QString());
    QCOMPARE(db.add(QStringLiteral("COM_SETTING"), theme), 1);
    QCOMPARE(db.getStrValueByKey(QStringLiteral("COM_SETTING"), theme["TENANTID"], theme["USERID"], QStringLiteral("CONTENT")),
             QStringLiteral("1"));
    // The column asked for is the one read.
    QCOMPARE(db.getStrValueByKey(QStringLiteral("COM_SETTING"), theme["TENANTID"], theme["USERID"], QStringLiteral("UPDATE_TIME")),
             QStringLiteral("2024-01-01 00:00:00"));
    // Same user id under another tenant is another row.
    QCOMPARE(db.getStrValueByKey(QStringLiteral("COM_SETTING"), QStringLiteral("t"), QStringLiteral("admin"), QStringLiteral("CONTENT")),
             QString());
    QCOMPARE(db.update(QStringLiteral("COM_SETTING"),
                       {{QStringLiteral("TENANTID"), theme["TENANTID"]}, {QStringLiteral("USERID"), theme["USERID"]}},
                       {{QStringLiteral("CONTENT"), QStringLiteral("0")}}),
             1);
    QCOMPARE(db.getStrValueByKey(QStringLiteral("COM_SETTING"), theme["TENANTID"], theme["USERID"], QStringLiteral("CONTENT")),
             QStringLiteral("0"));
}

void TestDatabase::countByCondition()
{
    database &db = file->db;
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("a", "t1", "u1")), 1);
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("b", "t2", "u1")), 1);
    QCOMPARE(db.queryRecordCountByCondition(QStringLiteral("CAM_LOGIN"), {{QStringLiteral("USERID"), QStringLiteral("u1")}}), 2);
    QCOMPARE(db.queryRecordCountByCondition(QStringLiteral("CAM_LOGIN"),
                                            {{QStringLiteral("USERID"), QStringLiteral("u1")}, {QStringLiteral("TENANTID"), QStringLiteral("t2")}}),
             1);
    QCOMPARE(db.queryRecordCountByCondition(QStringLiteral("CAM_LOGIN"), {{QStringLiteral("USERID"), QStringLiteral("u9")}}), 0);
}

void TestDatabase::emptyMapsAreRefused_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("expected");
    QTest::newRow("add without values") << 0 << 0;
    QTest::newRow("update without new values") << 1 << 0;
    QTest::newRow("update without conditions") << 2 << 0;
    QTest::newRow("select one row without conditions") << 3 << 1;
    QTest::newRow("count without conditions") << 4 << 0;
    QTest::newRow("select all rows without columns") << 5 << 1;
    QTest::newRow("select one row without columns") << 6 << 1;
}

void TestDatabase::emptyMapsAreRefused()
{
    QFETCH(int, op);
    QFETCH(int, expected);
    database &db = file->db;
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("a", "t1", "u1")), 1);
    const StringMap where = {{QStringLiteral("USERID"), QStringLiteral("u1")}};
    const StringMap set = {{QStringLiteral("AUTOLOGIN"), QStringLiteral("1")}};
    QList<QSqlRecord> rows;
    QSqlRecord rec;
    int result = -99;
    switch (op) {
    case 0: result = db.add(QStringLiteral("CAM_LOGIN"), {}); break;
    case 1: result = db.update(QStringLiteral("CAM_LOGIN"), where, {}); break;
    case 2: result = db.update(QStringLiteral("CAM_LOGIN"), {}, set); break;
    case 3: result = db.select(QStringLiteral("CAM_LOGIN"), {QStringLiteral("ID")}, StringMap(), &rec); break;
    case 4: result = db.queryRecordCountByCondition(QStringLiteral("CAM_LOGIN"), {}); break;
    case 5: result = db.select(QStringLiteral("CAM_LOGIN"), QList<QString>(), &rows); break;
    case 6: result = db.select(QStringLiteral("CAM_LOGIN"), QList<QString>(), where, &rec); break;
    }
    QCOMPARE(result, expected);
    // An update without conditions must not have turned into "every row".
    RawDb raw(file->path);
    QCOMPARE(raw.texts(QStringLiteral("select AUTOLOGIN from CAM_LOGIN")), QStringList({"0"}));
    QVERIFY(rows.isEmpty());
    QVERIFY(rec.isEmpty());
}

void TestDatabase::namesOutsideTheSchemaAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    const QString injectTable = QStringLiteral("CAM_LOGIN; delete from CAM_LOGIN; --");
    const QString injectColumn = QStringLiteral("USERID=USERID or 1=1 --");
    QTest::newRow("del: unknown table") << "del" << "NO_SUCH_TABLE" << "USERID";
    QTest::newRow("del: table with statement text") << "del" << injectTable << "USERID";
    QTest::newRow("del: condition column with statement text") << "del" << "CAM_LOGIN" << injectColumn;
    QTest::newRow("del: the schema catalogue") << "del" << "sqlite_master" << "name";
    QTest::newRow("del: column of another table") << "del" << "CAM_LOGIN" << "CONTENT";
    QTest::newRow("update: set column with statement text") << "update-set" << "CAM_LOGIN" << "AUTOLOGIN='1', USERNAME";
    QTest::newRow("update: condition column with statement text") << "update-where" << "CAM_LOGIN" << injectColumn;
    QTest::newRow("update: lower-case table name") << "update-set" << "cam_login" << "AUTOLOGIN";
    QTest::newRow("add: column with statement text") << "add" << "CAM_LOGIN" << "ID) select * from CAM_LOGIN --";
    QTest::newRow("select all: column with statement text") << "select-all" << "CAM_LOGIN" << "ID from CAM_LOGIN union select name";
    QTest::newRow("select all: the schema catalogue") << "select-all" << "sqlite_master" << "*";
    QTest::newRow("select one: condition column with statement text") << "select-one" << "CAM_LOGIN" << injectColumn;
    QTest::newRow("getStrValueByKey: column with statement text") << "strvalue" << "COM_SETTING" << "CONTENT from COM_SETTING --";
    QTest::newRow("count: condition column with statement text") << "count" << "CAM_LOGIN" << injectColumn;
}

void TestDatabase::namesOutsideTheSchemaAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, table);
    QFETCH(QString, column);
    database &db = file->db;
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("a", "t1", "u1")), 1);
    QCOMPARE(db.add(QStringLiteral("COM_SETTING"), {{"TENANTID", "t1"}, {"USERID", "u1"}, {"CONTENT", "{}"}}), 1);

    QList<QSqlRecord> rows;
    QSqlRecord rec;
    const StringMap byColumn = {{column, QStringLiteral("u1")}};
    if (kind == QLatin1String("del")) {
        QCOMPARE(db.del(table, byColumn), 0);
    } else if (kind == QLatin1String("update-set")) {
        QCOMPARE(db.update(table, {{QStringLiteral("USERID"), QStringLiteral("u1")}}, {{column, QStringLiteral("x")}}), 0);
    } else if (kind == QLatin1String("update-where")) {
        QCOMPARE(db.update(table, byColumn, {{QStringLiteral("AUTOLOGIN"), QStringLiteral("1")}}), 0);
    } else if (kind == QLatin1String("add")) {
        QCOMPARE(db.add(table, {{QStringLiteral("ID"), QStringLiteral("b")}, {column, QStringLiteral("x")}}), 0);
    } else if (kind == QLatin1String("select-all")) {
        QCOMPARE(db.select(table, {column}, &rows), 1);
    } else if (kind == QLatin1String("select-one")) {
        QCOMPARE(db.select(table, {QStringLiteral("ID")}, byColumn, &rec), 1);
    } else if (kind == QLatin1String("strvalue")) {
        QCOMPARE(db.getStrValueByKey(table, QStringLiteral("t1"), QStringLiteral("u1"), column), QString());
    } else if (kind == QLatin1String("count")) {
        QCOMPARE(db.queryRecordCountByCondition(table, byColumn), 0);
    } else {
        QFAIL("unknown kind");
    }
    QVERIFY(rows.isEmpty());
    QVERIFY(rec.isEmpty());
    // Nothing ran: both rows are there unchanged, the tables still exist.
    RawDb raw(file->path);
    QCOMPARE(raw.texts(QStringLiteral("select ID||AUTOLOGIN||USERNAME from CAM_LOGIN")), QStringList({"a0n"}));
    QCOMPARE(raw.count(QStringLiteral("COM_SETTING")), 1);
}

void TestDatabase::hostileValuesAreStoredAsTheyAre_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("single quotes") << "O'Brien's ''quoted'' name";
    QTest::newRow("double quotes and backslashes") << "\"a\" \\\"b\\\"";
    QTest::newRow("statement text") << "x'); delete from CAM_LOGIN; drop table COM_SETTING; --";
    QTest::newRow("semicolons and comments") << "a;b;/* c */ -- d";
    QTest::newRow("placeholders") << "? :USERID ?1 @x $y";
    QTest::newRow("chinese and emoji") << QStringLiteral("下载任务 \U0001F600");
    QTest::newRow("empty") << "";
}

void TestDatabase::hostileValuesAreStoredAsTheyAre()
{
    QFETCH(QString, value);
    database &db = file->db;
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("a", value, value, value)), 1);
    QCOMPARE(db.add(QStringLiteral("COM_SETTING"), {{"TENANTID", value}, {"USERID", "u"}, {"CONTENT", value}}), 1);

    QSqlRecord rec;
    QCOMPARE(db.select(QStringLiteral("CAM_LOGIN"), {QStringLiteral("USERNAME")},
                       {{QStringLiteral("TENANTID"), value}, {QStringLiteral("USERID"), value}}, &rec),
             0);
    QCOMPARE(rec.value(0).toString(), value);
    QCOMPARE(db.getStrValueByKey(QStringLiteral("COM_SETTING"), value, QStringLiteral("u"), QStringLiteral("CONTENT")), value);
    QCOMPARE(db.update(QStringLiteral("CAM_LOGIN"), {{QStringLiteral("USERID"), value}}, {{QStringLiteral("PASSWORD"), value}}), 1);
    QCOMPARE(db.queryRecordCountByCondition(QStringLiteral("CAM_LOGIN"), {{QStringLiteral("PASSWORD"), value}}), 1);

    RawDb raw(file->path);
    QCOMPARE(raw.count(QStringLiteral("CAM_LOGIN")), 1);
    QCOMPARE(raw.count(QStringLiteral("COM_SETTING")), 1);
    QCOMPARE(raw.value(QStringLiteral("select USERNAME from CAM_LOGIN")).toString(), value);

    QCOMPARE(db.del(QStringLiteral("CAM_LOGIN"), {{QStringLiteral("USERNAME"), value}}), 1);
    QCOMPARE(raw.count(QStringLiteral("CAM_LOGIN")), 0);
    QCOMPARE(raw.count(QStringLiteral("COM_SETTING")), 1);
}

void TestDatabase::batchPeriodHoldsNoLock()
{
    // A transfer manager's batch period can last minutes. During it, every
    // other write is on disk at once and the file is not locked: another
    // connection sees the row and can write itself.
    database &db = file->db;
    QVERIFY(db.transaction());
    QVERIFY(db.inBatchPeriod());
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("a", "t1", "u1")), 1);
    QCOMPARE(db.add(QStringLiteral("COM_SETTING"), {{"TENANTID", "t1"}, {"USERID", "u1"}, {"CONTENT", "{}"}}), 1);
    {
        RawDb raw(file->path);
        QCOMPARE(raw.count(QStringLiteral("CAM_LOGIN")), 1);
        QString error;
        QVERIFY2(raw.exec(QStringLiteral("begin immediate"), {}, &error), qPrintable(error));
        QVERIFY(raw.exec(QStringLiteral("insert into COM_SETTING(TENANTID,USERID) values('t2','u2')")));
        QVERIFY(raw.exec(QStringLiteral("commit")));
    }
    QCOMPARE(db.queryRecordCountByCondition(QStringLiteral("COM_SETTING"), {{QStringLiteral("USERID"), QStringLiteral("u2")}}), 1);
    QVERIFY(db.commit());
    QVERIFY(!db.inBatchPeriod());
}

void TestDatabase::closeInsideBatchPeriodKeepsWrites()
{
    database &db = file->db;
    QVERIFY(db.transaction());
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("a", "t1", "u1")), 1);
    QVERIFY(db.addDownloadTaskBatch({"d1"}, {"t1"}, {"u1"}, {"d1"}, {"d1"}, {""}, {QVariant(0)}, {"2024-01-01 00:00:00"}));
    db.close();
    QVERIFY(!db.isOpen());
    QVERIFY(!db.inBatchPeriod());
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("b", "t1", "u1")), -1);

    QVERIFY(db.open(file->path));
    QCOMPARE(db.queryRecordCountByCondition(QStringLiteral("CAM_LOGIN"), {{QStringLiteral("USERID"), QStringLiteral("u1")}}), 1);
    QCOMPARE(db.queryRecordCountByCondition(QStringLiteral("TSK_DOWNLOAD"), {{QStringLiteral("TASKID"), QStringLiteral("d1")}}), 1);
}

void TestDatabase::writeFaultsRefuseFromTheirOperation_data()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<int>("from"); // among the four inserts, from 1
    QTest::addColumn<int>("operations"); // how many refused; -1 until disarmed
    QTest::addColumn<QString>("results"); // each insert's result
    QTest::addColumn<QString>("words"); // SQLite's, in what the user is told

    const QString io = QStringLiteral("SQLite: disk I/O error");
    const QString full = QStringLiteral("SQLite: database or disk is full");
    QTest::newRow("I/O error from the third") << Refusal::IoError << 3 << -1 << "1100" << io;
    QTest::newRow("disk full from the third") << Refusal::DiskFull << 3 << -1 << "1100" << full;
    QTest::newRow("disk full from the first") << Refusal::DiskFull << 1 << -1 << "0000" << full;
    QTest::newRow("I/O error for two operations") << Refusal::IoError << 2 << 2 << "1001" << io;
}

void TestDatabase::writeFaultsRefuseFromTheirOperation()
{
    QFETCH(Refusal, refusal);
    QFETCH(int, from);
    QFETCH(int, operations);
    QFETCH(QString, results);
    QFETCH(QString, words);
    database &db = file->db;
    QStringList said;
    db.setUnwritableHandler([&said](const QString &message) { said << message; });
    // The driver's connection, on which the class also steps its own
    // statements, goes through the layer: one SQLite library for both.
    QCOMPARE(layerOfClientConnection(), QByteArray("quelme-write-faults"));

    const qint64 base = TaskDbWriteFaults::writeOperations();
    QVERIFY(TaskDbWriteFaults::refuseWritesForTests(file->path, base + from, refusal, operations));
    QStringList stored;
    for (int i = 0; i < results.size(); ++i) {
        const QString id = QStringLiteral("r%1").arg(i + 1);
        const bool taken = results.at(i) == QLatin1Char('1');
        QVERIFY2(db.add(QStringLiteral("CAM_LOGIN"), loginRow(id, "t1", "u1")) == (taken ? 1 : 0), qPrintable(id));
        if (taken)
            stored << id;
    }
    QCOMPARE(TaskDbWriteFaults::writeOperations(), base + results.size());
    QVERIFY(TaskDbWriteFaults::refusedWritesForTests() > 0);
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains(userReasonOf(words)) && said.first().contains(QDir::toNativeSeparators(file->path))
                 && saidInChinese(said.first(), file->path),
             qPrintable(said.first()));
    QVERIFY2(warningsText().contains(words), qPrintable(warningsText()));
    // Reads go on meanwhile.
    QList<QSqlRecord> rows;
    QCOMPARE(db.select(QStringLiteral("CAM_LOGIN"), {QStringLiteral("ID")}, &rows), 0);
    QCOMPARE(rows.size(), stored.size());

    // Disarmed: the next write is taken and the file is sound.
    TaskDbWriteFaults::takeWritesForTests();
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("after", "t1", "u1")), 1);
    QVERIFY(!db.writesRefused());
    stored.prepend(QStringLiteral("after"));
    RawDb raw(file->path);
    // The refusals came in the mode the client keeps its file in.
    QCOMPARE(raw.value(QStringLiteral("pragma journal_mode")).toString(), QStringLiteral("wal"));
    QCOMPARE(raw.value(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(raw.texts(QStringLiteral("select ID from CAM_LOGIN order by ID")), stored);
}

void TestDatabase::writeChangingNothingKeepsTheSpell_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("update of no row") << 0;
    QTest::newRow("delete of no row") << 1;
    QTest::newRow("batch update of no row") << 2;
}

void TestDatabase::writeChangingNothingKeepsTheSpell()
{
    // A write that changes no row writes no page, so a full or failing disk
    // takes it: it says nothing about the file, and the user, told once,
    // is not told again a second later.
    QFETCH(int, kind);
    database &db = file->db;
    QStringList said;
    db.setUnwritableHandler([&said](const QString &message) { said << message; });
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("a", "t1", "u1")), 1);
    const auto change = [&db](const char *autoLogin) {
        return db.update(QStringLiteral("CAM_LOGIN"), {{QStringLiteral("USERID"), QStringLiteral("u1")}},
                         {{QStringLiteral("AUTOLOGIN"), QLatin1String(autoLogin)}});
    };
    const auto changeNothing = [&db, kind] {
        const StringMap nobody = {{QStringLiteral("USERID"), QStringLiteral("nobody")}};
        switch (kind) {
        case 0:
            return db.update(QStringLiteral("CAM_LOGIN"), nobody, {{QStringLiteral("AUTOLOGIN"), QStringLiteral("1")}})
                == 1;
        case 1:
            return db.del(QStringLiteral("CAM_LOGIN"), nobody) == 1;
        default:
            return db.updateDownloadTaskBatch("t1", "u1", {"no-such-task"}, {5}, {0}, {""}, {0}, {""});
        }
    };
    const auto armAtNext = [this] {
        return TaskDbWriteFaults::refuseWritesForTests(file->path, TaskDbWriteFaults::writeOperations() + 1,
                                                       Refusal::DiskFull);
    };

    QVERIFY(armAtNext());
    QCOMPARE(change("1"), 0);
    QVERIFY(db.writesRefused());
    QVERIFY(changeNothing());
    QVERIFY(db.writesRefused());
    QCOMPARE(change("1"), 0);
    QCOMPARE(said.size(), 1);
    QCOMPARE(unwritableLines(), 1);

    // Taken again: still only a write that stores a change ends the spell.
    TaskDbWriteFaults::takeWritesForTests();
    QVERIFY(changeNothing());
    QVERIFY(db.writesRefused());
    QCOMPARE(change("1"), 1);
    QVERIFY(!db.writesRefused());
    // The next refusal is a new spell, logged; the user heard of the first.
    QVERIFY(armAtNext());
    QCOMPARE(change("0"), 0);
    QVERIFY(db.writesRefused());
    QCOMPARE(said.size(), 1);
    QCOMPARE(unwritableLines(), 2);
}

void TestDatabase::batchRefusedAtCommit_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("words");

    const QString io = QStringLiteral("SQLite: disk I/O error");
    const QString full = QStringLiteral("SQLite: database or disk is full");
    QTest::newRow("insert, I/O error") << int(BatchInsert) << Refusal::IoError << io;
    QTest::newRow("insert, disk full") << int(BatchInsert) << Refusal::DiskFull << full;
    QTest::newRow("replace, I/O error") << int(BatchReplace) << Refusal::IoError << io;
    QTest::newRow("replace, disk full") << int(BatchReplace) << Refusal::DiskFull << full;
    QTest::newRow("destinations, I/O error") << int(BatchDestinations) << Refusal::IoError << io;
    QTest::newRow("destinations, disk full") << int(BatchDestinations) << Refusal::DiskFull << full;
}

void TestDatabase::batchRefusedAtCommit()
{
    // A batch's pages reach the file at its COMMIT: a refused COMMIT is a
    // refused write like any other. The batch fails to its caller, none of
    // its rows is in the file, the user is told, and once the file takes
    // writes the same batch goes in (nothing of it was left open).
    QFETCH(int, kind);
    QFETCH(Refusal, refusal);
    QFETCH(QString, words);
    database &db = file->db;
    QStringList said;
    db.setUnwritableHandler([&said](const QString &message) { said << message; });
    seedBatch(file->path, kind);
    const QStringList before = batchRows(file->path, kind);

    QVERIFY(TaskDbWriteFaults::refuseWritesForTests(file->path, TaskDbWriteFaults::writeOperations() + 1, refusal));
    QVERIFY(!runBatchOfKind(db, kind));
    QVERIFY(TaskDbWriteFaults::refusedWritesForTests() > 0);
    QVERIFY(db.writesRefused());
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains(userReasonOf(words)) && saidInChinese(said.first(), file->path),
             qPrintable(said.first()));
    QVERIFY2(warningsText().contains(words), qPrintable(warningsText()));
    QCOMPARE(unwritableLines(), 1);
    QCOMPARE(batchRows(file->path, kind), before);
    // No transaction is left open to take in the writes that follow.
    QVERIFY(clientHandle());
    QVERIFY(sqlite3_get_autocommit(clientHandle()) != 0);

    TaskDbWriteFaults::takeWritesForTests();
    QVERIFY(runBatchOfKind(db, kind));
    QVERIFY(!db.writesRefused());
    QCOMPARE(batchRows(file->path, kind), batchRowsWritten(kind));
    RawDb raw(file->path);
    QCOMPARE(raw.value(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
}

void TestDatabase::readErrorFailsAReadAloneAndAWriteForTheFile_data()
{
    QTest::addColumn<int>("op");
    // What the operation answers when its statement fails.
    QTest::addColumn<QVariant>("failed");
    // A spell starts: the user is told the file cannot be written.
    QTest::addColumn<bool>("spell");
    QTest::newRow("update") << int(OpUpdate) << QVariant(0) << true;
    QTest::newRow("del") << int(OpDel) << QVariant(0) << true;
    QTest::newRow("select all rows") << int(OpSelectAll) << QVariant(1) << false;
    QTest::newRow("queryRecordCountByCondition") << int(OpCount) << QVariant(0) << false;
}

// A disk that fails to read the file fails the statement, which is logged
// and reported to its caller. A read so failed is no refused write: the user
// is not told that the file cannot be written. A write so failed is the
// file's refusal like any other that is not the row's own: written again it
// fails again until the disk reads, so it starts a spell that bounds it.
void TestDatabase::readErrorFailsAReadAloneAndAWriteForTheFile()
{
    QFETCH(int, op);
    QFETCH(QVariant, failed);
    QFETCH(bool, spell);
    database &db = file->db;
    QStringList said;
    db.setUnwritableHandler([&said](const QString &message) { said << message; });
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("r1", "t1", "u1")), 1);
    {
        // Another connection changes the table: the next statement of the
        // class reads its pages from the file, not from its cache.
        RawDb raw(file->path);
        QVERIFY(raw.exec(QStringLiteral("insert into CAM_LOGIN(ID,TENANTID,USERID) values('r2','t1','u1')")));
    }
    g_warnings.clear();
    QVERIFY(TaskDbWriteFaults::refuseWritesForTests(file->path, TaskDbWriteFaults::writeOperations(),
                                                    Refusal::ReadError));
    QCOMPARE(runOp(db, op), failed);
    QVERIFY(TaskDbWriteFaults::refusedWritesForTests() > 0);
    TaskDbWriteFaults::takeWritesForTests();
    QVERIFY2(warningsText().contains(QStringLiteral("statement failed:")), qPrintable(warningsText()));
    QCOMPARE(said.size(), spell ? 1 : 0);
    QCOMPARE(unwritableLines(), spell ? 1 : 0);
    QCOMPARE(db.writesRefused(), spell);
    // The file reads again, with both rows.
    QCOMPARE(db.queryRecordCountByCondition(QStringLiteral("CAM_LOGIN"), {{QStringLiteral("USERID"), QStringLiteral("u1")}}),
             2);
}

namespace {
const char *rowWriteName(RowWrite w)
{
    switch (w) {
    case RowWrite::Written:
        return "W";
    case RowWrite::RefusedForItself:
        return "R";
    case RowWrite::FileRefused:
        return "F";
    }
    return "?";
}

QString rowWriteNames(const QVector<RowWrite> &outcome)
{
    QString names;
    for (RowWrite w : outcome)
        names += QLatin1String(rowWriteName(w));
    return names;
}
} // namespace

void TestDatabase::rowRefusalsToldBySqliteCode_data()
{
    // A trigger on the row of task d2 (none, or the RAISE it does); the
    // disk refusing every write meanwhile (or not); how each of the rows
    // d1, d2, d3 is answered (W written, R refused for itself, F the
    // file's refusal); how a single update of d2 is answered.
    QTest::addColumn<QString>("raise");
    QTest::addColumn<bool>("diskRefuses");
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<RowWrite>("single");

    QTest::newRow("all written") << QString() << false << Refusal::IoError << "WWW" << RowWrite::Written;
    QTest::newRow("trigger aborts its statement")
        << "abort" << false << Refusal::IoError << "WRW" << RowWrite::RefusedForItself;
    QTest::newRow("trigger undoes the transaction")
        << "rollback" << false << Refusal::IoError << "WRW" << RowWrite::RefusedForItself;
    QTest::newRow("trigger fails its statement")
        << "fail" << false << Refusal::IoError << "WRW" << RowWrite::RefusedForItself;
    QTest::newRow("disk full") << QString() << true << Refusal::DiskFull << "FFF" << RowWrite::FileRefused;
    QTest::newRow("disk I/O error") << QString() << true << Refusal::IoError << "FFF" << RowWrite::FileRefused;
    QTest::newRow("trigger aborts on a full disk")
        << "abort" << true << Refusal::DiskFull << "FRF" << RowWrite::RefusedForItself;
    QTest::newRow("trigger undoes on a failing disk")
        << "rollback" << true << Refusal::IoError << "FRF" << RowWrite::RefusedForItself;
}

// The flush of kept ends gives a row up only when SQLite refused that row
// for itself (a constraint, a trigger's RAISE), told by SQLite's extended
// result code: a full or failing disk refuses every row for the file, and
// such a refusal never gives one up, whatever else was written meanwhile.
void TestDatabase::rowRefusalsToldBySqliteCode()
{
    QFETCH(QString, raise);
    QFETCH(bool, diskRefuses);
    QFETCH(Refusal, refusal);
    QFETCH(QString, outcome);
    QFETCH(RowWrite, single);
    database &db = file->db;
    {
        RawDb raw(file->path);
        for (const char *id : {"d1", "d2", "d3"}) {
            QVERIFY(raw.exec(QStringLiteral("insert into TSK_DOWNLOAD(ID,TENANTID,USERID,TASKID,NAME,STATUS) "
                                            "values(?,'t1','u1',?,'n',1)"),
                             {QLatin1String(id), QLatin1String(id)}));
        }
        if (!raise.isEmpty()) {
            QVERIFY(raw.exec(QStringLiteral("create trigger refuse before update on TSK_DOWNLOAD "
                                            "when old.TASKID='d2' begin select raise(%1, 'refused'); end")
                                 .arg(raise)));
        }
    }
    const QVariantList ids{"d1", "d2", "d3"};
    const QVariantList fives{5, 5, 5};
    const QVariantList zeros{0, 0, 0};
    const QVariantList texts{"", "", ""};
    const QVariantList finished{kCreated, kCreated, kCreated};
    if (diskRefuses)
        QVERIFY(TaskDbWriteFaults::refuseWritesForTests(file->path, TaskDbWriteFaults::writeOperations() + 1, refusal));
    const qint64 before = TaskDbWriteFaults::writeOperations();
    const QVector<RowWrite> rows = db.updateDownloadTaskRows("t1", "u1", ids, fives, zeros, texts, zeros, finished);
    QCOMPARE(rowWriteNames(rows), outcome);
    // The file's refusal of every row is tried once: nothing to tell apart.
    if (!outcome.contains(QLatin1Char('R')) && diskRefuses)
        QCOMPARE(TaskDbWriteFaults::writeOperations(), before + 1);
    // The generic update is answered the same way.
    const int ret = db.update(QStringLiteral("TSK_DOWNLOAD"),
                              {{QStringLiteral("TASKID"), QStringLiteral("d2")},
                               {QStringLiteral("TENANTID"), QStringLiteral("t1")},
                               {QStringLiteral("USERID"), QStringLiteral("u1")}},
                              {{QStringLiteral("STATUS"), QStringLiteral("4")}});
    QCOMPARE(rowWriteName(db.outcomeOf(ret)), rowWriteName(single));
    QCOMPARE(rowWriteName(db.outcomeOf(-1)), rowWriteName(RowWrite::FileRefused));
    TaskDbWriteFaults::takeWritesForTests();
    // A row refused for itself starts no spell: the user hears nothing of it.
    QCOMPARE(db.writesRefused(), diskRefuses);
    QStringList stored;
    for (int i = 0; i < outcome.size(); ++i)
        stored << (outcome.at(i) == QLatin1Char('W') ? QStringLiteral("5") : QStringLiteral("1"));
    if (single == RowWrite::Written)
        stored[1] = QStringLiteral("4");
    RawDb raw(file->path);
    QCOMPARE(raw.texts(QStringLiteral("select STATUS from TSK_DOWNLOAD order by TASKID")), stored);
}

// The engines learn from the database that a spell ended: once per spell,
// from the event loop after the write that ended it, and only from a write
// that stored a change.
void TestDatabase::everyRefusalNotTheRowsOwnIsASpell_data()
{
    // The code SQLite gives every refused write of the file; the kind of
    // write that meets it first (a change statement, a batch refused at its
    // COMMIT, a new download or upload task's row); the words of SQLite the
    // log keeps for it.
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("sqliteWords");
    QTest::addColumn<QString>("userReason");
    struct Code
    {
        const char *name;
        int code;
        const char *words;
        const char *reason;
    };
    const Code codes[] = {
        {"busy", SQLITE_BUSY, "database is locked", "该文件正被其他程序占用"},
        {"busy snapshot", SQLITE_BUSY_SNAPSHOT, "database is locked", "该文件正被其他程序占用"},
        {"locked", SQLITE_LOCKED, "database table is locked", "该文件正被其他程序占用"},
        {"corrupt", SQLITE_CORRUPT, "database disk image is malformed", "该文件已损坏"},
        {"not a database", SQLITE_NOTADB, "file is not a database", "该文件已损坏"},
        {"generic error", SQLITE_ERROR, "SQL logic error", "数据库拒绝了写入"},
        {"read error", SQLITE_IOERR_READ, "disk I/O error", "磁盘读写出错"},
        {"short read", SQLITE_IOERR_SHORT_READ, "disk I/O error", "磁盘读写出错"},
        {"lock error", SQLITE_IOERR_LOCK, "disk I/O error", "磁盘读写出错"},
        {"protocol", SQLITE_PROTOCOL, "locking protocol", "数据库拒绝了写入"},
        {"write error", SQLITE_IOERR_WRITE, "disk I/O error", "磁盘读写出错"},
        {"full", SQLITE_FULL, "database or disk is full", "磁盘空间已满"},
    };
    const char *kinds[] = {"a change", "a batch", "a new download", "a new upload"};
    for (const Code &c : codes) {
        for (int kind = 0; kind < 4; ++kind) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(c.name), QLatin1String(kinds[kind]))))
                << c.code << kind << QString::fromLatin1(c.words) << QString::fromUtf8(c.reason);
        }
    }
}

// Whatever SQLite answers a write with, unless it refuses the row for what
// the row says, the file is what refused it: a spell starts, the user is told
// once, the caller learns the write may be done later (FileRefused), and the
// spell ends at the next write that stores a change. A refusal that started
// no spell would be written again at every flush with no end and no word.
void TestDatabase::everyRefusalNotTheRowsOwnIsASpell()
{
    QFETCH(int, code);
    QFETCH(int, kind);
    QFETCH(QString, sqliteWords);
    QFETCH(QString, userReason);
    database &db = file->db;
    QStringList said;
    db.setUnwritableHandler([&said](const QString &message) { said << message; });
    int againCalls = 0;
    db.addWritableAgainHandler([&againCalls] { ++againCalls; });
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("a", "t1", "u1")), 1);
    seedBatch(file->path, BatchInsert);
    const auto change = [&db](const char *autoLogin) {
        return db.update(QStringLiteral("CAM_LOGIN"), {{QStringLiteral("USERID"), QStringLiteral("u1")}},
                         {{QStringLiteral("AUTOLOGIN"), QLatin1String(autoLogin)}});
    };
    g_warnings.clear();
    QVERIFY(TaskDbWriteFaults::refuseWritesWithCodeForTests(file->path, TaskDbWriteFaults::writeOperations() + 1,
                                                            code));
    if (kind == 0) {
        QCOMPARE(change("1"), 0);
        QCOMPARE(rowWriteName(db.outcomeOf(0)), rowWriteName(RowWrite::FileRefused));
    } else if (kind == 1) {
        QVERIFY(!runBatchOfKind(db, BatchInsert));
        QCOMPARE(rowWriteName(db.lastRefusal()), rowWriteName(RowWrite::FileRefused));
    } else if (kind == 2) {
        DOWNLOAD_TASK task;
        task.id = task.taskId = QStringLiteral("new-download");
        task.tenantId = QStringLiteral("t1");
        task.userId = QStringLiteral("u1");
        QCOMPARE(db.addDownloadTask(task), 0);
        QCOMPARE(rowWriteName(db.outcomeOf(0)), rowWriteName(RowWrite::FileRefused));
    } else {
        UPLOAD_TASK task;
        task.id = QStringLiteral("new-upload");
        task.tenantId = QStringLiteral("t1");
        task.createUserId = QStringLiteral("u1");
        QCOMPARE(db.addUploadTask(task), 0);
        QCOMPARE(rowWriteName(db.outcomeOf(0)), rowWriteName(RowWrite::FileRefused));
    }
    QVERIFY(TaskDbWriteFaults::refusedWritesForTests() > 0);
    QVERIFY(db.writesRefused());
    // No transaction is left open to take in the writes that follow.
    QVERIFY(sqlite3_get_autocommit(clientHandle()) != 0);
    // More refusals of the same spell are not told again.
    QCOMPARE(change("1"), 0);
    QVERIFY(!runBatchOfKind(db, BatchInsert));
    QCOMPARE(said.size(), 1);
    QCOMPARE(unwritableLines(), 1);
    QVERIFY2(warningsText().contains(sqliteWords), qPrintable(warningsText()));
    QVERIFY2(said.first().contains(userReason) && saidInChinese(said.first(), file->path), qPrintable(said.first()));

    TaskDbWriteFaults::takeWritesForTests();
    QCOMPARE(change("1"), 1);
    QVERIFY(!db.writesRefused());
    QTRY_COMPARE(againCalls, 1);
    QVERIFY(runBatchOfKind(db, BatchInsert));
    QCOMPARE(batchRows(file->path, BatchInsert), batchRowsWritten(BatchInsert));
    RawDb raw(file->path);
    QCOMPARE(raw.value(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(raw.texts(QStringLiteral("select AUTOLOGIN from CAM_LOGIN")), QStringList{"1"});
    QCOMPARE(said.size(), 1);
}

// Another program holding the file's write lock refuses every row alike, each
// after the driver's busy wait: the batch gives up at its first row, undone
// as a whole, and the window waits once, not once per row.
void TestDatabase::busyFileEndsABatchAtItsFirstRow()
{
    database &db = file->db;
    QStringList said;
    db.setUnwritableHandler([&said](const QString &message) { said << message; });
    const QVariantList ids{"task0", "task1", "task2", "task3"};
    {
        RawDb seed(file->path);
        for (const QVariant &id : ids) {
            QVERIFY(seed.exec(QStringLiteral("insert into TSK_DOWNLOAD(ID,TENANTID,USERID,TASKID,NAME,STATUS) "
                                             "values(?,'t1','u1',?,'n',1)"),
                              {id, id}));
        }
    }
    const QVariantList fives{5, 5, 5, 5};
    const QVariantList zeros{0, 0, 0, 0};
    const QVariantList texts{"", "", "", ""};
    const QVariantList finished{kCreated, kCreated, kCreated, kCreated};

    // Each try of the row statement, as SQLite starts it.
    sqlite3 *handle = clientHandle();
    QVERIFY(handle);
    int tries = 0;
    const auto countTries = [](unsigned, void *context, void *statement, void *) -> int {
        const char *text = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
        if (text && qstrncmp(text, "update TSK_DOWNLOAD", 19) == 0)
            ++*static_cast<int *>(context);
        return 0;
    };
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, countTries, &tries);

    QVector<RowWrite> rows;
    qint64 waited = 0;
    {
        RawDb other(file->path);
        QString error;
        QVERIFY2(other.exec(QStringLiteral("begin immediate"), {}, &error), qPrintable(error));
        QElapsedTimer clock;
        clock.start();
        rows = db.updateDownloadTaskRows("t1", "u1", ids, fives, zeros, texts, zeros, finished);
        waited = clock.elapsed();
        QVERIFY(other.exec(QStringLiteral("rollback")));
    }
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);

    QCOMPARE(tries, 1);
    // The driver waits 5 s for a busy file; four rows would wait four times.
    QVERIFY2(waited < 12500, qPrintable(QString::number(waited)));
    QCOMPARE(rowWriteNames(rows), QStringLiteral("FFFF"));
    QVERIFY(sqlite3_get_autocommit(handle) != 0);
    QVERIFY(db.writesRefused());
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains(QStringLiteral("该文件正被其他程序占用")), qPrintable(said.first()));

    // The lock gone, the same rows are written, every one.
    rows = db.updateDownloadTaskRows("t1", "u1", ids, fives, zeros, texts, zeros, finished);
    QCOMPARE(rowWriteNames(rows), QStringLiteral("WWWW"));
    QVERIFY(!db.writesRefused());
    RawDb raw(file->path);
    QCOMPARE(raw.texts(QStringLiteral("select STATUS from TSK_DOWNLOAD order by TASKID")),
             QStringList({"5", "5", "5", "5"}));
}

void TestDatabase::writableAgainToldOncePerSpellEnd()
{
    database &db = file->db;
    int calls = 0;
    int contextCalls = 0;
    bool insideWrite = false;
    db.addWritableAgainHandler([&] {
        QVERIFY(!insideWrite);
        ++calls;
    });
    auto context = std::make_unique<QObject>();
    db.addWritableAgainHandler(context.get(), [&] { ++contextCalls; });
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("a", "t1", "u1")), 1);
    const auto change = [&db, &insideWrite](const char *autoLogin) {
        insideWrite = true;
        const int ret = db.update(QStringLiteral("CAM_LOGIN"), {{QStringLiteral("USERID"), QStringLiteral("u1")}},
                                  {{QStringLiteral("AUTOLOGIN"), QLatin1String(autoLogin)}});
        insideWrite = false;
        return ret;
    };
    const auto arm = [this] {
        return TaskDbWriteFaults::refuseWritesForTests(file->path, TaskDbWriteFaults::writeOperations() + 1,
                                                       Refusal::DiskFull);
    };
    // Writes taken outside a spell say nothing.
    QCOMPARE(change("1"), 1);
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);

    QVERIFY(arm());
    QCOMPARE(change("0"), 0);
    QCOMPARE(change("0"), 0);
    TaskDbWriteFaults::takeWritesForTests();
    // A write that changes nothing proves nothing.
    QCOMPARE(db.del(QStringLiteral("CAM_LOGIN"), {{QStringLiteral("USERID"), QStringLiteral("nobody")}}), 1);
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
    QCOMPARE(change("0"), 1);
    // Not from inside the write: from the event loop.
    QCOMPARE(calls, 0);
    QTRY_COMPARE(calls, 1);
    QCOMPARE(contextCalls, 1);
    QCOMPARE(change("1"), 1);
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);

    // A spell that ends and begins again before the call comes is not
    // reported; its own end is, once.
    QVERIFY(arm());
    QCOMPARE(change("0"), 0);
    TaskDbWriteFaults::takeWritesForTests();
    QCOMPARE(change("0"), 1);
    QVERIFY(arm());
    QCOMPARE(change("1"), 0);
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);
    TaskDbWriteFaults::takeWritesForTests();
    QCOMPARE(change("1"), 1);
    QTRY_COMPARE(calls, 2);
    QCOMPARE(contextCalls, 2);

    // A handler whose context is gone is not called.
    context.reset();
    QVERIFY(arm());
    QCOMPARE(change("0"), 0);
    TaskDbWriteFaults::takeWritesForTests();
    QCOMPARE(change("0"), 1);
    QTRY_COMPARE(calls, 3);
    QCOMPARE(contextCalls, 2);
}

// A disk that is filled and freed again and again starts a spell at every
// flap: the log has each, the user is told once, and each end is reported
// to the engines.
void TestDatabase::flappingDiskTellsTheUserOnce()
{
    database &db = file->db;
    QStringList said;
    db.setUnwritableHandler([&said](const QString &message) { said << message; });
    int writableAgain = 0;
    db.addWritableAgainHandler([&writableAgain] { ++writableAgain; });
    for (int flap = 1; flap <= 4; ++flap) {
        const QString id = QStringLiteral("f%1").arg(flap);
        QVERIFY(TaskDbWriteFaults::refuseWritesForTests(file->path, TaskDbWriteFaults::writeOperations() + 1,
                                                        flap % 2 ? Refusal::DiskFull : Refusal::IoError, 2));
        QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow(id + "a", "t1", "u1")), 0);
        QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow(id + "b", "t1", "u1")), 0);
        QVERIFY(db.writesRefused());
        QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow(id + "c", "t1", "u1")), 1);
        QVERIFY(!db.writesRefused());
        QTRY_COMPARE(writableAgain, flap);
        QCOMPARE(unwritableLines(), flap);
    }
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains(QDir::toNativeSeparators(file->path)), qPrintable(said.first()));
    // A new opening of the file tells its first spell again.
    db.close();
    QVERIFY(db.open(file->path));
    QVERIFY(TaskDbWriteFaults::refuseWritesForTests(file->path, TaskDbWriteFaults::writeOperations() + 1,
                                                    Refusal::DiskFull, 1));
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("g", "t1", "u1")), 0);
    TaskDbWriteFaults::takeWritesForTests();
    QCOMPARE(said.size(), 2);
}

void TestDatabase::keptEndRefusedInEverySpellIsGivenUp_data()
{
    // tableOnly: the row's table refuses every write of it while the other
    // tables take theirs; else the whole file refuses writes for a while.
    QTest::addColumn<bool>("tableOnly");
    QTest::addColumn<int>("spells");
    QTest::addColumn<int>("flushesPerSpell");
    QTest::addColumn<int>("givenUpInSpell"); // 0: never, the end is written once the file takes writes

    QTest::newRow("a table refuses, one flush a spell") << true << 5 << 1 << keptends::kMaxRefusedSpells;
    QTest::newRow("a table refuses, three flushes a spell") << true << 5 << 3 << keptends::kMaxRefusedSpells;
    QTest::newRow("the file refuses through one long spell") << false << 1 << 8 << 0;
    QTest::newRow("the file refuses in two spells") << false << 2 << 4 << 0;
}

// A task's end the file refuses waits as long as the file refuses writes;
// one that the file refuses while it takes every other write would start a
// spell at every flush for the rest of the run: it is given up, told once.
void TestDatabase::keptEndRefusedInEverySpellIsGivenUp()
{
    QFETCH(bool, tableOnly);
    QFETCH(int, spells);
    QFETCH(int, flushesPerSpell);
    QFETCH(int, givenUpInSpell);
    database &db = file->db;
    QStringList said;
    db.setUnwritableHandler([&said](const QString &message) { said << message; });
    int writableAgain = 0;
    db.addWritableAgainHandler([&writableAgain] { ++writableAgain; });
    QCOMPARE(db.add(QStringLiteral("CAM_LOGIN"), loginRow("a", "t1", "u1")), 1);
    {
        RawDb raw(file->path);
        QVERIFY(raw.exec(QStringLiteral("insert into TSK_DOWNLOAD(ID,TENANTID,USERID,TASKID,NAME,STATUS) "
                                        "values('d1','t1','u1','task','n',1)")));
        if (tableOnly) {
            QVERIFY(raw.exec(QStringLiteral("create trigger broken after update on TSK_DOWNLOAD "
                                            "begin insert into NO_SUCH_TABLE values(1); end")));
        }
    }
    struct End
    {
        QString id;
    } end{QStringLiteral("task")};
    KeptEnds<End> ends("download", [](const End *e) { return e->id; });
    ends.setOwner(QStringLiteral("t1"), QStringLiteral("u1"));
    ends.keep(&end);
    const auto flush = [&db, &ends] {
        return ends.flush(
            [&db](const QList<End *> &kept) {
                QVariantList ids;
                for (const End *e : kept)
                    ids << e->id;
                const auto each = [&ids](const QVariant &value) {
                    QVariantList values;
                    for (int i = 0; i < ids.size(); ++i)
                        values << value;
                    return values;
                };
                return db.updateDownloadTaskRows("t1", "u1", ids, each(5), each(0), each(QString()), each(100),
                                                 each(QLatin1String(kCreated)));
            },
            [&db] { return db.spellsSinceOpen(); });
    };
    g_warnings.clear();
    int givenUpAt = 0;
    for (int spell = 1; spell <= spells; ++spell) {
        if (!tableOnly)
            QVERIFY(TaskDbWriteFaults::refuseWritesForTests(file->path, TaskDbWriteFaults::writeOperations() + 1,
                                                            Refusal::DiskFull));
        for (int i = 0; i < flushesPerSpell; ++i) {
            const auto outcome = flush();
            QVERIFY(outcome.written.isEmpty());
            if (!outcome.givenUp.isEmpty()) {
                QVERIFY(!givenUpAt);
                givenUpAt = spell;
            }
        }
        TaskDbWriteFaults::takeWritesForTests();
        // Another table takes its write: the spell ends.
        QCOMPARE(db.update(QStringLiteral("CAM_LOGIN"), {{QStringLiteral("USERID"), QStringLiteral("u1")}},
                           {{QStringLiteral("AUTOLOGIN"), QString::number(spell)}}),
                 1);
        QVERIFY(!db.writesRefused());
        // Each spell's end is told before the next spell begins.
        QTRY_COMPARE(writableAgain, givenUpAt ? givenUpAt : spell);
    }
    QCOMPARE(givenUpAt, givenUpInSpell);
    const int refusedSpells = givenUpInSpell ? givenUpInSpell : spells;
    QCOMPARE(writableAgain, refusedSpells);
    QCOMPARE(unwritableLines(), refusedSpells);
    QCOMPARE(said.size(), 1);
    QCOMPARE(warningsText().count(QStringLiteral("spells while it took other writes")), givenUpInSpell ? 1 : 0);
    RawDb raw(file->path);
    if (givenUpInSpell) {
        QVERIFY(ends.isEmpty());
        QVERIFY(ends.holdsId(end.id));
        QCOMPARE(raw.value(QStringLiteral("select STATUS from TSK_DOWNLOAD")).toString(), QStringLiteral("1"));
    } else {
        // The file takes writes again: the end is stored.
        QCOMPARE(ends.size(), 1);
        QCOMPARE(flush().written.size(), 1);
        QCOMPARE(raw.value(QStringLiteral("select STATUS from TSK_DOWNLOAD")).toString(), QStringLiteral("5"));
    }
}

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
