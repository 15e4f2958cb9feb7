// The upload manager against the fake resource server over real HTTP, with
// a real task database file and real upload workers: start-up after a login,
// admission, submission of import pages, the storage appointment as the
// server records it, completion with retries, and the ingest callback as the
// raw bytes a listener on 127.0.0.1 receives. Imports of several pages end
// to end are tst_uploadmanagerimport.

#include "database/writefaults.h"
#include "keptends.h"
#include "uploadmanagerfixture.h"
#include "warningcounter.h"

#include <QtTest>

using namespace UploadManagerFixture;

namespace {

const char *const kAppointment = "/mox/api/app/appoinment";
const char *const kResourceGet = "/resourcemanagerservice/api/resource/get";
const char *const kAddFile = "/plupload/plupload/addFile";
const char *const kUpload2 = "/plupload/plupload/upload2";

QByteArray expectedIngest(const QString &taskId, int status)
{
    const QByteArray body = "{\n    \"escription\": \"success\",\n    \"status\": " + QByteArray::number(status)
        + ",\n    \"taskID\": \"" + taskId.toUtf8() + "\"\n}\n";
    return "POST / HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Tandrel\r\nContent-Type: text/html;charset=UTF-8\r\n"
           "Content-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

class TstUploadManager : public QObject, public ManagerRig
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUpResumesOwnRows();
    void startUploadIds();
    void missingFileFails();
    void noFreeSlotWaits();
    void noTokenQueuesNothing();
    void separatedParentWithoutDestination();
    void loadedRecordsFollowTheirRows();
    void secondRecordOfAnId();
    void heldTaskIsLeftAlone();
    void retriedTaskUsesLiveWorker();
    void submitLoopTimer();
    void logoutStoresWaitingPages();
    void secondImportWhilePagesWait();
    void waitingPagesLogTheirOwnText_data();
    void waitingPagesLogTheirOwnText();
    void submission();
    void createRelativeFolder_data();
    void createRelativeFolder();
    void convertTags_data();
    void convertTags();
    void appointmentGroups();
    void appointmentOfPageNotStoredWhole();
    void appointmentDomain_data();
    void appointmentDomain();
    void appointmentFails_data();
    void appointmentFails();
    void appointmentUnanswered_data();
    void appointmentUnanswered();
    void appointmentRows_data();
    void appointmentRows();
    void lateAnswersLeaveRowsThatMovedOn_data();
    void lateAnswersLeaveRowsThatMovedOn();
    void retriesUntilLimit_data();
    void retriesUntilLimit();
    void ingestMessages();
    void ingestTwoTogether();
    void completionStates();
    void separatedParentEndToEnd();
    void inactiveWindowDefersRefresh();
    void separatedRetryAfterRetriesRanOut_data();
    void separatedRetryAfterRetriesRanOut();
    void shrinkingFileUploadsAgainFromTheStart();
    void endsNotStoredRunOnce_data();
    void endsNotStoredRunOnce();
    void refusedImportWaitsForWrites_data();
    void refusedImportWaitsForWrites();
    void deletedKeptEndStaysDeleted_data();
    void deletedKeptEndStaysDeleted();
    void pageRefusedAtCommit_data();
    void pageRefusedAtCommit();
    void wholeFileRefusalsGiveNothingUp();
    void endLostAtLogoutRunsAgainAtTheNextLogin();
    void startsOnlyOnceStored_data();
    void startsOnlyOnceStored();
    void rowsLeftRunningStartOnceWritesComeBack();
    void rowLeftRunningIsResetBesideALiveTask();
    void waitingTasksStartWhenWritesComeBack();
    void refusedChangesChangeNothing_data();
    void refusedChangesChangeNothing();
    void refusedPauseChangesNothing();
    void keptSuccessIsCountedOnceStored();
    void separatedGroupEndIsWrittenWhole();
    void endKeptAcrossARestartRegistersOnce();

private:
    // A waiting row of the test's user for a new file of 1000 bytes.
    Row fileRow(const QString &id, const QString &fileName);
    QString loadedTask(const QString &id, int status, const QString &source = QStringLiteral("Launcher"));
    // A failure with its retries used up ends now: its end is written.
    void failureEnds(const QString &id);
    // From the next write operation on, SQLite refuses every write of the
    // task database (a full disk).
    bool refuseAllWrites();
    QString dbPath() const;
    // addFile requests by task id.
    QHash<QString, int> addFilesByTask();

    FakeServerProcess server;
};

void TstUploadManager::initTestCase()
{
    // Before any task database opens: the cases of refused writes make
    // SQLite refuse them; unarmed the layer passes everything.
    QVERIFY(TaskDbWriteFaults::installForTests());
    startManagerSuite(server);
}

void TstUploadManager::init()
{
    startManagerTest(server);
}

void TstUploadManager::cleanup()
{
    TaskDbWriteFaults::takeWritesForTests();
    endManagerTest();
}

void TstUploadManager::failureEnds(const QString &id)
{
    QVERIFY(!loadedTask(id, UPLOAD_STATUS_ERROR).isEmpty());
    UPLOAD_TASK *task = manager->mTaskList.byId(id);
    QVERIFY(task);
    task->retryCount = launcher::retryUploadMaxCount + 1;
    task->errorDesc = QStringLiteral("failed ") + id;
    manager->uploadFinishedSlot(id);
}

bool TstUploadManager::refuseAllWrites()
{
    const auto rows = db->rows(QStringLiteral("select file from pragma_database_list where name='main'"));
    return !rows.isEmpty()
        && TaskDbWriteFaults::refuseWritesForTests(rows.first().value(0).toString(),
                                                   TaskDbWriteFaults::writeOperations() + 1,
                                                   TaskDbWriteFaults::Refusal::DiskFull);
}

Row TstUploadManager::fileRow(const QString &id, const QString &fileName)
{
    Row r;
    r.id = id;
    r.filePath = file(fileName);
    return r;
}

// A row and its record loaded in the manager with the given status, as a
// worker leaves it when it reports its end.
QString TstUploadManager::loadedTask(const QString &id, int status, const QString &source)
{
    Row r;
    r.id = id;
    r.status = UPLOAD_STATUS_RUNNING;
    r.filePath = file(id + QStringLiteral(".mp4"));
    r.source = source;
    if (!insertRow(*db, r))
        return QString();
    UPLOAD_TASK *task = launcher::DB->createUploadTaskById(kTenant, kUser, id);
    task->status = status;
    manager->mTaskList << task;
    return id;
}

// --- start-up and admission -------------------------------------------------------------

void TstUploadManager::startUpResumesOwnRows()
{
    // Workers hang on their first request, so the admitted tasks stay put.
    QVERIFY(server.addFault({{"path", kResourceGet}, {"hang", true}}));
    launcher::maxUploadTaskCount = 2;
    const struct { const char *id; int status; const char *user; int priority; qint64 size; } rows[] = {
        {"e1", 1, "u1", 0, 100}, {"s1", 2, "u1", 0, 300}, {"s2", 2, "u1", 0, 200}, {"p1", 3, "u1", 0, 100},
        {"r1", 4, "u1", 0, 400}, {"i1", 5, "u1", 1, 500}, {"ok", 6, "u1", 0, 100},
        {"x4", 4, "u2", 5, 10}, {"x2", 2, "u2", 5, 10},
    };
    for (const auto &row : rows) {
        Row r;
        r.id = row.id;
        r.status = row.status;
        r.user = row.user;
        r.priority = row.priority;
        r.filePath = file(r.id, row.size);
        QVERIFY(insertRow(*db, r));
    }
    QSignalSpy refresh(manager.get(), &UploadManager::refresh);
    manager->init();
    QCOMPARE(refresh.count(), 1);
    // Priority first, then the smaller file.
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, "i1"), 4, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, "s2"), 4, 15000);
    for (const char *id : {"s1", "r1"})
        QCOMPARE(statusOf(*db, id), 2);
    QCOMPARE(statusOf(*db, "e1"), 1);
    QCOMPARE(statusOf(*db, "p1"), 3);
    QCOMPARE(statusOf(*db, "ok"), 6);
    QCOMPARE(statusOf(*db, "x4"), 4);
    QCOMPARE(statusOf(*db, "x2"), 2);
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(6)); // counted before the workers report
    QCOMPARE(manager->mFinishedCount, qint64(1));
    QCOMPARE(manager->mThreadList.size(), 2);
}

void TstUploadManager::startUploadIds()
{
    QVERIFY(server.addFault({{"path", kResourceGet}, {"hang", true}}));
    manager->init();
    manager->startUpload(QString());
    QVERIFY(manager->mTaskList.isEmpty());
    for (const char *id : {"a", "b"}) {
        Row r;
        r.id = id;
        r.filePath = file(id);
        QVERIFY(insertRow(*db, r));
    }
    manager->startUpload(QStringLiteral("a,,b"), false);
    QCOMPARE(manager->mTaskList.size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, "a"), 4, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, "b"), 4, 15000);
}

void TstUploadManager::missingFileFails()
{
    manager->init();
    const Row r = fileRow("gone", "gone.mp4");
    QVERIFY(insertRow(*db, r));
    QVERIFY(QFile::remove(r.filePath));
    QSignalSpy status(manager.get(), &UploadManager::statusChanged);
    manager->startUpload(r.id, true);
    QCOMPARE(statusOf(*db, r.id), 1);
    QCOMPARE(column(*db, r.id, "ERRORDESC").toString(), QStringLiteral("filePath file is not exists"));
    QVERIFY(!column(*db, r.id, "FINISHED").toString().isEmpty());
    QCOMPARE(status.count(), 0);
    QVERIFY(manager->mTaskList.isEmpty());
    QCOMPARE(queueLength(), 0);
}

void TstUploadManager::noFreeSlotWaits()
{
    manager->init();
    launcher::maxUploadTaskCount = 2;
    QVERIFY(!loadedTask("run1", UPLOAD_STATUS_RUNNING).isEmpty());
    QVERIFY(!loadedTask("run2", UPLOAD_STATUS_IMPORTING).isEmpty());
    Row third = fileRow("third", "third");
    third.status = 1;
    QVERIFY(insertRow(*db, third));
    const Row fourth = fileRow("fourth", "fourth");
    QVERIFY(insertRow(*db, fourth));
    QSignalSpy status(manager.get(), &UploadManager::statusChanged);
    manager->startUpload(QStringLiteral("third,fourth"));
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("third"));
    QCOMPARE(status.at(0).at(1).toInt(), 2);
    QCOMPARE(statusOf(*db, "third"), 2);
    QCOMPARE(statusOf(*db, "fourth"), 2);
    QCOMPARE(queueLength(), 0);
    QVERIFY(manager->mThreadList.isEmpty());
}

void TstUploadManager::noTokenQueuesNothing()
{
    manager->init();
    setSession(1, QString());
    const Row r = fileRow("t", "t.mp4");
    QVERIFY(insertRow(*db, r));
    manager->startUpload(r.id);
    QCOMPARE(window->toasts, QStringList{QStringLiteral("获取大文件认证失败,不允许上传文件,请检查后端网关配置")});
    QCOMPARE(queueLength(), 0);
    QVERIFY(manager->mThreadList.isEmpty());
    QCOMPARE(statusOf(*db, r.id), 2);
}

void TstUploadManager::separatedParentWithoutDestination()
{
    QVERIFY(server.addFault({{"path", kResourceGet}, {"hang", true}}));
    manager->init();
    Row parent;
    parent.id = QStringLiteral("video");
    parent.separated = true;
    parent.dest.clear();
    parent.filePath = file("video.mp4", 4000);
    QVERIFY(insertRow(*db, parent));
    for (int i = 1; i <= 3; ++i) {
        Row child;
        child.id = QStringLiteral("audio%1").arg(i);
        child.parentId = parent.id;
        child.separated = true;
        child.dest.clear();
        child.filePath = file(child.id + ".wav", 1000 * i);
        QVERIFY(insertRow(*db, child));
    }
    QVERIFY(QFile::remove(dir->path() + "/audio3.wav"));
    manager->startUpload(parent.id);
    QVERIFY(manager->mTaskList.first()->children.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, parent.id), 4, 15000);
    const QJsonArray asked = server.requests(kAppointment);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(bodyOf(asked.at(0)).value("oriFileName").toString(), QStringLiteral("video.mp4"));
    QCOMPARE(manager->mTaskList.first()->children.size(), 2);
    QCOMPARE(column(*db, parent.id, "TOTALFILESIZE").toLongLong(), 4000 + 1000 + 2000);
    QCOMPARE(column(*db, parent.id, "DESTFILEPATH").toString(), QStringLiteral("/production/upload"));
    QCOMPARE(statusOf(*db, "audio3"), 1);
    for (const UPLOAD_TASK *child : manager->mTaskList.first()->children)
        QCOMPARE(child->destFilePath.load(), QStringLiteral("/production/upload"));
}

// A start asked for while a worker holds the task changes nothing then; it is
// applied once the worker's end has been handled.
// The loaded records are found by id: whatever loads and lets go of them
// (starts, deletes, clears, completions, a new login), a start, a pause or a
// completion acts on the one record loaded for the row, never on a record
// freed before nor on a second record of the same id.
void TstUploadManager::loadedRecordsFollowTheirRows()
{
    manager->init();
    setSession(1, QString()); // a started row stops at its admission and stays loaded
    auto addRow = [this](const QString &id, const QString &fileName, const QString &source) {
        Row r = fileRow(id, fileName);
        r.source = source;
        return insertRow(*db, r);
    };
    // Every listed record is the one its id finds, once, and holds its row's file.
    auto inStep = [this](const QStringList &ids) {
        QStringList listed;
        for (const UPLOAD_TASK *task : qAsConst(manager->mTaskList)) {
            if (manager->mTaskList.byId(task->id) != task
                || task->filePath != column(*db, task->id, QStringLiteral("FILEPATH")).toString())
                return false;
            listed << task->id;
        }
        listed.sort();
        return listed == ids;
    };
    const QString launcherSource = QStringLiteral("Launcher");
    for (const char *id : {"a", "b", "c"})
        QVERIFY(addRow(id, QString::fromLatin1(id) + QStringLiteral(".mp4"), launcherSource));
    QVERIFY(addRow(QStringLiteral("d"), QStringLiteral("d.mp4"), QStringLiteral("Import")));
    manager->startUpload(QStringLiteral("a,b,c,d"), false);
    QVERIFY(inStep({"a", "b", "c", "d"}));
    UPLOAD_TASK *const firstB = manager->mTaskList.byId(QStringLiteral("b"));
    manager->startUpload(QStringLiteral("b,b,a"), true);
    QVERIFY(inStep({"a", "b", "c", "d"}));
    QCOMPARE(manager->mTaskList.byId(QStringLiteral("b")), firstB);

    // Deleted, then imported again under the same id: a new record.
    manager->deleteUploadTask(QStringLiteral("b"), true);
    QVERIFY(inStep({"a", "c", "d"}));
    manager->startUpload(QStringLiteral("b"), false);
    QVERIFY(inStep({"a", "c", "d"}));
    QVERIFY(addRow(QStringLiteral("b"), QStringLiteral("again/b.mp4"), launcherSource));
    manager->startUpload(QStringLiteral("b"), false);
    QVERIFY(inStep({"a", "b", "c", "d"}));
    manager->pauseUpload(QStringLiteral("b"));
    QCOMPARE(manager->mTaskList.byId(QStringLiteral("b"))->status.loadAcquire(), int(UPLOAD_STATUS_PAUSE));
    QCOMPARE(statusOf(*db, QStringLiteral("b")), int(UPLOAD_STATUS_PAUSE));

    // Cleared: the waiting tasks of the one source go, the other source's stays.
    manager->clearUploadTaskByStatus(QStringLiteral("2"), launcherSource);
    QVERIFY(inStep({"b", "d"}));
    QVERIFY(addRow(QStringLiteral("a"), QStringLiteral("again/a.mp4"), launcherSource));
    manager->startUpload(QStringLiteral("a"), false);
    QVERIFY(inStep({"a", "b", "d"}));

    // Finished: the record goes, and a later start of the finished row loads none.
    UPLOAD_TASK *const a = manager->mTaskList.byId(QStringLiteral("a"));
    a->status.storeRelease(UPLOAD_STATUS_SUCCESS);
    manager->uploadFinishedSlot(QStringLiteral("a"));
    QCOMPARE(statusOf(*db, QStringLiteral("a")), int(UPLOAD_STATUS_SUCCESS));
    QVERIFY(inStep({"b", "d"}));
    manager->startUpload(QStringLiteral("a,b"), true);
    QVERIFY(inStep({"b", "d"}));
    QCOMPARE(manager->mTaskList.byId(QStringLiteral("b"))->status.loadAcquire(), int(UPLOAD_STATUS_STOP));

    // A new login lets go of every record; the rows load afresh.
    manager->logout();
    QVERIFY(inStep({}));
    manager->init();
    manager->startUpload(QStringLiteral("b,d,c"), false);
    QVERIFY(inStep({"b", "d"}));
}

// A second record of an id stands behind the first: it is found once the
// first has left, and the id finds nothing once both have.
void TstUploadManager::secondRecordOfAnId()
{
    LoadedUploadTasks list;
    UPLOAD_TASK first, second, other;
    first.id = second.id = QStringLiteral("x");
    other.id = QStringLiteral("y");
    list << &first << &other << &second;
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.byId(QStringLiteral("x")), &first);
    QVERIFY(list.removeOne(&first));
    QVERIFY(!list.removeOne(&first));
    QCOMPARE(list.byId(QStringLiteral("x")), &second);
    QVERIFY(list.removeOne(&second));
    QCOMPARE(list.byId(QStringLiteral("x")), nullptr);
    QCOMPARE(list.byId(QStringLiteral("y")), &other);
    // The one that stood behind leaves first: the first stays found.
    list << &first << &second;
    QVERIFY(list.removeOne(&second));
    QCOMPARE(list.byId(QStringLiteral("x")), &first);
    list.clear();
    QVERIFY(list.isEmpty());
    QCOMPARE(list.byId(QStringLiteral("y")), nullptr);
    list << &second;
    QCOMPARE(list.byId(QStringLiteral("x")), &second);
}

void TstUploadManager::heldTaskIsLeftAlone()
{
    // The first resource check is held long enough for the starts below.
    QVERIFY(server.addFault({{"path", kResourceGet}, {"delayMs", 4000}, {"count", 1}}));
    manager->init();
    Row r;
    r.id = QStringLiteral("held");
    r.filePath = file("held.mp4", 3000);
    QVERIFY(insertRow(*db, r));
    manager->startUpload(r.id, true);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, r.id), 4, 15000);
    UPLOAD_TASK *task = manager->mTaskList.first();
    // Its row says it runs from its start on; its worker has taken it once
    // the record says so.
    QTRY_COMPARE_WITH_TIMEOUT(task->status.loadAcquire(), int(UPLOAD_STATUS_RUNNING), 15000);
    manager->startUpload(r.id, true);
    QCOMPARE(task->status.loadAcquire(), int(UPLOAD_STATUS_RUNNING));
    QCOMPARE(queueLength(), 0);
    QCOMPARE(manager->mThreadList.size(), 1);
    // Paused, then started again before the worker has seen the pause.
    task->status = UPLOAD_STATUS_PAUSE;
    manager->startUpload(r.id, true);
    QCOMPARE(task->status.loadAcquire(), int(UPLOAD_STATUS_PAUSE));
    QCOMPARE(queueLength(), 0);
    QCOMPARE(manager->mThreadList.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, r.id), 6, 30000);
    QCOMPARE(server.requests(kAddFile).size(), 1);
    QCOMPARE(registrationsOf(server).size(), 1);
}

void TstUploadManager::retriedTaskUsesLiveWorker()
{
    QVERIFY(server.addFault({{"path", kResourceGet}, {"hang", true}}));
    manager->init();
    const Row first = fileRow("first", "first");
    QVERIFY(insertRow(*db, first));
    manager->startUpload(first.id);
    QCOMPARE(manager->mThreadList.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, first.id), 4, 15000);
    Row again = fileRow("again", "again");
    again.status = 1;
    QVERIFY(insertRow(*db, again));
    UPLOAD_TASK *task = launcher::DB->createUploadTaskById(kTenant, kUser, again.id);
    task->retryCount = 1;
    manager->mTaskList << task;
    manager->startUpload(again.id);
    QCOMPARE(queueLength(), 1);
    QCOMPARE(manager->mThreadList.size(), 1);
    QVERIFY(!manager->canNewThread(task));
}

// --- submit loop ------------------------------------------------------------------------------

void TstUploadManager::submitLoopTimer()
{
    manager->init();
    // Appointments fail, so no worker starts.
    QVERIFY(server.setState({{"appointment", QJsonObject{{"uncPath", ""}}}}));
    auto stored = [this] { return db->rows("select count(*) from TSK_UPLOAD").first().first().toLongLong(); };
    QList<QJsonObject> pages;
    for (int p = 0; p < 20; ++p)
        pages << page(QJsonArray{item(file(QStringLiteral("p%1.mp4").arg(p)))}, 20);
    manager->submitUploadTask(pages.first());
    QCOMPARE(stored(), qint64(1));
    QVERIFY(manager->mTimer.isActive());
    QCOMPARE(manager->mTimer.interval(), 10000);
    for (int p = 1; p < 20; ++p)
        manager->submitUploadTaskToWait(pages.at(p));
    QList<int> intervals;
    for (int tick = 0; tick < 19; ++tick) {
        manager->loopWaitSubmitTask();
        intervals << manager->mTimer.interval();
        // Each page is in the file for every other connection once stored.
        QCOMPARE(stored(), qint64(tick + 2));
    }
    QList<int> expected;
    for (int tick = 0; tick < 19; ++tick)
        expected << (tick < 12 ? 10000 : tick < 16 ? 11000 : 12000);
    QCOMPARE(intervals, expected);
    QVERIFY(manager->mTimer.isActive());
    manager->loopWaitSubmitTask();
    QVERIFY(!manager->mTimer.isActive());
    QCOMPARE(manager->loopWaitSubmitTaskCount, 0L);
    QCOMPARE(launcher::loopWaitUploadTaskTimeInSec, 10);
    QVERIFY(!launcher::DB->inBatchPeriod());
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(20));
}

void TstUploadManager::logoutStoresWaitingPages()
{
    manager->init();
    QVERIFY(server.setState({{"appointment", QJsonObject{{"uncPath", ""}}}}));
    manager->submitUploadTask(page(QJsonArray{item(file("a.mp4"))}, 3));
    manager->submitUploadTaskToWait(page(QJsonArray{item(file("b.mp4"))}, 3));
    manager->submitUploadTaskToWait(page(QJsonArray{item(file("c.mp4"))}, 3));
    QCOMPARE(db->rows("select count(*) from TSK_UPLOAD").first().first().toInt(), 1);
    manager->logout();
    QCOMPARE(db->rows("select count(*) from TSK_UPLOAD").first().first().toInt(), 3);
    QVERIFY(!manager->mTimer.isActive());
    QVERIFY(manager->mWaitSubmitList.isEmpty());
    QVERIFY(!launcher::DB->inBatchPeriod());
}

void TstUploadManager::secondImportWhilePagesWait()
{
    manager->init();
    QVERIFY(server.setState({{"appointment", QJsonObject{{"uncPath", ""}}}}));
    const QJsonObject first1 = page(QJsonArray{item(file("a1.mp4"))}, 2);
    const QJsonObject first2 = page(QJsonArray{item(file("a2.mp4"))}, 2);
    const QJsonObject second1 = page(QJsonArray{item(file("b1.mp4"))}, 2);
    const QJsonObject second2 = page(QJsonArray{item(file("b2.mp4"))}, 2);
    manager->submitUploadTask(first1);
    manager->submitUploadTaskToWait(first2);
    manager->submitUploadTask(second1);
    manager->submitUploadTaskToWait(second2);
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(4));
    QCOMPARE(db->rows("select count(*) from TSK_UPLOAD").first().first().toInt(), 2);
    QVERIFY(manager->mTimer.isActive());
    manager->loopWaitSubmitTask();
    QCOMPARE(db->rows("select count(*) from TSK_UPLOAD where ID=?", {first2.value("uploadTaskList").toArray()
        .first().toObject().value("id").toString()}).first().first().toInt(), 1);
    manager->loopWaitSubmitTask();
    QCOMPARE(db->rows("select count(*) from TSK_UPLOAD").first().first().toInt(), 4);
    manager->loopWaitSubmitTask();
    QVERIFY(!manager->mTimer.isActive());
}

void TstUploadManager::waitingPagesLogTheirOwnText_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("taken by the loop") << "loop";
    QTest::newRow("stored at logout") << "logout";
    // The list changed past submitUploadTaskToWait, as the import dialog's
    // test does, then refilled: the texts kept must not stand for new pages.
    QTest::newRow("list cleared, another page queued") << "cleared";
    QTest::newRow("list cleared, a page put on it directly") << "direct";
}

// A queued page is serialised once for its two log lines: each line of the
// page's submission shows that page.
void TstUploadManager::waitingPagesLogTheirOwnText()
{
    QFETCH(QString, how);
    manager->init();
    QVERIFY(server.setState({{"appointment", QJsonObject{{"uncPath", ""}}}}));
    const QJsonObject p1 = page(QJsonArray{item(file("p1.mp4"))}, 3);
    const QJsonObject p2 = page(QJsonArray{item(file("p2.mp4"))}, 3);
    const auto text = [](const QJsonObject &p) { return QString::fromUtf8(QJsonDocument(p).toJson(QJsonDocument::Compact)); };
    QStringList expected;
    LogCapture log;
    manager->submitUploadTaskToWait(p1);
    if (how == "loop" || how == "logout") {
        manager->submitUploadTaskToWait(p2);
        expected << text(p1) << text(p2);
    } else {
        manager->mWaitSubmitList.clear();
        if (how == "cleared")
            manager->submitUploadTaskToWait(p2);
        else
            manager->mWaitSubmitList.append(p2);
        expected << text(p2);
    }
    if (how == "logout") {
        manager->logout();
    } else {
        for (int i = 0; i <= expected.size(); ++i)
            manager->loopWaitSubmitTask();
    }
    QVERIFY(manager->mWaitSubmitList.isEmpty());
    const QString queued = QStringLiteral("submitUploadTaskToWait be called uploadTaskJson: ");
    const QString taken = QStringLiteral("submitUploadTask be called uploadTaskJson: ");
    QStringList submitted;
    for (const QString &line : log.lines()) {
        if (line.startsWith(taken))
            submitted << line.mid(taken.size()).section(QStringLiteral("  autoSumit:"), 0, 0);
        else if (line.startsWith(queued))
            QVERIFY2(line == queued + text(p1) || line == queued + text(p2), qPrintable(line));
    }
    QCOMPARE(submitted, expected);
}

// --- submission -------------------------------------------------------------------------------

void TstUploadManager::submission()
{
    manager->init();
    setSession(1, QString()); // appointed tasks are not started
    QJsonArray items;
    for (int i = 0; i < 10; ++i) {
        QJsonObject it = item(file(QStringLiteral("v%1.mp4").arg(i)));
        if (i == 3 || i == 9) {
            const QString id = it.value("id").toString();
            it.insert("isVASeparate", true);
            it.insert("children", QJsonArray{item(file(QStringLiteral("v%1_1.wav").arg(i)), id, true),
                                             item(file(QStringLiteral("v%1_2.wav").arg(i)), id, true), QJsonObject()});
        }
        items.append(it);
    }
    QJsonObject imported = items.at(1).toObject();
    imported.insert("source", "Import");
    imported.insert("tags", QJsonArray{QJsonObject{{"category", "tagPerson"}, {"key", "tagPerson"}, {"tags", QJsonArray{"a"}}}});
    items.replace(1, imported);
    QJsonObject xml = items.at(2).toObject();
    xml.insert("metadata", QJsonObject());
    xml.insert("metadataXml", "<meta a=\"1\"/>");
    items.replace(2, xml);

    LogCapture log;
    manager->submitUploadTask(page(items, 60));
    // Later, smaller pages store their own rows only: one file of the second
    // is gone and has no row.
    const QJsonObject w1 = item(file("w1.mp4"));
    const QJsonObject w2 = item(file("w2.mp4"));
    manager->submitUploadTaskToWait(page(QJsonArray{item(dir->path() + QStringLiteral("/gone.mp4")), w1}, 60));
    manager->submitUploadTaskToWait(page(QJsonArray{w2}, 60));
    manager->loopWaitSubmitTask();
    manager->loopWaitSubmitTask();
    QCOMPARE(db->rows("select count(*) from TSK_UPLOAD").first().first().toInt(), 16);
    for (const QJsonObject &w : {w1, w2}) {
        QCOMPARE(column(*db, w.value("id").toString(), "FILENAME").toString(), w.value("fileName").toString());
        QCOMPARE(column(*db, w.value("id").toString(), "FILEPATH").toString(), w.value("filePath").toString());
        QCOMPARE(column(*db, w.value("id").toString(), "RESOURCEID").toString(), w.value("resourceId").toString());
    }
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(60));
    QTRY_VERIFY_WITH_TIMEOUT(server.requests(kAppointment).size() >= 3, 15000);

    int batches = 0;
    for (const QString &line : log.lines()) {
        batches += line.startsWith("start addUploadTaskBatch: 9") ? 1 : 0;
        QVERIFY2(line != QLatin1String("addUploadTaskBatch result: false"), "every batch holds its own rows only");
    }
    QCOMPARE(batches, 3); // the last item's two children and the item itself

    const QString v3 = items.at(3).toObject().value("id").toString();
    const auto children = db->rows("select ID,ISVASEPARATE from TSK_UPLOAD where PARENTID=?", {v3});
    QCOMPARE(children.size(), 2);
    QCOMPARE(children.first().value(1).toInt(), 1);
    QCOMPARE(column(*db, imported.value("id").toString(), "TAGS").toString(), QString());
    QCOMPARE(column(*db, imported.value("id").toString(), "SOURCE").toString(), QStringLiteral("Import"));
    QCOMPARE(column(*db, v3, "SOURCE").toString(), QStringLiteral("Launcher"));
    QCOMPARE(column(*db, v3, "TAGS").toString(), QStringLiteral("{}"));
    QCOMPARE(column(*db, xml.value("id").toString(), "METADATAINFO").toString(), QStringLiteral("<meta a=\"1\"/>"));
    QCOMPARE(column(*db, v3, "METADATAINFO").toString(), QStringLiteral("{\"title\":\"t\"}"));
    QCOMPARE(db->rows("select distinct BATCHID from TSK_UPLOAD").size(), 16);
    QCOMPARE(column(*db, v3, "CREATEUSERID").toString(), kUser);
    QCOMPARE(column(*db, v3, "CHUNKSIZE").toLongLong(), launcher::computeChunkSize(1000));

    // One appointment for the page's ten top-level rows, none for children.
    const QJsonArray asked = server.requests(kAppointment);
    QCOMPARE(asked.size(), 3);
    QJsonArray tickets;
    for (const QJsonValue &v : asked) {
        if (bodyOf(v).value("ticketList").toArray().size() > tickets.size())
            tickets = bodyOf(v).value("ticketList").toArray();
    }
    QCOMPARE(tickets.size(), 10);
    for (const QJsonValue &t : tickets)
        QVERIFY(!t.toObject().value("fileId").toString().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(db->rows("select count(*) from TSK_UPLOAD where DESTFILEPATH='/production/upload'")
                                  .first().first().toInt(), 12, 15000);
}

void TstUploadManager::createRelativeFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("filePath");
    QTest::addColumn<QString>("newRoot");
    QTest::addColumn<QString>("expected");
    QTest::newRow("sub-folder") << "/Users/u/Desktop/shoot" << "/Users/u/Desktop/shoot/day1/a.mp4" << "" << "shoot\\day1";
    QTest::newRow("new root") << "/Users/u/Desktop/shoot" << "/Users/u/Desktop/shoot/day1/a.mp4" << "shoot(1)" << "shoot(1)\\day1";
    QTest::newRow("directly in folder") << "/Users/u/Desktop/shoot" << "/Users/u/Desktop/shoot/a.mp4" << "" << "shoot";
    QTest::newRow("folder under /") << "/shoot" << "/shoot/day1/a.mp4" << "" << "shoot\\day1";
    QTest::newRow("base repeated inside") << "/d/shoot" << "/d/shoot/d/shoot/a.mp4" << "" << "shoot\\d\\shoot";
    QTest::newRow("trailing slash") << "/Users/u/shoot/" << "/Users/u/shoot/x/a.mp4" << "" << "shoot\\x";
}

void TstUploadManager::createRelativeFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, filePath);
    QFETCH(QString, newRoot);
    QFETCH(QString, expected);
    QCOMPARE(UploadManager::createRelativeFolder(folder, filePath, newRoot), expected);
}

void TstUploadManager::convertTags_data()
{
    QTest::addColumn<QJsonArray>("tags");
    QTest::addColumn<QJsonObject>("expected");
    QJsonArray defaults;
    QJsonObject expectedDefaults;
    for (const char *group : {"tagPerson", "tagTime", "tagLocation", "tagOther"}) {
        defaults.append(QJsonObject{{"category", group}, {"key", group}, {"name", "n"}, {"tags", QJsonArray{QString(group) + "1"}}});
        expectedDefaults.insert(group, QJsonArray{QString(group) + "1"});
    }
    QTest::newRow("four defaults") << defaults << expectedDefaults;
    QTest::newRow("nested key")
        << QJsonArray{QJsonObject{{"category", "tagTime"}, {"key", "tagTime1"}, {"tags", QJsonArray{"morning"}}},
                      QJsonObject{{"category", "tagTime"}, {"key", "tagTime2"}, {"tags", QJsonArray{"noon"}}}, QJsonObject()}
        << QJsonObject{{"tagTime", QJsonObject{{"tagTime1", QJsonArray{"morning"}}, {"tagTime2", QJsonArray{"noon"}}}}};
    QTest::newRow("empty") << QJsonArray() << QJsonObject();
}

void TstUploadManager::convertTags()
{
    QFETCH(QJsonArray, tags);
    QFETCH(QJsonObject, expected);
    const QString text = UploadManager::convertTotargetTags(tags);
    QCOMPARE(QJsonDocument::fromJson(text.toUtf8()).object(), expected);
}

// --- appointment ----------------------------------------------------------------------------

void TstUploadManager::appointmentGroups()
{
    manager->init();
    setSession(1, QString());
    QJsonArray items;
    for (int i = 0; i < 10; ++i)
        items.append(item(file(QStringLiteral("clip%1.mp4").arg(i))));
    for (int i = 0; i < 3; ++i)
        items.append(item(file(QStringLiteral("sound%1.wav").arg(i))));
    items.append(item(file("UPPER.MP4")));
    items.append(item(file("README")));
    LogCapture log;
    manager->submitUploadTask(page(items, items.size()));
    // The order the requests were sent in; the server may see them in another.
    QStringList sent;
    for (const QString &line : log.lines()) {
        if (!line.startsWith(QLatin1String("appoinment request:")))
            continue;
        const QByteArray text = line.mid(20).toUtf8();
        const QJsonObject body = QJsonDocument::fromJson(text).object();
        // The body is the compact JSON text of its object, to the byte.
        QCOMPARE(text, QJsonDocument(body).toJson(QJsonDocument::Compact));
        sent << body.value("oriFileName").toString();
    }
    QCOMPARE(sent, (QStringList{".MP4", ".mp4", ".wav", "README"}));
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(kAppointment).size(), 4, 15000);
    QMap<QString, int> tickets;
    for (const QJsonValue &v : server.requests(kAppointment)) {
        const QJsonObject body = bodyOf(v);
        tickets.insert(body.value("oriFileName").toString(), body.value("ticketList").toArray().size());
        QCOMPARE(body.value("source").toString(), QStringLiteral("Launcher"));
        QCOMPARE(body.value("tenantId").toString(), kTenant);
        QCOMPARE(body.value("ticketList").toArray().first().toObject().value("sizeReserved").toDouble(), 1000.0);
    }
    QCOMPARE(tickets, (QMap<QString, int>{{".MP4", 1}, {".mp4", 10}, {".wav", 3}, {"README", 1}}));
    QTRY_COMPARE_WITH_TIMEOUT(db->rows("select count(*) from TSK_UPLOAD where DESTUNCPATH<>''").first().first().toInt(),
                              15, 15000);
}

void TstUploadManager::appointmentDomain_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("sentDomain");
    QTest::addColumn<QString>("sentFolder");
    QTest::newRow("public") << 0 << "f-news" << "" << "_PUBLIC_DOMAIN_" << "f-news";
    QTest::newRow("project") << 1 << "f-proj" << "d-proj" << "d-proj" << "f-proj";
    QTest::newRow("personal root") << 2 << "u1" << "" << "_PERSON_DOMAIN_" << "_PERSON_DOMAIN_";
    QTest::newRow("personal sub-folder") << 2 << "f-mine" << "" << "_PERSON_DOMAIN_" << "f-mine";
    QTest::newRow("asset library") << 4 << "f-asset" << "" << "LIBRARY_PUBLIC_DOMAIN_" << "f-asset";
}

void TstUploadManager::appointmentDomain()
{
    QFETCH(int, type);
    QFETCH(QString, folder);
    QFETCH(QString, domain);
    QFETCH(QString, sentDomain);
    QFETCH(QString, sentFolder);
    manager->init();
    setSession(1, QString());
    manager->submitUploadTask(page(QJsonArray{item(file("a.mp4"))}, 1, type, folder, domain));
    QTRY_VERIFY_WITH_TIMEOUT(!server.requests(kAppointment).isEmpty(), 15000);
    const QJsonArray asked = server.requests(kAppointment);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(bodyOf(asked.at(0)).value("domainId").toString(), sentDomain);
    QCOMPARE(bodyOf(asked.at(0)).value("folderId").toString(), sentFolder);
}

void TstUploadManager::appointmentFails_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::newRow("no share") << QJsonValue(QJsonObject{{"uncPath", ""}, {"path", "/p"}});
    QTest::newRow("oss without s3Path")
        << QJsonValue(QJsonObject{{"isOss", true}, {"s3Path", ""}, {"uncPath", "\\\\nas\\x"}, {"path", "/p"}});
    QTest::newRow("no object") << QJsonValue(QJsonArray{1, 2});
}

void TstUploadManager::appointmentFails()
{
    QFETCH(QJsonValue, answer);
    manager->init();
    if (answer.isObject())
        QVERIFY(server.setState({{"appointment", answer}}));
    else
        QVERIFY(server.addFault({{"path", kAppointment}, {"body", QString::fromUtf8(QJsonDocument(answer.toArray()).toJson())}}));
    QSignalSpy status(manager.get(), &UploadManager::statusChanged);
    const QJsonObject a = item(file("a.mp4"));
    const QJsonObject b = item(file("b.mp4"));
    manager->submitUploadTask(page(QJsonArray{a, b}, 2));
    QTRY_COMPARE_WITH_TIMEOUT(window->toasts, QStringList{QStringLiteral("预约空间失败")}, 15000);
    for (const QJsonObject &it : {a, b}) {
        QCOMPARE(statusOf(*db, it.value("id").toString()), 1);
        QCOMPARE(column(*db, it.value("id").toString(), "ERRORDESC").toString(), QStringLiteral("预约空间失败"));
    }
    QCOMPARE(status.count(), 0);
}

void TstUploadManager::appointmentUnanswered_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("endLine");
    QTest::newRow("time-out") << QJsonObject{{"path", kAppointment}, {"delayMs", 5000}} << "ReadUploadPath timeout!";
    QTest::newRow("error page") << QJsonObject{{"path", kAppointment}, {"status", 500},
                                                {"body", "<html><head><title>Error report</title></head></html>"},
                                                {"headers", QJsonObject{{"Content-Type", "text/html"}}}}
                                << "NetworkHelper reply error:";
    QTest::newRow("empty error") << QJsonObject{{"path", kAppointment}, {"status", 502}, {"body", ""}}
                                 << "NetworkHelper reply error:";
}

void TstUploadManager::appointmentUnanswered()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, endLine);
    NetworkHelper::setTimeoutCapForTests(500);
    manager->init();
    QVERIFY(server.addFault(fault));
    QSignalSpy status(manager.get(), &UploadManager::statusChanged);
    LogCapture log;
    const QJsonObject a = item(file("a.mp4"));
    manager->submitUploadTask(page(QJsonArray{a}, 1));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(endLine), 15000);
    // The row keeps waiting without destination for its next start.
    QCOMPARE(statusOf(*db, a.value("id").toString()), 2);
    QVERIFY(column(*db, a.value("id").toString(), "DESTFILEPATH").toString().isEmpty());
    QCOMPARE(status.count(), 0);
    QVERIFY(window->toasts.isEmpty());
    // Nothing is in flight for it any more: its next start asks again.
    QVERIFY(server.clearFaults());
    manager->startUpload(a.value("id").toString(), true);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(kAppointment).size(), 2, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(column(*db, a.value("id").toString(), "DESTFILEPATH").toString(),
                              QStringLiteral("/production/upload"), 15000);
}

// A page whose rows were not all stored asks the file what it holds: the
// appointment is for the stored rows as stored (here an earlier row with the
// same id, its own name and size), not for the page as it was handed over.
void TstUploadManager::appointmentOfPageNotStoredWhole()
{
    manager->init();
    setSession(1, QString());
    Row earlier;
    earlier.id = QStringLiteral("dup");
    earlier.dest.clear();
    earlier.filePath = file(QStringLiteral("earlier.wav"), 777);
    QVERIFY(insertRow(*db, earlier));
    QJsonObject first = item(file(QStringLiteral("first.mp4")));
    QJsonObject twin = item(file(QStringLiteral("twin.mp4")));
    twin.insert(QStringLiteral("id"), QStringLiteral("dup"));
    const QJsonObject last = item(file(QStringLiteral("last.mp4")));
    LogCapture log;
    manager->submitUploadTask(page(QJsonArray{first, twin, last}, 3));
    QVERIFY(log.contains(QStringLiteral("task database: statement failed: insert into TSK_UPLOAD")));
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(kAppointment).size(), 2, 15000);
    QMap<QString, QList<QPair<QString, double>>> tickets;
    for (const QJsonValue &v : server.requests(kAppointment)) {
        const QJsonObject body = bodyOf(v);
        for (const QJsonValue &t : body.value("ticketList").toArray())
            tickets[body.value("oriFileName").toString()]
                << qMakePair(t.toObject().value("fileId").toString(), t.toObject().value("sizeReserved").toDouble());
    }
    // The rows before the refused one were kept; the one after it was not
    // stored.
    const QString firstId = first.value("id").toString();
    QCOMPARE(tickets.value(".mp4"), (QList<QPair<QString, double>>{{firstId, 1000.0}}));
    QCOMPARE(tickets.value(".wav"), (QList<QPair<QString, double>>{{QStringLiteral("dup"), 777.0}}));
}

void TstUploadManager::appointmentRows_data()
{
    // SQL run on the file after the rows are stored; the rows the answer
    // writes and starts; the rows whose write is reported as failed.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QStringList>("refused");
    QTest::newRow("a deleted row") << "delete from TSK_UPLOAD where ID='two'" << QStringList{"one", "three"}
                                   << QStringList{};
    QTest::newRow("another user's row") << "update TSK_UPLOAD set CREATEUSERID='u-other' where ID='two'"
                                        << QStringList{"one", "three"} << QStringList{};
    QTest::newRow("one row refused")
        << "create trigger refuse before update of DESTUNCPATH on TSK_UPLOAD when old.ID='two' "
           "begin select raise(abort, 'row refused'); end"
        << QStringList{"one", "three"} << QStringList{"two"};
    QTest::newRow("a row failed in an earlier appointment")
        << "update TSK_UPLOAD set STATUS=1, ERRORDESC='预约空间失败' where ID='two'" << QStringList{"one", "two", "three"}
        << QStringList{};
    QTest::newRow("a row that moved on") << "update TSK_UPLOAD set STATUS=3 where ID='two'"
                                         << QStringList{"one", "three"} << QStringList{};
    QTest::newRow("the transaction undone")
        << "create trigger refuse before update of DESTUNCPATH on TSK_UPLOAD when old.ID='two' "
           "begin select raise(rollback, 'all undone'); end"
        << QStringList{} << QStringList{"one", "two", "three"};
}

void TstUploadManager::appointmentRows()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, written);
    QFETCH(QStringList, refused);
    manager->init();
    setSession(1, QString());
    for (const char *id : {"one", "two", "three"}) {
        Row r;
        r.id = id;
        r.dest.clear();
        r.filePath = file(id);
        QVERIFY(insertRow(*db, r));
    }
    QVERIFY(db->exec(setup));
    LogCapture log;
    manager->ReadFolderPathFinished(QJsonObject{{"taskId", "one,two,three"}, {"uncPath", "\\\\nas\\m"},
                                                {"path", "/m/p"}, {"relativePath", "p"}, {"storageType", 3}});
    for (const char *id : {"one", "two", "three"}) {
        const bool isWritten = written.contains(QLatin1String(id));
        QCOMPARE(column(*db, id, "DESTFILEPATH").toString(), isWritten ? QStringLiteral("/m/p") : QString());
        QCOMPARE(column(*db, id, "STORAGETYPE").toInt(), isWritten ? 3 : 0);
        if (isWritten)
            QCOMPARE(statusOf(*db, id), 2);
        QCOMPARE(log.contains(QStringLiteral("ReadFolderPathFinished update path to db fail: ") + id),
                 refused.contains(QLatin1String(id)));
    }
    if (!refused.isEmpty())
        QVERIFY(log.contains(QStringLiteral("task database: statement failed: update TSK_UPLOAD")));
    // A row not written is not started: it keeps waiting for its next start.
    for (const QString &id : qAsConst(refused))
        QCOMPARE(statusOf(*db, id), 2);
    QCOMPARE(manager->mTaskList.size(), written.size());
    // No token in these tests: each written row reached the admission. The
    // rows refused are told once, with the answer.
    QCOMPARE(window->toasts.size(), written.size() + (refused.isEmpty() ? 0 : 1));
    if (!refused.isEmpty())
        QCOMPARE(window->toasts.first(), QStringLiteral("任务数据库暂时无法写入,【%1】个上传任务的存储位置未能保存,"
                                                       "任务未作改动,将在稍后开始时重新预约")
                                             .arg(refused.size()));
}

// An answer that comes after its rows moved on (finished, running, paused,
// failed in their upload, or appointed by an earlier answer) changes none of
// them; only the rows still waiting for a destination take the answer, and
// only they are started.
void TstUploadManager::lateAnswersLeaveRowsThatMovedOn_data()
{
    QTest::addColumn<bool>("appointed"); // the answer names a destination
    QTest::newRow("destination") << true;
    QTest::newRow("no destination") << false;
}

void TstUploadManager::lateAnswersLeaveRowsThatMovedOn()
{
    QFETCH(bool, appointed);
    manager->init();
    setSession(1, QString()); // a started row stops at its admission
    const struct { const char *id; int status; bool dest; } rows[] = {
        {"finished", 6, true}, {"running", 4, true}, {"paused", 3, false}, {"appointed", 2, true},
        {"uploadFailed", 1, true}, {"waiting", 2, false}, {"appointmentFailed", 1, false},
    };
    QMap<QString, QString> before;
    const QString snapshot = QStringLiteral("STATUS||':'||ifnull(DESTFILEPATH,'')||':'||ifnull(ERRORDESC,'')");
    for (const auto &row : rows) {
        Row r = fileRow(row.id, QString(row.id) + ".mp4");
        r.status = row.status;
        if (!row.dest)
            r.dest.clear();
        QVERIFY(insertRow(*db, r));
        before.insert(row.id, column(*db, row.id, snapshot).toString());
    }
    QStringList ids;
    for (const auto &row : rows)
        ids << row.id;
    manager->ReadFolderPathFinished(QJsonObject{{"taskId", ids.join(',')},
                                                {"uncPath", appointed ? "\\\\nas\\m" : ""},
                                                {"path", "/m/p"}, {"relativePath", "p"}});
    const QStringList waiting{"waiting", "appointmentFailed"};
    for (const auto &row : rows) {
        if (!waiting.contains(QLatin1String(row.id))) {
            QCOMPARE(column(*db, row.id, snapshot).toString(), before.value(row.id));
        } else if (appointed) {
            QCOMPARE(statusOf(*db, row.id), 2);
            QCOMPARE(column(*db, row.id, "DESTFILEPATH").toString(), QStringLiteral("/m/p"));
        } else {
            QCOMPARE(statusOf(*db, row.id), 1);
            QCOMPARE(column(*db, row.id, "ERRORDESC").toString(), QStringLiteral("预约空间失败"));
        }
    }
    QStringList loaded;
    for (const UPLOAD_TASK *task : qAsConst(manager->mTaskList))
        loaded << task->id;
    QCOMPARE(loaded, appointed ? waiting : QStringList());
}

// --- completion -------------------------------------------------------------------------------

void TstUploadManager::retriesUntilLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("attempts");
    QTest::newRow("limit 3") << 3 << 5;
    QTest::newRow("limit 0") << 0 << 2;
}

void TstUploadManager::retriesUntilLimit()
{
    QFETCH(int, limit);
    QFETCH(int, attempts);
    launcher::retryUploadMaxCount = limit;
    QVERIFY(server.addFault({{"path", kAddFile}, {"status", 500}, {"body", "{\"success\":false}"}}));
    manager->init();
    const Row r = fileRow("failing", "failing.mp4");
    QVERIFY(insertRow(*db, r));
    manager->startUpload(r.id);
    QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 30000);
    QCOMPARE(server.requests(kAddFile).size(), attempts);
    QCOMPARE(statusOf(*db, r.id), 1);
    QCOMPARE(window->toasts.size(), 1);
    QVERIFY(!column(*db, r.id, "FINISHED").toString().isEmpty());
}

void TstUploadManager::ingestMessages()
{
    IngestListener listener;
    QVERIFY(listener.listen());
    UploadManager::setIngestPortForTests(listener.port());
    QVERIFY(server.addFault({{"path", kAddFile}, {"status", 500}, {"count", 1}}));
    manager->init();
    Row r = fileRow("ingested", "ingested.mp4");
    r.source = QStringLiteral("Import");
    QVERIFY(insertRow(*db, r));
    manager->startUpload(r.id);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, r.id), 6, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(listener.closed, 2, 15000);
    QCOMPARE(listener.messages.at(0), expectedIngest(r.id, 11));
    QCOMPARE(listener.messages.at(1), expectedIngest(r.id, 6));
}

void TstUploadManager::ingestTwoTogether()
{
    IngestListener listener;
    QVERIFY(listener.listen());
    UploadManager::setIngestPortForTests(listener.port());
    // The ingest tool's rows count where its lists are offered; a source
    // that no list shows ("import") counts nowhere.
    UploadManager::setExchangeOfferedForTests(1);
    manager->init();
    QVERIFY(!loadedTask("imp1", UPLOAD_STATUS_SUCCESS, "Import").isEmpty());
    QVERIFY(!loadedTask("imp2", UPLOAD_STATUS_SUCCESS, "Import").isEmpty());
    QVERIFY(!loadedTask("imp3", UPLOAD_STATUS_SUCCESS, "import").isEmpty());
    manager->uploadFinishedSlot("imp1");
    manager->uploadFinishedSlot("imp2");
    manager->uploadFinishedSlot("imp3");
    QTRY_COMPARE_WITH_TIMEOUT(listener.closed, 2, 15000);
    QStringList received;
    for (const QByteArray &m : listener.messages)
        received << QString::fromUtf8(m);
    received.sort();
    QCOMPARE(received, (QStringList{QString::fromUtf8(expectedIngest("imp1", 6)),
                                    QString::fromUtf8(expectedIngest("imp2", 6))}));
    QCOMPARE(manager->mFinishedCount, qint64(2));
}

// The outcomes the manager settles without a worker: a worker ending with the
// task still running, a pause, a task waiting for its slot.
void TstUploadManager::completionStates()
{
    QVERIFY(server.addFault({{"path", kResourceGet}, {"hang", true}}));
    manager->init();
    QVERIFY(!loadedTask("still", UPLOAD_STATUS_RUNNING).isEmpty());
    QVERIFY(!loadedTask("paused", UPLOAD_STATUS_PAUSE).isEmpty());
    QVERIFY(!loadedTask("waiting", UPLOAD_STATUS_STOP).isEmpty());
    const qint64 total = manager->mTotalNeedToUpCount;
    manager->uploadFinishedSlot("still");
    QCOMPARE(manager->mTaskList.size(), 3);
    QCOMPARE(manager->mTaskList.first()->retryCount, 0);
    QVERIFY(column(*db, "still", "FINISHED").toString().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, "still"), 4, 15000); // taken again by a new worker
    manager->uploadFinishedSlot("paused");
    QCOMPARE(statusOf(*db, "paused"), 3);
    QVERIFY(!column(*db, "paused", "FINISHED").toString().isEmpty());
    manager->uploadFinishedSlot("waiting");
    QCOMPARE(statusOf(*db, "waiting"), 2);
    QCOMPARE(manager->mTaskList.size(), 1);
    QCOMPARE(manager->mTotalNeedToUpCount, total);
}

void TstUploadManager::separatedParentEndToEnd()
{
    manager->init();
    manager->taskInUploadRunning(true);
    Row parent;
    parent.id = QStringLiteral("vid");
    parent.separated = true;
    parent.filePath = file("vid.mp4", 300000, 7);
    QVERIFY(insertRow(*db, parent));
    QStringList files{parent.filePath};
    for (int i = 1; i <= 2; ++i) {
        Row child;
        child.id = QStringLiteral("vid-a%1").arg(i);
        child.parentId = parent.id;
        child.separated = true;
        child.filePath = file(child.id + ".wav", 100000 * i, 7 + i);
        files << child.filePath;
        QVERIFY(insertRow(*db, child));
    }
    QSignalSpy percent(manager.get(), &UploadManager::percentSign);
    manager->startUpload(parent.id);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, parent.id), 6, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 15000);
    for (const QString &id : {QStringLiteral("vid-a1"), QStringLiteral("vid-a2")}) {
        QCOMPARE(statusOf(*db, id), 6);
        QCOMPARE(sha256Of(uploadRecordOf(server, id).value("dataPath").toString()), sha256Of(files.at(id.right(1).toInt())));
    }
    QCOMPARE(column(*db, parent.id, "TOTALUPLOADEDSIZE").toLongLong(), 600000);
    QVERIFY(!percent.isEmpty());
    for (const auto &signal : percent)
        QCOMPARE(signal.at(0).toString(), parent.id); // children's own ticks are not shown
    QCOMPARE(percent.last().at(1).toString(), QStringLiteral("100"));
}

void TstUploadManager::inactiveWindowDefersRefresh()
{
    manager->init();
    launcher::maxUploadTaskCount = 2;
    BaseSlotsClass::setActiveWindowForTests(0);
    QVERIFY(!loadedTask("p1", UPLOAD_STATUS_PAUSE).isEmpty());
    QVERIFY(!loadedTask("p2", UPLOAD_STATUS_PAUSE).isEmpty());
    QVERIFY(!loadedTask("done", UPLOAD_STATUS_SUCCESS).isEmpty());
    QVERIFY(db->exec("update TSK_UPLOAD set STATUS=3 where ID in ('p1','p2')"));
    session->recordCurrentNavPath(QStringLiteral("abc\\news"));
    QSignalSpy refresh(manager.get(), &UploadManager::refresh);
    QSignalSpy counts(manager.get(), &UploadManager::notifyTaskCount);
    manager->uploadFinishedSlot("done");
    QVERIFY(manager->mNeedRefresh);
    QCOMPARE(refresh.count(), 0);
    QCOMPARE(counts.count(), 0);
    manager->mainWindowFocused();
    QCOMPARE(counts.count(), 1);
    // With the running page shown the focus refreshes the page instead.
    manager->taskInUploadRunning(true);
    manager->mainWindowInForeground();
    QCOMPARE(refresh.count(), 1);
}

// A separated video fails until its retries run out (the final failure is
// written into its audio rows too); once the server works again, the user's
// retry uploads what is missing and registers the video with all its files.
// A child that was sent whole before counts as complete and is not sent again.
void TstUploadManager::separatedRetryAfterRetriesRanOut_data()
{
    QTest::addColumn<bool>("firstChildSent");
    QTest::newRow("every file refused") << false;
    QTest::newRow("second audio file refused") << true;
}

void TstUploadManager::separatedRetryAfterRetriesRanOut()
{
    QFETCH(bool, firstChildSent);
    launcher::retryUploadMaxCount = 0;
    manager->init();
    Row parent;
    parent.id = QStringLiteral("sv");
    parent.separated = true;
    parent.filePath = file("sv.mp4", 300000, 3);
    QVERIFY(insertRow(*db, parent));
    QStringList paths{parent.filePath};
    for (int i = 1; i <= 2; ++i) {
        Row child;
        child.id = QStringLiteral("sv-a%1").arg(i);
        child.parentId = parent.id;
        child.separated = true;
        child.filePath = file(child.id + ".wav", 100000 * i, 3 + quint32(i));
        paths << child.filePath;
        QVERIFY(insertRow(*db, child));
    }
    if (firstChildSent)
        QVERIFY(server.setState({{"pluploadRefusals", QJsonObject{{"sv-a2", "refused"}}}}));
    else
        QVERIFY(server.addFault({{"path", kAddFile}, {"status", 500}, {"body", "{\"code\":1,\"msg\":\"down\"}"}}));
    manager->startUpload(parent.id);
    QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 30000);
    QCOMPARE(window->toasts.size(), 1);
    QCOMPARE(window->toasts.first(), QStringLiteral("文件sv-a2.wav上传失败"));
    for (const char *id : {"sv", "sv-a1", "sv-a2"})
        QCOMPARE(statusOf(*db, id), 1);

    QVERIFY(server.clearFaults());
    QVERIFY(server.setState({{"pluploadRefusals", QJsonObject()}}));
    auto addsOf = [this](const QString &fileId) {
        int n = 0;
        for (const QJsonValue &v : server.requests(kAddFile))
            n += partValue(multipartParts(recordedBody(v.toObject())), "fileId") == fileId.toUtf8() ? 1 : 0;
        return n;
    };
    const int firstChildAdds = addsOf(QStringLiteral("sv-a1"));
    manager->retry();
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, parent.id), 6, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 15000);
    for (const char *id : {"sv-a1", "sv-a2"})
        QCOMPARE(statusOf(*db, id), 6);
    QCOMPARE(window->toasts.size(), 1);
    const QJsonArray registered = registrationsOf(server);
    QCOMPARE(registered.size(), 1);
    QCOMPARE(registered.at(0).toObject().value("fileIds").toArray(), (QJsonArray{"sv", "sv-a1", "sv-a2"}));
    for (int i = 0; i < 3; ++i) {
        const QString id = i == 0 ? parent.id : QStringLiteral("sv-a%1").arg(i);
        QCOMPARE(sha256Of(uploadRecordOf(server, id).value("dataPath").toString()), sha256Of(paths.at(i)));
    }
    // The complete child was not registered with the upload service again.
    if (firstChildSent)
        QCOMPARE(addsOf(QStringLiteral("sv-a1")), firstChildAdds);
    QCOMPARE(manager->mFinishedCount, qint64(1));
}

// A file cut short while its first chunks are on their way: the attempt fails
// without registering anything, and the next one uploads the file as it is
// then, from its first chunk, under a new registration of the file; the row
// ends finished with the size that was uploaded and no error text.
void TstUploadManager::shrinkingFileUploadsAgainFromTheStart()
{
    manager->init();
    Row r;
    r.id = QStringLiteral("shrinks");
    r.filePath = file("shrinks.mp4", 20 * MiB, 9);
    QVERIFY(insertRow(*db, r));
    // The first chunk is held by the service a while after it arrived whole.
    QVERIFY(server.addFault({{"path", kUpload2}, {"delayMs", 1500}, {"count", 1}}));
    manager->startUpload(r.id);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(kUpload2).size(), 1, 30000);
    QVERIFY(QFile(r.filePath).resize(5000000));
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, r.id), 6, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 15000);
    QCOMPARE(column(*db, r.id, "FILESIZE").toLongLong(), qint64(5000000));
    QCOMPARE(column(*db, r.id, "UPLOADEDSIZE").toLongLong(), qint64(5000000));
    QCOMPARE(column(*db, r.id, "ERRORDESC").toString(), QString());
    const QJsonArray adds = server.requests(kAddFile);
    QCOMPARE(adds.size(), 2);
    QCOMPARE(partValue(multipartParts(recordedBody(adds.at(0).toObject())), "fileSize"), QByteArray("20971520"));
    QCOMPARE(partValue(multipartParts(recordedBody(adds.at(1).toObject())), "fileSize"), QByteArray("5000000"));
    // The first attempt sent its first chunk only; the second the whole file
    // from chunk 0.
    const QList<int> chunks = sentChunks(server);
    QCOMPARE(chunks.first(), 0);
    QCOMPARE(chunks.mid(1), (QList<int>{0}));
    const QJsonArray registered = registrationsOf(server);
    QCOMPARE(registered.size(), 1);
    const QJsonObject entry = registered.at(0).toObject().value("resource").toObject().value("files").toArray()
                                  .at(0).toObject();
    QCOMPARE(entry.value("fileSize").toVariant().toLongLong(), qint64(5000000));
    QCOMPARE(sha256Of(uploadRecordOf(server, r.id).value("dataPath").toString()), sha256Of(r.filePath));
    QCOMPARE(manager->mFinishedCount, qint64(1));
}

// The resource checks the workers sent for each task, by task id (the rows'
// resource ids are "res-" and the id).
static QHash<QString, int> resourceChecksByTask(FakeServerProcess &server)
{
    QHash<QString, int> checks;
    for (const QJsonValue &r : server.requests(kResourceGet)) {
        for (const QJsonValue &id : bodyOf(r).value("idList").toArray())
            ++checks[id.toString().mid(4)];
    }
    return checks;
}

void TstUploadManager::endsNotStoredRunOnce_data()
{
    QTest::addColumn<bool>("chunksRefused");
    QTest::addColumn<int>("slotCount");
    QTest::addColumn<int>("endStatus");
    // The one task whose row is refused for itself (a trigger on it).
    QTest::addColumn<QString>("refusedForGood");
    QTest::newRow("refused chunks, 2 slots") << true << 2 << int(UPLOAD_STATUS_ERROR) << QString();
    QTest::newRow("uploaded, 2 slots") << false << 2 << int(UPLOAD_STATUS_SUCCESS) << QString();
    QTest::newRow("uploaded, 1 slot") << false << 1 << int(UPLOAD_STATUS_SUCCESS) << QString();
    QTest::newRow("uploaded, one row refused for good") << false << 2 << int(UPLOAD_STATUS_SUCCESS)
                                                        << QStringLiteral("e2");
}

// The task database's disk refuses every write while the running uploads
// end: each ends once (a failure is not tried again, as a new attempt could
// not be stored either), none runs again from its row, the task waiting
// behind them does not start, the counts never fall below zero; a row
// refused for itself meanwhile is given up once, at the first flush. Once
// the file takes writes again every other end reaches its row and the
// waiting task runs, without a user action.
void TstUploadManager::endsNotStoredRunOnce()
{
    QFETCH(bool, chunksRefused);
    QFETCH(int, slotCount);
    QFETCH(int, endStatus);
    QFETCH(QString, refusedForGood);
    WarningCounter givenUp(QStringLiteral("upload task %1 was refused").arg(refusedForGood));
    keptends::setFlushIntervalMsForTests(200);
    launcher::maxUploadTaskCount = slotCount;
    launcher::retryUploadMaxCount = 1;
    // The first tasks' chunks are held until the refusal is in place, so it
    // begins while they are in flight however slow the machine.
    QJsonObject held{{"path", kUpload2}, {"hold", true}, {"count", slotCount}};
    if (chunksRefused) {
        held.insert("status", 500);
        held.insert("body", "{\"success\":false}");
        QVERIFY(server.addFault(held));
        QVERIFY(server.addFault({{"path", kUpload2}, {"status", 500}, {"body", "{\"success\":false}"}, {"delayMs", 400}}));
    } else {
        QVERIFY(server.addFault(held));
    }
    const QStringList ids{"e1", "e2", "e3"};
    for (int i = 0; i < ids.size(); ++i) {
        Row r = fileRow(ids.at(i), ids.at(i) + ".mp4");
        r.priority = ids.size() - i;
        QVERIFY(insertRow(*db, r));
    }
    manager->taskInUploadRunning(true);
    QHash<QString, int> ends;
    qint64 lowestTotal = 0;
    int lowestRunning = 0;
    const auto sample = [&] {
        lowestTotal = qMin(lowestTotal, manager->mTotalNeedToUpCount);
        lowestRunning = qMin(lowestRunning, manager->getRunningTaskCount());
    };
    connect(manager.get(), &UploadManager::statusChanged, this, [&](const QString &id, int status) {
        if (status == endStatus)
            ++ends[id];
        sample();
    });
    connect(manager.get(), &UploadManager::notifyTaskCount, this, sample);
    connect(manager.get(), &UploadManager::refresh, this, sample);
    manager->init();
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(3));
    const QStringList started = ids.mid(0, slotCount);
    QVERIFY(server.waitForRequests(kUpload2, slotCount, 15000));
    QCOMPARE(server.requests(kUpload2).size(), slotCount);
    QVERIFY(ends.isEmpty());
    for (const QString &id : started)
        QCOMPARE(statusOf(*db, id), int(UPLOAD_STATUS_RUNNING));
    // The disk refuses every write from here on; one row is also refused for
    // itself.
    if (!refusedForGood.isEmpty())
        QVERIFY(db->exec(QStringLiteral("create trigger refuse before update on TSK_UPLOAD when old.ID='%1' "
                                        "begin select raise(abort, 'refused'); end")
                             .arg(refusedForGood)));
    QVERIFY(refuseAllWrites());
    QVERIFY(server.releaseHeld());
    const auto startedEnded = [&] {
        for (const QString &id : started) {
            if (ends.value(id) < 1)
                return false;
        }
        return manager->getRunningTaskCount() == 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(startedEnded(), 60000);
    // A few flushes while the rows refuse: nothing runs again, nothing new
    // starts.
    const qint64 ops = TaskDbWriteFaults::writeOperations();
    QTRY_VERIFY_WITH_TIMEOUT(TaskDbWriteFaults::writeOperations() >= ops + 3, 15000);
    QHash<QString, int> checks = resourceChecksByTask(server);
    for (const QString &id : ids)
        QCOMPARE(checks.value(id), started.contains(id) ? 1 : 0);
    for (const QString &id : ids)
        QCOMPARE(statusOf(*db, id), int(started.contains(id) ? UPLOAD_STATUS_RUNNING : UPLOAD_STATUS_STOP));

    if (!refusedForGood.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(givenUp.seen(), 1, 15000);
    TaskDbWriteFaults::takeWritesForTests();
    for (const QString &id : ids) {
        if (id == refusedForGood)
            continue;
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, id), endStatus, 15000);
        QVERIFY(!column(*db, id, "FINISHED").toString().isEmpty());
    }
    QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 15000);
    if (!refusedForGood.isEmpty()) {
        QCOMPARE(givenUp.seen(), 1);
        QCOMPARE(statusOf(*db, refusedForGood), int(UPLOAD_STATUS_RUNNING));
        // Not taken from its stale row, also when asked to.
        manager->startUpload(refusedForGood);
        manager->startStopTasks(QString());
        QVERIFY(manager->mTaskList.isEmpty());
        QCOMPARE(queueLength(), 0);
    }
    // Each ran once: the waiting one only once the rows took changes, a
    // failure tried again then (its attempt stored) as often as allowed.
    checks = resourceChecksByTask(server);
    for (const QString &id : ids) {
        const int attempts = chunksRefused && !started.contains(id) ? launcher::retryUploadMaxCount + 2 : 1;
        QCOMPARE(checks.value(id), attempts);
    }
    QHash<QString, int> registrations;
    for (const QJsonValue &r : registrationsOf(server))
        ++registrations[r.toObject().value("id").toString().mid(4)];
    for (const QString &id : ids)
        QCOMPARE(registrations.value(id), endStatus == UPLOAD_STATUS_SUCCESS ? 1 : 0);
    const bool succeeded = endStatus == UPLOAD_STATUS_SUCCESS;
    const qint64 finished = succeeded ? 3 - (refusedForGood.isEmpty() ? 0 : 1) : 0;
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(3) - finished);
    QCOMPARE(manager->mFinishedCount, finished);
    QCOMPARE(lowestTotal, qint64(0));
    QCOMPARE(lowestRunning, 0);
}

// A task whose end (a success) is kept while the file refuses writes is
// deleted, or a list cleared, once the rows take changes again. Deleted, or
// with the finished list where it is shown, it goes with its row, the flush
// does not write it back and no scheduling pass starts it again; the running
// list's clear, which it is not in, stores its end and leaves it.
void TstUploadManager::deletedKeptEndStaysDeleted_data()
{
    QTest::addColumn<QString>("clearedStatus");
    QTest::addColumn<bool>("stays");
    QTest::newRow("deleted") << QString() << false;
    QTest::newRow("finished list cleared") << QStringLiteral("6") << false;
    QTest::newRow("running list cleared") << QStringLiteral("1,2,3,4,5") << true;
}

void TstUploadManager::deletedKeptEndStaysDeleted()
{
    QFETCH(QString, clearedStatus);
    QFETCH(bool, stays);
    keptends::setFlushIntervalMsForTests(60000);
    Row r = fileRow("d0", "d0.mp4");
    r.status = UPLOAD_STATUS_PAUSE;
    QVERIFY(insertRow(*db, r));
    manager->init();
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(1));
    // Started before the spell; ends in it.
    QVERIFY(db->exec("update TSK_UPLOAD set STATUS=4 where ID='d0'"));
    UPLOAD_TASK *task = launcher::DB->createUploadTaskById(kTenant, kUser, "d0");
    QVERIFY(task);
    task->status = UPLOAD_STATUS_SUCCESS;
    manager->mTaskList << task;
    QVERIFY(refuseAllWrites());
    manager->uploadFinishedSlot("d0");
    QCOMPARE(manager->mKeptEnds.size(), 1);
    TaskDbWriteFaults::takeWritesForTests();
    if (clearedStatus.isEmpty())
        manager->deleteUploadTask("d0", true);
    else
        manager->clearUploadTaskByStatus(clearedStatus, QString());
    const int row = stays ? int(UPLOAD_STATUS_SUCCESS) : -1;
    QCOMPARE(statusOf(*db, "d0"), row);
    QCOMPARE(manager->mKeptEnds.size(), 0);
    QVERIFY(manager->mTaskList.isEmpty());
    manager->flushKeptEnds();
    manager->startStopTasks(QString());
    QCOMPARE(statusOf(*db, "d0"), row);
    QVERIFY(manager->mTaskList.isEmpty());
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(0));
    QCOMPARE(manager->mFinishedCount, qint64(stays ? 1 : 0));
    QCOMPARE(manager->loadUploadFinishedList(QString()).size(), stays ? 1 : 0);
    QVERIFY(window->toasts.isEmpty());
}

void TstUploadManager::pageRefusedAtCommit_data()
{
    QTest::addColumn<bool>("firstPageRefused");
    QTest::newRow("first page refused") << true;
    QTest::newRow("waiting page refused") << false;
}

// An import page whose batch a full disk refuses at its COMMIT: none of its
// rows is stored, the count that the import's total raised falls by them (it
// follows the stored rows), and the user is told at once which part of the
// import is lost; nothing of the page waits to be written later.
void TstUploadManager::pageRefusedAtCommit()
{
    QFETCH(bool, firstPageRefused);
    manager->init();
    setSession(1, QString()); // appointed tasks are not started
    const QString path = db->rows("select file from pragma_database_list where name='main'").value(0).value(0).toString();
    const auto refuseNextWrite = [&] {
        return TaskDbWriteFaults::refuseWritesForTests(path, TaskDbWriteFaults::writeOperations() + 1,
                                                       TaskDbWriteFaults::Refusal::DiskFull, 1);
    };
    const QJsonArray first{item(file("p1.mp4")), item(file("p2.mp4"))};
    const QJsonArray waiting{item(file("p3.mp4")), item(file("p4.mp4")), item(file("p5.mp4"))};
    if (firstPageRefused)
        QVERIFY(refuseNextWrite());
    manager->submitUploadTask(page(first, 5));
    manager->submitUploadTaskToWait(page(waiting, 5));
    if (!firstPageRefused)
        QVERIFY(refuseNextWrite());
    manager->loopWaitSubmitTask();
    QVERIFY(TaskDbWriteFaults::refusedWritesForTests() > 0);
    TaskDbWriteFaults::takeWritesForTests();
    const int lost = firstPageRefused ? first.size() : waiting.size();
    QCOMPARE(db->rows("select count(*) from TSK_UPLOAD").first().first().toInt(), 5 - lost);
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(5 - lost));
    QCOMPARE(window->toasts,
             QStringList{QStringLiteral("导入的【%1】个文件未能存入任务数据库,不会上传,请稍后重新导入这些文件").arg(lost)});
    QVERIFY(!manager->mKeptEndTimer.isActive());
    manager->flushKeptEnds();
    QCOMPARE(db->rows("select count(*) from TSK_UPLOAD").first().first().toInt(), 5 - lost);
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(5 - lost));
}

void TstUploadManager::refusedImportWaitsForWrites_data()
{
    // The write operation, counted after the login's, from which the task
    // database refuses every write.
    QTest::addColumn<int>("firstRefused");
    QTest::newRow("the page's rows") << 1;
    QTest::newRow("the appointment's destinations") << 2;
}

// The task database takes no writes (a full disk) from the import page's
// rows, or from the destinations its appointment brings, on: nothing is
// counted that is not stored. Refused rows are not stored later (the user is
// told at once); rows whose destinations were refused ask again once writes
// come back, and each file is uploaded and registered once, without a user
// action.
void TstUploadManager::refusedImportWaitsForWrites()
{
    QFETCH(int, firstRefused);
    keptends::setFlushIntervalMsForTests(100);
    launcher::maxUploadTaskCount = 2;
    manager->init();
    qint64 lowest = 0;
    connect(manager.get(), &UploadManager::notifyTaskCount, this,
            [&lowest](long running, long) { lowest = qMin<qint64>(lowest, running); });
    const QString path = QSqlDatabase::database(QSqlDatabase::defaultConnection, false).databaseName();
    const qint64 base = TaskDbWriteFaults::writeOperations();
    QVERIFY(TaskDbWriteFaults::refuseWritesForTests(path, base + firstRefused, TaskDbWriteFaults::Refusal::DiskFull));
    QJsonArray items;
    QStringList ids;
    for (const char *name : {"a.mp4", "b.mp4"}) {
        const QJsonObject it = item(file(QLatin1String(name)));
        items << it;
        ids << it.value(QLatin1String("id")).toString();
    }
    manager->submitUploadTask(page(items, items.size()));
    // Two of the scheduler's tries refused after the first refusal.
    if (firstRefused == 2)
        QTRY_VERIFY_WITH_TIMEOUT(TaskDbWriteFaults::writeOperations() >= base + firstRefused + 2, 5000);
    if (firstRefused == 1) {
        QCOMPARE(db->rows(QStringLiteral("select ID from TSK_UPLOAD")).size(), 0);
        QCOMPARE(manager->mTotalNeedToUpCount, qint64(0));
    } else {
        for (const QString &id : qAsConst(ids)) {
            QCOMPARE(statusOf(*db, id), int(UPLOAD_STATUS_STOP));
            QCOMPARE(column(*db, id, "DESTUNCPATH").toString(), QString());
        }
        QCOMPARE(manager->mTotalNeedToUpCount, qint64(2));
    }
    QCOMPARE(server.requests(kAddFile).size(), 0);
    TaskDbWriteFaults::takeWritesForTests();
    if (firstRefused == 1) {
        manager->flushKeptEnds();
        QCOMPARE(db->rows(QStringLiteral("select ID from TSK_UPLOAD")).size(), 0);
        QCOMPARE(manager->mTotalNeedToUpCount, qint64(0));
        QCOMPARE(window->toasts.size(), 1);
        QCOMPARE(lowest, qint64(0));
        return;
    }
    for (const QString &id : qAsConst(ids))
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, id), int(UPLOAD_STATUS_SUCCESS), 15000);
    QTRY_VERIFY(manager->mTaskList.isEmpty());
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(0));
    QCOMPARE(manager->mFinishedCount, qint64(2));
    QCOMPARE(lowest, qint64(0));
    QCOMPARE(server.requests(kAddFile).size(), 2);
    QCOMPARE(registrationsOf(server).size(), 2);
}

// The end of u0 is kept in a spell of refused writes; u1's end is written in
// a pause of the spell; then the whole file refuses again for many flushes.
// Nothing is given up while nothing at all is written: once the file takes
// writes again, u0's end reaches its row.
void TstUploadManager::wholeFileRefusalsGiveNothingUp()
{
    manager->init();
    keptends::setFlushIntervalMsForTests(50);
    WarningCounter givenUp(QStringLiteral("upload task u0 was refused"));
    QVERIFY(refuseAllWrites());
    failureEnds("u0");
    QCOMPARE(manager->mKeptEnds.size(), 1);
    // The user's start of the kept task is answered, and changes nothing.
    window->toasts.clear();
    manager->startUpload(QStringLiteral("u0"), true);
    QCOMPARE(window->toasts, QStringList{keptends::heldTaskNotStartedText()});
    QCOMPARE(manager->mKeptEnds.size(), 1);
    TaskDbWriteFaults::takeWritesForTests();
    failureEnds("u1");
    QCOMPARE(statusOf(*db, "u1"), int(UPLOAD_STATUS_ERROR));
    QVERIFY(refuseAllWrites());
    // Each flush is one write operation (its one kept row).
    const qint64 from = TaskDbWriteFaults::writeOperations();
    const int flushes = 10;
    QTRY_VERIFY_WITH_TIMEOUT(TaskDbWriteFaults::writeOperations() >= from + flushes, 15000);
    QCOMPARE(givenUp.seen(), 0);
    QCOMPARE(manager->mKeptEnds.size(), 1);
    QCOMPARE(statusOf(*db, "u0"), int(UPLOAD_STATUS_RUNNING));
    TaskDbWriteFaults::takeWritesForTests();
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, "u0"), int(UPLOAD_STATUS_ERROR), 15000);
    QCOMPARE(column(*db, "u0", "ERRORDESC").toString(), QStringLiteral("failed u0"));
    QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 15000);
    QCOMPARE(givenUp.seen(), 0);
}

// An upload's end kept in a spell of refused writes is lost with the logout.
// Its start was stored: at the user's next login its row says it ran, and the
// task resumes from it (as after a new start of the client), without a
// second upload or registration.
void TstUploadManager::endLostAtLogoutRunsAgainAtTheNextLogin()
{
    keptends::setFlushIntervalMsForTests(100);
    QVERIFY(server.addFault({{"path", kUpload2}, {"delayMs", 600}, {"count", 1}}));
    QVERIFY(insertRow(*db, fileRow("l0", "l0.mp4")));
    manager->init();
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(kUpload2).size(), 1, 15000);
    QVERIFY(refuseAllWrites());
    QTRY_COMPARE_WITH_TIMEOUT(manager->mKeptEnds.size(), 1, 30000);
    QCOMPARE(statusOf(*db, "l0"), int(UPLOAD_STATUS_RUNNING));
    {
        WarningCounter lost(QStringLiteral("upload task l0 could not be stored before the logout"));
        manager->logout();
        QCOMPARE(lost.seen(), 1);
    }
    TaskDbWriteFaults::takeWritesForTests();
    QVERIFY(manager->stopAndJoinWorkers(10000));
    manager->init();
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, "l0"), int(UPLOAD_STATUS_SUCCESS), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 15000);
    QCOMPARE(addFilesByTask().value("l0"), 1);
    QCOMPARE(registrationsOf(server).size(), 1);
}

QString TstUploadManager::dbPath() const
{
    return db->rows(QStringLiteral("select file from pragma_database_list where name='main'")).value(0).value(0).toString();
}

QHash<QString, int> TstUploadManager::addFilesByTask()
{
    QHash<QString, int> count;
    for (const QJsonValue &r : server.requests(kAddFile))
        ++count[QString::fromUtf8(partValue(multipartParts(recordedBody(r.toObject())), "fileId"))];
    return count;
}

// --- a task database that refuses writes -------------------------------------------

void TstUploadManager::startsOnlyOnceStored_data()
{
    // Who starts the waiting tasks while the file refuses every write.
    QTest::addColumn<QString>("startedBy");
    QTest::newRow("the scheduler at the login") << QStringLiteral("login");
    QTest::newRow("the user's start") << QStringLiteral("user");
    QTest::newRow("the user's retry") << QStringLiteral("retry");
}

// While the file refuses writes no upload starts: a start whose row cannot
// say so gives no worker the task and keeps nothing of it; the user who asked
// is told. Once writes come back the scheduler starts the waiting tasks by
// itself, and each is uploaded and registered once.
void TstUploadManager::startsOnlyOnceStored()
{
    QFETCH(QString, startedBy);
    keptends::setFlushIntervalMsForTests(50);
    // Waiting, paused (the user's start resumes it) or failed.
    const int rowStatus = startedBy == QLatin1String("login")
        ? UPLOAD_STATUS_STOP
        : (startedBy == QLatin1String("user") ? UPLOAD_STATUS_PAUSE : UPLOAD_STATUS_ERROR);
    for (const char *id : {"w1", "w2"}) {
        Row r = fileRow(QLatin1String(id), QLatin1String(id) + QStringLiteral(".mp4"));
        r.status = rowStatus;
        QVERIFY(insertRow(*db, r));
    }
    if (startedBy != QLatin1String("login"))
        manager->init();
    QVERIFY(refuseAllWrites());
    if (startedBy == QLatin1String("login")) {
        manager->init();
    } else if (startedBy == QLatin1String("user")) {
        manager->startUpload(QStringLiteral("w1,w2"), true);
    } else {
        manager->retry();
    }
    QVERIFY(TaskDbWriteFaults::refusedWritesForTests() > 0);
    const QStringList expectedToasts = startedBy == QLatin1String("login")
        ? QStringList()
        : QStringList{keptends::heldTaskNotStartedText()};
    QCOMPARE(window->toasts, expectedToasts);
    QVERIFY(manager->mTaskList.isEmpty());
    QCOMPARE(queueLength(), 0);
    QVERIFY(manager->mThreadList.isEmpty());
    if (startedBy == QLatin1String("login")) {
        // The scheduler tries again at its ticks, and is refused again.
        const qint64 ops = TaskDbWriteFaults::writeOperations();
        QTRY_VERIFY_WITH_TIMEOUT(TaskDbWriteFaults::writeOperations() >= ops + 2, 5000);
        QVERIFY(manager->mThreadList.isEmpty());
    }
    QCOMPARE(server.requests(kAddFile).size(), 0);
    for (const char *id : {"w1", "w2"})
        QCOMPARE(statusOf(*db, QLatin1String(id)), rowStatus);

    TaskDbWriteFaults::takeWritesForTests();
    if (startedBy != QLatin1String("login")) {
        // Nothing of the refused start was kept: the user starts them anew.
        if (startedBy == QLatin1String("user"))
            manager->startUpload(QStringLiteral("w1,w2"), true);
        else
            manager->retry();
    }
    for (const char *id : {"w1", "w2"})
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, QLatin1String(id)), int(UPLOAD_STATUS_SUCCESS), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 15000);
    const QHash<QString, int> addFiles = addFilesByTask();
    QCOMPARE(addFiles.value("w1"), 1);
    QCOMPARE(addFiles.value("w2"), 1);
    QCOMPARE(registrationsOf(server).size(), 2);
    QCOMPARE(window->toasts, expectedToasts);
}

// A kill left rows running, and the login's reset of them is refused: they
// start again once the file takes writes, without a user action; meanwhile
// the lists show them as their rows say and the count counts them.
void TstUploadManager::rowsLeftRunningStartOnceWritesComeBack()
{
    keptends::setFlushIntervalMsForTests(50);
    Row running = fileRow("k4", "k4.mp4");
    running.status = UPLOAD_STATUS_RUNNING;
    QVERIFY(insertRow(*db, running));
    Row registering = fileRow("k5", "k5.mp4");
    registering.status = UPLOAD_STATUS_IMPORTING;
    QVERIFY(insertRow(*db, registering));
    QVERIFY(refuseAllWrites());
    manager->init();
    QVERIFY(TaskDbWriteFaults::refusedWritesForTests() > 0);
    QCOMPARE(statusOf(*db, "k4"), int(UPLOAD_STATUS_RUNNING));
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(2));
    QCOMPARE(manager->loadUploadingList(QString()).value("list").toArray().size(), 2);
    QVERIFY(manager->mThreadList.isEmpty());
    const qint64 ops = TaskDbWriteFaults::writeOperations();
    QTRY_VERIFY_WITH_TIMEOUT(TaskDbWriteFaults::writeOperations() >= ops + 2, 5000);
    QCOMPARE(server.requests(kAddFile).size(), 0);

    TaskDbWriteFaults::takeWritesForTests();
    for (const char *id : {"k4", "k5"})
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, QLatin1String(id)), int(UPLOAD_STATUS_SUCCESS), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 15000);
    QCOMPARE(addFilesByTask().value("k4"), 1);
    QCOMPARE(addFilesByTask().value("k5"), 1);
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(0));
    QCOMPARE(manager->mFinishedCount, qint64(2));
    QVERIFY(!manager->mKeptEndTimer.isActive());
}

// A kill left a row running and the login's reset of it was refused; when
// writes come back a task of this run is uploading. The killed row waits
// again and is uploaded without a user action while the live task goes on:
// its row is not reset, and each file is uploaded and registered once.
void TstUploadManager::rowLeftRunningIsResetBesideALiveTask()
{
    keptends::setFlushIntervalMsForTests(60000);
    launcher::maxUploadTaskCount = 2;
    Row killed = fileRow("k4", "k4.mp4");
    killed.status = UPLOAD_STATUS_RUNNING;
    QVERIFY(insertRow(*db, killed));
    QVERIFY(insertRow(*db, fileRow("lv", "lv.mp4")));
    QVERIFY(refuseAllWrites());
    manager->init();
    QVERIFY(TaskDbWriteFaults::refusedWritesForTests() > 0);
    QCOMPARE(statusOf(*db, "k4"), int(UPLOAD_STATUS_RUNNING));
    QCOMPARE(statusOf(*db, "lv"), int(UPLOAD_STATUS_STOP));

    TaskDbWriteFaults::takeWritesForTests();
    // The tasks' first requests are held: the live task is in play at the
    // next pass.
    QVERIFY(server.addFault({{"path", kResourceGet}, {"delayMs", 3000}, {"count", 2}}));
    manager->startUpload(QStringLiteral("lv"), true);
    QCOMPARE(statusOf(*db, "lv"), int(UPLOAD_STATUS_RUNNING));
    QTRY_VERIFY_WITH_TIMEOUT(server.requests(kResourceGet).size() >= 1, 15000);
    // The timer's pass (the write that ended the spell may have run one).
    manager->flushKeptEnds();
    QCOMPARE(statusOf(*db, "lv"), int(UPLOAD_STATUS_RUNNING));
    QVERIFY(manager->mTaskList.byId("lv"));
    QVERIFY(manager->mTaskList.byId("k4"));
    for (const char *id : {"k4", "lv"})
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, QLatin1String(id)), int(UPLOAD_STATUS_SUCCESS), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 15000);
    const QHash<QString, int> addFiles = addFilesByTask();
    QCOMPARE(addFiles.value("k4"), 1);
    QCOMPARE(addFiles.value("lv"), 1);
    QCOMPARE(registrationsOf(server).size(), 2);
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(0));
    QCOMPARE(manager->mFinishedCount, qint64(2));
}

// The scheduler does not wait for its timer once writes come back: the first
// write the file takes after a spell starts the waiting task and resets a
// row a kill left running, in one pass.
void TstUploadManager::waitingTasksStartWhenWritesComeBack()
{
    keptends::setFlushIntervalMsForTests(60000);
    QVERIFY(insertRow(*db, fileRow("w1", "w1.mp4")));
    Row killed = fileRow("k4", "k4.mp4");
    killed.status = UPLOAD_STATUS_RUNNING;
    QVERIFY(insertRow(*db, killed));
    Row paused = fileRow("p1", "p1.mp4");
    paused.status = UPLOAD_STATUS_PAUSE;
    QVERIFY(insertRow(*db, paused));
    QVERIFY(refuseAllWrites());
    manager->init();
    QVERIFY(TaskDbWriteFaults::refusedWritesForTests() > 0);
    QCOMPARE(statusOf(*db, "w1"), int(UPLOAD_STATUS_STOP));

    TaskDbWriteFaults::takeWritesForTests();
    // A write of the user's that the file takes ends the spell.
    manager->priorityUpload(QStringLiteral("p1"));
    for (const char *id : {"w1", "k4"})
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, QLatin1String(id)), int(UPLOAD_STATUS_SUCCESS), 15000);
    QCOMPARE(statusOf(*db, "p1"), int(UPLOAD_STATUS_PAUSE));
    QCOMPARE(addFilesByTask().value("w1"), 1);
    QCOMPARE(addFilesByTask().value("k4"), 1);
    QVERIFY(window->toasts.isEmpty());
}

void TstUploadManager::refusedChangesChangeNothing_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("toast");
    QTest::newRow("delete") << QStringLiteral("delete")
                            << QStringLiteral("任务数据库暂时无法写入,未能删除所选任务,任务未作改动,请稍后再试");
    QTest::newRow("clear running") << QStringLiteral("clear 1,2,3,4,5")
                                   << QStringLiteral("任务数据库暂时无法写入,未能清空列表,任务未作改动,请稍后再试");
    QTest::newRow("clear finished") << QStringLiteral("clear 6")
                                    << QStringLiteral("任务数据库暂时无法写入,未能清空列表,任务未作改动,请稍后再试");
    QTest::newRow("import page") << QStringLiteral("import")
                                 << QStringLiteral("导入的【2】个文件未能存入任务数据库,不会上传,请稍后重新导入这些文件");
    QTest::newRow("appointment answer") << QStringLiteral("answer")
                                        << QStringLiteral("任务数据库暂时无法写入,【2】个上传任务的存储位置未能保存,"
                                                          "任务未作改动,将在稍后开始时重新预约");
}

// A delete, a clear, an import page or an appointment answer that the file
// refuses is refused to the user at once, and nothing of it waits in
// memory: once writes come back, the rows are as they were (the deleted
// tasks are still there; the refused page was not stored; the rows without
// destination ask for it again when started).
void TstUploadManager::refusedChangesChangeNothing()
{
    QFETCH(QString, change);
    QFETCH(QString, toast);
    keptends::setFlushIntervalMsForTests(50);
    // a waiting (paused, so nothing starts it) and a finished row
    Row paused = fileRow("a1", "a1.mp4");
    paused.status = UPLOAD_STATUS_PAUSE;
    QVERIFY(insertRow(*db, paused));
    Row finished = fileRow("f1", "f1.mp4");
    finished.status = UPLOAD_STATUS_SUCCESS;
    QVERIFY(insertRow(*db, finished));
    manager->init();
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(1));
    QCOMPARE(manager->mFinishedCount, qint64(1));
    const int rowsBefore = db->rows("select count(*) from TSK_UPLOAD").first().first().toInt();
    QJsonArray items{item(file("n1.mp4")), item(file("n2.mp4"))};
    if (change == QLatin1String("answer")) {
        // The answer arrives in the spell: the rows are stored, their
        // destinations are not.
        QVERIFY(server.addFault({{"path", kAppointment}, {"delayMs", 300}, {"count", 1}}));
        manager->submitUploadTask(page(items, 2));
        manager->loopWaitSubmitTask();
        QCOMPARE(manager->mTotalNeedToUpCount, qint64(3));
    }
    QVERIFY(refuseAllWrites());
    if (change == QLatin1String("delete"))
        manager->deleteUploadTask(QStringLiteral("a1,f1"), true);
    else if (change.startsWith(QLatin1String("clear")))
        manager->clearUploadTaskByStatus(change.mid(6), QString());
    else if (change == QLatin1String("import"))
        manager->submitUploadTask(page(items, 2));
    QTRY_COMPARE_WITH_TIMEOUT(window->toasts, QStringList{toast}, 10000);
    QVERIFY(TaskDbWriteFaults::refusedWritesForTests() > 0);
    if (change == QLatin1String("import")) {
        // The first page opened the submit loop: its end commits.
        manager->loopWaitSubmitTask();
        QCOMPARE(db->rows("select count(*) from TSK_UPLOAD").first().first().toInt(), rowsBefore);
    } else if (change == QLatin1String("answer")) {
        for (const QJsonValue &it : qAsConst(items))
            QCOMPARE(column(*db, it.toObject().value("id").toString(), "DESTFILEPATH").toString(), QString());
    }
    // The lists and the counts stay as the rows say.
    const qint64 expectedRunning = change == QLatin1String("answer") ? 3 : 1;
    QCOMPARE(manager->mTotalNeedToUpCount, expectedRunning);
    QCOMPARE(manager->mFinishedCount, qint64(1));
    QCOMPARE(manager->loadUploadingList(QString()).value("list").toArray().size(), int(expectedRunning));
    QCOMPARE(manager->loadUploadFinishedList(QString()).size(), 1);
    QCOMPARE(manager->mFinishedCount, qint64(1));
    QCOMPARE(statusOf(*db, "a1"), int(UPLOAD_STATUS_PAUSE));
    QCOMPARE(statusOf(*db, "f1"), int(UPLOAD_STATUS_SUCCESS));

    TaskDbWriteFaults::takeWritesForTests();
    if (change == QLatin1String("answer")) {
        // The scheduler's next pass asks again and uploads them.
        for (const QJsonValue &it : qAsConst(items))
            QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, it.toObject().value("id").toString()),
                                      int(UPLOAD_STATUS_SUCCESS), 15000);
        QCOMPARE(registrationsOf(server).size(), 2);
    } else {
        // A few ticks of the flush timer: nothing kept is written now.
        const qint64 ops = TaskDbWriteFaults::writeOperations();
        manager->flushKeptEnds();
        manager->startStopTasks(QString());
        QCOMPARE(TaskDbWriteFaults::writeOperations(), ops);
        QCOMPARE(db->rows("select count(*) from TSK_UPLOAD").first().first().toInt(), rowsBefore);
        QCOMPARE(statusOf(*db, "a1"), int(UPLOAD_STATUS_PAUSE));
        QCOMPARE(server.requests(kAddFile).size(), 0);
    }
    QCOMPARE(window->toasts, QStringList{toast});
    QVERIFY(manager->mTotalNeedToUpCount >= 0);
}

// A pause the file refuses is told, and the upload goes on: its record and
// its row still say it runs. Once writes come back the same pause is stored
// and the worker lets the task go.
void TstUploadManager::refusedPauseChangesNothing()
{
    manager->init();
    Row r;
    r.id = QStringLiteral("pz");
    r.filePath = file("pz.mp4", 20 * MiB, 5);
    QVERIFY(insertRow(*db, r));
    // The first chunk is held a while: the pause comes while it runs.
    QVERIFY(server.addFault({{"path", kUpload2}, {"delayMs", 1500}, {"count", 1}}));
    manager->startUpload(r.id);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(kUpload2).size(), 1, 30000);
    QCOMPARE(statusOf(*db, r.id), int(UPLOAD_STATUS_RUNNING));
    QVERIFY(refuseAllWrites());
    manager->pauseUpload(r.id);
    QVERIFY(TaskDbWriteFaults::refusedWritesForTests() > 0);
    QCOMPARE(window->toasts, QStringList{keptends::pauseRefusedText()});
    UPLOAD_TASK *task = manager->mTaskList.byId(r.id);
    QVERIFY(task);
    QVERIFY(task->status.loadAcquire() != UPLOAD_STATUS_PAUSE);

    TaskDbWriteFaults::takeWritesForTests();
    QCOMPARE(statusOf(*db, r.id), int(UPLOAD_STATUS_RUNNING));
    manager->pauseUpload(r.id);
    QCOMPARE(window->toasts.size(), 1);
    QCOMPARE(statusOf(*db, r.id), int(UPLOAD_STATUS_PAUSE));
    QTRY_COMPARE_WITH_TIMEOUT(manager->getRunningTaskCount(), 0, 30000);
    QCOMPARE(statusOf(*db, r.id), int(UPLOAD_STATUS_PAUSE));
}

// An upload that ends while the file refuses writes keeps its end: the lists
// show it by its record (finished, not running) and the counts agree with
// them at once; the flush that stores the row changes neither, so the task
// is counted finished exactly once and no count goes back or below 0.
void TstUploadManager::keptSuccessIsCountedOnceStored()
{
    keptends::setFlushIntervalMsForTests(60000);
    Row r = fileRow("ks", "ks.mp4");
    r.status = UPLOAD_STATUS_PAUSE;
    QVERIFY(insertRow(*db, r));
    manager->init();
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(1));
    QCOMPARE(manager->mFinishedCount, qint64(0));
    // Started before the spell: its row says it runs.
    QVERIFY(db->exec("update TSK_UPLOAD set STATUS=4 where ID='ks'"));
    UPLOAD_TASK *task = launcher::DB->createUploadTaskById(kTenant, kUser, "ks");
    QVERIFY(task);
    task->status = UPLOAD_STATUS_SUCCESS;
    manager->mTaskList << task;
    QList<QPair<qint64, qint64>> told;
    connect(manager.get(), &UploadManager::notifyTaskCount, this,
            [&told](long running, long finishedCount) { told << qMakePair(qint64(running), qint64(finishedCount)); });
    // The lists and both counts as the transfer page reads them together.
    const auto shown = [this] {
        const QJsonObject running = manager->loadUploadingList(QString());
        const QJsonArray finished = manager->loadUploadFinishedList(QString());
        QStringList finishedIds;
        for (const QJsonValue &v : finished)
            finishedIds << v.toObject().value("id").toString() + QLatin1Char(':')
                    + QString::number(v.toObject().value("status").toInt());
        return QStringList{QString::number(running.value("list").toArray().size()),
                           running.value("runningCount").toString(), finishedIds.join(QLatin1Char(',')),
                           QString::number(manager->getFinishedTaskCount())};
    };
    const QStringList finishedOnce{"0", "0", "ks:6", "1"};
    QVERIFY(refuseAllWrites());
    manager->uploadFinishedSlot("ks");
    QCOMPARE(manager->mKeptEnds.size(), 1);
    QCOMPARE(statusOf(*db, "ks"), int(UPLOAD_STATUS_RUNNING));
    QCOMPARE(shown(), finishedOnce);
    QCOMPARE(shown(), finishedOnce);
    TaskDbWriteFaults::takeWritesForTests();
    manager->flushKeptEnds();
    QCOMPARE(statusOf(*db, "ks"), int(UPLOAD_STATUS_SUCCESS));
    QVERIFY(manager->mKeptEnds.isEmpty());
    QCOMPARE(shown(), finishedOnce);
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(0));
    QCOMPARE(manager->mFinishedCount, qint64(1));
    // What the page was told: never below 0, and finished never back.
    qint64 lastFinished = 0;
    for (const auto &counts : qAsConst(told)) {
        QVERIFY(counts.first >= 0);
        QVERIFY(counts.second >= lastFinished);
        lastFinished = counts.second;
    }
}

// The end of a separated group is written as one: when a child's row is
// refused, the parent's row does not say finished without it; the kept end
// writes the whole group once the rows are taken.
void TstUploadManager::separatedGroupEndIsWrittenWhole()
{
    keptends::setFlushIntervalMsForTests(60000);
    manager->init();
    Row parent = fileRow("gp", "gp.mp4");
    parent.status = UPLOAD_STATUS_RUNNING;
    parent.separated = true;
    QVERIFY(insertRow(*db, parent));
    Row child = fileRow("gc", "gc.wav");
    child.status = UPLOAD_STATUS_IMPORTING;
    child.separated = true;
    child.parentId = "gp";
    QVERIFY(insertRow(*db, child));
    UPLOAD_TASK *task = launcher::DB->createUploadTaskById(kTenant, kUser, "gp");
    QVERIFY(task);
    task->children << launcher::DB->createUploadTaskById(kTenant, kUser, "gc");
    QVERIFY(task->children.first());
    task->status = UPLOAD_STATUS_SUCCESS;
    manager->mTaskList << task;
    QVERIFY(db->exec("create trigger refuse_child before update on TSK_UPLOAD when old.ID='gc' "
                     "begin select raise(abort, 'refused'); end"));
    manager->uploadFinishedSlot("gp");
    QCOMPARE(statusOf(*db, "gp"), int(UPLOAD_STATUS_RUNNING));
    QCOMPARE(statusOf(*db, "gc"), int(UPLOAD_STATUS_IMPORTING));
    QCOMPARE(manager->mKeptEnds.size(), 1);
    // Listed and counted as finished by its record.
    QCOMPARE(manager->mFinishedCount, qint64(1));
    QVERIFY(db->exec("drop trigger refuse_child"));
    manager->flushKeptEnds();
    QCOMPARE(statusOf(*db, "gp"), int(UPLOAD_STATUS_SUCCESS));
    QCOMPARE(statusOf(*db, "gc"), int(UPLOAD_STATUS_SUCCESS));
    QVERIFY(manager->mTaskList.isEmpty());
    QCOMPARE(manager->mFinishedCount, qint64(1));
}

// An upload runs when the file starts refusing writes: it ends, its end is
// kept, and the waiting task behind it is not started. The client quits;
// writes come back; the next start of the client on the same file resumes
// the first from its row without a second upload or registration, and
// uploads the second once.
void TstUploadManager::endKeptAcrossARestartRegistersOnce()
{
    keptends::setFlushIntervalMsForTests(50);
    launcher::maxUploadTaskCount = 1;
    // The first task's chunk is slow enough to begin the spell under it.
    QVERIFY(server.addFault({{"path", kUpload2}, {"delayMs", 800}, {"count", 1}}));
    Row first = fileRow("q1", "q1.mp4");
    first.priority = 1;
    QVERIFY(insertRow(*db, first));
    QVERIFY(insertRow(*db, fileRow("q2", "q2.mp4")));
    manager->init();
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(kUpload2).size(), 1, 15000);
    QCOMPARE(statusOf(*db, "q1"), int(UPLOAD_STATUS_RUNNING));
    QVERIFY(refuseAllWrites());
    QTRY_COMPARE_WITH_TIMEOUT(manager->mKeptEnds.size(), 1, 15000);
    QCOMPARE(registrationsOf(server).size(), 1);
    // The scheduler's tries for q2 are refused: no worker takes it.
    const qint64 ops = TaskDbWriteFaults::writeOperations();
    QTRY_VERIFY_WITH_TIMEOUT(TaskDbWriteFaults::writeOperations() >= ops + 3, 5000);
    QCOMPARE(addFilesByTask().value("q2"), 0);
    QCOMPARE(statusOf(*db, "q2"), int(UPLOAD_STATUS_STOP));

    // The client quits with the end kept, and starts again.
    QVERIFY(manager->stopAndJoinWorkers(10000));
    manager.reset();
    TaskDbWriteFaults::takeWritesForTests();
    const QString path = dbPath();
    launcher::DB->close();
    QVERIFY(launcher::DB->open(path));
    manager = std::make_unique<TestUploadManager>(session.get());
    manager->init();
    for (const char *id : {"q1", "q2"})
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, QLatin1String(id)), int(UPLOAD_STATUS_SUCCESS), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 15000);
    const QHash<QString, int> addFiles = addFilesByTask();
    QCOMPARE(addFiles.value("q1"), 1);
    QCOMPARE(addFiles.value("q2"), 1);
    QHash<QString, int> registrations;
    for (const QJsonValue &r : registrationsOf(server))
        ++registrations[r.toObject().value("id").toString().mid(4)];
    QCOMPARE(registrations.value("q1"), 1);
    QCOMPARE(registrations.value("q2"), 1);
    QCOMPARE(manager->mFinishedCount, qint64(2));
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(0));
}

QTEST_MAIN(TstUploadManager)
#include "tst_uploadmanager.moc"
