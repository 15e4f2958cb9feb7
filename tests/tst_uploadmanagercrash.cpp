// An import survives being killed: a driver process (tests/uploadmanagerdriver)
// runs the upload manager on a real task database against the fake server,
// submits an import of three pages and is killed with SIGKILL twenty times at
// random moments while pages are stored, appointed and uploaded; each restart
// resumes the stored rows. After every kill no stored row is gone; at the end
// every stored row is done, every stored file is on the server equal to its
// source and registered exactly once. Pages not stored at the first kill are
// lost with the process (the waiting pages live in memory only).
// tst_uploadclientcrash does the same with the real client program, and
// tst_uploadmanagersharecrash in share mode.

#include "importcrashfixture.h"
#include "testsupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>

using namespace ImportCrashFixture;

#ifndef QUELME_UPLOADMANAGER_DRIVER
#error "QUELME_UPLOADMANAGER_DRIVER must name the upload manager driver program"
#endif

namespace {

const int kKills = 20;
const int kPages = 3;
const int kPerPage = 6;

} // namespace

class TstUploadManagerCrash : public QObject
{
    Q_OBJECT

private slots:
    void importSurvivesKills();
};

void TstUploadManagerCrash::importSurvivesKills()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeServerProcess server;
    QVERIFY2(startServer(server), qPrintable(server.errorString()));
    const QString filesDir = dir.filePath(QStringLiteral("import"));
    const QHash<QString, QByteArray> sumOf = writeImport(filesDir, kPages * kPerPage);
    QVERIFY(!sumOf.isEmpty());
    const QString dbPath = dir.filePath(QStringLiteral("tasks.sqlitedb"));
    QVERIFY(TestSupport::createDatabaseFromSchema(dbPath));
    const QStringList base{"--db", dbPath, "--server", server.baseUrl(), "--tenant", kTenant, "--user", kUser,
                           "--token", kToken};
    QRandomGenerator random;
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo() << "kill moments from seed" << seed;
    random.seed(seed);

    // Loading the driver under the sanitizers takes most of a second, so the
    // next start is loaded while the current one runs; it waits (--wait-go)
    // for a line on its input before it touches the file, and gets it once
    // the current one has ended and the file has been checked. A start meant
    // to be killed never reaches its leak check: it runs as a killed program.
    const auto load = [&](bool toKill, bool first) {
        auto driver = std::make_unique<QProcess>();
        if (toKill)
            driver->setProcessEnvironment(TestSupport::killedProgramEnvironment());
        driver->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments = base;
        arguments << "--wait-go";
        if (first)
            arguments << "--files" << filesDir << "--per-page" << QString::number(kPerPage);
        driver->start(QStringLiteral(QUELME_UPLOADMANAGER_DRIVER), arguments);
        return driver;
    };
    std::unique_ptr<QProcess> next; // loaded, waiting for its line
    bool nextToKill = false;

    QSet<QString> seen; // every row ever stored
    int kills = 0;
    bool finished = false; // a start ended by itself: every stored row is done
    bool done = false; // and a start in the suite's own environment said so
    for (int run = 0; !done && run <= 2 * kKills; ++run) {
        // The start that ends by itself runs with the full check, also when a
        // start meant to be killed ended by itself.
        const bool toKill = kills < kKills && !finished;
        // The chunks wait so that kills land in running uploads; with the
        // kills through, they need not wait any more.
        if (!toKill)
            QVERIFY2(server.clearFaults(), qPrintable(server.errorString()));
        if (next && nextToKill != toKill) {
            // Loaded for a kill that no longer comes: it never went.
            next->kill();
            QVERIFY(next->waitForFinished(10000));
            next.reset();
        }
        const std::unique_ptr<QProcess> driver = next ? std::move(next) : load(toKill, run == 0);
        QVERIFY(driver->waitForStarted(30000));
        driver->write("go\n");
        QVERIFY(driver->waitForBytesWritten(30000));
        // The first page is stored before anything else happens.
        QVERIFY2(driver->waitForReadyRead(60000), "the driver said nothing");
        QByteArray said;
        if (toKill) {
            // The next start, meant to be killed too unless this was the last kill.
            nextToKill = kills + 1 < kKills;
            next = load(nextToKill, false);
            QTest::qWait(int(random.bounded(1500))); // a random moment of the import
            // A driver that is done already ends by itself.
            if (!driverEnded(*driver, &said)) {
                driver->kill();
                QVERIFY(driver->waitForFinished(10000));
                ++kills;
                driverEnded(*driver, &said);
            }
        }
        QVERIFY(driver->state() == QProcess::NotRunning || driver->waitForFinished(240000));
        if (driverEnded(*driver, &said)) {
            finished = true;
            done = !toKill;
            // Not killed, it ends normally: a leak report would abort it.
            if (!toKill)
                QCOMPARE(driver->exitStatus(), QProcess::NormalExit);
            if (driver->exitStatus() == QProcess::NormalExit)
                QCOMPARE(driver->exitCode(), 0);
        }
        checkRowsKept(dbPath, sumOf, &seen, run);
        if (QTest::currentTestFailed())
            return;
        if (run == 0)
            QVERIFY(seen.size() >= kPerPage);
    }
    QVERIFY(done);
    qInfo() << "killed" << kills << "times";
    checkAllUploaded(server, dbPath, sumOf);
}

QTEST_GUILESS_MAIN(TstUploadManagerCrash)
#include "tst_uploadmanagercrash.moc"
