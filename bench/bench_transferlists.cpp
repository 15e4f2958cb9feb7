// The transfer page's download lists from a real task database: the running
// list (500 of 600 unfinished rows, 12 of them live in the manager) and the
// finished list (10,000 rows) through DownloadManager, each beside the sqlite3
// program running the same SELECT with JSON output on the same file in the
// same run; and the finished panel's reload of the 10,000 rows to its first
// frame, beside a bare ListView of as many rows with a delegate of the same
// size. Median of 7 runs of each figure.

#include "database/database.h"
#include "download/downloadmanager.h"
#include "launcherglobal.h"
#include "benchsupport.h"
#include "firstframe.h"
#include "qmltypes.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// An odd count makes the median one of the measured samples, the fourth of seven once sorted.
constexpr int kRuns = 7;
// More than the running list's limit of 500, so the limit cuts rows off in both the manager's list
// and the sqlite3 SELECT.
constexpr int kUnfinished = 600;
constexpr int kFinished = 10000;
constexpr int kLive = 12;

// The using-declaration makes adoptTask callable from main, which needs it to turn stored rows
// into live tasks.
class BenchManager : public DownloadManager
{
public:
    BenchManager()
        : DownloadManager(nullptr)
    {
    }
    using DownloadManager::adoptTask;
};

// Takes the samples by value, so sorting leaves the caller's vector in run order. It needs at
// least one sample. With 7 the result is v[3]; an even count averages the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Creates the tables by feeding the schema file to the sqlite3 program, then inserts all rows
// through a separate Qt connection. False means the program, the connection or an insert failed,
// and main stops there.
bool fill(const QString &path)
{
    QProcess schema;
    schema.setStandardInputFile(QStringLiteral(QUELME_SCHEMA_FILE));
    schema.start(QStringLiteral("sqlite3"), {path});
    // waitForFinished is also false when sqlite3 could not be started, so a missing program ends
    // here too.
    if (!schema.waitForFinished(30000) || schema.exitCode() != 0)
        return false;
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(path);
        // One transaction holds all 10,600 inserts; otherwise SQLite would commit each row on its
        // own, which is far slower.
        ok = db.open() && db.transaction();
        QSqlQuery q(db);
        ok = ok && q.prepare(QStringLiteral("insert into TSK_DOWNLOAD(ID,TENANTID,USERID,TASKID,NAME,STATUS,FILESIZE,"
                                            "PROGRESS,CREATED,FINISHED,ERRORINFO) values(?,?,?,?,?,?,?,?,?,?,?)"));
        for (int i = 0; ok && i < kUnfinished + kFinished; ++i) {
            // Rows 0 to 599 are unfinished and 600 to 10599 finished.
            const bool done = i >= kUnfinished;
            const QString id = QStringLiteral("task-%1").arg(i, 6, 10, QLatin1Char('0'));
            // Zero padding makes text order equal time order, and days stop at 28 so that every
            // month is valid. Row 600 gets 2024-01-13 00:00:00. The pattern repeats every 840
            // rows, so many rows share a time and their relative order is left open.
            const QString when = QStringLiteral("2024-%1-%2 %3:%4:00")
                                     .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                     .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                     .arg(i % 24, 2, 10, QLatin1Char('0'))
                                     .arg(i % 60, 2, 10, QLatin1Char('0'));
            // Values are bound by position and must follow the column list above. The tenant and
            // user must equal the login that main sets. Of the unfinished rows every third has
            // status 4 and the others 2, giving 200 and 400.
            for (const QVariant &v : QVariantList{id, "t1", "u1", id, QStringLiteral("城市更新 现场采访 第%1段.mxf").arg(i),
                                                  done ? 5 : (i % 3 == 0 ? 4 : 2), 734003200 + i, 251658240,
                                                  when, done ? when : QString(), done ? QString() : "源文件不存在"})
                q.addBindValue(v);
            ok = q.exec();
        }
        ok = ok && db.commit();
    }
    // The inner block has already destroyed the query and the connection handle; Qt requires that
    // before a connection is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}

// The sqlite3 program: the same SELECT, JSON output, milliseconds; -1 on failure.
double sqliteJson(const QString &path, const QString &select, int *rows)
{
    // Rows are counted by their ID key after the timing has ended. The opening quote in the
    // pattern keeps TENANTID, USERID and TASKID from matching.
    QByteArray out;
    const double ms = benchsupport::timedRun(QStringLiteral("sqlite3"), {QStringLiteral("-json"), path, select}, &out);
    *rows = int(out.count("\"ID\":"));
    return ms;
}

// One window holds both views, and mode decides which is visible. main calls clear, reloadPanel
// and reloadBare by name, so the names must match its strings. reloadBare fetches the list inside
// the timed call, so the floor includes that fetch as well as the drawing.
const char harness[] = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import "qrc:/qml/config"
import "qrc:/qml/transfer"
import "qrc:/qml/js/global.js" as G
Window {
    id: root
    width: 1000; height: 700; visible: true
    property alias config: theme
    property var mDownloadManager: DownloadManager
    Config { id: theme }
    // The page reads the shell through G.root when it is created.
    Component.onCompleted: { G.initMain(root); loader.active = true; }
    Loader {
        id: loader
        anchors.fill: parent
        active: false
        visible: root.mode === 0
        sourceComponent: DownloadRightFinishedPanel { visible: true }
    }
    readonly property var panel: loader.item
    property int mode: 0
    ListView {
        id: bare
        anchors.fill: parent
        visible: root.mode === 1
        delegate: Rectangle {
            width: bare.width; height: 36
            color: index % 2 ? "#F2F2F2" : "#FFFFFF"
            Text { x: 40; anchors.verticalCenter: parent.verticalCenter; text: modelData.name }
        }
    }
    function clear() { panel.listModel = []; bare.model = []; }
    function reloadPanel() { mode = 0; panel.refresh(); }
    function reloadBare() { mode = 1; bare.model = DownloadManager.getDownloadedList(); }
}
)";

} // namespace

int main(int argc, char **argv)
{
    // Must be set before Qt Quick creates its first window; the software renderer needs no GPU.
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    registerLauncherQmlTypes();
    Q_INIT_RESOURCE(qml);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quelme.sqlitedb"));
    if (!dir.isValid() || !fill(path)) {
        std::fprintf(stderr, "bench_transferlists: cannot make the task database (sqlite3 and the schema)\n");
        return 1;
    }
    launcher::DB = new database();
    if (!launcher::DB->open(path))
        return 1;
    {
        // The lock is held only for this block. These two values must match the rows from fill and
        // the owner filter below.
        launcher::LoginWriteLocker lock;
        launcher::sLoginInfo->tenantId = QStringLiteral("t1");
        launcher::sLoginInfo->userId = QStringLiteral("u1");
    }
    // The page's log lines would cost more than the lists: off while measuring.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        // Warnings and errors still reach stderr, so a failing query or QML problem stays visible.
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    auto *manager = new BenchManager;
    manager->init();
    for (int i = 0; i < kLive; ++i) {
        // Takes every seventh row, task-000000 to task-000077, all of them unfinished.
        DOWNLOAD_TASK *task = manager->adoptTask(QStringLiteral("task-%1").arg(i * 7, 6, 10, QLatin1Char('0')));
        // Differs from the stored 251658240, so the live progress is not the value in the row.
        if (task)
            task->progress.storeRelease(300000000);
    }

    const QString owner = QStringLiteral("TENANTID='t1' AND USERID='u1'");
    // Puts the 200 rows of status 4 first, then the newest 300 of the 400 with status 2.
    const QString runningSelect = QStringLiteral("select * from TSK_DOWNLOAD where STATUS in (0,1,2,3,4) AND ") + owner
        + QStringLiteral(" order by status desc,CREATED desc limit 0,500");
    const QString finishedSelect = QStringLiteral("select * from TSK_DOWNLOAD where STATUS in (5) AND ") + owner
        + QStringLiteral(" order by FINISHED desc");

    std::vector<double> runOurs, runFloor, finOurs, finFloor, pageOurs, pageFloor;
    int rowsA = 0, rowsB = 0, floorA = 0, floorB = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        // The time covers building the list and writing it as compact JSON, since sqlite3 also
        // produces JSON text.
        t.start();
        const QJsonObject running = manager->getDownloadingList();
        const QByteArray a = QJsonDocument(running).toJson(QJsonDocument::Compact);
        runOurs.push_back(t.nsecsElapsed() / 1e6);
        rowsA = running.value(QStringLiteral("list")).toArray().size();
        t.restart();
        const QJsonArray finished = manager->getDownloadedList();
        const QByteArray b = QJsonDocument(finished).toJson(QJsonDocument::Compact);
        finOurs.push_back(t.nsecsElapsed() / 1e6);
        rowsB = finished.size();
        Q_UNUSED(a) Q_UNUSED(b)
        runFloor.push_back(sqliteJson(path, runningSelect, &floorA));
        finFloor.push_back(sqliteJson(path, finishedSelect, &floorB));
    }
    // The times are comparable only if both sides returned the same number of rows, so a mismatch
    // ends the run without figures.
    if (rowsA != 500 || floorA != 500 || rowsB != kFinished || floorB != kFinished) {
        std::fprintf(stderr, "bench_transferlists: the lists differ: %d/%d and %d/%d rows\n", rowsA, floorA, rowsB,
                     floorB);
        return 1;
    }

    QQmlEngine engine;
    // main deletes the manager itself, so the QML engine must not collect it.
    QQmlEngine::setObjectOwnership(manager, QQmlEngine::CppOwnership);
    // Has to precede create(), because the harness reads DownloadManager while it is being built.
    engine.rootContext()->setContextProperty(QStringLiteral("DownloadManager"), manager);
    QQmlComponent component(&engine);
    component.setData(harness, QUrl(QStringLiteral("qrc:/qml/bench_transferlists.qml")));
    auto *window = qobject_cast<QQuickWindow *>(component.create());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    // Draws the window once untimed, so that start-up cost stays out of the first sample.
    toFirstFrame(window, [] {});
    for (int run = 0; run < kRuns; ++run) {
        // Emptying both views and waiting for that frame keeps the removal of old rows out of the
        // next timing.
        toFirstFrame(window, [&] { QMetaObject::invokeMethod(window, "clear"); });
        pageOurs.push_back(toFirstFrame(window, [&] { QMetaObject::invokeMethod(window, "reloadPanel"); }));
        toFirstFrame(window, [&] { QMetaObject::invokeMethod(window, "clear"); });
        pageFloor.push_back(toFirstFrame(window, [&] { QMetaObject::invokeMethod(window, "reloadBare"); }));
    }
    // The window goes before the engine and the manager that its bindings use.
    delete window;

    const double r1 = median(runOurs) / median(runFloor);
    const double r2 = median(finOurs) / median(finFloor);
    const double r3 = median(pageOurs) / median(pageFloor);
    std::printf("bench_transferlists: median of %d runs (ms)\n", kRuns);
    std::printf("%-52s %9s %9s %7s\n", "figure", "ours", "floor", "ratio");
    std::printf("%-52s %9.1f %9.1f %6.2fx\n", "running list: 500 of 600 rows, 12 live (sqlite3 -json)",
                median(runOurs), median(runFloor), r1);
    std::printf("%-52s %9.1f %9.1f %6.2fx\n", "finished list: 10,000 rows (sqlite3 -json)", median(finOurs),
                median(finFloor), r2);
    std::printf("%-52s %9.1f %9.1f %6.2fx\n", "finished panel reload to first frame (bare ListView)",
                median(pageOurs), median(pageFloor), r3);
    // The limits are inclusive and repeated in the summary text, so change both together. The test
    // uses unrounded ratios: 3.004 prints as 3.00x but counts as MISSED. A missed target does not
    // change the exit code.
    const bool met = r1 <= 3.0 && r2 <= 3.0 && r3 <= 2.0;
    std::printf("SUMMARY bench_transferlists: running list %.2fx, finished list %.2fx of sqlite3 -json (target <= 3x); "
                "finished panel to first frame %.2fx of a bare ListView (target <= 2x) %s\n",
                r1, r2, r3, met ? "MET" : "MISSED");
    // The manager is destroyed while the database is still open.
    delete manager;
    launcher::DB->close();
    return 0;
}
