// The upload manager's starts that the task database refuses, against the
// fake resource server over real HTTP with a real task database file and
// real upload workers: a failure's retry refused while the file refuses
// writes or by its own row, a waiting task's start its row refuses, and the
// storage appointments a task that may not start does not ask for.

#include "database/writefaults.h"
#include "keptends.h"
#include "uploadmanagerfixture.h"

#include <QtTest>

using namespace UploadManagerFixture;

namespace {

const char *const kAppointment = "/mox/api/app/appoinment";
const char *const kAddFile = "/plupload/plupload/addFile";

} // namespace

class TstUploadRefusals : public QObject, public ManagerRig
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusedRetryStart_data();
    void refusedRetryStart();
    void noAppointmentForAHeldStart_data();
    void noAppointmentForAHeldStart();
    void waitingTasksAskNoAppointmentInASpell();
    void startRefusedByItsRowEnds_data();
    void startRefusedByItsRowEnds();

private:
    // A waiting row of the test's user for a new file of 1000 bytes.
    Row fileRow(const QString &id, const QString &fileName);
    // A row and its record loaded in the manager with the given status, as
    // a worker leaves it when it reports its end.
    QString loadedTask(const QString &id, int status);
    // From the next write operation on, SQLite refuses every write of the
    // task database (a full disk).
    bool refuseAllWrites();
    QString dbPath() const;
    // addFile requests by task id.
    QHash<QString, int> addFilesByTask();

    FakeServerProcess server;
};

void TstUploadRefusals::initTestCase()
{
    // Before any task database opens.
    QVERIFY(TaskDbWriteFaults::installForTests());
    startManagerSuite(server);
}

void TstUploadRefusals::init()
{
    startManagerTest(server);
}

void TstUploadRefusals::cleanup()
{
    TaskDbWriteFaults::takeWritesForTests();
    endManagerTest();
}

Row TstUploadRefusals::fileRow(const QString &id, const QString &fileName)
{
    Row r;
    r.id = id;
    r.filePath = file(fileName);
    return r;
}

QString TstUploadRefusals::loadedTask(const QString &id, int status)
{
    Row r;
    r.id = id;
    r.status = UPLOAD_STATUS_RUNNING;
    r.filePath = file(id + QStringLiteral(".mp4"));
    if (!insertRow(*db, r))
        return QString();
    UPLOAD_TASK *task = launcher::DB->createUploadTaskById(kTenant, kUser, id);
    if (!task)
        return QString();
    task->status = status;
    manager->mTaskList << task;
    return id;
}

QString TstUploadRefusals::dbPath() const
{
    return db->rows(QStringLiteral("select file from pragma_database_list where name='main'")).value(0).value(0).toString();
}

bool TstUploadRefusals::refuseAllWrites()
{
    const QString path = dbPath();
    return !path.isEmpty()
        && TaskDbWriteFaults::refuseWritesForTests(path, TaskDbWriteFaults::writeOperations() + 1,
                                                   TaskDbWriteFaults::Refusal::DiskFull);
}

QHash<QString, int> TstUploadRefusals::addFilesByTask()
{
    QHash<QString, int> count;
    for (const QJsonValue &r : server.requests(kAddFile))
        ++count[QString::fromUtf8(partValue(multipartParts(recordedBody(r.toObject())), "fileId"))];
    return count;
}

void TstUploadRefusals::refusedRetryStart_data()
{
    QTest::addColumn<bool>("spell");
    QTest::newRow("the file refuses writes") << true;
    QTest::newRow("the row refuses its start") << false;
}

// A failed upload with tries left whose next start the task database
// refuses. While the file refuses writes it keeps its retry: its record
// stays, the user hears once why it does not go on, and it is uploaded once
// writes come back. Refused by its own row at every try, it ends failed
// after a few ticks and the user hears its failure once.
void TstUploadRefusals::refusedRetryStart()
{
    QFETCH(bool, spell);
    keptends::setFlushIntervalMsForTests(50);
    manager->init();
    QVERIFY(!loadedTask("rt", UPLOAD_STATUS_ERROR).isEmpty());
    manager->mTaskList.byId("rt")->errorDesc = QStringLiteral("failed rt");
    if (spell) {
        // The failure's row is written; every write after it is refused.
        QVERIFY(TaskDbWriteFaults::refuseWritesForTests(dbPath(), TaskDbWriteFaults::writeOperations() + 2,
                                                        TaskDbWriteFaults::Refusal::DiskFull));
    } else {
        QVERIFY(db->exec("create trigger refuse_start before update on TSK_UPLOAD when old.ID='rt' and new.STATUS=4 "
                         "begin select raise(abort, 'refused'); end"));
    }
    manager->uploadFinishedSlot("rt");
    QCOMPARE(statusOf(*db, "rt"), int(UPLOAD_STATUS_ERROR));
    QCOMPARE(column(*db, "rt", "ERRORDESC").toString(), QStringLiteral("failed rt"));
    if (!spell) {
        QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 5000);
        QCOMPARE(window->toasts, QStringList{QStringLiteral("failed rt")});
        // Nothing tries it again.
        manager->flushKeptEnds();
        manager->startStopTasks(QString());
        QCOMPARE(window->toasts.size(), 1);
        QCOMPARE(statusOf(*db, "rt"), int(UPLOAD_STATUS_ERROR));
        QCOMPARE(server.requests(kAddFile).size(), 0);
        return;
    }
    QVERIFY(TaskDbWriteFaults::refusedWritesForTests() > 0);
    QCOMPARE(window->toasts, QStringList{keptends::heldTaskNotStartedText()});
    QVERIFY(manager->mTaskList.byId("rt"));
    // The ticks of the spell try it again, and say nothing more.
    const qint64 ops = TaskDbWriteFaults::writeOperations();
    QTRY_VERIFY_WITH_TIMEOUT(TaskDbWriteFaults::writeOperations() >= ops + 3, 5000);
    QVERIFY(manager->mTaskList.byId("rt"));
    QCOMPARE(window->toasts.size(), 1);
    QCOMPARE(queueLength(), 0);
    TaskDbWriteFaults::takeWritesForTests();
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, "rt"), int(UPLOAD_STATUS_SUCCESS), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 15000);
    QCOMPARE(addFilesByTask().value("rt"), 1);
    QCOMPARE(registrationsOf(server).size(), 1);
    QCOMPARE(window->toasts.size(), 1);
}

void TstUploadRefusals::noAppointmentForAHeldStart_data()
{
    QTest::addColumn<int>("rowStatus");
    QTest::newRow("the user's retry of a failed task") << int(UPLOAD_STATUS_ERROR);
    QTest::newRow("the user's start of a waiting task") << int(UPLOAD_STATUS_STOP);
}

// A user's start of a task without a storage appointment while the file
// refuses writes: the task may not start, so no appointment is asked for and
// the user hears why. Once writes come back the task is appointed once and
// uploaded.
void TstUploadRefusals::noAppointmentForAHeldStart()
{
    QFETCH(int, rowStatus);
    keptends::setFlushIntervalMsForTests(50);
    manager->init();
    Row r = fileRow("na", "na.mp4");
    r.status = rowStatus;
    r.dest.clear();
    QVERIFY(insertRow(*db, r));
    QVERIFY(refuseAllWrites());
    // The spell has begun: a write of the client's was refused.
    QCOMPARE(launcher::DB->update(QStringLiteral("TSK_UPLOAD"),
                                  {{QStringLiteral("ID"), r.id}, {QStringLiteral("TENANTID"), kTenant},
                                   {QStringLiteral("CREATEUSERID"), kUser}},
                                  {{QStringLiteral("PRIORITY"), QStringLiteral("1")}}),
             0);
    QVERIFY(launcher::DB->writesRefused());
    if (rowStatus == UPLOAD_STATUS_ERROR)
        manager->retry();
    else
        manager->startUpload(r.id, true);
    QCOMPARE(window->toasts, QStringList{keptends::heldTaskNotStartedText()});
    QVERIFY(manager->mAppointing.isEmpty());
    if (rowStatus == UPLOAD_STATUS_STOP) {
        // A waiting row: the scheduler's ticks try it, and ask nothing.
        const qint64 ops = TaskDbWriteFaults::writeOperations();
        QTRY_VERIFY_WITH_TIMEOUT(TaskDbWriteFaults::writeOperations() >= ops + 3, 5000);
        QVERIFY(manager->mAppointing.isEmpty());
    }
    QCOMPARE(server.requests(kAppointment).size(), 0);

    TaskDbWriteFaults::takeWritesForTests();
    if (rowStatus == UPLOAD_STATUS_ERROR)
        manager->retry();
    else
        manager->startUpload(r.id, true);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, r.id), int(UPLOAD_STATUS_SUCCESS), 15000);
    QCOMPARE(server.requests(kAppointment).size(), 1);
    QCOMPARE(addFilesByTask().value(r.id), 1);
    QCOMPARE(window->toasts.size(), 1);
}

// Waiting tasks without an appointment while the file refuses writes: the
// scheduler's passes ask the server nothing for them (an answer could not
// be stored, nor the tasks started). Once writes come back each is appointed
// once and uploaded, without a user action.
void TstUploadRefusals::waitingTasksAskNoAppointmentInASpell()
{
    keptends::setFlushIntervalMsForTests(50);
    const QStringList ids{"a1", "a2", "a3"};
    for (const QString &id : ids) {
        Row r = fileRow(id, id + QStringLiteral(".mp4"));
        r.dest.clear();
        QVERIFY(insertRow(*db, r));
    }
    QVERIFY(refuseAllWrites());
    manager->init();
    QVERIFY(manager->mAppointing.isEmpty());
    const qint64 ops = TaskDbWriteFaults::writeOperations();
    QTRY_VERIFY_WITH_TIMEOUT(TaskDbWriteFaults::writeOperations() >= ops + 6, 5000);
    QVERIFY(manager->mAppointing.isEmpty());
    QCOMPARE(server.requests(kAppointment).size(), 0);

    TaskDbWriteFaults::takeWritesForTests();
    for (const QString &id : ids)
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, id), int(UPLOAD_STATUS_SUCCESS), 15000);
    QCOMPARE(server.requests(kAppointment).size(), ids.size());
    for (const QString &id : ids)
        QCOMPARE(addFilesByTask().value(id), 1);
    QVERIFY(window->toasts.isEmpty());
}

void TstUploadRefusals::startRefusedByItsRowEnds_data()
{
    // The trigger's condition on the row's update.
    QTest::addColumn<QString>("refused");
    QTest::addColumn<int>("endStatus");
    QTest::newRow("its start refused") << QStringLiteral("new.STATUS=4") << int(UPLOAD_STATUS_ERROR);
    QTest::newRow("every write refused") << QStringLiteral("1") << int(UPLOAD_STATUS_STOP);
}

// A waiting task whose start its own row refuses while the file takes other
// writes: the scheduler tries it again at its next ticks, a bounded number
// of times, then gives it up and the user hears of it once. Its row fails
// with that text when it takes that; either way the scheduler takes it no
// more, and the task behind it is uploaded.
void TstUploadRefusals::startRefusedByItsRowEnds()
{
    QFETCH(QString, refused);
    QFETCH(int, endStatus);
    keptends::setFlushIntervalMsForTests(50);
    launcher::maxUploadTaskCount = 1;
    Row stuck = fileRow("rs", "rs.mp4");
    stuck.priority = 1;
    QVERIFY(insertRow(*db, stuck));
    QVERIFY(insertRow(*db, fileRow("ok", "ok.mp4")));
    QVERIFY(db->exec(QStringLiteral("create trigger refuse_start before update on TSK_UPLOAD when old.ID='rs' and %1 "
                                    "begin select raise(abort, 'refused'); end")
                         .arg(refused)));
    const QString text = UploadManager::startRefusedText(QStringLiteral("rs.mp4"));
    manager->init();
    QTRY_COMPARE_WITH_TIMEOUT(window->toasts, QStringList{text}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, "ok"), int(UPLOAD_STATUS_SUCCESS), 15000);
    QCOMPARE(statusOf(*db, "rs"), endStatus);
    if (endStatus == UPLOAD_STATUS_ERROR)
        QCOMPARE(column(*db, "rs", "ERRORDESC").toString(), text);
    // Given up: later passes leave it alone and say nothing more.
    manager->startStopTasks(QString());
    manager->flushKeptEnds();
    QCOMPARE(window->toasts, QStringList{text});
    QVERIFY(!manager->mTaskList.byId("rs"));
    QCOMPARE(addFilesByTask().value("rs"), 0);
    QCOMPARE(addFilesByTask().value("ok"), 1);
}

QTEST_MAIN(TstUploadRefusals)
#include "tst_uploadrefusals.moc"
