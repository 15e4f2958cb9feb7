#include "singleinstance.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

#include <unistd.h>

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void firstIsPrimarySecondSees();
    void messageReachesPrimary_data();
    void messageReachesPrimary();
    void noPrimaryMeansSendFails();
    void staleLockOfDeadProcessIsRecovered();
    void claimAfterPrimaryEnds();
    void runtimeFolderTooDeepForASocketAddress();
    void socketOfAnotherUserGetsNoMessage();
    void primaryEndsBeforeTakingTheMessage_data();
    void primaryEndsBeforeTakingTheMessage();
    void handOverToALivePrimary_data();
    void handOverToALivePrimary();
    void handOverWaitsForAPrimaryOnItsWayOut();
    void stopListeningEndsUnreadConnections_data();
    void stopListeningEndsUnreadConnections();

private:
    static QString freshId() { return QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }
    // The sender lives in another process, as it does in use.
    // role is --hold, --deaf or --ending; true once the holder holds.
    static bool startHolder(QProcess &holder, const QString &id, const QString &role);
    // role is --send or --handover; arguments follow the id.
    static bool startSender(QProcess &sender, const QString &id, const QString &message,
                            const QString &role = QStringLiteral("--send"), const QStringList &arguments = {});
};

bool TestSingleInstance::startHolder(QProcess &holder, const QString &id, const QString &role)
{
    holder.start(QCoreApplication::applicationFilePath(), {role, id});
    return holder.waitForStarted() && holder.waitForReadyRead(60000)
           && holder.readLine().trimmed() == QByteArray("holding");
}

bool TestSingleInstance::startSender(QProcess &sender, const QString &id, const QString &message,
                                     const QString &role, const QStringList &arguments)
{
    sender.setProgram(QCoreApplication::applicationFilePath());
    sender.setArguments(QStringList{role, id} + arguments);
    sender.start();
    if (!sender.waitForStarted())
        return false;
    sender.write(message.toUtf8());
    // Written now: a caller may wait on another process, which turns no
    // event loop for this pipe.
    while (sender.bytesToWrite() > 0) {
        if (!sender.waitForBytesWritten(30000))
            return false;
    }
    sender.closeWriteChannel();
    return true;
}

void TestSingleInstance::firstIsPrimarySecondSees()
{
    const QString id = freshId();
    SingleInstance first(id);
    QVERIFY(!first.isRunning());
    QVERIFY(first.isPrimary());
    SingleInstance second(id);
    QVERIFY(second.isRunning());
    QVERIFY(!second.isPrimary());
    SingleInstance other(freshId());
    QVERIFY2(!other.isRunning(), "another id is another instance");
}

void TestSingleInstance::messageReachesPrimary_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("link") << "quelm://downloadTask/mox?guid=g&appId=7&userId=u&tenantId=t";
    QTest::newRow("utf-8") << QString::fromUtf8("?userName=张三&theme=1");
    QTest::newRow("empty") << QString();
    QTest::newRow("large") << QString(200000, QLatin1Char('x'));
}

void TestSingleInstance::messageReachesPrimary()
{
    QFETCH(QString, message);
    const QString id = freshId();
    SingleInstance primary(id);
    QVERIFY(!primary.isRunning());
    QSignalSpy received(&primary, &SingleInstance::messageReceived);

    QProcess sender;
    QVERIFY(startSender(sender, id, message));
    QVERIFY(received.wait(10000));
    QCOMPARE(received.first().first().toString(), message);
    QVERIFY(sender.waitForFinished(10000));
    QCOMPARE(sender.exitCode(), 0);
}

void TestSingleInstance::noPrimaryMeansSendFails()
{
    const QString id = freshId();
    auto holder = std::make_unique<SingleInstance>(id);
    QVERIFY(!holder->isRunning());
    SingleInstance second(id);
    QVERIFY(second.isRunning());
    // The primary is gone by the time the message is sent: nothing is delivered.
    holder.reset();
    QVERIFY(!second.sendMessage(QStringLiteral("hello"), 500));
}

void TestSingleInstance::staleLockOfDeadProcessIsRecovered()
{
    const QString id = freshId();
    QString lockPath;
    {
        SingleInstance probe(id);
        lockPath = probe.lockFilePath();
    }
    // A process that took the lock and was killed leaves its lock file behind.
    QProcess holder;
    QVERIFY(startHolder(holder, id, QStringLiteral("--hold")));
    SingleInstance whileAlive(id);
    QVERIFY(whileAlive.isRunning());
    holder.kill();
    QVERIFY(holder.waitForFinished(10000));
    QVERIFY(QFile::exists(lockPath));

    SingleInstance after(id);
    QVERIFY(!after.isRunning());
    QVERIFY(after.isPrimary());
}

void TestSingleInstance::claimAfterPrimaryEnds()
{
    const QString id = freshId();
    auto *old = new SingleInstance(id);
    QVERIFY(!old->isRunning());
    SingleInstance restarted(id);
    QSignalSpy changed(&restarted, &SingleInstance::primaryChanged);
    restarted.claimWhenFree(10000, 20);
    QVERIFY(!restarted.isPrimary());
    delete old;
    QVERIFY(changed.wait(10000));
    QCOMPARE(changed.first().first().toBool(), true);
    QVERIFY(restarted.isPrimary());
}

void TestSingleInstance::runtimeFolderTooDeepForASocketAddress()
{
    // Two runtime folders so deep that a socket beside the lock would not fit
    // in a socket address, holding the same id (two users, or two test homes).
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString deep = base.path() + QLatin1Char('/') + QString(120, QLatin1Char('d'));
    const QString other = base.path() + QLatin1Char('/') + QString(121, QLatin1Char('d'));
    for (const QString &dir : {deep, other}) {
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", saved); });
    const QString id = freshId();

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(other));
    SingleInstance neighbour(id);
    QVERIFY(!neighbour.isRunning());
    QSignalSpy neighbourReceived(&neighbour, &SingleInstance::messageReceived);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
    SingleInstance primary(id);
    QVERIFY2(!primary.isRunning(), "another runtime folder is another instance");
    QVERIFY(primary.lockFilePath().startsWith(deep));
    QVERIFY(primary.serverName() != neighbour.serverName());
    QSignalSpy received(&primary, &SingleInstance::messageReceived);

    // A second start in the deep folder still reaches its own primary, and
    // only that one.
    QProcess sender;
    QVERIFY(startSender(sender, id, QStringLiteral("resourceId=r1")));
    QVERIFY(received.wait(10000));
    QCOMPARE(received.first().first().toString(), QStringLiteral("resourceId=r1"));
    QVERIFY(sender.waitForFinished(10000));
    QCOMPARE(sender.exitCode(), 0);
    QCOMPARE(neighbourReceived.count(), 0);
}

void TestSingleInstance::socketOfAnotherUserGetsNoMessage()
{
    // Someone else's socket at the name (possible in a shared temporary
    // folder) is made here by giving the primary's socket away.
    if (::getuid() != 0)
        QSKIP("giving a file to another user needs root");
    const QString id = freshId();
    SingleInstance primary(id);
    QVERIFY(!primary.isRunning());
    QSignalSpy received(&primary, &SingleInstance::messageReceived);
    QVERIFY(::chown(QFile::encodeName(primary.serverName()).constData(), 65534, 65534) == 0);

    SingleInstance second(id);
    QVERIFY(second.isRunning());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no socket of this user's")));
    QVERIFY(!second.sendMessage(QStringLiteral("resourceId=r1"), 1000));
    QCoreApplication::processEvents();
    QCOMPARE(received.count(), 0);
}

void TestSingleInstance::primaryEndsBeforeTakingTheMessage_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("exitCode");
    // A plain send reports the message not taken; a start's hand-over takes
    // the primary's place and keeps the message.
    QTest::newRow("send") << QStringLiteral("--send") << 1;
    QTest::newRow("hand over") << QStringLiteral("--handover") << 4;
}

void TestSingleInstance::primaryEndsBeforeTakingTheMessage()
{
    QFETCH(QString, role);
    QFETCH(int, exitCode);
    const QString id = freshId();
    // A primary on its way out: it holds the lock and listens, its connection
    // has the whole message, and it ends without taking it.
    QProcess holder;
    QVERIFY(startHolder(holder, id, QStringLiteral("--deaf")));

    QProcess sender;
    QVERIFY(startSender(sender, id, QStringLiteral("resourceId=r1"), role));
    QVERIFY(QTest::qWaitFor([&holder] { return holder.canReadLine() || holder.waitForReadyRead(100); }, 60000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("read"));
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(30000));
    QCOMPARE(holder.exitCode(), 0);

    QVERIFY(sender.waitForFinished(30000));
    QCOMPARE(sender.exitCode(), exitCode);
}

void TestSingleInstance::handOverToALivePrimary_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("answers") << false << 0;
    // Busy (or still starting) past the sender's time: the message is with
    // it all the same and is read later, so the start says it is
    // unconfirmed, not that it was not handed over.
    QTest::newRow("busy past the time") << true << 5;
}

void TestSingleInstance::handOverToALivePrimary()
{
    QFETCH(bool, busy);
    QFETCH(int, exitCode);
    const QString id = freshId();
    SingleInstance primary(id);
    QVERIFY(!primary.isRunning());
    QSignalSpy received(&primary, &SingleInstance::messageReceived);
    QProcess sender;
    QVERIFY(startSender(sender, id, QStringLiteral("quelm://downloadTask/mox?guid=g"), QStringLiteral("--handover"),
                        {busy ? QStringLiteral("1000") : QStringLiteral("10000")}));
    // A busy primary turns no loop while the sender waits.
    if (busy)
        QVERIFY(sender.waitForFinished(30000));
    QVERIFY(received.count() > 0 || received.wait(30000));
    QCOMPARE(received.first().first().toString(), QStringLiteral("quelm://downloadTask/mox?guid=g"));
    QVERIFY(sender.state() == QProcess::NotRunning || sender.waitForFinished(30000));
    QCOMPARE(sender.exitCode(), exitCode);
    QVERIFY(primary.isPrimary());
}

void TestSingleInstance::handOverWaitsForAPrimaryOnItsWayOut()
{
    // A client whose loop has returned stops listening but holds the lock
    // while it joins its workers, longer than the hand-over's time for an
    // answer (none here): the start waits for it to end, then takes its
    // place.
    const QString id = freshId();
    QProcess holder;
    QVERIFY(startHolder(holder, id, QStringLiteral("--ending")));
    QProcess sender;
    QVERIFY(startSender(sender, id, QStringLiteral("quelm://downloadTask/mox?guid=g"), QStringLiteral("--handover"),
                        {QStringLiteral("0"), QStringLiteral("30000")}));
    // The sender has found the lock held and begins its hand-over; the
    // holder ends only now.
    QVERIFY(QTest::qWaitFor([&sender] { return sender.canReadLine() || sender.waitForReadyRead(100); }, 60000));
    QCOMPARE(sender.readLine().trimmed(), QByteArray("trying"));
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(60000));
    QVERIFY(sender.waitForFinished(60000));
    QCOMPARE(sender.exitCode(), 4);
}

// When its loop has returned, the primary reads the whole messages already
// sent, also those of senders that have given up waiting for the answer
// (they were told it has them), and ends the connections whose message is
// not whole, rather than leave them waiting for an answer that will not
// come; the lock stays with the primary.
void TestSingleInstance::stopListeningEndsUnreadConnections_data()
{
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("senderGone");
    QTest::newRow("half a message") << false << false;
    QTest::newRow("a whole message, its sender gone") << true << true;
    QTest::newRow("a whole message, its sender waiting") << true << false;
}

void TestSingleInstance::stopListeningEndsUnreadConnections()
{
    QFETCH(bool, whole);
    QFETCH(bool, senderGone);
    const QString id = freshId();
    SingleInstance primary(id);
    QVERIFY(!primary.isRunning());
    QSignalSpy received(&primary, &SingleInstance::messageReceived);
    QLocalSocket client;
    client.connectToServer(primary.serverName());
    QVERIFY(client.waitForConnected(10000));
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out << QByteArray("quelm://downloadtask/mox?guid=g");
    }
    if (!whole)
        message.chop(8);
    client.write(message);
    QVERIFY(client.waitForBytesWritten(10000));
    if (senderGone)
        client.abort();
    // The primary turns no loop from here on: the connection may not even
    // have been taken yet.
    primary.stopListening(true);
    QCOMPARE(received.count(), whole ? 1 : 0);
    if (whole)
        QCOMPARE(received.first().first().toString(), QStringLiteral("quelm://downloadtask/mox?guid=g"));
    if (!senderGone) {
        // Answered, or ended: the sender waits for nothing.
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 10000);
        QCOMPARE(client.bytesAvailable() > 0, whole);
    }
    QVERIFY(primary.isPrimary());
}

// A primary that never runs its loop, as a client ending after its loop has
// returned: the lock and the socket of the instance, taken by hand. It reads
// one connection's message and ends, when its stdin closes, without an
// answer.
static int deafPrimary(const QString &id)
{
    QString lockPath;
    QString serverName;
    {
        SingleInstance names(id);
        lockPath = names.lockFilePath();
        serverName = names.serverName();
    }
    QLockFile lock(lockPath);
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        return 3;
    QLocalServer::removeServer(serverName);
    QLocalServer server;
    if (!server.listen(serverName))
        return 5;
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write("holding\n");
    out.flush();
    if (!server.waitForNewConnection(60000))
        return 6;
    QLocalSocket *socket = server.nextPendingConnection();
    while (socket->bytesAvailable() < qint64(sizeof(quint32) + qstrlen("resourceId=r1")))
        if (!socket->waitForReadyRead(60000))
            return 7;
    out.write("read\n");
    out.flush();
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    in.readAll();
    return 0;
}

// Child roles of this executable: --send ID and --handover ID [TIMEOUT_MS
// [NOT_LISTENING_WAIT_MS]]
// (stdin is the message; --handover ends with 0 when taken, 4 when it became
// the primary, 5 when unconfirmed; it says "trying" once it has found the
// lock held), --hold ID, --deaf ID, --ending ID.
static int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.at(1) == QLatin1String("--deaf"))
        return deafPrimary(args.at(2));
    SingleInstance instance(args.at(2));
    if (args.at(1) == QLatin1String("--ending")) {
        // Holds the lock without listening until its stdin closes.
        if (instance.isRunning())
            return 3;
        instance.stopListening();
        QFile out;
        out.open(stdout, QIODevice::WriteOnly);
        out.write("holding\n");
        out.flush();
        QFile in;
        in.open(stdin, QIODevice::ReadOnly);
        in.readAll();
        return 0;
    }
    if (args.at(1) == QLatin1String("--send") || args.at(1) == QLatin1String("--handover")) {
        QFile in;
        in.open(stdin, QIODevice::ReadOnly);
        const QString message = QString::fromUtf8(in.readAll());
        if (!instance.isRunning())
            return 2;
        if (args.at(1) == QLatin1String("--send"))
            return instance.sendMessage(message, 10000) ? 0 : 1;
        QFile out;
        out.open(stdout, QIODevice::WriteOnly);
        out.write("trying\n");
        out.flush();
        const int timeoutMs = args.size() > 3 ? args.at(3).toInt() : 10000;
        const int notListeningWaitMs = args.size() > 4 ? args.at(4).toInt() : 0;
        switch (instance.handOver(message, timeoutMs, notListeningWaitMs)) {
        case SingleInstance::HandOver::Taken:
            return 0;
        case SingleInstance::HandOver::BecamePrimary:
            return 4;
        case SingleInstance::HandOver::Unconfirmed:
            return 5;
        case SingleInstance::HandOver::Failed:
            break;
        }
        return 1;
    }
    if (instance.isRunning())
        return 3;
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write("holding\n");
    out.flush();
    return app.exec();
}

int main(int argc, char **argv)
{
    if (argc >= 3
        && (qstrcmp(argv[1], "--send") == 0 || qstrcmp(argv[1], "--hold") == 0 || qstrcmp(argv[1], "--handover") == 0
            || qstrcmp(argv[1], "--deaf") == 0 || qstrcmp(argv[1], "--ending") == 0))
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
