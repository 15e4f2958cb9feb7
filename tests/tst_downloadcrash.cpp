// Downloads survive a client killed with SIGKILL at random moments: a paced
// ranged task of three files, a copy from the share, and a batch of forty
// server sub-tasks whose outcomes are written in batches; among these, six
// tasks of one folder whose files share one name, and four whose listed size
// and size answer are below their files' true sizes. After every kill the
// client starts again and resumes; at the end every target equals its source
// byte for byte, every row is finished with its whole size as progress, no
// row or file is doubled, and nothing lies outside the download root. One
// round runs the real Launcher, logged in from its stored row.
//
// The test binary re-invokes itself with "--download-child <db> <server>
// <share root>" as the client: it logs in the stored user, starts the engine,
// says READY, and once nothing is left to do (every task finished or
// failed) logs out and ends with 0.

#include "dbfixture.h"
#include "downloadfixture.h"

#include <QApplication>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

using namespace dl;

namespace {

const QString kRange = QStringLiteral("/downloadservice/api/downloadApplication/downloadFileByFullPathName");

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int downloadChild(const QString &dbPath, const QString &serverUrl, const QString &shareRoot)
{
    if (!launcher::DB->open(dbPath))
        return 2;
    launcher::hostAddres = serverUrl;
    launcher::downloadChunkSize = 10485760;
    launcher::setShareMountRootForTests(shareRoot);
    launcher::loginMode = 2;
    {
        launcher::LoginWriteLocker lock;
        launcher::sLoginInfo->tenantId = T1;
        launcher::sLoginInfo->userId = U1;
    }
    int code = 0;
    {
        Session session;
        // The stored settings apply, as at every login.
        session.saveOrUpdateMySetting(session.getMySetting());
        Manager manager(&session);
        manager.init();
        say("READY");
        QTimer done;
        QObject::connect(&done, &QTimer::timeout, [&manager]() {
            // A failed task has ended too, though its row counts as not
            // finished.
            if (manager.mRunningCount > 0
                && manager.mRunningCount
                       > launcher::DB->loadDownloadTaskTotalCountByStatus(T1, U1, QStringLiteral("4")))
                return;
            // Every task has ended and only their outcomes wait for the
            // batch write: its tick now instead of at the end of its interval.
            const bool onlyOutcomesLeft = !manager.taskAry.isEmpty()
                                          && std::all_of(manager.taskAry.cbegin(), manager.taskAry.cend(),
                                                         [&manager](DOWNLOAD_TASK *task) {
                                                             return manager.mWaitUpdateTaskAry.contains(task);
                                                         });
            if (onlyOutcomesLeft)
                manager.loopWaitUpdateDownTask();
            if (manager.taskAry.isEmpty()) {
                manager.logout();
                QCoreApplication::quit();
            }
        });
        done.start(50);
        QCoreApplication::exec();
        manager.stopAndJoinWorkers();
    }
    launcher::DB->close();
    say("DONE");
    return code;
}

// Bytes below a directory.
qint64 bytesBelow(const QString &dir)
{
    qint64 sum = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        sum += it.fileInfo().size();
    }
    return sum;
}

QStringList filesBelow(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

struct Source
{
    QString target; // below the download root; empty: the name the task chose
    QString path;   // the source file
    QString taskId;
};

const QString kCollidingFolder = QStringLiteral("FOLD(20240101000000)");

} // namespace

class TestDownloadCrash : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void killedAtRandom_data();
    void killedAtRandom();
    void replacedAcrossRestart_data();
    void replacedAcrossRestart();

private:
    // Starts a client, kills it once the download root holds at least
    // `threshold` bytes (or it ends by itself); false when it failed to start.
    bool runAndKill(QProcess &client, const QString &root, qint64 threshold, bool *ended);
    bool runToTheEnd(QProcess &client);

    QTemporaryDir filesDir;
    std::unique_ptr<FakeServerProcess> server;
};

void TestDownloadCrash::initTestCase()
{
    QVERIFY(filesDir.isValid());
    server = std::make_unique<FakeServerProcess>(QString(), filesDir.path());
    QVERIFY2(server->start(), qPrintable(server->errorString()));
}

void TestDownloadCrash::killedAtRandom_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("kills");
    QTest::newRow("paced ranged task of three files") << "ranged" << 7;
    QTest::newRow("copy from the share") << "share" << 5;
    QTest::newRow("batch of forty sub-tasks") << "batch" << 6;
    QTest::newRow("the real client") << "client" << 2;
}

bool TestDownloadCrash::runAndKill(QProcess &client, const QString &root, qint64 threshold, bool *ended)
{
    client.start();
    if (!client.waitForStarted(15000))
        return false;
    QElapsedTimer clock;
    clock.start();
    // Killed in the middle of the work, whatever state it is in.
    while (clock.elapsed() < 60000) {
        if (client.state() == QProcess::NotRunning) {
            *ended = true;
            return true;
        }
        if (bytesBelow(root) >= threshold)
            break;
        client.waitForFinished(2);
    }
    client.kill();
    client.waitForFinished(15000);
    *ended = client.exitStatus() == QProcess::NormalExit;
    return true;
}

bool TestDownloadCrash::runToTheEnd(QProcess &client)
{
    client.start();
    return client.waitForFinished(120000) && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
}

void TestDownloadCrash::killedAtRandom()
{
    QFETCH(QString, kind);
    QFETCH(int, kills);
    QVERIFY(server->reset());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString downloads = dir.path() + QStringLiteral("/downloads");
    const QString share = dir.path() + QStringLiteral("/share");
    QDir().mkpath(downloads);
    QDir().mkpath(share);
    QVERIFY(server->setState({{"storagePaths", QJsonObject{{kStore, kind}}}}));

    // The database: the client's own installation root for the real client.
    std::unique_ptr<TestSupport::InstallRoot> install;
    QString dbPath = dir.path() + QStringLiteral("/quelme.sqlitedb");
    if (kind == QLatin1String("client")) {
        install = std::make_unique<TestSupport::InstallRoot>();
        QVERIFY(install->isValid());
        QVariantMap ini = TestSupport::InstallRoot::minimalIni(server->baseUrl());
        ini.insert("loginMode", 2);
        ini.insert("OrgCode", T1);
        ini.insert("downloadChunkSize", 10485760);
        QVERIFY(install->writeIni(ini));
        dbPath = install->databasePath();
    } else {
        QVERIFY(TestSupport::createDatabaseFromSchema(dbPath));
    }

    QList<Source> sources;
    QStringList taskIds;
    QMap<QString, qint64> taskSizes;
    {
        RawDb raw(dbPath);
        // The user remembered with automatic login, and the settings stored.
        QJsonObject settings = QJsonDocument::fromJson(BaseSlotsClass::defaultSettingText().toUtf8()).object();
        settings.insert("downloadPath", downloads);
        settings.insert("workMode", kind == QLatin1String("share") ? 0 : 1);
        settings.insert("maxDownloadTaskCount", 5);
        QVERIFY(raw.exec("insert into CAM_LOGIN(ID,TENANTID,USERID,USERNAME,PASSWORD,LOGINTIME,TYPE,REMEMBER,AUTOLOGIN) "
                         "values('login',?,?,'zhang','','2026-01-01 00:00:00','0','1','1')",
                         {T1, U1}));
        QVERIFY(raw.exec("insert into COM_SETTING(TENANTID,USERID,CONTENT,UPDATE_TIME) values(?,?,?,'2026-01-01 00:00:00')",
                         {T1, U1, QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact))}));
        const auto addTask = [&](const QString &taskId, const QJsonArray &files, qint64 size,
                                 const QString &folderResId = QString()) {
            taskIds << taskId;
            taskSizes.insert(taskId, size);
            return raw.exec("insert into TSK_DOWNLOAD(ID,TASKID,NAME,TENANTID,USERID,STATUS,FILESIZE,CREATED,TASKFILEINFO,"
                            "FOLDERRESID) values(?,?,?,?,?,0,1,'2024-01-01 00:00:00',?,?)",
                            {"row-" + taskId, taskId, taskId, T1, U1, compact(files), folderResId});
        };
        if (kind == QLatin1String("share")) {
            const qint64 size = 64 * 1048576;
            const QString source = share + QStringLiteral("/prod/big.mxf");
            QVERIFY(writeFile(source, patternBytes(size, 31)));
            QJsonObject file = storedFile("big.mxf", size, "big.mxf");
            file.insert("uncPath", QStringLiteral("\\\\nas\\prod"));
            QVERIFY(addTask("copy", {file}, size));
            sources << Source{"copy(copy)/big.mxf", source, "copy"};
        } else if (kind == QLatin1String("batch")) {
            for (int i = 0; i < 40; ++i) {
                const QString id = QStringLiteral("b%1").arg(i);
                const qint64 size = 300000 + i;
                const QString source = filesDir.path() + "/batch/" + id + ".bin";
                QVERIFY(writeFile(source, patternBytes(size, i)));
                if (i < 6) {
                    // One folder, one file name: each task writes a target of its own.
                    QVERIFY(addTask(id, {storedFile(id + ".bin", size, "same.bin")}, size, kCollidingFolder));
                    sources << Source{QString(), source, id};
                    continue;
                }
                // Below the size answer of every file (the fault below), the
                // list lies as well for these: the ranges' totals tell the truth.
                const qint64 listed = i < 10 ? 100000 : size;
                QVERIFY(addTask(id, {storedFile(id + ".bin", listed, id + ".bin")}, size));
                sources << Source{id + "(" + id + ")/" + id + ".bin", source, id};
            }
            QVERIFY(server->addFault({{"path", kRange}, {"bytesPerSecond", 4000000}}));
            QVERIFY(server->addFault({{"path", QStringLiteral("/downloadservice/api/downloadApplication/"
                                                              "getFileSizeByFullPathName")},
                                      {"body", "{\"fileSize\":100000}"}}));
        } else {
            QJsonArray files;
            for (int i = 0; i < 3; ++i) {
                const QString name = QStringLiteral("r%1.bin").arg(i);
                const QString source = filesDir.path() + "/" + kind + "/" + name;
                QVERIFY(writeFile(source, patternBytes(12000000 + i, 40 + i)));
                files.append(storedFile(name, 12000000 + i, name));
                sources << Source{"three(three)/" + name, source, "three"};
            }
            QVERIFY(addTask("three", files, 3 * 12000000 + 3));
            QVERIFY(server->addFault({{"path", kRange}, {"bytesPerSecond", 30000000}}));
        }
    }
    qint64 total = 0;
    for (qint64 size : qAsConst(taskSizes))
        total += size;

    // A start that is killed never reports leaks: it runs in the environment
    // of programs ended by SIGKILL. The real client is always killed, also
    // after the last start; the child's last start ends by itself.
    const auto makeClient = [&](QProcess &client, bool killed) {
        client.setStandardOutputFile(QProcess::nullDevice());
        client.setStandardErrorFile(QProcess::nullDevice());
        if (install) {
            QProcessEnvironment env = TestSupport::killedProgramEnvironment();
            env.insert("QT_QUICK_BACKEND", "software");
            client.setProcessEnvironment(env);
            client.setProgram(install->launcherBinary());
        } else {
            if (killed)
                client.setProcessEnvironment(TestSupport::killedProgramEnvironment());
            client.setProgram(QCoreApplication::applicationFilePath());
            client.setArguments({"--download-child", dbPath, server->baseUrl(), share});
        }
    };

    // Killed at random points of the work; each start resumes.
    for (int k = 0; k < kills; ++k) {
        const qint64 now = bytesBelow(downloads);
        const qint64 left = qMax<qint64>(0, total - now);
        // Spread over what is left, so that every kill lands in the work.
        const qint64 step = left / (kills - k);
        const qint64 threshold = qMin(total, now + 1 + qint64(QRandomGenerator::global()->bounded(1.0) * double(step)));
        qDebug() << kind << "kill" << k << "at" << threshold << "of" << total << "bytes";
        QProcess client;
        makeClient(client, true);
        bool ended = false;
        QVERIFY(runAndKill(client, downloads, threshold, &ended));
        if (ended)
            break;
    }
    // The last start runs to the end.
    QProcess client;
    makeClient(client, false);
    if (install) {
        client.start();
        QVERIFY(client.waitForStarted(15000));
        RawDb raw(dbPath);
        QTRY_COMPARE_WITH_TIMEOUT(raw.value("select count(*) from TSK_DOWNLOAD where STATUS=5").toInt(),
                                  taskIds.size(), 120000);
        client.kill();
        client.waitForFinished(15000);
    } else {
        QVERIFY(runToTheEnd(client));
    }

    RawDb raw(dbPath);
    QCOMPARE(raw.value("select count(*) from TSK_DOWNLOAD").toInt(), taskIds.size());
    QCOMPARE(raw.value("select count(distinct TASKID) from TSK_DOWNLOAD").toInt(), taskIds.size());
    for (const QString &id : qAsConst(taskIds)) {
        QCOMPARE(raw.value("select STATUS from TSK_DOWNLOAD where TASKID=?", {id}).toInt(), 5);
        QCOMPARE(raw.value("select PROGRESS from TSK_DOWNLOAD where TASKID=?", {id}).toLongLong(), taskSizes.value(id));
    }
    QStringList expected;
    QStringList chosen;
    for (Source source : qAsConst(sources)) {
        if (source.target.isEmpty()) {
            // The name the task chose when it was first queued, kept by every
            // later start.
            const QJsonArray files = QJsonDocument::fromJson(
                raw.value("select TASKFILEINFO from TSK_DOWNLOAD where TASKID=?", {source.taskId}).toString().toUtf8())
                                         .array();
            QCOMPARE(files.size(), 1);
            chosen << files.first().toObject().value("localName").toString();
            source.target = kCollidingFolder + "/" + chosen.last();
        }
        expected << source.target;
        QCOMPARE(sha256(downloads + "/" + source.target), sha256(source.path));
    }
    if (kind == QLatin1String("batch")) {
        chosen.sort();
        QCOMPARE(chosen, (QStringList{"same(2).bin", "same(3).bin", "same(4).bin", "same(5).bin", "same(6).bin",
                                      "same.bin"}));
    }
    expected.sort();
    // Every target once, nothing beside them, nothing outside the root.
    QCOMPARE(filesBelow(downloads), expected);
    for (const QString &path : filesBelow(dir.path()))

        QVERIFY2(path.startsWith("downloads/") || path.startsWith("share/") || path.startsWith("quelme.sqlitedb"),
                 qPrintable(path));
}

void TestDownloadCrash::replacedAcrossRestart_data()
{
    QTest::addColumn<QString>("validators"); // what the answers carry before the kill
    QTest::addColumn<QString>("later");      // and after it
    // Bytes the new file has more than the first (fewer when negative).
    QTest::addColumn<qint64>("sizeChange");
    // The new file keeps the first one's modification time.
    QTest::addColumn<bool>("sameDate");
    QTest::newRow("ETag") << "both" << "both" << qint64(0) << false;
    QTest::newRow("Last-Modified only") << "lastModified" << "lastModified" << qint64(0) << false;
    // Nothing for If-Range: the answer's tag shows the change.
    QTest::newRow("weak ETag only") << "weakETagOnly" << "weakETagOnly" << qint64(0) << false;
    QTest::newRow("weak ETag new on every answer only")
        << "weakETagPerAnswerOnly" << "weakETagPerAnswerOnly" << qint64(0) << false;
    // The answers after the restart carry no tag: nothing shows that the
    // target's bytes are of their version.
    QTest::newRow("weak ETag before the restart only") << "weakETagOnly" << "none" << qint64(0) << false;
    // Only the size tells: the total the answers stated before the kill,
    // kept with the task, is not the one the answer after the restart
    // states. A file now smaller than it was listed with fails, with the
    // new file's bytes alone.
    QTest::newRow("no validator, grown") << "none" << "none" << qint64(2000000) << false;
    QTest::newRow("no validator, shrunk") << "none" << "none" << qint64(-4000000) << false;
    // The date in If-Range still holds for the new file.
    QTest::newRow("Last-Modified kept while the size grows")
        << "lastModified" << "lastModified" << qint64(2000000) << true;
}

void TestDownloadCrash::replacedAcrossRestart()
{
    // The client is killed in the middle of a file; while it is down the
    // server's file is replaced by another (of the same size unless the row
    // says otherwise). The next start resumes with the validator of the
    // first answer and, told that the file changed, fetches the new one from
    // its first byte: never a file of the old bytes before the resume point
    // and new ones after it.
    QFETCH(QString, validators);
    QFETCH(QString, later);
    QFETCH(qint64, sizeChange);
    QFETCH(bool, sameDate);
    QVERIFY(server->reset());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString downloads = dir.path() + QStringLiteral("/downloads");
    QDir().mkpath(downloads);
    QVERIFY(server->setState({{"storagePaths", QJsonObject{{kStore, "replaced"}}}}));
    const qint64 size = 12000000;
    const qint64 nextSize = size + sizeChange;
    const QByteArray first = patternBytes(size, 91), second = patternBytes(nextSize, 92);
    const QString source = filesDir.path() + QStringLiteral("/replaced/r.bin");
    QVERIFY(writeFile(source, first));
    const QString dbPath = dir.path() + QStringLiteral("/quelme.sqlitedb");
    QVERIFY(TestSupport::createDatabaseFromSchema(dbPath));
    {
        RawDb raw(dbPath);
        QJsonObject settings = QJsonDocument::fromJson(BaseSlotsClass::defaultSettingText().toUtf8()).object();
        settings.insert("downloadPath", downloads);
        settings.insert("workMode", 1);
        QVERIFY(raw.exec("insert into COM_SETTING(TENANTID,USERID,CONTENT,UPDATE_TIME) values(?,?,?,'2026-01-01 00:00:00')",
                         {T1, U1, QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact))}));
        QVERIFY(raw.exec("insert into TSK_DOWNLOAD(ID,TASKID,NAME,TENANTID,USERID,STATUS,FILESIZE,CREATED,TASKFILEINFO) "
                         "values('row-r','r','r',?,?,0,1,'2024-01-01 00:00:00',?)",
                         {T1, U1, compact({storedFile("r.bin", size, "r.bin")})}));
    }
    QVERIFY(server->addFault({{"path", kRange}, {"bytesPerSecond", 3000000}, {"validators", validators}}));
    const QString target = downloads + QStringLiteral("/r(r)/r.bin");
    // A validator If-Range can carry.
    const bool strong = validators == QLatin1String("both") || validators == QLatin1String("lastModified");
    const auto makeClient = [&](QProcess &client, bool killed) {
        client.setStandardOutputFile(QProcess::nullDevice());
        client.setStandardErrorFile(QProcess::nullDevice());
        if (killed)
            client.setProcessEnvironment(TestSupport::killedProgramEnvironment());
        client.setProgram(QCoreApplication::applicationFilePath());
        client.setArguments({"--download-child", dbPath, server->baseUrl(), dir.path() + QStringLiteral("/share")});
    };
    {
        QProcess client;
        makeClient(client, true);
        client.start();
        QVERIFY(client.waitForStarted(15000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() >= 1000000, 60000);
        // Killed once the task keeps the first answer's validator (a weak
        // tag is written with the size the answer stated, which is all
        // there is to keep without validators).
        RawDb raw(dbPath);
        const QString kept = strong ? "sourceValidator" : "sourceSize";
        QTRY_VERIFY_WITH_TIMEOUT(
            raw.value("select TASKFILEINFO from TSK_DOWNLOAD where TASKID='r'").toString().contains(kept), 15000);
        client.kill();
        QVERIFY(client.waitForFinished(15000));
    }
    const qint64 resumeAt = QFileInfo(target).size();
    QVERIFY(resumeAt < size);
    // Replaced as a new file, a little later than the first one (or with
    // its modification time).
    const QDateTime firstModified = QFileInfo(source).lastModified();
    QVERIFY(writeFile(source + ".new", second));
    QFile::remove(source);
    QVERIFY(QFile::rename(source + ".new", source));
    {
        QFile stamp(source);
        QVERIFY(stamp.open(QIODevice::ReadWrite));
        QVERIFY(stamp.setFileTime(sameDate ? firstModified : QDateTime::currentDateTimeUtc().addSecs(5),
                                  QFileDevice::FileModificationTime));
    }
    QVERIFY(server->clearFaults());
    QVERIFY(server->addFault({{"path", kRange}, {"bytesPerSecond", 3000000}, {"validators", later}}));
    QProcess client;
    makeClient(client, false);
    // Its log is kept, so that a run that does not end says where it stood.
    const QString clientLog = dir.path() + QStringLiteral("/client.log");
    client.setStandardErrorFile(clientLog);
    if (!runToTheEnd(client)) {
        QFile log(clientLog);
        log.open(QIODevice::ReadOnly);
        const QByteArray all = log.readAll();
        QFAIL(qPrintable(QStringLiteral("the client did not run to its end (state %1, code %2); its log ends: %3")
                             .arg(int(client.state()))
                             .arg(client.exitCode())
                             .arg(QString::fromUtf8(all.right(6000)))));
    }

    RawDb raw(dbPath);
    const QString errorInfo = raw.value("select ERRORINFO from TSK_DOWNLOAD where TASKID='r'").toString();
    // Never finished short of the size the file was listed with.
    const bool fails = nextSize < size;
    QVERIFY2(raw.value("select STATUS from TSK_DOWNLOAD where TASKID='r'").toInt() == (fails ? 4 : 5),
             qPrintable(errorInfo));
    QCOMPARE(raw.value("select PROGRESS from TSK_DOWNLOAD where TASKID='r'").toLongLong(), nextSize);
    QCOMPARE(sha256(target), sha256(source));
    if (fails) {
        const QString error = QStringLiteral("服务器上的文件只有%1字节,小于列出的%2字节,请求的数据范围不存在")
                                  .arg(nextSize)
                                  .arg(size);
        QVERIFY2(errorInfo.contains(error), qPrintable(errorInfo));
    }
    QCOMPARE(filesBelow(downloads), QStringList{"r(r)/r.bin"});
    // The first range after the restart named the version the bytes were of
    // (a weak tag never goes in If-Range).
    bool resumed = false, named = false;
    for (const QJsonValue &r : server->requests(kRange)) {
        const QJsonObject headers = r.toObject().value("headers").toObject();
        if (headers.value("Range").toString().startsWith(QStringLiteral("bytes=%1-").arg(resumeAt))) {
            resumed = true;
            named = !headers.value("If-Range").toString().isEmpty();
        }
    }
    QVERIFY(resumed);
    QCOMPARE(named, strong);
}

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--download-child") == 0) {
        QCoreApplication app(argc, argv);
        return downloadChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                             QString::fromLocal8Bit(argv[4]));
    }
    QApplication app(argc, argv);
    TestDownloadCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_downloadcrash.moc"
