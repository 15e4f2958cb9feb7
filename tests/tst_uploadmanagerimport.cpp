// Imports of several pages through the upload manager end to end, against
// the fake resource server over real HTTP with a real task database file and
// real upload workers: every file uploaded whole and registered once, and
// later pages appointed while the first page's tasks finish.

#include "uploadmanagerfixture.h"

#include <QtTest>

using namespace UploadManagerFixture;

namespace {

const char *const kAppointment = "/mox/api/app/appoinment";
const char *const kResourceGet = "/resourcemanagerservice/api/resource/get";

} // namespace

class TstUploadManagerImport : public QObject, public ManagerRig
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void importEndToEnd();
    void latePagesAppointedWhileTasksFinish();

private:
    FakeServerProcess server;
};

void TstUploadManagerImport::initTestCase()
{
    startManagerSuite(server);
}

void TstUploadManagerImport::init()
{
    startManagerTest(server);
}

void TstUploadManagerImport::cleanup()
{
    endManagerTest();
}

void TstUploadManagerImport::importEndToEnd()
{
    manager->init();
    session->updateCurrentTab(0);
    session->recordCurrentNavPath(QStringLiteral("abc\\news"));
    QList<QJsonArray> pages{QJsonArray()};
    QHash<QString, QString> sourceOf;
    int topLevel = 0;
    int files = 0;
    for (int i = 0; files < 60; ++i) {
        QJsonObject it = item(file(QStringLiteral("e%1.mp4").arg(i), 2000 + i, i));
        sourceOf.insert(it.value("id").toString(), it.value("filePath").toString());
        ++topLevel;
        ++files;
        if (i == 4 || i == 30) {
            const QString id = it.value("id").toString();
            it.insert("isVASeparate", true);
            QJsonArray kids;
            for (int k = 0; k < 2; ++k) {
                const QJsonObject kid = item(file(QStringLiteral("e%1_%2.wav").arg(i).arg(k), 1500 + k, 100 + i), id, true);
                sourceOf.insert(kid.value("id").toString(), kid.value("filePath").toString());
                kids.append(kid);
                ++files;
            }
            it.insert("children", kids);
        }
        if (pages.last().size() == 25)
            pages << QJsonArray();
        pages.last().append(it);
    }
    manager->submitUploadTask(page(pages.first(), topLevel));
    for (int p = 1; p < pages.size(); ++p)
        manager->submitUploadTaskToWait(page(pages.at(p), topLevel));
    while (manager->mTimer.isActive())
        manager->loopWaitSubmitTask();
    QCOMPARE(db->rows("select count(*) from TSK_UPLOAD").first().first().toInt(), files);
    QTRY_COMPARE_WITH_TIMEOUT(db->rows("select count(*) from TSK_UPLOAD where STATUS=6").first().first().toInt(),
                              files, 120000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty(), 15000);
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(0));
    QCOMPARE(manager->mFinishedCount, qint64(topLevel));
    QCOMPARE(registrationsOf(server).size(), topLevel);
    for (auto it = sourceOf.constBegin(); it != sourceOf.constEnd(); ++it)
        QCOMPARE(sha256Of(uploadRecordOf(server, it.key()).value("dataPath").toString()), sha256Of(it.value()));
    QTRY_VERIFY_WITH_TIMEOUT(toolBar->refreshes > 0, 15000);
}

// Later pages of an import are stored and appointed while the first page's
// tasks finish, and every appointment after the first answers slowly: the
// finishing tasks look for waiting rows and find rows whose page appointment
// is still on its way. Each task still runs once: one resource check, one
// registration, one ingest message, one count down, and no appointment but
// the three pages' own.
void TstUploadManagerImport::latePagesAppointedWhileTasksFinish()
{
    IngestListener listener;
    QVERIFY(listener.listen());
    UploadManager::setIngestPortForTests(listener.port());
    QVERIFY(server.addFault({{"path", kAppointment}, {"skip", 1}, {"delayMs", 1500}}));
    // The ingest tool's tasks count where its lists are offered.
    UploadManager::setExchangeOfferedForTests(1);
    manager->init();
    QList<QJsonArray> pages{QJsonArray(), QJsonArray(), QJsonArray()};
    for (int i = 0; i < 60; ++i) {
        const int p = i < 25 ? 0 : i < 50 ? 1 : 2;
        // Later pages hold the smaller files: a finishing task picks their
        // rows first.
        QJsonObject it = item(file(QStringLiteral("late%1.mp4").arg(i), p == 0 ? 4000 + i : 2000 - i, quint32(i)));
        it.insert("source", "Import");
        pages[p].append(it);
    }
    auto finished = [this] {
        return db->rows("select count(*) from TSK_UPLOAD where STATUS=6").first().first().toInt();
    };
    QSignalSpy counts(manager.get(), &UploadManager::notifyTaskCount);
    manager->submitUploadTask(page(pages.at(0), 60));
    // The test drives the submit loop.
    manager->mTimer.stop();
    manager->submitUploadTaskToWait(page(pages.at(1), 60));
    manager->submitUploadTaskToWait(page(pages.at(2), 60));
    QTRY_VERIFY_WITH_TIMEOUT(finished() >= 3, 30000);
    manager->loopWaitSubmitTask();
    QTRY_VERIFY_WITH_TIMEOUT(finished() >= 10, 30000);
    manager->loopWaitSubmitTask();
    manager->loopWaitSubmitTask();
    QVERIFY(!launcher::DB->inBatchPeriod());
    QTRY_COMPARE_WITH_TIMEOUT(finished(), 60, 120000);
    // Every answer has arrived and been handled; then whatever it started has
    // ended.
    QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->mTaskList.isEmpty() && queueLength() == 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(listener.closed, 60, 15000);

    QCOMPARE(server.requests(kAppointment).size(), 3);
    QCOMPARE(server.requests(kResourceGet).size(), 60);
    const QJsonArray registered = registrationsOf(server);
    QCOMPARE(registered.size(), 60);
    QSet<QString> resources;
    for (const QJsonValue &r : registered)
        resources.insert(r.toObject().value("id").toString());
    QCOMPARE(resources.size(), 60);
    QSet<QByteArray> ingested;
    for (const QByteArray &m : qAsConst(listener.messages)) {
        QVERIFY(m.contains("\"status\": 6"));
        ingested.insert(m);
    }
    QCOMPARE(ingested.size(), 60);
    QCOMPARE(manager->mFinishedCount, qint64(60));
    QCOMPARE(manager->mTotalNeedToUpCount, qint64(0));
    QCOMPARE(qint64(launcher::DB->loadUploadTaskTotalCountByStatus(kTenant, kUser, "1,2,3")),
             manager->mTotalNeedToUpCount);
    QVERIFY(!counts.isEmpty());
    for (const auto &signal : counts)
        QVERIFY2(signal.at(0).toLongLong() >= 0, qPrintable(signal.at(0).toString()));
}

QTEST_MAIN(TstUploadManagerImport)
#include "tst_uploadmanagerimport.moc"
