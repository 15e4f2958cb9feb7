// Task database throughput: the work of one busy session through class
// `database`, beside a floor that runs the same statements through the SQLite
// C API, each prepared once, with the same transaction boundaries as the
// client, on a file made from the same schema:
//
//   1. 10,000 download tasks inserted (addDownloadTaskBatch: one batch, one
//      transaction)
//   2. 10,000 upload tasks inserted (addUploadTaskBatch: one batch, one
//      transaction)
//   3. 100 rounds of progress updates on the 12 running downloads
//      (updateDownloadTaskBatch: one batch of 12 per round, as the download
//      manager's timed flush does, so one transaction per round)
//   4. the waiting lists: the downloads and the uploads to start next
//      (loadWaitMaxDownloadTskIds, loadStopMaxUploadTskIds)
//
// A run makes two fresh files and does the whole workload on each, ours
// first; five runs are made and the median of each figure is reported. The
// rows belong to two users of one tenant, so the owner-restricted queries
// have other users' rows to skip. The statement log of `database` goes to a
// silent message handler while measuring: the figure is the database's cost,
// not a terminal's.

#include "database/database.h"
#include "launcherglobal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#ifndef QUELME_SCHEMA_FILE
#error "QUELME_SCHEMA_FILE must name the task database schema"
#endif

namespace {

// The row labels in main spell out 10,000 and 1,200, and the cap of 12 on the waiting lists is a
// literal there, so a change to these four counts must be carried over by hand.
constexpr int kDownloads = 10000;
constexpr int kUploads = 10000;
constexpr int kRunning = 12;
constexpr int kRounds = 100;

const QString kTenant = QStringLiteral("tenant-1");
const QString kUser = QStringLiteral("user-1");
const QString kOtherUser = QStringLiteral("user-2");
const QString kFlushTime = QStringLiteral("2024-05-01 10:00:00");

void silentHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

// Runs the schema script through a plain connection of its own, so the file
// is made exactly as the installation makes it.
bool createFromSchema(const QString &path)
{
    // QStringLiteral needs a literal, so the build must define QUELME_SCHEMA_FILE with its quotes
    // included.
    QFile schema(QStringLiteral(QUELME_SCHEMA_FILE));
    if (!schema.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QString script;
    // Comment lines are dropped before the script is cut at semicolons, since a semicolon inside
    // one would split a statement in two. Only lines that begin with the two dashes go, so the
    // schema must keep semicolons out of trailing comments, string literals and trigger bodies.
    const QStringList lines = QString::fromUtf8(schema.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.trimmed().startsWith(QLatin1String("--")))
            script += line + QLatin1Char('\n');
    }
    const QString name = QStringLiteral("bench-schema");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open();
        if (ok) {
            QSqlQuery q(db);
            const QStringList statements = script.split(QLatin1Char(';'));
            for (const QString &statement : statements) {
                // The piece after the last semicolon is usually just a line break; it is skipped
                // because running an empty statement would count as a failure.
                if (!statement.trimmed().isEmpty() && !q.exec(statement)) {
                    std::fprintf(stderr, "schema statement failed: %s\n", qPrintable(statement.trimmed()));
                    ok = false;
                    break;
                }
            }
        }
        db.close();
    }
    // The block above has ended, so neither the QSqlDatabase nor the QSqlQuery still refers to the
    // connection. Qt warns and breaks remaining queries when a connection is removed while in use.
    // Removing it also frees the name for the next file.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Parallel lists, one per column: index i of each list belongs to row i, so every list must grow
// by one value per row.
struct DownloadRows
{
    QVariantList ids, tenantIds, userIds, taskIds, names, folderResIds, statuses, createds;
    QList<QVariantList> columns() const
    {
        // This order must match the column list of kDownloadInsertHead, because the floor binds by
        // position. The lists are implicitly shared, so no row values are copied.
        return {ids, tenantIds, userIds, taskIds, names, folderResIds, statuses, createds};
    }
};

// Three in four rows are the measured user's. Of those, the first twelve run
// (status 1); the rest are mostly waiting (0), with finished (5) and failed
// (4) rows mixed in.
DownloadRows makeDownloads()
{
    DownloadRows rows;
    int running = 0;
    for (int i = 0; i < kDownloads; ++i) {
        const QString id = QStringLiteral("dl-%1").arg(i, 5, 10, QLatin1Char('0'));
        const bool mine = i % 4 != 3;
        int status = 0;
        // The order of the tests matters. Rows 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13 and 14 become
        // the running ones, although 0 is also a multiple of 7. After that, row 21 is finished,
        // row 22 failed, and row 77, a multiple of both 7 and 11, is finished. Another user's row
        // never gets status 1.
        if (mine && running < kRunning) {
            status = 1;
            ++running;
        } else if (i % 7 == 0) {
            status = 5;
        } else if (i % 11 == 0) {
            status = 4;
        }
        rows.ids << id;
        rows.tenantIds << kTenant;
        rows.userIds << (mine ? kUser : kOtherUser);
        rows.taskIds << id;
        rows.names << QStringLiteral("clip %1.mp4").arg(i);
        rows.folderResIds << QStringLiteral("folder-%1").arg(i / 100);
        rows.statuses << status;
        // Rows lie one minute apart: row 1500 gives day 1 + 1 = 02, hour 25 % 24 = 01 and minute
        // 00. Ten thousand minutes stay within seven days, so no time repeats. The insert sets
        // none of the columns that kWaitingDownloads sorts by before CREATED, so these distinct
        // times are what give that list a definite order.
        rows.createds << QStringLiteral("2024-04-%1 %2:%3:00")
                             .arg(1 + (i / 1440) % 28, 2, 10, QLatin1Char('0'))
                             .arg((i / 60) % 24, 2, 10, QLatin1Char('0'))
                             .arg(i % 60, 2, 10, QLatin1Char('0'));
    }
    return rows;
}

// The thirty columns of addUploadTaskBatch, in its order.
QList<QVariantList> makeUploads()
{
    QList<QVariantList> columns;
    for (int c = 0; c < 30; ++c)
        columns << QVariantList();
    // FILESIZE repeats after 997 rows and CREATED after 3600. These share no factor, so no two of
    // the 10,000 rows agree in both, and the sort by size and then time in kWaitingUploads leaves
    // no ties for the two sides to break differently.
    for (int i = 0; i < kUploads; ++i) {
        const QString id = QStringLiteral("up-%1").arg(i, 5, 10, QLatin1Char('0'));
        const bool mine = i % 4 != 3;
        // The first matching test wins: row 65 divides by both 5 and 13 and gets 6, row 13 gets 1,
        // row 1 gets 2. Only status 2 can enter the upload waiting list.
        const int status = i % 5 == 0 ? 6 : (i % 13 == 0 ? 1 : 2);
        // The order is that of kUploadInsertHead. Null and empty text differ here: QString() is
        // bound as NULL, while PARENTID is an empty but non-null string, because kWaitingUploads
        // asks for PARENTID='' and a NULL would not match it.
        const QVariantList row = {
            id,                                                  // ID
            0,                                                   // TYPE
            QString(),                                           // SCPINID
            QStringLiteral("/media/ingest/%1").arg(i / 50),      // PATH
            0,                                                   // ISVASEPARATE
            QString(QLatin1String("")),                          // PARENTID
            QString(),                                           // RESOURCEID
            QStringLiteral("shot %1").arg(i),                    // RESOURCENAME
            QStringLiteral("cc-1"),                              // CCID
            QStringLiteral("batch-%1").arg(i / 200),             // BATCHID
            status,                                              // STATUS
            QStringLiteral("shot %1.mov").arg(i),                // FILENAME
            QStringLiteral("/media/ingest/%1/shot %2.mov").arg(i / 50).arg(i), // FILEPATH
            qint64(1000000) + qint64(i % 997) * 4096,            // FILESIZE
            qint64(0),                                           // UPLOADEDSIZE
            QStringLiteral("[]"),                                // TAGS
            QStringLiteral("{}"),                                // METADATAINFO
            QStringLiteral("{\"chunks\":4}"),                    // TASKINFO
            QStringLiteral("{}"),                                // EXTENSIONINFO
            QStringLiteral("2024-04-02 08:%1:%2")
                .arg((i / 60) % 60, 2, 10, QLatin1Char('0'))
                .arg(i % 60, 2, 10, QLatin1Char('0')),           // CREATED
            1,                                                   // DOMAINTYPE
            QStringLiteral("target-%1").arg(i % 20),             // TARGETFOLDERID
            kTenant,                                             // TENANTID
            mine ? kUser : kOtherUser,                           // CREATEUSERID
            qint64(5242880),                                     // CHUNKSIZE
            QStringLiteral("2024-04-01 12:00:00"),               // LASTMODIFIED
            QString(),                                           // RELATIVEFOLDER
            QStringLiteral("Launcher"),                          // SOURCE
            QStringLiteral("domain-1"),                          // DOMAINID
            0,                                                   // FILENAMERULE
        };
        // Turns the row into columns, so that columns[c] holds value c of each row, the form that
        // both addUploadTaskBatch and Floor::bindRow are given.
        for (int c = 0; c < 30; ++c)
            columns[c] << row.at(c);
    }
    return columns;
}

// The running downloads' lists for one flush round.
struct Flush
{
    QVariantList taskIds, statuses, downloadStatuses, errorInfos, progresses, finisheds;
};

// Collects the ids with status 1 once and uses them in each round. makeDownloads gives that status
// to kUser's rows only, which the update's USERID condition relies on.
QList<Flush> makeFlushes(const DownloadRows &rows)
{
    QStringList running;
    for (int i = 0; i < rows.ids.size() && running.size() < kRunning; ++i) {
        if (rows.statuses.at(i).toInt() == 1)
            running << rows.taskIds.at(i).toString();
    }
    QList<Flush> flushes;
    for (int round = 0; round < kRounds; ++round) {
        Flush f;
        for (int t = 0; t < running.size(); ++t) {
            f.taskIds << running.at(t);
            f.statuses << 1;
            f.downloadStatuses << 1;
            f.errorInfos << QString(QLatin1String(""));
            // The value changes from round to round and from task to task, so no update writes
            // back what is already stored: 65536 for the first task in the first round, 100 *
            // 65536 + 11 = 6553611 for the last task in the last.
            f.progresses << qint64(round + 1) * 65536 + t;
            f.finisheds << kFlushTime;
        }
        flushes << f;
    }
    return flushes;
}

const QString kDownloadInsertHead = QStringLiteral(
    "insert into TSK_DOWNLOAD(ID,TENANTID,USERID,TASKID,NAME,FOLDERRESID,STATUS,CREATED)");
const QString kUploadInsertHead = QStringLiteral(
    "insert into TSK_UPLOAD(ID,TYPE,SCPINID,PATH,ISVASEPARATE,PARENTID,RESOURCEID,RESOURCENAME,CCID,BATCHID,STATUS,"
    "FILENAME,FILEPATH,FILESIZE,UPLOADEDSIZE,TAGS,METADATAINFO,TASKINFO,EXTENSIONINFO,CREATED,DOMAINTYPE,"
    "TARGETFOLDERID,TENANTID,CREATEUSERID,CHUNKSIZE,LASTMODIFIED,RELATIVEFOLDER,SOURCE,DOMAINID,FILENAMERULE)");

// Globals of one source file are initialised in the order they are written, so the two heads must
// stay above the statements built from them.
const QString kDownloadInsert = kDownloadInsertHead + QStringLiteral(" values(?,?,?,?,?,?,?,?)");
const QString kUploadInsert = kUploadInsertHead + QStringLiteral("values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
// The unary plus keeps SQLite from using an index for the TENANTID and USERID terms, which leaves
// TASKID as the term to search by. The placeholders are numbered from left to right, and runFloor
// binds them in that order.
const QString kProgressUpdate = QStringLiteral(
    "update TSK_DOWNLOAD set STATUS=?,DOWNLOADSTATUS=?,ERRORINFO=?,PROGRESS=?,FINISHED=? where TASKID=? and +TENANTID=? "
    "and +USERID=?");
// The bracketed test is 0 for a row with TASKFILEINFO and 1 for one without, so ascending order
// puts the rows that have it first.
const QString kWaitingDownloads = QStringLiteral(
    "select TASKID from TSK_DOWNLOAD where status in(0) and TENANTID=? and USERID=? "
    "order by (TASKFILEINFO is null or TASKFILEINFO='') asc,PRIORITY desc,FILESIZE asc,CREATED asc limit 0,?");
const QString kWaitingUploads = QStringLiteral(
    "select ID from TSK_UPLOAD where PARENTID='' and STATUS=2 and TENANTID=? and CREATEUSERID=? "
    "order by PRIORITY desc,FILESIZE asc,CREATED asc limit ?");

// The floor: the SQLite C API on its own connection.
class Floor
{
public:
    explicit Floor(const QString &path)
    {
        // The flags do not include SQLITE_OPEN_CREATE: the file must already have been made by
        // createFromSchema, and a wrong path is an error instead of a new empty database.
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail("open");
    }
    ~Floor()
    {
        // Statements go before the connection, because sqlite3_close refuses with SQLITE_BUSY
        // while one is still unfinalised.
        for (sqlite3_stmt *s : statements)
            sqlite3_finalize(s);
        sqlite3_close(db);
    }
    // A copy would finalise the same statements and close the same connection a second time.
    Floor(const Floor &) = delete;
    Floor &operator=(const Floor &) = delete;

    // Failure is sticky: once an operation fails this stays false, so callers can run a whole
    // phase and ask once at the end.
    bool ok() const { return good; }

    // The Floor owns the returned statement and finalises it in its destructor, so callers must
    // not. A failed prepare returns null and is recorded for ok().
    sqlite3_stmt *prepare(const QString &sql)
    {
        sqlite3_stmt *statement = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), text.size(), &statement, nullptr) != SQLITE_OK) {
            fail("prepare");
            return nullptr;
        }
        statements.push_back(statement);
        return statement;
    }

    void exec(const char *sql)
    {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql);
    }

    // Binds one row of values, as the client's values are typed.
    void bindRow(sqlite3_stmt *statement, const QList<QVariantList> &columns, int row)
    {
        // SQLite counts parameters from 1 and the columns count from 0.
        for (int c = 0; c < columns.size(); ++c)
            bind(statement, c + 1, columns.at(c).at(row));
    }

    void bind(sqlite3_stmt *statement, int index, const QVariant &value)
    {
        int rc = SQLITE_OK;
        // Null must be tested first: a null QString also has the type QString and would otherwise
        // be bound as empty text instead of NULL.
        if (value.isNull()) {
            rc = sqlite3_bind_null(statement, index);
        } else if (value.userType() == QMetaType::Int || value.userType() == QMetaType::LongLong) {
            rc = sqlite3_bind_int64(statement, index, value.toLongLong());
        } else if (value.userType() == QMetaType::QString) {
            // The value outlives the step: no copy.
            const QString *text = static_cast<const QString *>(value.constData());
            // The length is in bytes, two per UTF-16 unit. SQLITE_STATIC makes SQLite keep the
            // pointer, so the QVariant passed in must stay alive and unchanged until the statement
            // has been stepped.
            rc = sqlite3_bind_text16(statement, index, text->utf16(), text->size() * 2, SQLITE_STATIC);
        } else {
            fail("a value of an unexpected type");
            return;
        }
        if (rc != SQLITE_OK)
            fail("bind");
    }

    void step(sqlite3_stmt *statement)
    {
        // Meant for statements that return no rows: a select that found one would give SQLITE_ROW
        // and count as a failure.
        if (sqlite3_step(statement) != SQLITE_DONE)
            fail("step");
        // SQLite rejects a bind on a statement that has been stepped but not reset. The reset
        // keeps the old bindings, so the next row must bind each parameter again.
        sqlite3_reset(statement);
    }

    QStringList firstColumn(sqlite3_stmt *statement)
    {
        QStringList texts;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            // The text is copied at once because SQLite's pointer is valid only until the next
            // step. The byte count is halved to UTF-16 units: "dl-00015" is 16 bytes and 8 units.
            texts << QString::fromUtf16(static_cast<const ushort *>(sqlite3_column_text16(statement, 0)),
                                        sqlite3_column_bytes16(statement, 0) / 2);
        }
        if (rc != SQLITE_DONE)
            fail("select");
        sqlite3_reset(statement);
        return texts;
    }

private:
    void fail(const char *what)
    {
        // sqlite3_errmsg describes the latest call on the connection, so this must run before any
        // other SQLite call.
        std::fprintf(stderr, "bench_db floor: %s: %s\n", what, db ? sqlite3_errmsg(db) : "no connection");
        good = false;
    }

    sqlite3 *db = nullptr;
    std::vector<sqlite3_stmt *> statements;
    bool good = true;
};

// Returns milliseconds: 2,500,000 ns gives 2.5.
double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Workload
{
    DownloadRows downloads;
    QList<QVariantList> uploads;
    QList<Flush> flushes;
    // Only the floor reads these two limits. The methods of `database` are given none, so the
    // values must equal the limits those methods apply, or the waiting lists will differ.
    int downloadLimit = 0;
    int uploadLimit = 0;
};

struct RunResult
{
    // Milliseconds in the order downloads, uploads, progress, waiting lists; the labels in main
    // follow the same order.
    double phase[4] = {};
    QStringList waiting;
    bool ok = true;
    double total() const { return phase[0] + phase[1] + phase[2] + phase[3]; }
};

RunResult runOurs(const QString &file, const Workload &w)
{
    RunResult r;
    database db;
    if (!db.open(file)) {
        std::fprintf(stderr, "bench_db: database::open failed\n");
        r.ok = false;
        return r;
    }
    // Installed after open, so messages from opening still appear. There is no return before the
    // old handler is put back, and one added in between would leave the rest of the program
    // silent.
    const QtMessageHandler before = qInstallMessageHandler(silentHandler);
    r.phase[0] = timed([&] {
        const DownloadRows &d = w.downloads;
        r.ok = db.addDownloadTaskBatch(d.ids, d.tenantIds, d.userIds, d.taskIds, d.names, d.folderResIds, d.statuses,
                                       d.createds) && r.ok;
    });
    r.phase[1] = timed([&] {
        const QList<QVariantList> &u = w.uploads;
        r.ok = db.addUploadTaskBatch(u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12],
                                     u[13], u[14], u[15], u[16], u[17], u[18], u[19], u[20], u[21], u[22], u[23], u[24],
                                     u[25], u[26], u[27], u[28], u[29]) && r.ok;
    });
    r.phase[2] = timed([&] {
        for (const Flush &f : w.flushes) {
            // The call stands to the left of && so that an earlier failure cannot skip it, and
            // r.ok still stays false once any batch has failed.
            r.ok = db.updateDownloadTaskBatch(kTenant, kUser, f.taskIds, f.statuses, f.downloadStatuses, f.errorInfos,
                                              f.progresses, f.finisheds) && r.ok;
        }
    });
    r.phase[3] = timed([&] {
        // Downloads come first and uploads second, as in runFloor, because main compares the
        // joined lists element by element.
        r.waiting = QStringList(db.loadWaitMaxDownloadTskIds(kTenant, kUser)) + QStringList(db.loadStopMaxUploadTskIds(kTenant, kUser));
    });
    qInstallMessageHandler(before);
    db.close();
    return r;
}

RunResult runFloor(const QString &file, const Workload &w)
{
    RunResult r;
    Floor db(file);
    // Prepared outside the timed phases, so the floor's figures hold no statement compilation. The
    // check of ok() below covers the opening and these five calls together.
    sqlite3_stmt *downloadInsert = db.prepare(kDownloadInsert);
    sqlite3_stmt *uploadInsert = db.prepare(kUploadInsert);
    sqlite3_stmt *progress = db.prepare(kProgressUpdate);
    sqlite3_stmt *waitingDownloads = db.prepare(kWaitingDownloads);
    sqlite3_stmt *waitingUploads = db.prepare(kWaitingUploads);
    if (!db.ok()) {
        r.ok = false;
        return r;
    }
    const auto insertAll = [&db](sqlite3_stmt *statement, const QList<QVariantList> &columns) {
        // Without the explicit transaction SQLite would commit after each insert, and the phase
        // would mostly measure commits.
        db.exec("BEGIN");
        // The row count is taken from the first column, so there must be at least one column and
        // the others must be as long.
        const int rows = columns.first().size();
        for (int row = 0; row < rows; ++row) {
            db.bindRow(statement, columns, row);
            db.step(statement);
        }
        db.exec("COMMIT");
    };
    r.phase[0] = timed([&] { insertAll(downloadInsert, w.downloads.columns()); });
    r.phase[1] = timed([&] { insertAll(uploadInsert, w.uploads); });
    // Named variants, because bind hands SQLite a pointer into their text; a temporary made in the
    // call would be gone before the step.
    const QVariant tenant(kTenant);
    const QVariant user(kUser);
    r.phase[2] = timed([&] {
        for (const Flush &f : w.flushes) {
            db.exec("BEGIN");
            for (int t = 0; t < f.taskIds.size(); ++t) {
                db.bind(progress, 1, f.statuses.at(t));
                db.bind(progress, 2, f.downloadStatuses.at(t));
                db.bind(progress, 3, f.errorInfos.at(t));
                db.bind(progress, 4, f.progresses.at(t));
                db.bind(progress, 5, f.finisheds.at(t));
                db.bind(progress, 6, f.taskIds.at(t));
                db.bind(progress, 7, tenant);
                db.bind(progress, 8, user);
                // An update that matches no row also ends in SQLITE_DONE, so ok() does not show
                // whether rows were changed.
                db.step(progress);
            }
            db.exec("COMMIT");
        }
    });
    r.phase[3] = timed([&] {
        db.bind(waitingDownloads, 1, tenant);
        db.bind(waitingDownloads, 2, user);
        // The int becomes a temporary QVariant, which is fine here because integers are bound by
        // value, unlike text.
        db.bind(waitingDownloads, 3, w.downloadLimit);
        r.waiting = db.firstColumn(waitingDownloads);
        db.bind(waitingUploads, 1, tenant);
        db.bind(waitingUploads, 2, user);
        db.bind(waitingUploads, 3, w.uploadLimit);
        r.waiting += db.firstColumn(waitingUploads);
    });
    r.ok = db.ok();
    return r;
}

// Takes a copy, so sorting leaves the caller's run order alone. With five values the result is the
// one at index 2 after sorting; an even count averages the middle two. The list must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt's SQL drivers are plugins, and QSqlDatabase needs an application object before it can
    // load them.
    QCoreApplication app(argc, argv);
    constexpr int kRuns = 5;
    constexpr double kTarget = 1.5;

    // Workload, built before any clock runs.
    Workload w;
    w.downloads = makeDownloads();
    w.uploads = makeUploads();
    w.flushes = makeFlushes(w.downloads);
    // Keeps the limit within 0 to 12: a setting of 20 becomes 12, and a negative one becomes 0.
    w.downloadLimit = qBound(0, launcher::maxDownloadTaskCount, 12);
    w.uploadLimit = qBound(0, launcher::maxUploadTaskCount, 12);

    // Indexes 0 to 3 are the phases of RunResult and index 4 is the total.
    std::vector<double> ours[5], floor[5], ratios;
    for (int run = 0; run < kRuns; ++run) {
        // Declared inside the loop so that the directory and both files are deleted at the end of
        // each run, and the next run starts on empty tables.
        QTemporaryDir dir;
        if (!dir.isValid())
            return 1;
        const QString oursFile = dir.filePath(QStringLiteral("ours.sqlitedb"));
        const QString floorFile = dir.filePath(QStringLiteral("floor.sqlitedb"));
        for (const QString &file : {oursFile, floorFile}) {
            if (!createFromSchema(file)) {
                std::fprintf(stderr, "bench_db: cannot create %s from the schema\n", qPrintable(file));
                return 1;
            }
        }
        const RunResult a = runOurs(oursFile, w);
        const RunResult b = runFloor(floorFile, w);
        if (!a.ok || !b.ok) {
            std::fprintf(stderr, "bench_db: a database operation failed\n");
            return 1;
        }
        // Both sides must have done the same work: the same waiting lists.
        if (a.waiting != b.waiting || a.waiting.isEmpty()) {
            // Two empty lists would compare equal without proving anything, so an empty result
            // ends the benchmark as well.
            std::fprintf(stderr, "bench_db: the waiting lists differ\nours: %s\nfloor: %s\n",
                         qPrintable(a.waiting.join(QLatin1Char(' '))), qPrintable(b.waiting.join(QLatin1Char(' '))));
            return 1;
        }
        for (int i = 0; i < 4; ++i) {
            ours[i].push_back(a.phase[i]);
            floor[i].push_back(b.phase[i]);
        }
        ours[4].push_back(a.total());
        floor[4].push_back(b.total());
        // The ratio is taken within a run, where both sides ran one after the other, so a slow
        // spell of the machine during one run weighs on that run's ratio only.
        ratios.push_back(a.total() / b.total());
    }

    std::printf("bench_db: %d downloads, %d uploads inserted; %d rounds x %d progress updates; waiting lists; "
                "median of %d runs\n",
                kDownloads, kUploads, kRounds, kRunning, kRuns);
    std::printf("%-36s %10s %10s %8s\n", "phase", "ours (ms)", "floor (ms)", "ratio");
    const char *names[5] = {"insert 10,000 downloads (1 tx)", "insert 10,000 uploads (1 tx)",
                            "1,200 progress updates (100 tx)", "waiting lists (download, upload)", "total"};
    for (int i = 0; i < 5; ++i) {
        const double o = median(ours[i]);
        const double f = median(floor[i]);
        std::printf("%-36s %10.1f %10.1f %7.2fx\n", names[i], o, f, f > 0 ? o / f : 0.0);
    }
    // The median of the per-run ratios can differ from the ratio in the total row, which divides
    // two medians. Totals of 10, 20, 30 against 10, 10, 30 give ratios 1, 2, 1 with median 1,
    // while the medians 20 and 10 give 2.
    const double ratio = median(ratios);
    std::printf("SUMMARY bench_db: class database / SQLite C API floor (same statements prepared once, same "
                "transactions): %.2fx (target <= %.2fx) %s\n",
                ratio, kTarget, ratio <= kTarget ? "MET" : "MISSED");
    // The exit status is 0 whether the target was met or missed; 1 means that a run could not be
    // completed or the lists did not agree.
    return 0;
}
