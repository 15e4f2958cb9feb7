// The demo script (tools/demo) run as a user runs it: with no display, the
// fake resource server and the client against it. The client restarts itself
// on a logout; the demo follows it and ends only when the user ends it.
//
// The client is the suite's own build, laid out by the demo in a scratch
// build folder of each case. The shell's logout and exit are asked of the
// running client through the test seam QUELME_TEST_SHELL_COMMANDS (messages
// "logout" and "exit" handed over the single instance).

#include "singleinstance.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {

// A start of the sanitized client on a loaded machine, with its web login
// window, and the demo's own steps before it.
constexpr int kStartMs = 180000;
// The demo's end: the clients, the player and the servers are ended.
constexpr int kEndMs = 120000;

bool processExists(qint64 pid)
{
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// What /proc says of pid when it is a live run of program: empty when no
// such process lives (gone, ended and not yet reaped by whoever adopted it,
// or its pid already reused by another program on a busy machine).
QString liveRunOf(qint64 pid, const QString &program)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return QString();
    const QString line = QString::fromLocal8Bit(stat.readAll()).trimmed();
    const int close = line.lastIndexOf(QLatin1Char(')'));
    if (close < 0 || line.mid(close + 2, 1) == QLatin1String("Z"))
        return QString();
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (exe != program)
        return QString();
    return line;
}

// The live processes whose program or command line names the folder.
QStringList processesNaming(const QString &folder)
{
    QStringList found;
    const QByteArray needle = QFile::encodeName(folder);
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid || entry.toLongLong() == QCoreApplication::applicationPid())
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        QByteArray command;
        if (cmdline.open(QIODevice::ReadOnly))
            command = cmdline.readAll();
        const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget();
        if (command.contains(needle) || program.startsWith(folder))
            found << QStringLiteral("%1: %2").arg(entry, QString::fromLocal8Bit(command.replace('\0', ' ')));
    }
    return found;
}

bool portAnswers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(5000);
}

// One run of the demo in a scratch build folder of its own.
class Demo
{
public:
    explicit Demo(const QString &demoSeconds)
    {
        build = dir.path() + QStringLiteral("/build");
        root = build + QStringLiteral("/demo-root");
        runtime = dir.path() + QStringLiteral("/runtime");
        QDir().mkpath(build + QStringLiteral("/Launcher"));
        QDir().mkpath(build + QStringLiteral("/demo-media"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::link(QStringLiteral(QUELME_LAUNCHER_BINARY), build + QStringLiteral("/Launcher/Launcher"));
        // The demo makes its media with ffmpeg only when they are missing;
        // the server only hands them out, nothing here plays them.
        for (const char *name : {"demo-video.mp4", "demo-audio.m4a", "demo-picture.png"}) {
            QFile media(build + QStringLiteral("/demo-media/") + QLatin1String(name));
            if (media.open(QIODevice::WriteOnly))
                media.write("demo");
        }

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display: the demo brings its own X server, on which a
        // restarted client must still draw.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DEMO_SECONDS"));
        if (!demoSeconds.isEmpty())
            env.insert(QStringLiteral("DEMO_SECONDS"), demoSeconds);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QUELME_TEST_SHELL_COMMANDS"), QStringLiteral("1"));
        // The web login window's own allocations at exit are not the client's.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=1"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { output += process.readAllStandardOutput(); });
    }

    ~Demo()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(kEndMs))
                process.kill();
            process.waitForFinished(10000);
        }
    }

    bool start()
    {
        process.start(QStringLiteral("bash"),
                      {QStringLiteral(QUELME_SOURCE_DIR "/tools/demo"), build});
        return process.waitForStarted(30000);
    }

    QString launcher() const { return root + QStringLiteral("/bin/Launcher.app/Contents/MacOS/Launcher"); }

    // The process ids of the clients that have started, in order.
    // The client's log files, oldest first.
    QString clientLog() const
    {
        QString text;
        const QDir logs(root + QStringLiteral("/log"));
        for (const QString &name : logs.entryList({QStringLiteral("log_*.txt")}, QDir::Files, QDir::Name)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    QList<qint64> clientStarts() const
    {
        QList<qint64> pids;
        const QString text = clientLog();
        static const QRegularExpression started(QStringLiteral("Launcher started, pid (\\d+)"));
        auto it = started.globalMatch(text);
        while (it.hasNext())
            pids << it.next().captured(1).toLongLong();
        return pids;
    }

    // A number the demo printed after prefix.
    qint64 printed(const QString &pattern) const
    {
        const QRegularExpressionMatch match = QRegularExpression(pattern).match(QString::fromUtf8(output));
        return match.hasMatch() ? match.captured(1).toLongLong() : 0;
    }

    // Hands the running client a message as a second start would.
    bool tell(const QString &message) const
    {
        const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        bool sent = false;
        {
            SingleInstance instance(QFileInfo(launcher()).canonicalFilePath());
            sent = instance.sendMessage(message, 10000);
        }
        qputenv("XDG_RUNTIME_DIR", before);
        return sent;
    }

    QTemporaryDir dir;
    QString build;
    QString root;
    QString runtime;
    QProcess process;
    QByteArray output;
};

} // namespace

class TestDemoScript : public QObject
{
    Q_OBJECT

private slots:
    void endsOnlyWhenTheUserEndsIt_data();
    void endsOnlyWhenTheUserEndsIt();
};

void TestDemoScript::endsOnlyWhenTheUserEndsIt_data()
{
    QTest::addColumn<bool>("logout");
    QTest::addColumn<QString>("end");
    QTest::newRow("quit from the menu after a logout") << true << "menu";
    QTest::newRow("Ctrl-C after a logout") << true << "interrupt";
    QTest::newRow("DEMO_SECONDS") << false << "seconds";
}

void TestDemoScript::endsOnlyWhenTheUserEndsIt()
{
    QFETCH(bool, logout);
    QFETCH(QString, end);

    const bool timed = end == QLatin1String("seconds");
    Demo demo(timed ? QStringLiteral("30") : QString());
    QVERIFY(demo.dir.isValid());
    QVERIFY(demo.start());
    // A message of QTest is cut at about a thousand characters, and the
    // demo's banner alone is longer: a failure gets the end of what the demo
    // printed; one that waited for the client also the end of its log, line
    // by line.
    const auto said = [&demo] { return QString::fromUtf8(demo.output.right(800)); };
    const auto printEnds = [&demo] {
        const QStringList printed = QString::fromUtf8(demo.output).split(QLatin1Char('\n'));
        for (const QString &line : printed.mid(qMax(0, printed.size() - 40)))
            qWarning().noquote() << "demo:" << line.left(400);
        const QStringList logged = demo.clientLog().split(QLatin1Char('\n'));
        for (const QString &line : logged.mid(qMax(0, logged.size() - 40)))
            qWarning().noquote() << "client:" << line.left(400);
    };

    QTRY_VERIFY2_WITH_TIMEOUT(!demo.clientStarts().isEmpty() || demo.process.state() == QProcess::NotRunning,
                              qPrintable(said()), kStartMs);
    // A timed demo may end before its client has started, on a loaded machine.
    if (timed && demo.process.state() == QProcess::NotRunning) {
        QCOMPARE(demo.process.exitCode(), 0);
        QVERIFY(processesNaming(demo.dir.path()).isEmpty());
        return;
    }
    QVERIFY2(demo.process.state() == QProcess::Running, qPrintable(said()));
    const quint16 port = quint16(demo.printed(QStringLiteral("fake resource server on http://127.0.0.1:(\\d+)")));
    QVERIFY2(port != 0, qPrintable(said()));
    const qint64 xServer = demo.printed(QStringLiteral("running the client on the X server :\\d+ \\(pid (\\d+)\\)"));
    QVERIFY2(processExists(xServer), qPrintable(said()));
    const qint64 first = demo.clientStarts().constFirst();
    const QString program = QFileInfo(demo.launcher()).canonicalFilePath();
    QVERIFY(!program.isEmpty());

    qint64 running = first;
    if (logout) {
        // The demo hands the first client its download link once it has
        // started; the logout comes after, as a user's would, and the link
        // has arrived (a client too busy to confirm it in time takes it
        // later, as the demo then says).
        QTRY_VERIFY2_WITH_TIMEOUT(demo.output.contains("demo: handed the client the download link")
                                      || demo.output.contains("demo: the client has the download link but did not confirm it"),
                                  qPrintable(said()), kStartMs);
        QTRY_VERIFY2_WITH_TIMEOUT(demo.clientLog().contains(
                                      QStringLiteral("file-open url: \"quelm://downloadtask/mox?guid=demo"),
                                      Qt::CaseInsensitive),
                                  qPrintable(demo.clientLog().right(800)), 30000);
        QVERIFY(demo.tell(QStringLiteral("logout")));
        if (!QTest::qWaitFor([&demo] { return demo.clientStarts().size() >= 2
                                              || demo.process.state() == QProcess::NotRunning; }, kStartMs)) {
            printEnds();
            QFAIL("the client did not start again after the logout; the end of the demo's output and of its log are above");
        }
        // The restarted client is another process; the first has ended, and
        // the demo, its server and its display stay.
        QTRY_VERIFY_WITH_TIMEOUT(!processExists(first), kStartMs);
        QVERIFY2(demo.process.state() == QProcess::Running, qPrintable(said()));
        running = demo.clientStarts().constLast();
        QVERIFY(running != first);
        QVERIFY(processExists(running));
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(running)).symLinkTarget(), program);
        QVERIFY(portAnswers(port));
        QVERIFY(processExists(xServer));
    }

    if (end == QLatin1String("menu"))
        QVERIFY(demo.tell(QStringLiteral("exit")));
    else if (end == QLatin1String("interrupt"))
        QCOMPARE(::kill(pid_t(demo.process.processId()), SIGINT), 0);
    if (!demo.process.waitForFinished(kEndMs)) {
        printEnds();
        QFAIL("the demo did not end; the end of its output and of the client's log are above");
    }
    QCOMPARE(demo.process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(demo.process.exitCode() == 0, qPrintable(said()));
    QCOMPARE(demo.clientStarts().size(), logout ? 2 : 1);

    // Nothing of the demo is left: no client, no server, no X server.
    QTRY_VERIFY_WITH_TIMEOUT(processesNaming(demo.dir.path()).isEmpty(), 30000);
    QVERIFY2(liveRunOf(running, program).isEmpty(), qPrintable(liveRunOf(running, program)));
    QVERIFY(!processExists(xServer));
    QVERIFY(!portAnswers(port));
}

QTEST_GUILESS_MAIN(TestDemoScript)
#include "tst_demoscript.moc"
