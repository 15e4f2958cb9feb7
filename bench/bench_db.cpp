// Task database throughput: the work of one busy session through class
// `database`, beside the same statements run by the sqlite3 command-line
// program in one transaction on a file made from the same schema.
//
//   1. 10,000 download tasks inserted (addDownloadTaskBatch, one batch)
//   2. 10,000 upload tasks inserted (addUploadTaskBatch, one batch)
//   3. 100 rounds of progress updates on the 12 running downloads
//      (updateDownloadTaskBatch, one batch of 12 per round, as the download
//      manager's timed flush does)
//   4. the waiting lists: the downloads and the uploads to start next
//      (loadWaitMaxDownloadTskIds, loadStopMaxUploadTskIds)
//
// The sqlite3 side runs each phase as one process over a script wrapped in
// BEGIN/COMMIT (the per-phase column), and the whole workload once more as a
// single process and a single transaction on a fresh file: that run is the
// reference of the 1.5x target. Wall time of the process is measured, start-up
// included; the start-up of an empty run is printed for scale.
//
// The rows belong to two users of one tenant, so the owner-restricted queries
// have other users' rows to skip. The statement log of `database` goes to a
// silent message handler while measuring: the figure is the database's cost,
// not a terminal's.

#include "database/database.h"
#include "launcherglobal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <functional>

#ifndef QUELME_SCHEMA_FILE
#error "QUELME_SCHEMA_FILE must name the task database schema"
#endif

namespace {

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
    QFile schema(QStringLiteral(QUELME_SCHEMA_FILE));
    if (!schema.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QString script;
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
                if (!statement.trimmed().isEmpty() && !q.exec(statement)) {
                    std::fprintf(stderr, "schema statement failed: %s\n", qPrintable(statement.trimmed()));
                    ok = false;
                    break;
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// SQL text literal; the generated values carry no quote, but stay correct if
// they ever do.
QString lit(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString lit(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    default:
        return lit(value.toString());
    }
}

// One insert statement per row of the column lists, as the batch runs it.
QString insertScript(const QString &head, const QList<QVariantList> &columns)
{
    QString script;
    const int rows = columns.first().size();
    for (int r = 0; r < rows; ++r) {
        QStringList values;
        for (const QVariantList &column : columns)
            values << lit(column.at(r));
        script += head + QStringLiteral(" values(") + values.join(QLatin1Char(',')) + QStringLiteral(");\n");
    }
    return script;
}

struct DownloadRows
{
    QVariantList ids, tenantIds, userIds, taskIds, names, folderResIds, statuses, createds;
    QList<QVariantList> columns() const
    {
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
    for (int i = 0; i < kUploads; ++i) {
        const QString id = QStringLiteral("up-%1").arg(i, 5, 10, QLatin1Char('0'));
        const bool mine = i % 4 != 3;
        const int status = i % 5 == 0 ? 6 : (i % 13 == 0 ? 1 : 2);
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

QString updateScript(const QList<Flush> &flushes)
{
    QString script;
    for (const Flush &f : flushes) {
        for (int t = 0; t < f.taskIds.size(); ++t) {
            script += QStringLiteral("update TSK_DOWNLOAD set STATUS=%1,DOWNLOADSTATUS=%2,ERRORINFO=%3,PROGRESS=%4,"
                                     "FINISHED=%5 where TASKID=%6 and +TENANTID=%7 and +USERID=%8;\n")
                          .arg(lit(f.statuses.at(t)), lit(f.downloadStatuses.at(t)), lit(f.errorInfos.at(t)),
                               lit(f.progresses.at(t)), lit(f.finisheds.at(t)), lit(f.taskIds.at(t)), lit(kTenant),
                               lit(kUser));
        }
    }
    return script;
}

// The same two selections the client makes, with their limits.
QString waitingScript(int downloadLimit, int uploadLimit)
{
    return QStringLiteral(
               "select TASKID from TSK_DOWNLOAD where status in(0) and TENANTID=%1 and USERID=%2 "
               "order by (TASKFILEINFO is null or TASKFILEINFO='') asc,PRIORITY desc,FILESIZE asc,CREATED asc "
               "limit 0,%3;\n"
               "select ID from TSK_UPLOAD where PARENTID='' and STATUS=2 and TENANTID=%1 and CREATEUSERID=%2 "
               "order by PRIORITY desc,FILESIZE asc,CREATED asc limit %4;\n")
        .arg(lit(kTenant), lit(kUser))
        .arg(downloadLimit)
        .arg(uploadLimit);
}

QString inTransaction(const QString &script)
{
    return QStringLiteral("BEGIN;\n") + script + QStringLiteral("COMMIT;\n");
}

// Runs `sqlite3 file` with the script on its standard input; the wall time of
// the whole process in ms, or -1 on failure. The output goes to *out.
double runSqlite3(const QString &program, const QString &file, const QString &scriptPath, QByteArray *out = nullptr)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments({QStringLiteral("-batch"), QStringLiteral("-bail"), file});
    p.setStandardInputFile(scriptPath);
    QElapsedTimer timer;
    timer.start();
    p.start();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return ms;
}

bool writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(text.toUtf8()) >= 0;
}

double timed(const std::function<bool()> &work, bool *ok)
{
    QElapsedTimer timer;
    timer.start();
    const bool done = work();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!done)
        *ok = false;
    return ms;
}

void printRow(const char *phase, double ours, double theirs)
{
    std::printf("%-34s %10.1f %12.1f %8.2fx\n", phase, ours, theirs, theirs > 0 ? ours / theirs : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        std::fprintf(stderr, "bench_db: the sqlite3 program is not installed\n");
        return 1;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString oursFile = dir.filePath(QStringLiteral("ours.sqlitedb"));
    const QString phasesFile = dir.filePath(QStringLiteral("sqlite3-phases.sqlitedb"));
    const QString wholeFile = dir.filePath(QStringLiteral("sqlite3-whole.sqlitedb"));
    for (const QString &file : {oursFile, phasesFile, wholeFile}) {
        if (!createFromSchema(file)) {
            std::fprintf(stderr, "bench_db: cannot create %s from the schema\n", qPrintable(file));
            return 1;
        }
    }

    // Workload, built before any clock runs.
    const DownloadRows downloads = makeDownloads();
    const QList<QVariantList> uploads = makeUploads();
    const QList<Flush> flushes = makeFlushes(downloads);
    const int downloadLimit = qBound(0, launcher::maxDownloadTaskCount, 12);
    const int uploadLimit = qBound(0, launcher::maxUploadTaskCount, 12);

    const QString scripts[4] = {insertScript(kDownloadInsertHead, downloads.columns()),
                                insertScript(kUploadInsertHead, uploads), updateScript(flushes),
                                waitingScript(downloadLimit, uploadLimit)};
    QStringList phasePaths;
    for (int i = 0; i < 4; ++i) {
        phasePaths << dir.filePath(QStringLiteral("phase%1.sql").arg(i));
        if (!writeFile(phasePaths.last(), inTransaction(scripts[i])))
            return 1;
    }
    const QString wholePath = dir.filePath(QStringLiteral("whole.sql"));
    const QString emptyPath = dir.filePath(QStringLiteral("empty.sql"));
    if (!writeFile(wholePath, inTransaction(scripts[0] + scripts[1] + scripts[2] + scripts[3]))
        || !writeFile(emptyPath, QString()))
        return 1;

    // --- ours -------------------------------------------------------------------
    double ours[4] = {};
    QList<QString> ourWaitingDownloads;
    QList<QString> ourWaitingUploads;
    bool ok = true;
    {
        database db;
        if (!db.open(oursFile)) {
            std::fprintf(stderr, "bench_db: database::open failed\n");
            return 1;
        }
        const QtMessageHandler before = qInstallMessageHandler(silentHandler);
        ours[0] = timed(
            [&] {
                return db.addDownloadTaskBatch(downloads.ids, downloads.tenantIds, downloads.userIds, downloads.taskIds,
                                               downloads.names, downloads.folderResIds, downloads.statuses,
                                               downloads.createds);
            },
            &ok);
        ours[1] = timed(
            [&] {
                const QList<QVariantList> &u = uploads;
                return db.addUploadTaskBatch(u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11],
                                             u[12], u[13], u[14], u[15], u[16], u[17], u[18], u[19], u[20], u[21],
                                             u[22], u[23], u[24], u[25], u[26], u[27], u[28], u[29]);
            },
            &ok);
        ours[2] = timed(
            [&] {
                bool all = true;
                for (const Flush &f : flushes) {
                    all = db.updateDownloadTaskBatch(kTenant, kUser, f.taskIds, f.statuses, f.downloadStatuses,
                                                     f.errorInfos, f.progresses, f.finisheds)
                        && all;
                }
                return all;
            },
            &ok);
        ours[3] = timed(
            [&] {
                ourWaitingDownloads = db.loadWaitMaxDownloadTskIds(kTenant, kUser);
                ourWaitingUploads = db.loadStopMaxUploadTskIds(kTenant, kUser);
                return !ourWaitingDownloads.isEmpty() && !ourWaitingUploads.isEmpty();
            },
            &ok);
        qInstallMessageHandler(before);
        db.close();
    }
    if (!ok) {
        std::fprintf(stderr, "bench_db: a database operation failed\n");
        return 1;
    }

    // --- sqlite3 ------------------------------------------------------------------
    double theirs[4] = {};
    QByteArray phaseOutput;
    for (int i = 0; i < 4; ++i) {
        theirs[i] = runSqlite3(sqlite3, phasesFile, phasePaths.at(i), i == 3 ? &phaseOutput : nullptr);
        if (theirs[i] < 0)
            return 1;
    }
    QByteArray wholeOutput;
    const double whole = runSqlite3(sqlite3, wholeFile, wholePath, &wholeOutput);
    const double startup = runSqlite3(sqlite3, wholeFile, emptyPath);
    if (whole < 0 || startup < 0)
        return 1;

    // Both sides must have done the same work: the same waiting lists.
    const QString expected = (QStringList(ourWaitingDownloads) + QStringList(ourWaitingUploads)).join(QLatin1Char('\n'));
    const QString phaseText = QString::fromUtf8(phaseOutput).trimmed();
    const QString wholeText = QString::fromUtf8(wholeOutput).trimmed();
    if (phaseText != expected || wholeText != expected) {
        std::fprintf(stderr, "bench_db: the waiting lists differ\nours:\n%s\nsqlite3:\n%s\n", qPrintable(expected),
                     qPrintable(phaseText));
        return 1;
    }

    std::printf("task database: %d downloads, %d uploads inserted; %d rounds x %d progress updates; waiting lists\n",
                kDownloads, kUploads, kRounds, kRunning);
    std::printf("%-34s %10s %12s %9s\n", "phase", "ours (ms)", "sqlite3 (ms)", "ratio");
    const char *names[4] = {"insert 10,000 downloads", "insert 10,000 uploads", "1,200 progress updates (100 x 12)",
                            "waiting lists (download, upload)"};
    double oursTotal = 0;
    double theirsTotal = 0;
    for (int i = 0; i < 4; ++i) {
        printRow(names[i], ours[i], theirs[i]);
        oursTotal += ours[i];
        theirsTotal += theirs[i];
    }
    printRow("total (sum of phases)", oursTotal, theirsTotal);
    printRow("total vs one sqlite3 transaction", oursTotal, whole);
    std::printf("sqlite3 start-up alone (empty script): %.1f ms, included in every sqlite3 figure\n", startup);
    const double ratio = oursTotal / whole;
    std::printf("target: within 1.50x of one sqlite3 transaction -> %.2fx %s\n", ratio,
                ratio <= 1.5 ? "MET" : "MISSED");
    return 0;
}
