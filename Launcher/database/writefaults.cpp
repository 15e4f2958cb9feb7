/*
 * Puts a layer of its own between SQLite and the default file layer (VFS) and, while armed,
 * answers chosen calls on one database with an error code instead of passing them on. Installing
 * comes first: it finds the real layer, which arming needs to resolve the path, and makes this one
 * the default for connections opened later. Arming sets the target file, the kind of refusal and a
 * window of operation numbers. Each read, write, truncate, sync or growth hint then checks that
 * state against a running count, which the program advances itself through noteWriteOperation().
 */
#include "writefaults.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Advanced by noteWriteOperation() alone, not by the file calls, so the calls made between two
// notes share one number. Arming does not reset it: window bounds are absolute counts.
std::atomic<qint64> operationCount{0};

// The arming: refusing while armed and fromOperation <= operationCount <
// untilOperation (untilOperation negative: no end).
std::atomic<bool> armed{false};
std::atomic<qint64> fromOperation{0};
std::atomic<qint64> untilOperation{-1};
std::atomic<bool> diskFull{false};
// A code every refused write gives, whatever the call (0: by the refusal).
std::atomic<int> writeCode{0};
// Refuse the reads instead of the writes.
std::atomic<bool> readsOnly{false};
std::atomic<qint64> refusedCount{0};
// The database file's full path name as SQLite names it to the layer.
std::mutex targetMutex;
// Guarded by targetMutex, since a string cannot be read while arm() replaces it.
std::string target;

// Null until install() has found the default layer. The layer's calls use it unchecked because
// SQLite can reach them only after registration, which comes later.
sqlite3_vfs *realVfs = nullptr;
// Static because SQLite keeps the pointer it is given at registration, not a copy.
sqlite3_vfs shimVfs;

// SQLite allocates szOsFile bytes per file: this header, then the real
// layer's own file object.
struct ShimFile
{
    // Must stay the first member: SQLite holds a pointer to it, and shim() casts that pointer back
    // to the whole header.
    sqlite3_file base;
    // Valid until xClose (SQLite keeps the name it opened with); null for a
    // temporary file.
    const char *name;

    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};
static_assert(sizeof(ShimFile) % 8 == 0, "the real file object must stay aligned");

ShimFile *shim(sqlite3_file *file)
{
    return reinterpret_cast<ShimFile *>(file);
}

sqlite3_file *real(sqlite3_file *file)
{
    return shim(file)->real();
}

bool refusingNow()
{
    // The acquire pairs with the release store that ends arm(): a thread that sees true here also
    // sees the window and the codes stored before it.
    if (!armed.load(std::memory_order_acquire))
        return false;
    const qint64 n = operationCount.load();
    const qint64 until = untilOperation.load();
    return n >= fromOperation.load() && (until < 0 || n < until);
}

bool isTarget(const char *name)
{
    if (!name)
        return false;
    std::lock_guard<std::mutex> lock(targetMutex);
    // The empty check matters because an empty target would count as a prefix of any name.
    if (target.empty() || std::strncmp(name, target.c_str(), target.size()) != 0)
        return false;
    const char *rest = name + target.size();
    // The prefix alone is not enough. With target "/d/t.db", the names "/d/t.db", "/d/t.db-wal"
    // and "/d/t.db-journal" match, while "/d/t.db2" does not.
    return *rest == '\0' || std::strcmp(rest, "-wal") == 0 || std::strcmp(rest, "-journal") == 0;
}

// The code a refused call gives, or SQLITE_OK when it goes through.
int refusal(sqlite3_file *file, int ioErrorCode)
{
    // In read mode the write calls pass. The count below is raised only after all three tests, so
    // it holds refused calls and not attempts.
    if (readsOnly.load() || !refusingNow() || !isTarget(shim(file)->name))
        return SQLITE_OK;
    refusedCount.fetch_add(1);
    // A fixed code wins over everything else. Without one, a full disk gives SQLITE_FULL from
    // every call, and otherwise the call's own code is used, such as SQLITE_IOERR_FSYNC from a
    // sync.
    if (const int code = writeCode.load())
        return code;
    return diskFull.load() ? SQLITE_FULL : ioErrorCode;
}

// --- the file's calls ---------------------------------------------------------

int shimClose(sqlite3_file *file)
{
    // Passed on even inside the window, so that the real file object can release what it holds.
    return real(file)->pMethods->xClose(real(file));
}

int shimRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    // The mirror of refusal(): it needs read mode, and the fixed write code plays no part.
    if (readsOnly.load() && refusingNow() && isTarget(shim(file)->name)) {
        refusedCount.fetch_add(1);
        return SQLITE_IOERR_READ;
    }
    return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}

int shimWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    if (const int rc = refusal(file, SQLITE_IOERR_WRITE))
        return rc;
    return real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
}

int shimTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    if (const int rc = refusal(file, SQLITE_IOERR_TRUNCATE))
        return rc;
    return real(file)->pMethods->xTruncate(real(file), size);
}

int shimSync(sqlite3_file *file, int flags)
{
    if (const int rc = refusal(file, SQLITE_IOERR_FSYNC))
        return rc;
    return real(file)->pMethods->xSync(real(file), flags);
}

int shimFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    return real(file)->pMethods->xFileSize(real(file), size);
}

// Lock calls pass in every state, so SQLite can still take and drop its locks around a refused
// write.
int shimLock(sqlite3_file *file, int level)
{
    return real(file)->pMethods->xLock(real(file), level);
}

int shimUnlock(sqlite3_file *file, int level)
{
    return real(file)->pMethods->xUnlock(real(file), level);
}

int shimCheckReservedLock(sqlite3_file *file, int *out)
{
    return real(file)->pMethods->xCheckReservedLock(real(file), out);
}

int shimFileControl(sqlite3_file *file, int op, void *arg)
{
    // The growth hint writes bytes to extend the file.
    if (op == SQLITE_FCNTL_SIZE_HINT) {
        // Checked before the real layer sees the hint, so the file does not grow inside the
        // window. Other opcodes go straight through.
        if (const int rc = refusal(file, SQLITE_IOERR_WRITE))
            return rc;
    }
    return real(file)->pMethods->xFileControl(real(file), op, arg);
}

int shimSectorSize(sqlite3_file *file)
{
    return real(file)->pMethods->xSectorSize(real(file));
}

int shimDeviceCharacteristics(sqlite3_file *file)
{
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

int shimShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **mapped)
{
    return real(file)->pMethods->xShmMap(real(file), region, size, extend, mapped);
}

int shimShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
}

void shimShmBarrier(sqlite3_file *file)
{
    real(file)->pMethods->xShmBarrier(real(file));
}

int shimShmUnmap(sqlite3_file *file, int deleteFlag)
{
    return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}

int shimFetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **pages)
{
    return real(file)->pMethods->xFetch(real(file), offset, amount, pages);
}

int shimUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *pages)
{
    return real(file)->pMethods->xUnfetch(real(file), offset, pages);
}

// One table per version of the real file's calls: the layer offers no call
// the real file lacks.
sqlite3_io_methods methodsOfVersion(int version)
{
    // Zeroed first, so calls above the given version stay null.
    sqlite3_io_methods m{};
    m.iVersion = version;
    m.xClose = shimClose;
    m.xRead = shimRead;
    m.xWrite = shimWrite;
    m.xTruncate = shimTruncate;
    m.xSync = shimSync;
    m.xFileSize = shimFileSize;
    m.xLock = shimLock;
    m.xUnlock = shimUnlock;
    m.xCheckReservedLock = shimCheckReservedLock;
    m.xFileControl = shimFileControl;
    m.xSectorSize = shimSectorSize;
    m.xDeviceCharacteristics = shimDeviceCharacteristics;
    // Version 2 adds the shared-memory calls that write-ahead logging uses, version 3 the
    // memory-mapped page calls.
    if (version >= 2) {
        m.xShmMap = shimShmMap;
        m.xShmLock = shimShmLock;
        m.xShmBarrier = shimShmBarrier;
        m.xShmUnmap = shimShmUnmap;
    }
    if (version >= 3) {
        m.xFetch = shimFetch;
        m.xUnfetch = shimUnfetch;
    }
    return m;
}

// Built once and kept for the whole run, because each open file points at one of these tables.
const sqlite3_io_methods methodsV1 = methodsOfVersion(1);
const sqlite3_io_methods methodsV2 = methodsOfVersion(2);
const sqlite3_io_methods methodsV3 = methodsOfVersion(3);

// --- the layer's calls: each hands the real layer its own object ---------------

int shimOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    ShimFile *f = shim(file);
    f->name = name;
    // Cleared before the real open: if that fails without setting methods, this stays null and
    // SQLite does not call xClose on the file.
    f->base.pMethods = nullptr;
    const int rc = realVfs->xOpen(realVfs, name, f->real(), flags, outFlags);
    // SQLite closes a file whose methods are set, even after a failed open.
    if (const sqlite3_io_methods *methods = f->real()->pMethods) {
        // A real file of version 3 or higher gets the version 3 table, so newer calls are not
        // offered.
        f->base.pMethods = methods->iVersion >= 3 ? &methodsV3 : methods->iVersion == 2 ? &methodsV2 : &methodsV1;
    }
    return rc;
}

int shimDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return realVfs->xDelete(realVfs, name, syncDir);
}

int shimAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return realVfs->xAccess(realVfs, name, flags, out);
}

int shimFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return realVfs->xFullPathname(realVfs, name, size, out);
}

void *shimDlOpen(sqlite3_vfs *, const char *name)
{
    return realVfs->xDlOpen(realVfs, name);
}

void shimDlError(sqlite3_vfs *, int size, char *out)
{
    realVfs->xDlError(realVfs, size, out);
}

void (*shimDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return realVfs->xDlSym(realVfs, handle, symbol);
}

void shimDlClose(sqlite3_vfs *, void *handle)
{
    realVfs->xDlClose(realVfs, handle);
}

int shimRandomness(sqlite3_vfs *, int size, char *out)
{
    return realVfs->xRandomness(realVfs, size, out);
}

int shimSleep(sqlite3_vfs *, int microseconds)
{
    return realVfs->xSleep(realVfs, microseconds);
}

int shimCurrentTime(sqlite3_vfs *, double *now)
{
    return realVfs->xCurrentTime(realVfs, now);
}

int shimGetLastError(sqlite3_vfs *, int size, char *out)
{
    // A layer may leave this call out; 0 then stands for no error code.
    return realVfs->xGetLastError ? realVfs->xGetLastError(realVfs, size, out) : 0;
}

// Reached only when the real layer has version 2 or higher, since install() otherwise leaves the
// slot null. The three system-call functions below depend on version 3 in the same way.
int shimCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *now)
{
    return realVfs->xCurrentTimeInt64(realVfs, now);
}

int shimSetSystemCall(sqlite3_vfs *, const char *name, sqlite3_syscall_ptr call)
{
    return realVfs->xSetSystemCall(realVfs, name, call);
}

sqlite3_syscall_ptr shimGetSystemCall(sqlite3_vfs *, const char *name)
{
    return realVfs->xGetSystemCall(realVfs, name);
}

const char *shimNextSystemCall(sqlite3_vfs *, const char *name)
{
    return realVfs->xNextSystemCall(realVfs, name);
}

bool install()
{
    if (sqlite3_initialize() != SQLITE_OK)
        return false;
    // Has to run before the registration below. Afterwards the default would be this layer, and
    // its calls would forward to themselves.
    realVfs = sqlite3_vfs_find(nullptr);
    if (!realVfs)
        return false;
    shimVfs = sqlite3_vfs{};
    shimVfs.iVersion = realVfs->iVersion < 3 ? realVfs->iVersion : 3;
    // Room for both objects in one block: with a 16-byte header and a real object of 120 bytes,
    // SQLite allocates 136.
    shimVfs.szOsFile = int(sizeof(ShimFile)) + realVfs->szOsFile;
    shimVfs.mxPathname = realVfs->mxPathname;
    shimVfs.zName = "quelme-write-faults";
    shimVfs.xOpen = shimOpen;
    shimVfs.xDelete = shimDelete;
    shimVfs.xAccess = shimAccess;
    shimVfs.xFullPathname = shimFullPathname;
    shimVfs.xDlOpen = shimDlOpen;
    shimVfs.xDlError = shimDlError;
    shimVfs.xDlSym = shimDlSym;
    shimVfs.xDlClose = shimDlClose;
    shimVfs.xRandomness = shimRandomness;
    shimVfs.xSleep = shimSleep;
    shimVfs.xCurrentTime = shimCurrentTime;
    shimVfs.xGetLastError = shimGetLastError;
    if (shimVfs.iVersion >= 2)
        shimVfs.xCurrentTimeInt64 = shimCurrentTimeInt64;
    if (shimVfs.iVersion >= 3) {
        shimVfs.xSetSystemCall = shimSetSystemCall;
        shimVfs.xGetSystemCall = shimGetSystemCall;
        shimVfs.xNextSystemCall = shimNextSystemCall;
    }
    // The 1 makes this layer the default. Connections that are already open keep the layer they
    // were opened with.
    return sqlite3_vfs_register(&shimVfs, 1) == SQLITE_OK;
}

} // namespace

// Installs at most once, however many threads call it, and later calls reuse the first result. The
// second test gives false if another layer has since become the default.
bool TaskDbWriteFaults::installForTests()
{
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] { installed = install(); });
    return installed && sqlite3_vfs_find(nullptr) == &shimVfs;
}

bool TaskDbWriteFaults::refuseWritesForTests(const QString &path, qint64 from, Refusal refusal, qint64 operations)
{
    return arm(path, from, refusal, 0, operations);
}

bool TaskDbWriteFaults::refuseWritesWithCodeForTests(const QString &path, qint64 from, int sqliteCode,
                                                     qint64 operations)
{
    // Zero means "no fixed code" to refusal(), so it cannot be asked for here.
    if (sqliteCode == 0)
        return false;
    // IoError leaves both the full-disk and the read mode off, so the code applies to the write
    // calls.
    return arm(path, from, Refusal::IoError, sqliteCode, operations);
}

// Resolves the path before changing anything, so a failure returns false and leaves an earlier
// arming in force.
bool TaskDbWriteFaults::arm(const QString &path, qint64 from, Refusal refusal, int code, qint64 operations)
{
    if (!realVfs)
        return false;
    // The name SQLite opens the file by: the real layer's full path name.
    std::string full(size_t(realVfs->mxPathname) + 1, '\0');
    // The extra byte is for the terminator, which mxPathname does not count.
    if (realVfs->xFullPathname(realVfs, path.toUtf8().constData(), realVfs->mxPathname + 1, &full[0]) != SQLITE_OK)
        return false;
    // Cut to the text's length, because isTarget() compares target.size() characters and trailing
    // zeros would stop a match.
    full.resize(std::strlen(full.c_str()));
    // Disarmed while the fields change, so a call that checks the flag meanwhile goes through
    // instead of meeting a mix of old and new settings.
    armed.store(false);
    {
        std::lock_guard<std::mutex> lock(targetMutex);
        target = full;
    }
    fromOperation.store(from);
    // The end is exclusive: from 5 with 2 operations gives 7, so counts 5 and 6 are refused. With
    // 0 operations the window is empty.
    untilOperation.store(operations < 0 ? -1 : from + operations);
    diskFull.store(refusal == Refusal::DiskFull);
    readsOnly.store(refusal == Refusal::ReadError);
    writeCode.store(code);
    refusedCount.store(0);
    armed.store(true, std::memory_order_release);
    return true;
}

void TaskDbWriteFaults::takeWritesForTests()
{
    // Only the flag drops. The refused count stays readable until the next arming resets it.
    armed.store(false);
}

qint64 TaskDbWriteFaults::writeOperations()
{
    return operationCount.load();
}

qint64 TaskDbWriteFaults::refusedWritesForTests()
{
    return refusedCount.load();
}

void TaskDbWriteFaults::noteWriteOperation()
{
    // Relaxed is enough, as no other data is published through the count. After the fifth note the
    // file calls see 5, which is inside a window that starts at 5.
    operationCount.fetch_add(1, std::memory_order_relaxed);
}
