// The download and the upload manager, each with more tasks than slots,
// against the fake server over real HTTP with a real task database file
// whose writes are refused from the k-th on for a while and then taken
// again, for every k over the writes a clean run of the scenario makes. After
// each run: no worker started again for a task whose end is kept (each file
// asked for once), the running and finished counts never below zero, the
// user told once a spell, and once writes come back every task at its true
// end without a new action of the user (finished, or failed with its
// reason), each upload registered once and each downloaded file equal to its
// source.
//
// Built twice, so that CTest runs the two engines side by side:
// tst_downloaddbfaults, and tst_uploaddbfaults (QUELME_FAULTS_UPLOADS).

#include "downloadfixture.h"
#include "keptends.h"
#include "taskdbgate.h"
#include "uploadmanagerfixture.h"

#include <QElapsedTimer>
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

const char *const kAddFile = "/plupload/plupload/addFile";

// What went wrong in one run, named by its k.
struct Findings
{
    QStringList lines;
    void add(int k, const QString &what) { lines << QStringLiteral("k=%1: %2").arg(k).arg(what); }
};

// The first value a count went below zero with, per count.
struct CountWatch
{
    QStringList negatives;
    QStringList names;
    void see(const char *name, qint64 value)
    {
        if (value >= 0 || names.contains(QLatin1String(name)))
            return;
        names << QLatin1String(name);
        negatives << QStringLiteral("%1 went to %2").arg(QLatin1String(name)).arg(value);
    }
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

QString describe(const QList<QStringList> &writes)
{
    QStringList out;
    for (int i = 0; i < writes.size(); ++i)
        out << QStringLiteral("%1: %2").arg(i + 1).arg(writes.at(i).join(QLatin1String(" ; ")).left(300));
    return out.join(QLatin1Char('\n'));
}

// Runs a scenario clean to learn its writes, then once refused from each k
// the spell picks (a start's: a write setting the table's STATUS to one of
// startStatuses; an end's: to one of endStatuses); every run's findings,
// with the clean run's writes. A row stops after kFailingRunsShown failing k.
void sweepSpell(Spell spell, const QString &table, const QString &startStatuses, const QString &endStatuses,
                const std::function<void(int k, bool alone, Findings &, QList<QStringList> *)> &run)
{
    Findings clean;
    QList<QStringList> writes;
    run(0, false, clean, &writes);
    QVERIFY2(clean.lines.isEmpty(), qPrintable(clean.lines.join(QLatin1Char('\n'))));
    QVERIFY2(!writes.isEmpty(), "the scenario made no write");
    const auto setsStatus = [&table](const QString &statuses) {
        const QRegularExpression status(QStringLiteral("(?i)STATUS ?= ?'?%1\\b").arg(statuses));
        return [table, status](const QString &s) { return s.contains(table) && s.contains(status); };
    };
    const QList<int> ks = spellStarts(spell, writes, setsStatus(startStatuses), setsStatus(endStatuses));
    QVERIFY2(!ks.isEmpty(), qPrintable(QStringLiteral("no write of this kind among:\n") + describe(writes)));
    Findings findings;
    QList<int> failing;
    for (int k : ks) {
        const int before = findings.lines.size();
        run(k, spell != Spell::EveryK, findings, nullptr);
        if (findings.lines.size() > before)
            failing << k;
        if (failing.size() == kFailingRunsShown && k != ks.last()) {
            findings.lines << QStringLiteral("(the k after %1 were not run)").arg(k);
            break;
        }
    }
    QVERIFY2(findings.lines.isEmpty(),
             qPrintable(QStringLiteral("%1 writes in a clean run; faults:\n").arg(writes.size())
                        + findings.lines.join(QLatin1Char('\n')) + QStringLiteral("\nthe writes of the clean run:\n")
                        + describe(writes)));
}

} // namespace

class TstTaskDbFaults : public QObject, public UploadManagerFixture::ManagerRig
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

#ifndef QUELME_FAULTS_UPLOADS
    void downloads_data();
    void downloads();
#else
    void uploads_data();
    void uploads();
#endif

private:
    void addSpellRows();
    // One run with writes refused from k (none with 0; alone: the k-th
    // write only), or with refusedRow's
    // own row refused by a trigger; its faults go to findings. writes
    // receives the statements of the writes seen.
#ifndef QUELME_FAULTS_UPLOADS
    void runDownloads(int k, bool alone, Findings &findings, QList<QStringList> *writes,
                      const QString &refusedRow = QString());
#else
    void runUploads(int k, bool alone, bool chunksRefused, Findings &findings, QList<QStringList> *writes,
                    const QString &refusedRow = QString());
#endif
    // Takes writes again once the spell is over (the one write refused when
    // alone, else kSpellWrites refused or kSpellMs since the first); true then.
    bool spellOver(TaskDbGate &gate, bool alone, QElapsedTimer &sinceFirst);
    // Runs the scenario through its spell: until the spell is over (or, with
    // refusedRow, until every other task has reached its end), at most
    // kEndBoundMs; then takes writes again. Gives the writes refused.
    int runThroughSpell(int k, TaskDbGate &gate, bool alone, const QString &refusedRow, Findings &findings,
                        const std::function<void()> &pump, const std::function<bool(const QString &)> &rowsEnded,
                        const std::function<bool()> &ended);

    QTemporaryDir filesDir;
    std::unique_ptr<FakeServerProcess> server;
    int told = 0;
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
}

void TstTaskDbFaults::cleanupTestCase()
{
    if (launcher::DB)
        launcher::DB->setUnwritableHandler({});
    keptends::setFlushIntervalMsForTests(0);
}

bool TstTaskDbFaults::spellOver(TaskDbGate &gate, bool alone, QElapsedTimer &sinceFirst)
{
    if (gate.refused() == 0)
        return false;
    if (!sinceFirst.isValid())
        sinceFirst.start();
    if (alone || gate.refused() >= kSpellWrites || sinceFirst.elapsed() >= kSpellMs) {
        gate.release();
        return true;
    }
    return false;
}

int TstTaskDbFaults::runThroughSpell(int k, TaskDbGate &gate, bool alone, const QString &refusedRow,
                                     Findings &findings, const std::function<void()> &pump,
                                     const std::function<bool(const QString &)> &rowsEnded,
                                     const std::function<bool()> &ended)
{
    QElapsedTimer sinceFirst;
    bool released = k == 0 && refusedRow.isEmpty();
    QElapsedTimer bound;
    bound.start();
    while (!released && bound.elapsed() < kEndBoundMs) {
        pump();
        if (!refusedRow.isEmpty())
            released = rowsEnded(refusedRow);
        else
            released = spellOver(gate, alone, sinceFirst) || (gate.refused() == 0 && ended());
        if (!released)
            QTest::qWait(20);
    }
    gate.release();
    // A row refused for itself stays refused: the other ends are written
    // meanwhile, and that task is not taken again from its stale row.
    if (!refusedRow.isEmpty() && !released)
        findings.add(k, QStringLiteral("the other tasks did not reach their ends while %1's row was refused").arg(refusedRow));
    return gate.refused();
}

void TstTaskDbFaults::addSpellRows()
{
    QTest::addColumn<int>("spell");
    QTest::addColumn<bool>("chunksRefused");
    QTest::newRow("every k") << int(Spell::EveryK) << false;
    QTest::newRow("the writes of a start") << int(Spell::Starts) << false;
    QTest::newRow("the writes of an end") << int(Spell::Ends) << false;
    QTest::newRow("at a batch's commit") << int(Spell::Commits) << false;
    QTest::newRow("one row only") << int(Spell::OneRow) << false;
}

// --- downloads ---------------------------------------------------------------

#ifndef QUELME_FAULTS_UPLOADS
void TstTaskDbFaults::downloads_data()
{
    addSpellRows();
}

void TstTaskDbFaults::downloads()
{
    QFETCH(int, spell);
    if (Spell(spell) == Spell::OneRow) {
        Findings findings;
        runDownloads(0, false, findings, nullptr, QStringLiteral("d1"));
        QVERIFY2(findings.lines.isEmpty(), qPrintable(findings.lines.join(QLatin1Char('\n'))));
        return;
    }
    sweepSpell(Spell(spell), QStringLiteral("TSK_DOWNLOAD"), QStringLiteral("3"), QStringLiteral("[45]"),
               [&](int k, bool alone, Findings &findings, QList<QStringList> *writes) {
                   runDownloads(k, alone, findings, writes);
               });
}

void TstTaskDbFaults::runDownloads(int k, bool alone, Findings &findings, QList<QStringList> *writes,
                                   const QString &refusedRow)
{
    qInfo("downloads: writes refused from %d", k);
    freshDatabaseObject();
    dl::Rig rig(server.get());
    if (!rig.start(1, 2)) {
        findings.add(k, QStringLiteral("the rig did not start"));
        return;
    }
    // Four tasks on two slots; the server lacks the last one's file.
    const QStringList ids{"d0", "d1", "d2"};
    if (!rig.addTasks("d", 3, 2000)
        || !rig.addServerTask("gone", {dl::storedFile("gone.bin", 2000, "gone.bin")}, "gone")) {
        findings.add(k, QStringLiteral("the rows were not made"));
        return;
    }
    told = 0;
    launcher::DB->setUnwritableHandler([this](const QString &) { ++told; });
    CountWatch counts;
    connect(rig.manager.get(), &DownloadManager::notifyTaskCount, this, [&counts](long running, long finished) {
        counts.see("the running count shown", running);
        counts.see("the finished count shown", finished);
    });
    const auto watchCounts = [&] {
        counts.see("the running count", rig.manager->mRunningCount);
        counts.see("the finished count", rig.manager->mFinishedCount);
        counts.see("the held records", downloadqueue::heldCount());
    };
    TaskDbGate gate;
    if (!gate.attach()) {
        findings.add(k, QStringLiteral("the database's connection was not found"));
        return;
    }
    if (k > 0
        && !gate.refuseFrom(k, k % 2 ? TaskDbWriteFaults::Refusal::IoError : TaskDbWriteFaults::Refusal::DiskFull, alone)) {
        findings.add(k, QStringLiteral("the refusal was not armed"));
        return;
    }
    QElapsedTimer pumped;
    pumped.start();
    // The manager's timers stand in for their intervals: each armed one
    // fires at most every 100 ms.
    const auto pump = [&] {
        watchCounts();
        if (pumped.elapsed() < 100)
            return;
        pumped.restart();
        if (rig.manager->mWaitUpdateTimer.isActive())
            rig.manager->loopWaitUpdateDownTask();
        if (rig.manager->fileInfoTimer.isActive())
            rig.manager->loopLoadFileInfoTask();
        watchCounts();
    };
    const auto rowsEnded = [&](const QString &skip) {
        for (const QString &id : ids) {
            if (id != skip && rig.status(id) != 5)
                return false;
        }
        return rig.status("gone") == 4;
    };
    const auto ended = [&] {
        if (!refusedRow.isEmpty())
            return downloadqueue::heldCount() == 0 && rowsEnded(refusedRow);
        return rig.manager->taskAry.isEmpty() && downloadqueue::heldCount() == 0 && rowsEnded(QString());
    };
    // One task's row refused for good while the others go on.
    const QString trigger = QStringLiteral("create trigger refuse_one before update on TSK_DOWNLOAD when old.TASKID='%1' "
                                           "begin select raise(abort, 'refused by the test'); end").arg(refusedRow);
    if (!refusedRow.isEmpty() && !rig.exec(trigger)) {
        findings.add(k, QStringLiteral("the trigger was not made"));
        return;
    }

    rig.manager->init();
    const int refusedInSpell = runThroughSpell(k, gate, alone, refusedRow, findings, pump, rowsEnded, ended);
    const bool allEnded = QTest::qWaitFor([&] {
        pump();
        return ended();
    }, kEndBoundMs);
    watchCounts();
    if (writes)
        *writes = gate.statements();
    if (!allEnded) {
        QStringList states;
        for (const QString &id : ids + QStringList{"gone"})
            states << QStringLiteral("%1 row %2").arg(id).arg(rig.status(id));
        findings.add(k, QStringLiteral("not every task reached its end once writes came back (%1; %2 records, %3 held)")
                            .arg(states.join(QLatin1String(", ")))
                            .arg(rig.manager->taskAry.size())
                            .arg(downloadqueue::heldCount()));
    }
    for (int i = 0; i < ids.size(); ++i) {
        const QString &id = ids.at(i);
        const int asked = dl::rangeRequestsFor(*server, id + ".bin");
        if (asked > 1)
            findings.add(k, QStringLiteral("%1 was downloaded %2 times").arg(id).arg(asked));
        if (allEnded && (id != refusedRow || asked == 1)
            && dl::readFile(rig.downloadRoot() + QStringLiteral("/%1(%1)/%1.bin").arg(id)) != dl::patternBytes(2000, i + 1))
            findings.add(k, QStringLiteral("%1's file differs from its source").arg(id));
    }
    if (dl::rangeRequestsFor(*server, "gone.bin") > 0)
        findings.add(k, QStringLiteral("the missing file was asked for"));
    const QString reason = rig.value("select ERRORINFO from TSK_DOWNLOAD where TASKID='gone'").toString();
    if (allEnded && reason.isEmpty())
        findings.add(k, QStringLiteral("the failed task's row has no reason"));
    for (const QString &n : counts.negatives)
        findings.add(k, n);
    if (told != (refusedInSpell > 0 ? 1 : 0))
        findings.add(k, QStringLiteral("the user was told %1 times for %2 refused writes").arg(told).arg(refusedInSpell));
    gate.detach();
    launcher::DB->setUnwritableHandler({});
    rig.manager->stopAndJoinWorkers();
    rig.stop();
    if (downloadqueue::heldCount() != 0 || !downloadqueue::isEmpty())
        findings.add(k, QStringLiteral("the work queue was left with tasks"));
}

#endif

// --- uploads -----------------------------------------------------------------

#ifdef QUELME_FAULTS_UPLOADS
void TstTaskDbFaults::uploads_data()
{
    addSpellRows();
    QTest::newRow("the service refusing chunks") << int(Spell::EveryK) << true;
}

void TstTaskDbFaults::uploads()
{
    QFETCH(int, spell);
    QFETCH(bool, chunksRefused);
    if (Spell(spell) == Spell::OneRow) {
        Findings findings;
        runUploads(0, false, chunksRefused, findings, nullptr, QStringLiteral("u1"));
        QVERIFY2(findings.lines.isEmpty(), qPrintable(findings.lines.join(QLatin1Char('\n'))));
        return;
    }
    sweepSpell(Spell(spell), QStringLiteral("TSK_UPLOAD"), QStringLiteral("4"), QStringLiteral("[16]"),
               [&](int k, bool alone, Findings &findings, QList<QStringList> *writes) {
                   runUploads(k, alone, chunksRefused, findings, writes);
               });
}

void TstTaskDbFaults::runUploads(int k, bool alone, bool chunksRefused, Findings &findings,
                                 QList<QStringList> *writes, const QString &refusedRow)
{
    using namespace UploadManagerFixture;
    qInfo("uploads: writes refused from %d", k);
    freshDatabaseObject();
    if (!makeRig(*server)) {
        findings.add(k, QStringLiteral("the rig did not start"));
        freeRig();
        return;
    }
    // Three tasks of one import page on two slots; with the service refusing
    // chunks, one task and one whose chunks it refuses (given up at the first
    // failure) on one slot, which keeps that row's many writes short.
    launcher::maxUploadTaskCount = chunksRefused ? 1 : 2;
    launcher::retryUploadMaxCount = chunksRefused ? 0 : 1;
    const QStringList ids = chunksRefused ? QStringList{"u0", "refused"} : QStringList{"u0", "u1", "u2"};
    QHash<QString, QString> sourceOf;
    QJsonArray items;
    for (int i = 0; i < ids.size(); ++i) {
        const QString path = file(ids.at(i) + QStringLiteral(".mp4"), 3000 + i, quint32(i + 1));
        if (path.isEmpty()) {
            findings.add(k, QStringLiteral("the files were not made"));
            freeRig();
            return;
        }
        sourceOf.insert(ids.at(i), path);
        QJsonObject it = item(path);
        it.insert(QStringLiteral("id"), ids.at(i));
        items.append(it);
    }
    if (chunksRefused
        && !server->setState({{"pluploadRefusals", QJsonObject{{"refused", QStringLiteral("存储空间不足")}}}})) {
        findings.add(k, QStringLiteral("the refusal was not set"));
        freeRig();
        return;
    }
    told = 0;
    launcher::DB->setUnwritableHandler([this](const QString &) { ++told; });
    CountWatch counts;
    connect(manager.get(), &UploadManager::notifyTaskCount, this, [&counts](long running, long finished) {
        counts.see("the running count shown", running);
        counts.see("the finished count shown", finished);
    });
    const auto watchCounts = [&] {
        counts.see("the count still to upload", manager->mTotalNeedToUpCount);
        counts.see("the finished count", manager->mFinishedCount);
    };
    TaskDbGate gate;
    if (!gate.attach()) {
        findings.add(k, QStringLiteral("the database's connection was not found"));
        freeRig();
        return;
    }
    if (k > 0
        && !gate.refuseFrom(k, k % 2 ? TaskDbWriteFaults::Refusal::IoError : TaskDbWriteFaults::Refusal::DiskFull, alone)) {
        findings.add(k, QStringLiteral("the refusal was not armed"));
        freeRig();
        return;
    }
    QElapsedTimer pumped;
    pumped.start();
    const auto pump = [&] {
        watchCounts();
        if (pumped.elapsed() < 100)
            return;
        pumped.restart();
        if (manager->mTimer.isActive())
            manager->loopWaitSubmitTask();
        watchCounts();
    };
    const auto rowsEnded = [&](const QString &skip) {
        for (const QString &id : ids) {
            if (id != skip
                && statusOf(*db, id) != (id == QLatin1String("refused") ? UPLOAD_STATUS_ERROR : UPLOAD_STATUS_SUCCESS))
                return false;
        }
        return true;
    };
    const auto ended = [&] {
        if (!refusedRow.isEmpty())
            return rowsEnded(refusedRow);
        return manager->mTaskList.isEmpty() && rowsEnded(QString());
    };
    const QString trigger = QStringLiteral("create trigger refuse_one before update on TSK_UPLOAD when old.ID='%1' "
                                           "begin select raise(abort, 'refused by the test'); end").arg(refusedRow);
    if (!refusedRow.isEmpty() && !db->exec(trigger)) {
        findings.add(k, QStringLiteral("the trigger was not made"));
        freeRig();
        return;
    }

    manager->init();
    manager->submitUploadTask(page(items, items.size()));
    const int refusedInSpell = runThroughSpell(k, gate, alone, refusedRow, findings, pump, rowsEnded, ended);
    const bool allEnded = QTest::qWaitFor([&] {
        pump();
        return ended();
    }, kEndBoundMs);
    watchCounts();
    if (writes)
        *writes = gate.statements();
    if (!allEnded) {
        QStringList states;
        for (const QString &id : ids)
            states << QStringLiteral("%1 row %2").arg(id).arg(statusOf(*db, id));
        findings.add(k, QStringLiteral("not every task reached its end once writes came back (%1; %2 records)")
                            .arg(states.join(QLatin1String(", ")))
                            .arg(manager->mTaskList.size()));
    }
    // Each task asked the service for its file once (the refused one once per
    // attempt); each upload registered once, whole.
    QHash<QString, int> addFiles;
    for (const QJsonValue &r : server->requests(kAddFile))
        ++addFiles[QString::fromUtf8(partValue(multipartParts(recordedBody(r.toObject())), "fileId"))];
    QHash<QString, int> registered;
    for (const QJsonValue &r : registrationsOf(*server))
        ++registered[r.toObject().value("resource").toObject().value("name").toString()];
    for (const QString &id : ids) {
        const bool refused = id == QLatin1String("refused");
        const int bound = refused ? launcher::retryUploadMaxCount + 2 : 1;
        if (addFiles.value(id) > bound)
            findings.add(k, QStringLiteral("%1 was uploaded %2 times").arg(id).arg(addFiles.value(id)));
        const int registrations = registered.value(id);
        // A task whose own row is refused may run once or not at all.
        const bool ownRowRefused = id == refusedRow;
        if (registrations != (refused ? 0 : 1) && (allEnded || registrations > 1)
            && !(ownRowRefused && registrations == 0))
            findings.add(k, QStringLiteral("%1 was registered %2 times").arg(id).arg(registrations));
        if (!allEnded || (ownRowRefused && registrations == 0))
            continue;
        if (refused) {
            if (column(*db, id, "ERRORDESC").toString().isEmpty())
                findings.add(k, QStringLiteral("the refused task's row has no reason"));
        } else if (sha256Of(uploadRecordOf(*server, id).value("dataPath").toString()) != sha256Of(sourceOf.value(id))) {
            findings.add(k, QStringLiteral("%1's upload differs from its source").arg(id));
        }
    }
    for (const QString &n : counts.negatives)
        findings.add(k, n);
    if (told != (refusedInSpell > 0 ? 1 : 0))
        findings.add(k, QStringLiteral("the user was told %1 times for %2 refused writes").arg(told).arg(refusedInSpell));
    gate.detach();
    launcher::DB->setUnwritableHandler({});
    if (!QTest::qWaitFor([] { return NetworkHelper::pendingCount() == 0; }, 15000))
        findings.add(k, QStringLiteral("requests were left in flight"));
    if (!manager->stopAndJoinWorkers(10000))
        findings.add(k, QStringLiteral("the workers did not end"));
    freeRig();
}

#endif

QTEST_MAIN(TstTaskDbFaults)
#include "tst_taskdbfaults.moc"
