#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <unistd.h>

namespace {

QString instanceDirectory()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

QString instanceStem(const QString &appId)
{
    // The id may carry characters a file name cannot; the hash keeps the name
    // short and safe, the uid keeps users apart in a shared temporary folder.
    const QByteArray hash = QCryptographicHash::hash(appId.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("qtsingle-%1-%2").arg(QString::number(::getuid()), QString::fromLatin1(hash));
}

// A message travels as its UTF-8 length followed by the bytes, so that a
// partial read is never taken for a whole message.
QByteArray frame(const QString &message)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream << message.toUtf8();
    return out;
}

// The primary's answer once it has the whole message: the sender counts a
// message as taken only on this byte, not on the connection's end, which a
// primary on its way out also gives.
constexpr char kTaken = 0x06;
constexpr const char *kAnsweredProperty = "answered";

// The pause between two tries of a hand-over whose primary was not there.
constexpr int kHandOverRetryMs = 100;

// The longest local socket path both Qt versions listen on: the address
// holds 108 bytes with its terminating zero, and Qt 6 gives up one more.
constexpr int kMaxSocketPathBytes = 106;

// The socket beside the lock when its path fits in a socket address; in a
// runtime folder too deep for that, a name in the temporary folder that the
// hash of the preferred path keeps apart from every other runtime folder's.
QString socketPath(const QString &dir, const QString &stem)
{
    const QString preferred = dir + QLatin1Char('/') + stem + QStringLiteral(".sock");
    if (QFile::encodeName(preferred).size() <= kMaxSocketPathBytes)
        return preferred;
    const QByteArray hash = QCryptographicHash::hash(preferred.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir::tempPath() + QStringLiteral("/qtsingle-%1-%2.sock")
                                  .arg(QString::number(::getuid()), QString::fromLatin1(hash));
}

} // namespace

SingleInstance::SingleInstance(const QString &appId, QObject *parent)
    : QObject(parent)
{
    const QString dir = instanceDirectory();
    const QString stem = instanceStem(appId);
    m_lockPath = dir + QLatin1Char('/') + stem + QStringLiteral(".lock");
    m_serverName = socketPath(dir, stem);
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // Never treat a live owner's lock as stale by age: only a dead owner frees it.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_primary)
        m_lock->unlock();
}

bool SingleInstance::tryBecomePrimary()
{
    if (m_primary)
        return true;
    if (!m_lock->tryLock(0))
        return false;
    m_primary = true;
    // The lock is ours, so a socket file left at the name belongs to a dead
    // primary: remove it before listening.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverName))
        qWarning() << "single instance: cannot listen on" << m_serverName << m_server->errorString();
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    emit primaryChanged(true);
    return true;
}

bool SingleInstance::isRunning()
{
    return !tryBecomePrimary();
}

void SingleInstance::claimWhenFree(int waitMs, int retryMs)
{
    if (tryBecomePrimary() || m_claimTimer)
        return;
    m_claimTimer = new QTimer(this);
    m_claimTimer->setInterval(retryMs);
    auto deadline = std::make_shared<QDeadlineTimer>(waitMs);
    connect(m_claimTimer, &QTimer::timeout, this, [this, deadline] {
        if (tryBecomePrimary() || deadline->hasExpired()) {
            m_claimTimer->stop();
            m_claimTimer->deleteLater();
            m_claimTimer = nullptr;
            if (!m_primary)
                emit primaryChanged(false);
        }
    });
    m_claimTimer->start();
}

void SingleInstance::stopListening(bool readWholeMessages)
{
    if (!m_server)
        return;
    // Every connection already made is taken, and every whole message in
    // it read, before the socket closes: a start whose time for an answer
    // ran out has been told that this process has its message, which the
    // caller then passes on with the rest on its way out.
    bool timedOut = false;
    while (readWholeMessages && m_server->waitForNewConnection(0, &timedOut)) {
    }
    m_server->close();
    // A connection whose message is not whole (or not there) will not be
    // read: ending it lets its sender try again (and take the lock once it
    // is free) instead of waiting for an answer that never comes. One
    // answered already keeps its answer.
    const QList<QLocalSocket *> sockets = m_server->findChildren<QLocalSocket *>();
    for (QLocalSocket *socket : sockets) {
        while (readWholeMessages && !socket->property(kAnsweredProperty).toBool() && socket->waitForReadyRead(0)) {
        }
        if (!socket->property(kAnsweredProperty).toBool())
            socket->abort();
    }
}

bool SingleInstance::sendMessage(const QString &message, int timeoutMs)
{
    return deliver(message, timeoutMs) == Delivery::Taken;
}

SingleInstance::Delivery SingleInstance::deliver(const QString &message, int timeoutMs)
{
    if (m_primary)
        return Delivery::NotTaken;
    // In a shared temporary folder another user could make a socket at the
    // name: the message goes only to a socket of this user's. No socket at
    // all is a primary that is not listening (yet, or any more).
    const QFileInfo socketFile(m_serverName);
    if (!socketFile.exists())
        return Delivery::NoListener;
    if (socketFile.ownerId() != ::getuid()) {
        qWarning() << "single instance: no socket of this user's at" << m_serverName;
        return Delivery::NotOurs;
    }
    QDeadlineTimer deadline(qMax(0, timeoutMs));
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return Delivery::NotTaken;
    socket.write(frame(message));
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(deadline.remainingTime())))
            return Delivery::NotTaken;
    }
    // Taken only when the primary says so: one that ends before it has read
    // the whole message has not taken it. One that still holds the
    // connection when the time is up may read it later: the bytes are
    // with it, and cannot be called back.
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            if (socket.bytesAvailable() > 0)
                break;
            return socket.state() == QLocalSocket::ConnectedState ? Delivery::Unanswered : Delivery::NotTaken;
        }
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kTaken ? Delivery::Taken : Delivery::NotTaken;
}

SingleInstance::HandOver SingleInstance::handOver(const QString &message, int timeoutMs, int notListeningWaitMs)
{
    timeoutMs = qMax(0, timeoutMs);
    // A holder that does not listen is on its way out (its loop has
    // returned, its workers are joined): the lock comes free, or a
    // successor listens, in the time the caller gives it.
    const QDeadlineTimer endingWait(qMax(timeoutMs, notListeningWaitMs));
    QDeadlineTimer answerWait(timeoutMs);
    bool listening = true;
    for (;;) {
        if (tryBecomePrimary())
            return HandOver::BecamePrimary;
        // A listener that appears after a spell without one (the successor
        // of a restart) gets the whole time to answer.
        const bool listensNow = QFileInfo::exists(m_serverName);
        if (listensNow && !listening)
            answerWait = QDeadlineTimer(timeoutMs);
        listening = listensNow;
        const Delivery delivery = deliver(message, int(qMax<qint64>(1, answerWait.remainingTime())));
        if (delivery == Delivery::Taken)
            return HandOver::Taken;
        if (delivery == Delivery::Unanswered)
            return HandOver::Unconfirmed;
        if (delivery == Delivery::NotOurs || endingWait.hasExpired()
            || (delivery != Delivery::NoListener && answerWait.hasExpired()))
            return HandOver::Failed;
        QThread::msleep(quint64(qMin<qint64>(kHandOverRetryMs, qMax<qint64>(0, endingWait.remainingTime()))));
    }
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QDataStream stream(socket);
            stream.startTransaction();
            QByteArray bytes;
            stream >> bytes;
            if (!stream.commitTransaction())
                return; // not complete yet
            // The answer goes out at once, not at the loop's next turn: a
            // receiver of the message may block before that.
            socket->setProperty(kAnsweredProperty, true);
            socket->putChar(kTaken);
            socket->flush();
            socket->disconnectFromServer();
            emit messageReceived(QString::fromUtf8(bytes));
        });
    }
}
