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
//
// Appointed tasks are kept away from the upload workers: the client runs in
// the large-file mode without an upload token, so every task stops at its
// admission after it has been loaded and checked. Five runs, each on fresh
// files; medians reported.

#include "benchsupport.h"
#include "database/database.h"
#include "database/uploadtask.h"
#include "launcherglobal.h"
#include "upload/uploadmanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

class BenchManager : public UploadManager
{
public:
    using UploadManager::UploadManager;
    using UploadManager::mTaskList;
    using UploadManager::mWebNet;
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
    bool ok = false;
};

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
        while (answers < kPages && t.elapsed() < 120000)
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
                            QByteArrayLiteral("select count(*) from TSK_UPLOAD where DESTUNCPATH<>'' and STATUS=2;\n"));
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
                                     QByteArray(4096, char('a' + i % 26)))) {
            std::fprintf(stderr, "bench_uploadsubmit: cannot write the import's files\n");
            return 1;
        }
    }
    benchsupport::startClient(nginx.baseUrl(), dir.path() + QStringLiteral("/log"));
    launcher::workMode = 1;
    launcher::mUploadToken.clear();

    std::vector<double> submit, floorInsert, tick, update;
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
    }
    benchsupport::stopClientLogging();

    const double s = benchsupport::median(submit), f = benchsupport::median(floorInsert);
    const double t = benchsupport::median(tick), u = benchsupport::median(update);
    std::printf("import of %d files in %d pages, stored and appointed: %8.1f ms | sqlite3 inserting the same rows in "
                "%d transactions: %8.1f ms | %5.2fx (target <= 1.5x) %s\n",
                kFiles, kPages, s, kPages, f, s / f, s / f <= 1.5 ? "MET" : "MISSED");
    std::printf("progress tick on the GUI thread, %d running tasks: %8.1f us | one UPDATE in autocommit: %8.1f us | "
                "%5.2fx (target <= 2x) %s\n",
                kWorkers, t, u, t / u, t / u <= 2.0 ? "MET" : "MISSED");
    std::printf("SUMMARY bench_uploadsubmit: import %.0f ms vs sqlite3 %.0f ms (%.2fx, target <= 1.5x %s); "
                "progress tick %.1f us vs UPDATE %.1f us (%.2fx, target <= 2x %s); median of %d runs\n",
                s, f, s / f, s / f <= 1.5 ? "MET" : "MISSED", t, u, t / u, t / u <= 2.0 ? "MET" : "MISSED", kRuns);
    return 0;
}
