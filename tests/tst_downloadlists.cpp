// What the transfer page reads of the download manager and the controls it
// calls, with real workers, the fake server and a real task database: the two
// lists and their counters, the row's percent, owners sharing one file and
// one task id, pause, priority, delete and the clears with workers running.

#include "downloadfixture.h"

#include <QSignalSpy>

using namespace dl;

namespace {

const QString kRange = kRangePath;
const QString U2 = QStringLiteral("u2");

// The ids keep the order of the rows, so a comparison with a list checks the sorting as well as
// the contents.
QStringList taskIdsOf(const QJsonArray &rows)
{
    QStringList ids;
    for (const QJsonValue &row : rows)
        ids << row.toObject().value("taskId").toString();
    return ids;
}

// Gives the first row with this task id. Without a match the object is empty, its fields read as
// empty strings, and a caller's comparison with a real value fails.
QJsonObject rowOf(const QJsonArray &rows, const QString &taskId)
{
    for (const QJsonValue &row : rows) {
        if (row.toObject().value("taskId").toString() == taskId)
            return row.toObject();
    }
    return {};
}

} // namespace

class TestDownloadLists : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void runningListHoldsFiveHundred();
    void rowKeysAndTypes();
    void percentOfARow_data();
    void percentOfARow();
    void otherUsersRowsUntouched();
    void pauseOfWaitingAndQueued();
    void deleteOfARunningTask();
    void clearRunningWithWorkersAndQueue();
    void clearFinished();
    void refusedStatusLists_data();
    void refusedStatusLists();
    void priorityMovesAheadOnTheSameFirstKey();
    void dragListOfRootTasks();
    void invokablesInTheirOrder();

private:
    // Many rows in one transaction (t1/u1 unless user given).
    void addRows(const QString &prefix, int count, int status, const QString &user = U1);

    // Members are destroyed in reverse order: the rig, which holds a plain pointer to the server,
    // goes before the server, and the server before the directory it serves from. Keep this order
    // when adding members.
    QTemporaryDir filesDir;
    std::unique_ptr<FakeServerProcess> server;
    std::unique_ptr<Rig> rig;
};

// One server process serves the whole suite. If it doesn't start, QtTest runs none of the test
// functions.
void TestDownloadLists::initTestCase()
{
    QVERIFY(filesDir.isValid());
    server = std::make_unique<FakeServerProcess>(QString(), filesDir.path());
    QVERIFY2(server->start(), qPrintable(server->errorString()));
}

// The manager's own init(), which acts as the login, is left to the tests: what it admits and
// counts depends on the rows present at that moment, so most tests add their rows first.
void TestDownloadLists::init()
{
    rig = std::make_unique<Rig>(server.get());
    QVERIFY(rig->start());
}

// The rig goes first, so that the manager is gone when the queue is checked. The queue and the
// held count are not part of the manager: something left there by one test would be counted in the
// next.
void TestDownloadLists::cleanup()
{
    rig.reset();
    BaseSlotsClass::setActiveWindowForTests(-1);
    QCOMPARE(downloadqueue::heldCount(), 0);
    QVERIFY(downloadqueue::isEmpty());
}

// Writes straight to the table, past the manager: no record, counter or signal changes. The rows
// carry no file information, and their creation times rise with the index, so the last row added
// is the newest.
void TestDownloadLists::addRows(const QString &prefix, int count, int status, const QString &user)
{
    // One transaction around the loop spares a commit per row, which matters for the 600 rows of
    // the longest list.
    QVERIFY(rig->exec("begin"));
    for (int i = 0; i < count; ++i) {
        const QString id = prefix + QString::number(i);
        // Distinct creation times, so the order within a status is known.
        const QString created = QStringLiteral("2024-01-01 %1:%2:%3")
                                    .arg(i / 3600 % 24, 2, 10, QLatin1Char('0'))
                                    .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                    .arg(i % 60, 2, 10, QLatin1Char('0'));
        // The row ID joins user and task id, as in u2-w3, while TASKID is w3 alone, so two users
        // can hold the same task id. As ID and TASKID differ, these are not root tasks.
        QVERIFY(rig->addRow({{"ID", user + "-" + id}, {"TASKID", id}, {"USERID", user}, {"NAME", id},
                             {"STATUS", status}, {"CREATED", created}, {"FINISHED", status == 5 ? created : ""},
                             {"FILESIZE", 1000}}));
    }
    QVERIFY(rig->exec("commit"));
}

// The list is cut at 500 rows while the counters go on counting: 600 waiting and 20 failed rows
// make 620 unfinished ones. The 30 rows of the other user appear in neither number.
void TestDownloadLists::runningListHoldsFiveHundred()
{
    addRows("w", 600, 0);
    addRows("e", 20, 4);
    addRows("f", 7, 5);
    addRows("o", 30, 0, U2);
    rig->manager->init();
    const QJsonObject answer = rig->manager->getDownloadingList();
    const QJsonArray list = answer.value("list").toArray();
    QCOMPARE(list.size(), 500);
    // The counters are strings in the answer; a JSON number 620 would not compare equal.
    QCOMPARE(answer.value("runningCount"), QJsonValue("620"));
    QCOMPARE(answer.value("finishedCount"), QJsonValue("7"));
    // Errors first, then newest first within a status.
    QCOMPARE(list.first().toObject().value("taskId").toString(), QStringLiteral("e19"));
    // The 20 failed rows fill places 0 to 19, from e19 down to e0.
    QCOMPARE(list.at(19).toObject().value("taskId").toString(), QStringLiteral("e0"));
    // The five the login admitted (their rows say so), then the waiting ones.
    for (int i = 20; i < 25; ++i) {
        // Admission takes the oldest rows, w0 to w4, while the list shows the newest first: place
        // 20 holds w4 and place 24 holds w0.
        QCOMPARE(list.at(i).toObject().value("taskId").toString(), QStringLiteral("w%1").arg(24 - i));
        QCOMPARE(list.at(i).toObject().value("status").toInt(), 1);
    }
    // Here the waiting rows begin, newest first. The 475 places left hold w599 down to w125; the
    // older ones are cut off.
    QCOMPARE(list.at(25).toObject().value("taskId").toString(), QStringLiteral("w599"));
    for (const QJsonValue &row : list)
        QCOMPARE(row.toObject().value("taskId").toString().left(1) == "o", false);

    QCOMPARE(rig->manager->getDownloadedList().size(), 7);
}

// The whole object is compared, so a key added, dropped or renamed fails here just as a changed
// value does. The name with markup in it must come out as it was stored, neither escaped nor cut.
void TestDownloadLists::rowKeysAndTypes()
{
    QVERIFY(rig->addRow({{"ID", "row-a"}, {"TASKID", "a"}, {"NAME", "<img src=x>新闻.mp4"}, {"STATUS", 4},
                         {"FILESIZE", 2048}, {"PROGRESS", 1024}, {"CREATED", "2024-03-01 10:00:00"},
                         {"ERRORINFO", "源文件不存在"}}));
    QVERIFY(rig->addRow({{"ID", "row-b"}, {"TASKID", "b"}, {"NAME", "b"}, {"STATUS", 5}, {"FILESIZE", 10},
                         {"PROGRESS", 10}, {"CREATED", "2024-03-01 09:00:00"}, {"FINISHED", "2024-03-01 09:05:00"}}));
    rig->manager->init();
    const QJsonObject a = rig->manager->getDownloadingList().value("list").toArray().first().toObject();
    const QJsonObject expectedA{{"id", "row-a"},           {"taskId", "a"},
                                {"status", 4},             {"name", "<img src=x>新闻.mp4"},
                                {"fileSize", 2048},        {"downloadedSize", 1024},
                                {"created", "2024-03-01 10:00:00"}, {"finished", ""},
                                {"errorInfo", "源文件不存在"}, {"percent", "50"}};
    // The percent is 1024 of 2048, so 50, and it is a string, whereas the sizes and the status are
    // numbers.
    QCOMPARE(a, expectedA);
    QVERIFY(a.value("status").isDouble() && a.value("fileSize").isDouble() && a.value("percent").isString());
    // A finished row carries no percent.
    const QJsonObject b = rig->manager->getDownloadedList().first().toObject();
    QVERIFY(!b.contains("percent"));
    QCOMPARE(b.value("finished").toString(), QStringLiteral("2024-03-01 09:05:00"));
}

// The percent comes from the larger of the stored and the live byte count, over the row's file
// size.
void TestDownloadLists::percentOfARow_data()
{
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<qint64>("live"); // -1: no record in memory
    QTest::addColumn<qint64>("actual"); // the worker's real total, 0 while unknown
    QTest::addColumn<QString>("percent");
    // A size of 0 must give 0 and not a division by zero.
    QTest::newRow("no size") << qint64(0) << qint64(500) << qint64(-1) << qint64(0) << "0";
    // The list does not cap the value: 1500 of 1000 gives 150.
    QTest::newRow("stored beyond the size") << qint64(1000) << qint64(1500) << qint64(-1) << qint64(0) << "150";
    // 2 of 3 is 66.7 percent, shown as 67: the value is rounded, not truncated.
    QTest::newRow("rounded") << qint64(3) << qint64(2) << qint64(-1) << qint64(0) << "67";
    // The live 420 bytes win over the stored 100: 420 of 1000 gives 42.
    QTest::newRow("live ahead of the row") << qint64(1000) << qint64(100) << qint64(420) << qint64(0) << "42";
    // A fresh record counts 0 bytes although the row already has 300. The larger number is used,
    // so the shown percent doesn't fall back to 0.
    QTest::newRow("row ahead of the live record") << qint64(1000) << qint64(300) << qint64(0) << qint64(0) << "30";
    // A new task's placeholder size 1 is no size: not bytes over one byte.
    QTest::newRow("placeholder size, nothing known") << qint64(1) << qint64(0) << qint64(9000000) << qint64(0) << "0";
    // 9000000 of 20000000 would be 45, but the list does not turn to the worker's total when the
    // row holds the placeholder, so it still shows 0.
    QTest::newRow("placeholder size, the worker's total known") << qint64(1) << qint64(0) << qint64(9000000)
                                                                << qint64(20000000) << "0";
}

// The row is paused (status 2), so the login starts no worker that could change the numbers under
// test.
void TestDownloadLists::percentOfARow()
{
    QFETCH(qint64, fileSize);
    QFETCH(qint64, stored);
    QFETCH(qint64, live);
    QFETCH(qint64, actual);
    QFETCH(QString, percent);
    QVERIFY(rig->addRow({{"ID", "row-p"}, {"TASKID", "p"}, {"NAME", "p"}, {"STATUS", 2}, {"FILESIZE", fileSize},
                         {"PROGRESS", stored}}));
    rig->manager->init();
    if (live >= 0) {
        // The record in memory is made by hand in place of a worker's. With live at -1 this is
        // skipped, and the row alone decides.
        DOWNLOAD_TASK *task = rig->manager->adoptTask("p");
        QVERIFY(task);
        task->progress.storeRelease(live);
        task->actualTotalFileSize.storeRelease(actual);
    }
    const QJsonObject row = rig->manager->getDownloadingList().value("list").toArray().first().toObject();
    QCOMPARE(row.value("percent"), QJsonValue(percent));
    // The size in the answer stays the stored one even where the percent follows the live count:
    // 100 bytes can stand beside 42 percent.
    QCOMPARE(row.value("downloadedSize").toDouble(), double(stored));
}

// Goes through the login, both lists, priority, pause, delete and both clears as u1, naming ids
// that u2 also has or that belong to u2 alone. The rows of u2 must come out unchanged.
void TestDownloadLists::otherUsersRowsUntouched()
{
    // u2 shares the file and one server task id with u1.
    addRows("mine", 3, 0);
    addRows("done", 2, 5);
    QVERIFY(rig->addRow({{"ID", "u1-shared"}, {"TASKID", "shared"}, {"STATUS", 2}}));
    QVERIFY(rig->addRow({{"ID", "u2-shared"}, {"TASKID", "shared"}, {"USERID", U2}, {"STATUS", 2}}));
    addRows("theirs", 4, 0, U2);
    addRows("theirdone", 3, 5, U2);
    // Status and priority are part of the text, so a pause or a raised priority on a row of u2
    // would show, not just a deletion.
    const QString u2Rows = QStringLiteral("select ID||':'||STATUS||':'||PRIORITY from TSK_DOWNLOAD where USERID='u2' "
                                          "order by ID");
    // Taken before the login, so that the admission at login is covered too. The eight rows are
    // the shared one, four waiting and three finished.
    const QStringList before = rig->texts(u2Rows);
    QCOMPARE(before.size(), 8);
    rig->manager->init();

    const QJsonObject running = rig->manager->getDownloadingList();
    // Three waiting rows and the shared one; the shared task id must not bring in the second
    // owner's row.
    QCOMPARE(running.value("list").toArray().size(), 4);
    QCOMPARE(running.value("runningCount"), QJsonValue("4"));
    QCOMPARE(rig->manager->getDownloadedList().size(), 2);
    QCOMPARE(rowOf(running.value("list").toArray(), "shared").value("id").toString(), QStringLiteral("u1-shared"));

    // The id "shared" has a row for both users, "theirs0" to "theirs2" for u2 alone: the first
    // tests that the right owner is picked, the others that nothing is touched.
    rig->manager->priorityDownload({"shared", "theirs0"});
    rig->manager->pauseDownload({"theirs1"});
    rig->manager->tryDeleteDownloadTask({"shared", "theirs2"}, true);
    QCOMPARE(rig->status("shared"), -1);
    rig->manager->clearDownloadTaskByStatus("5", false);
    rig->manager->clearDownloadTaskByStatus("0,1,2,3,4", true);
    QCOMPARE(rig->texts(u2Rows), before);
    // The calls did work for u1, whose rows are all gone; otherwise the unchanged rows of u2 would
    // prove little.
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD where USERID='u1'").toInt(), 0);
}

// A waiting task exists as a row alone, a queued one also as a record in the workers' queue. One
// pause call has to handle both, and no worker may fetch either task afterwards.
void TestDownloadLists::pauseOfWaitingAndQueued()
{
    // The login runs on an empty table here, so it admits nothing and the test decides what
    // starts.
    rig->manager->init();
    QVERIFY(rig->applySettings(1, 1));
    // With one slot and a transfer that hangs, run0 keeps its worker busy and what is queued
    // behind it stays queued.
    QVERIFY(server->addFault({{"path", kRange}, {"hang", true}}));
    QVERIFY(rig->addTasks("run", 1));
    rig->manager->startDownload({"run0"});
    QTRY_COMPARE_WITH_TIMEOUT(downloadqueue::heldCount(), 1, 15000);
    // A waiting row, and a row taken for work behind the running one.
    QVERIFY(rig->addTasks("wait", 1));
    QVERIFY(rig->addTasks("queued", 1));
    // These steps put the task in the queue by hand: make its record, mark it admitted (status 1),
    // hand it to the workers. The slot is taken, so it stays there.
    DOWNLOAD_TASK *queued = rig->manager->adoptTask("queued0");
    QVERIFY(queued);
    queued->status.storeRelease(1);
    rig->manager->startDownLoadThread(queued);
    QVERIFY(downloadqueue::contains(queued));
    QVERIFY(rig->manager->findInTaskAry("wait0") == nullptr);

    QSignalSpy refreshes(rig->manager.get(), &DownloadManager::refresh);
    rig->manager->pauseDownload({"wait0", "queued0"});
    // One reload for the call, not one per paused task.
    QCOMPARE(refreshes.size(), 1);
    QCOMPARE(rig->status("wait0"), 2);
    QCOMPARE(rig->status("queued0"), 2);
    // The scheduler picks its next tasks from this list, so a paused row must drop out of it.
    QVERIFY(!launcher::DB->loadWaitMaxDownloadTskIds(T1, U1).contains("wait0"));

    // The running task ends; its worker passes the paused one by.
    QVERIFY(server->clearFaults());
    rig->manager->pauseDownload({"run0"});
    // The order of the waits matters: the worker lets go of run0, then takes the paused entry off
    // the queue. Counting the requests before that would prove nothing.
    QTRY_COMPARE_WITH_TIMEOUT(downloadqueue::heldCount(), 0, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(downloadqueue::isEmpty(), 15000);
    QCOMPARE(rangeRequestsFor(*server, "queued0.bin"), 0);
    QCOMPARE(rangeRequestsFor(*server, "wait0.bin"), 0);
    QCOMPARE(rig->status("queued0"), 2);
}

// Deleting a task in transfer has two stages: the row and the counter change in the call, while
// the record stays until the worker has reported.
void TestDownloadLists::deleteOfARunningTask()
{
    QVERIFY(server->addFault({{"path", kRange}, {"hang", true}}));
    QVERIFY(rig->addTasks("run", 2));
    // The waiting tasks start with the login.
    rig->manager->init();
    // mRunningCount counts the unfinished tasks, getRunningTaskCount() the ones in transfer. They
    // agree here because both tasks fit within the limit.
    QCOMPARE(rig->manager->mRunningCount, 2L);
    QTRY_COMPARE_WITH_TIMEOUT(rig->manager->getRunningTaskCount(), 2, 15000);

    // Set up after the login, so that the reloads of the login are not counted.
    QSignalSpy refreshes(rig->manager.get(), &DownloadManager::refresh);
    rig->manager->tryDeleteDownloadTask({"run0"}, true);
    // At once: the counter and the row; the record waits for its worker.
    QCOMPARE(rig->manager->mRunningCount, 1L);
    QCOMPARE(rig->status("run0"), -1);
    QCOMPARE(refreshes.size(), 1);
    DOWNLOAD_TASK *task = rig->manager->findInTaskAry("run0");
    QVERIFY(task);
    // Status 6 marks a deleted task whose worker has not reported yet. No events run between the
    // call and this check, so the record is still there to look at.
    QCOMPARE(task->status.loadAcquire(), 6);
    QTRY_VERIFY_WITH_TIMEOUT(!rig->manager->findInTaskAry("run0"), 15000);
    QCOMPARE(rig->status("run0"), -1);
    // The other worker keeps its task: a delete stops the named task alone.
    QCOMPARE(downloadqueue::heldCount(), 1);
    QCOMPARE(rig->status("run1"), 3);
    QVERIFY(!rig->manager->getDownloadingList().value("list").toArray().isEmpty());
    QCOMPARE(taskIdsOf(rig->manager->getDownloadingList().value("list").toArray()), QStringList{"run1"});
}

// The clear meets tasks in different places: two in transfer, two in the queue, a paused one with
// a record and a failed one with just a row. The finished rows must survive it.
void TestDownloadLists::clearRunningWithWorkersAndQueue()
{
    QVERIFY(server->addFault({{"path", kRange}, {"hang", true}}));
    QVERIFY(rig->applySettings(1, 2));
    QVERIFY(rig->addTasks("run", 2));
    QVERIFY(rig->addTasks("paused", 1, 2000, 2));
    QVERIFY(rig->addTasks("failed", 1, 2000, 4));
    addRows("done", 3, 5);
    rig->manager->init();
    QTRY_COMPARE_WITH_TIMEOUT(downloadqueue::heldCount(), 2, 15000);
    // The held count alone doesn't show that the requests have reached the server, and the count
    // of 2 is compared again at the end.
    QTRY_COMPARE_WITH_TIMEOUT(server->requests(kRange).size(), 2, 15000);
    // Taken for work behind the running ones.
    QVERIFY(rig->addTasks("queued", 2));
    for (const char *id : {"queued0", "queued1"}) {
        DOWNLOAD_TASK *task = rig->manager->adoptTask(id);
        QVERIFY(task);
        task->status.storeRelease(1);
        rig->manager->startDownLoadThread(task);
        QVERIFY(downloadqueue::contains(task));
    }
    rig->manager->adoptTask("paused0")->status.storeRelease(2);
    // Two running, two queued and the paused one; failed0 has no record.
    QCOMPARE(rig->manager->taskAry.size(), 5);

    QVERIFY(server->clearFaults());
    rig->manager->clearDownloadTaskByStatus("0,1,2,3,4", true);
    QCOMPARE(rig->manager->mRunningCount, 0L);
    // The queue is emptied within the call. A cleared task left there could still be taken by a
    // worker whose own transfer ends.
    QVERIFY(downloadqueue::isEmpty());
    QCOMPARE(rig->texts("select TASKID from TSK_DOWNLOAD order by TASKID"), (QStringList{"done0", "done1", "done2"}));
    // Every worker ends; the running records go with their reports.
    QTRY_VERIFY_WITH_TIMEOUT(rig->manager->threadAry.isEmpty(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(rig->manager->taskAry.isEmpty(), 15000);
    QCOMPARE(downloadqueue::heldCount(), 0);
    // Nothing cleared is asked for again, nor comes back.
    rig->manager->startDownload({"queued0", "paused0"});
    // Besides a start by id, the file information loop must not bring a cleared task back either.
    rig->manager->loopLoadFileInfoTask();
    QCOMPARE(server->requests(kRange).size(), 2);
    QCOMPARE(rig->texts("select TASKID from TSK_DOWNLOAD order by TASKID"), (QStringList{"done0", "done1", "done2"}));
    QVERIFY(rig->manager->getDownloadingList().value("list").toArray().isEmpty());
}

// Clearing the finished list leaves the unfinished rows and the finished rows of the other user
// alone.
void TestDownloadLists::clearFinished()
{
    addRows("done", 4, 5);
    addRows("wait", 2, 0);
    addRows("theirdone", 2, 5, U2);
    rig->manager->init();
    QCOMPARE(rig->manager->getDownloadedList().size(), 4);
    QSignalSpy refreshes(rig->manager.get(), &DownloadManager::refresh);
    rig->manager->clearDownloadTaskByStatus("5", false);
    QCOMPARE(refreshes.size(), 1);
    QCOMPARE(rig->manager->mFinishedCount, 0L);
    QCOMPARE(rig->manager->mRunningCount, 2L);
    QVERIFY(rig->manager->getDownloadedList().isEmpty());
    // Asked as "not finished" because the login may have admitted the waiting rows, so that they
    // no longer say 0.
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD where USERID='u1' and STATUS<>5").toInt(), 2);
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD where USERID='u2' and STATUS=5").toInt(), 2);
}

// The argument is refused as a whole unless it is a plain comma-separated list of known statuses.
// The flag varies so that both lists are covered.
void TestDownloadLists::refusedStatusLists_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("fromRunning");
    // Put into a statement as it stands, this text would close the status list and match any row.
    QTest::newRow("statement text") << "5) or 1=1" << false;
    QTest::newRow("statement text, running") << "0,1) or (1=1" << true;
    QTest::newRow("a word") << "x" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("no such status") << "9" << false;
    // One valid status doesn't save the text: the finished rows must stay although 5 is named.
    QTest::newRow("trailing comma") << "5," << false;
    QTest::newRow("space") << "0, 1" << true;
    QTest::newRow("sign") << "-1" << true;
}

// A refused clear changes nothing: rows, counters and the running worker stay as they were, and
// the page is not told to reload.
void TestDownloadLists::refusedStatusLists()
{
    QFETCH(QString, status);
    QFETCH(bool, fromRunning);
    QVERIFY(server->addFault({{"path", kRange}, {"hang", true}}));
    QVERIFY(rig->addTasks("run", 1));
    // Paused rows in spite of their prefix, so that the login starts run0 alone.
    addRows("wait", 2, 2);
    addRows("done", 2, 5);
    rig->manager->init();
    QTRY_COMPARE_WITH_TIMEOUT(rig->manager->getRunningTaskCount(), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(server->requests(kRange).size(), 1, 15000);
    // Read once the transfer has begun, so that the status changes of the start are not mistaken
    // for an effect of the clear.
    const QStringList rows = rig->texts("select ID||':'||STATUS from TSK_DOWNLOAD order by ID");
    const long running = rig->manager->mRunningCount;
    const long finished = rig->manager->mFinishedCount;

    QSignalSpy refreshes(rig->manager.get(), &DownloadManager::refresh);
    rig->manager->clearDownloadTaskByStatus(status, fromRunning);
    QCOMPARE(refreshes.size(), 0);
    QCOMPARE(rig->texts("select ID||':'||STATUS from TSK_DOWNLOAD order by ID"), rows);
    QCOMPARE(rig->manager->mRunningCount, running);
    QCOMPARE(rig->manager->mFinishedCount, finished);
    // The worker was not stopped: its task still runs.
    QCOMPARE(rig->manager->threadAry.size(), 1);
    QCOMPARE(rig->manager->findInTaskAry("run0")->status.loadAcquire(), 3);
    QCOMPARE(downloadqueue::heldCount(), 1);
}

// The manager's init() is not called, so nothing is admitted and the rows stay waiting while their
// order is read.
void TestDownloadLists::priorityMovesAheadOnTheSameFirstKey()
{
    const QString info = compact({storedFile("x.bin", 10, "x.bin")});
    // Alike on the first key (no file information yet), oldest first.
    for (const char *id : {"a", "b", "c"})
        QVERIFY(rig->addRow({{"ID", QString("row-") + id}, {"TASKID", id}, {"CREATED", QString("2024-01-01 00:00:0") + id[0]}}));
    // With file information: ahead of every raised task without it.
    QVERIFY(rig->addRow({{"ID", "row-i"}, {"TASKID", "i"}, {"TASKFILEINFO", info}, {"CREATED", "2024-01-02 00:00:00"}}));
    // A second owner of task id c, to show that raising it for u1 leaves this row at 0.
    QVERIFY(rig->addRow({{"ID", "u2-c"}, {"TASKID", "c"}, {"USERID", U2}}));
    // The task i comes first although it is the newest: having file information outranks age.
    QCOMPARE(launcher::DB->loadWaitMaxDownloadTskIds(T1, U1), (QList<QString>{"i", "a", "b", "c"}));

    QSignalSpy refreshes(rig->manager.get(), &DownloadManager::refresh);
    rig->manager->priorityDownload({"c"});
    QCOMPARE(refreshes.size(), 0);
    QCOMPARE(rig->value("select PRIORITY from TSK_DOWNLOAD where ID='row-c'").toInt(), 1);
    QCOMPARE(rig->value("select PRIORITY from TSK_DOWNLOAD where ID='u2-c'").toInt(), 0);
    // Priority is the second key: c with priority 1 passes a and b, but not i, which has priority
    // 0 and file information.
    QCOMPARE(launcher::DB->loadWaitMaxDownloadTskIds(T1, U1), (QList<QString>{"i", "c", "a", "b"}));
    // A raised task gets one more than the highest priority so far: c has 1, so b gets 2. Naming
    // it twice raises it once, otherwise it would be 3.
    rig->manager->priorityDownload({"b", "b"});
    QCOMPARE(rig->value("select PRIORITY from TSK_DOWNLOAD where ID='row-b'").toInt(), 2);
    QCOMPARE(launcher::DB->loadWaitMaxDownloadTskIds(T1, U1), (QList<QString>{"i", "b", "c", "a"}));
}

// Of the five rows two remain: r3 is finished, row-s has an ID other than its TASKID, and r4
// belongs to the other user.
void TestDownloadLists::dragListOfRootTasks()
{
    // Root tasks (ID = TASKID) of this user only, newest first.
    QVERIFY(rig->addRow({{"ID", "r1"}, {"NAME", "one"}, {"FILESIZE", 200}, {"PROGRESS", 50}, {"CREATED", "2024-01-01 00:00:01"}}));
    QVERIFY(rig->addRow({{"ID", "r2"}, {"NAME", "two"}, {"STATUS", 4}, {"ERRORINFO", "坏了"}, {"CREATED", "2024-01-01 00:00:02"}}));
    QVERIFY(rig->addRow({{"ID", "r3"}, {"STATUS", 5}}));
    QVERIFY(rig->addRow({{"ID", "row-s"}, {"TASKID", "s"}}));
    QVERIFY(rig->addRow({{"ID", "r4"}, {"USERID", U2}}));
    rig->manager->init();
    DOWNLOAD_TASK *live = rig->manager->adoptTask("r1");
    QVERIFY(live);
    // The live count wins here too: 150 of 200 gives 75, where the stored 50 would give 25.
    live->progress.storeRelease(150);
    const QJsonArray drag = rig->manager->loadDownloadTaskForDragList();
    QCOMPARE(drag.size(), 2);
    // These rows have fewer keys than those of the transfer list: no taskId, created or finished.
    // The size 1 is the placeholder of a row added without a size, so the percent is 0.
    const QJsonObject two{{"id", "r2"}, {"name", "two"}, {"status", 4}, {"fileSize", 1}, {"downloadedSize", 0},
                          {"errorInfo", "坏了"}, {"percent", "0"}};
    QCOMPARE(drag.at(0).toObject(), two);
    QCOMPARE(drag.at(1).toObject().value("percent"), QJsonValue("75"));
}

// Pins names, parameter types and order of the methods that can be called through the meta-object.
// A new, renamed or moved one fails here until the list below is changed with it.
void TestDownloadLists::invokablesInTheirOrder()
{
    const QMetaObject *meta = &DownloadManager::staticMetaObject;
    QStringList invokables;
    // Starting at the offset leaves out what is inherited from QObject; signals and slots are
    // dropped by the type check below.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.methodType() == QMetaMethod::Method)
            invokables << QString::fromLatin1(m.methodSignature());
    }
    // startDownload appears twice because moc writes a further entry for a call without the
    // defaulted argument.
    const QStringList expected{"model()",
                               "getRunningTaskCount()",
                               "taskInDownloadRunning(bool)",
                               "logout()",
                               "loadDownloadTaskForDragList()",
                               "getDownloadingList()",
                               "getDownloadedList()",
                               "priorityDownload(QStringList)",
                               "startDownload(QStringList,bool)",
                               "startDownload(QStringList)",
                               "pauseDownload(QStringList)",
                               "tryDeleteDownloadTask(QStringList,bool)",
                               "clearDownloadTaskByStatus(QString,bool)",
                               "retry()"};
    QCOMPARE(invokables, expected);
}

QTEST_MAIN(TestDownloadLists)
#include "tst_downloadlists.moc"
