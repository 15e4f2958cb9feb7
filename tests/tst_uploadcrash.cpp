// An upload survives being killed: a driver process (tests/uploaddriver)
// carries one task of a real task database through one upload worker and is
// killed with SIGKILL twenty times at random moments, then left to finish.
// A chunked upload must resume from what the upload service holds (no chunk
// it held is sent again), a share copy from the target's size; in the end
// both copies equal the source and the resource is registered once.

#include "database/database.h"
#include "fakeserverprocess.h"
#include "testsupport.h"
#include "uploadfixture.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace UploadFixture;

#ifndef QUELME_UPLOAD_DRIVER
#error "QUELME_UPLOAD_DRIVER must name the upload driver program"
#endif

namespace {

const int kKills = 20;
const int kChunkDelayMs = 400;
const int kBlockPaceMs = 100;
const qint64 kSize = 300 * MiB;
const QString kTaskId = QStringLiteral("crash-task");

// One run of the driver, its output lines as they come.
class Driver
{
public:
    explicit Driver(const QStringList &arguments)
    {
        process.setProgram(QStringLiteral(QUELME_UPLOAD_DRIVER));
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
    }
    ~Driver()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    // Waits until a line starting with prefix has come (or the process
    // ended); returns that line, empty when none came within the bound.
    QString waitFor(const QString &prefix, int count = 1, int timeoutMs = 120000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            readLines();
            int seen = 0;
            for (const QString &line : qAsConst(lines)) {
                if (line.startsWith(prefix) && ++seen == count)
                    return line;
            }
            if (!finishedLine().isEmpty() || process.state() == QProcess::NotRunning)
                return QString();
            process.waitForReadyRead(50);
        }
        return QString();
    }
    QString finishedLine()
    {
        readLines();
        for (const QString &line : qAsConst(lines)) {
            if (line.startsWith(QLatin1String("F ")))
                return line;
        }
        return QString();
    }
    enum End { Killed, Done, EndedBadly };
    // Kills the driver at this moment, unless it is done with the task
    // already (then it must end cleanly by itself).
    End killUnlessDone()
    {
        if (!finishedLine().isEmpty())
            return endsCleanly() ? Done : EndedBadly;
        process.kill();
        process.waitForFinished(10000);
        readLines();
        return Killed;
    }
    bool endsCleanly()
    {
        // waitForFinished() is false for a process that has ended already.
        if (process.state() != QProcess::NotRunning)
            process.waitForFinished(60000);
        const bool ended = process.state() == QProcess::NotRunning;
        readLines();
        lines << QStringLiteral("(ended: %1, status %2, code %3)")
                     .arg(ended)
                     .arg(int(process.exitStatus()))
                     .arg(process.exitCode());
        return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QStringList lines;

private:
    void readLines()
    {
        while (process.canReadLine())
            lines << QString::fromUtf8(process.readLine()).trimmed();
    }
    QProcess process;
};

} // namespace

class TstUploadCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void chunkedUploadSurvivesKills();
    void shareCopySurvivesKills();

private:
    bool prepareDatabase(const QString &dbPath, const QString &storageDir);
    QStringList driverArguments(const QString &dbPath, int mode) const;
    int storedStatus(const QString &dbPath) const;
    void finish(const QStringList &arguments, bool finishedEarly, const QString &dbPath);

    QTemporaryDir dir;
    QString source;
    QByteArray sourceSum;
    FakeServerProcess server;
    QRandomGenerator random;
    QString shareRoot;
};

void TstUploadCrash::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    source = dir.filePath(QStringLiteral("report.mp4"));
    QVERIFY(writeFile(source, kSize, 42));
    sourceSum = sha256Of(source);
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo() << "kill moments from seed" << seed;
    random.seed(seed);
    shareRoot = dir.filePath(QStringLiteral("volumes"));
    QVERIFY(QDir().mkpath(shareRoot + QStringLiteral("/media")));
}

bool TstUploadCrash::prepareDatabase(const QString &dbPath, const QString &uncPath)
{
    if (!TestSupport::createDatabaseFromSchema(dbPath))
        return false;
    database db;
    if (!db.open(dbPath))
        return false;
    auto task = newTask(kTaskId, source);
    task->fileSize = kSize;
    task->destUncPath = uncPath;
    const bool ok = db.addUploadTask(*task) == 1
        && db.update(QStringLiteral("TSK_UPLOAD"), {{"ID", kTaskId}},
                     {{"DESTUNCPATH", uncPath}, {"DESTRELATIVEPATH", "2024\\news"}, {"STORAGETYPE", "0"}}) == 1;
    db.close();
    return ok;
}

QStringList TstUploadCrash::driverArguments(const QString &dbPath, int mode) const
{
    return {"--db", dbPath, "--task", kTaskId, "--tenant", kTenant, "--user", kUser, "--server", server.baseUrl(),
            "--token", kToken, "--mode", QString::number(mode), "--share-root", shareRoot};
}

int TstUploadCrash::storedStatus(const QString &dbPath) const
{
    database db;
    if (!db.open(dbPath))
        return -1;
    std::unique_ptr<UPLOAD_TASK> task(db.createUploadTaskById(kTenant, kUser, kTaskId));
    db.close();
    return task ? task->status.loadAcquire() : -1;
}

// The last run carries the task to its end, unless a run already did.
void TstUploadCrash::finish(const QStringList &arguments, bool finishedEarly, const QString &dbPath)
{
    if (!finishedEarly) {
        Driver last(arguments);
        QCOMPARE(last.waitFor(QStringLiteral("F "), 1, 600000), QStringLiteral("F 6"));
        QVERIFY(last.endsCleanly());
    }
    QCOMPARE(storedStatus(dbPath), int(UPLOAD_STATUS_SUCCESS));
}

void TstUploadCrash::chunkedUploadSurvivesKills()
{
    QVERIFY(server.reset());
    // A throttled service: each chunk waits a while before it is taken.
    QVERIFY(server.addFault({{"path", "/plupload/plupload/upload2"}, {"delayMs", kChunkDelayMs}}));
    const QString dbPath = dir.filePath(QStringLiteral("http.sqlitedb"));
    QVERIFY(prepareDatabase(dbPath, QStringLiteral("\\\\srv\\media\\2024\\news")));
    const QStringList arguments = driverArguments(dbPath, 1);

    int kills = 0;
    bool finishedEarly = false;
    while (kills < kKills) {
        Driver driver(arguments);
        QVERIFY2(!driver.waitFor(QStringLiteral("D ")).isEmpty() || !driver.finishedLine().isEmpty(),
                 qPrintable(driver.lines.join('\n')));
        const int chunks = int(random.bounded(2));
        if (chunks > 0)
            driver.waitFor(QStringLiteral("P 1 "), chunks);
        QTest::qWait(int(random.bounded(kChunkDelayMs))); // a random moment of the chunk in flight
        const Driver::End end = driver.killUnlessDone();
        QVERIFY2(end != Driver::EndedBadly, qPrintable(driver.lines.join('\n')));
        if (end == Driver::Done) {
            finishedEarly = true;
            break;
        }
        ++kills;
    }
    qInfo() << "killed" << kills << "times";
    finish(arguments, finishedEarly, dbPath);
    if (QTest::currentTestFailed())
        return;

    const QJsonObject record = uploadRecordOf(server, kTaskId);
    QVERIFY(record.value("complete").toBool());
    QCOMPARE(record.value("duplicateChunks").toInt(), 0);
    QCOMPARE(sha256Of(record.value("dataPath").toString()), sourceSum);
    // Only a chunk in flight at a kill may have gone out twice.
    const int chunkRequests = server.requests(QStringLiteral("/plupload/plupload/upload2")).size();
    QVERIFY2(chunkRequests <= 30 + kills, qPrintable(QString::number(chunkRequests)));
    const QJsonArray registered = registrationsOf(server);
    QCOMPARE(registered.size(), 1);
    QCOMPARE(registered.at(0).toObject().value("id").toString(), QStringLiteral("res-") + kTaskId);
}

void TstUploadCrash::shareCopySurvivesKills()
{
    QVERIFY(server.reset());
    QVERIFY(server.setState({{"shareMountRoot", shareRoot}}));
    const QString dbPath = dir.filePath(QStringLiteral("share.sqlitedb"));
    QVERIFY(prepareDatabase(dbPath, QStringLiteral("\\\\srv\\media\\2024\\news")));
    // Each block of the copy waits a while, so that kills land in the middle.
    const QStringList arguments = driverArguments(dbPath, 0) + QStringList{"--copy-pace-ms", QString::number(kBlockPaceMs)};
    const QDir targetDir(shareRoot + QStringLiteral("/media/2024/news"));

    int kills = 0;
    bool finishedEarly = false;
    qint64 leftBehind = -1; // the target's size after the last kill
    while (kills < kKills) {
        Driver driver(arguments);
        QVERIFY2(!driver.waitFor(QStringLiteral("D ")).isEmpty() || !driver.finishedLine().isEmpty(),
                 qPrintable(driver.lines.join('\n')));
        // The copy reports the target's size first: it resumes from there.
        const QString resumed = driver.waitFor(QStringLiteral("P 1 "));
        if (leftBehind >= 0 && !resumed.isEmpty())
            QCOMPARE(resumed, QStringLiteral("P 1 %1").arg(leftBehind));
        const int blocks = int(random.bounded(2));
        if (blocks > 0)
            driver.waitFor(QStringLiteral("P 0 "), blocks);
        QTest::qWait(int(random.bounded(kBlockPaceMs)));
        const Driver::End end = driver.killUnlessDone();
        QVERIFY2(end != Driver::EndedBadly, qPrintable(driver.lines.join('\n')));
        if (end == Driver::Done) {
            finishedEarly = true;
            break;
        }
        ++kills;
        const QStringList targets = targetDir.entryList(QDir::Files);
        QVERIFY2(targets.size() <= 1, qPrintable(targets.join(',')));
        leftBehind = targets.isEmpty() ? 0 : QFileInfo(targetDir.filePath(targets.first())).size();
    }
    qInfo() << "killed" << kills << "times";
    finish(arguments, finishedEarly, dbPath);
    if (QTest::currentTestFailed())
        return;
    const QStringList targets = targetDir.entryList(QDir::Files);
    QCOMPARE(targets.size(), 1);
    QCOMPARE(sha256Of(targetDir.filePath(targets.first())), sourceSum);
    QCOMPARE(registrationsOf(server).size(), 1);
}

QTEST_GUILESS_MAIN(TstUploadCrash)
#include "tst_uploadcrash.moc"
