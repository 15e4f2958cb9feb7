// The download manager with real workers, the fake server and a real task
// database: admission under the user's limit, records held by workers,
// completion and the folder rename, the batched writes and the reports to the
// server, owners of one server task id, and the logout.

#include "database/writefaults.h"
#include "downloadfixture.h"
#include "keptends.h"
#include "warningcounter.h"

#include <QElapsedTimer>
#include <QThread>

using namespace dl;

namespace {

const QString kRange = kRangePath;
const QString kReport = QStringLiteral("/downloadservice/api/downloadTask/update");
const QString kDeleteRefused = QStringLiteral("任务数据库暂时无法写入,未能删除所选任务,任务未作改动,请稍后再试");
const QString kClearRefused = QStringLiteral("任务数据库暂时无法写入,未能清空列表,任务未作改动,请稍后再试");

// The files below the download root, relative to it.
QStringList downloadedFiles(const Rig &rig)
{
    QStringList out;
    for (const QString &path : rig.filesBelowRoot()) {
        if (path.startsWith(QLatin1String("downloads/")))
            out << path.mid(int(qstrlen("downloads/")));
    }
    return out;
}

bool refuseAllWrites(const Rig &rig)
{
    return TaskDbWriteFaults::refuseWritesForTests(rig.dir->path() + QStringLiteral("/quelme.sqlitedb"),
                                                   TaskDbWriteFaults::writeOperations() + 1,
                                                   TaskDbWriteFaults::Refusal::IoError);
}

} // namespace

class TestDownloadManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void admissionWithinTheLimit();
    void admissionRefusedWhenFull();
    void queuedStartsRunOnceASlotFrees_data();
    void queuedStartsRunOnceASlotFrees();
    void queuedStartFindsTheRowWhateverItSays_data();
    void queuedStartFindsTheRowWhateverItSays();
    void folderNotMadeIsToldAlone_data();
    void folderNotMadeIsToldAlone();
    void automaticStartTakesWaitingOnly();
    void submitLoopBacksOff();
    void pausedWhileQueuedIsNotTransferred();
    void startOnAHeldTask();
    void startAskedBeforeThePauseReport_data();
    void startAskedBeforeThePauseReport();
    void retryAskedBeforeTheFailureReport_data();
    void retryAskedBeforeTheFailureReport();
    void deleteAfterPauseBeforeTheReport();
    void completionRule_data();
    void completionRule();
    void failureAfterCompleteFilesStaysFailed();
    void percentAndProgress_data();
    void percentAndProgress();
    void folderRenamedAfterItsLastFile();
    void subTasksBatchedAndReported();
    void outcomeReachesItsRowAndTheList_data();
    void outcomeReachesItsRowAndTheList();
    void ownersOfOneServerTaskId();
    void logoutWithStalledAndSleepingWorkers();
    void waitingTasksGoOnOnceEndsAreStored();
    void keptEndHoldsNoSlot();
    void rowRefusedForGoodIsGivenUpOnce_data();
    void rowRefusedForGoodIsGivenUpOnce();
    void refusedDeleteChangesNothing_data();
    void refusedDeleteChangesNothing();
    void refusedPauseChangesNothing();
    void wholeFileRefusalsGiveNothingUp();
    void endsLostAtLogout_data();
    void endsLostAtLogout();
    void spellAcrossARestart_data();
    void spellAcrossARestart();
    void refusedUserStartChangesNothing_data();
    void refusedUserStartChangesNothing();
    void refusedStartsAreLoggedOnce();
    void keptFinishedEndsCountAsFinished_data();
    void keptFinishedEndsCountAsFinished();
    void rowsLeftRunningStartOnceWritesReturn();
    void writesBackStartTheWaitingTasks();

private:
    QTemporaryDir filesDir;
    std::unique_ptr<FakeServerProcess> server;
    std::unique_ptr<Rig> rig;
};

void TestDownloadManager::initTestCase()
{
    // Before any task database opens: a spell of refused writes is made by
    // SQLite itself.
    QVERIFY(TaskDbWriteFaults::installForTests());
    QVERIFY(filesDir.isValid());
    server = std::make_unique<FakeServerProcess>(QString(), filesDir.path());
    QVERIFY2(server->start(), qPrintable(server->errorString()));
}

void TestDownloadManager::init()
{
    rig = std::make_unique<Rig>(server.get());
    QVERIFY(rig->start());
}

void TestDownloadManager::cleanup()
{
    TaskDbWriteFaults::takeWritesForTests();
    keptends::setFlushIntervalMsForTests(0);
    rig.reset();
    BaseSlotsClass::setActiveWindowForTests(-1);
    QCOMPARE(downloadqueue::heldCount(), 0);
    QVERIFY(downloadqueue::isEmpty());
}

void TestDownloadManager::admissionWithinTheLimit()
{
    rig->manager->init();
    // Every transfer hangs: what runs keeps running.
    QVERIFY(server->addFault({{"path", kRange}, {"hang", true}}));
    QVERIFY(rig->addTasks("run", 3));
    QVERIFY(rig->addTasks("more", 4));
    rig->manager->startDownload({"run0", "run1", "run2"});
    QTRY_COMPARE_WITH_TIMEOUT(rig->manager->getRunningTaskCount(), 3, 15000);

    // Queued tasks do not count: all four are admitted, without a notice.
    rig->manager->startDownload({"more0", "more1", "more2", "more3"});
    QVERIFY(rig->window->toasts.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(server->requests(kRange).size(), 5, 15000);
    // Only as many as the limit ever run; the others wait in the queue.
    QCOMPARE(downloadqueue::heldCount(), 5);
    int waiting = 0;
    for (const QString &id : QStringList{"more0", "more1", "more2", "more3"}) {
        const DOWNLOAD_TASK *task = rig->manager->findInTaskAry(id);
        QVERIFY(task);
        if (task->status.loadAcquire() == 1) {
            QVERIFY(downloadqueue::contains(task));
            ++waiting;
        }
    }
    QCOMPARE(waiting, 2);

    // A paused task frees its place for a waiting one, no more.
    rig->manager->pauseDownload({"run0"});
    QTRY_COMPARE_WITH_TIMEOUT(server->requests(kRange).size(), 6, 15000);
    QCOMPARE(downloadqueue::heldCount(), 5);
    QCOMPARE(rig->status("run0"), 2);
}

void TestDownloadManager::admissionRefusedWhenFull()
{
    rig->manager->init();
    QVERIFY(server->addFault({{"path", kRange}, {"hang", true}}));
    QVERIFY(rig->addTasks("run", 5));
    QVERIFY(rig->addTasks("late", 3));
    rig->manager->startDownload({"run0", "run1", "run2", "run3", "run4"});
    QTRY_COMPARE_WITH_TIMEOUT(rig->manager->getRunningTaskCount(), 5, 15000);

    rig->manager->startDownload({"late0", "late1", "late2"});
    QCOMPARE(rig->window->toasts, QStringList{QStringLiteral("超出任务数【5】,【3】条任务排队")});
    for (const QString &id : QStringList{"late0", "late1", "late2"}) {
        QCOMPARE(rig->status(id), 0);
        QVERIFY(!rig->manager->findInTaskAry(id));
    }
}

void TestDownloadManager::queuedStartsRunOnceASlotFrees_data()
{
    // Whether the first click comes while the task database refuses writes.
    QTest::addColumn<bool>("inSpell");
    QTest::newRow("writes taken") << false;
    QTest::newRow("in a spell") << true;
}

// Both slots run; the user starts a paused task and retries a failed one.
// Told that they are queued, they are: their rows wait, the list shows them
// waiting, and each runs once a slot frees. In a spell the click is answered
// with the held toast, nothing claims to be queued and the rows stay as they
// were; once writes are back the same clicks queue them.
void TestDownloadManager::queuedStartsRunOnceASlotFrees()
{
    QFETCH(bool, inSpell);
    QVERIFY(rig->applySettings(1, 2));
    QVERIFY(server->addFault({{"path", kRange}, {"hang", true}, {"count", 2}}));
    QVERIFY(rig->addTasks("run", 2));
    QVERIFY(rig->serve("p.bin", patternBytes(2000, 31)));
    QVERIFY(rig->addServerTask("p", {storedFile("p.bin", 2000, "p.bin")}, "p", 2));
    QVERIFY(rig->serve("e.bin", patternBytes(2000, 32)));
    QVERIFY(rig->addServerTask("e", {storedFile("e.bin", 2000, "e.bin")}, "e", 4));
    rig->manager->init();
    QTRY_COMPARE_WITH_TIMEOUT(rig->manager->getRunningTaskCount(), 2, 15000);
    const QString queuedOne = QStringLiteral("超出任务数【2】,【1】条任务排队");
    const auto listed = [&](const QString &id) {
        for (const QJsonValue &row : rig->manager->getDownloadingList().value("list").toArray()) {
            if (row.toObject().value("taskId").toString() == id)
                return row.toObject().value("status").toInt();
        }
        return -1;
    };

    if (inSpell) {
        QVERIFY(refuseAllWrites(*rig));
        rig->manager->startDownload({"p"});
        rig->manager->retry();
        QCOMPARE(rig->window->toasts,
                 QStringList({keptends::heldTaskNotStartedText(), keptends::heldTaskNotStartedText()}));
        QCOMPARE(rig->status("p"), 2);
        QCOMPARE(rig->status("e"), 4);
        QCOMPARE(listed("p"), 2);
        QCOMPARE(listed("e"), 4);
        TaskDbWriteFaults::takeWritesForTests();
        rig->window->toasts.clear();
    }

    rig->manager->startDownload({"p"});
    rig->manager->retry();
    QCOMPARE(rig->window->toasts, QStringList({queuedOne, queuedOne}));
    QCOMPARE(rig->status("p"), 0);
    QCOMPARE(rig->status("e"), 0);
    QCOMPARE(listed("p"), 0);
    QCOMPARE(listed("e"), 0);
    QCOMPARE(rangeRequestsFor(*server, "p.bin") + rangeRequestsFor(*server, "e.bin"), 0);

    // The first running task ends: its slot goes to the queued tasks, one
    // after the other; then the second one ends.
    rig->manager->pauseDownload({"run0"});
    QTRY_VERIFY_WITH_TIMEOUT(rangeRequestsFor(*server, "p.bin") + rangeRequestsFor(*server, "e.bin") >= 1, 15000);
    rig->manager->pauseDownload({"run1"});
    for (const char *id : {"p", "e"})
        QVERIFY2(rig->waitForStatus(id, {5}), id);
    QCOMPARE(readFile(rig->downloadRoot() + "/p(p)/p.bin"), patternBytes(2000, 31));
    QCOMPARE(readFile(rig->downloadRoot() + "/e(e)/e.bin"), patternBytes(2000, 32));
    QCOMPARE(rangeRequestsFor(*server, "p.bin"), 1);
    QCOMPARE(rangeRequestsFor(*server, "e.bin"), 1);
    QCOMPARE(rig->status("run0"), 2);
    QCOMPARE(rig->status("run1"), 2);
    QCOMPARE(rig->window->toasts.size(), 2);
}

void TestDownloadManager::queuedStartFindsTheRowWhateverItSays_data()
{
    // What the paused task's row says when the user starts it again; whether
    // it is then queued.
    QTest::addColumn<int>("rowStatus");
    QTest::addColumn<bool>("queued");
    QTest::newRow("left admitted") << 1 << true;
    QTest::newRow("failed") << 4 << true;
    QTest::newRow("finished meanwhile") << 5 << false;
}

// A paused task whose row says otherwise than its record (a write refused
// earlier, another hand on the file) is started while every slot runs. Told
// that it is queued, its row waits and it runs once a slot frees; a row that
// no user may start is not claimed queued and stays as it is.
void TestDownloadManager::queuedStartFindsTheRowWhateverItSays()
{
    QFETCH(int, rowStatus);
    QFETCH(bool, queued);
    QVERIFY(rig->applySettings(1, 2));
    QVERIFY(server->addFault({{"path", kRange}, {"hang", true}, {"count", 3}}));
    QVERIFY(rig->addTasks("run", 2));
    QVERIFY(rig->serve("p.bin", patternBytes(2000, 33)));
    QVERIFY(rig->addServerTask("p", {storedFile("p.bin", 2000, "p.bin")}, "p", 2));
    rig->manager->init();
    // Both hang on their first range: the third hang is p's.
    for (const char *file : {"run0.bin", "run1.bin"})
        QTRY_COMPARE_WITH_TIMEOUT(rangeRequestsFor(*server, file), 1, 15000);
    QCOMPARE(rig->manager->getRunningTaskCount(), 2);

    // run0 is paused (its record stays); p takes its slot.
    rig->manager->pauseDownload({"run0"});
    QTRY_COMPARE_WITH_TIMEOUT(rig->manager->getRunningTaskCount(), 1, 15000);
    QCOMPARE(rig->status("run0"), 2);
    rig->manager->startDownload({"p"});
    QTRY_COMPARE_WITH_TIMEOUT(rangeRequestsFor(*server, "p.bin"), 1, 15000);
    QCOMPARE(rig->manager->getRunningTaskCount(), 2);
    QVERIFY(rig->manager->findInTaskAry("run0"));
    QCOMPARE(rig->manager->findInTaskAry("run0")->status.loadAcquire(), 2);

    QVERIFY(rig->exec("update TSK_DOWNLOAD set STATUS=? where TASKID='run0'", {rowStatus}));
    rig->window->toasts.clear();
    rig->manager->startDownload({"run0"});
    if (!queued) {
        QCOMPARE(rig->window->toasts, QStringList{QStringLiteral("所选任务已完成或已删除,未能排队")});
        QCOMPARE(rig->status("run0"), rowStatus);
        QCOMPARE(rig->manager->findInTaskAry("run0")->status.loadAcquire(), 2);
        return;
    }
    QCOMPARE(rig->window->toasts, QStringList{QStringLiteral("超出任务数【2】,【1】条任务排队")});
    QCOMPARE(rig->status("run0"), 0);

    // run1 ends: run0 takes its slot and runs to its end.
    rig->manager->pauseDownload({"run1"});
    QVERIFY(rig->waitForStatus("run0", {5}));
    QCOMPARE(readFile(rig->downloadRoot() + "/run0(run0)/run0.bin"), patternBytes(2000, 1));
    QCOMPARE(rig->window->toasts.size(), 1);
}

void TestDownloadManager::folderNotMadeIsToldAlone_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("start") << "start";
    QTest::newRow("retry") << "retry";
}

// A task whose folder cannot be made (a file stands at its name) fails with
// that reason; the database took every write, so the user hears of the
// folder only.
void TestDownloadManager::folderNotMadeIsToldAlone()
{
    QFETCH(QString, how);
    const bool retry = how == QLatin1String("retry");
    QVERIFY(rig->addTasks("f", 1, 2000, retry ? 4 : 2));
    QVERIFY(writeFile(rig->downloadRoot() + QStringLiteral("/f0(f0)"), "in the way"));
    rig->manager->init();
    if (retry)
        rig->manager->retry();
    else
        rig->manager->startDownload({"f0"});
    QCOMPARE(rig->window->toasts, QStringList{QStringLiteral("创建下载目标目录失败")});
    QCOMPARE(rig->status("f0"), 4);
    QVERIFY(rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID='f0'").toString().startsWith(
        QStringLiteral("创建下载目标目录")));
    QVERIFY(!launcher::DB->writesRefused());
    QCOMPARE(server->requests(kRange).size(), 0);
    QCOMPARE(readFile(rig->downloadRoot() + QStringLiteral("/f0(f0)")), QByteArray("in the way"));
}

void TestDownloadManager::automaticStartTakesWaitingOnly()
{
    rig->manager->init();
    QVERIFY(rig->addTasks("w", 1));
    QVERIFY(rig->addServerTask("p", {storedFile("w0.bin", 2000, "p.bin")}, "p", 2));
    QVERIFY(rig->addServerTask("e", {storedFile("w0.bin", 2000, "e.bin")}, "e", 4));
    rig->manager->startDownload({"p", "e", "w0"}, true);
    QVERIFY(rig->waitForStatus("w0"));
    QCOMPARE(rig->status("w0"), 5);
    QCOMPARE(rig->status("p"), 2);
    QCOMPARE(rig->status("e"), 4);
    QVERIFY(!rig->manager->findInTaskAry("p"));
    QVERIFY(!rig->manager->findInTaskAry("e"));
    QCOMPARE(server->requests(kRange).size(), 1);
}

void TestDownloadManager::submitLoopBacksOff()
{
    rig->manager->init();
    QStringList ids;
    for (int i = 0; i < 3000; ++i)
        ids << QStringLiteral("s%1").arg(i);
    rig->manager->addDownloadTask(ids, QString());
    QCOMPARE(rig->manager->waitSubmitList.size(), 29);
    rig->manager->mTimer.start(1000);
    for (int tick = 1; tick <= 29; ++tick) {
        rig->manager->loopWaitSubmitTask();
        // The interval grows by a second at the 13th tick and every 4th after.
        const int expected = tick < 13 ? 1 : 2 + (tick - 13) / 4;
        QCOMPARE(launcher::loopWaitDownloadTaskTimeInSec, expected);
        QCOMPARE(rig->manager->mTimer.interval(), expected * 1000);
    }
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD").toInt(), 3000);
    // The tick that finds nothing left stops and starts over.
    rig->manager->loopWaitSubmitTask();
    QVERIFY(!rig->manager->mTimer.isActive());
    QCOMPARE(rig->manager->submitTickCount, 0);
    QCOMPARE(launcher::loopWaitDownloadTaskTimeInSec, 1);
}

void TestDownloadManager::pausedWhileQueuedIsNotTransferred()
{
    rig->manager->init();
    QVERIFY(rig->applySettings(1, 2));
    QVERIFY(server->addFault({{"path", kRange}, {"hang", true}}));
    QVERIFY(rig->addTasks("run", 2));
    rig->manager->startDownload({"run0", "run1"});
    QTRY_COMPARE_WITH_TIMEOUT(downloadqueue::heldCount(), 2, 15000);
    // A waiting task whose file information arrives is queued beyond the
    // running ones.
    QVERIFY(rig->serve("q.bin", patternBytes(2000)));
    QVERIFY(rig->addRow({{"ID", "row-q"}, {"TASKID", "q"}, {"NAME", "q"}}));
    QVERIFY(server->setState({{"downloadTaskFiles",
                               QJsonObject{{"q", QJsonObject{{"status", 0}, {"files", QJsonArray{storedFile("q.bin", 2000, "q.bin")}}}}}}}));
    rig->manager->loopLoadFileInfoTask();
    QTRY_VERIFY_WITH_TIMEOUT(rig->manager->findInTaskAry("q") && downloadqueue::contains(rig->manager->findInTaskAry("q")),
                             15000);

    rig->manager->pauseDownload({"q"});
    // A running task ends: its worker looks at the queue and leaves the paused one.
    QVERIFY(server->clearFaults());
    rig->manager->pauseDownload({"run0"});
    QTRY_COMPARE_WITH_TIMEOUT(downloadqueue::heldCount(), 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(downloadqueue::isEmpty(), 15000);
    QCOMPARE(rangeRequestsFor(*server, "q.bin"), 0);
    QCOMPARE(rig->manager->findInTaskAry("q")->status.loadAcquire(), 2);
    QCOMPARE(rig->status("q"), 2);

    // Started again, it runs.
    rig->manager->startDownload({"q"});
    QVERIFY(rig->waitForStatus("q"));
    QCOMPARE(rig->status("q"), 5);
}

void TestDownloadManager::startOnAHeldTask()
{
    rig->manager->init();
    const QByteArray content = patternBytes(3000000, 21);
    QVERIFY(rig->serve("h.bin", content));
    QVERIFY(rig->addServerTask("h", {storedFile("h.bin", 3000000, "h.bin")}, "h"));
    QVERIFY(server->addFault({{"path", kRange}, {"stallAfterBytes", 500000}, {"count", 1}}));
    const QString target = rig->downloadRoot() + QStringLiteral("/h(h)/h.bin");
    rig->manager->startDownload({"h"});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() == 500000, 15000);

    // Started while running: nothing changes.
    rig->manager->startDownload({"h"});
    QCOMPARE(rig->manager->findInTaskAry("h")->status.loadAcquire(), 3);
    QCOMPARE(downloadqueue::heldCount(), 1);
    QVERIFY(downloadqueue::isEmpty());

    // Paused and started again before its worker reported: the start waits
    // for the report, and one worker at a time appends to the target.
    rig->manager->pauseDownload({"h"});
    rig->manager->startDownload({"h"});
    QVERIFY(downloadqueue::isEmpty());
    QVERIFY(rig->waitForStatus("h"));
    QCOMPARE(rig->status("h"), 5);
    QCOMPARE(readFile(target), content);
    QCOMPARE(rangeRequestsFor(*server, "h.bin"), 2);
}

void TestDownloadManager::startAskedBeforeThePauseReport_data()
{
    // Whether both slots run other tasks when the pause is reported; whether
    // the database refuses the task's row then.
    QTest::addColumn<bool>("full");
    QTest::addColumn<bool>("refused");
    QTest::newRow("a slot free, row refused") << false << true;
    QTest::newRow("slots taken") << true << false;
    QTest::newRow("slots taken, row refused") << true << true;
}

// The user pauses a running task and starts it again before its worker has
// reported the pause. The start is carried out at the report as the user's:
// with both slots taken (the limit was lowered while three ran) the task is
// told queued once, waits in its row and runs once a slot frees, never as a
// third one; a start the database refuses at the report is told with the
// held toast rather than dropped.
void TestDownloadManager::startAskedBeforeThePauseReport()
{
    QFETCH(bool, full);
    QFETCH(bool, refused);
    QVERIFY(rig->applySettings(1, 3));
    // Each worker hangs on its first range and stays with its task.
    QVERIFY(server->addFault({{"path", kRange}, {"hang", true}, {"count", full ? 3 : 1}}));
    const QByteArray content = patternBytes(2000, 41);
    QVERIFY(rig->serve("h.bin", content));
    QVERIFY(rig->addServerTask("h", {storedFile("h.bin", 2000, "h.bin")}, "h", 2));
    if (full)
        QVERIFY(rig->addTasks("run", 2, 2000, 2));
    rig->manager->init();
    if (full) {
        rig->manager->startDownload({"run0", "run1"});
        QTRY_COMPARE_WITH_TIMEOUT(server->requests(kRange).size(), 2, 15000);
    }
    rig->manager->startDownload({"h"});
    QTRY_COMPARE_WITH_TIMEOUT(rangeRequestsFor(*server, "h.bin"), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(rig->manager->getRunningTaskCount(), full ? 3 : 1, 15000);
    if (full)
        QVERIFY(rig->applySettings(1, 2));

    // From here on at most two run, whatever is reported.
    int mostRunning = 0;
    int mostHeld = 0;
    const auto look = [&]() {
        mostRunning = qMax(mostRunning, rig->manager->getRunningTaskCount());
        mostHeld = qMax(mostHeld, downloadqueue::heldCount());
    };
    QObject watching;
    connect(rig->manager.get(), &DownloadManager::statusChanged, &watching, look);
    rig->window->toasts.clear();

    // No event runs between the pause and the start: the report comes after.
    rig->manager->pauseDownload({"h"});
    rig->manager->startDownload({"h"});
    const QString queuedOne = QStringLiteral("超出任务数【2】,【1】条任务排队");
    QCOMPARE(rig->window->toasts, full ? QStringList{queuedOne} : QStringList());
    if (refused)
        QVERIFY(rig->exec("create trigger refuse before update on TSK_DOWNLOAD when old.TASKID='h' "
                          "begin select raise(abort, 'refused'); end"));

    QStringList told = rig->window->toasts;
    if (refused) {
        told << keptends::heldTaskNotStartedText();
        QTRY_COMPARE_WITH_TIMEOUT(rig->window->toasts, told, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(downloadqueue::heldCount(), full ? 2 : 0, 15000);
        QCOMPARE(rig->status("h"), 2);
        const DOWNLOAD_TASK *task = rig->manager->findInTaskAry("h");
        QVERIFY(!task || task->status.loadAcquire() == 2);
        QVERIFY(!task || !downloadqueue::contains(task));
        QCOMPARE(rangeRequestsFor(*server, "h.bin"), 1);
        look();
        QVERIFY2(mostRunning <= 2 && mostHeld <= 2,
                 qPrintable(QStringLiteral("running %1, held %2").arg(mostRunning).arg(mostHeld)));
        return;
    }

    // Reported: the task waits in its row, not in the workers' queue.
    QTRY_COMPARE_WITH_TIMEOUT(rig->status("h"), 0, 15000);
    const DOWNLOAD_TASK *task = rig->manager->findInTaskAry("h");
    QVERIFY(task);
    QCOMPARE(task->status.loadAcquire(), 0);
    QVERIFY(!task->held.loadAcquire());
    QVERIFY(!downloadqueue::contains(task));
    QCOMPARE(downloadqueue::heldCount(), 2);
    QCOMPARE(rig->manager->getRunningTaskCount(), 2);

    // A slot frees: the task takes it and runs to its end.
    rig->manager->pauseDownload({"run0"});
    QVERIFY(rig->waitForStatus("h", {5}));
    QCOMPARE(readFile(rig->downloadRoot() + "/h(h)/h.bin"), content);
    QCOMPARE(rangeRequestsFor(*server, "h.bin"), 2);
    QCOMPARE(rig->status("run0"), 2);
    QCOMPARE(rig->window->toasts, told);
    look();
    QVERIFY2(mostRunning <= 2 && mostHeld <= 2,
             qPrintable(QStringLiteral("running %1, held %2").arg(mostRunning).arg(mostHeld)));
}

void TestDownloadManager::retryAskedBeforeTheFailureReport_data()
{
    // Whether the failure's row is refused, so that its end is kept.
    QTest::addColumn<bool>("kept");
    QTest::newRow("failure stored") << false;
    QTest::newRow("failure kept for a later write") << true;
}

// The worker has failed the task but its report is not handled yet when the
// user starts it again. Once the failure is stored and told, the start is
// carried out: the task runs again and finishes. A failure whose row the
// database refuses stays kept, and the start is refused with the held toast.
void TestDownloadManager::retryAskedBeforeTheFailureReport()
{
    QFETCH(bool, kept);
    rig->manager->init();
    // The server does not have the file yet (a name of this row's own: the
    // server's files stay between rows): its size answer fails the task.
    const QString file = kept ? QStringLiteral("fk.bin") : QStringLiteral("f.bin");
    const QByteArray content = patternBytes(2000, 43);
    QVERIFY(rig->addServerTask("f", {storedFile(file, 2000, file)}, "f", 2));
    rig->manager->startDownload({"f"});
    DOWNLOAD_TASK *task = rig->manager->findInTaskAry("f");
    QVERIFY(task);
    // The failure is watched without running events, so that the worker's
    // report (a queued signal) waits until the user's start is in.
    QElapsedTimer waited;
    waited.start();
    while (task->status.loadAcquire() != 4 && waited.elapsed() < 15000)
        QThread::msleep(2);
    QCOMPARE(task->status.loadAcquire(), 4);
    QVERIFY(task->held.loadAcquire());

    QVERIFY(rig->serve(file, content));
    if (kept)
        QVERIFY(rig->exec("create trigger refuse before update on TSK_DOWNLOAD when old.TASKID='f' "
                          "begin select raise(abort, 'refused'); end"));
    rig->manager->startDownload({"f"});
    QVERIFY(rig->window->toasts.isEmpty());
    const QString failed = QStringLiteral("获取文件大小失败");

    if (kept) {
        QTRY_COMPARE_WITH_TIMEOUT(rig->window->toasts, QStringList({failed, keptends::heldTaskNotStartedText()}),
                                  15000);
        QCOMPARE(downloadqueue::heldCount(), 0);
        QVERIFY(downloadqueue::isEmpty());
        QCOMPARE(rig->manager->getRunningTaskCount(), 0);
        // Writes back: the kept failure reaches its row; nothing ran.
        QVERIFY(rig->exec("drop trigger refuse"));
        rig->manager->loopWaitUpdateDownTask();
        QCOMPARE(rig->status("f"), 4);
        QCOMPARE(rangeRequestsFor(*server, file), 0);
        return;
    }
    QVERIFY(rig->waitForStatus("f", {5}));
    QCOMPARE(readFile(rig->downloadRoot() + "/f(f)/" + file), content);
    QCOMPARE(rangeRequestsFor(*server, file), 1);
    QCOMPARE(rig->window->toasts, QStringList{failed});
}

void TestDownloadManager::deleteAfterPauseBeforeTheReport()
{
    rig->manager->init();
    QVERIFY(rig->serve("d.bin", patternBytes(3000000)));
    QVERIFY(rig->addServerTask("d", {storedFile("d.bin", 3000000, "d.bin")}, "d"));
    QVERIFY(server->addFault({{"path", kRange}, {"stallAfterBytes", 100000}}));
    rig->manager->startDownload({"d"});
    QTRY_COMPARE_WITH_TIMEOUT(rangeRequestsFor(*server, "d.bin"), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(rig->manager->getRunningTaskCount(), 1, 15000);
    rig->manager->pauseDownload({"d"});
    rig->manager->tryDeleteDownloadTask({"d"}, true);
    // The record goes with the worker's report, not before it.
    QVERIFY(rig->manager->findInTaskAry("d"));
    QCOMPARE(rig->status("d"), -1);
    QTRY_VERIFY_WITH_TIMEOUT(!rig->manager->findInTaskAry("d"), 15000);
    QCOMPARE(downloadqueue::heldCount(), 0);
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD").toInt(), 0);
}

void TestDownloadManager::completionRule_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<qint64>("actual");
    QTest::addColumn<qint64>("progress");
    QTest::addColumn<int>("expected");
    QTest::newRow("1000 of 1000") << 3 << qint64(1) << qint64(1000) << qint64(1000) << 5;
    QTest::newRow("999 of 1000") << 3 << qint64(1) << qint64(1000) << qint64(999) << 3;
    QTest::newRow("announced size 1, nothing found") << 3 << qint64(1) << qint64(0) << qint64(5) << 3;
    QTest::newRow("a real file of one byte") << 3 << qint64(1) << qint64(1) << qint64(1) << 5;
    QTest::newRow("announced size only") << 3 << qint64(1000) << qint64(0) << qint64(1000) << 5;
    QTest::newRow("failed with every byte counted") << 4 << qint64(1000) << qint64(1000) << qint64(1000) << 4;
    QTest::newRow("file information given up") << 0 << qint64(1) << qint64(0) << qint64(0) << 0;
}

void TestDownloadManager::completionRule()
{
    QFETCH(int, status);
    QFETCH(qint64, fileSize);
    QFETCH(qint64, actual);
    QFETCH(qint64, progress);
    QFETCH(int, expected);
    rig->manager->init();
    QVERIFY(rig->addRow({{"ID", "row-c"}, {"TASKID", "c"}, {"NAME", "c"}, {"FILESIZE", fileSize}}));
    DOWNLOAD_TASK *task = rig->manager->adoptTask("c");
    QVERIFY(task);
    task->status = status;
    task->actualTotalFileSize = actual;
    task->progress = progress;
    // Waiting again after the file information was given up.
    if (status == 0)
        task->errorType = 5;
    QSignalSpy changed(rig->manager.get(), &DownloadManager::statusChanged);
    rig->manager->downloadFinishedSlot("c");
    // Written back as waiting, a task is admitted again at once, and its
    // row says so.
    QCOMPARE(rig->status("c"), expected == 0 ? 1 : expected);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(1).toInt(), expected);
    if (expected == 0) {
        // Written back as waiting, it is picked up again at once.
        QVERIFY(rig->window->toasts.contains(QStringLiteral("【任务c】多次获取下载信息失败,等后端转码流程完成,您再手动重试")));
        QVERIFY(rig->manager->findInTaskAry("c"));
    } else {
        QVERIFY(!rig->manager->findInTaskAry("c"));
    }
    // Only a finished sub-task is reported to the server.
    QTRY_COMPARE_WITH_TIMEOUT(server->requests(kReport).size(), expected == 5 ? 1 : 0, 5000);
}

void TestDownloadManager::failureAfterCompleteFilesStaysFailed()
{
    rig->manager->init();
    // The first file is complete on disk; the size of the second cannot be
    // had, so the task fails with what it counted complete.
    const QByteArray first = patternBytes(4000, 1);
    QVERIFY(rig->serve("f1.bin", first));
    QVERIFY(writeFile(rig->downloadRoot() + QStringLiteral("/two(two)/f1.bin"), first));
    QVERIFY(rig->addServerTask("two", {ownTarget(storedFile("f1.bin", 4000, "f1.bin")),
                                       ownTarget(storedFile("missing.bin", 4000, "f2.bin"))},
                               "two"));
    rig->manager->startDownload({"two"});
    QVERIFY(rig->waitForStatus("two"));
    QCOMPARE(rig->status("two"), 4);
    QVERIFY(rig->window->toasts.contains(QStringLiteral("获取文件大小失败")));
    QCOMPARE(server->requests(kReport).size(), 0);
}

void TestDownloadManager::percentAndProgress_data()
{
    QTest::addColumn<qint64>("actual");
    QTest::addColumn<qint64>("progress");
    QTest::addColumn<bool>("fileFinished");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<qint64>("stored");
    QTest::newRow("ahead of the total shows 100") << qint64(1000) << qint64(1500) << true << "100" << qint64(0);
    QTest::newRow("truncated, small task not stored") << qint64(3000) << qint64(2999) << true << "99" << qint64(0);
    QTest::newRow("large task, end of a range stored exactly")
        << qint64(9876543210LL) << qint64(1234567891LL) << true << "12" << qint64(1234567891LL);
    QTest::newRow("large task, inside a range not stored")
        << qint64(9876543210LL) << qint64(1234567891LL) << false << "12" << qint64(0);
}

void TestDownloadManager::percentAndProgress()
{
    QFETCH(qint64, actual);
    QFETCH(qint64, progress);
    QFETCH(bool, fileFinished);
    QFETCH(QString, percent);
    QFETCH(qint64, stored);
    rig->manager->init();
    QVERIFY(rig->addRow({{"ID", "p"}, {"NAME", "p"}, {"RESOURCEID", "r-1"}}));
    DOWNLOAD_TASK *task = rig->manager->adoptTask("p");
    task->actualTotalFileSize = actual;
    task->progress = progress;
    rig->manager->taskInDownloadRunning(true);
    QSignalSpy percents(rig->manager.get(), &DownloadManager::percentSign);
    QSignalSpy drags(rig->manager.get(), &DownloadManager::startDownDragResSign);
    rig->manager->percentSlot("p", fileFinished, QString());
    QCOMPARE(percents.count(), 1);
    QCOMPARE(percents.first(), (QVariantList{"p", "r-1", percent, "1MB/s"}));
    QCOMPARE(rig->value("select PROGRESS from TSK_DOWNLOAD where ID='p'").toLongLong(), stored);
    // A library download marks its resource on every report.
    QCOMPARE(drags.count(), 1);
    // Pausing stores the exact count.
    rig->manager->pauseDownload({"p"});
    QCOMPARE(rig->texts("select PROGRESS from TSK_DOWNLOAD where ID='p'"), QStringList{QString::number(progress)});
}

void TestDownloadManager::folderRenamedAfterItsLastFile()
{
    // One download at a time, so the file in the sub-folder ends last.
    QVERIFY(rig->applySettings(1, 1));
    const QStringList paths = {"/News", "/News", "/News/sub"};
    for (int i = 0; i < 3; ++i) {
        const QString id = QStringLiteral("fd%1").arg(i);
        QVERIFY(rig->serve(id + ".bin", patternBytes(3000, i)));
        QVERIFY(rig->addRow({{"ID", id}, {"NAME", id + ".mp4"}, {"FOLDERRESID", "F1"}, {"TOTALCOUNT", 3},
                             {"FOLDERPATH", paths.at(i)}, {"RESOURCEID", "r-" + id},
                             {"CREATED", QStringLiteral("2024-01-01 00:00:0%1").arg(i)},
                             {"TASKFILEINFO", compact({storedFile(id + ".bin", 3000, "x")})}}));
    }
    BaseSlotsClass::setActiveWindowForTests(1);
    QSignalSpy finished(rig->manager.get(), &DownloadManager::downloadFinished);
    QSignalSpy counts(rig->manager.get(), &DownloadManager::notifyTaskCount);
    rig->manager->init();
    // The login's own counts for the page; the completions' follow.
    QCOMPARE(counts.count(), 1);
    counts.clear();
    QVERIFY(rig->waitForStatus("fd2"));
    QCOMPARE(rig->texts("select STATUS from TSK_DOWNLOAD order by ID"), (QStringList{"5", "5", "5"}));
    // Only the folder's last file speaks for the folder.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first(), (QVariantList{"fd2", "F1", "", "fd2.mp4", true}));
    QVERIFY(!QFileInfo::exists(rig->downloadRoot() + "/F1"));
    QCOMPARE(readFile(rig->downloadRoot() + "/F1_News/News/sub/fd2.mp4"), patternBytes(3000, 2));
    QCOMPARE(readFile(rig->downloadRoot() + "/F1_News/News/fd0.mp4"), patternBytes(3000, 0));
    QVERIFY(rig->manager->downloadFileExists("F1", "News"));
    // The active window hears the counts; library downloads are not reported.
    QVERIFY(counts.count() >= 3);
    QCOMPARE(server->requests(kReport).size(), 0);
}

void TestDownloadManager::subTasksBatchedAndReported()
{
    // 40 unfinished sub-tasks and 5 allowed: outcomes wait for the tick,
    // which this test gives itself; the timed flush (10 s) could come first
    // on a busy machine, so it is put past the wait's bound.
    keptends::setFlushIntervalMsForTests(60000);
    QVERIFY(rig->addTasks("b", 40, 500));
    // One of them fails: its file is gone.
    QVERIFY(QFile::remove(filesDir.path() + "/b7.bin"));
    rig->manager->init();
    QCOMPARE(rig->manager->mRunningCount, 40L);
    QTRY_VERIFY_WITH_TIMEOUT(rig->manager->taskAry.size() == rig->manager->mWaitUpdateTaskAry.size()
                                 && downloadqueue::heldCount() == 0 && rig->manager->taskAry.size() > 30,
                             30000);
    QVERIFY(rig->manager->mWaitUpdateTimer.isActive());
    const int batched = rig->manager->mWaitUpdateTaskAry.size();
    // Not written yet: the rows still show their old state.
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD where STATUS in (4,5)").toInt(), 40 - batched);

    rig->manager->loopWaitUpdateDownTask();
    // One statement, visible at once to another connection.
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD where STATUS=5").toInt(), 39);
    QCOMPARE(rig->status("b7"), 4);
    QVERIFY(rig->manager->taskAry.isEmpty());
    QVERIFY(!rig->manager->mWaitUpdateTimer.isActive());
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD where FINISHED is null or FINISHED=''").toInt(), 0);
    // Each finished sub-task is reported once; the failed one is not.
    QTRY_COMPARE_WITH_TIMEOUT(server->requests(kReport).size(), 39, 15000);
    QStringList reported;
    for (const QJsonValue &r : server->requests(kReport)) {
        const QJsonObject body = QJsonDocument::fromJson(r.toObject().value("body").toString().toUtf8()).object();
        QCOMPARE(body.value("result").toInt(), 100);
        QCOMPARE(body.value("desc").toString(), QStringLiteral("success"));
        reported << body.value("id").toString();
    }
    QVERIFY(!reported.contains("b7"));
    QCOMPARE(QSet<QString>(reported.begin(), reported.end()).size(), 39);
}

void TestDownloadManager::outcomeReachesItsRowAndTheList_data()
{
    QTest::addColumn<bool>("served");
    QTest::addColumn<int>("status");
    // The server does not have the file: its size answer fails the task.
    QTest::newRow("a failure is written and listed at once") << false << 4;
    QTest::newRow("a finished sub-task leaves the list once its batch is written") << true << 5;
}

void TestDownloadManager::outcomeReachesItsRowAndTheList()
{
    QFETCH(bool, served);
    QFETCH(int, status);
    // Two downloads allowed and four unfinished rows: the outcomes of server
    // sub-tasks go to the batched write.
    QVERIFY(rig->applySettings(1, 2));
    QVERIFY(rig->addTasks("p", 3, 500, 2));
    if (served)
        QVERIFY(rig->serve("s.bin", patternBytes(500, 9)));
    QVERIFY(rig->addServerTask("s", {storedFile("s.bin", 500, "s.bin")}, "s"));
    BaseSlotsClass::setActiveWindowForTests(1);
    rig->manager->taskInDownloadRunning(true);
    // What the page's list shows of the task at each reload, and the row then.
    struct Reload
    {
        int listed;
        int row;
    };
    QList<Reload> reloads;
    connect(rig->manager.get(), &DownloadManager::refresh, this, [&]() {
        int listed = -1;
        for (const QJsonValue &v : rig->manager->getDownloadingList().value("list").toArray()) {
            if (v.toObject().value("taskId").toString() == QLatin1String("s"))
                listed = v.toObject().value("status").toInt();
        }
        reloads.append({listed, rig->status("s")});
    });
    QSignalSpy changes(rig->manager.get(), &DownloadManager::statusChanged);
    rig->manager->init();
    QTRY_VERIFY_WITH_TIMEOUT(changes.contains(QVariantList{"s", status}), 15000);
    // The end's own reload came with the signal, well before any batch tick.
    QVERIFY(!reloads.isEmpty());
    if (status == 4) {
        QCOMPARE(reloads.last().row, 4);
        QCOMPARE(reloads.last().listed, 4);
        QCOMPARE(rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID='s'").toString(),
                 QStringLiteral("获取文件大小失败"));
        QVERIFY(rig->manager->mWaitUpdateTaskAry.isEmpty());
        QVERIFY(!rig->manager->findInTaskAry("s"));
        return;
    }
    // A finished sub-task waits for the tick; the tick's write reloads the
    // list, which then no longer shows it as running.
    QCOMPARE(rig->manager->mWaitUpdateTaskAry.size(), 1);
    QCOMPARE(rig->status("s"), 3);
    reloads.clear();
    rig->manager->loopWaitUpdateDownTask();
    QCOMPARE(rig->status("s"), 5);
    QCOMPARE(reloads.size(), 1);
    QCOMPARE(reloads.last().listed, -1);
    QCOMPARE(reloads.last().row, 5);
}

void TestDownloadManager::ownersOfOneServerTaskId()
{
    QVERIFY(rig->serve("o.bin", patternBytes(1000)));
    QVERIFY(rig->addServerTask("shared", {storedFile("o.bin", 1000, "o.bin")}, "shared"));
    QVERIFY(rig->addRow({{"ID", "theirs"}, {"TASKID", "shared"}, {"USERID", "u2"}, {"NAME", "shared"}}));
    rig->manager->init();
    QVERIFY(rig->waitForStatus("shared"));
    QCOMPARE(rig->status("shared"), 5);
    QCOMPARE(rig->status("shared", "u2"), 0);
    rig->manager->tryDeleteDownloadTask({"shared"}, false);
    QCOMPARE(rig->status("shared"), -1);
    QCOMPARE(rig->status("shared", "u2"), 0);
    QCOMPARE(rig->value("select PROGRESS from TSK_DOWNLOAD where ID='theirs'").toLongLong(), 0);
}

void TestDownloadManager::logoutWithStalledAndSleepingWorkers()
{
    rig->manager->init();
    QVERIFY(rig->serve("quick.bin", patternBytes(1000)));
    QVERIFY(rig->serve("slow.bin", patternBytes(2000000)));
    QVERIFY(rig->addServerTask("quick", {storedFile("quick.bin", 1000, "quick.bin")}, "quick"));
    QVERIFY(rig->addServerTask("slow", {storedFile("slow.bin", 2000000, "slow.bin")}, "slow"));
    QVERIFY(server->addFault({{"path", kRange}, {"stallAfterBytes", 300000}, {"skip", 1}}));
    rig->manager->startDownload({"quick"});
    QVERIFY(rig->waitForStatus("quick"));
    rig->manager->startDownload({"slow"});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(rig->downloadRoot() + "/slow(slow)/slow.bin").size() == 300000, 15000);
    // At least one worker asleep waiting for work and one in a stalled
    // transfer; whether the second start found the first worker already
    // asleep or started another depends on timing.
    QVERIFY(rig->manager->threadAry.size() >= 2);

    rig->manager->logout();
    QVERIFY(rig->manager->threadAry.isEmpty());
    QVERIFY(rig->manager->taskAry.isEmpty());
    QCOMPARE(downloadqueue::heldCount(), 0);
    // The stopped task keeps its bytes for the next start.
    QCOMPARE(rig->status("slow"), 3);
    QCOMPARE(rig->value("select PROGRESS from TSK_DOWNLOAD where TASKID='slow'").toLongLong(), 300000);
    // Nothing is admitted after the logout.
    rig->manager->startDownload({"slow"});
    QVERIFY(rig->manager->taskAry.isEmpty());
}

// Every change of the download rows is refused once the first five tasks
// have started: they end (their ends kept), no other waiting task starts
// while no start can be recorded, none runs twice, and once the rows take
// changes again every end reaches its row and the other tasks start,
// without a user action.
void TestDownloadManager::waitingTasksGoOnOnceEndsAreStored()
{
    keptends::setFlushIntervalMsForTests(200);
    QVERIFY(rig->addTasks("w", 12, 2000));
    QSet<QString> ended;
    long lowest = 0;
    connect(rig->manager.get(), &DownloadManager::statusChanged, this, [&](const QString &id, int status) {
        if (status == 5)
            ended.insert(id);
        lowest = qMin(lowest, rig->manager->mRunningCount);
    });
    rig->manager->init();
    // The disk refuses every write from here on (a trigger would refuse the
    // rows for themselves, and their ends would be given up).
    QVERIFY(TaskDbWriteFaults::refuseWritesForTests(rig->dir->path() + QStringLiteral("/quelme.sqlitedb"),
                                                    TaskDbWriteFaults::writeOperations() + 1,
                                                    TaskDbWriteFaults::Refusal::DiskFull));
    QCOMPARE(rig->manager->mRunningCount, 12L);
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD where STATUS=1").toInt(), 5);
    QTRY_COMPARE_WITH_TIMEOUT(rig->manager->mWaitUpdateTaskAry.size(), 5, 30000);
    // Starts refused at two flushes at least: still nothing else fetched.
    const qint64 ops = TaskDbWriteFaults::writeOperations();
    QTRY_VERIFY_WITH_TIMEOUT(TaskDbWriteFaults::writeOperations() >= ops + 2, 15000);
    QCOMPARE(server->requests(kRange).size(), 5);
    QCOMPARE(rig->manager->getRunningTaskCount(), 0);
    TaskDbWriteFaults::takeWritesForTests();
    for (int i = 0; i < 12; ++i) {
        const QString id = QStringLiteral("w%1").arg(i);
        QVERIFY2(rig->waitForStatus(id, {5}, 30000), qPrintable(id));
        QCOMPARE(readFile(rig->downloadRoot() + QStringLiteral("/%1(%1)/%1.bin").arg(id)), patternBytes(2000, i + 1));
        QCOMPARE(rangeRequestsFor(*server, id + ".bin"), 1);
    }
    QCOMPARE(ended.size(), 12);
    QCOMPARE(rig->manager->mRunningCount, 0L);
    QCOMPARE(rig->manager->mFinishedCount, 12L);
    QCOMPARE(lowest, 0L);
}

// A worker that ended before its last byte leaves status 3; with its end not
// stored it runs no more and leaves its slot to the user's next start.
void TestDownloadManager::keptEndHoldsNoSlot()
{
    QVERIFY(rig->applySettings(1, 1));
    QVERIFY(rig->addTasks("k", 2, 2000, 2));
    rig->manager->init();
    DOWNLOAD_TASK *cutShort = rig->manager->adoptTask("k0");
    QVERIFY(cutShort);
    cutShort->status = 3;
    QVERIFY(rig->exec("create trigger refuse before update on TSK_DOWNLOAD when old.TASKID='k0' "
                      "begin select raise(abort, 'refused'); end"));
    rig->manager->downloadFinishedSlot("k0");
    QCOMPARE(rig->status("k0"), 2);
    QCOMPARE(rig->manager->getRunningTaskCount(), 0);
    rig->manager->startDownload({"k1"});
    QVERIFY(rig->window->toasts.isEmpty());
    QVERIFY(rig->waitForStatus("k1", {5}));
    // The user's start of the kept task is answered, and changes nothing.
    rig->manager->startDownload({"k0"});
    QCOMPARE(rig->window->toasts, QStringList{keptends::heldTaskNotStartedText()});
    // Nor does the library's resume start it.
    QVERIFY(!rig->manager->direcToDownload("k0"));
    QCOMPARE(rig->manager->getRunningTaskCount(), 0);
    QCOMPARE(rangeRequestsFor(*server, "k0.bin"), 0);
}

void TestDownloadManager::rowRefusedForGoodIsGivenUpOnce_data()
{
    // How the trigger refuses the row: its statement alone, or the flush's
    // whole transaction undone with it.
    QTest::addColumn<QString>("raise");
    QTest::newRow("its statement refused") << "abort";
    QTest::newRow("the flush's transaction undone") << "rollback";
}

// Three ends kept while the disk refuses every write; one of the rows is
// also refused for itself (a trigger on it). SQLite's own code tells the two
// apart: the first flush gives that row up at once, with one line naming its
// task, however long the disk refuses the others; the other ends wait for
// the disk and reach their rows once it takes writes, and the given-up task
// is not run again.
void TestDownloadManager::rowRefusedForGoodIsGivenUpOnce()
{
    QFETCH(QString, raise);
    const QString path = rig->dir->path() + QStringLiteral("/quelme.sqlitedb");
    QVERIFY(rig->addTasks("g", 3, 2000, 2));
    rig->manager->init();
    keptends::setFlushIntervalMsForTests(50);
    QVERIFY(rig->exec(QStringLiteral("create trigger refuse before update on TSK_DOWNLOAD when old.TASKID='g1' "
                                     "begin select raise(%1, 'refused'); end")
                          .arg(raise)));
    WarningCounter givenUp(QStringLiteral("task g1 was refused"));
    const QStringList ids{"g0", "g1", "g2"};
    for (const QString &id : ids) {
        DOWNLOAD_TASK *task = rig->manager->adoptTask(id);
        QVERIFY(task);
        task->status = 4;
        task->errorInfo = QStringLiteral("failed ") + id;
    }
    QVERIFY(TaskDbWriteFaults::refuseWritesForTests(path, TaskDbWriteFaults::writeOperations() + 1,
                                                    TaskDbWriteFaults::Refusal::DiskFull));
    for (const QString &id : ids)
        rig->manager->downloadFinishedSlot(id);
    QCOMPARE(rig->manager->mWaitUpdateTaskAry.size(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(givenUp.seen(), 1, 15000);
    QCOMPARE(rig->manager->mWaitUpdateTaskAry.size(), 2);
    // Many flushes more in the spell: nothing else is given up.
    const qint64 from = TaskDbWriteFaults::writeOperations();
    QTRY_VERIFY_WITH_TIMEOUT(TaskDbWriteFaults::writeOperations() >= from + 10, 15000);
    QCOMPARE(rig->manager->mWaitUpdateTaskAry.size(), 2);
    QCOMPARE(givenUp.seen(), 1);
    TaskDbWriteFaults::takeWritesForTests();
    for (const char *id : {"g0", "g2"})
        QTRY_COMPARE_WITH_TIMEOUT(rig->status(id), 4, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!rig->manager->mWaitUpdateTimer.isActive(), 15000);
    QCOMPARE(givenUp.seen(), 1);
    QCOMPARE(rig->status("g1"), 2);
    // New work goes on; the given-up task is not taken from its stale row.
    QVERIFY(rig->addTasks("m", 1, 2000));
    rig->manager->startDownload({"g1", "m0"});
    QVERIFY(rig->waitForStatus("m0", {5}));
    QCOMPARE(rangeRequestsFor(*server, "g1.bin"), 0);
    QCOMPARE(rig->status("g1"), 2);
    QCOMPARE(givenUp.seen(), 1);
}

void TestDownloadManager::refusedDeleteChangesNothing_data()
{
    // Deleted by id (empty: cleared by status), and the statuses cleared.
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("clearedStatus");
    QTest::addColumn<bool>("fromRunning");
    // Finished rows in the list (many: the clear is one statement, stored
    // whole or not at all, never one per row).
    QTest::addColumn<int>("finishedRows");
    // What the user is told.
    QTest::addColumn<QString>("told");
    QTest::newRow("paused task deleted") << "p0" << QString() << true << 0 << kDeleteRefused;
    QTest::newRow("running task deleted") << "r0" << QString() << true << 0 << kDeleteRefused;
    QTest::newRow("running list cleared") << QString() << "0,1,2,3,4" << true << 0 << kClearRefused;
    QTest::newRow("finished list of 4000 cleared") << QString() << "5" << false << 4000 << kClearRefused;
}

// The user deletes a task or clears a list while the task database refuses
// every write: the user is told at once that nothing changed, and nothing
// did: rows, lists, counts, the running task goes on; nothing is deleted
// later either. Once writes come back the same delete goes through.
void TestDownloadManager::refusedDeleteChangesNothing()
{
    QFETCH(QString, deleted);
    QFETCH(QString, clearedStatus);
    QFETCH(bool, fromRunning);
    QFETCH(int, finishedRows);
    QFETCH(QString, told);
    QVERIFY(rig->addTasks("p", 1, 2000, 2));
    QVERIFY(rig->serve("r0.bin", patternBytes(3000000, 9)));
    QVERIFY(rig->addServerTask("r0", {storedFile("r0.bin", 3000000, "r0.bin")}, "r0"));
    if (finishedRows > 0) {
        QVERIFY(rig->exec(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<%1) "
                                         "insert into TSK_DOWNLOAD(ID,TASKID,TENANTID,USERID,STATUS,NAME,CREATED,"
                                         "FINISHED,FILESIZE) select 'f'||i,'f'||i,'t1','u1',5,'f'||i,"
                                         "'2024-01-01 00:00:00','2024-01-02 00:00:00',1 from n")
                              .arg(finishedRows)));
    }
    QVERIFY(server->addFault({{"path", kRange}, {"stallAfterBytes", 100000}, {"count", 1}}));
    rig->manager->init();
    QTRY_COMPARE_WITH_TIMEOUT(rig->manager->getRunningTaskCount(), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(rig->status("r0"), 3, 15000);
    const QString rowsSql = QStringLiteral("select TASKID||':'||STATUS from TSK_DOWNLOAD order by ID");
    const QStringList rowsBefore = rig->texts(rowsSql);
    const auto shown = [&] {
        QStringList ids;
        for (const QJsonValue &row : rig->manager->getDownloadingList().value("list").toArray())
            ids << row.toObject().value("taskId").toString();
        ids << QString::number(rig->manager->getDownloadedList().size());
        return ids;
    };
    const QStringList listsBefore = shown();
    const long running = rig->manager->mRunningCount;
    const long finished = rig->manager->mFinishedCount;
    QCOMPARE(finished, long(finishedRows));

    QVERIFY(refuseAllWrites(*rig));
    const qint64 ops = TaskDbWriteFaults::writeOperations();
    if (clearedStatus.isEmpty())
        rig->manager->tryDeleteDownloadTask({deleted}, fromRunning);
    else
        rig->manager->clearDownloadTaskByStatus(clearedStatus, fromRunning);
    QVERIFY(TaskDbWriteFaults::refusedWritesForTests() > 0);
    QVERIFY(TaskDbWriteFaults::writeOperations() - ops <= 2);
    QCOMPARE(rig->window->toasts, QStringList{told});
    QCOMPARE(rig->texts(rowsSql), rowsBefore);
    QCOMPARE(shown(), listsBefore);
    QCOMPARE(rig->manager->mRunningCount, running);
    QCOMPARE(rig->manager->mFinishedCount, finished);
    QCOMPARE(rig->manager->getRunningTaskCount(), 1);
    QCOMPARE(rig->manager->findInTaskAry("r0")->status.loadAcquire(), 3);

    // Writes back, and the flush's next tick: nothing was kept to delete.
    TaskDbWriteFaults::takeWritesForTests();
    const qint64 opsBack = TaskDbWriteFaults::writeOperations();
    rig->manager->loopWaitUpdateDownTask();
    QVERIFY(TaskDbWriteFaults::writeOperations() - opsBack <= 1);
    QCOMPARE(rig->texts(rowsSql), rowsBefore);

    // Asked again, the delete is stored: one statement.
    const qint64 opsDelete = TaskDbWriteFaults::writeOperations();
    if (clearedStatus.isEmpty())
        rig->manager->tryDeleteDownloadTask({deleted}, fromRunning);
    else
        rig->manager->clearDownloadTaskByStatus(clearedStatus, fromRunning);
    QVERIFY(TaskDbWriteFaults::writeOperations() - opsDelete <= 1);
    QCOMPARE(rig->window->toasts.size(), 1);
    if (clearedStatus == QLatin1String("5")) {
        QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD where STATUS=5").toInt(), 0);
        QCOMPARE(rig->manager->mFinishedCount, 0L);
    } else if (!deleted.isEmpty()) {
        QCOMPARE(rig->status(deleted), -1);
        QCOMPARE(rig->manager->mRunningCount, running - 1);
    } else {
        QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD where STATUS<>5").toInt(), 0);
        QCOMPARE(rig->manager->mRunningCount, 0L);
    }
    // A running task deleted or cleared goes with its worker's report.
    if (deleted == QLatin1String("r0") || clearedStatus.contains(QLatin1Char('3')))
        QTRY_VERIFY_WITH_TIMEOUT(!rig->manager->findInTaskAry("r0"), 15000);
    else
        QCOMPARE(rig->manager->findInTaskAry("r0")->status.loadAcquire(), 3);
}

// A pause the file refuses is told, and the download goes on: its record
// and its row still say it runs (a kill now would run it again from its row
// anyway). Once writes come back the same pause is stored.
void TestDownloadManager::refusedPauseChangesNothing()
{
    QVERIFY(rig->serve("r0.bin", patternBytes(3000000, 9)));
    QVERIFY(rig->addServerTask("r0", {storedFile("r0.bin", 3000000, "r0.bin")}, "r0"));
    QVERIFY(server->addFault({{"path", kRange}, {"stallAfterBytes", 100000}, {"count", 1}}));
    rig->manager->init();
    QTRY_COMPARE_WITH_TIMEOUT(rig->status("r0"), 3, 15000);
    QVERIFY(refuseAllWrites(*rig));
    rig->manager->pauseDownload({"r0"});
    QVERIFY(TaskDbWriteFaults::refusedWritesForTests() > 0);
    QCOMPARE(rig->window->toasts, QStringList{keptends::pauseRefusedText()});
    QCOMPARE(rig->manager->findInTaskAry("r0")->status.loadAcquire(), 3);
    QCOMPARE(rig->manager->getRunningTaskCount(), 1);

    TaskDbWriteFaults::takeWritesForTests();
    QCOMPARE(rig->status("r0"), 3);
    rig->manager->pauseDownload({"r0"});
    QCOMPARE(rig->window->toasts.size(), 1);
    QCOMPARE(rig->status("r0"), 2);
    QTRY_COMPARE_WITH_TIMEOUT(rig->manager->getRunningTaskCount(), 0, 15000);
    QCOMPARE(rig->status("r0"), 2);
}

// The end of a0 is kept in a spell of refused writes; a1's end is written in
// a pause of the spell; then the whole file refuses again for many flushes.
// Nothing is given up while nothing at all is written: once the file takes
// writes again, a0's end reaches its row.
void TestDownloadManager::wholeFileRefusalsGiveNothingUp()
{
    const QString path = rig->dir->path() + QStringLiteral("/quelme.sqlitedb");
    const auto refuseAll = [&path] {
        return TaskDbWriteFaults::refuseWritesForTests(path, TaskDbWriteFaults::writeOperations() + 1,
                                                       TaskDbWriteFaults::Refusal::DiskFull);
    };
    QVERIFY(rig->addTasks("a", 2, 2000, 2));
    rig->manager->init();
    keptends::setFlushIntervalMsForTests(50);
    WarningCounter givenUp(QStringLiteral("task a0 was refused"));
    for (const char *id : {"a0", "a1"}) {
        DOWNLOAD_TASK *task = rig->manager->adoptTask(id);
        QVERIFY(task);
        task->status = 4;
        task->errorInfo = QStringLiteral("failed ") + id;
    }
    QVERIFY(refuseAll());
    rig->manager->downloadFinishedSlot("a0");
    QCOMPARE(rig->manager->mWaitUpdateTaskAry.size(), 1);
    TaskDbWriteFaults::takeWritesForTests();
    rig->manager->downloadFinishedSlot("a1");
    QCOMPARE(rig->status("a1"), 4);
    QVERIFY(refuseAll());
    // Each flush is one write operation (its one kept row).
    const qint64 from = TaskDbWriteFaults::writeOperations();
    const int flushes = 10;
    QTRY_VERIFY_WITH_TIMEOUT(TaskDbWriteFaults::writeOperations() >= from + flushes, 15000);
    QCOMPARE(givenUp.seen(), 0);
    QCOMPARE(rig->manager->mWaitUpdateTaskAry.size(), 1);
    QCOMPARE(rig->status("a0"), 2);
    TaskDbWriteFaults::takeWritesForTests();
    QTRY_COMPARE_WITH_TIMEOUT(rig->status("a0"), 4, 15000);
    QCOMPARE(rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID='a0'").toString(), QStringLiteral("failed a0"));
    QTRY_VERIFY_WITH_TIMEOUT(!rig->manager->findInTaskAry("a0"), 15000);
    QCOMPARE(givenUp.seen(), 0);
}

void TestDownloadManager::endsLostAtLogout_data()
{
    // Who logs in after the logout that lost the end of u1's task s0.
    QTest::addColumn<QString>("next");
    QTest::newRow("another user with a task of that id") << "u2";
    QTest::newRow("the same user again") << "u1";
}

// The end of u1's task s0 is kept when u1 logs out in a spell of refused
// writes, and is lost with the logout. u2's task with the same server id
// starts at u2's login. At u1's next login the row, which says the task was
// started and where to, resumes it onto its own file: no second file.
void TestDownloadManager::endsLostAtLogout()
{
    QFETCH(QString, next);
    keptends::setFlushIntervalMsForTests(100);
    QVERIFY(rig->addTasks("s", 1, 2000));
    QVERIFY(rig->addRow({{"ID", "theirs"}, {"TASKID", "s0"}, {"USERID", "u2"}, {"NAME", "s0"}, {"FILESIZE", 2000},
                         {"TASKFILEINFO", compact({storedFile("s0.bin", 2000, "s0.bin")})}}));
    QSet<QString> ended;
    connect(rig->manager.get(), &DownloadManager::statusChanged, this, [&](const QString &id, int status) {
        if (status == 5)
            ended.insert(id);
    });
    rig->manager->init();
    QVERIFY(refuseAllWrites(*rig));
    QTRY_VERIFY_WITH_TIMEOUT(ended.contains("s0"), 30000);
    QCOMPARE(rig->manager->mWaitUpdateTaskAry.size(), 1);
    {
        WarningCounter lost(QStringLiteral("task s0 could not be stored before the logout"));
        rig->manager->logout();
        QCOMPARE(lost.seen(), 1);
    }
    TaskDbWriteFaults::takeWritesForTests();
    QCOMPARE(rig->status("s0"), 1);
    QCOMPARE(rangeRequestsFor(*server, "s0.bin"), 1);
    {
        launcher::LoginWriteLocker lock;
        launcher::sLoginInfo->userId = next;
    }
    rig->manager->init();
    QTRY_COMPARE_WITH_TIMEOUT(rig->status("s0", next), 5, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!rig->manager->findInTaskAry("s0"), 15000);
    QCOMPARE(readFile(rig->downloadRoot() + "/s0(s0)/s0.bin"), patternBytes(2000, 1));
    if (next == QLatin1String("u1")) {
        QCOMPARE(downloadedFiles(*rig), QStringList{"s0(s0)/s0.bin"});
        QVERIFY(rangeRequestsFor(*server, "s0.bin") <= 2);
    } else {
        // u1's row stays as it was while u2 works.
        QCOMPARE(rig->status("s0"), 1);
    }
}

void TestDownloadManager::spellAcrossARestart_data()
{
    // Whether the tasks' starts were stored before the spell began.
    QTest::addColumn<bool>("startedFirst");
    // How the managers end: "quit" (the shell's logout, then gone), "kill"
    // (gone without a logout), or "stay" (no restart).
    QTest::addColumn<QString>("leaving");
    for (const bool started : {false, true}) {
        for (const char *how : {"quit", "kill", "stay"}) {
            QTest::addRow("%s, %s", started ? "started before the spell" : "spell before the start", how)
                << started << QString::fromLatin1(how);
        }
    }
}

// Two downloads in a spell of refused writes, and a quit, a kill or no
// restart at all, then writes come back. A start that could not be stored
// never happened: the tasks start once writes come back, without a user
// action. Tasks whose starts were stored finish in the spell (their ends
// kept, shown finished); after a restart their rows resume them onto their
// own files. Either way: one file each, equal to its source, fetched at
// most as the resume needs.
void TestDownloadManager::spellAcrossARestart()
{
    QFETCH(bool, startedFirst);
    QFETCH(QString, leaving);
    keptends::setFlushIntervalMsForTests(100);
    QVERIFY(rig->addTasks("h", 2, 2000));
    if (!startedFirst)
        QVERIFY(refuseAllWrites(*rig));
    rig->manager->init();
    if (startedFirst) {
        QCOMPARE(rig->status("h0"), 1);
        QVERIFY(!rig->value("select DOWNLOADPATH from TSK_DOWNLOAD where TASKID='h1'").toString().isEmpty());
        QVERIFY(refuseAllWrites(*rig));
        QTRY_COMPARE_WITH_TIMEOUT(rig->manager->mWaitUpdateTaskAry.size(), 2, 30000);
        // Finished, though their rows do not say so yet: the lists and the
        // counts agree.
        QVERIFY(rig->manager->getDownloadingList().value("list").toArray().isEmpty());
        QCOMPARE(rig->manager->getDownloadedList().size(), 2);
        QCOMPARE(rig->manager->mFinishedCount, 2L);
        QCOMPARE(rig->manager->mRunningCount, 0L);
    } else {
        QVERIFY(rig->manager->taskAry.isEmpty());
        QVERIFY(downloadqueue::isEmpty());
        QCOMPARE(rig->status("h0"), 0);
        // Tried again at the flush's ticks, one try each: still nothing.
        const qint64 ops = TaskDbWriteFaults::writeOperations();
        QTRY_VERIFY_WITH_TIMEOUT(TaskDbWriteFaults::writeOperations() >= ops + 3, 15000);
        QCOMPARE(server->requests(kRange).size(), 0);
        QVERIFY(rig->manager->threadAry.isEmpty());
        const QJsonArray waiting = rig->manager->getDownloadingList().value("list").toArray();
        QCOMPARE(waiting.size(), 2);
        QCOMPARE(waiting.at(0).toObject().value("status").toInt(), 0);
    }
    if (leaving == QLatin1String("quit"))
        rig->manager->logout();
    if (leaving != QLatin1String("stay"))
        rig->manager.reset();
    TaskDbWriteFaults::takeWritesForTests();
    if (leaving != QLatin1String("stay")) {
        rig->manager = std::make_unique<Manager>(rig->session.get());
        rig->manager->init();
    }
    for (int i = 0; i < 2; ++i) {
        const QString id = QStringLiteral("h%1").arg(i);
        QVERIFY2(rig->waitForStatus(id, {5}, 30000), qPrintable(id));
        QVERIFY(rangeRequestsFor(*server, id + ".bin") <= (startedFirst ? 2 : 1));
    }
    QCOMPARE(downloadedFiles(*rig), QStringList({"h0(h0)/h0.bin", "h1(h1)/h1.bin"}));
    QCOMPARE(readFile(rig->downloadRoot() + "/h0(h0)/h0.bin"), patternBytes(2000, 1));
    QCOMPARE(readFile(rig->downloadRoot() + "/h1(h1)/h1.bin"), patternBytes(2000, 2));
    QCOMPARE(rig->manager->mFinishedCount, 2L);
    QCOMPARE(rig->manager->mRunningCount, 0L);
}

void TestDownloadManager::refusedUserStartChangesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("start") << "start";
    QTest::newRow("retry") << "retry";
}

// A user's start (or retry) in a spell: the start is not stored, so it does
// not happen: the held toast, no worker, no record kept, the row unchanged.
void TestDownloadManager::refusedUserStartChangesNothing()
{
    QFETCH(QString, how);
    const int status = how == QLatin1String("retry") ? 4 : 2;
    QVERIFY(rig->addTasks("u", 1, 2000, status));
    rig->manager->init();
    QVERIFY(refuseAllWrites(*rig));
    if (how == QLatin1String("retry"))
        rig->manager->retry();
    else
        rig->manager->startDownload({"u0"});
    QVERIFY(TaskDbWriteFaults::refusedWritesForTests() > 0);
    QCOMPARE(rig->window->toasts, QStringList{keptends::heldTaskNotStartedText()});
    QVERIFY(!rig->manager->findInTaskAry("u0"));
    QVERIFY(downloadqueue::isEmpty());
    QVERIFY(rig->manager->threadAry.isEmpty());
    QCOMPARE(rig->status("u0"), status);
    QCOMPARE(rig->manager->getDownloadingList().value("list").toArray().at(0).toObject().value("status").toInt(),
             status);
    // Writes back: the user starts it again, and it runs.
    TaskDbWriteFaults::takeWritesForTests();
    rig->manager->startDownload({"u0"});
    QVERIFY(rig->waitForStatus("u0", {5}));
    QCOMPARE(rangeRequestsFor(*server, "u0.bin"), 1);
}

// Waiting tasks whose starts the database refuses at every pass of the
// scheduler for as long as the spell lasts: the log says so once, not at
// every pass, and once writes return it says how many starts were refused.
void TestDownloadManager::refusedStartsAreLoggedOnce()
{
    keptends::setFlushIntervalMsForTests(20);
    QVERIFY(rig->addTasks("s", 3, 2000));
    {
        WarningCounter refusedStart(QStringLiteral("is not stored"));
        QVERIFY(refuseAllWrites(*rig));
        rig->manager->init();
        // Many passes of the scheduler, each trying the starts again.
        const qint64 ops = TaskDbWriteFaults::writeOperations();
        QTRY_VERIFY_WITH_TIMEOUT(TaskDbWriteFaults::writeOperations() >= ops + 20, 15000);
        QCOMPARE(server->requests(kRange).size(), 0);
        QCOMPARE(refusedStart.seen(), 1);
    }
    WarningCounter summary(QStringLiteral("download starts were refused"));
    TaskDbWriteFaults::takeWritesForTests();
    for (int i = 0; i < 3; ++i) {
        const QString id = QStringLiteral("s%1").arg(i);
        QVERIFY2(rig->waitForStatus(id, {5}), qPrintable(id));
        QCOMPARE(rangeRequestsFor(*server, id + ".bin"), 1);
    }
    QCOMPARE(summary.seen(), 1);
}

void TestDownloadManager::keptFinishedEndsCountAsFinished_data()
{
    // Whether the delete that recounts is refused too, or stored while the
    // kept ends still wait for their flush.
    QTest::addColumn<bool>("deleteStored");
    QTest::newRow("delete refused in the spell") << false;
    QTest::newRow("delete stored before the kept ends") << true;
}

// Two downloads finish while the file refuses writes: their ends are kept,
// their rows still say they run. A recount (the user's delete of a paused
// task) counts them as the finished tasks they are, not as running ones.
void TestDownloadManager::keptFinishedEndsCountAsFinished()
{
    QFETCH(bool, deleteStored);
    keptends::setFlushIntervalMsForTests(60000);
    QVERIFY(rig->applySettings(1, 2));
    QVERIFY(rig->addTasks("k", 2, 2000));
    QVERIFY(rig->addTasks("p", 1, 2000, 2));
    rig->manager->init();
    QCOMPARE(rig->status("k0"), 1);
    QCOMPARE(rig->status("k1"), 1);
    QVERIFY(refuseAllWrites(*rig));
    QTRY_COMPARE_WITH_TIMEOUT(rig->manager->mWaitUpdateTaskAry.size(), 2, 30000);
    QCOMPARE(rig->manager->mRunningCount, 1L);
    QCOMPARE(rig->manager->mFinishedCount, 2L);
    if (deleteStored)
        TaskDbWriteFaults::takeWritesForTests();
    rig->manager->tryDeleteDownloadTask({"p0"}, true);
    QCOMPARE(rig->status("p0"), deleteStored ? -1 : 2);
    QCOMPARE(rig->manager->mWaitUpdateTaskAry.size(), 2);
    QCOMPARE(rig->manager->mRunningCount, deleteStored ? 0L : 1L);
    QCOMPARE(rig->manager->mFinishedCount, 2L);
    const QJsonObject list = rig->manager->getDownloadingList();
    QCOMPARE(list.value("runningCount").toString(), QString::number(deleteStored ? 0 : 1));
    QCOMPARE(list.value("finishedCount").toString(), QStringLiteral("2"));
    TaskDbWriteFaults::takeWritesForTests();
    rig->manager->loopWaitUpdateDownTask();
    QTRY_COMPARE_WITH_TIMEOUT(rig->status("k0"), 5, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(rig->status("k1"), 5, 15000);
    QCOMPARE(rig->manager->mFinishedCount, 2L);
}

// Rows a kill left admitted or running, and a login whose reset of them the
// database refuses: meanwhile they are shown and counted as waiting (no
// worker runs them), and once writes come back they start without a user
// action, each fetched once.
void TestDownloadManager::rowsLeftRunningStartOnceWritesReturn()
{
    keptends::setFlushIntervalMsForTests(100);
    QVERIFY(rig->addTasks("k", 3, 2000, 3));
    QVERIFY(rig->exec("update TSK_DOWNLOAD set STATUS=1 where TASKID='k2'"));
    QVERIFY(refuseAllWrites(*rig));
    rig->manager->init();
    QVERIFY(TaskDbWriteFaults::refusedWritesForTests() > 0);
    const QJsonObject list = rig->manager->getDownloadingList();
    QCOMPARE(list.value("list").toArray().size(), 3);
    for (const QJsonValue &row : list.value("list").toArray())
        QCOMPARE(row.toObject().value("status").toInt(), 0);
    QCOMPARE(list.value("runningCount").toString(), QStringLiteral("3"));
    QCOMPARE(rig->manager->getRunningTaskCount(), 0);
    QCOMPARE(rig->manager->loadDownloadTaskForDragList().at(0).toObject().value("status").toInt(), 0);
    const qint64 ops = TaskDbWriteFaults::writeOperations();
    QTRY_VERIFY_WITH_TIMEOUT(TaskDbWriteFaults::writeOperations() >= ops + 2, 15000);
    QCOMPARE(server->requests(kRange).size(), 0);

    TaskDbWriteFaults::takeWritesForTests();
    for (int i = 0; i < 3; ++i) {
        const QString id = QStringLiteral("k%1").arg(i);
        QVERIFY2(rig->waitForStatus(id, {5}, 30000), qPrintable(id));
        QCOMPARE(rangeRequestsFor(*server, id + ".bin"), 1);
    }
    QCOMPARE(rig->manager->mRunningCount, 0L);
    QCOMPARE(rig->manager->mFinishedCount, 3L);
}

// The database says when writes are back: the starts it refused and the
// reset of a row left running are tried then, not at the next flush tick.
void TestDownloadManager::writesBackStartTheWaitingTasks()
{
    keptends::setFlushIntervalMsForTests(60000);
    QVERIFY(rig->addTasks("b", 3, 2000));
    QVERIFY(rig->exec("update TSK_DOWNLOAD set STATUS=1 where TASKID='b2'"));
    QVERIFY(rig->addRow({{"ID", "row-p"}, {"TASKID", "p"}, {"NAME", "p"}, {"STATUS", 2}}));
    QVERIFY(refuseAllWrites(*rig));
    rig->manager->init();
    QVERIFY(TaskDbWriteFaults::refusedWritesForTests() > 0);
    QVERIFY(launcher::DB->writesRefused());
    QCOMPARE(server->requests(kRange).size(), 0);
    TaskDbWriteFaults::takeWritesForTests();
    // Any write of the client that stores a change ends the spell.
    QCOMPARE(launcher::DB->update(QStringLiteral("TSK_DOWNLOAD"), {{QStringLiteral("TASKID"), QStringLiteral("p")}},
                                  {{QStringLiteral("NAME"), QStringLiteral("p2")}}),
             1);
    for (int i = 0; i < 3; ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        QVERIFY2(rig->waitForStatus(id, {5}, 15000), qPrintable(id));
        QCOMPARE(rangeRequestsFor(*server, id + ".bin"), 1);
    }
    QCOMPARE(rig->status("p"), 2);
    QCOMPARE(rig->manager->mRunningCount, 1L);
    QCOMPARE(rig->manager->mFinishedCount, 3L);
}

QTEST_MAIN(TestDownloadManager)
#include "tst_downloadmanager.moc"
