// The download and the upload manager against the fake server over real HTTP
// with a real task database file whose writes are refused for a while and
// then taken again (TaskDbWriteFaults, through tests/taskdbgate.h).
//
// The rule under test: a step whose record the database refuses does not
// happen. A task starts only once its start is in its row; a task already
// running may finish, its end kept and written later; a user's delete or
// clear that cannot be written is refused at once with a toast; what the
// rows say is what the lists show; tasks left running by a kill start again
// once writes come back.
//
// Every run watches its invariants as it goes (at every count signal, status
// signal and poll): no file asked for by a task whose row does not say it
// started (or that has no row, or whose end was reported already), no more
// records with workers than slots, the running count never above what the
// workers hold, the counts never below zero, the user told of the spell once.
//
// The sweep runs a small scenario (more tasks than slots, one of them
// failing) clean to learn its writes, then once refused from each k; its k
// are split over data rows so that each row stays short and a row can be run
// alone. The scenarios then reach what the sweep never does: waiting tasks
// behind kept ends, a delete and a clear in a spell, a restart of the
// managers on the same file with ends kept, two spells with a pause, rows
// left running by a kill.
//
// Built twice, so that CTest runs the two engines side by side:
// tst_downloaddbfaults, and tst_uploaddbfaults (QUELME_FAULTS_UPLOADS).

#include "downloadfixture.h"
#include "keptends.h"
#include "taskdbgate.h"
#include "uploadmanagerfixture.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QtTest>

#include <functional>

namespace {

// How the refusal picks its first write, and how long it lasts.
enum class Spell {
    EveryK, // from each k on, until the spell is over
    Starts, // each write of a start alone
    Ends, // each write of an end alone
    Commits, // each batch alone: refused at its COMMIT
    OneRow, // one task's row only (a trigger that raises), the other rows taken
};

// A refusal lasts until this many writes were refused or this long passed
// since the first, whichever comes first; then writes are taken again.
constexpr int kSpellWrites = 12;
constexpr int kSpellMs = 150;
// How long the tasks may take to reach their ends once writes come back.
constexpr int kEndBoundMs = 10000;
// A row stops after this many failing runs: each stalled run waits the bound.
constexpr int kFailingRunsShown = 3;
// The k of "every k" are dealt to this many data rows.
constexpr int kEveryKParts = 4;
// How long a scenario keeps a spell open on purpose: several flushes of the
// kept ends and several passes of the schedulers.
constexpr int kHeldSpellMs = 400;
// Bytes of each task's file.
constexpr int kFileSize = 2000;

// What went wrong in one run, named by its k.
struct Findings
{
    QStringList lines;
    void add(int k, const QString &what) { lines << QStringLiteral("k=%1: %2").arg(k).arg(what); }
    bool isEmpty() const { return lines.isEmpty(); }
    QString text() const { return lines.join(QLatin1Char('\n')); }
};

// Which of the writes of a clean run start the spell of a row.
QList<int> spellStarts(Spell spell, const QList<QStringList> &writes, const std::function<bool(const QString &)> &isStart,
                       const std::function<bool(const QString &)> &isEnd)
{
    QList<int> ks;
    for (int i = 0; i < writes.size(); ++i) {
        const QStringList &statements = writes.at(i);
        bool pick = false;
        switch (spell) {
        case Spell::EveryK:
            pick = true;
            break;
        case Spell::Starts:
            pick = std::any_of(statements.begin(), statements.end(), isStart);
            break;
        case Spell::Ends:
            pick = std::any_of(statements.begin(), statements.end(), isEnd);
            break;
        case Spell::Commits:
            pick = !statements.isEmpty() && statements.first().startsWith(QLatin1String("BEGIN"), Qt::CaseInsensitive);
            break;
        case Spell::OneRow:
            break;
        }
        if (pick)
            ks << i + 1;
    }
    return ks;
}

// Each run opens its file on a new database object, as a start of the client
// does: a spell that the run before left open (its last writes refused, none
// stored after) is that object's, not this run's.
void freshDatabaseObject()
{
    delete launcher::DB;
    launcher::DB = nullptr;
}

// The same file opened by a new database object: a new start of the client.
bool reopenDatabase(const QString &path)
{
    freshDatabaseObject();
    launcher::DB = new database();
    return launcher::DB->open(path);
}

QString describe(const QList<QStringList> &writes)
{
    QStringList out;
    for (int i = 0; i < writes.size(); ++i)
        out << QStringLiteral("%1: %2").arg(i + 1).arg(writes.at(i).join(QLatin1String(" ; ")).left(300));
    return out.join(QLatin1Char('\n'));
}

bool setsStatus(const QString &statement, const QString &table, const QString &statuses)
{
    const QRegularExpression status(QStringLiteral("(?i)STATUS ?= ?'?%1\\b").arg(statuses));
    return statement.contains(table) && statement.contains(status);
}

// The invariants every run checks as it goes, shared by both engines: each
// finding once per run.
class Watch
{
public:
    Watch(Findings &findings, int k)
        : findings(findings)
        , k(k)
    {
    }
    void once(const QString &what)
    {
        if (said.contains(what))
            return;
        said.insert(what);
        findings.add(k, what);
    }
    void count(const char *name, qint64 value)
    {
        if (value < 0)
            once(QStringLiteral("%1 went below zero (%2)").arg(QLatin1String(name)).arg(value));
    }
    // running: what the engine counts as running; held: records workers
    // hold; withWorkers: those and the ones queued for a worker.
    void running(int running, int held, int withWorkers, int slotCount)
    {
        if (held > slotCount)
            once(QStringLiteral("%1 records with workers on %2 slots").arg(held).arg(slotCount));
        if (running > slotCount)
            once(QStringLiteral("the running count %1 above %2 slots").arg(running).arg(slotCount));
        // Seen twice in a row: a worker's take is two stores on its thread.
        if (running > withWorkers) {
            if (++overWorkers >= 2)
                once(QStringLiteral("the running count %1 counts records no worker holds (%2 with workers)")
                         .arg(running)
                         .arg(withWorkers));
        } else {
            overWorkers = 0;
        }
    }

    // A task asked for (pending: task id -> polls since) must have been
    // seen taken with its start in its row; the worker's report may reach
    // the manager a little after its request.
    void unstarted(QHash<QString, int> &pending, const QSet<QString> &startStored, const char *asked,
                   const std::function<int(const QString &)> &rowStatus)
    {
        for (auto it = pending.begin(); it != pending.end();) {
            if (startStored.contains(it.key())) {
                it = pending.erase(it);
            } else if (++it.value() > 10) {
                once(QStringLiteral("%1 %2, and no start of it was stored (row %3)")
                         .arg(it.key(), QLatin1String(asked))
                         .arg(rowStatus(it.key())));
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
    }

    Findings &findings;
    const int k;

private:
    QSet<QString> said;
    int overWorkers = 0;
};

} // namespace

// --- the download engine's run -----------------------------------------------

#ifndef QUELME_FAULTS_UPLOADS
namespace {

// One run of the download manager on a fresh task database: tasks d0, d1, ...
// (files of kFileSize bytes the server serves) and, when asked, "gone", whose
// file the server lacks (it fails with its reason).
class EngineRun
{
public:
    static constexpr const char *kEngine = "downloads";
    // A waiting row's status, and a failed one's.
    static constexpr int kWaiting = 0;
    static constexpr int kRunning = 3;
    static constexpr int kFailed = 4;
    static QString table() { return QStringLiteral("TSK_DOWNLOAD"); }
    static QString idColumn() { return QStringLiteral("TASKID"); }
    static QString startStatuses() { return QStringLiteral("[13]"); }
    static QString endStatuses() { return QStringLiteral("[45]"); }
    static QString triggerFor(const QString &id)
    {
        return QStringLiteral("create trigger refuse_one before update on TSK_DOWNLOAD when old.TASKID='%1' "
                              "begin select raise(abort, 'refused by the test'); end")
            .arg(id);
    }

    EngineRun(FakeServerProcess *server, Findings &findings, int k)
        : server(server)
        , rig(server)
        , watch(findings, k)
    {
    }
    ~EngineRun() { tearDown(); }

    // Rows of tasks ok tasks (status given: 0 waiting, 3 left running), the
    // failing one when failing, the finished tasks of done (status 5) on
    // slots slots.
    bool start(int slotCount, int tasks, bool failing, int status = 0, const QStringList &done = {})
    {
        freshDatabaseObject();
        mSlots = slotCount;
        if (!rig.start(1, slotCount))
            return fail(QStringLiteral("the rig did not start"));
        if (!rig.addTasks(QStringLiteral("d"), tasks, kFileSize, status))
            return fail(QStringLiteral("the rows were not made"));
        for (int i = 0; i < tasks; ++i)
            ids << QStringLiteral("d%1").arg(i);
        if (failing) {
            failingId = QStringLiteral("gone");
            if (!rig.addServerTask(failingId, {dl::storedFile("gone.bin", kFileSize, "gone.bin")}, failingId, status))
                return fail(QStringLiteral("the failing row was not made"));
        }
        for (const QString &id : done) {
            if (!rig.addServerTask(id, {dl::storedFile(id + ".bin", kFileSize, id + ".bin")}, id, 5))
                return fail(QStringLiteral("the finished row was not made"));
            doneIds << id;
        }
        attach();
        return gate.attach() || fail(QStringLiteral("the database's connection was not found"));
    }
    // Each file served at bytesPerSecond: a task runs a while.
    bool pace(int bytesPerSecond)
    {
        return server->addFault({{"path", dl::kRangePath}, {"bytesPerSecond", bytesPerSecond}})
            || fail(QStringLiteral("the pace was not set"));
    }
    // The file requests after the first skip wait at the server, count of
    // them, until releaseFiles(): their tasks stay in flight meanwhile
    // however slow the machine. Before pace(), which would answer them first.
    bool holdFiles(int count, int skip = 0)
    {
        return server->addFault({{"path", dl::kRangePath}, {"hold", true}, {"count", count}, {"skip", skip}})
            || fail(QStringLiteral("the hold was not set"));
    }
    int filesAsked() const { return int(server->requests(dl::kRangePath).size()); }
    bool releaseFiles() { return server->releaseHeld() || fail(QStringLiteral("the files were not released")); }
    void begin() { rig.manager->init(); }

    // The manager's timers stand in for their intervals: each armed one fires
    // at most every 100 ms. The invariants are checked at every call.
    void pump()
    {
        check();
        if (pumped.isValid() && pumped.elapsed() < 100)
            return;
        pumped.start();
        if (rig.manager->mWaitUpdateTimer.isActive())
            rig.manager->loopWaitUpdateDownTask();
        if (rig.manager->fileInfoTimer.isActive())
            rig.manager->loopLoadFileInfoTask();
        check();
    }
    void check()
    {
        watch.count("the running count", rig.manager->mRunningCount);
        watch.count("the finished count", rig.manager->mFinishedCount);
        watch.count("the records with workers", downloadqueue::heldCount());
        watch.running(rig.manager->getRunningTaskCount(), downloadqueue::heldCount(), downloadqueue::heldCount(), mSlots);
        watchRequests();
    }

    int status(const QString &id) const { return rig.status(id); }
    bool atEnd(const QString &id) const
    {
        return rig.status(id) == (id == failingId ? 4 : 5);
    }
    QStringList allIds() const { return failingId.isEmpty() ? ids : ids + QStringList{failingId}; }
    // Nothing of the run is left in memory.
    bool idle() const { return rig.manager->taskAry.isEmpty() && downloadqueue::heldCount() == 0; }
    int startsSeen() const { return started.size(); }
    int endsSeen() const { return ended.size(); }
    bool endSeen(const QString &id) const { return ended.contains(id); }

    // The file of a task asked for: each request, and those from byte 0.
    int asked(const QString &id) const { return askedAll.value(id); }
    int askedFromStart(const QString &id) const { return askedFrom0.value(id); }

    void userDelete(const QStringList &taskIds)
    {
        rig.manager->tryDeleteDownloadTask(taskIds, true);
        noteDeletes(taskIds);
    }
    void userClearFinished() { rig.manager->clearDownloadTaskByStatus(QStringLiteral("5"), false); }
    void userClearFailed() { rig.manager->clearDownloadTaskByStatus(QStringLiteral("4"), false); }
    // The running list's clear, as its page asks for it.
    void userClearRunning() { rig.manager->clearDownloadTaskByStatus(QStringLiteral("0,1,2,3,4"), true); }
    QStringList listedUnfinished() const { return listed(rig.manager->getDownloadingList().value("list").toArray()); }
    QStringList listedFinished() const { return listed(rig.manager->getDownloadedList()); }
    int toasts() const { return rig.window->toasts.size(); }
    QString lastToast() const { return rig.window->toasts.isEmpty() ? QString() : rig.window->toasts.last(); }

    // The managers torn down and made again on the same file (a quit, a kill
    // or a restart); with writesBack, the file takes writes again between.
    bool restart(bool writesBack = true)
    {
        rig.manager->stopAndJoinWorkers();
        rig.manager.reset();
        gate.detach();
        if (writesBack)
            gate.release();
        if (!reopenDatabase(rig.dir->path() + QStringLiteral("/quelme.sqlitedb")))
            return fail(QStringLiteral("the file did not open again"));
        rig.manager = std::make_unique<dl::Manager>(rig.session.get());
        started.clear();
        startStored.clear();
        ended.clear();
        attach();
        return gate.attach() || fail(QStringLiteral("the database's connection was not found"));
    }

    // What must hold at the end: each task's file asked for from byte 0 once
    // (none for a finished or failing one), equal to its source, and no other
    // file beside them; the failing one's row with its reason.
    void endChecks(bool allEnded, const QString &skip = QString())
    {
        // The skipped task's row is refused for itself: it may never run.
        Q_UNUSED(skip)
        check();
        for (int i = 0; i < ids.size(); ++i) {
            const QString &id = ids.at(i);
            if (askedFromStart(id) > 1)
                watch.once(QStringLiteral("%1 was downloaded %2 times").arg(id).arg(askedFromStart(id)));
            if (allEnded && atEnd(id)
                && dl::readFile(rig.downloadRoot() + QStringLiteral("/%1(%1)/%1.bin").arg(id))
                    != dl::patternBytes(kFileSize, i + 1))
                watch.once(QStringLiteral("%1's file differs from its source").arg(id));
        }
        for (const QString &id : doneIds + QStringList{failingId}) {
            if (!id.isEmpty() && asked(id) > 0)
                watch.once(QStringLiteral("%1 was asked for").arg(id));
        }
        if (allEnded && !failingId.isEmpty()
            && rig.value("select ERRORINFO from TSK_DOWNLOAD where TASKID='gone'").toString().isEmpty())
            watch.once(QStringLiteral("the failed task's row has no reason"));
        QStringList extra;
        const QStringList files = rig.filesBelowRoot();
        for (const QString &f : files) {
            if (!f.startsWith(QLatin1String("downloads/")))
                continue;
            const QString name = f.section(QLatin1Char('/'), -1);
            const QString id = name.section(QLatin1Char('.'), 0, 0);
            if (f != QStringLiteral("downloads/%1(%1)/%1.bin").arg(id))
                extra << f;
        }
        if (!extra.isEmpty())
            watch.once(QStringLiteral("files beside the tasks' own: %1").arg(extra.join(QLatin1String(", "))));
    }
    QString states() const
    {
        QStringList out;
        for (const QString &id : allIds() + doneIds)
            out << QStringLiteral("%1 row %2").arg(id).arg(rig.status(id));
        return QStringLiteral("%1; %2 records, %3 with workers")
            .arg(out.join(QLatin1String(", ")))
            .arg(rig.manager->taskAry.size())
            .arg(downloadqueue::heldCount());
    }
    bool exec(const QString &sql) { return rig.exec(sql); }
    // A row's status set in the file, as an earlier run left it.
    bool setRowStatus(const QString &id, int status)
    {
        return rig.exec(QStringLiteral("update TSK_DOWNLOAD set STATUS=? where TASKID=?"), {status, id});
    }
    // A trigger that refuses the task's row going back to waiting.
    static QString resetRefusedFor(const QString &id)
    {
        return QStringLiteral("create trigger refuse_reset before update on TSK_DOWNLOAD when old.TASKID='%1' "
                              "and new.STATUS=0 begin select raise(abort, 'refused by the test'); end")
            .arg(id);
    }
    // A trigger that refuses the task's row the status of its end.
    static QString endRefusedFor(const QString &id)
    {
        return QStringLiteral("create trigger refuse_end before update on TSK_DOWNLOAD when old.TASKID='%1' "
                              "and new.STATUS=5 begin select raise(abort, 'refused by the test'); end")
            .arg(id);
    }

    void tearDown()
    {
        if (!rig.manager)
            return;
        gate.detach();
        if (launcher::DB)
            launcher::DB->setUnwritableHandler({});
        rig.manager->stopAndJoinWorkers();
        rig.stop();
        if (downloadqueue::heldCount() != 0 || !downloadqueue::isEmpty())
            watch.once(QStringLiteral("the work queue was left with tasks"));
    }

    bool fail(const QString &what)
    {
        watch.once(what);
        return false;
    }

    FakeServerProcess *server;
    dl::Rig rig;
    Watch watch;
    TaskDbGate gate;
    int told = 0;
    QStringList ids;
    QString failingId;
    QStringList doneIds;

private:
    void attach()
    {
        launcher::DB->setUnwritableHandler([this](const QString &) { ++told; });
        // Writes are said to be back only after one stored a change.
        launcher::DB->addWritableAgainHandler(&guard, [this] {
            if (gate.refusingEveryWrite())
                watch.once(QStringLiteral("writes were said to be back while every write was refused"));
        });
        DownloadManager *m = rig.manager.get();
        QObject::connect(m, &DownloadManager::notifyTaskCount, &guard, [this](long running, long finished) {
            watch.count("the running count shown", running);
            watch.count("the finished count shown", finished);
        });
        QObject::connect(m, &DownloadManager::statusChanged, &guard, [this](const QString &id, int status) {
            if (status == 3) {
                // A worker took the task: its start must be in its row.
                const int row = rig.status(id);
                if (row != 1 && row != 3)
                    watch.once(QStringLiteral("%1 runs while its row says %2").arg(id).arg(row));
                else
                    startStored.insert(id);
                started.insert(id);
            } else if (status == 4 || status == 5) {
                ended.insert(id, QDateTime::currentMSecsSinceEpoch());
            }
        });
    }
    void watchRequests()
    {
        const QJsonArray all = server->requests(dl::kRangePath);
        for (int i = seenRequests; i < all.size(); ++i) {
            const QJsonObject r = all.at(i).toObject();
            const QString file = r.value("query").toObject().value("fileName").toString();
            const QString id = file.section(QLatin1Char('.'), 0, 0);
            const QString range = r.value("headers").toObject().value("Range").toString();
            ++askedAll[id];
            if (range.isEmpty() || range.startsWith(QLatin1String("bytes=0-")))
                ++askedFrom0[id];
            // The record's arrival, on the same clock: the poll comes later.
            const qint64 at = qint64(r.value("time").toDouble());
            if (ended.contains(id) && at > ended.value(id))
                watch.once(QStringLiteral("%1 was asked for after its end was reported").arg(id));
            if (deleted.contains(id) && at > deleted.value(id))
                watch.once(QStringLiteral("%1 was asked for after the user deleted it").arg(id));
            unstarted.insert(id, 0);
        }
        seenRequests = all.size();
        checkUnstarted();
    }
    void checkUnstarted()
    {
        watch.unstarted(unstarted, startStored, "was asked for", [this](const QString &id) { return status(id); });
    }
    QStringList listed(const QJsonArray &rows) const
    {
        QStringList out;
        for (const QJsonValue &v : rows) {
            const QJsonObject o = v.toObject();
            out << (o.contains("taskId") ? o.value("taskId").toString() : o.value("id").toString());
        }
        out.sort();
        return out;
    }

    QObject guard;
    int mSlots = 1;
    QElapsedTimer pumped;
    int seenRequests = 0;
    QHash<QString, int> askedAll;
    QHash<QString, int> askedFrom0;
    QSet<QString> started;
    // Task id -> when its end was reported (ms since the epoch).
    QHash<QString, qint64> ended;
    // Tasks seen taken while their rows said they started.
    QSet<QString> startStored;
    // Task id -> when the user's delete of it was written.
    QHash<QString, qint64> deleted;
    // Tasks asked for whose start was not seen stored yet -> polls since.
    QHash<QString, int> unstarted;
    void noteDeletes(const QStringList &taskIds)
    {
        for (const QString &id : taskIds) {
            if (status(id) < 0)
                deleted.insert(id, QDateTime::currentMSecsSinceEpoch());
        }
    }
};

} // namespace
#endif

// --- the upload engine's run -------------------------------------------------

#ifdef QUELME_FAULTS_UPLOADS
namespace {

const char *const kAddFile = "/plupload/plupload/addFile";

// One run of the upload manager on a fresh task database: tasks u0, u1, ...
// (files of their own) in import pages, and, when asked, "refused", whose
// chunks the service refuses (it fails with the service's reason).
class EngineRun : public UploadManagerFixture::ManagerRig
{
public:
    static constexpr const char *kEngine = "uploads";
    static constexpr int kWaiting = UPLOAD_STATUS_STOP;
    static constexpr int kRunning = UPLOAD_STATUS_RUNNING;
    static constexpr int kFailed = UPLOAD_STATUS_ERROR;
    static QString table() { return QStringLiteral("TSK_UPLOAD"); }
    static QString idColumn() { return QStringLiteral("ID"); }
    static QString startStatuses() { return QStringLiteral("[45]"); }
    static QString endStatuses() { return QStringLiteral("[16]"); }
    static QString triggerFor(const QString &id)
    {
        return QStringLiteral("create trigger refuse_one before update on TSK_UPLOAD when old.ID='%1' "
                              "begin select raise(abort, 'refused by the test'); end")
            .arg(id);
    }

    EngineRun(FakeServerProcess *server, Findings &findings, int k)
        : server(server)
        , watch(findings, k)
    {
    }
    ~EngineRun() { tearDown(); }

    // tasks ok tasks and, when failing, the refused one, on slots slots; the
    // pages (given as the number of tasks in each, the failing one last) are
    // submitted by begin(). With status (4: left running by a kill), the
    // rows are in the file already and no page is submitted. done: rows of
    // finished tasks.
    bool start(int slotCount, int tasks, bool failing, int status = -1, const QStringList &done = {},
               const QList<int> &pageSizes = {})
    {
        using namespace UploadManagerFixture;
        freshDatabaseObject();
        mSlots = slotCount;
        if (!makeRig(*server))
            return fail(QStringLiteral("the rig did not start"));
        launcher::maxUploadTaskCount = slotCount;
        launcher::retryUploadMaxCount = failing ? 0 : 1;
        for (int i = 0; i < tasks; ++i)
            ids << QStringLiteral("u%1").arg(i);
        if (failing)
            failingId = QStringLiteral("refused");
        const QStringList all = allIds();
        for (int i = 0; i < all.size(); ++i) {
            const QString path = file(all.at(i) + QStringLiteral(".mp4"), 3000 + i, quint32(i + 1));
            if (path.isEmpty())
                return fail(QStringLiteral("the files were not made"));
            sourceOf.insert(all.at(i), path);
            if (status >= 0) {
                Row row;
                row.id = all.at(i);
                row.status = status;
                row.filePath = path;
                if (!insertRow(*db, row))
                    return fail(QStringLiteral("the rows were not made"));
            }
        }
        for (const QString &id : done) {
            Row row;
            row.id = id;
            row.status = UPLOAD_STATUS_SUCCESS;
            row.filePath = file(id + QStringLiteral(".mp4"), 500, 9);
            if (row.filePath.isEmpty() || !insertRow(*db, row))
                return fail(QStringLiteral("the finished row was not made"));
            doneIds << id;
        }
        if (status < 0) {
            QList<int> sizes = pageSizes;
            if (sizes.isEmpty())
                sizes << all.size();
            int next = 0;
            for (int size : sizes) {
                QJsonArray items;
                QStringList pageIds;
                for (int i = 0; i < size && next < all.size(); ++i, ++next) {
                    QJsonObject it = item(sourceOf.value(all.at(next)));
                    it.insert(QStringLiteral("id"), all.at(next));
                    items.append(it);
                    pageIds << all.at(next);
                }
                pages << qMakePair(pageIds, items);
            }
        }
        if (failing
            && !server->setState({{"pluploadRefusals", QJsonObject{{failingId, QStringLiteral("存储空间不足")}}}}))
            return fail(QStringLiteral("the refusal was not set"));
        attach();
        return gate.attach() || fail(QStringLiteral("the database's connection was not found"));
    }
    // Each chunk held ms: a task runs a while.
    bool pace(int bytesPerSecond)
    {
        QJsonObject pacing;
        for (const QString &id : allIds())
            pacing.insert(id, qMax(1, 3000 * 1000 / bytesPerSecond));
        return server->setState({{"pluploadPacing", pacing}}) || fail(QStringLiteral("the pace was not set"));
    }
    // The chunks after the first skip wait at the server, count of them,
    // until releaseFiles(): their tasks stay in flight meanwhile however slow
    // the machine.
    bool holdFiles(int count, int skip = 0)
    {
        return server->addFault({{"path", kChunkPath}, {"hold", true}, {"count", count}, {"skip", skip}})
            || fail(QStringLiteral("the hold was not set"));
    }
    int filesAsked() const { return int(server->requests(kChunkPath).size()); }
    bool releaseFiles() { return server->releaseHeld() || fail(QStringLiteral("the files were not released")); }
    static constexpr const char *kChunkPath = "/plupload/plupload/upload2";
    void begin()
    {
        manager->init();
        for (const auto &p : qAsConst(pages))
            manager->submitUploadTask(UploadManagerFixture::page(p.second, allIds().size()));
    }

    void pump()
    {
        check();
        if (pumped.isValid() && pumped.elapsed() < 100)
            return;
        pumped.start();
        if (manager->mTimer.isActive())
            manager->loopWaitSubmitTask();
        check();
    }
    void check()
    {
        watch.count("the count still to upload", manager->mTotalNeedToUpCount);
        watch.count("the finished count", manager->mFinishedCount);
        int held = 0;
        int withWorkers = 0;
        {
            QMutexLocker locker(&launcher::uploadTaskQueueMutex);
            for (const UPLOAD_TASK *task : qAsConst(manager->mTaskList)) {
                if (!task->parentId.isEmpty())
                    continue;
                // A worker that has reported its end holds its record until
                // the report is handled, and may take the next one meanwhile.
                const int status = task->status.loadAcquire();
                if (task->held.loadAcquire() && (status == UPLOAD_STATUS_RUNNING || status == UPLOAD_STATUS_IMPORTING))
                    ++held;
                if (task->held.loadAcquire() || launcher::uploadTaskWorkQueue.contains(const_cast<UPLOAD_TASK *>(task)))
                    ++withWorkers;
            }
        }
        watch.running(manager->getRunningTaskCount(), held, withWorkers, mSlots);
        watchRequests();
    }

    int status(const QString &id) const { return UploadManagerFixture::statusOf(*db, id); }
    bool atEnd(const QString &id) const
    {
        return status(id) == (id == failingId ? UPLOAD_STATUS_ERROR : UPLOAD_STATUS_SUCCESS);
    }
    QStringList allIds() const { return failingId.isEmpty() ? ids : ids + QStringList{failingId}; }
    bool idle() const { return manager->mTaskList.isEmpty(); }
    int startsSeen() const { return started.size(); }
    int endsSeen() const { return ended.size(); }
    bool endSeen(const QString &id) const { return ended.contains(id); }
    int asked(const QString &id) const { return askedAll.value(id); }
    int askedFromStart(const QString &id) const { return askedAll.value(id); }

    void userDelete(const QStringList &taskIds)
    {
        manager->deleteUploadTask(taskIds.join(QLatin1Char(',')), true);
        noteDeletes(taskIds);
    }
    void userClearFinished() { manager->clearUploadTaskByStatus(QStringLiteral("6"), QStringLiteral("Launcher")); }
    void userClearFailed() { manager->clearUploadTaskByStatus(QStringLiteral("1"), QStringLiteral("Launcher")); }
    // The running list's clear, as its page asks for it.
    void userClearRunning()
    {
        manager->clearUploadTaskByStatus(QStringLiteral("1,2,3,4,5"), QStringLiteral("Launcher"));
    }
    QStringList listedUnfinished() const
    {
        return listed(manager->loadUploadingList(QStringLiteral("Launcher")).value("list").toArray());
    }
    QStringList listedFinished() const { return listed(manager->loadUploadFinishedList(QStringLiteral("Launcher"))); }
    int toasts() const { return window->toasts.size(); }
    QString lastToast() const { return window->toasts.isEmpty() ? QString() : window->toasts.last(); }

    bool restart(bool writesBack = true)
    {
        if (!QTest::qWaitFor([] { return NetworkHelper::pendingCount() == 0; }, 15000))
            watch.once(QStringLiteral("requests were left in flight at the restart"));
        manager->stopAndJoinWorkers(10000);
        manager.reset();
        UploadFixture::clearQueue();
        const QString path = gate.filePath();
        gate.detach();
        if (writesBack)
            gate.release();
        if (!reopenDatabase(path))
            return fail(QStringLiteral("the file did not open again"));
        manager = std::make_unique<TestUploadManager>(session.get());
        pages.clear();
        started.clear();
        startStored.clear();
        ended.clear();
        attach();
        return gate.attach() || fail(QStringLiteral("the database's connection was not found"));
    }

    // Each task given to the service once (the refused one once per
    // attempt), each upload registered once and whole, none of a finished or
    // deleted task; the failing one's row with its reason.
    void endChecks(bool allEnded, const QString &skip = QString())
    {
        using namespace UploadManagerFixture;
        check();
        QHash<QString, int> registered;
        for (const QJsonValue &r : registrationsOf(*server))
            ++registered[r.toObject().value("resource").toObject().value("name").toString()];
        for (const QString &id : allIds() + doneIds) {
            const bool refused = id == failingId;
            const int bound = refused ? launcher::retryUploadMaxCount + 2 : 1;
            if (asked(id) > bound)
                watch.once(QStringLiteral("%1 was uploaded %2 times").arg(id).arg(asked(id)));
            const int registrations = registered.value(id);
            const bool shouldRegister = !refused && !doneIds.contains(id) && status(id) >= 0;
            // A task whose own row is refused may run once or not at all.
            if (registrations > 1 || (allEnded && id != skip && registrations != (shouldRegister ? 1 : 0)))
                watch.once(QStringLiteral("%1 was registered %2 times").arg(id).arg(registrations));
            if (!allEnded || doneIds.contains(id) || status(id) < 0 || (id == skip && registrations == 0))
                continue;
            if (refused) {
                if (column(*db, id, "ERRORDESC").toString().isEmpty())
                    watch.once(QStringLiteral("the refused task's row has no reason"));
            } else if (sha256Of(uploadRecordOf(*server, id).value("dataPath").toString()) != sha256Of(sourceOf.value(id))) {
                watch.once(QStringLiteral("%1's upload differs from its source").arg(id));
            }
        }
    }
    QString states() const
    {
        QStringList out;
        for (const QString &id : allIds() + doneIds)
            out << QStringLiteral("%1 row %2").arg(id).arg(status(id));
        return QStringLiteral("%1; %2 records").arg(out.join(QLatin1String(", "))).arg(manager->mTaskList.size());
    }
    bool exec(const QString &sql) { return db->exec(sql); }
    bool setRowStatus(const QString &id, int status)
    {
        return db->exec(QStringLiteral("update TSK_UPLOAD set STATUS=? where ID=?"), {status, id});
    }
    static QString resetRefusedFor(const QString &id)
    {
        return QStringLiteral("create trigger refuse_reset before update on TSK_UPLOAD when old.ID='%1' "
                              "and new.STATUS=2 begin select raise(abort, 'refused by the test'); end")
            .arg(id);
    }
    static QString endRefusedFor(const QString &id)
    {
        return QStringLiteral("create trigger refuse_end before update on TSK_UPLOAD when old.ID='%1' "
                              "and new.STATUS=6 begin select raise(abort, 'refused by the test'); end")
            .arg(id);
    }

    void tearDown()
    {
        if (!manager)
            return;
        gate.detach();
        if (launcher::DB)
            launcher::DB->setUnwritableHandler({});
        if (!QTest::qWaitFor([] { return NetworkHelper::pendingCount() == 0; }, 15000))
            watch.once(QStringLiteral("requests were left in flight"));
        if (!manager->stopAndJoinWorkers(10000))
            watch.once(QStringLiteral("the workers did not end"));
        freeRig();
    }

    bool fail(const QString &what)
    {
        watch.once(what);
        return false;
    }

    FakeServerProcess *server;
    Watch watch;
    TaskDbGate gate;
    int told = 0;
    QStringList ids;
    QString failingId;
    QStringList doneIds;
    // The pages submitted: their task ids and items.
    QList<QPair<QStringList, QJsonArray>> pages;
    QHash<QString, QString> sourceOf;

private:
    void attach()
    {
        launcher::DB->setUnwritableHandler([this](const QString &) { ++told; });
        // Writes are said to be back only after one stored a change.
        launcher::DB->addWritableAgainHandler(&guard, [this] {
            if (gate.refusingEveryWrite())
                watch.once(QStringLiteral("writes were said to be back while every write was refused"));
        });
        UploadManager *m = manager.get();
        // The transfer page is open: every status change is signalled.
        m->taskInUploadRunning(true);
        QObject::connect(m, &UploadManager::notifyTaskCount, &guard, [this](long running, long finished) {
            watch.count("the running count shown", running);
            watch.count("the finished count shown", finished);
        });
        QObject::connect(m, &UploadManager::statusChanged, &guard, [this](const QString &id, int status) {
            if (status == UPLOAD_STATUS_RUNNING) {
                const int row = this->status(id);
                if (row != UPLOAD_STATUS_RUNNING && row != UPLOAD_STATUS_IMPORTING)
                    watch.once(QStringLiteral("%1 runs while its row says %2").arg(id).arg(row));
                else
                    startStored.insert(id);
                started.insert(id);
            } else if (status == UPLOAD_STATUS_SUCCESS || status == UPLOAD_STATUS_ERROR) {
                ended.insert(id, QDateTime::currentMSecsSinceEpoch());
            }
        });
    }
    void watchRequests()
    {
        using namespace UploadManagerFixture;
        const QJsonArray all = server->requests(kAddFile);
        for (int i = seenRequests; i < all.size(); ++i) {
            const QString id = QString::fromUtf8(partValue(multipartParts(recordedBody(all.at(i).toObject())), "fileId"));
            ++askedAll[id];
            const qint64 at = qint64(all.at(i).toObject().value("time").toDouble());
            if (ended.contains(id) && id != failingId && at > ended.value(id))
                watch.once(QStringLiteral("%1 was given to the service after its end was reported").arg(id));
            if (deleted.contains(id) && at > deleted.value(id))
                watch.once(QStringLiteral("%1 was given to the service after the user deleted it").arg(id));
            unstarted.insert(id, 0);
        }
        seenRequests = all.size();
        checkUnstarted();
    }
    void checkUnstarted()
    {
        watch.unstarted(unstarted, startStored, "was given to the service",
                        [this](const QString &id) { return status(id); });
    }
    QStringList listed(const QJsonArray &rows) const
    {
        QStringList out;
        for (const QJsonValue &v : rows)
            out << v.toObject().value("id").toString();
        out.sort();
        return out;
    }

    QObject guard;
    int mSlots = 1;
    QElapsedTimer pumped;
    int seenRequests = 0;
    QHash<QString, int> askedAll;
    QSet<QString> started;
    // Task id -> when its end was reported (ms since the epoch).
    QHash<QString, qint64> ended;
    // Tasks seen taken while their rows said they started.
    QSet<QString> startStored;
    // Task id -> when the user's delete of it was written.
    QHash<QString, qint64> deleted;
    // Tasks asked for whose start was not seen stored yet -> polls since.
    QHash<QString, int> unstarted;
    void noteDeletes(const QStringList &taskIds)
    {
        for (const QString &id : taskIds) {
            if (status(id) < 0)
                deleted.insert(id, QDateTime::currentMSecsSinceEpoch());
        }
    }
};

} // namespace
#endif

// --- the suite ---------------------------------------------------------------

class TstTaskDbFaults : public QObject
{
    Q_OBJECT

    // tests/CMakeLists.txt names each test function and row below in one of
    // the suites it registers: one added here is added there too.
private slots:
    void initTestCase();
    void cleanupTestCase();

    // The writes of a small scenario refused from each k in turn.
    void sweep_data();
    void sweep();
    // Two tasks end while writes are refused (their ends kept), four wait on
    // two slots: none of them starts before writes come back, then each
    // runs once.
    void waitingBehindKeptEnds_data();
    void waitingBehindKeptEnds();
    // A delete and a clear in a spell are refused with a toast and change
    // nothing; once writes come back the user deletes and it holds, also
    // across a restart.
    void deleteAndClearInSpell();
    // The running list cleared while its tasks run in a spell: the clear is
    // refused with a word, and the tasks run on to their ends.
    void runningClearedInSpell();
    // The managers torn down in a spell (ends kept, or starts refused) and
    // made again on the same file once it takes writes: no file fetched or
    // registered twice, no second target.
    void restartInSpell_data();
    void restartInSpell();
    // Two spells with a pause between: every task once, the user told once.
    void twoSpells();
    // Rows left running by a kill while the file refuses writes: nothing
    // runs meanwhile; once writes come back they start by themselves.
    void rowsLeftRunning();
    // A task whose row refuses its end for itself is given up and held for
    // the session: once the reset of rows left running (refused until then)
    // makes its row wait again, it does not run again, nor does it keep the
    // other waiting tasks from their slot.
    void givenUpEndStaysHeld();

private:
    // One sweep run with writes refused from k (none with 0; alone: the k-th
    // write only), or with refusedRow's own row refused by a trigger; writes
    // receives the statements of the writes seen.
    void runSweep(int k, bool alone, bool variant, Findings &findings, QList<QStringList> *writes,
                  const QString &refusedRow = QString());
    // The clean run's writes of the sweep's scenario, learnt once per variant.
    const QList<QStringList> &cleanWrites(bool variant);
    // Runs through the spell: until it is over (alone: the one write; else
    // kSpellWrites refused or kSpellMs since the first), or with refusedRow
    // until every other task has reached its end, at most kEndBoundMs; then
    // takes writes again. Gives the writes refused.
    int runThroughSpell(EngineRun &run, bool alone, const QString &refusedRow);
    // Pumps until done() or ms passed; done() at the end.
    bool pumpUntil(EngineRun &run, const std::function<bool()> &done, int ms);
    bool allAtEnd(EngineRun &run, const QString &skip = QString());
    // The event loop and the checks for a moment, as between two clicks.
    void settle(EngineRun &run);
    // Waits for every task at its end and nothing left in memory, then the
    // end checks; reports what was left.
    bool finishRun(EngineRun &run, const QString &skip = QString());
    // Writes come back: every task goes on to its end by itself, and the user
    // was told of the spell once.
    void endSpell(EngineRun &run);

    QTemporaryDir filesDir;
    std::unique_ptr<FakeServerProcess> server;
    QHash<bool, QList<QStringList>> learnt;
};

void TstTaskDbFaults::initTestCase()
{
    // Before any task database opens: its connections go through the layer.
    QVERIFY(TaskDbWriteFaults::installForTests());
    QVERIFY(filesDir.isValid());
    server = std::make_unique<FakeServerProcess>(QString(), filesDir.path());
    QVERIFY2(startSessionServer(*server), qPrintable(server->errorString()));
    UploadThread::setIdlePollIntervalForTests(20);
    BaseSlotsClass::setUploadRefreshDelayForTests(1);
    // The kept ends are written again every 100 ms instead of every 10 s.
    keptends::setFlushIntervalMsForTests(100);
    // The engines' debug lines, thousands a run, cost more time than the
    // runs under the sanitizers; warnings and the run lines stay.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

void TstTaskDbFaults::cleanupTestCase()
{
    if (launcher::DB)
        launcher::DB->setUnwritableHandler({});
    keptends::setFlushIntervalMsForTests(0);
}

bool TstTaskDbFaults::pumpUntil(EngineRun &run, const std::function<bool()> &done, int ms)
{
    QElapsedTimer bound;
    bound.start();
    while (!done() && bound.elapsed() < ms) {
        run.pump();
        QTest::qWait(20);
    }
    run.check();
    return done();
}

void TstTaskDbFaults::settle(EngineRun &run)
{
    QElapsedTimer since;
    since.start();
    pumpUntil(run, [&] { return since.elapsed() >= 50; }, 1000);
}

bool TstTaskDbFaults::allAtEnd(EngineRun &run, const QString &skip)
{
    for (const QString &id : run.allIds()) {
        if (id != skip && !run.atEnd(id))
            return false;
    }
    return true;
}

void TstTaskDbFaults::endSpell(EngineRun &run)
{
    run.gate.release();
    finishRun(run);
    if (run.told != 1)
        run.watch.once(QStringLiteral("the user was told %1 times of one spell").arg(run.told));
}

bool TstTaskDbFaults::finishRun(EngineRun &run, const QString &skip)
{
    const bool ended = pumpUntil(run, [&] { return allAtEnd(run, skip) && (!skip.isEmpty() || run.idle()); },
                                 kEndBoundMs);
    if (!ended)
        run.watch.once(QStringLiteral("not every task reached its end once writes came back (%1)").arg(run.states()));
    run.endChecks(ended, skip);
    return ended;
}

int TstTaskDbFaults::runThroughSpell(EngineRun &run, bool alone, const QString &refusedRow)
{
    QElapsedTimer sinceFirst;
    bool released = run.watch.k == 0 && refusedRow.isEmpty();
    QElapsedTimer bound;
    bound.start();
    while (!released && bound.elapsed() < kEndBoundMs) {
        run.pump();
        if (!refusedRow.isEmpty()) {
            released = allAtEnd(run, refusedRow);
        } else if (run.gate.refused() > 0) {
            if (!sinceFirst.isValid())
                sinceFirst.start();
            released = alone || run.gate.refused() >= kSpellWrites || sinceFirst.elapsed() >= kSpellMs;
        } else {
            // The run ended before its k-th write.
            released = allAtEnd(run) && run.idle();
        }
        if (!released)
            QTest::qWait(20);
    }
    run.gate.release();
    // A row refused for itself stays refused: the other ends are written
    // meanwhile, and that task is not taken again from its stale row.
    if (!refusedRow.isEmpty() && !released)
        run.watch.once(QStringLiteral("the other tasks did not reach their ends while %1's row was refused").arg(refusedRow));
    return run.gate.refused();
}

// --- the sweep ---------------------------------------------------------------

// The sweep's scenario: three tasks and a failing one on two slots; for
// uploads in two import pages (two tasks, then one and the failing one). The
// variant: the upload service refusing one task's chunks, which fails at
// the first refusal, beside one task on one slot (that row's many writes kept
// short); for downloads the same scenario without the failing task.
void TstTaskDbFaults::runSweep(int k, bool alone, bool variant, Findings &findings, QList<QStringList> *writes,
                               const QString &refusedRow)
{
    qInfo("%s: writes refused from %d%s", EngineRun::kEngine, k, alone ? " alone" : "");
    EngineRun run(server.get(), findings, k);
#ifndef QUELME_FAULTS_UPLOADS
    const bool started = variant ? run.start(2, 3, false) : run.start(2, 3, true);
#else
    const bool started = variant ? run.start(1, 1, true, -1, {}, {1, 1}) : run.start(2, 2, true, -1, {}, {2, 1});
#endif
    if (!started)
        return;
    if (!refusedRow.isEmpty() && !run.exec(EngineRun::triggerFor(refusedRow))) {
        run.fail(QStringLiteral("the trigger was not made"));
        return;
    }
    if (k > 0
        && !run.gate.refuseFrom(k, k % 2 ? TaskDbWriteFaults::Refusal::IoError : TaskDbWriteFaults::Refusal::DiskFull,
                                alone)) {
        run.fail(QStringLiteral("the refusal was not armed"));
        return;
    }
    const int toastsBefore = run.toasts();
    run.begin();
    const int refusedInSpell = runThroughSpell(run, alone, refusedRow);
#ifdef QUELME_FAULTS_UPLOADS
    // An import page whose rows were refused is refused to the user at once:
    // a toast, no rows, nothing of it kept to be written later.
    QSet<int> pagesRefused;
    for (int p = 0; p < run.pages.size(); ++p) {
        bool anyRow = false;
        for (const QString &id : run.pages.at(p).first)
            anyRow = anyRow || run.status(id) >= 0;
        if (!anyRow)
            pagesRefused.insert(p);
    }
    if (!pagesRefused.isEmpty()) {
        for (int p : qAsConst(pagesRefused)) {
            for (const QString &id : run.pages.at(p).first)
                run.ids.removeAll(id);
            if (run.pages.at(p).first.contains(run.failingId))
                run.failingId.clear();
        }
        if (run.toasts() == toastsBefore)
            run.watch.once(QStringLiteral("an import page was refused without a word to the user"));
    }
#endif
    Q_UNUSED(toastsBefore)
    const bool ended = finishRun(run, refusedRow);
#ifdef QUELME_FAULTS_UPLOADS
    // What was refused stays refused: no row of it came from memory later.
    for (int p : qAsConst(pagesRefused)) {
        for (const QString &id : run.pages.at(p).first) {
            if (run.status(id) >= 0)
                run.watch.once(QStringLiteral("%1's page was refused, yet its row was written later").arg(id));
        }
    }
#endif
    Q_UNUSED(ended)
    if (writes)
        *writes = run.gate.statements();
    if (run.told != (refusedInSpell > 0 ? 1 : 0))
        run.watch.once(
            QStringLiteral("the user was told %1 times for %2 refused writes").arg(run.told).arg(refusedInSpell));
}

const QList<QStringList> &TstTaskDbFaults::cleanWrites(bool variant)
{
    if (!learnt.contains(variant)) {
        Findings clean;
        QList<QStringList> writes;
        runSweep(0, false, variant, clean, &writes);
        if (!clean.isEmpty())
            qWarning().noquote() << "the clean run failed:\n" + clean.text();
        else
            learnt.insert(variant, writes);
    }
    static const QList<QStringList> none;
    return learnt.contains(variant) ? learnt[variant] : none;
}

// Row names are named by tests/CMakeLists.txt, which deals them to CTest
// suites.
void TstTaskDbFaults::sweep_data()
{
    QTest::addColumn<int>("spell");
    QTest::addColumn<int>("part");
    QTest::addColumn<bool>("variant");
    for (int part = 0; part < kEveryKParts; ++part)
        QTest::addRow("every k %d/%d", part + 1, kEveryKParts) << int(Spell::EveryK) << part << false;
    QTest::newRow("starts alone") << int(Spell::Starts) << -1 << false;
    QTest::newRow("ends alone") << int(Spell::Ends) << -1 << false;
    QTest::newRow("commits alone") << int(Spell::Commits) << -1 << false;
    QTest::newRow("one row refused") << int(Spell::OneRow) << -1 << false;
    // Uploads: the service refusing one task's chunks; downloads: no
    // failing task.
    for (int part = 0; part < 2; ++part)
        QTest::addRow("variant, every k %d/2", part + 1) << int(Spell::EveryK) << part + 100 << true;
}

void TstTaskDbFaults::sweep()
{
    QFETCH(int, spell);
    QFETCH(int, part);
    QFETCH(bool, variant);
    if (Spell(spell) == Spell::OneRow) {
        Findings findings;
#ifndef QUELME_FAULTS_UPLOADS
        runSweep(0, false, variant, findings, nullptr, QStringLiteral("d1"));
#else
        runSweep(0, false, variant, findings, nullptr, QStringLiteral("u1"));
#endif
        QVERIFY2(findings.isEmpty(), qPrintable(findings.text()));
        return;
    }
    const QList<QStringList> &writes = cleanWrites(variant);
    QVERIFY2(!writes.isEmpty(), "the clean run failed or made no write");
    const QString table = EngineRun::table();
    const QString starts = EngineRun::startStatuses();
    const QString ends = EngineRun::endStatuses();
    QList<int> ks = spellStarts(
        Spell(spell), writes, [&](const QString &s) { return setsStatus(s, table, starts); },
        [&](const QString &s) { return setsStatus(s, table, ends); });
    QVERIFY2(!ks.isEmpty(), qPrintable(QStringLiteral("no write of this kind among:\n") + describe(writes)));
    if (part >= 0) {
        // Every k of a part: the k dealt round, so that each part meets early
        // and late writes alike.
        const int parts = part >= 100 ? 2 : kEveryKParts;
        const int mine = part % 100;
        QList<int> dealt;
        for (int i = mine; i < ks.size(); i += parts)
            dealt << ks.at(i);
        ks = dealt;
        if (ks.isEmpty())
            QSKIP("no k falls to this part");
    }
    Findings findings;
    QList<int> failing;
    for (int k : ks) {
        const int before = findings.lines.size();
        runSweep(k, Spell(spell) != Spell::EveryK, variant, findings, nullptr);
        if (findings.lines.size() > before)
            failing << k;
        if (failing.size() == kFailingRunsShown && k != ks.last()) {
            findings.lines << QStringLiteral("(the k after %1 were not run)").arg(k);
            break;
        }
    }
    QVERIFY2(findings.isEmpty(), qPrintable(QStringLiteral("%1 writes in a clean run; faults:\n").arg(writes.size())
                                            + findings.text() + QStringLiteral("\nthe writes of the clean run:\n")
                                            + describe(writes)));
}

// --- the scenarios -----------------------------------------------------------

void TstTaskDbFaults::waitingBehindKeptEnds_data()
{
    // SQLite's code for every refused write (0: a full disk). A busy or a
    // damaged file refuses as surely as a full disk: the same bound, the
    // same one word to the user, the same end.
    QTest::addColumn<int>("code");
    QTest::newRow("full disk") << 0;
    QTest::newRow("busy file") << int(SQLITE_BUSY);
    QTest::newRow("damaged file") << int(SQLITE_CORRUPT);
}

void TstTaskDbFaults::waitingBehindKeptEnds()
{
    QFETCH(int, code);
    Findings findings;
    {
        EngineRun run(server.get(), findings, -1);
        QVERIFY(run.start(2, 6, false, EngineRun::kWaiting));
        // The first two tasks' files are held until the refusal is in place:
        // their ends come in the spell however slow the machine.
        QVERIFY(run.holdFiles(2));
        run.begin();
        // Both slots busy with tasks whose starts are stored: from here on
        // every write is refused, so their ends are kept.
        QVERIFY2(pumpUntil(run, [&] { return run.startsSeen() >= 2 && run.filesAsked() >= 2; }, kEndBoundMs),
                 qPrintable(run.states()));
        QVERIFY(code ? run.gate.refuseFromWithCode(run.gate.writesSeen() + 1, code)
                     : run.gate.refuseFrom(run.gate.writesSeen() + 1, TaskDbWriteFaults::Refusal::DiskFull));
        QVERIFY(run.releaseFiles());
        const QStringList waiting = [&] {
            QStringList w;
            for (const QString &id : run.ids) {
                if (run.status(id) == 0)
                    w << id;
            }
            return w;
        }();
        QVERIFY2(pumpUntil(run, [&] { return run.endsSeen() >= 2; }, kEndBoundMs), qPrintable(run.states()));
        // The spell stays open over several flushes and scheduler passes.
        QElapsedTimer held;
        held.start();
        pumpUntil(run, [&] { return held.elapsed() >= kHeldSpellMs; }, kHeldSpellMs + 1000);
        for (const QString &id : waiting) {
            if (run.asked(id) > 0)
                run.watch.once(QStringLiteral("%1 was started while writes were refused").arg(id));
        }
        QVERIFY(run.gate.refused() > 0);
        endSpell(run);
    }
    QVERIFY2(findings.isEmpty(), qPrintable(findings.text()));
}

void TstTaskDbFaults::deleteAndClearInSpell()
{
    Findings findings;
    {
        EngineRun run(server.get(), findings, -1);
        const QString done = QStringLiteral("done");
        QVERIFY(run.start(1, 3, false, EngineRun::kWaiting, {done}));
        const QString victim = run.ids.last();
        // Every write refused from the start: nothing may start.
        QVERIFY(run.gate.refuseFrom(1, TaskDbWriteFaults::Refusal::IoError));
        run.begin();
        QElapsedTimer held;
        held.start();
        pumpUntil(run, [&] { return held.elapsed() >= kHeldSpellMs; }, kHeldSpellMs + 1000);
        const QStringList unfinished = run.listedUnfinished();
        const QStringList finished = run.listedFinished();
        QVERIFY2(unfinished.contains(victim), qPrintable(unfinished.join(',')));
        QVERIFY2(finished.contains(done), qPrintable(finished.join(',')));

        // The delete and the clear are refused at once, with a word.
        int toasts = run.toasts();
        run.userDelete({victim});
        settle(run);
        if (run.toasts() == toasts)
            run.watch.once(QStringLiteral("a delete refused by the database was not told to the user"));
        if (run.status(victim) < 0)
            run.watch.once(QStringLiteral("the refused delete removed the row"));
        if (run.listedUnfinished() != unfinished)
            run.watch.once(QStringLiteral("the list after a refused delete: %1, before: %2")
                               .arg(run.listedUnfinished().join(','), unfinished.join(',')));
        // A clear of a list that is empty changes nothing: it is no refusal,
        // and no end of the spell either. The event loop runs between two
        // clicks, and with it any notice the database posted.
        run.userClearFailed();
        settle(run);
        toasts = run.toasts();
        run.userClearFinished();
        settle(run);
        if (run.toasts() == toasts)
            run.watch.once(QStringLiteral("a clear refused by the database was not told to the user"));
        if (run.listedFinished() != finished)
            run.watch.once(QStringLiteral("the finished list after a refused clear: %1, before: %2")
                               .arg(run.listedFinished().join(','), finished.join(',')));
        held.restart();
        pumpUntil(run, [&] { return held.elapsed() >= kHeldSpellMs; }, kHeldSpellMs + 1000);
        if (run.status(victim) < 0 || run.status(done) < 0)
            run.watch.once(QStringLiteral("a refused delete came back later from memory"));

        // Writes come back; the user deletes again, and it holds.
        run.gate.release();
        run.userDelete({victim});
        if (run.status(victim) >= 0)
            run.watch.once(QStringLiteral("the delete was not written once writes came back"));
        run.ids.removeAll(victim);
        finishRun(run);
        if (run.listedUnfinished().contains(victim))
            run.watch.once(QStringLiteral("the deleted task is listed"));
        run.userClearFinished();
        if (!run.listedFinished().isEmpty())
            run.watch.once(QStringLiteral("the clear left %1").arg(run.listedFinished().join(',')));
        // A new start of the client: nothing deleted comes back.
        if (run.restart()) {
            run.begin();
            QElapsedTimer after;
            after.start();
            pumpUntil(run, [&] { return after.elapsed() >= kHeldSpellMs; }, kHeldSpellMs + 1000);
            if (run.status(victim) >= 0 || run.listedUnfinished().contains(victim))
                run.watch.once(QStringLiteral("the deleted task came back after a restart"));
        }
        if (run.asked(victim) > 0)
            run.watch.once(QStringLiteral("the deleted task was asked for"));
        if (run.told != 1)
            run.watch.once(QStringLiteral("the user was told %1 times of one spell").arg(run.told));
    }
    QVERIFY2(findings.isEmpty(), qPrintable(findings.text()));
}

void TstTaskDbFaults::runningClearedInSpell()
{
    Findings findings;
    {
        EngineRun run(server.get(), findings, -1);
        QVERIFY(run.start(2, 2, false, EngineRun::kWaiting));
        // Each task runs for seconds: both are still running at the clear.
        QVERIFY(run.pace(1000));
        run.begin();
        QVERIFY2(pumpUntil(run, [&] { return run.startsSeen() >= 2; }, kEndBoundMs), qPrintable(run.states()));
        // Both run; from here on every write is refused.
        QVERIFY(run.gate.refuseFrom(run.gate.writesSeen() + 1, TaskDbWriteFaults::Refusal::DiskFull));
        const QStringList unfinished = run.listedUnfinished();
        QVERIFY2(unfinished.size() == 2, qPrintable(unfinished.join(',')));
        const int toasts = run.toasts();
        run.userClearRunning();
        settle(run);
        if (run.toasts() != toasts + 1
            || run.lastToast() != QStringLiteral("任务数据库暂时无法写入,未能清空列表,任务未作改动,请稍后再试"))
            run.watch.once(QStringLiteral("a refused clear was told as: %1").arg(run.lastToast()));
        if (run.endsSeen() == 0 && run.listedUnfinished() != unfinished)
            run.watch.once(QStringLiteral("the list after a refused clear: %1, before: %2")
                               .arg(run.listedUnfinished().join(','), unfinished.join(',')));
        // Nothing was cleared: the tasks run on to their ends, kept until
        // their rows take them.
        if (!pumpUntil(run, [&] { return run.endsSeen() >= 2; }, kEndBoundMs))
            run.watch.once(QStringLiteral("the tasks did not run on to their ends after a refused clear (%1)")
                               .arg(run.states()));
        for (const QString &id : run.ids) {
            if (run.status(id) < 0)
                run.watch.once(QStringLiteral("the refused clear removed %1's row").arg(id));
        }
        QVERIFY(run.gate.refused() > 0);
        endSpell(run);
    }
    QVERIFY2(findings.isEmpty(), qPrintable(findings.text()));
}

void TstTaskDbFaults::restartInSpell_data()
{
    QTest::addColumn<bool>("endsKept");
    QTest::newRow("ends kept") << true;
    QTest::newRow("starts refused") << false;
}

void TstTaskDbFaults::restartInSpell()
{
    QFETCH(bool, endsKept);
    Findings findings;
    {
        EngineRun run(server.get(), findings, -1);
        QVERIFY(run.start(2, 2, false, EngineRun::kWaiting));
        if (endsKept) {
            // Both tasks' files are held until the refusal is in place: their
            // ends come in the spell.
            QVERIFY(run.holdFiles(2));
            run.begin();
            QVERIFY2(pumpUntil(run, [&] { return run.startsSeen() >= 2 && run.filesAsked() >= 2; }, kEndBoundMs),
                     qPrintable(run.states()));
            QVERIFY(run.gate.refuseFrom(run.gate.writesSeen() + 1, TaskDbWriteFaults::Refusal::IoError));
            QVERIFY(run.releaseFiles());
            QVERIFY2(pumpUntil(run, [&] { return run.endsSeen() >= 2; }, kEndBoundMs), qPrintable(run.states()));
        } else {
            QVERIFY(run.gate.refuseFrom(1, TaskDbWriteFaults::Refusal::IoError));
            run.begin();
        }
        QElapsedTimer held;
        held.start();
        pumpUntil(run, [&] { return held.elapsed() >= kHeldSpellMs; }, kHeldSpellMs + 1000);
        QVERIFY(run.gate.refused() > 0);
        // The client quits in the spell; the file takes writes again before
        // it starts anew.
        QVERIFY(run.restart());
        run.begin();
        finishRun(run);
    }
    QVERIFY2(findings.isEmpty(), qPrintable(findings.text()));
}

void TstTaskDbFaults::twoSpells()
{
    Findings findings;
    {
        EngineRun run(server.get(), findings, -1);
        QVERIFY(run.start(2, 6, false, EngineRun::kWaiting));
        // The files of the two tasks after the first two wait until the
        // second spell is in place, so it comes while they run.
        QVERIFY(run.holdFiles(2, 2));
        QVERIFY(run.pace(4000));
        // The first spell from the start.
        QVERIFY(run.gate.refuseFrom(1, TaskDbWriteFaults::Refusal::DiskFull));
        run.begin();
        QElapsedTimer held;
        held.start();
        pumpUntil(run, [&] { return held.elapsed() >= kHeldSpellMs; }, kHeldSpellMs + 1000);
        const int firstRefused = run.gate.refused();
        run.gate.release();
        // A pause: tasks run and end; the second spell comes while the next
        // ones run.
        const int startsBefore = run.startsSeen();
        QVERIFY2(pumpUntil(run,
                           [&] {
                               return run.startsSeen() >= startsBefore + 4 && run.endsSeen() >= 2
                                   && run.filesAsked() >= 4;
                           },
                           kEndBoundMs),
                 qPrintable(run.states()));
        QVERIFY(run.gate.refuseFrom(run.gate.writesSeen() + 1, TaskDbWriteFaults::Refusal::IoError));
        QVERIFY(run.releaseFiles());
        const int endsBefore = run.endsSeen();
        pumpUntil(run, [&] { return run.endsSeen() >= endsBefore + 1; }, kEndBoundMs);
        held.restart();
        pumpUntil(run, [&] { return held.elapsed() >= kHeldSpellMs; }, kHeldSpellMs + 1000);
        const int secondRefused = run.gate.refused();
        run.gate.release();
        if (firstRefused == 0 || secondRefused == 0)
            run.watch.once(QStringLiteral("writes refused in the first spell %1, in the second %2 (%3)")
                               .arg(firstRefused)
                               .arg(secondRefused)
                               .arg(run.states()));
        finishRun(run);
        // A disk that flaps is told once.
        if (run.told != 1)
            run.watch.once(QStringLiteral("the user was told %1 times of two spells").arg(run.told));
    }
    QVERIFY2(findings.isEmpty(), qPrintable(findings.text()));
}

void TstTaskDbFaults::rowsLeftRunning()
{
    Findings findings;
    {
        EngineRun run(server.get(), findings, -1);
#ifndef QUELME_FAULTS_UPLOADS
        QVERIFY(run.start(2, 3, false, 3));
#else
        QVERIFY(run.start(2, 3, false, UPLOAD_STATUS_RUNNING));
#endif
        QVERIFY(run.gate.refuseFrom(1, TaskDbWriteFaults::Refusal::IoError));
        run.begin();
        QElapsedTimer held;
        held.start();
        pumpUntil(run, [&] { return held.elapsed() >= kHeldSpellMs; }, kHeldSpellMs + 1000);
        for (const QString &id : run.ids) {
            if (run.asked(id) > 0)
                run.watch.once(QStringLiteral("%1 ran while its start could not be stored").arg(id));
        }
        QVERIFY(run.gate.refused() > 0);
        // Writes come back: they start by themselves.
        endSpell(run);
    }
    QVERIFY2(findings.isEmpty(), qPrintable(findings.text()));
}

void TstTaskDbFaults::givenUpEndStaysHeld()
{
    Findings findings;
    {
        EngineRun run(server.get(), findings, -1);
        // One slot: the schedulers ask for as many waiting rows as there are
        // slots, and the given-up task comes first among them.
        QVERIFY(run.start(1, 3, false, EngineRun::kWaiting));
        const QString left = run.ids.at(0);
        const QString refused = run.ids.at(1);
        QVERIFY(run.setRowStatus(left, EngineRun::kRunning));
        QVERIFY(run.exec(QStringLiteral("update %1 set PRIORITY=1 where %2='%3'")
                             .arg(EngineRun::table(), EngineRun::idColumn(), refused)));
        QVERIFY(run.exec(EngineRun::endRefusedFor(refused)));
        // The reset of the row left running is refused too, until the end
        // above has been given up.
        QVERIFY(run.exec(EngineRun::resetRefusedFor(left)));
        QVERIFY(run.pace(4000));
        run.begin();
        QVERIFY2(pumpUntil(run, [&] { return run.endSeen(refused); }, kEndBoundMs), qPrintable(run.states()));
        QElapsedTimer held;
        held.start();
        pumpUntil(run, [&] { return held.elapsed() >= kHeldSpellMs; }, kHeldSpellMs + 1000);
        QVERIFY(run.exec(QStringLiteral("drop trigger refuse_reset")));
        finishRun(run, refused);
        held.restart();
        pumpUntil(run, [&] { return held.elapsed() >= kHeldSpellMs; }, kHeldSpellMs + 1000);
        if (run.asked(refused) != 1)
            run.watch.once(QStringLiteral("%1 was asked for %2 times").arg(refused).arg(run.asked(refused)));
        qInfo().noquote() << "at the end:" << run.states();
    }
    QVERIFY2(findings.isEmpty(), qPrintable(findings.text()));
}

QTEST_MAIN(TstTaskDbFaults)
#include "tst_taskdbfaults.moc"
