#pragma once

#include <QString>
#include <QtGlobal>

// Test seam: writes to the task database refused by SQLite itself, with a
// real result code, the way SQLite tests its own I/O errors. A refusal takes
// exactly the road a full disk or a failing disk takes: SQLite undoes the
// transaction and the `database` class sees SQLite's own code, whether the
// refusal comes at a change statement's implied commit or at the COMMIT of a
// batch, and in the write-ahead-log mode the file is kept in. The client
// never installs it; unarmed or not installed it costs one counter increment
// per write operation.
//
// How a test uses it:
//  1. installForTests() before the database opens (initTestCase, or before
//     the client's start in a test program): a layer in front of SQLite's
//     default file system layer (VFS) becomes the default, so every
//     connection opened afterwards goes through it: the Qt driver's
//     connection of `database` and the class's own sqlite3 calls on it (Qt's
//     driver and the client load the same system libsqlite3), a test's own
//     connections too. A connection opened earlier keeps its layer. A second
//     call does nothing; the layer stays until the process ends and, unarmed,
//     passes every call through unchanged.
//  2. Run a scenario clean and read writeOperations() before and after: the
//     number of write operations it makes.
//  3. For each k of them: base = writeOperations(), then
//     refuseWritesForTests(path, base + k, refusal), run the scenario again,
//     takeWritesForTests(), and check what the client kept and said.
//     refusedWritesForTests() tells whether anything was refused at all.
//
// What counts as a write operation: the `database` class counts one at the
// start of every transaction it starts on the file, that is
//  - each change statement run outside a batch (add, update, del, every task
//    update, insert and delete), in SQLite's implied transaction;
//  - each batch (the batch inserts and updates, the destinations of an
//    appointment): BEGIN, its statements and its COMMIT or ROLLBACK
//    together are one operation.
// Reads count nothing, nor do open's pragmas. writeOperations() is the count
// since the process started.
//
// While refusing, every write, truncation and sync (and the growth hint that
// writes bytes) of the database file at the path, of its "-wal" and of its
// "-journal" fails with SQLITE_IOERR_WRITE (SQLITE_IOERR_FSYNC,
// SQLITE_IOERR_TRUNCATE) or SQLITE_FULL; reads, locks, opening the files and
// the "-shm" shared memory go on. Pages reach the file only when a
// transaction commits (the log takes them at commit), so a change statement
// is refused at its implied commit and a batch at its COMMIT; an operation
// that writes nothing (an update that matches no row) goes through even when
// its number is in the refused range. Any connection's writes to the file
// are refused meanwhile, a test's own as well.
class TaskDbWriteFaults
{
public:
    enum class Refusal {
        IoError, // SQLITE_IOERR_WRITE, _FSYNC or _TRUNCATE: the disk failed
        DiskFull, // SQLITE_FULL: no space left
        // SQLITE_IOERR_READ: the disk fails to read the file instead; every
        // read of the file and its "-wal" fails, writes go through. Counted
        // as refusedWritesForTests(). Reads served from SQLite's page cache
        // touch no file: a page is read from the file when another
        // connection changed it or the connection has not read it yet.
        ReadError
    };

    // Makes the refusing layer SQLite's default. False when SQLite has no
    // default layer to wrap or refused the new one.
    static bool installForTests();

    // Refuse the writes (with ReadError: the reads) of the database file at
    // path (as given to
    // database::open) from the write operation numbered fromOperation on
    // (numbered as writeOperations() counts: the operation that makes it
    // fromOperation), for operations of them (a negative count: until
    // takeWritesForTests), then take them again. Replaces an earlier arming
    // and sets refusedWritesForTests() to 0. False when the layer is not
    // installed.
    static bool refuseWritesForTests(const QString &path, qint64 fromOperation, Refusal refusal,
                                     qint64 operations = -1);
    // The same, every refused write, truncation and sync giving sqliteCode
    // (any primary or extended result code but SQLITE_OK): SQLite hands it
    // to the statement as it hands a disk's code, so a test can see how the
    // class takes a busy, locked, corrupt or otherwise failing file. False
    // for SQLITE_OK or when the layer is not installed.
    static bool refuseWritesWithCodeForTests(const QString &path, qint64 fromOperation, int sqliteCode,
                                             qint64 operations = -1);
    // Every write goes through again.
    static void takeWritesForTests();

    // Write operations the database class has started so far.
    static qint64 writeOperations();
    // Writes of the layer refused since the last arming.
    static qint64 refusedWritesForTests();

    // Called by the database class at the start of each write operation.
    static void noteWriteOperation();

private:
    static bool arm(const QString &path, qint64 fromOperation, Refusal refusal, int code, qint64 operations);
};
