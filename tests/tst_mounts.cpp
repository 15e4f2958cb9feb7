// Storage mounts through the real rclone daemon, started the way the client
// starts it (the installation's mount program, authentication, credentials
// only in the daemon's environment), and the local transfer directories.

#include "testports.h"
#include "localprobes.h"
#include "sessionfixture.h"
#include "webNet/rclonecontrol.h"
#include "webNet/webnet.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

// NUL-separated /proc file of a process, as a list.
QList<QByteArray> procList(qint64 pid, const char *name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().split('\0');
}

bool hasVariable(const QList<QByteArray> &env, const QByteArray &name)
{
    for (const QByteArray &entry : env) {
        if (entry.startsWith(name + '='))
            return true;
    }
    return false;
}

} // namespace

class TstMounts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void mountProgramName_data();
    void mountProgramName();
    void missingStorageCredentials_data();
    void missingStorageCredentials();

    // In order: one daemon for the rest of the suite.
    void firstMountStartsDaemonWithAuthentication();
    void mountedShareIsReportedAndNotMountedTwice();
    void cifsConfigurationIsCreatedAsSmb();
    void unmountReportsSuccessAndFailure();
    void laterRunReusesRunningDaemon();
    void noDaemonReportsNotMounted();

    void transferDirectories_data();
    void transferDirectories();
    void writableProbe();

private:
    QTemporaryDir tmp;
    BaseSlotsClass *session = nullptr;
    qint64 daemonPid = 0;
    bool haveRclone = false;
    bool haveFuse = false;
};

void TstMounts::initTestCase()
{
    QVERIFY(tmp.isValid());
    QDir root(tmp.path());
    QVERIFY(root.mkpath("bin") && root.mkpath("db") && root.mkpath("m") && root.mkpath("share/sub"));
    QFile clip(tmp.filePath("share/sub/clip.txt"));
    QVERIFY(clip.open(QIODevice::WriteOnly));
    clip.write("storage");
    clip.close();

    const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
    haveRclone = !rclone.isEmpty();
    haveFuse = QFile::exists(QStringLiteral("/dev/fuse"))
               && !QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty();
    // The installation's mount program, as tools/install-root lays it out.
    if (haveRclone) {
        QVERIFY(QFile::link(rclone, tmp.filePath("bin/") + BaseSlotsClass::mountProgramName(QSysInfo::currentCpuArchitecture())));
    }
    launcher::rcloneExePath = tmp.filePath("bin");
    launcher::cpuArch = QSysInfo::currentCpuArchitecture();
    launcher::mountPoint = tmp.filePath("m");
    RcloneControl::setPortForTests(TestSupport::freeTcpPort());
    RcloneControl::setCredentials(QString(), QString());
    // A real FUSE unmount on a loaded test machine may need more than the
    // production wait.
    RcloneControl::setUnmountWaitForTests(10000);
    // The daemon inherits the client's environment: keep its configuration
    // and cache in the test's directory, and plant a CA bundle that must not
    // reach it.
    qputenv("RCLONE_CONFIG", tmp.filePath("rclone.conf").toUtf8());
    qputenv("RCLONE_CACHE_DIR", tmp.filePath("cache").toUtf8());
    qputenv("AWS_CA_BUNDLE", "/nonexistent/ca.pem");
    session = new BaseSlotsClass(nullptr, nullptr);
}

void TstMounts::cleanupTestCase()
{
    if (TestSupport::isMountPoint(launcher::mountPoint))
        QProcess::execute(QStringLiteral("fusermount3"), {"-u", launcher::mountPoint});
    if (daemonPid > 0)
        ::kill(static_cast<pid_t>(daemonPid), SIGTERM);
    delete session;
    TestPorts::restore();
    RcloneControl::setUnmountWaitForTests(0);
    RcloneControl::setCredentials(QString(), QString());
}

void TstMounts::mountProgramName_data()
{
    QTest::addColumn<QString>("arch");
    QTest::addColumn<QString>("program");
    QTest::newRow("x86_64") << "x86_64" << "qx_mount_intel_mac";
    QTest::newRow("i386") << "i386" << "qx_mount_arm_mac";
    QTest::newRow("x86") << "x86" << "qx_mount_intel_mac";
    QTest::newRow("arm64") << "arm64" << "qx_mount_arm_mac";
    QTest::newRow("unknown") << "" << "qx_mount_arm_mac";
}

void TstMounts::mountProgramName()
{
    QFETCH(QString, arch);
    QFETCH(QString, program);
    QCOMPARE(BaseSlotsClass::mountProgramName(arch), program);
}

void TstMounts::missingStorageCredentials_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("values"); // key id, secret, smb user, smb host
    QTest::addColumn<QString>("warning");
    QTest::newRow("s3 without key id") << "s3" << QStringList{"", "s", "", ""} << "set access_key_id fail";
    QTest::newRow("s3 without secret") << "s3" << QStringList{"k", "", "", ""} << "set secret_access_key fail";
    QTest::newRow("smb without user") << "smb" << QStringList{"", "", "", "h"} << "set smb_user fail";
    QTest::newRow("cifs without host") << "cifs" << QStringList{"", "", "u", ""} << "set smb_host fail";
    QTest::newRow("unknown type") << "ftp" << QStringList{"k", "s", "u", "h"} << "";
}

void TstMounts::missingStorageCredentials()
{
    QFETCH(QString, type);
    QFETCH(QStringList, values);
    QFETCH(QString, warning);
    launcher::mountType = type;
    launcher::access_key_id = values.at(0);
    launcher::secret_access_key = values.at(1);
    launcher::smb_user = values.at(2);
    launcher::smb_host = values.at(3);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QVERIFY(!session->openRcloneServer());
    QCOMPARE(BaseSlotsClass::lastRcloneDaemonPid(), qint64(0));
    // Nothing answers: the mount is refused.
    launcher::initConfigSuccess = true;
    launcher::rCloneMount = true;
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QVERIFY(!session->mountRclone());
    QVERIFY(!launcher::rCloneMount);
}

void TstMounts::firstMountStartsDaemonWithAuthentication()
{
    if (!haveRclone)
        QSKIP("rclone is not installed");
    if (!haveFuse)
        QSKIP("FUSE is not usable here");
    launcher::mountType = QStringLiteral("smb");
    launcher::smb_user = QStringLiteral("reporter");
    launcher::smb_host = QStringLiteral("nas.example");
    launcher::mountFs = QStringLiteral("storage:");
    launcher::initConfigSuccess = false;
    launcher::mountConfigJson = QJsonObject{{"name", "storage"},
                                            {"type", "chunker"},
                                            {"parameters", QJsonObject{{"remote", tmp.filePath("share")}}}};

    // A remote that the daemon lists by its name, as it lists the
    // organisation's s3 or SMB remote; here it serves a local folder.
    // No daemon yet: the first mount starts one, waits for it, creates the
    // configuration and mounts.
    const bool mountedNow = session->mountRclone();
    daemonPid = BaseSlotsClass::lastRcloneDaemonPid();
    QVERIFY(daemonPid > 0);
    QVERIFY(mountedNow);
    QVERIFY(launcher::rCloneMount);
    QVERIFY(TestSupport::isMountPoint(launcher::mountPoint));
    QFile mounted(launcher::mountPoint + "/sub/clip.txt");
    QVERIFY(mounted.open(QIODevice::ReadOnly));
    QCOMPARE(mounted.readAll(), QByteArray("storage"));

    // The storage and remote-control credentials are in the daemon's
    // environment only; neither is on its command line.
    const QList<QByteArray> env = procList(daemonPid, "environ");
    QVERIFY(hasVariable(env, "RCLONE_SMB_USER"));
    QVERIFY(hasVariable(env, "RCLONE_SMB_HOST"));
    QVERIFY(hasVariable(env, "RCLONE_RC_USER"));
    QVERIFY(hasVariable(env, "RCLONE_RC_PASS"));
    QVERIFY(!hasVariable(env, "AWS_CA_BUNDLE"));
    QVERIFY(qgetenv("RCLONE_SMB_USER").isEmpty());
    QVERIFY(qgetenv("RCLONE_RC_PASS").isEmpty());
    const QByteArray cmdline = procList(daemonPid, "cmdline").join(' ');
    QVERIFY(!cmdline.contains("--rc-no-auth"));
    QVERIFY(!cmdline.contains(RcloneControl::password().toUtf8()));
    QVERIFY(cmdline.contains("qx_mount_"));

    // The credentials file of the installation is private.
    const QFile::Permissions perms = QFile(BaseSlotsClass::rcloneCredentialsFile()).permissions();
    QVERIFY(perms & QFile::ReadOwner);
    QVERIFY(!(perms & (QFile::ReadGroup | QFile::ReadOther)));

    // A call without the credentials is refused by the daemon.
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/mount/listmounts").arg(RcloneControl::port())));
    QNetworkReply *reply = nam.post(request, QByteArray());
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    delete reply;
}

void TstMounts::mountedShareIsReportedAndNotMountedTwice()
{
    if (!daemonPid)
        QSKIP("no daemon");
    launcher::rCloneMount = false;
    QVERIFY(session->rcloneMounted());
    QVERIFY(launcher::rCloneMount);
    // Already listed: true without a second mount (which the daemon would refuse).
    launcher::initConfigSuccess = true;
    QVERIFY(session->mountRclone());
    const QJsonArray points = QJsonDocument::fromJson(launcher::webNet->listRcloneMounts().toUtf8())
                                  .object().value("mountPoints").toArray();
    QCOMPARE(points.size(), 1);
    QCOMPARE(BaseSlotsClass::lastRcloneDaemonPid(), daemonPid);
}

void TstMounts::cifsConfigurationIsCreatedAsSmb()
{
    if (!daemonPid)
        QSKIP("no daemon");
    launcher::initConfigSuccess = false;
    launcher::mountConfigJson = QJsonObject{{"name", "nas"},
                                            {"type", "cifs"},
                                            {"parameters", QJsonObject{{"host", "RCLONE_SMB_HOST"}, {"user", "RCLONE_SMB_USER"}}},
                                            {"env_auth", true}};
    QVERIFY(session->mountRclone());
    QFile conf(tmp.filePath("rclone.conf"));
    QVERIFY(conf.open(QIODevice::ReadOnly));
    const QByteArray text = conf.readAll();
    const int section = text.indexOf("[nas]");
    QVERIFY(section >= 0);
    QVERIFY(text.mid(section).contains("type = smb"));
}

void TstMounts::unmountReportsSuccessAndFailure()
{
    if (!daemonPid)
        QSKIP("no daemon");
    // The daemon answers "{}" and a line break: a success.
    QVERIFY(session->unMountRclone());
    QVERIFY(!launcher::rCloneMount);
    QTRY_VERIFY_WITH_TIMEOUT(!TestSupport::isMountPoint(launcher::mountPoint), 5000);

    // Nothing listed: not mounted, and the previous state is kept.
    launcher::rCloneMount = true;
    QVERIFY(!session->rcloneMounted());
    QVERIFY(launcher::rCloneMount);

    // Nothing to unmount: the daemon's error, and the state is cleared anyway.
    QVERIFY(!session->unMountRclone());
    QVERIFY(!launcher::rCloneMount);
}

void TstMounts::laterRunReusesRunningDaemon()
{
    if (!daemonPid)
        QSKIP("no daemon");
    // A later run: no credentials in memory, the daemon of the earlier run
    // still answers. It is reached with the installation's credentials, and
    // no second daemon is started.
    RcloneControl::setCredentials(QString(), QString());
    launcher::mountConfigJson = QJsonObject{{"name", "storage"},
                                            {"type", "chunker"},
                                            {"parameters", QJsonObject{{"remote", tmp.filePath("share")}}}};
    launcher::initConfigSuccess = false;
    QVERIFY(session->mountRclone());
    QCOMPARE(BaseSlotsClass::lastRcloneDaemonPid(), daemonPid);
    QVERIFY(TestSupport::isMountPoint(launcher::mountPoint));
    QVERIFY(session->unMountRclone());
    QTRY_VERIFY_WITH_TIMEOUT(!TestSupport::isMountPoint(launcher::mountPoint), 5000);
}

void TstMounts::noDaemonReportsNotMounted()
{
    const quint16 running = RcloneControl::port();
    RcloneControl::setPortForTests(TestSupport::freeTcpPort());
    launcher::rCloneMount = true;
    QVERIFY(!session->rcloneMounted());
    QVERIFY(!launcher::rCloneMount);
    launcher::rCloneMount = true;
    QVERIFY(!session->unMountRclone());
    QVERIFY(!launcher::rCloneMount);
    RcloneControl::setPortForTests(running);
}

void TstMounts::transferDirectories_data()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("download");
    QTest::addColumn<QString>("drag");
    QTest::newRow("no setting row") << "" << desktop + "/DownloadPath" << desktop;
    QTest::newRow("chosen") << R"({"downloadPath":"/data/dl","dragPath":"/data/drag"})" << "/data/dl" << "/data/drag";
    QTest::newRow("emptied") << R"({"downloadPath":"","dragPath":""})" << desktop + "/DownloadPath" << desktop;
    QTest::newRow("not text") << R"({"downloadPath":3})" << desktop + "/DownloadPath" << desktop;
    QTest::newRow("not an object") << "[1]" << desktop + "/DownloadPath" << desktop;
}

void TstMounts::transferDirectories()
{
    QFETCH(QString, settings);
    QFETCH(QString, download);
    QFETCH(QString, drag);
    SessionDb db;
    QVERIFY(db.isValid());
    resetLoginRecord();
    launcher::sLoginInfo->userId = QStringLiteral("u1");
    if (!settings.isEmpty()) {
        QVERIFY(db.exec("insert into COM_SETTING(TENANTID,USERID,CONTENT,UPDATE_TIME) values(?,?,?,'')",
                        {QStringLiteral("T1"), QStringLiteral("u1"), settings}));
    }
    QCOMPARE(session->getDownloadPath(), QDir::toNativeSeparators(download));
    QCOMPARE(session->getDragPath(), QDir::toNativeSeparators(drag));
    QVERIFY(!QFileInfo::exists(download) || download.startsWith("/data"));
}

void TstMounts::writableProbe()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A user's file of the probe's old name is neither truncated nor removed.
    QFile users(dir.filePath(".permission_test.tmp"));
    QVERIFY(users.open(QIODevice::WriteOnly));
    users.write("mine");
    users.close();
    QVERIFY(session->isDirectoryWritable(dir.path()));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{".permission_test.tmp"});
    QVERIFY(users.open(QIODevice::ReadOnly));
    QCOMPARE(users.readAll(), QByteArray("mine"));
    users.close();

    QVERIFY(!session->isDirectoryWritable(users.fileName()));
    QVERIFY(!session->isDirectoryWritable(dir.filePath("missing")));
    QVERIFY(!QFileInfo::exists(dir.filePath("missing")));
    QVERIFY(!session->isDirectoryWritable(QString()));

    QVERIFY(session->checkDragPath(dir.path()));
    QVERIFY(!session->checkDragPath(dir.filePath("missing")));
}

QTEST_MAIN(TstMounts)
#include "tst_mounts.moc"
