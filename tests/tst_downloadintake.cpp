// How tasks enter the download engine, against the fake server and a real task
// database: quelm:// links and the task ids of download applications, the
// library's hand-off with and without a download application, and the file
// information of tasks with its retries and failures.

#include "database/writefaults.h"
#include "downloadfixture.h"
#include "keptends.h"

using namespace dl;

namespace {

const QString kAppIds = QStringLiteral("/downloadservice/api/downloadApplication/loadTaskIdListByApplicationId");
const QString kByTask = QStringLiteral("/downloadservice/api/downloadApplication/loadDownloadFilesById");
const QString kByResource = QStringLiteral("/downloadservice/api/downloadApplication/loadDownloadFilesByResIds");
const QString kApplication = QStringLiteral("/downloadservice/downloadApplication/addDownloadApplication");
const QString kRange = QStringLiteral("/downloadservice/api/downloadApplication/downloadFileByFullPathName");

QString link(const QString &query)
{
    return QStringLiteral("quelm://downloadTask/mox?guid=g-1&userId=u1&tenantId=t1&userName=%E5%BC%A0%E4%BC%9F&")
           + query;
}

// Log lines of the running test, captured.
class Capture
{
public:
    Capture() { previous = qInstallMessageHandler(&Capture::handler), self() = this; }
    ~Capture()
    {
        qInstallMessageHandler(previous);
        self() = nullptr;
    }
    QStringList lines;

private:
    static Capture *&self()
    {
        static Capture *current = nullptr;
        return current;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (self())
            self()->lines << message;
    }
    QtMessageHandler previous = nullptr;
};

QJsonObject bodyOf(const QJsonValue &request)
{
    return QJsonDocument::fromJson(request.toObject().value("body").toString().toUtf8()).object();
}

} // namespace

class TestDownloadIntake : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void linkTaskIds_data();
    void linkTaskIds();
    void linkOfAnApplication();
    void linkInBatches();
    void emptyApplicationAnswersEnd();
    void linkDownloadsAFinishedTaskAgain_data();
    void linkDownloadsAFinishedTaskAgain();
    void handedAgainKeepsARowWhenTheNewOneFails_data();
    void handedAgainKeepsARowWhenTheNewOneFails();
    void handOverWhileAKeptEndWaits_data();
    void handOverWhileAKeptEndWaits();
    void finishedTaskHandedOverWhileItsEndIsKept_data();
    void finishedTaskHandedOverWhileItsEndIsKept();
    void libraryDownload();
    void libraryClip_data();
    void libraryClip();
    void fileInformationRetries();
    void fileInformationFailures_data();
    void fileInformationFailures();
    void lowRendition_data();
    void lowRendition();
    void lateAnswerForAPausedTask();
    void linkParametersDoNotCarryOver();
    void applicationHandedAgain();
    void countsFollowTheRows();
    void handOverInASpell_data();
    void handOverInASpell();

private:
    QTemporaryDir filesDir;
    std::unique_ptr<FakeServerProcess> server;
    std::unique_ptr<Rig> rig;
};

void TestDownloadIntake::initTestCase()
{
    // Before any task database opens: a spell of refused writes is made by
    // SQLite itself.
    QVERIFY(TaskDbWriteFaults::installForTests());
    QVERIFY(filesDir.isValid());
    server = std::make_unique<FakeServerProcess>(QString(), filesDir.path());
    QVERIFY2(server->start(), qPrintable(server->errorString()));
}

void TestDownloadIntake::init()
{
    rig = std::make_unique<Rig>(server.get());
    QVERIFY(rig->start());
    launcher::downloadTargetId.clear();
    launcher::downloadAssetLibTargetId.clear();
    rig->manager->init();
}

void TestDownloadIntake::cleanup()
{
    TaskDbWriteFaults::takeWritesForTests();
    keptends::setFlushIntervalMsForTests(0);
    rig.reset();
    QCOMPARE(downloadqueue::heldCount(), 0);
}

void TestDownloadIntake::linkTaskIds_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("unfinishedRow");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("appRequests");
    QTest::newRow("an id twice is inserted once") << "taskId=x,x&containFolderRes=0" << false << 1 << 0;
    QTest::newRow("an id twice with its row is started once") << "taskId=x,x&containFolderRes=0" << true << 1 << 0;
    QTest::newRow("folder application ignores the ids") << "appId=app-9&taskId=x&containFolderRes=1" << false << 0
                                                        << 1;
}

void TestDownloadIntake::linkTaskIds()
{
    QFETCH(QString, query);
    QFETCH(bool, unfinishedRow);
    QFETCH(int, rows);
    QFETCH(int, appRequests);
    if (unfinishedRow)
        QVERIFY(rig->addRow({{"ID", "row-x"}, {"TASKID", "x"}, {"NAME", "x"}}));
    QVERIFY(server->setState({{"downloadTaskFiles", QJsonObject{{"x", QJsonObject{{"status", 100}, {"files", QJsonArray{}}}}}},
                              {"downloadApplications", QJsonObject{{"app-9", QJsonObject{{"taskId", "y"}}}}}}));
    QSignalSpy drags(rig->manager.get(), &DownloadManager::startDownDragResSign);
    rig->manager->parseQUELMProtocolParam(link(query));
    QCOMPARE(rig->manager->quelmParam.userName, QStringLiteral("张伟"));
    rig->manager->processQuelmProtocolParamToAddTsk();
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD where TASKID='x'").toInt(), rows);
    QTRY_COMPARE_WITH_TIMEOUT(server->requests(kAppIds).size(), appRequests, 5000);
    if (rows == 1) {
        // Admitted once: one record, one request for its file information.
        QCOMPARE(drags.count(), 1);
        QCOMPARE(rig->manager->findInTaskAry("x")->status.loadAcquire(), 1);
        QVERIFY(rig->manager->fileInfoTimer.isActive());
    }
    // The link's task ids are used up.
    QVERIFY(rig->manager->quelmParam.taskId.isEmpty());
}

void TestDownloadIntake::linkOfAnApplication()
{
    // An "&" inside a value travels encoded and reaches the server as one value.
    QVERIFY(server->setState({{"downloadApplications",
                               QJsonObject{{"app&1", QJsonObject{{"folderTaskId", QJsonObject{{"fold-1", "fa,fb"}}},
                                                                  {"taskId", "la"}}}}}}));
    rig->manager->parseQUELMProtocolParam(link("appId=app%261&taskId=&containFolderRes=1"));
    QCOMPARE(rig->manager->quelmParam.appId, QStringLiteral("app&1"));
    rig->manager->processQuelmProtocolParamToAddTsk();
    QTRY_COMPARE_WITH_TIMEOUT(rig->value("select count(*) from TSK_DOWNLOAD").toInt(), 3, 15000);
    QCOMPARE(server->requests(kAppIds).first().toObject().value("query").toObject().value("id").toString(),
             QStringLiteral("app&1"));
    // Tasks of a folder share a group text: the folder id and the time.
    const QStringList folders = rig->texts("select FOLDERRESID from TSK_DOWNLOAD where TASKID in ('fa','fb')");
    QCOMPARE(folders.size(), 2);
    QCOMPARE(folders.at(0), folders.at(1));
    QVERIFY(QRegularExpression("^fold-1\\(\\d{14}\\)$").match(folders.at(0)).hasMatch());
    QCOMPARE(rig->texts("select FOLDERRESID from TSK_DOWNLOAD where TASKID='la'"), QStringList{""});
    QCOMPARE(rig->manager->mRunningCount, 3L);
    QVERIFY(rig->manager->mTimer.isActive());
}

void TestDownloadIntake::linkInBatches()
{
    QStringList ids;
    for (int i = 0; i < 250; ++i)
        ids << QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0'));
    Capture log;
    rig->manager->parseQUELMProtocolParam(link("taskId=" + ids.join(',')));
    rig->manager->processQuelmProtocolParamToAddTsk();
    // 100 at once in writes of 26, 25, 25 and 24 rows; 150 wait as 100 and 50.
    QStringList writes = log.lines.filter(QStringLiteral("addTaskToDb write rows:"));
    QCOMPARE(writes, (QStringList{"addTaskToDb write rows: 26", "addTaskToDb write rows: 25",
                                  "addTaskToDb write rows: 25", "addTaskToDb write rows: 24"}));
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD").toInt(), 100);
    QCOMPARE(rig->manager->waitSubmitList.size(), 2);
    QCOMPARE(rig->manager->mRunningCount, 250L);
    rig->manager->loopWaitSubmitTask();
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD").toInt(), 200);
    rig->manager->loopWaitSubmitTask();
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD").toInt(), 250);
    rig->manager->loopWaitSubmitTask();
    QVERIFY(!rig->manager->mTimer.isActive());
    QCOMPARE(rig->value("select count(distinct TASKID) from TSK_DOWNLOAD").toInt(), 250);
    // Waiting, or admitted (the first ones, up to the limit).
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD where NAME=TASKID and STATUS in (0,1) and TENANTID='t1' "
                        "and USERID='u1'")
                 .toInt(),
             250);
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD where STATUS=1").toInt(), launcher::maxDownloadTaskCount);
}

void TestDownloadIntake::emptyApplicationAnswersEnd()
{
    QVERIFY(server->addFault({{"path", kAppIds}, {"body", "{\"folderTaskId\":{},\"taskId\":\"\"}"}}));
    rig->manager->parseQUELMProtocolParam(link("appId=app-empty&containFolderRes=0"));
    rig->manager->processQuelmProtocolParamToAddTsk();
    QTRY_VERIFY_WITH_TIMEOUT(rig->window->toasts.contains(QStringLiteral("多次获取文件夹下下载任务id失败")), 30000);
    // The first request and 30 repetitions; the toast ends them.
    QCOMPARE(server->requests(kAppIds).size(), 31);
    QVERIFY(rig->value("select count(*) from TSK_DOWNLOAD").toInt() == 0);
}

void TestDownloadIntake::linkDownloadsAFinishedTaskAgain_data()
{
    QTest::addColumn<QString>("handOver");
    QTest::newRow("link with the task id") << link("taskId=again");
    QTest::newRow("application") << link("appId=app-a&containFolderRes=1");
}

void TestDownloadIntake::linkDownloadsAFinishedTaskAgain()
{
    QFETCH(QString, handOver);
    const qint64 size = 200000;
    const QByteArray first = patternBytes(size, 81), second = patternBytes(size, 82);
    QVERIFY(rig->serve("again.bin", first));
    QVERIFY(server->setState(
        {{"downloadTaskFiles",
          QJsonObject{{"again", QJsonObject{{"status", 100}, {"name", "again"}, {"folderPath", ""},
                                            {"files", QJsonArray{storedFile("again.bin", size, "again.bin")}}}}}},
         {"downloadApplications", QJsonObject{{"app-a", QJsonObject{{"folderTaskId", QJsonObject{}},
                                                                    {"taskId", "again"}}}}}}));
    const QString rows = QStringLiteral("select count(*) from TSK_DOWNLOAD where TASKID='again'");
    const auto handOverAndRun = [&]() {
        rig->manager->parseQUELMProtocolParam(handOver);
        rig->manager->processQuelmProtocolParamToAddTsk();
        // The application's task ids come by an answer.
        QTRY_COMPARE_WITH_TIMEOUT(rig->value("select count(*) from TSK_DOWNLOAD where TASKID='again' and STATUS<>5")
                                      .toInt(), 1, 15000);
        // A task id is one row of the user's tasks.
        QCOMPARE(rig->value(rows).toInt(), 1);
        rig->manager->loopWaitSubmitTask(); // commits the intake's transaction
        rig->manager->loopLoadFileInfoTask();
        QVERIFY(rig->waitForStatus("again", {5}));
    };
    handOverAndRun();
    if (QTest::currentTestFailed())
        return;
    const QString folder = rig->downloadRoot() + QStringLiteral("/again(again)/");
    QCOMPARE(readFile(folder + "again.bin"), first);

    // Handed over again once finished: downloaded afresh, into a name of its
    // own; the first download's file stays as it was.
    QVERIFY(rig->serve("again.bin", second));
    handOverAndRun();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(rig->value(rows).toInt(), 1);
    QCOMPARE(readFile(folder + "again.bin"), first);
    QCOMPARE(readFile(folder + "again(2).bin"), second);
    QCOMPARE(rig->value("select PROGRESS from TSK_DOWNLOAD where TASKID='again'").toLongLong(), size);
    QVERIFY(!rig->value("select FINISHED from TSK_DOWNLOAD where TASKID='again'").toString().isEmpty());
    QCOMPARE(rig->manager->mFinishedCount, 1L);
    QCOMPARE(rig->manager->mRunningCount, 0L);
}

void TestDownloadIntake::handedAgainKeepsARowWhenTheNewOneFails_data()
{
    linkDownloadsAFinishedTaskAgain_data();
}

void TestDownloadIntake::handedAgainKeepsARowWhenTheNewOneFails()
{
    // A finished task handed over again whose new row the file refuses once
    // its finished rows would be gone, as a kill between the two writes
    // would leave it: the finished row stays, the counts with it.
    QFETCH(QString, handOver);
    QVERIFY(rig->addServerTask("again", {storedFile("again.bin", 100, "again.bin")}, "again", 5));
    QVERIFY(server->setState({{"downloadApplications", QJsonObject{{"app-a", QJsonObject{{"folderTaskId", QJsonObject{}},
                                                                                           {"taskId", "again"}}}}}}));
    QVERIFY(rig->exec("create trigger refuse before insert on TSK_DOWNLOAD when new.TASKID='again' "
                      "begin select raise(abort, 'refused by the test'); end"));
    rig->manager->init();
    QCOMPARE(rig->manager->mFinishedCount, 1L);
    const QString rows = QStringLiteral("select count(*) from TSK_DOWNLOAD where TASKID='again'");
    Capture log;
    rig->manager->parseQUELMProtocolParam(handOver);
    rig->manager->processQuelmProtocolParamToAddTsk();
    // The application's task ids come by an answer.
    QTRY_COMPARE_WITH_TIMEOUT(log.lines.filter(QStringLiteral("addDownloadTaskBatch fail")).size(), 1, 15000);
    QCOMPARE(rig->value(rows).toInt(), 1);
    QCOMPARE(rig->status("again"), 5);
    QCOMPARE(rig->manager->mFinishedCount, 1L);
    QCOMPARE(rig->manager->mRunningCount, 0L);

    // Once the file takes the new row, it replaces the finished one.
    QVERIFY(rig->exec("drop trigger refuse"));
    rig->manager->parseQUELMProtocolParam(handOver);
    rig->manager->processQuelmProtocolParamToAddTsk();
    QTRY_COMPARE_WITH_TIMEOUT(rig->value("select count(*) from TSK_DOWNLOAD where TASKID='again' and STATUS<>5").toInt(),
                              1, 15000);
    QCOMPARE(rig->value(rows).toInt(), 1);
    QCOMPARE(rig->manager->mFinishedCount, 0L);
    QCOMPARE(rig->manager->mRunningCount, 1L);
}

void TestDownloadIntake::handOverWhileAKeptEndWaits_data()
{
    linkDownloadsAFinishedTaskAgain_data();
}

// One download at a time; the end of g1 is held (its row refuses changes),
// and its stale "waiting" row sorts before any new task. A task handed over
// then is still admitted and downloaded: the waiting rows the hand-over
// starts from leave out the ids whose ends are kept.
void TestDownloadIntake::handOverWhileAKeptEndWaits()
{
    QFETCH(QString, handOver);
    QVERIFY(rig->addTasks("g", 2, 2000));
    QVERIFY(rig->serve("n0.bin", patternBytes(3000, 7)));
    QVERIFY(server->setState(
        {{"downloadTaskFiles",
          QJsonObject{{"n0", QJsonObject{{"status", 100}, {"name", "n0"}, {"folderPath", ""},
                                         {"files", QJsonArray{storedFile("n0.bin", 3000, "n0.bin")}}}}}},
         {"downloadApplications",
          QJsonObject{{"app-a", QJsonObject{{"folderTaskId", QJsonObject{}}, {"taskId", "n0"}}}}}}));
    // Both started at the login, their starts stored; then one download at
    // a time, and g1's end meets a row that refuses changes.
    QVERIFY(rig->applySettings(1, 2));
    rig->manager->init();
    QCOMPARE(rig->status("g1"), 1);
    QVERIFY(rig->applySettings(1, 1));
    QVERIFY(rig->exec("create trigger refuse before update on TSK_DOWNLOAD when old.TASKID='g1' "
                      "begin select raise(abort, 'refused by the test'); end"));
    QVERIFY(rig->waitForStatus("g0", {5}));
    // Kept, or already given up by a flush (its row refuses it for itself):
    // held either way. Its start was stored before the trigger came.
    QTRY_VERIFY_WITH_TIMEOUT(rig->manager->mWaitUpdateTaskAry.holdsId("g1"), 15000);
    QCOMPARE(rig->status("g1"), 1);
    rig->manager->parseQUELMProtocolParam(handOver.replace("taskId=again", "taskId=n0"));
    rig->manager->processQuelmProtocolParamToAddTsk();
    // The application's task ids come by an answer.
    QTRY_COMPARE_WITH_TIMEOUT(rig->value("select count(*) from TSK_DOWNLOAD where TASKID='n0'").toInt(), 1, 15000);
    // Admitted with its row (in the same step): it asks for its file
    // information, and the timer that asks again runs.
    QVERIFY(rig->manager->findInTaskAry("n0"));
    QCOMPARE(rig->manager->findInTaskAry("n0")->status.loadAcquire(), 1);
    QVERIFY(rig->manager->fileInfoTimer.isActive());
    rig->manager->loopWaitSubmitTask();
    rig->manager->loopLoadFileInfoTask();
    QVERIFY(rig->waitForStatus("n0", {5}));
    QCOMPARE(readFile(rig->downloadRoot() + "/n0(n0)/n0.bin"), patternBytes(3000, 7));
    QCOMPARE(rangeRequestsFor(*server, "g1.bin"), 1);
}

void TestDownloadIntake::finishedTaskHandedOverWhileItsEndIsKept_data()
{
    QTest::addColumn<QString>("handOver");
    // The file takes writes again before the hand-over, or only after it.
    QTest::addColumn<bool>("writesBackFirst");
    QTest::newRow("link, writes back first") << link("taskId=x0") << true;
    QTest::newRow("application, writes back first") << link("appId=app-x&containFolderRes=1") << true;
    QTest::newRow("link, writes back later") << link("taskId=x0") << false;
    QTest::newRow("application, writes back later") << link("appId=app-x&containFolderRes=1") << false;
}

// x0 finishes in a spell of refused writes: its end is kept, its row stale.
// Handed over again, it is a finished task (the kept end is the truth), so
// it is downloaded afresh as any finished task handed over again once the
// file takes writes; handed over while the file still refuses, the hand-over
// is refused (the held toast) and nothing of it waits: handed over again
// later, it is taken.
void TestDownloadIntake::finishedTaskHandedOverWhileItsEndIsKept()
{
    QFETCH(QString, handOver);
    QFETCH(bool, writesBackFirst);
    // Written back first: no flush comes between; later: the flush is what
    // stores the end.
    keptends::setFlushIntervalMsForTests(writesBackFirst ? 600000 : 100);
    QVERIFY(rig->addTasks("x", 1, 2000));
    QVERIFY(server->setState(
        {{"downloadTaskFiles",
          QJsonObject{{"x0", QJsonObject{{"status", 100}, {"name", "x0"}, {"folderPath", ""},
                                         {"files", QJsonArray{storedFile("x0.bin", 2000, "x0.bin")}}}}}},
         {"downloadApplications",
          QJsonObject{{"app-x", QJsonObject{{"folderTaskId", QJsonObject{}}, {"taskId", "x0"}}}}}}));
    const QString path = rig->dir->path() + QStringLiteral("/quelme.sqlitedb");
    QSignalSpy changes(rig->manager.get(), &DownloadManager::statusChanged);
    rig->manager->init();
    QVERIFY(TaskDbWriteFaults::refuseWritesForTests(path, TaskDbWriteFaults::writeOperations() + 1,
                                                    TaskDbWriteFaults::Refusal::IoError));
    QTRY_VERIFY_WITH_TIMEOUT(changes.contains(QVariantList{"x0", 5}), 30000);
    QCOMPARE(rig->manager->mWaitUpdateTaskAry.size(), 1);
    QCOMPARE(rig->status("x0"), 1);
    if (!writesBackFirst) {
        Capture log;
        rig->manager->parseQUELMProtocolParam(handOver);
        rig->manager->processQuelmProtocolParamToAddTsk();
        // The application's task ids come by an answer.
        QTRY_VERIFY_WITH_TIMEOUT(!log.lines.filter("is handed over again while its end waits").isEmpty(), 15000);
        QCOMPARE(rig->window->toasts, QStringList{keptends::heldTaskNotStartedText()});
        TaskDbWriteFaults::takeWritesForTests();
        QTRY_COMPARE_WITH_TIMEOUT(rig->status("x0"), 5, 15000);
        rig->manager->loopWaitSubmitTask();
        // Nothing of the refused hand-over was kept: the only row is x0's.
        QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD where TASKID='x0'").toInt(), 1);
    }
    {
        TaskDbWriteFaults::takeWritesForTests();
        rig->manager->parseQUELMProtocolParam(handOver);
        rig->manager->processQuelmProtocolParamToAddTsk();
    }
    // The new row replaces the finished one.
    QTRY_COMPARE_WITH_TIMEOUT(
        rig->value("select count(*) from TSK_DOWNLOAD where TASKID='x0' and ID<>'row-x0'").toInt(), 1, 15000);
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD where TASKID='x0'").toInt(), 1);
    rig->manager->loopWaitSubmitTask();
    rig->manager->loopLoadFileInfoTask();
    QVERIFY(rig->waitForStatus("x0", {5}));
    QCOMPARE(rangeRequestsFor(*server, "x0.bin"), 2);
    QCOMPARE(readFile(rig->downloadRoot() + "/x0(x0)/x0(2).bin"), patternBytes(2000, 1));
    QVERIFY(rig->manager->mWaitUpdateTaskAry.isEmpty());
    QCOMPARE(rig->manager->mFinishedCount, 1L);
}

void TestDownloadIntake::libraryDownload()
{
    const QByteArray content = patternBytes(50000, 4);
    QVERIFY(rig->serve("lib.mp4", content));
    QVERIFY(server->setState({{"downloadResourceFiles",
                               QJsonObject{{"r-10", QJsonArray{storedFile("lib.mp4", 50000, "ignored.mp4")}}}}}));
    QSignalSpy finished(rig->manager.get(), &DownloadManager::downloadFinished);
    QVERIFY(rig->manager->addDownloadTask("\\\\nas\\hi.mp4", "", 1, "", "", "r-10", "fav-1", QStringLiteral("新闻.mp4"),
                                          "", false, 0, 0, true, false));
    const QString taskId = rig->texts("select TASKID from TSK_DOWNLOAD").value(0);
    QVERIFY(!taskId.isEmpty());
    QCOMPARE(rig->value("select HI_PATH from TSK_DOWNLOAD").toString(), QStringLiteral("\\\\nas\\hi.mp4"));
    QCOMPARE(rig->manager->findInTaskAry(taskId)->status.loadAcquire(), 1);
    QVERIFY(rig->manager->fileInfoTimer.isActive());
    rig->manager->loopLoadFileInfoTask();
    QVERIFY(rig->waitForStatus(taskId));
    QCOMPARE(rig->status(taskId), 5);
    // A library download lands in the root under its own name.
    QCOMPARE(readFile(rig->downloadRoot() + QStringLiteral("/新闻.mp4")), content);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first(), (QVariantList{taskId, "r-10", "fav-1", QStringLiteral("新闻.mp4"), true}));
    const QJsonObject body = bodyOf(server->requests(kByResource).first());
    QCOMPARE(body.value("idList").toArray(), QJsonArray{"r-10"});
    QCOMPARE(body.value("isLow").toBool(), false);
}

void TestDownloadIntake::libraryClip_data()
{
    QTest::addColumn<bool>("target");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("status");
    QTest::newRow("no download target: never sent") << false << QString() << 4;
    QTest::newRow("server refuses") << true << "{\"item\":{\"success\":false,\"taskList\":[]}}" << 4;
    QTest::newRow("granted") << true << QString() << 1;
}

void TestDownloadIntake::libraryClip()
{
    QFETCH(bool, target);
    QFETCH(QString, answer);
    QFETCH(int, status);
    if (target)
        launcher::downloadTargetId = QStringLiteral("target-1");
    if (!answer.isEmpty())
        QVERIFY(server->addFault({{"path", kApplication}, {"body", answer}}));
    QSignalSpy changed(rig->manager.get(), &DownloadManager::statusChanged);
    QSignalSpy drags(rig->manager.get(), &DownloadManager::startDownDragResSign);
    QVERIFY(rig->manager->addDownloadTask("", "\\\\nas\\low.mp4", 1, "", "", "r-11", "", "clip.mp4", "", true, 2.5,
                                          7.5, false, false));
    const QString taskId = rig->texts("select TASKID from TSK_DOWNLOAD").value(0);
    // Until the application's answer the clip waits.
    if (target)
        QCOMPARE(rig->status(taskId), 0);
    if (status == 4) {
        QTRY_COMPARE_WITH_TIMEOUT(rig->status(taskId), 4, 15000);
        QCOMPARE(rig->value("select ERRORINFO from TSK_DOWNLOAD").toString(), QStringLiteral("添加下载任务申请失败"));
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 5000);
        QCOMPARE(changed.first(), (QVariantList{taskId, 4}));
        QVERIFY(!rig->manager->findInTaskAry(taskId));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(rig->manager->findInTaskAry(taskId), 15000);
        QCOMPARE(rig->manager->findInTaskAry(taskId)->status.loadAcquire(), 1);
        // The clip is being prepared: the widget shows it.
        QCOMPARE(drags.count(), 1);
        QCOMPARE(drags.first().at(3).toBool(), true);
        const QJsonObject body = bodyOf(server->requests(kApplication).first());
        const QJsonObject resource = body.value("resourceList").toArray().first().toObject();
        QCOMPARE(resource.value("taskId").toString(), taskId);
        QCOMPARE(resource.value("inpoint").toDouble(), 2.5);
        QCOMPARE(resource.value("fileTypeIds").toString(), QStringLiteral("LOW"));
        // A clip asks for its files by task id.
        rig->manager->loopLoadFileInfoTask();
        QTRY_COMPARE_WITH_TIMEOUT(server->requests(kByTask).size(), 1, 15000);
        QCOMPARE(bodyOf(server->requests(kByTask).first()).value("taskId").toString(), taskId);
    }
    if (!target)
        QVERIFY(server->requests(kApplication).isEmpty());
}

void TestDownloadIntake::fileInformationRetries()
{
    QVERIFY(rig->addRow({{"ID", "row-tr"}, {"TASKID", "tr"}, {"NAME", "tr"}}));
    QVERIFY(server->setState({{"downloadTaskFiles",
                               QJsonObject{{"tr", QJsonObject{{"status", 100}, {"desc", "转码中"}, {"files", QJsonArray{}}}}}}}));
    QSignalSpy changed(rig->manager.get(), &DownloadManager::statusChanged);
    // Asked every pass until the limit of 30 repetitions.
    for (int pass = 1; pass <= 31; ++pass) {
        rig->manager->loopLoadFileInfoTask();
        QTRY_COMPARE_WITH_TIMEOUT(server->requests(kByTask).size(), pass, 15000);
        if (pass <= 30) {
            QTRY_COMPARE_WITH_TIMEOUT(rig->manager->findInTaskAry("tr")->fileInfoRetryCount, pass, 15000);
            QCOMPARE(changed.count(), 0);
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 15000);
    QCOMPARE(changed.first(), (QVariantList{"tr", 0}));
    // Given up: waiting again, named by its id, with the server's text.
    QVERIFY(rig->window->toasts.contains(QStringLiteral("【任务tr】多次获取下载信息失败,等后端转码流程完成,您再手动重试")));
    // Written back as waiting, and admitted again at once (its row says so).
    QCOMPARE(rig->status("tr"), 1);
    QCOMPARE(rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID='tr'").toString(), QStringLiteral("转码中"));
    // Picked up again with a fresh count.
    QCOMPARE(rig->manager->findInTaskAry("tr")->fileInfoRetryCount, 0);
}

void TestDownloadIntake::fileInformationFailures_data()
{
    QTest::addColumn<bool>("byResource");
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("downloadStatus");
    QTest::newRow("101 ends the task") << false
                                       << QJsonObject{{"status", 101}, {"desc", "任务不存在"}, {"files", QJsonArray{}}}
                                       << QStringLiteral("任务不存在") << 101;
    QTest::newRow("files under another resource") << true
                                                  << QJsonObject{{"r-other", QJsonArray{storedFile("x.bin", 10)}}}
                                                  << QStringLiteral("该资源文件未准备就绪或不存在") << 0;
}

void TestDownloadIntake::fileInformationFailures()
{
    QFETCH(bool, byResource);
    QFETCH(QJsonObject, answer);
    QFETCH(QString, error);
    QFETCH(int, downloadStatus);
    if (byResource)
        QVERIFY(rig->addRow({{"ID", "ff"}, {"NAME", "ff.mp4"}, {"RESOURCEID", "r-20"}}));
    else
        QVERIFY(rig->addRow({{"ID", "row-ff"}, {"TASKID", "ff"}, {"NAME", "ff"}}));
    QVERIFY(server->addFault({{"path", byResource ? kByResource : kByTask},
                              {"body", QString::fromUtf8(QJsonDocument(answer).toJson())}}));
    rig->manager->loopLoadFileInfoTask();
    QVERIFY(rig->waitForStatus("ff"));
    QCOMPARE(rig->status("ff"), 4);
    QCOMPARE(rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID='ff'").toString(), error);
    QCOMPARE(rig->value("select DOWNLOADSTATUS from TSK_DOWNLOAD where TASKID='ff'").toInt(), downloadStatus);
    QVERIFY(rig->window->toasts.contains(error));
}

void TestDownloadIntake::lowRendition_data()
{
    QTest::addColumn<QString>("hiPath");
    QTest::addColumn<QString>("lowPath");
    QTest::addColumn<bool>("preferHigh");
    QTest::addColumn<bool>("isLow");
    QTest::newRow("high file, high preferred") << "\\\\n\\h" << "" << true << false;
    QTest::newRow("low file, high preferred") << "" << "\\\\n\\l" << true << true;
    QTest::newRow("high file, low preferred") << "\\\\n\\h" << "" << false << true;
}

void TestDownloadIntake::lowRendition()
{
    QFETCH(QString, hiPath);
    QFETCH(QString, lowPath);
    QFETCH(bool, preferHigh);
    QFETCH(bool, isLow);
    {
        launcher::LoginWriteLocker lock;
        launcher::dragUseHightCodeFile = preferHigh;
    }
    QVERIFY(rig->addRow({{"ID", "lr"}, {"NAME", "lr"}, {"RESOURCEID", "r-30"}, {"HI_PATH", hiPath},
                         {"LOW_PATH", lowPath}}));
    rig->manager->loopLoadFileInfoTask();
    QTRY_COMPARE_WITH_TIMEOUT(server->requests(kByResource).size(), 1, 15000);
    QCOMPARE(bodyOf(server->requests(kByResource).first()).value("isLow").toBool(), isLow);
}

void TestDownloadIntake::lateAnswerForAPausedTask()
{
    QVERIFY(rig->serve("late.bin", patternBytes(1000)));
    QVERIFY(rig->addRow({{"ID", "row-late"}, {"TASKID", "late"}, {"NAME", "late"}}));
    QVERIFY(rig->addRow({{"ID", "row-ok"}, {"TASKID", "ok"}, {"NAME", "ok"}}));
    const QJsonObject answer{{"status", 0}, {"files", QJsonArray{storedFile("late.bin", 1000, "late.bin")}},
                             {"name", "from server"}, {"resourceId", "r-40"}};
    QVERIFY(server->setState({{"downloadTaskFiles", QJsonObject{{"late", answer}, {"ok", answer}}}}));
    // Both waiting tasks are asked for; one is paused before its answer is read.
    rig->manager->loopLoadFileInfoTask();
    rig->manager->pauseDownload({"late"});
    QVERIFY(rig->waitForStatus("ok"));
    QCOMPARE(rig->status("ok"), 5);
    QCOMPARE(server->requests(kByTask).size(), 2);
    // The paused task stays paused, without a worker, without its answer.
    QCOMPARE(rig->status("late"), 2);
    QCOMPARE(rig->value("select TASKFILEINFO from TSK_DOWNLOAD where TASKID='late'").toString(), QString());
    QCOMPARE(server->requests(kRange).size(), 1);
    // A server task keeps its id as its name.
    QCOMPARE(rig->value("select NAME from TSK_DOWNLOAD where TASKID='ok'").toString(), QStringLiteral("ok"));
    QCOMPARE(rig->value("select RESOURCEID from TSK_DOWNLOAD where TASKID='ok'").toString(), QStringLiteral("r-40"));
}

void TestDownloadIntake::handOverInASpell_data()
{
    QTest::addColumn<QString>("handOver");
    QTest::addColumn<int>("rowStatus"); // -1: the id has no row
    QTest::addColumn<bool>("spellKnown");
    QTest::newRow("link, new id") << "taskId=x&containFolderRes=0" << -1 << false;
    QTest::newRow("application, new id") << "appId=app-x&containFolderRes=1" << -1 << false;
    QTest::newRow("link, waiting id") << "taskId=x&containFolderRes=0" << 0 << false;
    QTest::newRow("application, waiting id") << "appId=app-x&containFolderRes=1" << 0 << false;
    QTest::newRow("link, paused id") << "taskId=x&containFolderRes=0" << 2 << true;
}

// A hand-over while the task database refuses every write: nothing of it is
// stored, started or kept for later, and the user is told once.
void TestDownloadIntake::handOverInASpell()
{
    QFETCH(QString, handOver);
    QFETCH(int, rowStatus);
    QFETCH(bool, spellKnown);
    if (rowStatus >= 0)
        QVERIFY(rig->addRow({{"ID", "row-x"}, {"TASKID", "x"}, {"NAME", "x"}, {"STATUS", rowStatus}}));
    QVERIFY(server->setState(
        {{"downloadTaskFiles", QJsonObject{{"x", QJsonObject{{"status", 100}, {"files", QJsonArray{}}}}}},
         {"downloadApplications", QJsonObject{{"app-x", QJsonObject{{"folderTaskId", QJsonObject{{"fold-1", "x"}}},
                                                                     {"taskId", ""}}}}}}));
    const QString rows = QStringLiteral("select TASKID || ':' || STATUS from TSK_DOWNLOAD order by TASKID");
    const QStringList before = rig->texts(rows);
    const long running = rig->manager->mRunningCount;
    const QString path = rig->dir->path() + QStringLiteral("/quelme.sqlitedb");
    QVERIFY(TaskDbWriteFaults::refuseWritesForTests(path, TaskDbWriteFaults::writeOperations() + 1,
                                                    TaskDbWriteFaults::Refusal::IoError));
    if (spellKnown) {
        // Some other write met the refusal first.
        QCOMPARE(launcher::DB->update(QStringLiteral("TSK_DOWNLOAD"), {{QStringLiteral("TASKID"), QStringLiteral("x")}},
                                      {{QStringLiteral("PROGRESS"), QStringLiteral("1")}}),
                 0);
        QVERIFY(launcher::DB->writesRefused());
    }
    rig->window->toasts.clear();
    QSignalSpy drags(rig->manager.get(), &DownloadManager::startDownDragResSign);
    rig->manager->parseQUELMProtocolParam(link(handOver));
    rig->manager->processQuelmProtocolParamToAddTsk();
    QTRY_COMPARE_WITH_TIMEOUT(rig->window->toasts, QStringList{keptends::heldTaskNotStartedText()}, 15000);
    // Nothing changed, nothing was asked for, nothing waits to be inserted.
    QCOMPARE(rig->texts(rows), before);
    QCOMPARE(rig->manager->mRunningCount, running);
    QCOMPARE(drags.count(), 0);
    QVERIFY(rig->manager->waitSubmitList.isEmpty());
    QVERIFY(!rig->manager->findInTaskAry("x") || rig->manager->findInTaskAry("x")->status.loadAcquire() != 1);
    QCOMPARE(server->requests(kByTask).size() + server->requests(kByResource).size(), 0);
}

QTEST_MAIN(TestDownloadIntake)
#include "tst_downloadintake.moc"

void TestDownloadIntake::linkParametersDoNotCarryOver()
{
    QVERIFY(server->setState({{"downloadApplications", QJsonObject{{"app-1", QJsonObject{{"taskId", "a"}}},
                                                                   {"app-m", QJsonObject{{"taskId", "m"}}}}}}));
    // A link of another user: refused.
    rig->manager->parseQUELMProtocolParam("quelm://downloadTask/mox?taskId=x&userId=u9&tenantId=t1");
    rig->manager->processQuelmProtocolParamToAddTsk();
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD").toInt(), 0);
    // The next link names no user: it is not that user's.
    rig->manager->parseQUELMProtocolParam("quelm://downloadTask/mox?taskId=y");
    rig->manager->processQuelmProtocolParamToAddTsk();
    QCOMPARE(rig->texts("select TASKID from TSK_DOWNLOAD"), QStringList{"y"});
    // A bare link after an application's link asks for no application.
    rig->manager->parseQUELMProtocolParam("quelm://downloadTask/mox?appId=app-1&containFolderRes=1");
    rig->manager->processQuelmProtocolParamToAddTsk();
    QTRY_COMPARE_WITH_TIMEOUT(server->requests(kAppIds).size(), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(rig->value("select count(*) from TSK_DOWNLOAD where TASKID='a'").toInt(), 1, 15000);
    rig->manager->parseQUELMProtocolParam("quelm://downloadTask/mox?guid=two");
    rig->manager->processQuelmProtocolParamToAddTsk();
    rig->manager->parseQUELMProtocolParam("guiquelm://downloadTask/mox?d=x");
    rig->manager->processQuelmProtocolParamToAddTsk();
    // The next application link is the only request after the first.
    rig->manager->parseQUELMProtocolParam("quelm://downloadTask/mox?appId=app-m&containFolderRes=1");
    rig->manager->processQuelmProtocolParamToAddTsk();
    QTRY_COMPARE_WITH_TIMEOUT(server->requests(kAppIds).size(), 2, 15000);
    const QJsonArray asked = server->requests(kAppIds);
    QCOMPARE(asked.at(1).toObject().value("query").toObject().value("id").toString(), QStringLiteral("app-m"));
}

void TestDownloadIntake::applicationHandedAgain()
{
    QVERIFY(server->setState({{"downloadApplications",
                               QJsonObject{{"app-2", QJsonObject{{"folderTaskId", QJsonObject{{"FOLD", "f1,f2,,f1"}}},
                                                                  {"taskId", "l1,f2"}}}}}}));
    for (int handOver = 1; handOver <= 3; ++handOver) {
        rig->manager->parseQUELMProtocolParam(link("appId=app-2&containFolderRes=1"));
        rig->manager->processQuelmProtocolParamToAddTsk();
        QTRY_COMPARE_WITH_TIMEOUT(server->requests(kAppIds).size(), handOver, 15000);
        // Each task id has one unfinished row, however often the
        // application comes and however often its answer names the id.
        QTRY_COMPARE_WITH_TIMEOUT(rig->value("select count(*) from TSK_DOWNLOAD").toInt(), 3, 15000);
        QCOMPARE(rig->value("select count(distinct TASKID) from TSK_DOWNLOAD").toInt(), 3);
        QCOMPARE(rig->manager->mRunningCount, 3L);
    }
    QCOMPARE(rig->texts("select FOLDERRESID from TSK_DOWNLOAD where TASKID='l1'"), QStringList{""});
}

void TestDownloadIntake::countsFollowTheRows()
{
    // The counts of the page against the rows, after every step of a mix of
    // library, link and application downloads, pauses, deletes and clears.
    const auto check = [this](const char *step) {
        const long running = rig->value("select count(*) from TSK_DOWNLOAD where STATUS in (0,1,2,3,4) "
                                        "and USERID='u1'").toInt();
        const long finished = rig->value("select count(*) from TSK_DOWNLOAD where STATUS=5 and USERID='u1'").toInt();
        if (rig->manager->mRunningCount != running || rig->manager->mFinishedCount != finished)
            qWarning("%s: counts %ld/%ld, rows %ld/%ld", step, rig->manager->mRunningCount,
                     rig->manager->mFinishedCount, running, finished);
        return rig->manager->mRunningCount == running && rig->manager->mFinishedCount == finished
               && rig->manager->mRunningCount >= 0 && rig->manager->mFinishedCount >= 0;
    };
    const auto settled = [this]() {
        return downloadqueue::heldCount() == 0 && downloadqueue::isEmpty()
               && rig->value("select count(*) from TSK_DOWNLOAD where STATUS in (1,3)").toInt() == 0;
    };
    QJsonObject byResource, byTask;
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("lib%1.bin").arg(i);
        QVERIFY(rig->serve(name, patternBytes(4000 + i, 40 + i)));
        byResource.insert(QStringLiteral("r-%1").arg(i), QJsonArray{storedFile(name, 4000 + i, name)});
    }
    for (const QString id : {"k1", "k2", "p1", "p2"}) {
        QVERIFY(rig->serve(id + ".bin", patternBytes(3000, 50)));
        byTask.insert(id, QJsonObject{{"status", 100}, {"name", id}, {"folderPath", ""},
                                      {"files", QJsonArray{storedFile(id + ".bin", 3000, id + ".bin")}}});
    }
    QVERIFY(server->setState({{"downloadResourceFiles", byResource}, {"downloadTaskFiles", byTask},
                              {"downloadApplications",
                               QJsonObject{{"app-3", QJsonObject{{"folderTaskId", QJsonObject{{"FOLD", "p1,p2"}}}}}}}}));

    // Library downloads, finished.
    for (int i = 0; i < 3; ++i)
        QVERIFY(rig->manager->addDownloadTask("", "", 0, "", "", QStringLiteral("r-%1").arg(i), "",
                                              QStringLiteral("lib%1.bin").arg(i), "", false, 0, 0, true, false));
    QVERIFY(check("library added"));
    rig->manager->loopLoadFileInfoTask();
    QTRY_COMPARE_WITH_TIMEOUT(rig->value("select count(*) from TSK_DOWNLOAD where STATUS=5").toInt(), 3, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 15000);
    QVERIFY(check("library finished"));

    // A link and an application (handed over twice).
    rig->manager->parseQUELMProtocolParam(link("taskId=k1,k2,,k1"));
    rig->manager->processQuelmProtocolParamToAddTsk();
    QVERIFY(check("link"));
    for (int i = 0; i < 2; ++i) {
        rig->manager->parseQUELMProtocolParam(link("appId=app-3&containFolderRes=1"));
        rig->manager->processQuelmProtocolParamToAddTsk();
        QTRY_COMPARE_WITH_TIMEOUT(server->requests(kAppIds).size(), i + 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(check("application"), 15000);
    }
    rig->manager->loopWaitSubmitTask(); // commits the intake's transaction
    rig->manager->pauseDownload({"k2"});
    QVERIFY(check("pause"));
    rig->manager->loopLoadFileInfoTask();
    QTRY_COMPARE_WITH_TIMEOUT(rig->value("select count(*) from TSK_DOWNLOAD where STATUS=5").toInt(), 6, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 15000);
    QVERIFY(check("link and application finished"));

    // Deletes from either list, of rows of either kind, then the clears.
    rig->manager->tryDeleteDownloadTask({"k2"}, true);
    QVERIFY(check("delete a paused row"));
    const QString library = rig->texts("select TASKID from TSK_DOWNLOAD where ID=TASKID").value(0);
    // A row that finished while the running list was shown.
    rig->manager->tryDeleteDownloadTask({library}, true);
    QVERIFY(check("delete a finished row from the running list"));
    rig->manager->tryDeleteDownloadTask({"p1", "no-such-task"}, false);
    QVERIFY(check("delete from the finished list"));
    rig->manager->getDownloadedList();
    QVERIFY(check("finished list read"));
    rig->manager->clearDownloadTaskByStatus("5", false);
    QVERIFY(check("clear finished"));
    QVERIFY(rig->addRow({{"ID", "row-w"}, {"TASKID", "w"}, {"STATUS", 2}}));
    rig->manager->init();
    QVERIFY(check("login"));
    rig->manager->clearDownloadTaskByStatus("0,1,2,3,4", true);
    QVERIFY(check("clear running"));
    QCOMPARE(rig->manager->mRunningCount, 0L);
}
