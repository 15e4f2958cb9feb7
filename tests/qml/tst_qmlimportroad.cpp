// Qt Quick Test runner for an import as a user makes it (tests/importroad/):
// the real shell document with the real session object, library and tree
// models and upload manager, whose workers send a card's folder of media made
// by ffmpeg to the fake server over HTTP, where the tests then look for every
// file and every resource registration. The tests reach the files, the task
// database and the server's state through the context object "Fixture". Any
// warning of a QML document while the tests run fails the run.

#include "../uploadmanagerfixture.h"
#include "baseslotsclass.h"
#include "download/downloadmanager.h"
#include "fixturequicktest.h"
#include "qmltypes.h"
#include "qresmodel.h"
#include "treeView/qtreemodel.h"
#include "webNet/webnet.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQuickTest>
#include <memory>

using namespace UploadManagerFixture;

class Fixture : public QObject
{
    Q_OBJECT
public:
    bool start()
    {
        if (!dir.isValid() || !makeMedia() || !startSessionServer(server))
            return false;
        db = std::make_unique<SessionDb>();
        if (!db->isValid())
            return false;
        setSession(1);
        launcher::maxUploadTaskCount = 12;
        launcher::retryUploadMaxCount = 3;
        clearQueue();
        UploadThread::setIdlePollIntervalForTests(20);
        BaseSlotsClass::setUploadRefreshDelayForTests(1);
        BaseSlotsClass::setActiveWindowForTests(1);
        session = std::make_unique<UploadSession>();
        // The shell's own wiring: the ingest rules reach the window through the session.
        connect(launcher::webNet, &WebNet::loadScpInListSig, session.get(), &BaseSlotsClass::loadScpInListSlot);
        downloads = std::make_unique<DownloadManager>(session.get());
        tree = std::make_unique<QTreeModel>(session.get(), nullptr);
        model = std::make_unique<QresModel>(session.get(), tree.get(), nullptr, dir.path() + QStringLiteral("/root"),
                                            downloads.get());
        manager = std::make_unique<TestUploadManager>(session.get());
        manager->init();
        return server.setState({{"appointment", defaultAppointment()}});
    }
    void stop()
    {
        if (manager)
            manager->stopAndJoinWorkers(10000);
        manager.reset();
        model.reset();
        tree.reset();
        downloads.reset();
        session.reset();
        clearQueue();
        BaseSlotsClass::setActiveWindowForTests(-1);
    }
    void expose(QQmlContext *context)
    {
        const QList<QPair<const char *, QObject *>> objects{{"BaseSlotsClass", session.get()},
                                                            {"QresModel", model.get()},
                                                            {"QTreeModel", tree.get()},
                                                            {"DownloadManager", downloads.get()},
                                                            {"QUploadModel", manager.get()}};
        for (const auto &o : objects) {
            QQmlEngine::setObjectOwnership(o.second, QQmlEngine::CppOwnership);
            context->setContextProperty(QString::fromLatin1(o.first), o.second);
        }
    }

    // The shell the session object reports to, as the program binds it.
    Q_INVOKABLE void attachShell(QObject *window, QObject *toolBar)
    {
        session->attach(qobject_cast<QWindow *>(window), toolBar);
    }

    // The card: a copy of the generated media under a new folder of that name.
    Q_INVOKABLE QString card(const QString &name)
    {
        const QString target = dir.path() + QStringLiteral("/cards/") + name;
        QDirIterator it(mediaDir(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = target + from.mid(mediaDir().size());
            if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(from, to))
                return QString();
        }
        return target;
    }
    Q_INVOKABLE QString fileUrl(const QString &path) const { return QUrl::fromLocalFile(path).toString(); }
    Q_INVOKABLE QString sha256(const QString &path) const
    {
        QFile f(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        return f.open(QIODevice::ReadOnly) && hash.addData(&f) ? QString::fromLatin1(hash.result().toHex()) : QString();
    }

    // The stored task rows: their columns by name, in the order stored.
    Q_INVOKABLE QVariantList rows()
    {
        const QStringList names{"ID", "PARENTID", "FILENAME", "FILEPATH", "STATUS", "ERRORDESC", "RESOURCEID"};
        QVariantList out;
        for (const QVariantList &r : db->rows(QStringLiteral("select ") + names.join(QLatin1Char(','))
                                              + QStringLiteral(" from TSK_UPLOAD order by rowid"))) {
            QVariantMap row;
            for (int i = 0; i < names.size(); ++i)
                row.insert(names.at(i), r.value(i));
            out << row;
        }
        return out;
    }
    Q_INVOKABLE QVariantMap serverState() { return server.state().toVariantMap(); }
    Q_INVOKABLE QString settings() { return session->getMySetting(); }

private:
    QString mediaDir() const { return dir.path() + QStringLiteral("/media"); }
    bool makeMedia()
    {
        QProcess make;
        make.setProcessChannelMode(QProcess::ForwardedChannels);
        make.start(QStringLiteral(SOURCE_DIR "/tools/make-media"), {QStringLiteral("import"), mediaDir()});
        if (!make.waitForFinished(180000) || make.exitStatus() != QProcess::NormalExit || make.exitCode() != 0) {
            qWarning("tools/make-media import did not make the card's media");
            return false;
        }
        return true;
    }

    QTemporaryDir dir;
    FakeServerProcess server;
    std::unique_ptr<SessionDb> db;
    std::unique_ptr<UploadSession> session;
    std::unique_ptr<DownloadManager> downloads;
    std::unique_ptr<QTreeModel> tree;
    std::unique_ptr<QresModel> model;
    std::unique_ptr<TestUploadManager> manager;
};

int main(int argc, char **argv)
{
    qputenv("LANG", "C.UTF-8");
    return runFixtureQuickTest<Fixture>(
        argc, argv, "tst_qmlimportroad", QUICK_TEST_SOURCE_DIR,
        "the import road's fixture (media, fake server, database, models or manager)",
        [](QQmlContext *context, Fixture &fixture) { fixture.expose(context); });
}

#include "tst_qmlimportroad.moc"
