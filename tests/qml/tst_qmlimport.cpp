// Qt Quick Test runner for the import dialog (tests/importdialog/): the real
// shell document with the real upload manager on a task database made from
// the shipped schema, appointing storage at the fake server, and the real
// library model and folder tree models asking the same server for folders,
// folder space, rights, file types and new folder names. The tests reach
// files, database, server and manager through the context object "Fixture".
// Any warning of a QML document while the tests run fails the run.
//
// The session object the documents see stays the recording stand-in: the
// tests hand the dialog the user's settings text and the class tag templates
// as they need them and read back what it saved. The download manager is a
// stand-in too: the dialog never calls it, the shell only lists its (empty)
// tasks.

#include "../uploadmanagerfixture.h"
#include "database/writefaults.h"
#include "qmltypes.h"
#include "fixturequicktest.h"
#include "shellstandins.h"
#include "qresmodel.h"
#include "treeView/assettreemodel.h"
#include "treeView/qtreemodel.h"

#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>
#include <cstdio>

using namespace UploadManagerFixture;

// The session object as the shell binds it to the production library's path
// bar, so that a click in the real tree model sets the library's breadcrumb
// and selected folder as in the program.
class ImportSession : public UploadSession
{
public:
    void bindPathNav(QObject *nav) { pathNav = nav; }
};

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
        // Before the task database opens: the cases of refused writes make
        // SQLite refuse them; unarmed the layer passes everything.
        if (!TaskDbWriteFaults::installForTests())
            return false;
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
        const QString installRoot = media.path() + QStringLiteral("/install");
        if (!QDir().mkpath(installRoot))
            return false;
        tree = std::make_unique<QTreeModel>(&session, nullptr);
        assetTree = std::make_unique<AssetTreeModel>(&session, nullptr);
        resModel = std::make_unique<QresModel>(&session, tree.get(), assetTree.get(), installRoot, nullptr);
        return true;
    }
    void stop()
    {
        resModel.reset();
        assetTree.reset();
        tree.reset();
        manager.reset();
    }

    // A fresh start: no row, no waiting page, nothing recorded, the server's
    // storage appointment answering, every write taken.
    Q_INVOKABLE bool reset()
    {
        TaskDbWriteFaults::takeWritesForTests();
        manager->mTimer.stop();
        manager->mWaitSubmitList.clear();
        manager->mTotalNeedToUpCount = 0;
        callLog().clear();
        window.toasts.clear();
        shellSession.reset();
        shellSession.classTagCategories = QJsonObject();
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
    // A symbolic link at path (below the suite's media folder) to target.
    Q_INVOKABLE bool makeLink(const QString &target, const QString &path) { return QFile::link(target, path); }
    // The toasts the upload manager showed through the session.
    Q_INVOKABLE QStringList managerToasts() { return window.toasts; }
    // From the next write on, the task database's disk is full.
    Q_INVOKABLE bool refuseWrites()
    {
        return TaskDbWriteFaults::refuseWritesForTests(launcher::DB->path(), TaskDbWriteFaults::writeOperations() + 1,
                                                       TaskDbWriteFaults::Refusal::DiskFull);
    }
    Q_INVOKABLE void takeWrites() { TaskDbWriteFaults::takeWritesForTests(); }
    Q_INVOKABLE bool exec(const QString &sql) { return db->exec(sql); }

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
                                                  "TARGETFOLDERID,DOMAINTYPE,PATH,ISVASEPARATE,SCPINID,DOMAINID,FILENAMERULE,RELATIVEFOLDER "
                                                  "from TSK_UPLOAD where FILENAME=?"),
                                   {fileName});
        if (rows.size() != 1)
            return {};
        const QStringList names{"ID", "PARENTID", "RESOURCEID", "RESOURCENAME", "TYPE", "TAGS", "METADATAINFO",
                                "TARGETFOLDERID", "DOMAINTYPE", "PATH", "ISVASEPARATE", "SCPINID", "DOMAINID",
                                "FILENAMERULE", "RELATIVEFOLDER"};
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

    // The session stand-in's answers.
    Q_INVOKABLE QString settings() { return shellSession.settings; }
    Q_INVOKABLE void setSettings(const QString &text) { shellSession.settings = text; }
    Q_INVOKABLE void setClassTags(const QVariantMap &byClass)
    {
        shellSession.classTagCategories = QJsonObject::fromVariantMap(byClass);
    }
    Q_INVOKABLE QStringList calls() { return callLog(); }

    // The server: members of its state replaced, and what it was asked.
    Q_INVOKABLE bool setState(const QVariantMap &parts) { return server.setState(QJsonObject::fromVariantMap(parts)); }
    Q_INVOKABLE QVariantList requestBodies(const QString &path)
    {
        QVariantList out;
        for (const QJsonValue &r : server.requests(path))
            out << bodyOf(r).toVariantMap();
        return out;
    }
    // The paths asked below prefix, in order.
    Q_INVOKABLE QStringList requestPaths(const QString &prefix)
    {
        QStringList out;
        for (const QJsonValue &r : server.requests()) {
            const QString path = r.toObject().value(QLatin1String("path")).toString();
            if (path.startsWith(prefix))
                out << path;
        }
        return out;
    }

    // The production library's tree loaded as after a login, a folder of it
    // expanded as a click on its indicator does; true once the folder is in it.
    Q_INVOKABLE void loadLibraryTree() { tree->loginFinish(); }
    Q_INVOKABLE void expandLibraryFolder(const QString &folderId) { tree->expandItem(tree->folderIdToModelIndex(folderId)); }
    Q_INVOKABLE bool bindLibraryPathBar(QObject *window)
    {
        QObject *nav = findIn(window, QStringLiteral("pathNavObjName"));
        session.bindPathNav(nav);
        return nav != nullptr;
    }
    Q_INVOKABLE void clickLibraryFolder(const QString &folderId) { tree->onTreeViewItemClick(folderId); }
    Q_INVOKABLE bool libraryTreeHolds(const QString &folderId) { return tree->folderIdToModelIndex(folderId).isValid(); }
    Q_INVOKABLE QVariantMap libraryRecord(const QString &folderId)
    {
        return tree->transeQModelIndexToJson(tree->folderIdToModelIndex(folderId)).toVariantMap();
    }

    SessionStandIn shellSession;
    ModelStandIn downloads{QStringLiteral("DownloadManager")};
    std::unique_ptr<TestUploadManager> manager;
    std::unique_ptr<QTreeModel> tree;
    std::unique_ptr<AssetTreeModel> assetTree;
    std::unique_ptr<QresModel> resModel;

private:
    QTemporaryDir media;
    FakeServerProcess server;
    std::unique_ptr<SessionDb> db;
    ToastWindow window;
    RefreshRecorder toolBar;
    ImportSession session;
};

int main(int argc, char **argv)
{
    qputenv("LANG", "C.UTF-8");
    return runFixtureQuickTest<Fixture>(
        argc, argv, "tst_qmlimport", QUICK_TEST_SOURCE_DIR, "the import dialog's fixture (fake server, database or manager)",
        [](QQmlContext *context, Fixture &fixture) {
            exposeShellStandIns(context, &fixture.shellSession, {&fixture.downloads});
            for (QObject *o : {static_cast<QObject *>(fixture.manager.get()), static_cast<QObject *>(fixture.tree.get()),
                               static_cast<QObject *>(fixture.assetTree.get()),
                               static_cast<QObject *>(fixture.resModel.get())})
                QQmlEngine::setObjectOwnership(o, QQmlEngine::CppOwnership);
            context->setContextProperty(QStringLiteral("QUploadModel"), fixture.manager.get());
            context->setContextProperty(QStringLiteral("QresModel"), fixture.resModel.get());
            context->setContextProperty(QStringLiteral("QTreeModel"), fixture.tree.get());
            context->setContextProperty(QStringLiteral("AssetTreeModel"), fixture.assetTree.get());
        });
}

#include "moc_shellstandins.cpp"
#include "tst_qmlimport.moc"
