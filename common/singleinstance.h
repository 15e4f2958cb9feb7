#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLockFile;
class QLocalServer;
class QTimer;

// One instance per user and application id. The first process to take the
// lock file is the primary and listens on a local socket; any later process
// finds the lock held and may hand the primary a message before it leaves.
// A lock left behind by a crashed process is recovered: the lock records the
// owner's process id, and a lock whose owner is gone counts as free.
//
// The lock and the socket live in the user's runtime directory
// ($XDG_RUNTIME_DIR, else the temporary directory with the user id in the
// name), so two users on one machine never see each other's instance.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &appId, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when another process holds the instance. A process that is not
    // running as the primary tries to become it on every call.
    bool isRunning();

    // The primary's side: true once this process holds the lock and listens.
    bool isPrimary() const { return m_primary; }

    // Takes over as the primary as soon as the holder ends, trying every
    // retryMs for at most waitMs; used after a restart, whose predecessor may
    // still be on its way out. Returns at once; primaryChanged() tells the end.
    void claimWhenFree(int waitMs, int retryMs = 200);

    // Sends one message to the primary and waits at most timeoutMs for the
    // primary to say it has taken it. False when no primary takes it in
    // time: none listens, it hangs, or it ends first.
    bool sendMessage(const QString &message, int timeoutMs);

    // A later start's hand-over: the message goes to the primary; when there
    // is none, or it ends before it has taken the message (a client on its
    // way out), this process becomes the primary itself and keeps the
    // message. Tries again for at most timeoutMs while a primary listens but
    // does not take the message, and for at most notListeningWaitMs (when
    // longer) while the lock's holder does not listen (it has stopped, on
    // its way out).
    // Unconfirmed: the whole message went to a primary that listens but did
    // not answer in time (busy, or still starting): it stays in the
    // primary's connection, which reads it when it comes to it, unless the
    // primary ends first. Neither taken nor refused, so said as such.
    enum class HandOver { Taken, BecamePrimary, Unconfirmed, Failed };
    HandOver handOver(const QString &message, int timeoutMs, int notListeningWaitMs = 0);

    // The primary's side once it takes no more messages (its loop has
    // returned): later starts stop connecting to a process that will not
    // read them, and wait for the lock instead. The lock is kept. With
    // readWholeMessages, the whole messages already sent are read first
    // (messageReceived, answered as taken), for a caller that passes them
    // on; otherwise their connections end unanswered, and their starts try
    // again.
    void stopListening(bool readWholeMessages = false);

    QString lockFilePath() const { return m_lockPath; }
    QString serverName() const { return m_serverName; }

signals:
    void messageReceived(const QString &message);
    void primaryChanged(bool primary);

private:
    enum class Delivery { Taken, NotTaken, Unanswered, NoListener, NotOurs };
    Delivery deliver(const QString &message, int timeoutMs);
    bool tryBecomePrimary();
    void onNewConnection();

    QString m_lockPath;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    QTimer *m_claimTimer = nullptr;
    bool m_primary = false;
};
