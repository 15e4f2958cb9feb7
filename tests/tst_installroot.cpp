/*
 * Runs the install script into a temporary directory and checks what it leaves there: the files
 * and folders, the tables of the SQLite database and the keys of the configuration. The first
 * install happens once, before the tests, and they all read the same tree through the shared root
 * path. The last test changes that tree: it adds a task row, installs again over it and expects
 * the row to survive.
 */
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

// The installation root as tools/install-root lays it out from this build.
class TestInstallRoot : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this slot before all others and skips them if it fails, so no test runs
    // against a missing tree.
    void initTestCase();
    void layout_data();
    void layout();
    void databaseHasTheFourTables_data();
    void databaseHasTheFourTables();
    void sampleConfigurationHasEveryKey();
    // Stays last, because it writes to the shared database and installs again without a server
    // address.
    void reinstallKeepsTasks();

private:
    // Returns true only if the script ends normally with code 0 in time. The extra arguments go
    // after the build directory and the root.
    bool install(const QStringList &extra = {});
    // Deletes the whole tree when the test object is destroyed.
    QTemporaryDir dir;
    QString root;
};

bool TestInstallRoot::install(const QStringList &extra)
{
    QProcess p;
    // The script's output goes straight to the test's own, so its messages can be read when an
    // install fails.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    // The first argument is the parent of the launcher's folder: for /b/src/Launcher it is
    // "/b/src/..", left unresolved.
    p.start(QStringLiteral(QUELME_SOURCE_DIR "/tools/install-root"),
            QStringList{QFileInfo(QStringLiteral(QUELME_LAUNCHER_BINARY)).absolutePath() + QStringLiteral("/.."), root} + extra);
    // waitForFinished() is false after 60 seconds or if the script could not start. The exit
    // status is checked before the code, as a crashed process has no meaningful exit code.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void TestInstallRoot::initTestCase()
{
    QVERIFY(dir.isValid());
    root = dir.path() + QStringLiteral("/root");
    // sampleConfigurationHasEveryKey() expects this same address in three keys, so change both
    // together.
    QVERIFY(install({QStringLiteral("--server"), QStringLiteral("http://127.0.0.1:8123")}));
}

void TestInstallRoot::layout_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("isDir");
    QTest::newRow("client") << "bin/Launcher.app/Contents/MacOS/Launcher" << false;
    QTest::newRow("html") << "bin/html" << true;
    QTest::newRow("configuration") << "conf/Launcher.ini" << false;
    QTest::newRow("database") << "db/quelme.sqlitedb" << false;
    QTest::newRow("log") << "log" << true;
    QTest::newRow("temp") << "temp" << true;
    QTest::newRow("logo") << "logo" << true;
    QTest::newRow("mount directory") << "m" << true;
    QTest::newRow("scheme handler") << "share/applications/quelme-launcher.desktop" << false;
}

void TestInstallRoot::layout()
{
    QFETCH(QString, path);
    QFETCH(bool, isDir);
    const QFileInfo info(root + QLatin1Char('/') + path);
    // isDir() is false for a missing path too, so without this check a row for a missing file
    // would pass.
    QVERIFY2(info.exists(), qPrintable(path));
    QCOMPARE(info.isDir(), isDir);
    // The slash keeps this to the client program; conf/Launcher.ini does not match.
    if (path.endsWith(QLatin1String("/Launcher")))
        QVERIFY(info.isExecutable());
}

void TestInstallRoot::databaseHasTheFourTables_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("columns");
    QTest::newRow("downloads") << "TSK_DOWNLOAD" << 24;
    QTest::newRow("uploads") << "TSK_UPLOAD" << 43;
    QTest::newRow("logins") << "CAM_LOGIN" << 9;
    QTest::newRow("settings") << "COM_SETTING" << 4;
}

void TestInstallRoot::databaseHasTheFourTables()
{
    QFETCH(QString, table);
    QFETCH(int, columns);
    {
        // The inner block destroys the connection object before removeDatabase(), which warns if
        // the connection is still in use. The removal frees the name "check" for the next row.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(root + QStringLiteral("/db/quelme.sqlitedb"));
        QVERIFY(db.open());
        // record() is empty for an unknown table, so a missing table fails here with 0 columns.
        // This matters because SQLite may create an absent file on open, and open() would then
        // succeed.
        QCOMPARE(db.record(table).count(), columns);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

void TestInstallRoot::sampleConfigurationHasEveryKey()
{
    QSettings ini(root + QStringLiteral("/conf/Launcher.ini"), QSettings::IniFormat);
    // "loginPageUrl" stands commented out: by default it follows "loginServerUrl".
    const QStringList keys = {"URL", "logRecordToFile", "logRecordFilePath", "source", "PLORNUrl",
                              "loginMode", "OrgCode", "sourceSystem", "mountDisk", "UseSoftwareOpenGL", "tabTo",
                              "needResetToResLibHome", "uploadChunkSize", "showDownPathDialog", "downloadChunkSize",
                              "retryUploadMaxCount", "loopWaitUploadTaskTimeInSec", "loopWaitDownloadTaskTimeInSec",
                              "loopDownTaskFileMaxCount", "perLoopDownTaskFileWaitTimeInSec", "USE_STREAM_TO_DOWN",
                              "powerShareStorageDrag", "downloadTargetName", "downloadAssetLibTargetName",
                              "MAX_CURRENT_UPLOAD_NUM", "loginServerUrl", "appZubTable", "userCenterSignSecret",
                              "userCenterAppKey", "userCenterBasicAuth", "playerUrl", "playerTenantId",
                              "playerUserId", "playerUserName", "playerResourceId", "playerIsProductLib"};
    // contains() asks only for the key, so one with an empty value passes.
    for (const QString &key : keys)
        QVERIFY2(ini.contains(key), qPrintable(key));
    // The one --server address must reach all three of these keys.
    QCOMPARE(ini.value(QStringLiteral("URL")).toString(), QStringLiteral("http://127.0.0.1:8123"));
    QCOMPARE(ini.value(QStringLiteral("PLORNUrl")).toString(), QStringLiteral("http://127.0.0.1:8123"));
    QCOMPARE(ini.value(QStringLiteral("loginServerUrl")).toString(), QStringLiteral("http://127.0.0.1:8123"));
    QVERIFY2(!ini.contains(QStringLiteral("loginPageUrl")), "the login page follows the login server");
}

void TestInstallRoot::reinstallKeepsTasks()
{
    const QString dbPath = root + QStringLiteral("/db/quelme.sqlitedb");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("keep"));
        db.setDatabaseName(dbPath);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("insert into TSK_DOWNLOAD(ID, TASKID) values('a', 'a')")));
        // Closed before the second install, so the script does not meet a database held open by
        // this test.
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("keep"));
    QVERIFY(install());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("keep2"));
        db.setDatabaseName(dbPath);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("select count(*) from TSK_DOWNLOAD")));
        QVERIFY(q.next());
        // The count is 1 only if the inserted row was kept and neither install added rows of its
        // own; a freshly made table would give 0.
        QCOMPARE(q.value(0).toInt(), 1);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("keep2"));
}

// Starts a QCoreApplication, so the test needs no display. The moc file is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestInstallRoot)
#include "tst_installroot.moc"
