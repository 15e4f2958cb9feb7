// The upload manager in work mode 0 ("网络共享") with real workers copying into
// a share directory of the test, against the fake server: a copy's name is
// stored before the copy begins, a source changed since the last attempt is
// copied anew, and abandoned copies leave the share. Also what a finished
// row holds.

#include "platform/shareroot.h"
#include "testports.h"
#include "keptends.h"
#include "uploadmanagerfixture.h"

#include <QThread>
#include <QtTest>

using namespace UploadManagerFixture;

namespace {

const char *const kResourceGet = "/resourcemanagerservice/api/resource/get";
const char *const kResource = "/resourcemanagerservice/api/resource";

} // namespace

class TstUploadManagerShare : public QObject, public ManagerRig
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void nameStoredBeforeTheCopyBegins();
    void sourceChangedWhileDown_data();
    void sourceChangedWhileDown();
    void abandonedCopiesLeaveTheShare_data();
    void abandonedCopiesLeaveTheShare();
    void finishedRowHoldsWholeFile_data();
    void finishedRowHoldsWholeFile();
    void finishedGroupHoldsWholeFiles();

private:
    // A waiting row for a new file in the share's destination (Row's
    // "\\nas\media\news", below the share root: media/news).
    Row shareRow(const QString &id, qint64 size, quint32 seed = 1);
    QString shareDir() const { return shareRoot->filePath(QStringLiteral("media/news")); }
    QStringList shareFiles() const { return QDir(shareDir()).entryList(QDir::Files); }

    FakeServerProcess server;
    std::unique_ptr<QTemporaryDir> shareRoot;
};

void TstUploadManagerShare::initTestCase()
{
    QVERIFY2(startSessionServer(server), qPrintable(server.errorString()));
    UploadThread::setIdlePollIntervalForTests(20);
    BaseSlotsClass::setUploadRefreshDelayForTests(1);
}

void TstUploadManagerShare::init()
{
    QVERIFY(makeRig(server));
    setSession(0);
    shareRoot = std::make_unique<QTemporaryDir>();
    QVERIFY(shareRoot->isValid());
    QVERIFY(QDir().mkpath(shareDir()));
    launcher::setShareMountRootForTests(shareRoot->path());
    QVERIFY(server.setState({{"shareMountRoot", shareRoot->path()}}));
}

void TstUploadManagerShare::cleanup()
{
    UploadThread::setCopyPaceForTests(0);
    keptends::setFlushIntervalMsForTests(0);
    QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 15000);
    QVERIFY(manager->stopAndJoinWorkers(10000));
    freeRig();
    TestPorts::restore();
}

void TstUploadManagerShare::cleanupTestCase()
{
    launcher::setShareMountRootForTests(QString());
}

Row TstUploadManagerShare::shareRow(const QString &id, qint64 size, quint32 seed)
{
    Row r;
    r.id = id;
    r.filePath = dir->filePath(id + QStringLiteral(".mp4"));
    if (!writeFile(r.filePath, size, seed))
        qFatal("cannot write %s", qPrintable(r.filePath));
    return r;
}

// The copy's name reaches the row before the worker creates the file: a
// client killed at any moment of its copy leaves no file that no row names.
// The GUI thread handles no event while the test waits for the file, so a
// name the worker only reported would not be stored yet.
void TstUploadManagerShare::nameStoredBeforeTheCopyBegins()
{
    manager->init();
    const Row r = shareRow(QStringLiteral("named"), 3 * MiB);
    QVERIFY(insertRow(*db, r));
    UploadThread::setCopyPaceForTests(100);
    manager->startUpload(r.id);
    QElapsedTimer clock;
    clock.start();
    while (shareFiles().isEmpty() && clock.elapsed() < 20000)
        QThread::msleep(5);
    const QStringList files = shareFiles();
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.first(), column(*db, r.id, "SOURCENAME").toString() + QStringLiteral(".mp4"));
    UploadThread::setCopyPaceForTests(0);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, r.id), 6, 30000);
    QCOMPARE(shareFiles(), files);
    QCOMPARE(sha256Of(shareDir() + QLatin1Char('/') + files.first()), sha256Of(r.filePath));
}

// An earlier attempt copied half of the file, then the client was stopped;
// the row keeps the size and time that attempt took. A file rewritten since
// (another time) is copied anew under a new name and the old half copy goes;
// an unchanged file is continued.
void TstUploadManagerShare::sourceChangedWhileDown_data()
{
    QTest::addColumn<bool>("rewritten");
    QTest::addColumn<qint64>("newSize");
    QTest::newRow("rewritten, same size") << true << qint64(4 * MiB);
    QTest::newRow("rewritten, longer") << true << qint64(6 * MiB);
    QTest::newRow("unchanged: continued") << false << qint64(4 * MiB);
}

void TstUploadManagerShare::sourceChangedWhileDown()
{
    QFETCH(bool, rewritten);
    QFETCH(qint64, newSize);
    manager->init();
    const Row r = shareRow(QStringLiteral("rewritten"), 4 * MiB, 3);
    QVERIFY(insertRow(*db, r));
    const QFileInfo before(r.filePath);
    const QString oldTarget = shareDir() + QStringLiteral("/OLD1.mp4");
    {
        QFile source(r.filePath);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QFile out(oldTarget);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(out.write(source.read(2 * MiB)) == 2 * MiB);
    }
    QVERIFY(db->exec(QStringLiteral("update TSK_UPLOAD set SOURCENAME='OLD1', UPLOADEDSIZE=?, LASTMODIFIED=? where ID=?"),
                     {2 * MiB, QString::number(before.lastModified().toSecsSinceEpoch()), r.id}));
    if (rewritten) {
        QVERIFY(writeFile(r.filePath, newSize, 4));
        QFile f(r.filePath);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(before.lastModified().addSecs(60), QFileDevice::FileModificationTime));
    }
    manager->startUpload(r.id);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, r.id), 6, 30000);
    const QStringList files = shareFiles();
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.first() == QLatin1String("OLD1.mp4"), !rewritten);
    QCOMPARE(files.first(), column(*db, r.id, "SOURCENAME").toString() + QStringLiteral(".mp4"));
    QCOMPARE(sha256Of(shareDir() + QLatin1Char('/') + files.first()), sha256Of(r.filePath));
    const QJsonArray registered = registrationsOf(server);
    QCOMPARE(registered.size(), 1);
    QCOMPARE(column(*db, r.id, "UPLOADEDSIZE").toLongLong(), QFileInfo(r.filePath).size());
}

// A task that is given up removes its copy cut short: deleted while it waits
// or while it copies, cleared, started again after its file went, or failed
// with its retries refused by its row.
void TstUploadManagerShare::abandonedCopiesLeaveTheShare_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("deleted while paused") << "delete";
    QTest::newRow("cleared while paused") << "clear";
    QTest::newRow("started after its file went") << "gone";
    QTest::newRow("deleted during its copy") << "running";
    QTest::newRow("failed, its retry refused by its row") << "retry refused";
}

void TstUploadManagerShare::abandonedCopiesLeaveTheShare()
{
    QFETCH(QString, how);
    manager->init();
    Row r = shareRow(QStringLiteral("given-up"), 4 * MiB);
    r.status = how == QLatin1String("gone") ? UPLOAD_STATUS_ERROR
                                            : (how == QLatin1String("retry refused") ? UPLOAD_STATUS_RUNNING
                                                                                     : UPLOAD_STATUS_PAUSE);
    QVERIFY(insertRow(*db, r));
    // Another task's whole copy beside it stays.
    const QString other = shareDir() + QStringLiteral("/OTHER.mp4");
    QVERIFY(writeFile(other, 1000));
    if (how == QLatin1String("running")) {
        UploadThread::setCopyPaceForTests(200);
        manager->startUpload(r.id, true);
        QTRY_COMPARE_WITH_TIMEOUT(shareFiles().size(), 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.byId(r.id)
                                     && manager->mTaskList.byId(r.id)->uploadedSize.loadAcquire() > 0,
                                 20000);
        manager->deleteUploadTask(r.id, true);
        QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 20000);
    } else {
        const QString target = shareDir() + QStringLiteral("/HALF.mp4");
        QVERIFY(writeFile(target, 2 * MiB));
        QVERIFY(db->exec(QStringLiteral("update TSK_UPLOAD set SOURCENAME='HALF', UPLOADEDSIZE=? where ID=?"),
                         {2 * MiB, r.id}));
        if (how == QLatin1String("delete")) {
            manager->deleteUploadTask(r.id, true);
        } else if (how == QLatin1String("clear")) {
            manager->clearUploadTaskByStatus(QStringLiteral("1,2,3,4,5"), QString());
        } else if (how == QLatin1String("retry refused")) {
            // A worker reports its failure with tries left; every new start
            // is refused by the row, until the task ends failed.
            keptends::setFlushIntervalMsForTests(50);
            // The file is still the one the copy was made from.
            QVERIFY(db->exec(QStringLiteral("update TSK_UPLOAD set LASTMODIFIED=? where ID=?"),
                             {QString::number(QFileInfo(r.filePath).lastModified().toSecsSinceEpoch()), r.id}));
            QVERIFY(db->exec(QStringLiteral("create trigger refuse_start before update on TSK_UPLOAD when "
                                            "old.ID='%1' and new.STATUS=4 begin select raise(abort, 'refused'); end")
                                 .arg(r.id)));
            UPLOAD_TASK *task = launcher::DB->createUploadTaskById(kTenant, kUser, r.id);
            QVERIFY(task);
            task->status = UPLOAD_STATUS_ERROR;
            task->errorDesc = QStringLiteral("failed");
            manager->mTaskList << task;
            manager->uploadFinishedSlot(r.id);
            QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 10000);
            QCOMPARE(statusOf(*db, r.id), int(UPLOAD_STATUS_ERROR));
        } else {
            QVERIFY(QFile::remove(r.filePath));
            manager->retry();
            QCOMPARE(statusOf(*db, r.id), int(UPLOAD_STATUS_ERROR));
        }
    }
    QCOMPARE(shareFiles(), QStringList{QStringLiteral("OTHER.mp4")});
    QCOMPARE(server.requests(kResource).size(), 0);
}

// A finished row holds its whole file, also when the resource was found
// registered already (a client killed after the registration, before its
// row said so) and the row's uploaded size lagged behind.
void TstUploadManagerShare::finishedRowHoldsWholeFile_data()
{
    QTest::addColumn<int>("workMode");
    QTest::newRow("share copy") << 0;
    QTest::newRow("chunked") << 1;
}

void TstUploadManagerShare::finishedRowHoldsWholeFile()
{
    QFETCH(int, workMode);
    setSession(workMode);
    manager->init();
    const Row r = shareRow(QStringLiteral("registered"), 3 * MiB);
    QVERIFY(insertRow(*db, r));
    QVERIFY(db->exec(QStringLiteral("update TSK_UPLOAD set UPLOADEDSIZE=1234 where ID=?"), {r.id}));
    QVERIFY(server.addFault({{"path", kResourceGet}, {"body", "{\"success\":true}"}}));
    manager->startUpload(r.id);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, r.id), 6, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 15000);
    QCOMPARE(column(*db, r.id, "UPLOADEDSIZE").toLongLong(), 3 * MiB);
    QCOMPARE(column(*db, r.id, "FILESIZE").toLongLong(), 3 * MiB);
    const QJsonArray finished = manager->loadUploadFinishedList(QString());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).toObject().value("uploadedSize").toDouble(), double(3 * MiB));
}

// The same for a separated video found registered already: the group's
// total and each child's row hold their whole files.
void TstUploadManagerShare::finishedGroupHoldsWholeFiles()
{
    setSession(1);
    manager->init();
    Row parent = shareRow(QStringLiteral("vid"), 300000, 7);
    parent.separated = true;
    QVERIFY(insertRow(*db, parent));
    for (int i = 1; i <= 2; ++i) {
        Row child = shareRow(QStringLiteral("vid-a%1").arg(i), 100000 * i, 7 + i);
        child.parentId = parent.id;
        child.separated = true;
        QVERIFY(insertRow(*db, child));
    }
    QVERIFY(db->exec(QStringLiteral("update TSK_UPLOAD set UPLOADEDSIZE=10, TOTALUPLOADEDSIZE=10")));
    QVERIFY(server.addFault({{"path", kResourceGet}, {"body", "{\"success\":true}"}}));
    manager->startUpload(parent.id);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*db, parent.id), 6, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 15000);
    QCOMPARE(column(*db, parent.id, "UPLOADEDSIZE").toLongLong(), qint64(300000));
    QCOMPARE(column(*db, parent.id, "TOTALUPLOADEDSIZE").toLongLong(), qint64(600000));
    QCOMPARE(column(*db, QStringLiteral("vid-a1"), "UPLOADEDSIZE").toLongLong(), qint64(100000));
    QCOMPARE(column(*db, QStringLiteral("vid-a2"), "UPLOADEDSIZE").toLongLong(), qint64(200000));
    const QJsonArray finished = manager->loadUploadFinishedList(QString());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).toObject().value("uploadedSize").toDouble(),
             finished.at(0).toObject().value("fileSize").toDouble());
}

QTEST_MAIN(TstUploadManagerShare)
#include "tst_uploadmanagershare.moc"
