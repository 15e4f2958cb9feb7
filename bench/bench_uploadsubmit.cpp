// The upload manager on a large import, beside the sqlite3 program and the
// SQLite C API doing the database part of the same work:
//
//   1. 10,000 files of an import in 400 pages of 25 handed to the manager
//      as the import dialog hands them (submitUploadTaskToWait), the submit
//      loop's ticks driven directly until the list runs dry, and every page's
//      storage appointment answered (nginx on a loopback port gives one fixed
//      destination). The time runs from the first page to the last answer
//      handled. Beside it: the sqlite3 program inserting the same rows (read
//      back from the manager's file) in 400 transactions of 25 into a fresh
//      file made from the same schema.
//   2. The GUI thread's time per progress tick (percentSlot at the end of a
//      chunk, which writes the uploaded size) across 12 running tasks, beside
//      one UPDATE of that column in autocommit on the same file through the
//      SQLite C API.
//   3. The same tick while 12 real upload workers send files of 95 MiB
//      (sparse) in chunks of 5 MiB, the smallest the workers use, to the same
//      nginx (fixed answers for the upload routes): each tick the
//      GUI thread handles is timed, and right after it one UPDATE of the same
//      row in autocommit through a connection of its own on the same file,
//      so that both sides run under the same load.
//
// Appointed tasks are kept away from the upload workers until the third
// part: the client runs in the large-file mode without an upload token, so
// every task stops at its admission after it has been loaded and checked.
// Five runs, each on fresh files; medians reported.

#include "benchsupport.h"
#include "database/database.h"
#include "database/uploadtask.h"
#include "launcherglobal.h"
#include "upload/uploadmanager.h"
#include "upload/uploadthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <vector>

#ifndef QUELME_SCHEMA_FILE
#error "QUELME_SCHEMA_FILE must name the task database schema"
#endif

namespace {

constexpr int kPages = 400;
constexpr int kPerPage = 25;
constexpr int kFiles = kPages * kPerPage;
constexpr int kRuns = 5;
constexpr int kWorkers = 12;
constexpr int kTicks = 1200;
constexpr int kLiveTicks = 200;
constexpr qint64 kLiveFileSize = 95LL * 1024 * 1024;
constexpr qint64 kImportFileSize = 4096;
const QString kToken = QStringLiteral("bench-token");

class BenchManager : public UploadManager
{
public:
    using UploadManager::UploadManager;
    using UploadManager::mTaskList;
    using UploadManager::mWebNet;
    using UploadManager::mAllWorkers;
    using UploadManager::mArrivedAnswers;
};

bool runSqlite3(const QString &sqlite3, const QString &file, const QString &scriptPath, QString *out = nullptr)
{
    QProcess p;
    p.setStandardInputFile(scriptPath);
    p.start(sqlite3, {QStringLiteral("-batch"), file});
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        return false;
    }
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}

QJsonObject page(const QString &dir, int pageIndex)
{
    QJsonArray items;
    for (int i = 0; i < kPerPage; ++i) {
        const int n = pageIndex * kPerPage + i;
        const QString name = QStringLiteral("clip%1.mp4").arg(n, 5, 10, QLatin1Char('0'));
        items.append(QJsonObject{{"id", launcher::createUuid()},
                                 {"parentid", ""},
                                 {"isVASeparate", false},
                                 {"resourceId", launcher::createUuid()},
                                 {"resourceName", name.chopped(4)},
                                 {"type", 2},
                                 {"ccid", "news"},
                                 {"fileName", name},
                                 {"filePath", dir + QLatin1Char('/') + name},
                                 {"batchid", "bench"},
                                 {"metadata", QJsonObject{{"title", name}}},
                                 {"tags", QJsonArray{QJsonObject{{"category", "people"}, {"key", "people"},
                                                                 {"tags", QJsonArray{"editor"}}}}}});
    }
    return QJsonObject{{"path", "\\公共空间\\news"},   {"scpInId", "scp-1"},         {"fileNameRule", 1},
                       {"targetFolderId", "f-news"},  {"targetDomainType", 0},      {"targetDomainId", ""},
                       {"uploadTaskList", items},     {"importFolderDir", ""},      {"newRootFolderName", ""},
                       {"totalSubmitCount", kFiles}};
}

struct RunResult
{
    double submitMs = 0;
    double sqliteMs = 0;
    double tickUs = 0;
    double updateUs = 0;
    double liveTickUs = 0;
    double liveUpdateUs = 0;
    bool ok = false;
};

QByteArray fileContent(int index, qint64 size)
{
    return QByteArray(int(size), char('a' + index % 26));
}

// Third figure: twelve loaded, appointed tasks uploaded by real workers; false when
// the ticks did not come.
bool liveTicks(BenchManager &manager, const QString &dbFile, double *tickUs, double *updateUs)
{
    QList<UPLOAD_TASK *> running = manager.mTaskList.mid(0, kWorkers);
    if (running.size() < kWorkers)
        return false;
    // Records of tasks that end are freed by the manager: only ids and paths
    // are kept here.
    QStringList ids, paths;
    for (UPLOAD_TASK *task : qAsConst(running)) {
        paths << task->filePath;
        // Larger files: nineteen chunks, nineteen ticks per task.
        QFile file(task->filePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(kLiveFileSize))
            return false;
        // The tick figure left them marked running.
        task->status.storeRelease(UPLOAD_STATUS_STOP);
        ids << task->id;
    }
    ::sqlite3 *conn = nullptr;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_open(dbFile.toUtf8().constData(), &conn) != SQLITE_OK
        || sqlite3_prepare_v2(conn, "update TSK_UPLOAD set UPLOADEDSIZE=? where ID=?", -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open the floor's connection: %s\n", sqlite3_errmsg(conn));
        sqlite3_close(conn);
        return false;
    }
    std::vector<double> ticks, updates;
    bool updateFailed = false;
    auto timedTick = [&](const QString &id, bool chunkFinished) {
        QElapsedTimer tick;
        tick.start();
        manager.percentSlot(id, chunkFinished);
        ticks.push_back(double(tick.nsecsElapsed()) / 1e3);
        const QByteArray key = id.toUtf8();
        QElapsedTimer t;
        t.start();
        sqlite3_bind_int64(stmt, 1, qint64(ticks.size()) * 5242880);
        sqlite3_bind_text(stmt, 2, key.constData(), key.size(), SQLITE_STATIC);
        updateFailed = updateFailed || sqlite3_step(stmt) != SQLITE_DONE;
        sqlite3_reset(stmt);
        updates.push_back(double(t.nsecsElapsed()) / 1e3);
    };
    {
        launcher::LoginWriteLocker lock;
        launcher::mUploadToken = kToken;
        launcher::maxUploadTaskCount = kWorkers;
    }
    manager.taskInUploadRunning(true);
    manager.startUpload(ids.join(QLatin1Char(',')), false);
    // The workers report to the manager; their ticks go through the timed
    // call instead (the first few, sent before this, are not timed).
    for (const QPointer<UploadThread> &worker : qAsConst(manager.mAllWorkers)) {
        if (!worker)
            continue;
        QObject::disconnect(worker.data(), &UploadThread::percentSign, &manager, &UploadManager::percentSlot);
        QObject::connect(worker.data(), &UploadThread::percentSign, &manager, timedTick, Qt::QueuedConnection);
    }
    QElapsedTimer wait;
    wait.start();
    while (int(ticks.size()) < kLiveTicks && wait.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const bool joined = manager.stopAndJoinWorkers(10000);
    // Ticks still queued would reach this function's locals later.
    QCoreApplication::removePostedEvents(&manager, QEvent::MetaCall);
    {
        launcher::LoginWriteLocker lock;
        launcher::mUploadToken.clear();
    }
    manager.taskInUploadRunning(false);
    sqlite3_finalize(stmt);
    sqlite3_close(conn);
    for (const QString &path : qAsConst(paths))
        benchsupport::writeFile(path, fileContent(0, kImportFileSize));
    if (int(ticks.size()) < kLiveTicks || updateFailed || !joined) {
        std::fprintf(stderr, "live ticks: %d of %d, floor update %s, workers %s\n", int(ticks.size()), kLiveTicks,
                     updateFailed ? "failed" : "ran", joined ? "joined" : "not joined");
        return false;
    }
    *tickUs = benchsupport::median(ticks);
    *updateUs = benchsupport::median(updates);
    return true;
}

RunResult oneRun(const QString &sqlite3, const QString &runDir, const QString &filesDir)
{
    RunResult r;
    const QString ours = runDir + QStringLiteral("/ours.db");
    const QString floor = runDir + QStringLiteral("/floor.db");
    const QString schema = QStringLiteral(QUELME_SCHEMA_FILE);
    if (!runSqlite3(sqlite3, ours, schema) || !runSqlite3(sqlite3, floor, schema))
        return r;
    database db;
    if (!db.open(ours)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(ours));
        return r;
    }
    launcher::DB = &db;
    QList<QJsonObject> pages;
    for (int p = 0; p < kPages; ++p)
        pages << page(filesDir, p);

    int answers = 0;
    {
        BenchManager manager(nullptr);
        manager.init();
        QObject::connect(&manager.mWebNet, &WebNet::ReadFolderPathFinished, [&answers] { ++answers; });
        QElapsedTimer t;
        t.start();
        for (const QJsonObject &p : qAsConst(pages))
            manager.submitUploadTaskToWait(p);
        for (int tick = 0; tick <= kPages; ++tick)
            manager.loopWaitSubmitTask();
        // Until the last answer has been settled, not only received.
        while ((answers < kPages || !manager.mArrivedAnswers.isEmpty()) && t.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        r.submitMs = double(t.nsecsElapsed()) / 1e6;
        if (answers < kPages) {
            std::fprintf(stderr, "only %d of %d appointments answered\n", answers, kPages);
            launcher::DB = nullptr;
            return r;
        }

        // Progress ticks on 12 loaded tasks, as 12 workers send them.
        QList<UPLOAD_TASK *> running = manager.mTaskList.mid(0, kWorkers);
        if (running.size() < kWorkers) {
            std::fprintf(stderr, "only %d tasks loaded\n", int(running.size()));
            launcher::DB = nullptr;
            return r;
        }
        for (UPLOAD_TASK *task : qAsConst(running))
            task->status.storeRelease(UPLOAD_STATUS_RUNNING);
        std::vector<double> ticks;
        for (int i = 0; i < kTicks; ++i) {
            UPLOAD_TASK *task = running.at(i % kWorkers);
            task->uploadedSize.fetchAndAddOrdered(65536);
            QElapsedTimer tick;
            tick.start();
            manager.percentSlot(task->id, true);
            ticks.push_back(double(tick.nsecsElapsed()) / 1e3);
        }
        r.tickUs = benchsupport::median(ticks);
        if (!liveTicks(manager, ours, &r.liveTickUs, &r.liveUpdateUs)) {
            launcher::DB = nullptr;
            return r;
        }
    }
    launcher::DB = nullptr;

    // The floor's UPDATE on the same file, through its own connection.
    sqlite3_stmt *stmt = nullptr;
    ::sqlite3 *conn = nullptr;
    std::vector<double> updates;
    if (sqlite3_open(ours.toUtf8().constData(), &conn) == SQLITE_OK
        && sqlite3_prepare_v2(conn, "update TSK_UPLOAD set UPLOADEDSIZE=? where ID=?", -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_stmt *pick = nullptr;
        std::vector<QByteArray> idList;
        if (sqlite3_prepare_v2(conn, "select ID from TSK_UPLOAD limit 12", -1, &pick, nullptr) == SQLITE_OK) {
            while (sqlite3_step(pick) == SQLITE_ROW)
                idList.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(pick, 0)));
            sqlite3_finalize(pick);
        }
        for (int i = 0; i < kTicks && !idList.empty(); ++i) {
            QElapsedTimer t;
            t.start();
            sqlite3_bind_int64(stmt, 1, qint64(i) * 65536);
            const QByteArray &id = idList.at(size_t(i) % idList.size());
            sqlite3_bind_text(stmt, 2, id.constData(), id.size(), SQLITE_STATIC);
            const int rc = sqlite3_step(stmt);
            sqlite3_reset(stmt);
            updates.push_back(double(t.nsecsElapsed()) / 1e3);
            if (rc != SQLITE_DONE)
                break;
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(conn);
    if (updates.size() != size_t(kTicks)) {
        std::fprintf(stderr, "the floor's UPDATE failed\n");
        return r;
    }
    r.updateUs = benchsupport::median(updates);

    // The stored rows, checked and read back as the floor's inserts.
    QString dump;
    const QString dumpScript = runDir + QStringLiteral("/dump.sql");
    benchsupport::writeFile(dumpScript, QByteArrayLiteral(".mode insert TSK_UPLOAD\nselect * from TSK_UPLOAD order by rowid;\n"));
    if (!runSqlite3(sqlite3, ours, dumpScript, &dump))
        return r;
    QStringList inserts = dump.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (inserts.size() != kFiles) {
        std::fprintf(stderr, "%d rows stored, not %d\n", int(inserts.size()), kFiles);
        return r;
    }
    QString count;
    const QString countScript = runDir + QStringLiteral("/count.sql");
    benchsupport::writeFile(countScript,
                            QByteArrayLiteral("select count(*) from TSK_UPLOAD where DESTUNCPATH<>'';\n"));
    if (!runSqlite3(sqlite3, ours, countScript, &count) || count.trimmed().toInt() != kFiles) {
        std::fprintf(stderr, "%s rows appointed, not %d\n", qPrintable(count.trimmed()), kFiles);
        return r;
    }
    QByteArray script;
    for (int i = 0; i < kFiles; ++i) {
        if (i % kPerPage == 0)
            script += "BEGIN;\n";
        script += inserts.at(i).toUtf8() + '\n';
        if (i % kPerPage == kPerPage - 1)
            script += "COMMIT;\n";
    }
    const QString insertScript = runDir + QStringLiteral("/inserts.sql");
    benchsupport::writeFile(insertScript, script);
    QElapsedTimer t;
    t.start();
    if (!runSqlite3(sqlite3, floor, insertScript))
        return r;
    r.sqliteMs = double(t.nsecsElapsed()) / 1e6;
    r.ok = true;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        std::fprintf(stderr, "bench_uploadsubmit: the sqlite3 program is not installed\n");
        return 1;
    }
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-uploadsubmit-XXXXXX"));
    benchsupport::Nginx nginx;
    QString error;
    if (!dir.isValid()
        || !nginx.start(QStringLiteral(QUELME_BENCH_DIR "/nginx-appointment.conf.in"),
                        dir.path() + QStringLiteral("/nginx"), {}, &error)) {
        std::fprintf(stderr, "bench_uploadsubmit: %s\n", qPrintable(error));
        return 1;
    }
    const QString filesDir = dir.path() + QStringLiteral("/files");
    QDir().mkpath(filesDir);
    for (int i = 0; i < kFiles; ++i) {
        if (!benchsupport::writeFile(filesDir + QStringLiteral("/clip%1.mp4").arg(i, 5, 10, QLatin1Char('0')),
                                     fileContent(i, kImportFileSize))) {
            std::fprintf(stderr, "bench_uploadsubmit: cannot write the import's files\n");
            return 1;
        }
    }
    benchsupport::startClient(nginx.baseUrl(), dir.path() + QStringLiteral("/log"));
    launcher::workMode = 1;
    launcher::mUploadToken.clear();

    std::vector<double> submit, floorInsert, tick, update, liveTick, liveUpdate;
    for (int run = 0; run < kRuns; ++run) {
        const QString runDir = dir.path() + QStringLiteral("/run%1").arg(run);
        QDir().mkpath(runDir);
        const RunResult r = oneRun(sqlite3, runDir, filesDir);
        if (!r.ok) {
            benchsupport::stopClientLogging();
            std::fprintf(stderr, "bench_uploadsubmit: run %d failed\n", run);
            return 1;
        }
        submit.push_back(r.submitMs);
        floorInsert.push_back(r.sqliteMs);
        tick.push_back(r.tickUs);
        update.push_back(r.updateUs);
        liveTick.push_back(r.liveTickUs);
        liveUpdate.push_back(r.liveUpdateUs);
    }
    benchsupport::stopClientLogging();

    const double s = benchsupport::median(submit), f = benchsupport::median(floorInsert);
    const double t = benchsupport::median(tick), u = benchsupport::median(update);
    const double lt = benchsupport::median(liveTick), lu = benchsupport::median(liveUpdate);
    std::printf("import of %d files in %d pages, stored and appointed: %8.1f ms | sqlite3 inserting the same rows in "
                "%d transactions: %8.1f ms | %5.2fx (target <= 1.5x) %s\n",
                kFiles, kPages, s, kPages, f, s / f, s / f <= 1.5 ? "MET" : "MISSED");
    std::printf("progress tick on the GUI thread, %d running tasks: %8.1f us | one UPDATE in autocommit: %8.1f us | "
                "%5.2fx (target <= 2x) %s\n",
                kWorkers, t, u, t / u, t / u <= 2.0 ? "MET" : "MISSED");
    std::printf("progress tick on the GUI thread, %d workers uploading: %8.1f us | one UPDATE in autocommit beside "
                "it: %8.1f us | %5.2fx (target <= 2x) %s\n",
                kWorkers, lt, lu, lt / lu, lt / lu <= 2.0 ? "MET" : "MISSED");
    std::printf("SUMMARY bench_uploadsubmit: import %.0f ms vs sqlite3 %.0f ms (%.2fx, target <= 1.5x %s); "
                "progress tick %.1f us vs UPDATE %.1f us (%.2fx, target <= 2x %s); with %d workers uploading "
                "%.1f us vs UPDATE %.1f us (%.2fx, target <= 2x %s); median of %d runs\n",
                s, f, s / f, s / f <= 1.5 ? "MET" : "MISSED", t, u, t / u, t / u <= 2.0 ? "MET" : "MISSED", kWorkers,
                lt, lu, lt / lu, lt / lu <= 2.0 ? "MET" : "MISSED", kRuns);
    return 0;
}
