// The real Vistrel binary, started from a temporary installation root
// (<root>/bin/Vistrel.app/Contents/MacOS/Vistrel beside <root>/conf/Launcher.ini)
// under the offscreen platform: start parameter, single-instance forwarding,
// a document that does not load, and the file log.
#include "playerprocess.h"
#include "singleinstance.h"
#include "startup.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

namespace {

QString readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Waits until the player runs its event loop: its window is made (with the
// media backend, which takes a while under the sanitizers) and it answers
// a datagram it does not know by logging it.
bool waitUntilRunning(QProcess &p, QByteArray &seen, quint16 port, int timeoutMs = 30000)
{
    QUdpSocket client;
    const QByteArray probe("running?");
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs && p.state() != QProcess::NotRunning) {
        client.writeDatagram(probe, QHostAddress::LocalHost, port);
        if (waitForOutput(p, seen, "player Received IPv4 datagram: " + probe, 200))
            return true;
    }
    return false;
}

const QByteArray parseLineR1 =
    "X: 10  Y: 20 tenantId: \"t\"  userId: \"u\"  inpoint: 0  outpoint: 0  resourceId: \"r1\"";
const QString startParam = QStringLiteral(
    "?pos=10|20&height=800&tenantId=t&userId=u&userName=n&url=http%3A%2F%2F127.0.0.1%3A9&resourceId=r1&isProductLib=1&theme=1");

} // namespace

class TestPlayerProcess : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startParameterIsLoggedAndParsed();
    void secondStartForwardsItsParameter();
    void failedForwardIsReported();
    void forwardThatTimesOutIsReported();
    void documentThatFailsExitsMinusOne_data();
    void documentThatFailsExitsMinusOne();
    void fileLog_data();
    void fileLog();
    void startWithoutArgument_data();
    void startWithoutArgument();
};

void TestPlayerProcess::initTestCase()
{
    QVERIFY2(QFileInfo::exists(QStringLiteral(VISTREL_BINARY)), VISTREL_BINARY);
}

void TestPlayerProcess::startParameterIsLoggedAndParsed()
{
    PlayerRoot root("logRecordToFile=0\n");
    QProcess player;
    root.start(player, { startParam });
    QByteArray out;
    QVERIFY2(waitForOutput(player, out, parseLineR1), out.constData());
    QVERIFY(out.contains("main argStrParam: \"" + startParam.toUtf8() + "\""));
    QVERIFY(closeByDatagram(player, root.playerPort));
    out += player.readAll();
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.exitCode(), 0);
    QVERIFY(out.contains("player Received IPv4 datagram: closeWindow"));
}

void TestPlayerProcess::secondStartForwardsItsParameter()
{
    PlayerRoot root("logRecordToFile=0\n");
    QProcess first;
    root.start(first, { startParam });
    QByteArray firstOut;
    QVERIFY2(waitForOutput(first, firstOut, parseLineR1), firstOut.constData());
    QVERIFY2(waitUntilRunning(first, firstOut, root.playerPort), firstOut.constData());

    // The running player's single-instance socket is the user's alone.
    SingleInstance probe(launcher::playerInstanceId(QFileInfo(root.exe).canonicalFilePath()));
    const QFileInfo socket(probe.serverName());
    QVERIFY2(socket.exists(), qPrintable(socket.filePath()));
    QCOMPARE(socket.ownerId(), QFileInfo(root.exe).ownerId());
    QCOMPARE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                     | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());

    QProcess second;
    root.start(second, { QStringLiteral("?resourceId=r2&tenantId=t2&theme=0") });
    QVERIFY(second.waitForFinished(30000));
    const QByteArray secondOut = second.readAll();
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY2(secondOut.contains("app isRunning resourceId: \"r2\""), secondOut.constData());
    QVERIFY(!secondOut.contains("X:")); // the second start parses nothing itself

    QVERIFY2(waitForOutput(first, firstOut, "---messageReceived---message: \"resourceId=r2&tenantId=t2&theme=0\""),
             firstOut.constData());
    QVERIFY2(waitForOutput(first, firstOut,
                           "X: 10  Y: 20 tenantId: \"t2\"  userId: \"u\"  inpoint: 0  outpoint: 0  resourceId: \"r2\""),
             firstOut.constData());

    // A start without a parameter (nothing configured for one) forwards no
    // resource: the running player is only raised and keeps playing r2.
    QProcess third;
    root.start(third, {});
    QVERIFY(third.waitForFinished(30000));
    QCOMPARE(third.exitStatus(), QProcess::NormalExit);
    QCOMPARE(third.exitCode(), 0);
    QVERIFY2(waitForOutput(first, firstOut, "the forwarded parameter names no resource; the player is only raised"),
             firstOut.constData());

    QVERIFY(closeByDatagram(first, root.playerPort));
    QCOMPARE(first.exitCode(), 0);
    firstOut += first.readAll();
    QCOMPARE(firstOut.count("resourceId: "), 2); // its own start and r2, nothing after
}

void TestPlayerProcess::failedForwardIsReported()
{
    PlayerRoot root("logRecordToFile=0\n");
    // An instance that holds the lock but never answers: no one listens.
    SingleInstance probe(launcher::playerInstanceId(QFileInfo(root.exe).canonicalFilePath()));
    QLockFile held(probe.lockFilePath());
    QVERIFY(held.tryLock(0));

    QProcess player;
    root.start(player, { startParam });
    QVERIFY(player.waitForFinished(30000));
    const QByteArray out = player.readAll();
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QVERIFY2(player.exitCode() != 0, out.constData());
    QVERIFY2(out.contains("forwarding the start parameter to the running player failed"), out.constData());
}

void TestPlayerProcess::forwardThatTimesOutIsReported()
{
    PlayerRoot root("logRecordToFile=0\n");
    // A running player that takes the connection but never reads: this
    // process listens as the primary and does not run its event loop while
    // the second start waits.
    SingleInstance hung(launcher::playerInstanceId(QFileInfo(root.exe).canonicalFilePath()));
    QVERIFY(!hung.isRunning());
    QVERIFY(hung.isPrimary());
    QSignalSpy received(&hung, &SingleInstance::messageReceived);

    QProcessEnvironment extra;
    extra.insert(QStringLiteral("VISTREL_TEST_FORWARD_TIMEOUT_MS"), QStringLiteral("300"));
    QProcess player;
    root.start(player, { startParam }, extra);
    QVERIFY(player.waitForFinished(30000));
    const QByteArray out = player.readAll();
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    // Not confirmed, and said so: the parameter is with the running player
    // all the same, which plays it once it reads it.
    QVERIFY2(player.exitCode() == 2, out.constData());
    QVERIFY2(out.contains("the running player did not confirm the start parameter"), out.constData());
    QVERIFY2(!out.contains("forwarding the start parameter to the running player failed"), out.constData());
    QVERIFY(received.wait(30000));
    QCOMPARE(received.first().first().toString(), launcher::parameterProper(startParam));
}

void TestPlayerProcess::documentThatFailsExitsMinusOne_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("syntax error") << QByteArray("import QtQuick\nWindow {\n");
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("root is no window") << QByteArray("import QtQuick\nItem {}\n");
}

void TestPlayerProcess::documentThatFailsExitsMinusOne()
{
    QFETCH(QByteArray, document);
    PlayerRoot root("logRecordToFile=0\n");
    const QString qml = root.path(QStringLiteral("broken.qml"));
    if (!document.isNull()) {
        QFile f(qml);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(document);
    }
    // The listener stands for the client: the player must be gone before it
    // says anything on the link.
    QUdpSocket client;
    QVERIFY(client.bind(QHostAddress::LocalHost, root.launcherPort));

    QProcessEnvironment extra;
    extra.insert(QStringLiteral("VISTREL_TEST_DOCUMENT"), QUrl::fromLocalFile(qml).toString());
    QProcess player;
    root.start(player, { startParam }, extra);
    QVERIFY(player.waitForFinished(30000));
    const QByteArray out = player.readAll();
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.exitCode(), 255); // -1
    QVERIFY2(out.contains("component create error info:"), out.constData());
    QVERIFY(!client.hasPendingDatagrams());
}

void TestPlayerProcess::fileLog_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("logDir"); // relative to the root; empty: no file log
    QTest::newRow("configured directory") << QByteArray("logRecordToFile=1\nlogRecordFilePath=%ROOT%/mylogs\n") << "mylogs";
    QTest::newRow("fallback directory") << QByteArray("logRecordToFile=1\nlogRecordFilePath=\n") << "temp";
    QTest::newRow("configured directory missing") << QByteArray("logRecordToFile=1\nlogRecordFilePath=%ROOT%/nothere\n") << "temp";
    QTest::newRow("2 is off") << QByteArray("logRecordToFile=2\nlogRecordFilePath=%ROOT%/mylogs\n") << QString();
}

void TestPlayerProcess::fileLog()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, logDir);

    PlayerRoot root(QByteArray(""));
    QVERIFY(QDir().mkpath(root.path("mylogs")));
    ini.replace("%ROOT%", root.dir.path().toUtf8());
    {
        QFile f(root.path("conf/Launcher.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[General]\n" + ini);
    }

    const QDate before = QDate::currentDate();
    QProcess player;
    root.start(player, { startParam });
    QByteArray out;

    if (logDir.isEmpty()) {
        QVERIFY2(waitForOutput(player, out, parseLineR1), out.constData());
        QVERIFY(closeByDatagram(player, root.playerPort));
        QCOMPARE(player.exitCode(), 0);
        QCOMPARE(QDir(root.path("mylogs")).entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(root.path("temp")).entryList(QDir::Files), QStringList());
        return;
    }

    // The file is named by the start date; a run across midnight may have
    // taken either day.
    const auto logFile = [&] {
        for (const QDate &d : { before, QDate::currentDate() }) {
            const QString name = root.path(logDir + '/' + d.toString("yyyy-MM-dd") + "_video_log.txt");
            if (QFileInfo::exists(name))
                return name;
        }
        return QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(readAll(logFile()).contains(QString::fromUtf8(parseLineR1)), 15000);
    QVERIFY(closeByDatagram(player, root.playerPort));
    QCOMPARE(player.exitCode(), 0);
    out += player.readAll();

    const QStringList lines = readAll(logFile()).split('\n');
    QVERIFY(lines.contains(QString::fromUtf8(parseLineR1)));   // the text alone: no time, no level
    QVERIFY(lines.contains("player Received IPv4 datagram: closeWindow"));
    QCOMPARE(lines.last(), QString());                          // every message ends with a line feed
    // Logged before the handler was installed: it went to the default output.
    QVERIFY(out.contains("main argStrParam:"));
    QVERIFY(!out.contains(parseLineR1));
}

void TestPlayerProcess::startWithoutArgument_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("parseLine");
    QTest::addColumn<bool>("empty");
    QTest::newRow("nothing configured")
        << QByteArray("logRecordToFile=0\n")
        << QByteArray("X: 0  Y: 0 tenantId: \"\"  userId: \"\"  inpoint: 0  outpoint: 0  resourceId: \"\"") << true;
    QTest::newRow("configured resource")
        << QByteArray("logRecordToFile=0\nplayerUrl=http://srv:8080\nplayerTenantId=ten\nplayerUserId=usr\nplayerResourceId=res9\n")
        << QByteArray("X: 0  Y: 0 tenantId: \"ten\"  userId: \"usr\"  inpoint: 0  outpoint: 0  resourceId: \"res9\"") << false;
}

void TestPlayerProcess::startWithoutArgument()
{
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, parseLine);
    QFETCH(bool, empty);

    PlayerRoot root(ini);
    QProcess player;
    root.start(player, {});
    QByteArray out;
    QVERIFY2(waitForOutput(player, out, parseLine), out.constData());
    QCOMPARE(out.contains("the player starts empty"), empty);
    QVERIFY(closeByDatagram(player, root.playerPort));
    QCOMPARE(player.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestPlayerProcess)
#include "tst_playerprocess.moc"
