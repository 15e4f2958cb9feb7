// Qt Quick Test runner for the import dialog (tests/importdialog/): the real
// shell document with the real upload manager on a task database made from
// the shipped schema, appointing storage at the fake server. The session
// object and the library and tree models are the recording stand-ins. The
// tests reach files, database, server and manager through the context object
// "Fixture". Any warning of a QML document while the tests run fails the run.

#include "../uploadmanagerfixture.h"
#include "qmltypes.h"
#include "fixturequicktest.h"
#include "shellstandins.h"

#include <QFile>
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
        if (!media.isValid() || !startSessionServer(server))
            return false;
        UploadThread::setIdlePollIntervalForTests(20);
        BaseSlotsClass::setUploadRefreshDelayForTests(1);
        db = std::make_unique<SessionDb>();
        if (!db->isValid())
            return false;
        // Without an upload token appointed tasks wait: the suite looks at
        // what was submitted, not at the transfers.
        setSession(1, QString());
        launcher::maxUploadTaskCount = 12;
        session.attach(&window, &toolBar);
        BaseSlotsClass::setActiveWindowForTests(1);
        manager = std::make_unique<TestUploadManager>(&session);
        manager->init();
        QQmlEngine::setObjectOwnership(manager.get(), QQmlEngine::CppOwnership);
        return true;
    }
    void stop() { manager.reset(); }

    // A fresh start: no row, no waiting page, nothing recorded, the server's
    // storage appointment answering.
    Q_INVOKABLE bool reset()
    {
        manager->mTimer.stop();
        manager->mWaitSubmitList.clear();
        manager->mTotalNeedToUpCount = 0;
        callLog().clear();
        window.toasts.clear();
        shellSession.reset();
        shellSession.classTagCategories = QJsonObject();
        resModel.folderTrees = QJsonObject();
        treeModel.groupDomainIds = QJsonObject();
        resModel.sameName.clear();
        resModel.refusedExtensions.clear();
        resModel.canOperate = true;
        return db->exec(QStringLiteral("delete from TSK_UPLOAD")) && server.reset()
               && server.setState({{"appointment", defaultAppointment()}});
    }

    // Files of a few bytes each in the folder dir below the suite's media
    // folder; gives the folder's path.
    Q_INVOKABLE QString makeFiles(const QString &dir, const QStringList &names)
    {
        const QString folder = media.path() + QLatin1Char('/') + dir;
        for (const QString &name : names) {
            const QString path = folder + QLatin1Char('/') + name;
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(name.toUtf8()) < 0)
                return QString();
        }
        return folder;
    }
    Q_INVOKABLE QString fileUrl(const QString &path) { return QUrl::fromLocalFile(path).toString(); }

    // Pages that wait for the submit loop are stored now.
    Q_INVOKABLE int flushWaitingPages()
    {
        int rounds = 0;
        while (manager->mTimer.isActive() && rounds < 100) {
            manager->loopWaitSubmitTask();
            ++rounds;
        }
        return manager->mWaitSubmitList.size();
    }
    Q_INVOKABLE QVariantList waitingPages()
    {
        QVariantList out;
        for (const QJsonObject &page : manager->mWaitSubmitList)
            out << page.toVariantMap();
        return out;
    }
    Q_INVOKABLE int rowCount(const QString &where = QString())
    {
        const QString sql = QStringLiteral("select count(*) from TSK_UPLOAD")
                            + (where.isEmpty() ? QString() : QStringLiteral(" where ") + where);
        const auto rows = db->rows(sql);
        return rows.isEmpty() ? -1 : rows.first().first().toInt();
    }
    // The stored row of the file name: its columns by name.
    Q_INVOKABLE QVariantMap row(const QString &fileName)
    {
        const auto rows = db->rows(QStringLiteral("select ID,PARENTID,RESOURCEID,RESOURCENAME,TYPE,TAGS,METADATAINFO,"
                                                  "TARGETFOLDERID,DOMAINTYPE,PATH,ISVASEPARATE,SCPINID,DOMAINID,FILENAMERULE "
                                                  "from TSK_UPLOAD where FILENAME=?"),
                                   {fileName});
        if (rows.size() != 1)
            return {};
        const QStringList names{"ID", "PARENTID", "RESOURCEID", "RESOURCENAME", "TYPE", "TAGS", "METADATAINFO",
                                "TARGETFOLDERID", "DOMAINTYPE", "PATH", "ISVASEPARATE", "SCPINID", "DOMAINID",
                                "FILENAMERULE"};
        QVariantMap out;
        for (int i = 0; i < names.size(); ++i)
            out.insert(names.at(i), rows.first().value(i));
        return out;
    }
    Q_INVOKABLE int appointments() { return server.requests(QStringLiteral("/mox/api/app/appoinment")).size(); }
    Q_INVOKABLE QVariantList appointmentBodies()
    {
        QVariantList out;
        for (const QJsonValue &r : server.requests(QStringLiteral("/mox/api/app/appoinment")))
            out << bodyOf(r).toVariantMap();
        return out;
    }
    Q_INVOKABLE qint64 totalToUpload() { return manager->mTotalNeedToUpCount; }

    // The stand-ins' answers.
    Q_INVOKABLE QString settings() { return shellSession.settings; }
    Q_INVOKABLE void setSettings(const QString &text) { shellSession.settings = text; }
    Q_INVOKABLE void setClassTags(const QVariantMap &byClass)
    {
        shellSession.classTagCategories = QJsonObject::fromVariantMap(byClass);
    }
    Q_INVOKABLE void setFolderTrees(const QVariantMap &byParent)
    {
        resModel.folderTrees = QJsonObject::fromVariantMap(byParent);
    }
    Q_INVOKABLE void setGroupDomainIds(const QVariantMap &ids) { treeModel.groupDomainIds = QJsonObject::fromVariantMap(ids); }
    Q_INVOKABLE void setSameName(const QString &name) { resModel.sameName = name; }
    Q_INVOKABLE void setRefusedExtensions(const QStringList &exts) { resModel.refusedExtensions = exts; }
    Q_INVOKABLE void emitCreateFolderRet() { emit resModel.createFolderRetSig(QJsonObject{{"success", true}}); }
    Q_INVOKABLE QStringList calls() { return callLog(); }

    SessionStandIn shellSession;
    ModelStandIn resModel{QStringLiteral("QresModel")};
    ModelStandIn treeModel{QStringLiteral("QTreeModel")};
    ModelStandIn downloads{QStringLiteral("DownloadManager")};
    std::unique_ptr<TestUploadManager> manager;

private:
    QTemporaryDir media;
    FakeServerProcess server;
    std::unique_ptr<SessionDb> db;
    ToastWindow window;
    RefreshRecorder toolBar;
    UploadSession session;
};

int main(int argc, char **argv)
{
    qputenv("LANG", "C.UTF-8");
    return runFixtureQuickTest<Fixture>(
        argc, argv, "tst_qmlimport", QUICK_TEST_SOURCE_DIR, "the import dialog's fixture (fake server, database or manager)",
        [](QQmlContext *context, Fixture &fixture) {
            exposeShellStandIns(context, &fixture.shellSession,
                                {&fixture.resModel, &fixture.treeModel, &fixture.downloads});
            context->setContextProperty(QStringLiteral("QUploadModel"), fixture.manager.get());
        });
}

#include "moc_shellstandins.cpp"
#include "tst_qmlimport.moc"
