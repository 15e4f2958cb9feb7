// The real client on a task database that takes no writes (the file marked
// read-only in its own header, which SQLite honours for root as for anyone):
// it says so once, naming the file and why, in its log and to the user; a
// waiting download whose end cannot be stored is not taken again and again;
// the user's settings still apply (the download goes over HTTP, as the
// default settings say, not as a copy from a share); and every stored row is
// as it was once the file takes writes again. A logout on such a file holds
// across the restart that follows it.

#include "baseslotsclass.h"
#include "dbfixture.h"
#include "downloadfixture.h"
#include "launcherglobal.h"
#include "logoutmarks.h"

#include <QProcess>
#include <QRegularExpression>

using namespace dl;

namespace {

// Byte 18 of a SQLite file is its write version: above 2 the file is
// read-only to SQLite, whoever opens it. The version it had before, or 0.
char setWriteVersion(const QString &path, char version)
{
    QFile file(path);
    char before = 0;
    if (!file.open(QIODevice::ReadWrite) || !file.seek(18) || !file.getChar(&before) || !file.seek(18)
        || file.write(&version, 1) != 1)
        return 0;
    return before;
}

// Every row of the three tables a login and a download touch, as text.
QStringList dump(const QString &path)
{
    RawDb raw(path);
    QStringList rows;
    for (const char *table : {"CAM_LOGIN", "COM_SETTING", "TSK_DOWNLOAD"}) {
        QSqlQuery q(raw.connection());
        if (!q.exec(QStringLiteral("select * from %1 order by rowid").arg(QLatin1String(table))))
            return {QStringLiteral("unreadable")};
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            rows << QLatin1String(table) + QLatin1Char(':') + values.join(QLatin1Char('|'));
        }
    }
    return rows;
}

} // namespace

class TestUnwritableDb : public QObject
{
    Q_OBJECT
private slots:
    void saidOnceNoRetakingRowsIntact();
    void logoutHoldsAcrossRestart_data();
    void logoutHoldsAcrossRestart();
};

void TestUnwritableDb::saidOnceNoRetakingRowsIntact()
{
    QTemporaryDir filesDir;
    QVERIFY(filesDir.isValid());
    FakeServerProcess server(QString(), filesDir.path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.setState({{"storagePaths", QJsonObject{{kStore, ""}}}}));

    TestSupport::InstallRoot install;
    QVERIFY(install.isValid());
    QVariantMap ini = TestSupport::InstallRoot::minimalIni(server.baseUrl());
    ini.insert("loginMode", 2);
    ini.insert("OrgCode", T1);
    QVERIFY(install.writeIni(ini));
    const QString dbPath = install.databasePath();
    {
        RawDb raw(dbPath);
        // A remembered automatic login without stored settings (its first
        // login on this machine), a waiting download whose file the server
        // does not have, and a finished one.
        QVERIFY(raw.exec("insert into CAM_LOGIN(ID,TENANTID,USERID,USERNAME,PASSWORD,LOGINTIME,TYPE,REMEMBER,AUTOLOGIN) "
                         "values('login',?,?,'zhang','','2026-01-01 00:00:00','0','1','1')",
                         {T1, U1}));
        const QString insert = QStringLiteral(
            "insert into TSK_DOWNLOAD(ID,TASKID,NAME,TENANTID,USERID,STATUS,FILESIZE,PROGRESS,CREATED,FINISHED,"
            "TASKFILEINFO) values(?,?,?,?,?,?,?,?,'2024-01-01 00:00:00',?,?)");
        QVERIFY(raw.exec(insert, {"row-gone", "gone", "gone", T1, U1, 0, 5000, 0, "",
                                  compact({storedFile("gone.bin", 5000, "gone.bin")})}));
        QVERIFY(raw.exec(insert, {"row-done", "done", "done", T1, U1, 5, 7000, 7000, "2024-01-02 00:00:00",
                                  compact({storedFile("done.bin", 7000, "done.bin")})}));
    }
    const QStringList before = dump(dbPath);
    QCOMPARE(before.size(), 3);
    QVERIFY(!QFile::exists(dbPath + "-wal"));
    const char writeVersion = setWriteVersion(dbPath, 3);
    QVERIFY(writeVersion == 1 || writeVersion == 2);

    QProcess client;
    QProcessEnvironment env = TestSupport::killedProgramEnvironment();
    env.insert("QT_QUICK_BACKEND", "software");
    client.setProcessEnvironment(env);
    client.setProgram(install.launcherBinary());
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setStandardErrorFile(QProcess::nullDevice());
    client.start();
    QVERIFY(client.waitForStarted(15000));
    // The waiting download's start cannot be stored, so it does not start.
    const QRegularExpression refusedStart(QStringLiteral("(admission|start) of (download )?task \"gone\"[^\n]*is not stored"));
    const auto refusals = [&] { return int(install.readLogs().count(refusedStart)); };
    // The bound allows for a start under the sanitizers on a loaded machine.
    QVERIFY2(QTest::qWaitFor([&] { return refusals() >= 1 || client.state() != QProcess::Running; }, 120000),
             qPrintable(install.readLogs().right(4000)));
    QCOMPARE(client.state(), QProcess::Running);
    // Tried again at most once a tick, never in a loop: a client that loops
    // on such a file was seen failing a task 3,054 times in 63 s.
    const int first = refusals();
    QVERIFY2(!QTest::qWaitFor([&] { return refusals() - first > 1; }, 8000),
             qPrintable(QStringLiteral("%1 refused starts").arg(refusals())));
    client.kill();
    QVERIFY(client.waitForFinished(15000));

    const QString logs = install.readLogs();
    // The user's settings applied although they could not be stored.
    QVERIFY(logs.contains(QStringLiteral("the user's settings could not be stored; they apply all the same")));
    // Nothing of the task ran: no worker, no request for its file.
    QVERIFY2(!logs.contains(QStringLiteral("DownloadThread task gone")), qPrintable(logs.right(4000)));
    QVERIFY(server.requests(QStringLiteral("/downloadservice/api/downloadApplication/getFileSizeByFullPathName"))
                .isEmpty());
    // Said once, naming the file and why.
    QCOMPARE(logs.count(QStringLiteral("cannot be written:")), 1);
    QCOMPARE(logs.count(QStringLiteral("said to the user:")), 1);
    const QString said = logs.mid(logs.indexOf(QStringLiteral("said to the user:"))).section(QLatin1Char('\n'), 0, 0);
    QVERIFY2((said.contains(dbPath) || said.contains(QFileInfo(dbPath).canonicalFilePath()))
                 && said.contains(QStringLiteral("无法写入(该文件为只读,或当前用户无权写入)"))
                 && !said.contains(QStringLiteral("readonly")),
             qPrintable(said));
    // SQLite's own words stay in the log.
    QVERIFY(logs.contains(QStringLiteral("attempt to write a readonly database")));
    // What the user will see meanwhile, and no restart asked for: a restart
    // changes nothing while the file refuses writes.
    QVERIFY2(said.contains(QStringLiteral("新的传输任务不会开始")) && said.contains(QStringLiteral("无需重新启动"))
                 && !said.contains(QStringLiteral("然后重新启动")),
             qPrintable(said));
    // The refused writes are counted, not each logged.
    QVERIFY2(logs.count(QStringLiteral("write refused")) <= 3, qPrintable(logs.right(4000)));

    // Writable again: every row as it was.
    QCOMPARE(setWriteVersion(dbPath, writeVersion), char(3));
    QCOMPARE(dump(dbPath), before);
    RawDb raw(dbPath);
    QCOMPARE(raw.value(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
    QVERIFY(raw.exec(QStringLiteral("update TSK_DOWNLOAD set PRIORITY=1 where TASKID='gone'")));
}

void TestUnwritableDb::logoutHoldsAcrossRestart_data()
{
    // Whether the file takes writes again by the time the client restarts.
    QTest::addColumn<bool>("writableAtRestart");
    // The restarted client is given another configuration folder (another
    // system user of the installation, another XDG_CONFIG_HOME).
    QTest::addColumn<bool>("otherConfigFolder");
    QTest::newRow("still read-only") << false << false;
    QTest::newRow("writable again") << true << false;
    QTest::newRow("writable again, another configuration folder") << true << true;
}

// The user logs out while the task database refuses every write, so the
// remembered automatic login cannot be deleted; the shell then restarts the
// client ("restartLauncher"), as its logout does. The restarted client does
// not log that user in by itself.
void TestUnwritableDb::logoutHoldsAcrossRestart()
{
    QFETCH(bool, writableAtRestart);
    QFETCH(bool, otherConfigFolder);
    TestSupport::InstallRoot install;
    QVERIFY(install.isValid());
    QVariantMap ini = TestSupport::InstallRoot::minimalIni();
    ini.insert("loginMode", 2);
    ini.insert("OrgCode", T1);
    QVERIFY(install.writeIni(ini));
    const QString dbPath = install.databasePath();
    {
        RawDb raw(dbPath);
        QVERIFY(raw.exec("insert into CAM_LOGIN(ID,TENANTID,USERID,USERNAME,PASSWORD,LOGINTIME,TYPE,REMEMBER,AUTOLOGIN) "
                         "values('login',?,?,'zhang','','2026-01-01 00:00:00','0','1','1')",
                         {T1, U1}));
    }
    const char writeVersion = setWriteVersion(dbPath, 3);
    QVERIFY(writeVersion == 1 || writeVersion == 2);

    // The logout, by the session object on the client's own database.
    {
        if (!launcher::DB)
            launcher::DB = new database();
        QVERIFY(launcher::DB->open(dbPath));
        {
            launcher::LoginWriteLocker lock;
            launcher::sLoginInfo->tenantId = T1;
            launcher::sLoginInfo->userId = U1;
            launcher::sLoginInfo->userName = QStringLiteral("zhang");
        }
        BaseSlotsClass session(nullptr, nullptr);
        session.logout();
        launcher::DB->close();
    }
    QVERIFY(LogoutMarks(dbPath).isMarked(T1, U1));
    RawDb(dbPath).close();
    QCOMPARE(RawDb(dbPath).texts(QStringLiteral("select USERID from CAM_LOGIN")), QStringList{U1});
    if (writableAtRestart)
        QCOMPARE(setWriteVersion(dbPath, writeVersion), char(3));

    QProcess client;
    QProcessEnvironment env = TestSupport::killedProgramEnvironment();
    // A login shows the main window: Qt Quick draws in software here.
    env.insert("QT_QUICK_BACKEND", "software");
    QTemporaryDir otherHome;
    if (otherConfigFolder) {
        QVERIFY(otherHome.isValid());
        env.insert("HOME", otherHome.path());
        env.insert("XDG_CONFIG_HOME", otherHome.path() + QStringLiteral("/config"));
    }
    client.setProcessEnvironment(env);
    client.setProgram(install.launcherBinary());
    client.setArguments({QStringLiteral("restartLauncher")});
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setStandardErrorFile(QProcess::nullDevice());
    client.start();
    QVERIFY(client.waitForStarted(15000));
    // The bound allows for a start under the sanitizers on a loaded machine.
    QVERIFY2(QTest::qWaitFor([&] {
                 return install.readLogs().contains(QStringLiteral("Launcher started"))
                     || client.state() != QProcess::Running;
             },
                             120000),
             qPrintable(install.readLogs().right(4000)));
    const QString logs = install.readLogs();
    const bool ranOn = client.state() == QProcess::Running;
    if (client.state() != QProcess::NotRunning) {
        client.kill();
        QVERIFY(client.waitForFinished(15000));
    }
    QVERIFY2(!logs.contains(QStringLiteral("loginFinish tenantId:")), qPrintable(logs.right(4000)));
    QVERIFY(logs.contains(QStringLiteral("this user logged out on this machine")));
    QVERIFY(ranOn);
}

QTEST_MAIN(TestUnwritableDb)
#include "tst_unwritabledb.moc"
