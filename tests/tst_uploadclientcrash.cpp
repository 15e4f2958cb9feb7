// An import survives kills of the real client: the import (three pages) is
// stored by the upload manager driver (tests/uploadmanagerdriver), killed
// while its pages are stored, since the client has no import dialog of its
// own yet; then the client program of a temporary installation root logs in
// by its remembered automatic login against the fake server, resumes the
// stored rows, asks their destinations and uploads them, and is killed with
// SIGKILL ten times at random moments once its upload manager has started
// and an upload runs.
// After every kill no stored row is gone; the last start runs until every
// row is done, and every stored file is then on the server equal to its
// source and registered exactly once.

#include "importcrashfixture.h"
#include "testsupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace ImportCrashFixture;

#ifndef QUELME_UPLOADMANAGER_DRIVER
#error "QUELME_UPLOADMANAGER_DRIVER must name the upload manager driver program"
#endif

namespace {

const int kClientKills = 10;
const int kPages = 3;
const int kClientPerPage = 3;

// The stored rows and their statuses, for a failure's message.
QByteArray describeRows(const QString &dbPath)
{
    const QHash<QString, int> rows = storedRows(dbPath);
    QStringList out;
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it)
        out << QStringLiteral("%1:%2").arg(it.key()).arg(it.value());
    out.sort();
    return out.join(QLatin1Char(' ')).toUtf8();
}

} // namespace

class TstUploadClientCrash : public QObject
{
    Q_OBJECT

private slots:
    void importSurvivesClientKills();
};

void TstUploadClientCrash::importSurvivesClientKills()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeServerProcess server;
    QVERIFY2(startServer(server), qPrintable(server.errorString()));
    const QString filesDir = dir.filePath(QStringLiteral("import"));
    const QHash<QString, QByteArray> sumOf = writeImport(filesDir, kPages * kClientPerPage);
    QVERIFY(!sumOf.isEmpty());

    // An installation root whose client logs in by itself as the import's
    // user (a remembered automatic login) with two uploads at a time; the
    // upload token comes from the server.
    TestSupport::InstallRoot root;
    QVERIFY(root.isValid());
    QVERIFY(root.writeIni(TestSupport::InstallRoot::minimalIni(server.baseUrl())));
    const QString dbPath = root.databasePath();
    QVERIFY(rememberLogin(dbPath));

    QRandomGenerator random;
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo() << "kill moments from seed" << seed;
    random.seed(seed);
    QSet<QString> seen;

    // The import, stored page by page by the driver and killed on the way
    // (the client has no import dialog of its own yet).
    {
        QProcess driver;
        driver.setProcessEnvironment(TestSupport::killedProgramEnvironment());
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        driver.start(QStringLiteral(QUELME_UPLOADMANAGER_DRIVER),
                     {"--db", dbPath, "--server", server.baseUrl(), "--tenant", kTenant, "--user", kUser, "--token",
                      kToken, "--files", filesDir, "--per-page", QString::number(kClientPerPage)});
        QVERIFY(driver.waitForStarted(30000));
        QVERIFY2(driver.waitForReadyRead(60000), "the driver said nothing");
        QTest::qWait(int(random.bounded(1500)));
        driver.kill();
        QVERIFY(driver.waitForFinished(10000));
        checkRowsKept(dbPath, sumOf, &seen, 0);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(seen.size() >= kClientPerPage);
    }

    // The real client, killed at random moments once its upload manager has
    // started; the last start runs until every stored row is done.
    const QString started = QStringLiteral("init batchUpdate upCount:");
    int killsInWork = 0; // kills while a row was being uploaded or registered
    for (int run = 1; run <= kClientKills + 1; ++run) {
        QProcess client;
        client.setProgram(root.launcherBinary());
        // Qt Quick draws the main window in software here. Every start ends
        // with a kill, the last one too.
        QProcessEnvironment environment = TestSupport::killedProgramEnvironment();
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        client.setProcessEnvironment(environment);
        // Its console output (the log file has the same) goes to a file,
        // shown when the client ends by itself.
        const QString output = dir.filePath(QStringLiteral("client-%1.txt").arg(run));
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.setStandardOutputFile(output);
        client.start();
        QVERIFY(client.waitForStarted(30000));
        auto ended = [&client, &output] {
            if (client.state() == QProcess::Running)
                return false;
            QFile text(output);
            text.open(QIODevice::ReadOnly);
            qWarning().noquote() << "the client ended by itself:" << text.readAll().right(4000);
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(root.readLogs().count(started) >= run || client.state() == QProcess::NotRunning,
                                 60000);
        QVERIFY(!ended());
        if (run <= kClientKills) {
            // Once a row is uploaded (or none is left), a random moment.
            // Judged once: an upload that runs at one look may have ended at
            // the next, with the following row not started yet.
            const bool moved = QTest::qWaitFor(
                [&] { return uploadRuns(dbPath) || allRowsDone(dbPath) || client.state() != QProcess::Running; },
                60000);
            QVERIFY2(moved, describeRows(dbPath).constData());
            QTest::qWait(int(random.bounded(1500)));
            if (uploadRuns(dbPath))
                ++killsInWork;
        } else {
            QTRY_VERIFY2_WITH_TIMEOUT(allRowsDone(dbPath) || client.state() == QProcess::NotRunning,
                                      describeRows(dbPath).constData(), 180000);
        }
        QVERIFY(!ended());
        client.kill();
        QVERIFY(client.waitForFinished(10000));
        checkRowsKept(dbPath, sumOf, &seen, run);
        if (QTest::currentTestFailed())
            return;
    }
    qInfo() << killsInWork << "of" << kClientKills << "kills while an upload ran";
    checkAllUploaded(server, dbPath, sumOf);
}

QTEST_GUILESS_MAIN(TstUploadClientCrash)
#include "tst_uploadclientcrash.moc"
