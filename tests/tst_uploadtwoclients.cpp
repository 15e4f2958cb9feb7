// Two real clients on one installation root, as two system users sharing one
// installation and its remembered automatic login run them (each with its own
// home and runtime folder, so the single instance, which holds per user, lets
// both start). The import is stored by the upload manager driver
// (tests/uploadmanagerdriver); the first client resumes and uploads it
// against the fake server; the second starts while those uploads run. In the
// end every stored file is on the server equal to its source and registered
// exactly once, and the second client has said why it did not start.

#include "importcrashfixture.h"
#include "platform/databaselock.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>

using namespace ImportCrashFixture;

#ifndef QUELME_UPLOADMANAGER_DRIVER
#error "QUELME_UPLOADMANAGER_DRIVER must name the upload manager driver program"
#endif

namespace {

const int kFiles = 8;

// A client of the root as the system user whose home is home: its own
// runtime and configuration folders; its console output goes to output.
void startClient(QProcess &client, const TestSupport::InstallRoot &root, const QString &home, const QString &output)
{
    QProcessEnvironment environment = TestSupport::killedProgramEnvironment();
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    for (const char *sub : {"runtime", "config", "data", "cache"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    client.setProgram(root.launcherBinary());
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.setStandardOutputFile(output);
    client.start();
}

QString textOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TstUploadTwoClients : public QObject
{
    Q_OBJECT

private slots:
    void secondClientOnOneDatabase();
};

void TstUploadTwoClients::secondClientOnOneDatabase()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeServerProcess server;
    QVERIFY2(startServer(server), qPrintable(server.errorString()));
    const QString filesDir = dir.filePath(QStringLiteral("import"));
    const QHash<QString, QByteArray> sumOf = writeImport(filesDir, kFiles);
    QVERIFY(!sumOf.isEmpty());
    TestSupport::InstallRoot root;
    QVERIFY(root.isValid());
    QVERIFY(root.writeIni(TestSupport::InstallRoot::minimalIni(server.baseUrl())));
    const QString dbPath = root.databasePath();
    QVERIFY(rememberLogin(dbPath));

    // The import, all in one page, stored by the driver, which is ended as
    // soon as the page is stored.
    {
        QProcess driver;
        driver.setProcessEnvironment(TestSupport::killedProgramEnvironment());
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        driver.start(QStringLiteral(QUELME_UPLOADMANAGER_DRIVER),
                     {"--db", dbPath, "--server", server.baseUrl(), "--tenant", kTenant, "--user", kUser, "--token",
                      kToken, "--files", filesDir, "--per-page", QString::number(kFiles)});
        QVERIFY(driver.waitForStarted(30000));
        QVERIFY2(driver.waitForReadyRead(60000), "the driver said nothing");
        driver.kill();
        QVERIFY(driver.waitForFinished(10000));
    }
    QCOMPARE(storedRows(dbPath).size(), kFiles);

    // The first user's client, until an upload of it runs.
    const QString outputA = dir.filePath(QStringLiteral("client-a.txt"));
    QProcess first;
    startClient(first, root, dir.filePath(QStringLiteral("home-a")), outputA);
    QVERIFY(first.waitForStarted(30000));
    const bool running = QTest::qWaitFor([&] { return uploadRuns(dbPath) || first.state() != QProcess::Running; },
                                         90000);
    QVERIFY2(running && first.state() == QProcess::Running, qPrintable(textOf(outputA).right(4000)));

    // The second user's client while it runs.
    const QString outputB = dir.filePath(QStringLiteral("client-b.txt"));
    QProcess second;
    startClient(second, root, dir.filePath(QStringLiteral("home-b")), outputB);
    QVERIFY(second.waitForStarted(30000));

    const bool done = QTest::qWaitFor([&] { return allRowsDone(dbPath) || first.state() != QProcess::Running; },
                                      180000);
    QVERIFY2(done && first.state() == QProcess::Running, qPrintable(textOf(outputA).right(4000)));
    // The second client has said why it does not start (and waits on its
    // message for the user), or it ran beside the first.
    const bool refused = QTest::qWaitFor(
        [&] { return textOf(outputB).contains(TaskDatabaseLock::inUseMessage()); }, 60000);
    second.kill();
    second.waitForFinished(10000);
    first.kill();
    QVERIFY(first.waitForFinished(10000));
    checkAllUploaded(server, dbPath, sumOf);
    QVERIFY2(refused, qPrintable(textOf(outputB).right(4000)));
}

QTEST_GUILESS_MAIN(TstUploadTwoClients)
#include "tst_uploadtwoclients.moc"
