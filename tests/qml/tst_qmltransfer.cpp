// Qt Quick Test runner for the transfer page (tests/transferpage/): the real
// shell document with the real download manager on a task database made from
// the shipped schema, downloading from the fake server. The session object
// and the models not under test are the recording stand-ins. The tests reach
// the database, the server and the manager through the context object
// "Fixture". Any warning of a QML document while the tests run fails the run.

#include "../downloadfixture.h"
#include "qmltypes.h"
#include "fixturequicktest.h"
#include "shellstandins.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>
#include <cstdio>

// What the QML tests may do to the world around the page.
class Fixture : public QObject
{
    Q_OBJECT
public:
    Fixture()
        : server(QString(), filesDir.path())
        , rig(&server)
    {
    }

    bool start()
    {
        if (!filesDir.isValid() || !server.start() || !rig.start())
            return false;
        QQmlEngine::setObjectOwnership(rig.manager.get(), QQmlEngine::CppOwnership);
        return true;
    }
    dl::Manager *manager() { return rig.manager.get(); }
    void stop() { rig.stop(); }

    // A fresh start for a test: no worker, no record, no row, no fault, the
    // given limit of downloads, nobody's list on show.
    Q_INVOKABLE bool reset(int maxDownloads)
    {
        rig.manager->logout();
        rig.manager->taskInDownloadRunning(false);
        callLog().clear();
        return rig.exec(QStringLiteral("delete from TSK_DOWNLOAD")) && server.reset()
               && server.setState({{"storagePaths", QJsonObject{{dl::kStore, ""}}}})
               && rig.applySettings(1, maxDownloads) && downloadqueue::heldCount() == 0;
    }
    // The user's login: the manager restores its tasks and counts them.
    Q_INVOKABLE void login() { rig.manager->init(); }

    // count rows <prefix><i> with the status, the user's unless user is given;
    // FILESIZE 1000 unless size is given.
    Q_INVOKABLE bool addRows(const QString &prefix, int count, int status, const QString &user = dl::U1,
                             qint64 size = 1000)
    {
        if (!rig.exec(QStringLiteral("begin")))
            return false;
        bool ok = true;
        for (int i = 0; i < count && ok; ++i) {
            const QString id = prefix + QString::number(i);
            const QString created = QStringLiteral("2024-01-01 %1:%2:%3")
                                        .arg(i / 3600 % 24, 2, 10, QLatin1Char('0'))
                                        .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                        .arg(i % 60, 2, 10, QLatin1Char('0'));
            ok = rig.addRow({{"ID", user + "-" + id}, {"TASKID", id}, {"USERID", user}, {"NAME", id},
                             {"STATUS", status}, {"CREATED", created}, {"FINISHED", status == 5 ? created : ""},
                             {"FILESIZE", size}});
        }
        return rig.exec(QStringLiteral("commit")) && ok;
    }
    // One row of the user's, with the columns given (TSK_DOWNLOAD names).
    Q_INVOKABLE bool addRow(const QVariantMap &row) { return rig.addRow(row); }
    // A server task of one stored file of size bytes, waiting unless given.
    Q_INVOKABLE bool addServerTask(const QString &taskId, qint64 size, int status = 0)
    {
        return rig.serve(taskId + ".bin", dl::patternBytes(size, qHash(taskId)))
               && rig.addServerTask(taskId, {dl::storedFile(taskId + ".bin", size, taskId + ".bin")}, taskId,
                                    status);
    }
    // Every byte range of the given file waits (hangs), or is sent slowly
    // (stalls after a first part), until clearFaults().
    Q_INVOKABLE bool hangTransfers() { return server.addFault({{"path", dl::kRangePath}, {"hang", true}}); }
    Q_INVOKABLE bool stallTransfersAfter(int bytes)
    {
        return server.addFault({{"path", dl::kRangePath}, {"stallAfterBytes", bytes}});
    }
    Q_INVOKABLE bool clearFaults() { return server.clearFaults(); }
    Q_INVOKABLE int rangeRequests(const QString &fileName) { return dl::rangeRequestsFor(server, fileName); }

    Q_INVOKABLE int status(const QString &taskId, const QString &user = dl::U1) { return rig.status(taskId, user); }
    Q_INVOKABLE int rowCount(const QString &user = dl::U1)
    {
        return rig.value(QStringLiteral("select count(*) from TSK_DOWNLOAD where USERID=?"), {user}).toInt();
    }
    Q_INVOKABLE int runningTasks() { return rig.manager->getRunningTaskCount(); }
    Q_INVOKABLE int heldRecords() { return downloadqueue::heldCount(); }
    Q_INVOKABLE int workers() { return rig.manager->threadAry.size(); }
    Q_INVOKABLE bool inRunningUi() { return rig.manager->mInRunningUi; }
    Q_INVOKABLE int runningCount() { return int(rig.manager->mRunningCount); }
    Q_INVOKABLE int finishedCount() { return int(rig.manager->mFinishedCount); }
    // A record taken for work that waits in the queue behind the running ones.
    Q_INVOKABLE bool queue(const QString &taskId)
    {
        DOWNLOAD_TASK *task = rig.manager->adoptTask(taskId);
        if (!task)
            return false;
        task->status.storeRelease(1);
        rig.manager->startDownLoadThread(task);
        return downloadqueue::contains(task);
    }

    Q_INVOKABLE bool queueEmpty() { return downloadqueue::isEmpty(); }
    // The manager's signals to the rows, as a worker's report would raise them.
    Q_INVOKABLE void emitStatus(const QString &taskId, int status) { emit rig.manager->statusChanged(taskId, status); }
    Q_INVOKABLE void emitRefresh() { emit rig.manager->refresh(); }
    // Another control of the manager's meanwhile (it reloads the lists).
    Q_INVOKABLE void pause(const QString &taskId) { rig.manager->pauseDownload({taskId}); }
    Q_INVOKABLE void emitPercent(const QString &taskId, const QString &percent, const QString &speed)
    {
        emit rig.manager->percentSign(taskId, QString(), percent, speed);
    }

    // The calls the stand-ins recorded.
    Q_INVOKABLE QStringList calls() { return callLog(); }
    Q_INVOKABLE bool uploadRunningShown() { return uploadModel.uploadRunning; }

    SessionStandIn session;
    ModelStandIn resModel{QStringLiteral("QresModel")};
    ModelStandIn treeModel{QStringLiteral("QTreeModel")};
    ModelStandIn uploadModel{QStringLiteral("QUploadModel")};

private:
    QTemporaryDir filesDir;
    FakeServerProcess server;
    dl::Rig rig;
};

int main(int argc, char **argv)
{
    return runFixtureQuickTest<Fixture>(
        argc, argv, "tst_qmltransfer", QUICK_TEST_SOURCE_DIR, "the transfer page's fixture (fake server, database or manager)",
        [](QQmlContext *context, Fixture &fixture) {
            exposeShellStandIns(context, &fixture.session, {&fixture.resModel, &fixture.treeModel, &fixture.uploadModel});
            context->setContextProperty(QStringLiteral("DownloadManager"), fixture.manager());
        });
}

#include "moc_shellstandins.cpp"
#include "tst_qmltransfer.moc"
