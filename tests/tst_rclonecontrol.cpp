// The storage-mount control calls against the real rclone daemon: started
// with remote-control authentication on a free port, with its own
// configuration and cache, a local-directory remote created, mounted through
// FUSE, listed, unmounted, and reached again by a later client instance.

#include "testports.h"
#include "localprobes.h"
#include "launcherglobal.h"
#include "webNet/rclonecontrol.h"
#include "webNet/webnet.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

// Only the presence of the device node and of the fusermount3 helper is looked at, and both are
// needed. A true result means a mount is worth trying, not that it will succeed.
bool fuseUsable()
{
    return QFile::exists(QStringLiteral("/dev/fuse"))
           && !QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty();
}

// The local directories of the daemon's current mounts.
QStringList mountedPoints(const QString &listing)
{
    // Text that is not JSON, or that has no mountPoints array, falls through Qt's default values
    // to an empty list. An empty result therefore does not show by itself that the daemon
    // answered.
    QStringList dirs;
    const QJsonArray points = QJsonDocument::fromJson(listing.toUtf8()).object().value("mountPoints").toArray();
    for (const QJsonValue &p : points)
        dirs.append(p.toObject().value("MountPoint").toString());
    return dirs;
}

} // namespace

// One daemon serves the whole class. initTestCase makes the credentials and starts it, Qt Test
// then runs the slots in declaration order, and cleanupTestCase stops it. The port, credentials
// and unmount wait are set through static RcloneControl calls and reach every WebNet made later,
// so a test that points them elsewhere puts them back for the next one. Keep
// laterInstanceReusesRunningDaemon last: it also checks that the daemon survived the earlier
// tests.
class TstRcloneControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void successAnswers_data();
    void successAnswers();
    void credentialsFileIsPrivateAndStable();
    void daemonEnvironmentCarriesOnlyWhatItNeeds();
    void noDaemon();
    void unmountAnswerLaterThanItsWaitIsFailure();

    void callsWithoutCredentialsAreRefused();
    void configMountListUnmount();
    void failedCallsReportFailure();
    void laterInstanceReusesRunningDaemon();

private:
    bool startDaemon();
    void stopDaemon();

    // Holds the credentials file, the rclone configuration, the cache and the mount point. It is
    // declared before the process so that it is destroyed after it, when nothing uses the
    // directory any more.
    QTemporaryDir tmp;
    QProcess daemon;
    quint16 port = 0;
    QString user;
    QString pass;
};

void TstRcloneControl::initTestCase()
{
    QVERIFY(tmp.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("rclone")).isEmpty())
        QSKIP("rclone is not installed");
    // The pair stays in this file because laterInstanceReusesRunningDaemon reads it again and
    // expects the same user.
    QVERIFY(RcloneControl::loadOrCreateCredentials(tmp.filePath("rc-credentials"), &user, &pass));
    QVERIFY(startDaemon());
}

// Returns true only once the daemon has answered a listing call. No free port, a program that does
// not start within five seconds, or ten seconds without an answer all give false.
bool TstRcloneControl::startDaemon()
{
    port = TestSupport::freeTcpPort();
    if (port == 0)
        return false;
    QDir(tmp.path()).mkpath("cache");
    // Some environments set a CA bundle that breaks rclone's s3 backend; it
    // must not reach the daemon.
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    // A path that does not exist is put in on purpose, so the daemon gets a harmful value whenever
    // daemonEnvironment lets the variable through.
    base.insert("AWS_CA_BUNDLE", "/nonexistent/ca.pem");
    daemon.setProcessEnvironment(RcloneControl::daemonEnvironment(base, user, pass));
    // The daemon's error output goes straight to the test's own, so its messages show up in the
    // log of a failed run.
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The short connection and idle time-outs and the single low-level retry keep a failing
    // backend from holding up a call. The credentials are not among the arguments; they travel in
    // the environment set above.
    daemon.start(QStringLiteral("rclone"),
                 {"rcd", "--rc-addr", QStringLiteral("127.0.0.1:%1").arg(port), "--config", tmp.filePath("rclone.conf"),
                  "--cache-dir", tmp.filePath("cache"), "--contimeout", "2s", "--timeout", "5s",
                  "--low-level-retries", "1"});
    if (!daemon.waitForStarted(5000))
        return false;
    RcloneControl::setPortForTests(port);
    RcloneControl::setCredentials(user, pass);
    // A real FUSE unmount on a loaded test machine may need more than the
    // production wait.
    RcloneControl::setUnmountWaitForTests(10000);
    // The daemon listens a moment after it starts: wait for its answer, bounded.
    WebNet net;
    // noDaemon shows that a listing is an empty string while nobody answers, so text of any kind
    // ends the wait. It proves that the daemon is listening, not that the listing is a good one.
    return QTest::qWaitFor([&net] { return !net.listRcloneMounts().isEmpty(); }, 10000);
}

void TstRcloneControl::stopDaemon()
{
    // Makes the call harmless when the daemon was never started, for instance because rclone is
    // not installed.
    if (daemon.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(daemon.processId()), SIGTERM);
    // SIGTERM gives rclone the chance to end in order. Only after five seconds is it killed, and
    // the second wait collects the process so that QProcess is not destroyed while it runs.
    if (!daemon.waitForFinished(5000)) {
        daemon.kill();
        daemon.waitForFinished(5000);
    }
}

void TstRcloneControl::cleanupTestCase()
{
    // A mount is left here only if a test stopped between mounting and unmounting. It has to go
    // before the daemon ends and before the temporary directory is removed, since the removal
    // would otherwise run into the mounted tree.
    const QString mnt = tmp.filePath("mnt");
    if (TestSupport::isMountPoint(mnt))
        QProcess::execute(QStringLiteral("fusermount3"), {"-u", mnt});
    stopDaemon();
    TestPorts::restore();
    RcloneControl::setUnmountWaitForTests(0);
    RcloneControl::setCredentials(QString(), QString());
}

// The rows fix the rule for success: the whole answer must be one JSON object without an error. A
// trailing line break is accepted, but other text after the object is not, and neither an array
// nor an empty answer counts.
void TstRcloneControl::successAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("success");
    QTest::newRow("empty object with line break") << QByteArray("{}\n") << true;
    QTest::newRow("empty object") << QByteArray("{}") << true;
    QTest::newRow("listing") << QByteArray("{\"mountPoints\": []}\n") << true;
    QTest::newRow("error object") << QByteArray("{\"error\": \"mount failed\", \"status\": 500}\n") << false;
    QTest::newRow("nothing arrived") << QByteArray() << false;
    QTest::newRow("authorisation refused") << QByteArray("Unauthorized\n") << false;
    QTest::newRow("array") << QByteArray("[]") << false;
    QTest::newRow("object followed by junk") << QByteArray("{}x") << false;
}

void TstRcloneControl::successAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, success);
    QCOMPARE(RcloneControl::isSuccessAnswer(answer), success);
}

void TstRcloneControl::credentialsFileIsPrivateAndStable()
{
    const QString path = tmp.filePath("creds-check");
    QString u1, p1, u2, p2;
    QVERIFY(RcloneControl::loadOrCreateCredentials(path, &u1, &p1));
    QVERIFY(!u1.isEmpty());
    QVERIFY(p1.size() >= 32);
    // Masks out the owner's bits and expects nothing to remain: neither group nor others may read
    // or write the file.
    QCOMPARE(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                           | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    // A later run reads the same pair.
    QVERIFY(RcloneControl::loadOrCreateCredentials(path, &u2, &p2));
    QCOMPARE(u2, u1);
    QCOMPARE(p2, p1);
    // A damaged file is replaced by a fresh pair.
    QFile damaged(path);
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not json");
    damaged.close();
    QVERIFY(RcloneControl::loadOrCreateCredentials(path, &u2, &p2));
    // Before the last call p2 still equalled p1, so this passes only if a new password was really
    // written to it.
    QVERIFY(p2 != p1);
}

void TstRcloneControl::daemonEnvironmentCarriesOnlyWhatItNeeds()
{
    QProcessEnvironment base;
    base.insert("AWS_CA_BUNDLE", "/etc/ca.pem");
    base.insert("PATH", "/usr/bin");
    // The credentials are handed over as RCLONE_RC_USER and RCLONE_RC_PASS, which rclone reads in
    // place of its command-line options. PATH has to pass through unchanged.
    const QProcessEnvironment env = RcloneControl::daemonEnvironment(base, "u", "p");
    QVERIFY(!env.contains("AWS_CA_BUNDLE"));
    QCOMPARE(env.value("PATH"), QString("/usr/bin"));
    QCOMPARE(env.value("RCLONE_RC_USER"), QString("u"));
    QCOMPARE(env.value("RCLONE_RC_PASS"), QString("p"));
}

void TstRcloneControl::noDaemon()
{
    const quint16 running = RcloneControl::port();
    // A port that was just found free has no listener, so each call below meets a refused
    // connection. The daemon itself keeps running on the saved port.
    RcloneControl::setPortForTests(TestSupport::freeTcpPort());
    WebNet net;
    QCOMPARE(net.listRcloneMounts(), QString());
    QVERIFY(!net.rCloneConfigCreate(QJsonObject{{"name", "x"}, {"type", "local"}}));
    QVERIFY(!net.rMount());
    QVERIFY(!net.rUnMount());
    RcloneControl::setPortForTests(running);
}

void TstRcloneControl::unmountAnswerLaterThanItsWaitIsFailure()
{
    // A peer that takes the call and never answers: the unmount gives up after
    // its short wait and reports failure.
    QTcpServer silent;
    // Listening is enough: the system completes the connection by itself, so the client sends its
    // call and then waits for an answer nobody writes.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    const quint16 running = RcloneControl::port();
    RcloneControl::setPortForTests(silent.serverPort());
    RcloneControl::setUnmountWaitForTests(0); // the production wait
    WebNet net;
    QElapsedTimer t;
    t.start();
    QVERIFY(!net.rUnMount());
    // The upper bound is what tells the unmount's own short wait from a general, longer request
    // time-out.
    QVERIFY(t.elapsed() < 1000);
    RcloneControl::setUnmountWaitForTests(10000);
    RcloneControl::setPortForTests(running);
}

// Goes through no credentials, then a wrong password, then back to the right pair. Each client
// lives in its own block and is gone before the credentials change.
void TstRcloneControl::callsWithoutCredentialsAreRefused()
{
    RcloneControl::setCredentials(QString(), QString());
    {
        WebNet net;
        QVERIFY(!net.rCloneConfigCreate(QJsonObject{{"name", "intruder"}, {"type", "local"}, {"parameters", QJsonObject()}}));
        QVERIFY(!net.listRcloneMounts().contains("mountPoints"));
    }
    RcloneControl::setCredentials(user, "wrong-password");
    {
        WebNet net;
        QVERIFY(!net.rCloneConfigCreate(QJsonObject{{"name", "intruder"}, {"type", "local"}, {"parameters", QJsonObject()}}));
    }
    RcloneControl::setCredentials(user, pass);
    QFile config(tmp.filePath("rclone.conf"));
    // A refusal must also have no effect, so the remote's name may not appear in the daemon's
    // configuration. If no configuration was written yet, the file cannot be opened and there is
    // nothing to look through.
    if (config.open(QIODevice::ReadOnly))
        QVERIFY(!config.readAll().contains("intruder"));
}

void TstRcloneControl::configMountListUnmount()
{
    if (!fuseUsable())
        QSKIP("FUSE is not usable here");
    QDir root(tmp.path());
    QVERIFY(root.mkpath("share/sub"));
    QFile file(tmp.filePath("share/sub/clip.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("storage");
    file.close();
    QVERIFY(root.mkpath("mnt"));
    // The mount point may already hold files: it is mounted over them.
    QFile stale(tmp.filePath("mnt/left-over"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();

    // The part before the colon must be the name of the remote created below. Its alias points at
    // the share folder, so share/sub/clip.txt appears as mnt/sub/clip.txt.
    launcher::mountFs = QStringLiteral("storage:");
    launcher::mountPoint = tmp.filePath("mnt");

    WebNet net;
    // A configuration as the environment load builds it, here of a remote
    // that serves a local folder.
    const QJsonObject config{{"name", "storage"},
                             {"type", "alias"},
                             {"parameters", QJsonObject{{"remote", tmp.filePath("share")}}},
                             {"env_auth", true}};
    QVERIFY(net.rCloneConfigCreate(config));

    QVERIFY(net.rMount());
    QVERIFY(TestSupport::isMountPoint(launcher::mountPoint));
    QCOMPARE(mountedPoints(net.listRcloneMounts()), QStringList{launcher::mountPoint});

    QFile mounted(launcher::mountPoint + "/sub/clip.txt");
    QVERIFY(mounted.open(QIODevice::ReadOnly));
    QCOMPARE(mounted.readAll(), QByteArray("storage"));
    mounted.close();
    // The older file is hidden while the mount covers the directory and must be back after the
    // unmount, which shows that it was covered and not deleted.
    QVERIFY(!QFile::exists(launcher::mountPoint + "/left-over"));
    // Mounted read-only.
    QFile write(launcher::mountPoint + "/new.txt");
    QVERIFY(!write.open(QIODevice::WriteOnly));

    QVERIFY(net.rUnMount());
    // The directory may stay a mount point for a moment after the call has returned, so its state
    // is polled.
    QTRY_VERIFY_WITH_TIMEOUT(!TestSupport::isMountPoint(launcher::mountPoint), 5000);
    QVERIFY(QFile::exists(launcher::mountPoint + "/left-over"));
    QCOMPARE(mountedPoints(net.listRcloneMounts()), QStringList());
}

// Three refusals by a running daemon: unmounting a directory that is not mounted, mounting an
// unknown remote, and creating a remote of an unknown type. Unlike in noDaemon an answer does
// arrive here, and its content has to be read as failure.
void TstRcloneControl::failedCallsReportFailure()
{
    WebNet net;
    launcher::mountPoint = tmp.filePath("not-mounted");
    QVERIFY(!net.rUnMount());
    launcher::mountFs = QStringLiteral("no-such-remote:");
    launcher::mountPoint = tmp.filePath("mnt");
    QVERIFY(!net.rMount());
    QVERIFY(!TestSupport::isMountPoint(launcher::mountPoint));
    QVERIFY(!net.rCloneConfigCreate(QJsonObject{{"name", "bad"}, {"type", "no-such-backend"}}));
}

void TstRcloneControl::laterInstanceReusesRunningDaemon()
{
    // A later client run finds the daemon of an earlier one: it reads the
    // same credentials from the installation's file and its calls go through.
    QString u, p;
    QVERIFY(RcloneControl::loadOrCreateCredentials(tmp.filePath("rc-credentials"), &u, &p));
    QCOMPARE(u, user);
    RcloneControl::setCredentials(u, p);
    WebNet later;
    const QString listing = later.listRcloneMounts();
    // Only the user name is compared above. The password is proved here, because a call with a
    // wrong one gets no listing.
    QVERIFY(listing.contains("mountPoints"));
    QVERIFY(later.rCloneConfigCreate(QJsonObject{{"name", "again"}, {"type", "local"}, {"parameters", QJsonObject()}}));
    QCOMPARE(daemon.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TstRcloneControl)
#include "tst_rclonecontrol.moc"
