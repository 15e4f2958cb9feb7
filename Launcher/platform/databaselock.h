#pragma once

#include <QString>

// The task database serves one client at a time. Two clients on one database
// (two system users sharing one installation and its remembered login: the
// single instance holds per user only) would each resume the user's
// unfinished rows after their login and run them side by side, so every
// upload would be sent and registered twice and downloads written twice.
// A row's stored status cannot tell a task running in another live client
// from one left running by a client that was killed, so the whole database
// is held by the client that opened it first.
//
// The hold is an exclusive advisory lock (flock) on the file beside the
// database, "<database>.lock", taken before the database is opened, whether
// the database exists yet or not. The system drops it when the holder ends in
// any way (a kill too), so no stale lock survives its holder; the file itself
// stays, like the database's other side files. It is opened close-on-exec:
// the programs the client starts (the player, the mount daemon, its own
// replacement on a restart) never inherit the hold.
//
// What lies at the lock's name is judged before it is opened (a device, a
// socket or a FIFO there is never opened), and what was opened is judged
// again on its descriptor; no open follows a symbolic link or waits. Only a
// plain file with no other name (no hard link to a file elsewhere) is taken
// as the lock. The client changes no file but that one: it makes it
// readable, not writable, for other users (whose clients lock it through a
// read-only open; a file they may not write they may not link elsewhere
// either, with the system's protected hard links), and a holder that may
// write it notes its process id there. A refused start learns the holder's
// process id from the system's list of locks, the file's note only where
// the system keeps no such list.
//
// Whatever keeps the lock from being held at its name (a symbolic link, a
// hard link, a folder or anything but a plain file lying there, a file this
// user may not open, a folder where no lock file can be made) refuses the
// start like a held lock: a client that cannot hold the lock cannot know it
// is alone. Only a file system that offers no locks at all lets the client
// start unguarded, with a warning.
//
// GUI thread, at start-up, before the database is opened; the hold ends with
// the object.
class TaskDatabaseLock
{
public:
    enum class Result {
        Held,        // this process holds the database
        InUse,       // another live process holds it: this client must not start
        Blocked,     // what lies at the lock's name keeps it from being held (logged): must not start
        Unavailable, // the file system has no locks (logged): no guard
    };

    explicit TaskDatabaseLock(const QString &databasePath);
    ~TaskDatabaseLock();
    TaskDatabaseLock(const TaskDatabaseLock &) = delete;
    TaskDatabaseLock &operator=(const TaskDatabaseLock &) = delete;

    Result acquire();
    // After InUse: the holder's process id (0 when unknown, or when it ended
    // since).
    qint64 holderPid() const { return m_holderPid; }
    QString lockFilePath() const { return m_path; }

    // After Blocked: why, in the system's words.
    QString blockedReason() const { return m_reason; }
    // After Blocked: true when nothing lies at the lock's name and its folder
    // takes no new file (cannot be written, or is missing), false when what
    // lies at the name is the cause.
    bool blockedAtFolder() const { return m_atFolder; }
    QString folderPath() const;

    // The user's message of a refused start (after InUse or Blocked).
    QString refusalMessage() const;

    // The user's message of a refused start.
    static QString inUseMessage();
    // The same, for a lock that cannot be held at lockPath (why: the reason).
    static QString blockedMessage(const QString &lockPath, const QString &why);
    // The same, for a folder in which no lock file can be made.
    static QString folderBlockedMessage(const QString &folder, const QString &why);

private:
    QString m_path;
    int m_fd = -1;
    qint64 m_holderPid = 0;
    QString m_reason;
    bool m_atFolder = false;
};
