// An import survives being killed: a driver process (tests/uploadmanagerdriver)
// runs the upload manager on a real task database against the fake server,
// submits an import of three pages and is killed with SIGKILL twenty times at
// random moments while pages are stored, appointed and uploaded; each restart
// resumes the stored rows. After every kill no stored row is gone; at the end
// every stored row is done, every stored file is on the server equal to its
// source and registered exactly once. Pages not stored at the first kill are
// lost with the process (the waiting pages live in memory only).

#include "fakeserverprocess.h"
#include "testsupport.h"
#include "uploadfixture.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace UploadFixture;

#ifndef QUELME_UPLOADMANAGER_DRIVER
#error "QUELME_UPLOADMANAGER_DRIVER must name the upload manager driver program"
#endif

namespace {

const int kKills = 20;
const int kPages = 3;
const int kPerPage = 6;
const int kChunkDelayMs = 1000;

// The rows of the file: id -> status, read through a connection of its own.
QHash<QString, int> storedRows(const QString &dbPath)
{
    QHash<QString, int> rows;
    const QString name = QStringLiteral("crash-check");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dbPath);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("select ID, STATUS from TSK_UPLOAD"));
            while (q.next())
                rows.insert(q.value(0).toString(), q.value(1).toInt());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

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
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.setState({{"appointment", QJsonObject{{"isOss", false}, {"path", "/production/upload"},
                                                          {"relativePath", "upload/2024"}, {"storageType", 1},
                                                          {"uncPath", "\\\\nas01\\production"}}}}));
    // Each chunk waits a while, so that kills land in running uploads.
    QVERIFY(server.addFault({{"path", "/plupload/plupload/upload2"}, {"delayMs", kChunkDelayMs}}));
    const QString filesDir = dir.filePath(QStringLiteral("import"));
    QVERIFY(QDir().mkpath(filesDir));
    QHash<QString, QByteArray> sumOf; // task id -> sha256 of its source
    for (int i = 0; i < kPages * kPerPage; ++i) {
        const QString name = QStringLiteral("clip%1").arg(i, 2, 10, QLatin1Char('0'));
        const QString path = filesDir + QLatin1Char('/') + name + QStringLiteral(".mp4");
        QVERIFY(writeFile(path, 11 * MiB + i * 1000, 7 + i)); // three chunks
        sumOf.insert(QStringLiteral("t-") + name, sha256Of(path));
    }
    const QString dbPath = dir.filePath(QStringLiteral("tasks.sqlitedb"));
    QVERIFY(TestSupport::createDatabaseFromSchema(dbPath));
    const QStringList base{"--db", dbPath, "--server", server.baseUrl(), "--tenant", kTenant, "--user", kUser,
                           "--token", kToken};
    QRandomGenerator random;
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo() << "kill moments from seed" << seed;
    random.seed(seed);

    QSet<QString> seen; // every row ever stored
    int kills = 0;
    bool done = false;
    for (int run = 0; !done && run <= 2 * kKills; ++run) {
        QProcess driver;
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments = base;
        if (run == 0)
            arguments << "--files" << filesDir << "--per-page" << QString::number(kPerPage);
        driver.start(QStringLiteral(QUELME_UPLOADMANAGER_DRIVER), arguments);
        QVERIFY(driver.waitForStarted(30000));
        // The first page is stored before anything else happens.
        QVERIFY2(driver.waitForReadyRead(60000), "the driver said nothing");
        QByteArray said;
        auto ended = [&said, &driver] {
            said += driver.readAllStandardOutput();
            return said.contains("\nE\n") || said.startsWith("E\n");
        };
        if (kills < kKills) {
            QTest::qWait(int(random.bounded(1500))); // a random moment of the import
            // A driver that is done already ends by itself.
            if (!ended()) {
                driver.kill();
                QVERIFY(driver.waitForFinished(10000));
                ++kills;
                ended();
            }
        }
        QVERIFY(driver.state() == QProcess::NotRunning || driver.waitForFinished(240000));
        if (ended()) {
            done = true;
            if (driver.exitStatus() == QProcess::NormalExit)
                QCOMPARE(driver.exitCode(), 0);
        }
        const QHash<QString, int> rows = storedRows(dbPath);
        for (const QString &id : qAsConst(seen))
            QVERIFY2(rows.contains(id), qPrintable(QStringLiteral("row %1 lost at run %2").arg(id).arg(run)));
        for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
            QVERIFY2(sumOf.contains(it.key()), qPrintable(it.key()));
            seen.insert(it.key());
        }
        if (run == 0)
            QVERIFY(seen.size() >= kPerPage);
    }
    QVERIFY(done);
    qInfo() << "killed" << kills << "times";

    const QHash<QString, int> rows = storedRows(dbPath);
    qInfo() << rows.size() << "of" << sumOf.size() << "rows stored before the first kill";
    QJsonArray registered = registrationsOf(server);
    QHash<QString, int> registrations;
    for (const QJsonValue &r : qAsConst(registered))
        ++registrations[r.toObject().value("id").toString()];
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        QCOMPARE(it.value(), int(UPLOAD_STATUS_SUCCESS));
        QCOMPARE(registrations.value(QStringLiteral("res-") + it.key()), 1);
        QCOMPARE(sha256Of(uploadRecordOf(server, it.key()).value("dataPath").toString()), sumOf.value(it.key()));
    }
    QCOMPARE(registrations.size(), rows.size());
}

QTEST_GUILESS_MAIN(TstUploadManagerCrash)
#include "tst_uploadmanagercrash.moc"
