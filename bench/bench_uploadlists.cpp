// The transfer page's upload lists from a real task database: the running
// list (500 of 600 unfinished rows, 12 of them live in the manager) and the
// finished list (10,000 rows) through UploadManager, each beside the sqlite3
// program running the same SELECT with JSON output on the same file in the
// same run; and the folder walk of an import over a tree of 20,000 files in
// 2,000 folders beside find listing the same files. Median of 7 runs.

#include "benchsupport.h"
#include "database/database.h"
#include "database/uploadtask.h"
#include "launcherglobal.h"
#include "upload/uploadmanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// Odd, so the median can be one measured run rather than a mean of two.
constexpr int kRuns = 7;
// More than the 500 rows the running query keeps, so that its limit has rows to cut off.
constexpr int kUnfinished = 600;
constexpr int kFinished = 10000;
constexpr int kLive = 12;
constexpr int kTopFolders = 50;
// Each top folder holds files too, so there are 50 * (39 + 1) = 2,000 folders, and at ten files
// each 20,000 files.
constexpr int kSubFolders = 39; // 50 + 50 * 39 = 2,000 folders
constexpr int kFilesPerFolder = 10;

// Makes the task list reachable from main, which puts the live tasks into it directly instead of
// starting uploads.
class BenchManager : public UploadManager
{
public:
    BenchManager()
        : UploadManager(nullptr)
    {
    }
    using UploadManager::mTaskList;
};

// Builds the task database in two steps: the sqlite3 program makes the tables, then a Qt
// connection inserts the rows. Any failed step makes the result false, and the caller then gives
// up.
bool fill(const QString &path)
{
    // The schema goes to the program's standard input because it may hold many statements, while
    // QSqlQuery runs one per call on SQLite.
    QProcess schema;
    schema.setStandardInputFile(QStringLiteral(QUELME_SCHEMA_FILE));
    schema.start(QStringLiteral("sqlite3"), {path});
    // This also catches a missing sqlite3 program, as waiting on a process that never started
    // returns false.
    if (!schema.waitForFinished(30000) || schema.exitCode() != 0)
        return false;
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(path);
        // One transaction holds all 10,600 inserts; in autocommit each row would pay for a commit
        // of its own.
        ok = db.open() && db.transaction();
        QSqlQuery q(db);
        // The fixed values t1, u1, Launcher and the empty PARENTID are the ones main filters by; a
        // change here must be made there as well.
        ok = ok && q.prepare(QStringLiteral(
                       "insert into TSK_UPLOAD(ID,TENANTID,CREATEUSERID,STATUS,FILEPATH,FILENAME,FILESIZE,UPLOADEDSIZE,"
                       "PARENTID,SOURCE,RESOURCENAME,CREATED,FINISHED,PATH,RELATIVEFOLDER) "
                       "values(?,'t1','u1',?,?,?,?,?,'','Launcher',?,?,?,?,?)"));
        for (int i = 0; ok && i < kUnfinished + kFinished; ++i) {
            const bool done = i >= kUnfinished;
            // Padded to six digits, as in task-000007; main builds the same ids to load the live
            // tasks.
            const QString id = QStringLiteral("task-%1").arg(i, 6, 10, QLatin1Char('0'));
            // The day stays within 1 to 28, so the date exists in every month: row 601 gets
            // 2024-02-14 01:01:00.
            const QString when = QStringLiteral("2024-%1-%2 %3:%4:00")
                                     .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                     .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                     .arg(i % 24, 2, 10, QLatin1Char('0'))
                                     .arg(i % 60, 2, 10, QLatin1Char('0'));
            const QString name = QStringLiteral("城市更新 现场采访 第%1段.mxf").arg(i);
            // Rows 0 to 11 get status 4, rows 12 to 599 get 3 or 2 (row 12 gets 3, row 13 gets 2),
            // and later rows get 6, the only status the finished query selects.
            const int status = done ? 6 : (i < kLive ? 4 : (i % 3 == 0 ? 3 : 2));
            // Values are bound by position, so their order must follow the placeholders. Adding i
            // gives each row its own file size, which leaves no ties when the running list sorts
            // by size within a status.
            for (const QVariant &v : QVariantList{id, status, QStringLiteral("/Volumes/素材/") + name, name,
                                                  734003200 + i, 251658240, name, when, done ? when : QString(),
                                                  QStringLiteral("\\公共空间\\新闻"), QStringLiteral("2024/城市")})
                q.addBindValue(v);
            ok = q.exec();
        }
        ok = ok && db.commit();
    }
    // Done after the block above, because Qt wants the connection's QSqlDatabase and QSqlQuery
    // objects gone before its name is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}

bool makeTree(const QString &root)
{
    QByteArray data("x");
    for (int a = 0; a < kTopFolders; ++a) {
        const QString top = root + QStringLiteral("/Day%1").arg(a, 2, 10, QLatin1Char('0'));
        // The top folder is in the list itself, so it gets files like its subfolders.
        QStringList folders{top};
        for (int b = 0; b < kSubFolders; ++b)
            folders << top + QStringLiteral("/cam%1").arg(b, 2, 10, QLatin1Char('0'));
        for (const QString &folder : qAsConst(folders)) {
            if (!QDir().mkpath(folder))
                return false;
            for (int f = 0; f < kFilesPerFolder; ++f) {
                if (!benchsupport::writeFile(folder + QStringLiteral("/clip%1.mxf").arg(f), data))
                    return false;
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchsupport::silentHandler);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/quelme.sqlitedb");
    if (!dir.isValid() || !fill(path)) {
        std::fprintf(stderr, "bench_uploadlists: cannot make the task database (sqlite3 and the schema)\n");
        return 1;
    }
    launcher::DB = new database();
    if (!launcher::DB->open(path)) {
        std::fprintf(stderr, "bench_uploadlists: cannot open the task database\n");
        return 1;
    }
    {
        // The user must match the rows written by fill. The lock is released at the end of this
        // block, before the manager is created.
        launcher::LoginWriteLocker lock;
        launcher::sLoginInfo->tenantId = QStringLiteral("t1");
        launcher::sLoginInfo->userId = QStringLiteral("u1");
    }
    int rc = 0;
    {
        // Lives in a block of its own, so that on the normal path it is destroyed before the
        // database is closed below.
        BenchManager manager;
        for (int i = 0; i < kLive; ++i) {
            // Loads rows 0 to 11, the ones fill stored with status 4.
            UPLOAD_TASK *task = launcher::DB->createUploadTaskById(
                QStringLiteral("t1"), QStringLiteral("u1"), QStringLiteral("task-%1").arg(i, 6, 10, QLatin1Char('0')));
            if (!task)
                return 1;
            task->speed = QStringLiteral("12.5 MB/s");
            manager.mTaskList << task;
        }
        const QString where = QStringLiteral(
            "select * from TSK_UPLOAD where STATUS in (%1) and TENANTID='t1' and CREATEUSERID='u1' "
            "and SOURCE='Launcher' and PARENTID='' order by %2");
        // Sorting by status first puts the 12 live rows on top, then the 196 rows of status 3; the
        // limit leaves room for 292 of the 392 rows of status 2.
        const QString runningSql =
            where.arg(QStringLiteral("1,2,3,4,5"), QStringLiteral("STATUS desc,FILESIZE asc,CREATED asc limit 500"));
        const QString finishedSql = where.arg(QStringLiteral("6"), QStringLiteral("FINISHED desc"));

        QTemporaryDir treeDir;
        const QString tree = treeDir.path() + QStringLiteral("/import");
        if (!makeTree(tree)) {
            std::fprintf(stderr, "bench_uploadlists: cannot make the folder tree\n");
            return 1;
        }

        std::vector<double> runOurs, runFloor, finOurs, finFloor, walkOurs, walkFloor;
        // Even places count the manager's results and odd places the tool's. Every run overwrites
        // them, so the check after the loop sees the last run.
        int rows[6] = {0, 0, 0, 0, 0, 0};
        for (int r = 0; r < kRuns; ++r) {
            QByteArray out;
            QElapsedTimer t;
            t.start();
            rows[0] = manager.loadUploadingList(QString()).value(QStringLiteral("list")).toArray().size();
            runOurs.push_back(t.nsecsElapsed() / 1e6);
            runFloor.push_back(benchsupport::timedRun(QStringLiteral("sqlite3"), {QStringLiteral("-json"), path, runningSql}, &out));
            // The opening quote matters: it keeps TENANTID and CREATEUSERID from being counted,
            // leaving one match per row.
            rows[1] = int(out.count("\"ID\":"));

            // Restarted so that the sqlite3 run just before is not counted.
            t.restart();
            rows[2] = manager.loadUploadFinishedList(QString()).size();
            finOurs.push_back(t.nsecsElapsed() / 1e6);
            finFloor.push_back(benchsupport::timedRun(QStringLiteral("sqlite3"), {QStringLiteral("-json"), path, finishedSql}, &out));
            rows[3] = int(out.count("\"ID\":"));

            t.restart();
            rows[4] = manager.recursFolderToAllFilesPath(tree).size();
            walkOurs.push_back(t.nsecsElapsed() / 1e6);
            // The last pattern is tested against the whole path, so a folder starting with a dot
            // anywhere above the tree would make find list nothing.
            walkFloor.push_back(benchsupport::timedRun(QStringLiteral("find"),
                                      {tree, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-name"),
                                       QStringLiteral("*.*"), QStringLiteral("-not"), QStringLiteral("-path"),
                                       QStringLiteral("*/.*")},
                                      &out));
            rows[5] = int(out.count('\n'));
        }
        // Comparing the pairs alone would accept two equally wrong results, such as two empty
        // lists, so the expected totals are checked too.
        if (rows[0] != rows[1] || rows[2] != rows[3] || rows[4] != rows[5] || rows[0] != 500
            || rows[2] != kFinished || rows[4] != kTopFolders * (kSubFolders + 1) * kFilesPerFolder) {
            std::fprintf(stderr, "bench_uploadlists: the results differ: %d/%d, %d/%d, %d/%d\n", rows[0], rows[1],
                         rows[2], rows[3], rows[4], rows[5]);
            // The figures are still printed after a mismatch; only the exit code and the message
            // above tell of it.
            rc = 1;
        }
        const double a = benchsupport::median(runOurs), af = benchsupport::median(runFloor);
        const double b = benchsupport::median(finOurs), bf = benchsupport::median(finFloor);
        const double c = benchsupport::median(walkOurs), cf = benchsupport::median(walkFloor);
        std::printf("bench_uploadlists: median of %d runs (ms)\n", kRuns);
        std::printf("%-58s %9s %9s %7s\n", "figure", "ours", "floor", "ratio");
        std::printf("%-58s %9.1f %9.1f %6.2fx\n", "running list: 500 of 600 rows, 12 live (sqlite3 -json)", a, af,
                    a / af);
        std::printf("%-58s %9.1f %9.1f %6.2fx\n", "finished list: 10,000 rows (sqlite3 -json)", b, bf, b / bf);
        std::printf("%-58s %9.1f %9.1f %6.2fx\n", "folder walk: 20,000 files in 2,000 folders (find)", c, cf, c / cf);
        // A ratio above its target changes the summary's last word but not the exit code: 30 ms
        // against 12 ms is 2.50x and meets the list target, 40 ms is 3.33x and does not.
        const bool met = a <= 3 * af && b <= 3 * bf && c <= 2 * cf;
        std::printf("SUMMARY bench_uploadlists: running list %.2fx, finished list %.2fx of sqlite3 -json (target <= 3x); "
                    "folder walk %.2fx of find (target <= 2x) %s\n",
                    a / af, b / bf, c / cf, met ? "met" : "NOT MET");
    }
    launcher::DB->close();
    return rc;
}
