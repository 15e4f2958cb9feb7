#include "launcherglobal.h"
#include "platform/shareroot.h"
#include "startup.h"
#include "platform/databaselock.h"
#include "platform/installpaths.h"
#include "platform/linkarguments.h"
#include "testsupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFileOpenEvent>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::InstallRoot;

namespace {

// A second system user for the cases that need one: the suite runs as root,
// whom file modes do not stop, and "nobody" is stopped by them. Its programs
// run through setpriv.
struct OtherUser
{
    uid_t uid = 0;
    gid_t gid = 0;
    bool usable = false;
};

OtherUser otherUser()
{
    OtherUser user;
    const passwd *entry = ::getpwnam("nobody");
    if (::geteuid() != 0 || !entry || entry->pw_uid == 0
        || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return user;
    user.uid = entry->pw_uid;
    user.gid = entry->pw_gid;
    user.usable = true;
    return user;
}

// setpriv's arguments that run program with args as the other user.
QStringList otherUserArguments(const QString &program, const QStringList &args)
{
    const OtherUser user = otherUser();
    return QStringList{QStringLiteral("--reuid=%1").arg(user.uid), QStringLiteral("--regid=%1").arg(user.gid),
                       QStringLiteral("--clear-groups"), QStringLiteral("--"), program}
           + args;
}

// Gives the other user a folder of its own.
bool giveToOtherUser(const QString &path)
{
    const OtherUser user = otherUser();
    return ::chown(QFile::encodeName(path).constData(), user.uid, user.gid) == 0;
}

// Lets every user into a folder of the test without letting them write it.
bool openForReading(const QString &folder)
{
    return ::chmod(QFile::encodeName(folder).constData(), 0755) == 0;
}

int modeOf(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Starts the client of an installation root; the caller stops it.
class Client
{
public:
    // asOtherUser: run by the other system user (otherUser() below).
    explicit Client(const InstallRoot &root, const QStringList &args = {}, const QVariantMap &env = {},
                    bool asOtherUser = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = env.constBegin(); it != env.constEnd(); ++it)
            environment.insert(it.key(), it.value().toString());
        process.setProcessEnvironment(environment);
        if (asOtherUser) {
            process.setProgram(QStringLiteral("setpriv"));
            process.setArguments(otherUserArguments(root.launcherBinary(), args));
        } else {
            process.setProgram(root.launcherBinary());
            process.setArguments(args);
        }
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
    }
    ~Client()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    // Runs to its end within the bound and gives the exit code, or -1000 when it does not end.
    int finish(int ms = 60000)
    {
        if (!process.waitForFinished(ms))
            return -1000;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1001;
    }
    QProcess process;
};

// The variables of a client that the case ends with a kill (testsupport.h:
// its allocations are unwound the fast way), with env added.
QVariantMap killedClient(QVariantMap env = {})
{
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               TestSupport::killedProgramEnvironment().value(QStringLiteral("ASAN_OPTIONS")));
    return env;
}

// Runs SQL text on a database file through the sqlite3 program, as another
// program or a user would have left the file.
bool sqlite(const QString &path, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), path, sql});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The bound allows for a client's start under the sanitizers on a machine
// loaded several times over, which takes tens of seconds.
bool waitForLog(const InstallRoot &root, const QString &text, int ms = 120000)
{
    return QTest::qWaitFor([&] { return root.readLogs().contains(text); }, ms);
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void endsWithMinusOne_data();
    void endsWithMinusOne();
    void iniValues_data();
    void iniValues();
    void orgCodeByLoginMode();
    void logDirectoryChoice();
    void secondInstance_data();
    void secondInstance();
    void restartTakesOverWhenThePreviousClientEnds();
    void refusedWriteAtLoginIsLogged();
    void linkGoesToRunningClient();
    void installPaths();
    void taskDatabaseLock_data();
    void taskDatabaseLock();
    void blockedLockRefusesEveryClient_data();
    void blockedLockRefusesEveryClient();
    void linkArguments();
    void desktopLink();
    void restartAfterEventLoop_data();
    void restartAfterEventLoop();
    void linksConfirmedInTheLoopsLastTurn();

private:
    // The running client the second starts of secondInstance meet: one for
    // all its rows, since none of them changes it; ended before any other
    // test function.
    std::unique_ptr<InstallRoot> firstRoot;
    std::unique_ptr<Client> firstClient;
};

void TestStartup::init()
{
    if (firstClient && qstrcmp(QTest::currentTestFunction(), "secondInstance") != 0) {
        firstClient.reset();
        firstRoot.reset();
    }
}

void TestStartup::endsWithMinusOne_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("no Launcher.ini") << "noIni" << "Launcher.ini file is not exists";
    QTest::newRow("no database file") << "noDb" << QString::fromUtf8("数据库连接失败！");
    QTest::newRow("no database folder") << "noDbFolder" << QString::fromUtf8("数据库连接失败！");
    QTest::newRow("database not a database") << "badDb" << QString::fromUtf8("数据库连接失败！");
    QTest::newRow("database of 0 bytes") << "emptyDb" << "cannot be used: no table TSK_DOWNLOAD; no table TSK_UPLOAD";
    QTest::newRow("database without the tables") << "otherTables" << "cannot be used: no table TSK_DOWNLOAD";
    QTest::newRow("database with other columns") << "otherColumns" << "table CAM_LOGIN lacks the columns ID, TENANTID";
    QTest::newRow("URL missing") << "URL" << "read hostAddress from Launcher.ini fail";
    QTest::newRow("PLORNUrl missing") << "PLORNUrl" << "read plornUrl from Launcher.ini fail";
    QTest::newRow("loginMode missing") << "loginMode" << "read loginMode from Launcher.ini fail";
    QTest::newRow("loginMode 0") << "loginMode=0" << "read loginMode from Launcher.ini fail";
    QTest::newRow("loginMode not a number") << "loginMode=abc" << "read loginMode from Launcher.ini fail";
    QTest::newRow("OrgCode missing") << "OrgCode" << "read orgCode from Launcher.ini fail";
}

void TestStartup::endsWithMinusOne()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    InstallRoot root(fault != QLatin1String("noDb"));
    QVERIFY(root.isValid());
    QVariantMap ini = InstallRoot::minimalIni();
    if (fault.contains(QLatin1Char('='))) {
        const QStringList kv = fault.split(QLatin1Char('='));
        ini.insert(kv.at(0), kv.at(1));
    } else {
        ini.remove(fault);
    }
    if (fault != QLatin1String("noIni"))
        QVERIFY(root.writeIni(ini));
    if (fault == QLatin1String("noDbFolder"))
        QVERIFY(QDir(QFileInfo(root.databasePath()).path()).removeRecursively());
    if (fault == QLatin1String("badDb") || fault == QLatin1String("emptyDb")) {
        QFile garbage(root.databasePath());
        QVERIFY(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (fault == QLatin1String("badDb"))
            garbage.write(QByteArray(4096, 'x'));
    }
    if (fault == QLatin1String("otherTables") || fault == QLatin1String("otherColumns")) {
        QFile::remove(root.databasePath());
        QVERIFY(sqlite(root.databasePath(), fault == QLatin1String("otherTables")
                                                ? "create table NOTES(ID TEXT);"
                                                : "create table CAM_LOGIN(A TEXT); create table COM_SETTING(B TEXT);"));
    }
    Client client(root);
    QCOMPARE(client.finish(), 255); // -1 as a process status
    const QString output = QString::fromUtf8(client.process.readAll()) + root.readLogs();
    QVERIFY2(output.contains(message), qPrintable(output));
    if (fault.endsWith(QLatin1String("Db")) || fault.startsWith(QLatin1String("other"))) {
        // The start ends at the database, as for a missing file.
        QVERIFY2(output.contains(QString::fromUtf8("数据库连接失败！")), qPrintable(output));
        QVERIFY(!output.contains(QLatin1String("Launcher started")));
    }
}

void TestStartup::iniValues_data()
{
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QString>("global");
    QTest::addColumn<QVariant>("expected");
    const int cores = QThread::idealThreadCount();
    QTest::newRow("source empty") << QVariantMap{{"source", ""}} << "source" << QVariant("Launcher");
    QTest::newRow("source set") << QVariantMap{{"source", "MAM"}} << "source" << QVariant("MAM");
    QTest::newRow("uploadChunkSize missing") << QVariantMap{} << "uploadChunkSize" << QVariant(qint64(10485760));
    QTest::newRow("uploadChunkSize 0") << QVariantMap{{"uploadChunkSize", 0}} << "uploadChunkSize" << QVariant(qint64(10485760));
    QTest::newRow("uploadChunkSize -5") << QVariantMap{{"uploadChunkSize", -5}} << "uploadChunkSize" << QVariant(qint64(10485760));
    QTest::newRow("uploadChunkSize kept") << QVariantMap{{"uploadChunkSize", "10485760"}} << "uploadChunkSize" << QVariant(qint64(10485760));
    QTest::newRow("uploadChunkSize large") << QVariantMap{{"uploadChunkSize", "52428800"}} << "uploadChunkSize" << QVariant(qint64(52428800));
    QTest::newRow("downloadChunkSize missing") << QVariantMap{} << "downloadChunkSize" << QVariant(qint64(1073741824));
    QTest::newRow("downloadChunkSize small") << QVariantMap{{"downloadChunkSize", 1000}} << "downloadChunkSize" << QVariant(qint64(10485760));
    QTest::newRow("loopDownTaskFileMaxCount missing") << QVariantMap{} << "loopDownTaskFileMaxCount" << QVariant(30);
    QTest::newRow("loopDownTaskFileMaxCount 31") << QVariantMap{{"loopDownTaskFileMaxCount", 31}} << "loopDownTaskFileMaxCount" << QVariant(31);
    QTest::newRow("upload loop both set") << QVariantMap{{"loopWaitUploadTaskTimeInSec", 7}} << "loopWaitUploadTaskTimeInSec" << QVariant(7);
    QTest::newRow("upload loop default") << QVariantMap{} << "configLoopWaitUploadTaskTimeInSec" << QVariant(10);
    QTest::newRow("download loop default") << QVariantMap{} << "loopWaitDownloadTaskTimeInSec" << QVariant(1);
    QTest::newRow("retry default") << QVariantMap{} << "retryUploadMaxCount" << QVariant(3);
    QTest::newRow("stream default") << QVariantMap{} << "useStreamToDown" << QVariant(1);
    QTest::newRow("sourceSystem default") << QVariantMap{} << "sourceSystem" << QVariant(1);
    QTest::newRow("upload threads missing") << QVariantMap{} << "currentUploadNum" << QVariant(qMin(5, cores));
    QTest::newRow("upload threads 64") << QVariantMap{{"MAX_CURRENT_UPLOAD_NUM", 64}} << "currentUploadNum" << QVariant(cores);
    QTest::newRow("upload threads 1") << QVariantMap{{"MAX_CURRENT_UPLOAD_NUM", 1}} << "currentUploadNum" << QVariant(1);
    QTest::newRow("upload threads -3") << QVariantMap{{"MAX_CURRENT_UPLOAD_NUM", -3}} << "currentUploadNum" << QVariant(1);
    QTest::newRow("login page default") << QVariantMap{} << "loginPageUrl"
                                        << QVariant("https://login.quelme.example/wcm/verifyids.jsp");
    QTest::newRow("target names") << QVariantMap{{"downloadTargetName", "nas"}} << "downloadTargetName" << QVariant("nas");
    QTest::newRow("mount directory") << QVariantMap{{"mountDisk", "share"}} << "mountPoint" << QVariant("<root>/share");
    QTest::newRow("share root default") << QVariantMap{} << "shareMountRoot" << QVariant("/Volumes");
    QTest::newRow("share root set") << QVariantMap{{"shareMountRoot", "/srv/shares/"}} << "shareMountRoot"
                                    << QVariant("/srv/shares");
}

static QVariant globalValue(const QString &name)
{
    if (name == QLatin1String("source")) return launcher::source;
    if (name == QLatin1String("uploadChunkSize")) return launcher::uploadChunkSize;
    if (name == QLatin1String("downloadChunkSize")) return launcher::downloadChunkSize;
    if (name == QLatin1String("loopDownTaskFileMaxCount")) return launcher::loopDownTaskFileMaxCount;
    if (name == QLatin1String("loopWaitUploadTaskTimeInSec")) return launcher::loopWaitUploadTaskTimeInSec;
    if (name == QLatin1String("configLoopWaitUploadTaskTimeInSec")) return launcher::configLoopWaitUploadTaskTimeInSec;
    if (name == QLatin1String("loopWaitDownloadTaskTimeInSec")) return launcher::loopWaitDownloadTaskTimeInSec;
    if (name == QLatin1String("retryUploadMaxCount")) return launcher::retryUploadMaxCount;
    if (name == QLatin1String("useStreamToDown")) return launcher::useStreamToDown;
    if (name == QLatin1String("sourceSystem")) return launcher::sourceSystem;
    if (name == QLatin1String("currentUploadNum")) return launcher::currentUploadNum;
    if (name == QLatin1String("loginPageUrl")) return launcher::loginPageUrl;
    if (name == QLatin1String("downloadTargetName")) return launcher::downloadTargetName;
    if (name == QLatin1String("mountPoint")) return launcher::mountPoint;
    if (name == QLatin1String("shareMountRoot")) return launcher::shareMountRoot();
    return QVariant();
}

void TestStartup::iniValues()
{
    QFETCH(QVariantMap, keys);
    QFETCH(QString, global);
    QFETCH(QVariant, expected);
    InstallRoot root;
    QVariantMap ini = InstallRoot::minimalIni();
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
        ini.insert(it.key(), it.value());
    QVERIFY(root.writeIni(ini));
    const InstallPaths paths = InstallPaths::fromExecutableDir(QFileInfo(root.launcherBinary()).absolutePath());
    LauncherIni reader(paths.iniFilePath);
    QVERIFY(reader.readHostAddress());
    if (keys.value(QStringLiteral("MAX_CURRENT_UPLOAD_NUM")).toInt() < 0)
        QTest::ignoreMessage(QtWarningMsg, "MAX_CURRENT_UPLOAD_NUM -3 is below 1; 1 is used");
    QVERIFY(reader.readRemaining(paths));
    if (expected.toString().startsWith(QLatin1String("<root>")))
        expected = expected.toString().replace(QLatin1String("<root>"), QDir(root.path()).canonicalPath());
    QCOMPARE(globalValue(global).toString(), expected.toString());
    if (global == QLatin1String("mountPoint"))
        QVERIFY(QDir(launcher::mountPoint).exists());
}

void TestStartup::orgCodeByLoginMode()
{
    InstallRoot root;
    const InstallPaths paths = InstallPaths::fromExecutableDir(QFileInfo(root.launcherBinary()).absolutePath());
    for (int mode : {1, 2}) {
        *launcher::sLoginInfo = LoginInfo();
        QVariantMap ini = InstallRoot::minimalIni();
        ini.insert(QStringLiteral("loginMode"), mode);
        QVERIFY(root.writeIni(ini));
        LauncherIni reader(paths.iniFilePath);
        QVERIFY(reader.readHostAddress());
        QVERIFY(reader.readRemaining(paths));
        QCOMPARE(launcher::sLoginInfo->tenantId, mode == 2 ? QStringLiteral("ORG1") : QString());
        QCOMPARE(launcher::sLoginInfo->orgCode, mode == 2 ? QString() : QStringLiteral("ORG1"));
        QVERIFY(launcher::sLoginInfo->userId.isEmpty());
    }
}

void TestStartup::logDirectoryChoice()
{
    InstallRoot root;
    QTemporaryDir other;
    struct Case { QVariant toFile; QString path; QString expected; };
    const QList<Case> cases = {
        {1, QString(), QStringLiteral("default")},
        {1, other.path(), other.path()},
        {1, other.path() + QStringLiteral("/missing"), QStringLiteral("default")},
        {1, root.iniPath(), QStringLiteral("default")}, // a file, not a folder
        {2, other.path(), QString()},
        {0, other.path(), QString()},
        {QVariant(), QString(), QString()},
    };
    for (const Case &c : cases) {
        QVariantMap ini = InstallRoot::minimalIni();
        ini.remove(QStringLiteral("logRecordToFile"));
        if (c.toFile.isValid())
            ini.insert(QStringLiteral("logRecordToFile"), c.toFile);
        ini.insert(QStringLiteral("logRecordFilePath"), c.path);
        QVERIFY(root.writeIni(ini));
        LauncherIni reader(root.iniPath());
        const bool fallsBack = !c.path.isEmpty() && c.expected == QLatin1String("default");
        if (fallsBack) {
            // File logging is not on yet: the warning goes to stderr.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^logRecordFilePath .* is not a directory; "
                                                                                 "the logs go to default$")));
        }
        const QString dir = reader.logDirectory(QStringLiteral("default"));
        QCOMPARE(dir, c.expected);
    }
}

void TestStartup::secondInstance_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain second start") << QStringList() << true;
    QTest::newRow("restart marker") << QStringList{"restartLauncher"} << false;
    QTest::newRow("restart with auto-login") << QStringList{"restartLauncherAutoLogin"} << false;
    QTest::newRow("marker plus another argument") << QStringList{"restartLauncher", "x"} << true;
    QTest::newRow("marker in another case") << QStringList{"RestartLauncher"} << true;
}

// The restart seam shortens the restarted client's wait for its predecessor.
const char kRestartWait[] = "QUELME_TEST_RESTART_WAIT_MS";

void TestStartup::secondInstance()
{
    QFETCH(QStringList, args);
    QFETCH(bool, refused);
    if (!firstClient || firstClient->process.state() != QProcess::Running) {
        firstClient.reset();
        firstRoot = std::make_unique<InstallRoot>();
        QVERIFY(firstRoot->writeIni(InstallRoot::minimalIni()));
        firstClient = std::make_unique<Client>(*firstRoot, QStringList(), killedClient());
        QVERIFY(waitForLog(*firstRoot, QStringLiteral("Launcher started")));
        // A client a suite starts holds the datagram port the suite gave it
        // (testports.h), never the user's fixed one.
        const quint16 linkPort = quint16(qEnvironmentVariableIntValue("QUELME_TEST_LAUNCHER_UDP_PORT"));
        QVERIFY(linkPort != 0);
        QUdpSocket probe;
        QVERIFY2(!probe.bind(QHostAddress::LocalHost, linkPort, QAbstractSocket::DontShareAddress),
                 "the client does not hold the port it was given");
    }
    const InstallRoot &root = *firstRoot;
    Client &first = *firstClient;

    Client second(root, args, {{kRestartWait, 1500}});
    QCOMPARE(second.finish(), 0);
    const QString output = QString::fromUtf8(second.process.readAll());
    if (refused) {
        QVERIFY(output.contains(QStringLiteral("Launcher is in Running")));
    } else {
        // A restart skips the test, but waits for the client before it to let
        // go; one that stays is not joined by a second client.
        QVERIFY2(output.contains(QStringLiteral("Launcher inRestart:")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("restart: another client still runs after 1500 ms; this start ends")),
                 qPrintable(output));
    }
    QVERIFY2(!root.readLogs().contains(QStringLiteral("OpenEventFilter")), "a second start sends nothing");
    QCOMPARE(root.readLogs().count(QStringLiteral("Launcher started")), 1);
    QCOMPARE(first.process.state(), QProcess::Running);
}

void TestStartup::restartTakesOverWhenThePreviousClientEnds()
{
    InstallRoot root;
    QVERIFY(root.writeIni(InstallRoot::minimalIni()));
    auto first = std::make_unique<Client>(root, QStringList(), killedClient());
    QVERIFY(waitForLog(root, QStringLiteral("Launcher started")));

    Client restarted(root, {QStringLiteral("restartLauncher")}, killedClient({{kRestartWait, 25000}}));
    QVERIFY(restarted.process.waitForStarted());
    // The previous client ends while the restarted one waits.
    first.reset();
    QTRY_COMPARE_WITH_TIMEOUT(root.readLogs().count(QStringLiteral("Launcher started")), 2, 60000);
    QCOMPARE(restarted.process.state(), QProcess::Running);
    const QString output = QString::fromUtf8(restarted.process.readAll());
    QVERIFY2(output.contains(QStringLiteral("Launcher inRestart: true")), qPrintable(output));
    QVERIFY(!output.contains(QStringLiteral("another client still runs")));
}

void TestStartup::refusedWriteAtLoginIsLogged()
{
    // A remembered automatic login, and a file that refuses every settings
    // row, as a read-only database would (file modes do not stop root).
    InstallRoot root;
    QVERIFY(root.writeIni(InstallRoot::minimalIni()));
    QVERIFY(sqlite(root.databasePath(),
                   "insert into CAM_LOGIN(ID,TENANTID,USERID,USERNAME,PASSWORD,LOGINTIME,TYPE,REMEMBER,AUTOLOGIN) "
                   "values('r1','tenant-1','user-1','Wei','','2024-01-01 00:00:00','0','1','1');"
                   "create trigger refuse before insert on COM_SETTING begin "
                   "select raise(abort, 'attempt to write a readonly database'); end;"));
    // The login shows the main window: Qt Quick draws in software here.
    Client client(root, {}, killedClient({{"QT_QUICK_BACKEND", "software"}}));
    QVERIFY(waitForLog(root, QStringLiteral("loginFinish tenantId: tenant-1")));
    QVERIFY(waitForLog(root, QStringLiteral("Launcher started")));
    const QString logs = root.readLogs();
    QVERIFY2(logs.contains(QStringLiteral("[Warning]")) && logs.contains(QStringLiteral("task database: statement failed: insert into COM_SETTING(")),
             qPrintable(logs));
    QVERIFY(logs.contains(QStringLiteral("attempt to write a readonly database")));
    // The statement's values (the settings text) are not in the warning.
    for (const QString &line : logs.split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("statement failed")))
            QVERIFY2(!line.contains(QStringLiteral("lastFolderId")) && !line.contains(QStringLiteral("user-1")), qPrintable(line));
    }
    // The client runs on.
    QCOMPARE(client.process.state(), QProcess::Running);
}

void TestStartup::linkGoesToRunningClient()
{
    InstallRoot root;
    QVERIFY(root.writeIni(InstallRoot::minimalIni()));
    Client first(root, {}, killedClient());
    QVERIFY(waitForLog(root, QStringLiteral("Launcher started")));

    const QString link = QStringLiteral("quelm://downloadTask/mox?guid=g1&appId=42&taskId=&containFolderRes=0&userId=u1&tenantId=t1&userName=alice");
    // The link travels as a URL, which writes its host in lower case.
    const QString delivered = QStringLiteral("OpenEventFilter file-open url: \"") + QUrl(link).toString(QUrl::FullyEncoded) + QLatin1Char('"');
    Client second(root, {link});
    QCOMPARE(second.finish(), 0);
    QVERIFY(waitForLog(root, delivered));

    // A client started with a link while none runs takes the link itself.
    first.process.kill();
    first.process.waitForFinished(10000);
    InstallRoot fresh;
    QVERIFY(fresh.writeIni(InstallRoot::minimalIni()));
    Client own(fresh, {link}, killedClient());
    QVERIFY(waitForLog(fresh, delivered));
    QVERIFY2(!fresh.readLogs().contains(QStringLiteral("inRestart")), "a link is no restart marker");
}

void TestStartup::installPaths()
{
    const InstallPaths p = InstallPaths::fromExecutableDir(QStringLiteral("/opt/q/bin/Launcher.app/Contents/MacOS"));
    QCOMPARE(p.appPath, QStringLiteral("/opt/q/bin/Launcher.app/"));
    QCOMPARE(QDir::cleanPath(p.iniFilePath), QStringLiteral("/opt/q/conf/Launcher.ini"));
    QCOMPARE(QDir::cleanPath(p.databasePath), QStringLiteral("/opt/q/db/quelme.sqlitedb"));
    QCOMPARE(QDir::cleanPath(p.defaultLogDir), QStringLiteral("/opt/q/log"));
    QCOMPARE(QDir::cleanPath(p.playerExePath), QStringLiteral("/opt/q/bin/Vistrel.app/Contents/MacOS/Vistrel"));
    QCOMPARE(p.rcloneExeDir, QStringLiteral("/opt/q/bin"));
    QCOMPARE(p.installRoot, QStringLiteral("/opt/q"));
    QCOMPARE(p.mountPoint(QStringLiteral("m")), QStringLiteral("/opt/q/m"));
}

void TestStartup::linkArguments()
{
    const LinkArguments a = LinkArguments::split({QStringLiteral("/x/Launcher"), QStringLiteral("quelm://downloadTask/mox?guid=1"),
                                                  QStringLiteral("restartLauncher")});
    QCOMPARE(a.links, QStringList{QStringLiteral("quelm://downloadTask/mox?guid=1")});
    QCOMPARE(processArguments(a.others), QStringLiteral("restartLauncher"));
    QCOMPARE(processArguments({}), QString());
    QCOMPARE(processArguments({QStringLiteral("/x/Launcher"), QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("ab"));
}

void TestStartup::desktopLink()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QVERIFY(QDir().mkpath(desktop));
    const QString linkPath = desktop + QStringLiteral("/协同客户端-test");
    QFile::remove(linkPath);
    addLinkToDeskTop(QStringLiteral("/opt/q/bin/Launcher.app/Contents/MacOS/Launcher"), QStringLiteral("协同客户端-test"));
    QCOMPARE(QFileInfo(linkPath).symLinkTarget(), QStringLiteral("/opt/q/bin/Launcher.app"));
    // Something already there is left alone.
    QFile::remove(linkPath);
    QFile mine(linkPath);
    QVERIFY(mine.open(QIODevice::WriteOnly));
    mine.close();
    addLinkToDeskTop(QStringLiteral("/opt/q/bin/Launcher.app/Contents/MacOS/Launcher"), QStringLiteral("协同客户端-test"));
    QVERIFY(!QFileInfo(linkPath).isSymLink());
    QFile::remove(linkPath);
}

void TestStartup::restartAfterEventLoop_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("linksLeft");
    QTest::addColumn<QString>("marker"); // the arguments; empty: nothing is started
    const QString l1 = QStringLiteral("quelm://downloadTask/mox?guid=a&appId=x");
    const QString l2 = QStringLiteral("quelm://downloadTask/mox?guid=b&appId=y");
    QTest::newRow("restart") << 773 << 0 << QStringList() << "restartLauncher";
    QTest::newRow("restart with auto-login") << 774 << 0 << QStringList() << "restartLauncherAutoLogin";
    QTest::newRow("exit") << 0 << 0 << QStringList() << "";
    QTest::newRow("other code") << 5 << 5 << QStringList() << "";
    // Links the ending client confirmed but never acted on go to the next one.
    QTest::newRow("restart, a link left") << 773 << 0 << QStringList{l1} << "restartLauncher " + l1;
    QTest::newRow("exit, two links left") << 0 << 0 << QStringList{l1, l2} << l1 + " " + l2;
}

void TestStartup::restartAfterEventLoop()
{
    QFETCH(int, code);
    QFETCH(int, exitCode);
    QFETCH(QStringList, linksLeft);
    QFETCH(QString, marker);
    // A stand-in program that writes the arguments it was started with.
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("args.txt"));
    const QString program = dir.filePath(QStringLiteral("client"));
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$*\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(record).toUtf8());
    script.close();
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QCOMPARE(restartIfAsked(code, program, linksLeft), exitCode);
    if (marker.isEmpty()) {
        // Nothing was started: a started program would have written at once.
        QVERIFY(!QFile::exists(record));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
    QFile written(record);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(written.readAll()), marker);
}

// A link read (and confirmed to its start) in the same turn as the exit is
// posted on, and the loop ends before it is delivered: the end of main takes
// it out for the next client instead of dropping it.
void TestStartup::linksConfirmedInTheLoopsLastTurn()
{
    const QString l1 = QStringLiteral("quelm://downloadtask/mox?guid=a&appId=x");
    const QString l2 = QStringLiteral("quelm://downloadtask/mox?guid=b&appId=y");
    QCoreApplication *app = QCoreApplication::instance();
    OpenEventFilter filter(nullptr);
    app->installEventFilter(&filter);
    const auto uninstall = qScopeGuard([&filter, app] { app->removeEventFilter(&filter); });
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&loop, app, l1, l2] {
        QCoreApplication::postEvent(app, new QFileOpenEvent(QUrl(l1)));
        // Not an address QUrl can read: nothing to hand on.
        QCoreApplication::postEvent(app, new QFileOpenEvent(QUrl(QStringLiteral("quelm://host:99999/p"))));
        QCoreApplication::postEvent(app, new QFileOpenEvent(QUrl(l2)));
        loop.exit(773);
    });
    QCOMPARE(loop.exec(), 773);
    QCOMPARE(filter.takeLinksLeft(), (QStringList{l1, l2}));
    // Nothing is left twice.
    QCOMPARE(filter.takeLinksLeft(), QStringList());
}

// What a lock taken in another process (the other user's) saw, as the lock
// probe of main() prints it.
struct LockOutcome
{
    int result = -1;
    bool atFolder = false;
    QString reason;
    QString message;
    qint64 holder = 0;
};

// Reads what the lock probe printed; false until it printed its outcome.
bool readLockOutcome(const QString &printed, LockOutcome *outcome)
{
    for (const QString &line : printed.split(QLatin1Char('\n'))) {
        const QString value = line.section(QLatin1Char(' '), 1);
        if (line.startsWith(QLatin1String("result ")))
            outcome->result = value.toInt();
        else if (line.startsWith(QLatin1String("folder ")))
            outcome->atFolder = value == QLatin1String("1");
        else if (line.startsWith(QLatin1String("reason ")))
            outcome->reason = value;
        else if (line.startsWith(QLatin1String("message ")))
            outcome->message = value;
        else if (line.startsWith(QLatin1String("holder ")))
            outcome->holder = value.toLongLong();
    }
    return printed.contains(QLatin1String("\nend\n"));
}

// Opens of what lies at path, seen by the system (an open of a device acts
// on it): watched from construction on.
class OpenWatch
{
public:
    explicit OpenWatch(const QString &path)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_watch = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_DONT_FOLLOW);
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool watching() const { return m_watch >= 0; }
    bool opened() const
    {
        char events[4096];
        return ::read(m_fd, events, sizeof events) > 0;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
};

// The hold of the task database: one holder at a time (a second lock object
// is another open file, refused like another process), free again once its
// holder is gone, never taken through a link planted at the lock file's
// name, never waiting at it, never opening what is not a plain file, and a
// refusal that names what is at fault: the lock file's name or its folder.
// The client changes no file but the lock file, and the mode only of a lock
// file it made, which other users may lock but not link elsewhere. The rows
// marked for the other user take the lock as "nobody" in a probe process.
void TestStartup::taskDatabaseLock_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("asOtherUser");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("why");  // the reason of a refusal
    QTest::addColumn<int>("mode");     // the lock file's mode after a hold
    const int held = int(TaskDatabaseLock::Result::Held);
    const int inUse = int(TaskDatabaseLock::Result::InUse);
    const int blocked = int(TaskDatabaseLock::Result::Blocked);
    const auto system = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    const QString notPlain = QStringLiteral("not a plain file");
    QTest::newRow("free") << "free" << false << held << QString() << 0644;
    QTest::newRow("held by another") << "held" << false << inUse << QString() << -1;
    QTest::newRow("its holder ended") << "ended" << false << held << QString() << 0644;
    QTest::newRow("a lock file left writable for everyone is narrowed")
        << "stale file" << false << held << QString() << 0644;
    QTest::newRow("a lock file found keeps its mode") << "narrow file" << false << held << QString() << 0600;
    QTest::newRow("symbolic link at the lock file") << "link" << false << blocked << system(ELOOP) << -1;
    QTest::newRow("hard link at the lock file") << "hard link" << false << blocked
                                                << "a file with 2 names (hard links)" << -1;
    QTest::newRow("folder at the lock file") << "folder" << false << blocked << system(EISDIR) << -1;
    QTest::newRow("no folder for the lock file") << "no folder" << false << blocked << system(ENOENT) << -1;
    QTest::newRow("socket at the lock file") << "socket" << false << blocked << notPlain << -1;
    QTest::newRow("device at the lock file") << "device" << false << blocked << notPlain << -1;
    QTest::newRow("FIFO this user may only read") << "fifo" << true << blocked << notPlain << -1;
    QTest::newRow("FIFO this user may not open") << "closed fifo" << true << blocked << notPlain << -1;
    QTest::newRow("no lock file, a folder this user may not write")
        << "unwritable folder" << true << blocked << system(EACCES) << -1;
    QTest::newRow("a lock file this user may only read") << "read-only file" << true << held << QString() << 0644;
    QTest::newRow("held by the first user, taken by the second")
        << "held" << true << inUse << QString() << -1;
    QTest::newRow("the first user's lock file, its holder ended")
        << "ended" << true << held << QString() << 0644;
    QTest::newRow("held by the second user through a read-only open")
        << "held by the other user" << false << inUse << QString() << -1;
    QTest::newRow("the second user tried to link the first user's lock file elsewhere")
        << "linked by the other user" << false << held << QString() << 0644;
}

void TestStartup::taskDatabaseLock()
{
    QFETCH(QString, situation);
    QFETCH(bool, asOtherUser);
    QFETCH(int, expected);
    QFETCH(QString, why);
    QFETCH(int, mode);
    const bool otherUserNeeded = asOtherUser || situation.endsWith(QLatin1String("by the other user"));
    if (otherUserNeeded && !otherUser().usable)
        QSKIP("needs root, the user nobody and setpriv");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (otherUserNeeded)
        QVERIFY(openForReading(dir.path()));
    QString dbPath = dir.filePath(QStringLiteral("quelme.sqlitedb"));
    const QString lockPath = dbPath + QStringLiteral(".lock");
    const QByteArray lockName = QFile::encodeName(lockPath);
    const QString target = dir.filePath(QStringLiteral("elsewhere.txt"));
    const auto writeFile = [](const QString &path, const QByteArray &content, int fileMode) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush()
               && ::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)) == 0;
    };
    // The lock probe as the other user; with hold, it keeps its lock until
    // its input ends.
    const auto startProbe = [&dbPath](QProcess &probe, bool hold) {
        QStringList args{QStringLiteral("--lock-probe"), dbPath};
        if (hold)
            args << QStringLiteral("hold");
        probe.start(QStringLiteral("setpriv"), otherUserArguments(QCoreApplication::applicationFilePath(), args));
        return probe.waitForStarted();
    };
    std::unique_ptr<TaskDatabaseLock> other;
    QProcess otherHolder;
    qint64 expectedHolder = QCoreApplication::applicationPid();
    if (situation == QLatin1String("held") || situation.startsWith(QLatin1String("ended"))
        || situation.endsWith(QLatin1String("by the other user"))) {
        other = std::make_unique<TaskDatabaseLock>(dbPath);
        QCOMPARE(other->acquire(), TaskDatabaseLock::Result::Held);
        if (situation != QLatin1String("held"))
            other.reset();
    }
    if (situation == QLatin1String("stale file")) {
        QVERIFY(writeFile(lockPath, "999999999\n", 0666));
    } else if (situation == QLatin1String("narrow file")) {
        QVERIFY(writeFile(lockPath, "999999999\n", 0600));
    } else if (situation == QLatin1String("read-only file")) {
        QVERIFY(writeFile(lockPath, "4242\n", 0644));
    } else if (situation == QLatin1String("link")) {
        QVERIFY(writeFile(target, "keep", 0600));
        QVERIFY(QFile::link(target, lockPath));
    } else if (situation == QLatin1String("hard link")) {
        QVERIFY(writeFile(target, "keep", 0600));
        QCOMPARE(::link(QFile::encodeName(target).constData(), lockName.constData()), 0);
    } else if (situation == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(lockPath));
    } else if (situation == QLatin1String("no folder")) {
        dbPath = dir.filePath(QStringLiteral("none/quelme.sqlitedb"));
    } else if (situation == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(lockName.constData(), 0644), 0);
    } else if (situation == QLatin1String("closed fifo")) {
        QCOMPARE(::mkfifo(lockName.constData(), 0600), 0);
    } else if (situation == QLatin1String("socket")) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(lockName.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, lockName.constData(), size_t(lockName.size()));
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(socket >= 0);
        const int bound = ::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        ::close(socket);
        QCOMPARE(bound, 0);
    } else if (situation == QLatin1String("device")) {
        // The numbers of the null device.
        if (::mknod(lockName.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP(qPrintable(QStringLiteral("no device node can be made here: ") + QString::fromLocal8Bit(std::strerror(errno))));
    } else if (situation == QLatin1String("held by the other user")) {
        // The other user's client holds the first user's lock file, which it
        // may only read: the file still names the first user's process.
        QVERIFY(startProbe(otherHolder, true));
        LockOutcome held;
        QString printed;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         printed += QString::fromUtf8(otherHolder.readAllStandardOutput());
                         return readLockOutcome(printed, &held) || otherHolder.state() == QProcess::NotRunning;
                     },
                     60000),
                 qPrintable(printed));
        QCOMPARE(held.result, int(TaskDatabaseLock::Result::Held));
        expectedHolder = otherHolder.processId();
    } else if (situation == QLatin1String("linked by the other user")) {
        if (!QFile::exists(QStringLiteral("/proc/sys/fs/protected_hardlinks")))
            QSKIP("the system does not say whether it protects hard links");
        QFile protection(QStringLiteral("/proc/sys/fs/protected_hardlinks"));
        if (!protection.open(QIODevice::ReadOnly) || protection.readAll().trimmed() != "1")
            QSKIP("the system lets a user link any file it can see (fs.protected_hardlinks is not 1)");
        const QString theirs = dir.filePath(QStringLiteral("theirs"));
        QVERIFY(QDir().mkpath(theirs));
        QVERIFY(giveToOtherUser(theirs));
        QProcess ln;
        ln.setProcessChannelMode(QProcess::MergedChannels);
        ln.start(QStringLiteral("setpriv"),
                 otherUserArguments(QStringLiteral("ln"), {lockPath, theirs + QStringLiteral("/mine")}));
        QVERIFY(ln.waitForFinished(30000));
        QVERIFY2(ln.exitCode() != 0, "the other user linked the lock file elsewhere");
        QVERIFY(!QFile::exists(theirs + QStringLiteral("/mine")));
    }
    // What is not a plain file is judged without being opened.
    std::unique_ptr<OpenWatch> opens;
    if (why == QLatin1String("not a plain file")) {
        opens = std::make_unique<OpenWatch>(lockPath);
        QVERIFY(opens->watching());
    }

    LockOutcome outcome;
    std::unique_ptr<TaskDatabaseLock> lock;
    if (asOtherUser) {
        QProcess probe;
        QVERIFY2(startProbe(probe, false), qPrintable(probe.errorString()));
        // A start under the sanitizers on a loaded machine takes seconds; an
        // open that waits at the lock's name never ends.
        if (!probe.waitForFinished(60000)) {
            probe.kill();
            probe.waitForFinished(10000);
            QFAIL("the lock waits at its name");
        }
        QCOMPARE(probe.exitCode(), 0);
        const QString printed = QString::fromUtf8(probe.readAllStandardOutput());
        QVERIFY2(readLockOutcome(printed, &outcome),
                 qPrintable(printed + QString::fromUtf8(probe.readAllStandardError())));
    } else {
        lock = std::make_unique<TaskDatabaseLock>(dbPath);
        outcome.result = int(lock->acquire());
        outcome.atFolder = lock->blockedAtFolder();
        outcome.reason = lock->blockedReason();
        outcome.holder = lock->holderPid();
        if (outcome.result != int(TaskDatabaseLock::Result::Held))
            outcome.message = lock->refusalMessage();
    }
    if (otherHolder.state() != QProcess::NotRunning) {
        otherHolder.closeWriteChannel(); // ends its hold
        QVERIFY(otherHolder.waitForFinished(30000));
    }
    QCOMPARE(outcome.result, expected);
    QCOMPARE(outcome.reason, why);
    const bool atFolder = situation.endsWith(QLatin1String("folder")) && situation != QLatin1String("folder");
    QCOMPARE(outcome.atFolder, atFolder);
    if (opens)
        QVERIFY2(!opens->opened(), "what lies at the lock's name was opened");
    if (expected == int(TaskDatabaseLock::Result::InUse)) {
        // The refused client names the holder, also one that may not write
        // its process id into the lock file.
        QCOMPARE(outcome.holder, expectedHolder);
        QCOMPARE(outcome.message, TaskDatabaseLock::inUseMessage());
    }
    if (expected == int(TaskDatabaseLock::Result::Blocked)) {
        // The user is sent to what is at fault: the folder when nothing lies
        // at the lock's name and none can be made there.
        QCOMPARE(outcome.message, atFolder ? TaskDatabaseLock::folderBlockedMessage(QFileInfo(dbPath).path(), why)
                                           : TaskDatabaseLock::blockedMessage(dbPath + QStringLiteral(".lock"), why));
        if (atFolder)
            QVERIFY(!QFileInfo::exists(dbPath + QStringLiteral(".lock")));
    }
    if (expected == int(TaskDatabaseLock::Result::Held)) {
        QFile file(lockPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The holder's process id, where the holder may write it; another
        // user's read-only lock file keeps what it holds.
        if (situation == QLatin1String("read-only file"))
            QCOMPARE(file.readAll(), QByteArray("4242\n"));
        else if (!asOtherUser)
            QCOMPARE(file.readAll().trimmed().toLongLong(), QCoreApplication::applicationPid());
        // A lock file made here may be locked by another system user sharing
        // the installation, but not written; one found keeps its mode.
        QCOMPARE(modeOf(lockPath), mode);
    }
    if (situation.endsWith(QLatin1String("link"))) {
        // The file elsewhere is left as it was.
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));
        QCOMPARE(modeOf(target), 0600);
    }
}

// The client refused: two clients of two system users sharing the
// installation (each with its own home, so the single instance, which holds
// per user, lets both through) both refuse to start and say why, naming the
// path at fault; neither runs unguarded. The causes: something at the lock's
// name that keeps the lock from being held, a folder where no lock file can
// be made, and a lock held while there is no database yet (the lock comes
// before the database, so a database made meanwhile is never run by two).
// The rows marked for the other user run both clients as "nobody".
void TestStartup::blockedLockRefusesEveryClient_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<bool>("asOtherUser");
    QTest::newRow("symbolic link") << "link" << false;
    QTest::newRow("hard link") << "hard link" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("FIFO the users may only read") << "fifo" << true;
    QTest::newRow("a folder the users may not write") << "unwritable folder" << true;
    QTest::newRow("held, no database yet") << "held" << false;
}

void TestStartup::blockedLockRefusesEveryClient()
{
    QFETCH(QString, obstacle);
    QFETCH(bool, asOtherUser);
    if (asOtherUser && !otherUser().usable)
        QSKIP("needs root, the user nobody and setpriv");
    InstallRoot root(obstacle != QLatin1String("held"));
    QVERIFY(root.writeIni(InstallRoot::minimalIni()));
    const QString lockPath = root.databasePath() + QStringLiteral(".lock");
    QTemporaryDir homes;
    QVERIFY(homes.isValid());
    const QString target = homes.filePath(QStringLiteral("elsewhere.txt"));
    const auto keep = [&target] {
        QFile file(target);
        return file.open(QIODevice::WriteOnly) && file.write("keep") == 4 && file.flush()
               && ::chmod(QFile::encodeName(target).constData(), 0600) == 0;
    };
    QString message;
    std::unique_ptr<TaskDatabaseLock> holder;
    const auto system = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    if (obstacle == QLatin1String("link")) {
        QVERIFY(keep());
        QVERIFY(QFile::link(target, lockPath));
        message = TaskDatabaseLock::blockedMessage(lockPath, system(ELOOP));
    } else if (obstacle == QLatin1String("hard link")) {
        QVERIFY(keep());
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(lockPath).constData()), 0);
        message = TaskDatabaseLock::blockedMessage(lockPath, QStringLiteral("a file with 2 names (hard links)"));
    } else if (obstacle == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(lockPath));
        message = TaskDatabaseLock::blockedMessage(lockPath, system(EISDIR));
    } else if (obstacle == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(lockPath).constData(), 0644), 0);
        message = TaskDatabaseLock::blockedMessage(lockPath, QStringLiteral("not a plain file"));
    } else if (obstacle == QLatin1String("unwritable folder")) {
        message = TaskDatabaseLock::folderBlockedMessage(QFileInfo(lockPath).path(), system(EACCES));
    } else {
        holder = std::make_unique<TaskDatabaseLock>(root.databasePath());
        QCOMPARE(holder->acquire(), TaskDatabaseLock::Result::Held);
        message = TaskDatabaseLock::inUseMessage();
    }
    if (asOtherUser) {
        // The installation is readable by every user and writable by none
        // but root; each user's home is that user's.
        QVERIFY(openForReading(root.path()));
        QVERIFY(openForReading(homes.path()));
    }
    const auto userEnvironment = [&homes, asOtherUser](const QString &user) {
        const QString home = homes.filePath(user);
        QVariantMap env{{"HOME", home}};
        QDir().mkpath(home);
        for (const char *sub : {"runtime", "config", "data", "cache"})
            QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
        QFile::setPermissions(home + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (asOtherUser) {
            for (const char *sub : {"", "/runtime", "/config", "/data", "/cache"})
                giveToOtherUser(home + QLatin1String(sub));
        }
        env.insert("XDG_RUNTIME_DIR", home + QStringLiteral("/runtime"));
        env.insert("XDG_CONFIG_HOME", home + QStringLiteral("/config"));
        env.insert("XDG_DATA_HOME", home + QStringLiteral("/data"));
        env.insert("XDG_CACHE_HOME", home + QStringLiteral("/cache"));
        return killedClient(env);
    };
    Client first(root, {}, userEnvironment(QStringLiteral("a")), asOtherUser);
    Client second(root, {}, userEnvironment(QStringLiteral("b")), asOtherUser);
    QString outputs[2];
    Client *clients[2] = {&first, &second};
    // Each waits on its message for the user (a client that started
    // unguarded says "Launcher started" instead; one whose start hangs says
    // nothing and stays).
    const auto refused = [&](int i) {
        outputs[i] += QString::fromUtf8(clients[i]->process.readAll());
        return outputs[i].contains(message) || clients[i]->process.state() == QProcess::NotRunning
               || root.readLogs().contains("Launcher started");
    };
    QVERIFY2(QTest::qWaitFor([&] { return refused(0) && refused(1); }, 120000),
             qPrintable(outputs[0] + QLatin1Char('\n') + outputs[1]));
    for (const QString &output : outputs) {
        QVERIFY2(output.contains(QStringLiteral("; this start ends: ") + message), qPrintable(output));
        QVERIFY(!output.contains(QStringLiteral("is not refused")));
        QVERIFY(!output.contains(QString::fromUtf8("数据库连接失败！")));
    }
    QVERIFY2(!root.readLogs().contains(QStringLiteral("Launcher started")), qPrintable(root.readLogs().right(4000)));
    if (obstacle.endsWith(QLatin1String("link"))) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));
        QCOMPARE(modeOf(target), 0600);
    }
}

// The lock probe: takes the task database's lock of the database path in
// this process, prints what it saw and ends (which ends its hold); with
// "hold", it keeps the lock until its input ends.
static int lockProbe(const QString &databasePath, bool hold)
{
    TaskDatabaseLock lock(databasePath);
    const TaskDatabaseLock::Result result = lock.acquire();
    QByteArray text = "result " + QByteArray::number(int(result)) + "\nfolder "
                      + QByteArray::number(int(lock.blockedAtFolder())) + "\nreason " + lock.blockedReason().toUtf8()
                      + "\nholder " + QByteArray::number(lock.holderPid()) + '\n';
    if (result != TaskDatabaseLock::Result::Held)
        text += "message " + lock.refusalMessage().toUtf8() + '\n';
    text += "end\n";
    if (std::fwrite(text.constData(), 1, size_t(text.size()), stdout) != size_t(text.size()) || std::fflush(stdout) != 0)
        return 1;
    char ignored[64];
    while (hold && std::fread(ignored, 1, sizeof ignored, stdin) > 0) {
    }
    return 0;
}

int main(int argc, char *argv[])
{
    if ((argc == 3 || argc == 4) && qstrcmp(argv[1], "--lock-probe") == 0)
        return lockProbe(QString::fromLocal8Bit(argv[2]), argc == 4 && qstrcmp(argv[3], "hold") == 0);
    QCoreApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestStartup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
