#include "launcherglobal.h"
#include "platform/shareroot.h"
#include "startup.h"
#include "platform/installpaths.h"
#include "platform/linkarguments.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

using TestSupport::InstallRoot;

namespace {

// Starts the client of an installation root; the caller stops it.
class Client
{
public:
    explicit Client(const InstallRoot &root, const QStringList &args = {})
    {
        process.setProgram(root.launcherBinary());
        process.setArguments(args);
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

bool waitForLog(const InstallRoot &root, const QString &text, int ms = 60000)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (root.readLogs().contains(text))
            return true;
        QTest::qWait(50);
    }
    return false;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void endsWithMinusOne_data();
    void endsWithMinusOne();
    void iniValues_data();
    void iniValues();
    void orgCodeByLoginMode();
    void logDirectoryChoice();
    void secondInstance_data();
    void secondInstance();
    void linkGoesToRunningClient();
    void installPaths();
    void linkArguments();
    void desktopLink();
    void restartAfterEventLoop_data();
    void restartAfterEventLoop();
};

void TestStartup::endsWithMinusOne_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("no Launcher.ini") << "noIni" << "Launcher.ini file is not exists";
    QTest::newRow("no database file") << "noDb" << QString::fromUtf8("数据库连接失败！");
    QTest::newRow("database not a database") << "badDb" << QString::fromUtf8("数据库连接失败！");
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
    if (fault == QLatin1String("badDb")) {
        QFile garbage(root.databasePath());
        QVERIFY(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
        garbage.write(QByteArray(4096, 'x'));
    }
    Client client(root);
    QCOMPARE(client.finish(), 255); // -1 as a process status
    const QString output = QString::fromUtf8(client.process.readAll()) + root.readLogs();
    QVERIFY2(output.contains(message), qPrintable(output));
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

void TestStartup::secondInstance()
{
    QFETCH(QStringList, args);
    QFETCH(bool, refused);
    InstallRoot root;
    QVERIFY(root.writeIni(InstallRoot::minimalIni()));
    Client first(root);
    QVERIFY(waitForLog(root, QStringLiteral("Launcher started")));

    Client second(root, args);
    if (refused) {
        QCOMPARE(second.finish(), 0);
        QVERIFY(QString::fromUtf8(second.process.readAll()).contains(QStringLiteral("Launcher is in Running")));
        QVERIFY2(!root.readLogs().contains(QStringLiteral("OpenEventFilter")), "a plain second start sends nothing");
    } else {
        // A restart skips the test and comes up beside the running client.
        QTRY_VERIFY_WITH_TIMEOUT(root.readLogs().count(QStringLiteral("Launcher started")) == 2, 60000);
        QVERIFY(QString::fromUtf8(second.process.readAll()).contains(QStringLiteral("Launcher inRestart:")));
        QCOMPARE(second.process.state(), QProcess::Running);
    }
    QCOMPARE(first.process.state(), QProcess::Running);
}

void TestStartup::linkGoesToRunningClient()
{
    InstallRoot root;
    QVERIFY(root.writeIni(InstallRoot::minimalIni()));
    Client first(root);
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
    Client own(fresh, {link});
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
    QTest::addColumn<QString>("marker"); // empty: nothing is started
    QTest::newRow("restart") << 773 << 0 << "restartLauncher";
    QTest::newRow("restart with auto-login") << 774 << 0 << "restartLauncherAutoLogin";
    QTest::newRow("exit") << 0 << 0 << "";
    QTest::newRow("other code") << 5 << 5 << "";
}

void TestStartup::restartAfterEventLoop()
{
    QFETCH(int, code);
    QFETCH(int, exitCode);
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

    QCOMPARE(restartIfAsked(code, program), exitCode);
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

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
