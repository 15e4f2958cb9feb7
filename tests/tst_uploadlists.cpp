// The transfer page's upload lists and controls against a real task
// database file, the upload manager with live workers and the fake resource
// server over real HTTP: pause, priority, delete and clear, and the rows of
// the running and finished lists.

#include "uploadmanagerfixture.h"

#include <QtTest>

using namespace UploadManagerFixture;

namespace {

const char *const kResourceGet = "/resourcemanagerservice/api/resource/get";
const char *const kAddFile = "/plupload/plupload/addFile";
const char *const kUpload2 = "/plupload/plupload/upload2";

// The ids a request record names as the client's task (addFile's "fileId").
QStringList addedFileIds(FakeServerProcess &server)
{
    // Holds one id per recorded addFile request, so a task sent twice shows up as two entries and
    // fails a compare with a one-element list.
    QStringList ids;
    for (const QJsonValue &v : server.requests(kAddFile)) {
        ids << QString::fromUtf8(partValue(multipartParts(recordedBody(v.toObject())), "fileId"));
    }
    return ids;
}

} // namespace

// QObject has to stay the first base, since moc requires that with multiple inheritance. Qt Test
// runs init and cleanup around each test function and around each data row, so no row sees the rig
// of the row before it.
class TstUploadLists : public QObject, public ManagerRig
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyAndGappedIds();
    void refusedInput_data();
    void refusedInput();
    void otherUsersRowsUntouched();
    void stopSeparatedParent_data();
    void stopSeparatedParent();
    void pauseStartsStoppedTasks_data();
    void pauseStartsStoppedTasks();
    void pauseImportingOrDone_data();
    void pauseImportingOrDone();
    void pausedQueuedTaskIsNeverSent();
    void deleteQueuedWaitingTask();
    void deleteRunningTask();
    void deleteFromFinished();
    void clear_data();
    void clear();
    void clearBySource();
    void priority();
    void listRows();
    void listLimit();

private:
    QString file(const QString &name, qint64 size = 1000, bool sparse = false);
    // The defaults give a Launcher row owned by kUser, the user the manager works for in these
    // tests. Pass another source or user to check that a call leaves foreign rows alone.
    bool row(const QString &id, int status, const QString &source = QStringLiteral("Launcher"),
             const QString &user = kUser);
    // The row and its record loaded in the manager with the given status.
    UPLOAD_TASK *loaded(const QString &id, int status, bool queued = false);
    // statusOf gives -1 for an id that has no row, so a deleted task and one that was never
    // inserted look the same here.
    bool exists(const QString &id) const { return statusOf(*db, id) != -1; }
    // Lets the current workers end, then nothing of a deleted task may have
    // reached the server.
    void waitWorkersEnded();

    // One server process serves the whole run, started in initTestCase, so faults left on it would
    // reach the next test unless cleanup cleared them.
    FakeServerProcess server;
};

void TstUploadLists::initTestCase()
{
    QVERIFY2(startSessionServer(server), qPrintable(server.errorString()));
    // Both timings are cut for the whole process before a rig or worker exists, so that idle
    // workers and delayed refreshes don't stretch the waits below.
    UploadThread::setIdlePollIntervalForTests(20);
    BaseSlotsClass::setUploadRefreshDelayForTests(1);
}

void TstUploadLists::init()
{
    QVERIFY(makeRig(server));
    manager->init();
    manager->taskInUploadRunning(true);
}

// The order matters. Faults are lifted first so that requests made while winding down are not
// held, then the workers are joined, then the pending network calls drain, and the rig they may
// still use is freed last.
void TstUploadLists::cleanup()
{
    QVERIFY(server.clearFaults());
    QVERIFY(manager->stopAndJoinWorkers(10000));
    QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 15000);
    freeRig();
}

QString TstUploadLists::file(const QString &name, qint64 size, bool sparse)
{
    const QString path = dir->path() + QLatin1Char('/') + name;
    // A failed write gives an empty path instead of stopping the test, as a QVERIFY can't return
    // from a function with a result.
    return writeFile(path, size, 1, sparse) ? path : QString();
}

bool TstUploadLists::row(const QString &id, int status, const QString &source, const QString &user)
{
    Row r;
    r.id = id;
    r.status = status;
    r.source = source;
    r.user = user;
    // The file is named after the id, which is why a toast about the task imp speaks of imp.mp4.
    // It has the default 1000 bytes, the size listRows expects back.
    r.filePath = file(id + QStringLiteral(".mp4"));
    return insertRow(*db, r);
}

// Builds a task the manager knows without going through startUpload, so no worker is started for
// it. With queued set it is also put where a later worker can find it. Returns null if the row
// can't be inserted, which callers check.
UPLOAD_TASK *TstUploadLists::loaded(const QString &id, int status, bool queued)
{
    if (!row(id, status))
        return nullptr;
    // The record is built from the database, so the row has to be inserted before this call.
    UPLOAD_TASK *task = launcher::DB->createUploadTaskById(kTenant, kUser, id);
    manager->mTaskList << task;
    if (queued)
        enqueue({task});
    return task;
}

void TstUploadLists::waitWorkersEnded()
{
    for (UploadThread *worker : manager->mThreadList)
        worker->stop();
    QTRY_VERIFY_WITH_TIMEOUT(manager->mThreadList.isEmpty(), 15000);
}

// --- ids --------------------------------------------------------------------------------

void TstUploadLists::emptyAndGappedIds()
{
    // Any worker that a pause starts is held at its first request, so its task can't run on to
    // another status while the test looks.
    QVERIFY(server.addFault({{"path", kResourceGet}, {"hang", true}}));
    for (const char *id : {"a", "b", "c", "d"})
        QVERIFY(row(id, 3));
    // Rows inserted straight into the database don't pass through the manager's counters, so the
    // tests set the counts by hand.
    manager->mTotalNeedToUpCount = 4;
    QSignalSpy refresh(manager.get(), &UploadManager::refresh);

    manager->deleteUploadTask(QString(), true);
    QCOMPARE(refresh.count(), 0);
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(4));

    // The empty piece between the commas is skipped and not counted: 4 - 2 = 2. The refresh comes
    // once for the call, not once per id.
    manager->deleteUploadTask(QStringLiteral("a,,b"), true);
    QVERIFY(!exists("a") && !exists("b"));
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(2));
    QCOMPARE(refresh.count(), 1);

    manager->pauseUpload(QStringLiteral("c,,"));
    QCOMPARE(refresh.count(), 2);
    // A waiting row: an empty pause still starts stopped tasks.
    QVERIFY(row("w", 2));
    manager->pauseUpload(QString());
    QCOMPARE(refresh.count(), 3);
    // Starting stopped tasks picks up the waiting row w but leaves the rows at status 3 paused, c
    // and d alike.
    QCOMPARE(statusOf(*db, "c"), 3);
    QCOMPARE(statusOf(*db, "d"), 3);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, "w"), 4, 15000);
}

void TstUploadLists::refusedInput_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("arg");
    QTest::newRow("clear injected status") << "clear" << "1) or 1=1";
    QTest::newRow("clear status 9") << "clear" << "9";
    // One bad piece refuses the whole list: 1 and 2 are valid statuses, yet 12 must not be read as
    // its separate digits.
    QTest::newRow("clear status 12") << "clear" << "1,2,12";
    QTest::newRow("clear empty piece") << "clear" << "1,,2";
    // r1 and w1 are ids that refusedInput really creates. If a call acted on the good pieces
    // before it met the quote, the change would show in a row, a count or the worker.
    QTest::newRow("delete with quote") << "delete" << "r1,x') or ('1'='1";
    QTest::newRow("pause with quote") << "pause" << "r1,p\"";
    QTest::newRow("priority with quote") << "priority" << "w1'";
}

// A refused call changes nothing: no worker stopped, no record, row or count.
void TstUploadLists::refusedInput()
{
    QFETCH(QString, call);
    QFETCH(QString, arg);
    QVERIFY(server.addFault({{"path", kResourceGet}, {"hang", true}}));
    // One running, one finished and one waiting row give each of the four calls something it would
    // change if it were carried out.
    QVERIFY(row("r1", 2));
    QVERIFY(row("f1", 6));
    QVERIFY(row("w1", 2));
    manager->startUpload(QStringLiteral("r1"), true);
    // Its row says it runs from its start on; the worker has taken it once
    // it asks the server.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(kResourceGet).size(), 1, 15000);
    QCOMPARE(statusOf(*db, "r1"), 4);
    // value(0) gives a null pointer on an empty list, where first() would be undefined, so the
    // check below can report it.
    UPLOAD_TASK *running = manager->mTaskList.value(0);
    QVERIFY(running);
    QTRY_COMPARE_WITH_TIMEOUT(running->status.loadAcquire(), int(UPLOAD_STATUS_RUNNING), 15000);
    // Two unfinished rows, r1 and w1, and one finished row, f1, are the baseline the counts must
    // still show after the call.
    manager->mTotalNeedToUpCount = 2;
    manager->mFinishedCount = 1;
    QSignalSpy refresh(manager.get(), &UploadManager::refresh);
    if (call == "clear")
        manager->clearUploadTaskByStatus(arg, QString());
    else if (call == "delete")
        manager->deleteUploadTask(arg, true);
    else if (call == "pause")
        manager->pauseUpload(arg);
    else
        manager->priorityUpload(arg);
    QCOMPARE(refresh.count(), 0);
    QCOMPARE(manager->mThreadList.size(), 1);
    // The hanging request keeps the worker alive, so a finished worker here could only come from
    // the refused call.
    QVERIFY(!manager->mThreadList.first()->isFinished());
    QCOMPARE(running->status.loadAcquire(), int(UPLOAD_STATUS_RUNNING));
    QCOMPARE(statusOf(*db, "r1"), 4);
    QCOMPARE(statusOf(*db, "f1"), 6);
    QCOMPARE(statusOf(*db, "w1"), 2);
    QCOMPARE(column(*db, "w1", "PRIORITY").toInt(), 0);
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(2));
    QCOMPARE(manager->mFinishedCount, qint64(1));
}

// Each call names or covers rows of user u2 while the manager works for kUser, so ownership has to
// be part of every lookup, not just of the listings.
void TstUploadLists::otherUsersRowsUntouched()
{
    QVERIFY(row("x2", 2, "Launcher", "u2"));
    QVERIFY(row("x3", 3, "Launcher", "u2"));
    QVERIFY(row("x6", 6, "Launcher", "u2"));
    manager->pauseUpload(QStringLiteral("x2"));
    manager->priorityUpload(QStringLiteral("x2,x3"));
    manager->deleteUploadTask(QStringLiteral("x3"), true);
    manager->deleteUploadTask(QStringLiteral("x6"), false);
    manager->clearUploadTaskByStatus(QStringLiteral("1,2,3,4,5"), QString());
    manager->clearUploadTaskByStatus(QStringLiteral("6"), QString());
    QCOMPARE(statusOf(*db, "x2"), 2);
    QCOMPARE(statusOf(*db, "x3"), 3);
    QCOMPARE(statusOf(*db, "x6"), 6);
    QCOMPARE(column(*db, "x2", "PRIORITY").toInt(), 0);
    QVERIFY(manager->getUploadListFromDbByStatus(QString(), QStringLiteral("1,2,3,4,5,6")).isEmpty());
    // A pause may also start waiting tasks. The waiting row x2 belongs to u2, so no record may be
    // loaded for it.
    QVERIFY(manager->mTaskList.isEmpty());
}

// --- pause ------------------------------------------------------------------------------

void TstUploadLists::stopSeparatedParent_data()
{
    QTest::addColumn<bool>("remove");
    QTest::newRow("pause") << false;
    QTest::newRow("delete") << true;
}

// Pause and delete of a separated parent reach its children first; the live
// children in the parent's record get the stop, so the worker sends no
// further chunk.
void TstUploadLists::stopSeparatedParent()
{
    QFETCH(bool, remove);
    // The final rows can't tell in which order they were written. The trigger logs each status
    // update under a growing N, so the test can see that the children come before the parent.
    QVERIFY(db->exec("create table STATUSLOG(N integer primary key autoincrement, ID text, STATUS integer)"));
    QVERIFY(db->exec("create trigger LOGSTATUS after update of STATUS on TSK_UPLOAD begin "
                     "insert into STATUSLOG(ID,STATUS) values(new.ID,new.STATUS); end"));
    Row parent;
    parent.id = QStringLiteral("vid");
    parent.separated = true;
    parent.filePath = file("vid.mp4", 1000);
    QVERIFY(insertRow(*db, parent));
    for (int i = 1; i <= 2; ++i) {
        Row child;
        child.id = QStringLiteral("vid-a%1").arg(i);
        child.parentId = parent.id;
        child.separated = true;
        // Three chunks per child leave at least one still to send when the stop arrives during the
        // second upload2 request.
        child.filePath = file(child.id + ".wav", 3 * 5 * MiB, true); // three chunks
        QVERIFY(insertRow(*db, child));
    }
    // The second chunk is held long enough for the stop.
    QVERIFY(server.addFault({{"path", kUpload2}, {"skip", 1}, {"count", 1}, {"delayMs", 3000}}));
    manager->startUpload(parent.id, true);
    // The second recorded request is the delayed one, so from here the stop has up to three
    // seconds to land while a chunk is in flight.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(kUpload2).size(), 2, 20000);
    UPLOAD_TASK *record = manager->mTaskList.value(0);
    QVERIFY(record);
    QCOMPARE(record->children.size(), 2);
    QSignalSpy paused(manager.get(), &UploadManager::pauseSign);
    // Drops the changes logged by the start, leaving those made by the stop.
    QVERIFY(db->exec("delete from STATUSLOG"));

    const int stopped = remove ? UPLOAD_STATUS_DELETE : UPLOAD_STATUS_PAUSE;
    if (remove)
        manager->deleteUploadTask(parent.id, true);
    else
        manager->pauseUpload(parent.id);
    // Checked without waiting: the call itself sets the status in the live records, so the worker
    // can see it when its request returns. These checks must precede the wait for an empty
    // mTaskList, after which the record is gone.
    for (const UPLOAD_TASK *child : record->children)
        QCOMPARE(child->status.loadAcquire(), stopped);
    QCOMPARE(record->status.loadAcquire(), stopped);
    if (!remove) {
        const auto log = db->rows("select ID,STATUS from STATUSLOG where STATUS=3 order by N");
        // Two children and the parent give three updates, with the parent at index 2. The pause
        // signal follows the same count and also ends with the parent.
        QCOMPARE(log.size(), 3);
        QCOMPARE(log.at(2).value(0).toString(), parent.id);
        QCOMPARE(paused.count(), 3);
        QCOMPARE(paused.last().at(0).toString(), parent.id);
    }

    QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 20000);
    // Still two: the chunk in flight was let through, but the third was not sent.
    QCOMPARE(server.requests(kUpload2).size(), 2);
    for (const char *id : {"vid", "vid-a1", "vid-a2"})
        QCOMPARE(statusOf(*db, id), remove ? -1 : 3);
}

void TstUploadLists::pauseStartsStoppedTasks_data()
{
    QTest::addColumn<int>("running");
    QTest::addColumn<bool>("starts");
    // With a limit of 5, a pause starts the waiting task when 3 are running but not when 4 are,
    // although one place is still free then.
    QTest::newRow("3 of 5 running") << 3 << true;
    QTest::newRow("4 of 5 running") << 4 << false;
}

void TstUploadLists::pauseStartsStoppedTasks()
{
    QFETCH(int, running);
    QFETCH(bool, starts);
    QVERIFY(server.addFault({{"path", kResourceGet}, {"hang", true}}));
    launcher::maxUploadTaskCount = 5;
    // These records carry the running status but have no worker, which is enough to be counted
    // against the limit.
    for (int i = 0; i < running; ++i)
        QVERIFY(loaded(QStringLiteral("run%1").arg(i), UPLOAD_STATUS_RUNNING));
    QVERIFY(row("waiting", 2));
    manager->pauseUpload(QString());
    // Both data rows end with four records: 3 + 1 when the waiting task is started, 4 + 0 when it
    // is not.
    QCOMPARE(manager->mTaskList.size(), running + (starts ? 1 : 0));
    if (starts)
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, "waiting"), 4, 15000);
    else
        QCOMPARE(statusOf(*db, "waiting"), 2);
}

void TstUploadLists::pauseImportingOrDone_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("isLoaded");
    // An importing task still has a live record, while a succeeded one is left as a bare row. The
    // refusal has to work from either source.
    QTest::newRow("importing") << 5 << true;
    QTest::newRow("succeeded") << 6 << false;
}

void TstUploadLists::pauseImportingOrDone()
{
    QFETCH(int, status);
    QFETCH(bool, isLoaded);
    UPLOAD_TASK *task = nullptr;
    // The single equals sign is meant: it keeps the record for the status check at the end and
    // fails the test if loading gave null.
    if (isLoaded)
        QVERIFY(task = loaded("imp", status));
    else
        QVERIFY(row("imp", status));
    QSignalSpy paused(manager.get(), &UploadManager::pauseSign);
    manager->pauseUpload(QStringLiteral("imp"));
    // Both statuses get the same toast, naming the file, and neither sends the pause signal or
    // changes the row.
    QCOMPARE(window->toasts, QStringList{QStringLiteral("任务【imp.mp4】正在入库中...,不能暂停")});
    QCOMPARE(paused.count(), 0);
    QCOMPARE(statusOf(*db, "imp"), status);
    if (task)
        QCOMPARE(task->status.loadAcquire(), status);
}

// A paused task keeps its place in the queue; the worker leaves it there.
void TstUploadLists::pausedQueuedTaskIsNeverSent()
{
    UPLOAD_TASK *paused = loaded("paused", 2, true);
    QVERIFY(paused);
    manager->pauseUpload(QStringLiteral("paused"));
    QCOMPARE(paused->status.loadAcquire(), int(UPLOAD_STATUS_PAUSE));
    QCOMPARE(statusOf(*db, "paused"), 3);
    // The second task brings a worker to the queue in which the paused one was placed first. It
    // must get past that entry and still finish this upload.
    QVERIFY(row("next", 2));
    manager->startUpload(QStringLiteral("next"), true);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, "next"), 6, 20000);
    QCOMPARE(addedFileIds(server), QStringList{"next"});
    QCOMPARE(statusOf(*db, "paused"), 3);
    // The queue has run empty, yet the paused task keeps its record and its status 3, so it is
    // neither sent nor forgotten.
    QCOMPARE(queueLength(), 0);
    QVERIFY(manager->mTaskList.contains(paused));
}

// --- delete -----------------------------------------------------------------------------

void TstUploadLists::deleteQueuedWaitingTask()
{
    // Queued but without a worker, so nobody else can clean up: the delete itself has to remove
    // the queue entry and free the record, which is why the checks below don't wait.
    QVERIFY(loaded("gone", 2, true));
    manager->mTotalNeedToUpCount = 1;
    manager->deleteUploadTask(QStringLiteral("gone"), true);
    QVERIFY(!exists("gone"));
    QCOMPARE(queueLength(), 0);
    QVERIFY(manager->mTaskList.isEmpty());
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(0));
    // A worker that starts now finds nothing of it.
    QVERIFY(row("next", 2));
    manager->startUpload(QStringLiteral("next"), true);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, "next"), 6, 20000);
    QCOMPARE(addedFileIds(server), QStringList{"next"});
}

void TstUploadLists::deleteRunningTask()
{
    // The delay holds the worker inside its first request, so the delete meets a task that is
    // truly in use.
    QVERIFY(server.addFault({{"path", kResourceGet}, {"delayMs", 3000}, {"count", 1}}));
    QVERIFY(row("run", 2));
    manager->startUpload(QStringLiteral("run"), true);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(kResourceGet).size(), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, "run"), 4, 15000);
    UPLOAD_TASK *task = manager->mTaskList.value(0);
    QVERIFY(task);
    manager->deleteUploadTask(QStringLiteral("run"), true);
    QVERIFY(!exists("run"));
    // Stopped, freed once its worker has let go of it.
    QVERIFY(manager->mTaskList.contains(task));
    QCOMPARE(task->status.loadAcquire(), int(UPLOAD_STATUS_DELETE));
    QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 15000);
    // The worker ended after the resource request and did not go on to register the file.
    QVERIFY(server.requests(kAddFile).isEmpty());
    // Looked at again once the worker is gone, because a late status write must not bring the row
    // back.
    QVERIFY(!exists("run"));
}

void TstUploadLists::deleteFromFinished()
{
    for (const char *id : {"f1", "f2"})
        QVERIFY(row(id, 6));
    manager->mFinishedCount = 5;
    // Each count changes with the rows it counts: an id without a row leaves
    // none.
    manager->deleteUploadTask(QStringLiteral("f1,missing,f2"), false);
    // Two rows were deleted, so 5 - 2 = 3. Counting the ids in the call instead would give 2.
    QCOMPARE(manager->mFinishedCount, qint64(3));
    QVERIFY(!exists("f1") && !exists("f2"));
}

// --- clear ------------------------------------------------------------------------------

void TstUploadLists::clear_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("stopsWorkers");
    QTest::newRow("finished") << "6" << false;
    QTest::newRow("running") << "1,2,3,4,5" << true;
}

void TstUploadLists::clear()
{
    QFETCH(QString, status);
    QFETCH(bool, stopsWorkers);
    // With the worker stuck on run, the task queued after it stays in the queue until the clear.
    QVERIFY(server.addFault({{"path", kResourceGet}, {"hang", true}}));
    QVERIFY(row("run", 2));
    manager->startUpload(QStringLiteral("run"), true);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(kResourceGet).size(), 1, 15000);
    // The rows cover the different places a task can be: with a worker, in the queue, loaded but
    // not queued, a bare error row and a finished row. The page submitted below adds an entry that
    // still waits for submission.
    QVERIFY(loaded("queued", 2, true));
    QVERIFY(loaded("held", 3));
    QVERIFY(row("err", 1));
    QVERIFY(row("done", 6));
    manager->submitUploadTaskToWait(page({item(file("later.mp4"))}, 1));
    // Counts run, queued, held and err. The submitted page is left out, as it has no part in this
    // figure.
    manager->mTotalNeedToUpCount = 4;
    manager->mFinishedCount = 1;
    QSignalSpy refresh(manager.get(), &UploadManager::refresh);

    manager->clearUploadTaskByStatus(status, QString());
    QCOMPARE(refresh.count(), 1);
    if (stopsWorkers) {
        // The workers end on their own after being told to stop, so this is waited for, and so is
        // mTaskList, whose running record can't be freed before its worker lets go.
        QTRY_VERIFY_WITH_TIMEOUT(manager->mThreadList.isEmpty(), 15000);
        QVERIFY(manager->mWaitSubmitList.isEmpty());
        QCOMPARE(queueLength(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 15000);
        for (const char *id : {"run", "queued", "held", "err"})
            QVERIFY(!exists(id));
        QVERIFY(exists("done"));
        QCOMPARE(manager->mTotalNeedToUpCount, qint64(0));
        QCOMPARE(manager->mFinishedCount, qint64(1));
        QVERIFY(server.requests(kAddFile).isEmpty());
        // Still the one request made by run, so the queued task was not begun on the way out.
        QCOMPARE(server.requests(kResourceGet).size(), 1);
    } else {
        QCOMPARE(manager->mThreadList.size(), 1);
        QVERIFY(!manager->mThreadList.first()->isFinished());
        QCOMPARE(manager->mWaitSubmitList.size(), 1);
        QCOMPARE(queueLength(), 1);
        // The records of run, queued and held. The rows err and done never had one, so clearing
        // the finished list takes nothing from here.
        QCOMPARE(manager->mTaskList.size(), 3);
        QVERIFY(!exists("done"));
        for (const char *id : {"run", "queued", "held", "err"})
            QVERIFY(exists(id));
        QCOMPARE(manager->mTotalNeedToUpCount, qint64(4));
        QCOMPARE(manager->mFinishedCount, qint64(0));
    }
}

void TstUploadLists::clearBySource()
{
    for (const char *source : {"Launcher", "Import"}) {
        QVERIFY(row(QStringLiteral("%1-w").arg(source), 2, source));
        QVERIFY(row(QStringLiteral("%1-f").arg(source), 6, source));
    }
    // An empty source does not mean every source: it clears the Launcher row and leaves the one
    // from Import.
    manager->clearUploadTaskByStatus(QStringLiteral("6"), QString());
    QVERIFY(!exists("Launcher-f"));
    QVERIFY(exists("Import-f"));
    manager->clearUploadTaskByStatus(QStringLiteral("1,2,3,4,5"), QStringLiteral("Import"));
    QVERIFY(!exists("Import-w"));
    QVERIFY(exists("Launcher-w"));
    QVERIFY(exists("Import-f"));
}

// --- priority ---------------------------------------------------------------------------

void TstUploadLists::priority()
{
    QVERIFY(server.addFault({{"path", kResourceGet}, {"hang", true}}));
    // With a single place, just the first task in the start order can run, which makes that order
    // visible.
    launcher::maxUploadTaskCount = 1;
    Row small;
    small.id = QStringLiteral("small");
    small.filePath = file("small.mp4", 100);
    QVERIFY(insertRow(*db, small));
    Row large;
    large.id = QStringLiteral("large");
    // large is inserted second and is the bigger file, so neither insertion order nor a small size
    // can explain why it starts first.
    large.filePath = file("large.mp4", 5000);
    QVERIFY(insertRow(*db, large));
    QSignalSpy refresh(manager.get(), &UploadManager::refresh);
    // The empty piece and the repeated id are accepted, unlike a quote, and no other row is
    // touched.
    manager->priorityUpload(QStringLiteral("large,,large"));
    QCOMPARE(column(*db, "large", "PRIORITY").toInt(), 2);
    QCOMPARE(column(*db, "small", "PRIORITY").toInt(), 0);
    // Raising the priority neither refreshes nor starts anything by itself. The new order takes
    // effect at the next startStopTasks.
    QCOMPARE(refresh.count(), 0);
    QVERIFY(manager->mTaskList.isEmpty());
    manager->startStopTasks(QString());
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, "large"), 4, 15000);
    QCOMPARE(statusOf(*db, "small"), 2);
}

// --- lists ------------------------------------------------------------------------------

void TstUploadLists::listRows()
{
    UPLOAD_TASK *first = loaded("run1", UPLOAD_STATUS_RUNNING);
    UPLOAD_TASK *second = loaded("run2", UPLOAD_STATUS_RUNNING);
    QVERIFY(first && second);
    first->speed = QStringLiteral("1.5 MB/s");
    second->speed = QStringLiteral("20 KB/s");
    UPLOAD_TASK *paused = loaded("paused", UPLOAD_STATUS_PAUSE);
    QVERIFY(paused);
    // A leftover speed on a paused record, which the list must not pass on.
    paused->speed = QStringLiteral("9 KB/s");
    QVERIFY(row("stale", 4)); // a running row without a record
    Row parent;
    parent.id = QStringLiteral("sep");
    parent.status = 1;
    parent.separated = true;
    parent.filePath = file("sep.mp4", 300);
    QVERIFY(insertRow(*db, parent));
    // The totals differ on purpose from the row's own 300 bytes and 10 uploaded, so the test can
    // tell which pair a separated parent reports: 900 and 450.
    QVERIFY(db->exec("update TSK_UPLOAD set TOTALFILESIZE=900,TOTALUPLOADEDSIZE=450,UPLOADEDSIZE=10,"
                     "RELATIVEFOLDER='day1',RESOURCENAME='<img src=x>' where ID='sep'"));
    manager->mTotalNeedToUpCount = 7;
    manager->mFinishedCount = 3;

    const QJsonObject answer = manager->loadUploadingList(QString());
    // The counts are sent as strings and come from the manager's counters, not from the five rows
    // in the table.
    QCOMPARE(answer.value("runningCount"), QJsonValue("7"));
    QCOMPARE(answer.value("finishedCount"), QJsonValue("3"));
    const QJsonArray list = answer.value("list").toArray();
    QStringList ids;
    QMap<QString, QString> speeds;
    for (const QJsonValue &v : list) {
        ids << v.toObject().value("id").toString();
        if (v.toObject().contains("speed"))
            speeds.insert(ids.last(), v.toObject().value("speed").toString());
    }
    // The first three places belong to the running rows run1, run2 and stale, whose order among
    // themselves is left open. After them come the paused and then the failed row.
    QCOMPARE(ids.mid(3), (QStringList{"paused", "sep"}));
    // A speed needs both a running status and a live record: stale lacks the record, paused lacks
    // the status.
    QCOMPARE(speeds, (QMap<QString, QString>{{"run1", "1.5 MB/s"}, {"run2", "20 KB/s"}}));
    const QJsonObject sep = list.last().toObject();
    // QJsonObject returns its keys sorted, so this compares the exact set of fields, and a new
    // field in the answer has to be added here in alphabetical place.
    QCOMPARE(sep.keys(), (QStringList{"created", "fileName", "filePath", "fileSize", "finished", "id", "path",
                                      "resourceName", "status", "uploadedSize"}));
    QCOMPARE(sep.value("fileSize"), QJsonValue(900));
    QCOMPARE(sep.value("uploadedSize"), QJsonValue(450));
    QCOMPARE(sep.value("status"), QJsonValue(1));
    QCOMPARE(sep.value("path"), QJsonValue("\\公共空间\\news\\day1"));
    // The name comes back unchanged, markup included, so escaping it is up to whoever displays it.
    QCOMPARE(sep.value("resourceName"), QJsonValue("<img src=x>"));
    QCOMPARE(sep.value("created"), QJsonValue("2026-01-01 00:00:00"));
    // Without a relative folder the path ends in the separator.
    QCOMPARE(list.at(3).toObject().value("path"), QJsonValue("\\公共空间\\news\\"));
    QCOMPARE(list.at(3).toObject().value("fileSize"), QJsonValue(1000));

    QVERIFY(row("done1", 6));
    QVERIFY(row("done2", 6));
    QVERIFY(db->exec("update TSK_UPLOAD set FINISHED='2026-02-01 10:00:00' where ID='done1'"));
    QVERIFY(db->exec("update TSK_UPLOAD set FINISHED='2026-02-02 10:00:00' where ID='done2'"));
    QVERIFY(row("imported", 6, "Import"));
    const QJsonArray finished = manager->loadUploadFinishedList(QString());
    QCOMPARE(finished.size(), 2);
    // The latest finish comes first, so done2 precedes done1 although it was inserted after it.
    QCOMPARE(finished.at(0).toObject().value("id"), QJsonValue("done2"));
    QCOMPARE(finished.at(0).toObject().value("finished"), QJsonValue("2026-02-02 10:00:00"));
    QCOMPARE(manager->loadUploadFinishedList(QStringLiteral("Import")).size(), 1);
}

void TstUploadLists::listLimit()
{
    // A single transaction saves a commit to the database file for each of the 600 inserts.
    QVERIFY(db->exec("begin"));
    for (int i = 0; i < 600; ++i)
        QVERIFY(db->exec("insert into TSK_UPLOAD(ID,TENANTID,CREATEUSERID,STATUS,FILESIZE,PARENTID,SOURCE,CREATED) "
                         "values(?,?,?,2,?,'','Launcher','2026-01-01 00:00:00')",
                         {QStringLiteral("w%1").arg(i), kTenant, kUser, i}));
    QVERIFY(db->exec("commit"));
    manager->mTotalNeedToUpCount = 600;
    const QJsonObject answer = manager->loadUploadingList(QString());
    // The list stops at 500 entries while the count still reports 600, so the number of entries
    // can't serve as the total.
    QCOMPARE(answer.value("list").toArray().size(), 500);
    QCOMPARE(answer.value("runningCount"), QJsonValue("600"));
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it.
QTEST_MAIN(TstUploadLists)
#include "tst_uploadlists.moc"
