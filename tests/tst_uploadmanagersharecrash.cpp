// An import in share mode survives being killed: the upload manager driver
// (tests/uploadmanagerdriver) copies an import into a share directory of the
// test (--mode 0 --share-root DIR) and is killed with SIGKILL while copies are
// half done. tst_uploadmanagercrash kills the import in chunked uploads.

#include "importcrashfixture.h"
#include "testsupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace ImportCrashFixture;

#ifndef QUELME_UPLOADMANAGER_DRIVER
#error "QUELME_UPLOADMANAGER_DRIVER must name the upload manager driver program"
#endif

namespace {

const int kShareKills = 5;
const int kShareFiles = 6;
const int kBlockPaceMs = 100;

struct ShareRow
{
    QString sourceName;
    QString filePath;
};

// id -> the copy's name and the source, through a connection of its own.
QHash<QString, ShareRow> shareRows(const QString &dbPath)
{
    QHash<QString, ShareRow> rows;
    const QString name = QStringLiteral("share-check");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dbPath);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("select ID, SOURCENAME, FILEPATH from TSK_UPLOAD"));
            while (q.next())
                rows.insert(q.value(0).toString(), {q.value(1).toString(), q.value(2).toString()});
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// The files of the share that no row names.
QStringList unnamedShareFiles(const QString &shareDir, const QString &dbPath)
{
    QSet<QString> named;
    const QHash<QString, ShareRow> rows = shareRows(dbPath);
    for (const ShareRow &row : rows) {
        if (!row.sourceName.isEmpty())
            named.insert(row.sourceName + QStringLiteral(".mp4"));
    }
    QStringList unnamed;
    for (const QString &file : QDir(shareDir).entryList(QDir::Files)) {
        if (!named.contains(file))
            unnamed << file;
    }
    return unnamed;
}

} // namespace

class TstUploadManagerShareCrash : public QObject
{
    Q_OBJECT

private slots:
    void shareImportSurvivesKills();
};

// In work mode 0 the files are copied into the share. The first
// kill lands while a copy is half done, and that copy's source is rewritten
// before the restart; then a few kills at random moments. After every kill
// the share holds no file that no row names; at the end each row's copy
// equals its source as it is then (the rewritten one too), and nothing else
// is in the share.
void TstUploadManagerShareCrash::shareImportSurvivesKills()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeServerProcess server;
    QVERIFY2(startServer(server), qPrintable(server.errorString()));
    const QString shareRoot = dir.filePath(QStringLiteral("volumes"));
    // The appointment's "\\nas01\production" below the share root.
    const QString shareDir = shareRoot + QStringLiteral("/production");
    QVERIFY(QDir().mkpath(shareDir));
    QVERIFY(server.setState({{"shareMountRoot", shareRoot}}));
    const QString filesDir = dir.filePath(QStringLiteral("import"));
    QHash<QString, QByteArray> sumOf = writeImport(filesDir, kShareFiles);
    QVERIFY(!sumOf.isEmpty());
    const QString dbPath = dir.filePath(QStringLiteral("tasks.sqlitedb"));
    QVERIFY(TestSupport::createDatabaseFromSchema(dbPath));
    const QStringList base{"--db", dbPath, "--server", server.baseUrl(), "--tenant", kTenant, "--user", kUser,
                           "--token", kToken, "--mode", "0", "--share-root", shareRoot,
                           "--copy-pace-ms", QString::number(kBlockPaceMs)};
    QRandomGenerator random;
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo() << "kill moments from seed" << seed;
    random.seed(seed);

    int kills = 0;
    bool finished = false; // a start ended by itself: every stored row is done
    bool done = false; // and a start in the suite's own environment said so
    bool rewritten = false;
    for (int run = 0; !done && run <= 2 * kShareKills; ++run) {
        // A start meant to be killed never reaches its leak check: it runs as
        // a killed program. The start that ends by itself runs with the full
        // check, also when a start meant to be killed ended by itself.
        const bool toKill = (run == 0 || kills < kShareKills) && !finished;
        QProcess driver;
        if (toKill)
            driver.setProcessEnvironment(TestSupport::killedProgramEnvironment());
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments = base;
        if (run == 0)
            arguments << "--files" << filesDir << "--per-page" << QString::number(kShareFiles);
        driver.start(QStringLiteral(QUELME_UPLOADMANAGER_DRIVER), arguments);
        QVERIFY(driver.waitForStarted(30000));
        QVERIFY2(driver.waitForReadyRead(60000), "the driver said nothing");
        QByteArray said;
        QString halfDone; // the id of a copy half done at the first kill
        if (run == 0) {
            QElapsedTimer clock;
            clock.start();
            while (halfDone.isEmpty() && clock.elapsed() < 60000 && !driverEnded(driver, &said)) {
                const QHash<QString, ShareRow> rows = shareRows(dbPath);
                for (auto it = rows.constBegin(); it != rows.constEnd() && halfDone.isEmpty(); ++it) {
                    const QFileInfo copy(shareDir + QLatin1Char('/') + it->sourceName + QStringLiteral(".mp4"));
                    if (!it->sourceName.isEmpty() && copy.isFile() && copy.size() > 0
                        && copy.size() < QFileInfo(it->filePath).size())
                        halfDone = it.key();
                }
                if (halfDone.isEmpty())
                    driver.waitForReadyRead(5);
            }
            QVERIFY2(!halfDone.isEmpty(), "no copy was seen half done");
        } else if (toKill) {
            QTest::qWait(int(random.bounded(1500)));
        }
        if (toKill && !driverEnded(driver, &said)) {
            driver.kill();
            QVERIFY(driver.waitForFinished(10000));
            ++kills;
            driverEnded(driver, &said);
        }
        if (!halfDone.isEmpty()) {
            // Rewritten while the client is down: other bytes, a later time.
            const QString path = shareRows(dbPath).value(halfDone).filePath;
            const QFileInfo before(path);
            QVERIFY(writeFile(path, before.size(), 99));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(before.lastModified().addSecs(60), QFileDevice::FileModificationTime));
            sumOf.insert(halfDone, sha256Of(path));
            rewritten = true;
        }
        QVERIFY(driver.state() == QProcess::NotRunning || driver.waitForFinished(240000));
        if (driverEnded(driver, &said)) {
            finished = true;
            done = !toKill;
            // Not killed, it ends normally: a leak report would abort it.
            if (!toKill)
                QCOMPARE(driver.exitStatus(), QProcess::NormalExit);
            if (driver.exitStatus() == QProcess::NormalExit)
                QCOMPARE(driver.exitCode(), 0);
        }
        const QStringList unnamed = unnamedShareFiles(shareDir, dbPath);
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("after run %1: ").arg(run) + unnamed.join(',')));
    }
    QVERIFY(done);
    QVERIFY(rewritten);
    qInfo() << "killed" << kills << "times";

    const QHash<QString, int> statuses = storedRows(dbPath);
    const QHash<QString, ShareRow> rows = shareRows(dbPath);
    QCOMPARE(rows.size(), kShareFiles);
    QHash<QString, int> registrations;
    for (const QJsonValue &r : registrationsOf(server))
        ++registrations[r.toObject().value("id").toString()];
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        QCOMPARE(statuses.value(it.key()), int(UPLOAD_STATUS_SUCCESS));
        QCOMPARE(registrations.value(QStringLiteral("res-") + it.key()), 1);
        QCOMPARE(sha256Of(shareDir + QLatin1Char('/') + it->sourceName + QStringLiteral(".mp4")), sumOf.value(it.key()));
    }
    QCOMPARE(QDir(shareDir).entryList(QDir::Files).size(), kShareFiles);
}

QTEST_GUILESS_MAIN(TstUploadManagerShareCrash)
#include "tst_uploadmanagersharecrash.moc"
