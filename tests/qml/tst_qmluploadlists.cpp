// Qt Quick Test runner for the upload lists of the transfer page
// (tests/uploadpanels/): the real shell document with the real upload
// manager on a task database made from the shipped schema, uploading to the
// fake server. The session object and the models not under test are the
// recording stand-ins. The tests reach the database, the server and the
// manager through the context object "Fixture". Any warning of a QML
// document while the tests run fails the run.

#include "../uploadmanagerfixture.h"
#include "qmltypes.h"
#include "fixturequicktest.h"
#include "shellstandins.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>
#include <cstdio>

using namespace UploadManagerFixture;

class Fixture : public QObject
{
    Q_OBJECT
public:
    bool start()
    {
        if (!files.isValid() || !startSessionServer(server) || !db.isValid())
            return false;
        UploadThread::setIdlePollIntervalForTests(20);
        setSession(1);
        manager = std::make_unique<TestUploadManager>(nullptr);
        QQmlEngine::setObjectOwnership(manager.get(), QQmlEngine::CppOwnership);
        return true;
    }
    void stop()
    {
        if (manager)
            manager->stopAndJoinWorkers(10000);
        manager.reset();
    }

    // A fresh start for a test: no worker, record, row or fault; the user
    // logged in with nothing to upload; nobody's list on show.
    Q_INVOKABLE bool reset()
    {
        const bool joined = manager->stopAndJoinWorkers(10000);
        manager->logout();
        clearQueue();
        manager->taskInUploadRunning(false);
        const bool ok = db.exec(QStringLiteral("delete from TSK_UPLOAD")) && server.reset();
        launcher::maxUploadTaskCount = 12;
        UploadManager::setExchangeOfferedForTests(-1);
        manager->init();
        return joined && ok;
    }
    Q_INVOKABLE void login() { manager->init(); }
    // The exchange lists offered (as on Windows) or not (here); the shell's
    // section follows G.isWindowOs, which the test sets beside it.
    Q_INVOKABLE void offerExchange(bool offered) { UploadManager::setExchangeOfferedForTests(offered ? 1 : 0); }
    Q_INVOKABLE void setCounts(int running, int finished)
    {
        manager->mTotalNeedToUpCount = running;
        manager->mFinishedCount = finished;
    }

    // count rows <prefix><i> of the user's with the status and source; file
    // size 1000 of which uploaded bytes are sent.
    Q_INVOKABLE bool addRows(const QString &prefix, int count, int status, const QString &source = QStringLiteral("Launcher"),
                             qint64 size = 1000, qint64 uploaded = 0)
    {
        if (!db.exec(QStringLiteral("begin")))
            return false;
        bool ok = true;
        for (int i = 0; i < count && ok; ++i) {
            const QString id = prefix + QString::number(i);
            ok = db.exec(QStringLiteral("insert into TSK_UPLOAD(ID,TENANTID,CREATEUSERID,STATUS,FILESIZE,UPLOADEDSIZE,"
                                        "PARENTID,SOURCE,CREATED,FINISHED,RESOURCENAME,FILENAME,FILEPATH,PATH,"
                                        "RELATIVEFOLDER) values(?,?,?,?,?,?,'',?,?,?,?,?,?,?,?)"),
                         {id, kTenant, kUser, status, size, uploaded, source,
                          QStringLiteral("2026-01-01 00:00:%1").arg(i % 60, 2, 10, QLatin1Char('0')),
                          status == 6 ? QStringLiteral("2026-01-02 00:00:00") : QString(), id, id + ".mp4",
                          files.path() + "/" + id + ".mp4", QStringLiteral("\\公共空间\\news"), QString()});
        }
        return db.exec(QStringLiteral("commit")) && ok;
    }
    Q_INVOKABLE bool setColumn(const QString &id, const QString &name, const QVariant &value)
    {
        return db.exec(QStringLiteral("update TSK_UPLOAD set ") + name + QStringLiteral("=? where ID=?"), {value, id});
    }
    Q_INVOKABLE int status(const QString &id) { return statusOf(db, id); }
    Q_INVOKABLE int rowCount()
    {
        return db.rows(QStringLiteral("select count(*) from TSK_UPLOAD")).value(0).value(0).toInt();
    }

    // The manager's signals, as its workers' reports raise them.
    Q_INVOKABLE void emitStatus(const QString &id, int status) { emit manager->statusChanged(id, status); }
    Q_INVOKABLE void emitPercent(const QString &id, const QString &percent, const QString &speed)
    {
        emit manager->percentSign(id, percent, speed);
    }
    Q_INVOKABLE void emitRefresh() { emit manager->refresh(); }
    // Another control of the manager's meanwhile (it reloads the lists shown).
    Q_INVOKABLE void pause(const QString &id) { manager->pauseUpload(id); }
    Q_INVOKABLE void emitCounts(int running, int finished) { emit manager->notifyTaskCount(running, finished); }
    // The main window comes to the front after an upload ended behind it:
    // the manager sends its count notice (no list of uploads on show).
    Q_INVOKABLE void windowFocusedAfterUpload()
    {
        manager->mNeedRefresh = true;
        manager->mainWindowFocused();
    }

    SessionStandIn session;
    ModelStandIn resModel{QStringLiteral("QresModel")};
    ModelStandIn treeModel{QStringLiteral("QTreeModel")};
    std::unique_ptr<TestUploadManager> manager;

private:
    QTemporaryDir files;
    FakeServerProcess server;
    SessionDb db;
};

int main(int argc, char **argv)
{
    return runFixtureQuickTest<Fixture>(
        argc, argv, "tst_qmluploadlists", QUICK_TEST_SOURCE_DIR, "the upload lists' fixture (fake server, database or manager)",
        [](QQmlContext *context, Fixture &fixture) {
            exposeShellStandIns(context, &fixture.session, {&fixture.resModel, &fixture.treeModel});
            context->setContextProperty(QStringLiteral("QUploadModel"), fixture.manager.get());
        });
}

#include "moc_shellstandins.cpp"
#include "tst_qmluploadlists.moc"
