// The client's detached start of other programs (the player, the mount
// daemon, the desktop's opener, itself after a logout): what the started
// program gets, what a start that cannot happen reports, and that an ended
// program is not left behind as a zombie while the client runs.

#include "detachedstart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// The state letter of /proc/<pid>/stat, or an empty string once the process
// is gone (reaped).
QString processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QString();
    const QString line = QString::fromLatin1(stat.readAll());
    const int close = line.lastIndexOf(QLatin1Char(')'));
    return close < 0 ? QString() : line.mid(close + 2, 1);
}

// A field of /proc/<pid>/status as the script below recorded it.
QString statusField(const QString &status, const QString &field)
{
    const QRegularExpression line(QStringLiteral("^%1:\\s*(\\S+)$").arg(field), QRegularExpression::MultilineOption);
    return line.match(status).captured(1);
}

} // namespace

class TestDetachedStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void startsDetached_data();
    void startsDetached();
    void signalsAsNew();
    void refused_data();
    void refused();

private:
    struct sigaction m_oldPipe = {};
    sigset_t m_oldMask;
};

void TestDetachedStart::initTestCase()
{
    // As in a client: SIGPIPE ignored (an ignored signal stays ignored across
    // an exec) and a signal blocked on the starting thread.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    QCOMPARE(::sigaction(SIGPIPE, &ignore, &m_oldPipe), 0);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    QCOMPARE(::pthread_sigmask(SIG_BLOCK, &blocked, &m_oldMask), 0);
    qputenv("DETACHED_START_CLIENT", "client's");
}

void TestDetachedStart::cleanupTestCase()
{
    ::sigaction(SIGPIPE, &m_oldPipe, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
}

void TestDetachedStart::startsDetached_data()
{
    // The environment given: none (the client's), one of its own, or the
    // client's with one more variable (as the mount daemon gets it).
    QTest::addColumn<QString>("environmentGiven");
    QTest::addColumn<QString>("clientVariable");
    QTest::addColumn<QString>("ownVariable");
    QTest::newRow("the client's environment") << "none" << "client's" << "unset";
    QTest::newRow("an environment of its own") << "own" << "unset" << "own";
    QTest::newRow("the client's environment and one more") << "client's and own" << "client's" << "own";
}

void TestDetachedStart::startsDetached()
{
    QFETCH(QString, environmentGiven);
    QFETCH(QString, clientVariable);
    QFETCH(QString, ownVariable);
    // Bytes that are no UTF-8 reach the program as the client has them.
    const QByteArray rawBytes("caf\xe9-\xff");
    qputenv("DETACHED_START_BYTES", rawBytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString record = dir.filePath(QStringLiteral("record"));
    // The script records what it was given, then ends; the record appears
    // whole (moved into place) only at its end.
    const QString script = QStringLiteral(
        "{ printf '%s\\n' \"$1\" \"$2\" \"$$\" \"${DETACHED_START_CLIENT-unset}\" \"${DETACHED_START_OWN-unset}\";"
        " cut -d' ' -f6 /proc/$$/stat; printf '%s' \"${DETACHED_START_BYTES-unset}\" > \"$3.bytes\"; }"
        " > \"$3.part\" && mv \"$3.part\" \"$3\"");
    const QStringList arguments{QStringLiteral("-c"), script, QStringLiteral("sh"),
                                QStringLiteral("a b  c"), QStringLiteral("资源 'q' $HOME"), record};
    QProcessEnvironment environment;
    if (environmentGiven == QLatin1String("client's and own"))
        environment = QProcessEnvironment::systemEnvironment();
    if (environmentGiven != QLatin1String("none"))
        environment.insert(QStringLiteral("DETACHED_START_OWN"), QStringLiteral("own"));

    qint64 pid = 0;
    QVERIFY(launcher::startDetachedProcess(QStringLiteral("/bin/sh"), arguments, environment, &pid));
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 30000);
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QStringList lines = text.split(QLatin1Char('\n'));
    QVERIFY2(lines.size() > 6, qPrintable(text));

    // The arguments as given, no shell between: spaces and quotes kept.
    QCOMPARE(lines.at(0), QStringLiteral("a b  c"));
    QCOMPARE(lines.at(1), QStringLiteral("资源 'q' $HOME"));
    QCOMPARE(lines.at(2).toLongLong(), pid);
    QCOMPARE(lines.at(3), clientVariable);
    QCOMPARE(lines.at(4), ownVariable);
    QFile bytes(record + QStringLiteral(".bytes"));
    QVERIFY(bytes.open(QIODevice::ReadOnly));
    QCOMPARE(bytes.readAll(), clientVariable == QLatin1String("unset") ? QByteArray("unset") : rawBytes);
    // A session of its own, which it leads.
    QCOMPARE(lines.at(5).toLongLong(), pid);

    // Once it has ended, it is reaped: no zombie stays while the client runs.
    QTRY_VERIFY2_WITH_TIMEOUT(processState(pid).isEmpty(), qPrintable(processState(pid)), 30000);
}

void TestDetachedStart::signalsAsNew()
{
    // A program that leaves its signals as it got them (a shell would reset
    // its mask itself), read while it runs, then ended as the client ends
    // the mount daemon.
    qint64 pid = 0;
    QVERIFY(launcher::startDetachedProcess(QStringLiteral("/bin/sleep"), {QStringLiteral("600")},
                                           QProcessEnvironment(), &pid));
    // The spawn returns once the exec has begun: the kernel names the
    // process a moment later.
    const auto readStatus = [pid] {
        QFile file(QStringLiteral("/proc/%1/status").arg(pid));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    };
    QString status;
    const bool named = QTest::qWaitFor([&] {
        status = readStatus();
        return statusField(status, QStringLiteral("Name")) == QLatin1String("sleep");
    }, 30000);
    QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    QVERIFY2(named, qPrintable(status));
    // SIGPIPE not ignored, SIGUSR2 not blocked.
    bool ok = false;
    const qulonglong ignored = statusField(status, QStringLiteral("SigIgn")).toULongLong(&ok, 16);
    QVERIFY2(ok, qPrintable(status));
    QVERIFY2(!(ignored & (1ULL << (SIGPIPE - 1))), qPrintable(status));
    const qulonglong blocked = statusField(status, QStringLiteral("SigBlk")).toULongLong(&ok, 16);
    QVERIFY2(ok, qPrintable(status));
    QVERIFY2(!(blocked & (1ULL << (SIGUSR2 - 1))), qPrintable(status));
    QTRY_VERIFY2_WITH_TIMEOUT(processState(pid).isEmpty(), qPrintable(processState(pid)), 30000);
}

void TestDetachedStart::refused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("executable");
    QTest::newRow("missing") << QStringLiteral("absent") << QByteArray() << false;
    QTest::newRow("not executable") << QStringLiteral("plain") << QByteArray("#!/bin/sh\nexit 0\n") << false;
    QTest::newRow("a folder") << QStringLiteral("folder") << QByteArray() << true;
    QTest::newRow("no format to run") << QStringLiteral("noise") << QByteArray("\x7f" "ELX garbage") << true;
}

void TestDetachedStart::refused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, executable);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    if (name == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(name));
    } else if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        if (executable)
            QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
    }
    // The failure of the exec itself is the caller's, with its cause logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot start .*%1 : .+").arg(name)));
    qint64 pid = -7;
    QVERIFY(!launcher::startDetachedProcess(path, {QStringLiteral("x")}, QProcessEnvironment(), &pid));
    QCOMPARE(pid, qint64(-7));
}

QTEST_GUILESS_MAIN(TestDetachedStart)
#include "tst_detachedstart.moc"
