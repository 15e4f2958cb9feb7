#pragma once

// Shared by the upload manager suites: the manager with its members open to
// the test, a session object whose shell records toasts and library
// refreshes, task rows written straight into the database file, import pages
// of real files, and a listener for the ingest callback that keeps the raw
// bytes of every connection.

#include "keptends.h"
#include "sessionfixture.h"
#include "testports.h"
#include "toastwindow.h"
#include "uploadfixture.h"
#include "upload/uploadmanager.h"
#include "webNet/networkhelper.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>

class TestUploadManager : public UploadManager
{
public:
    using UploadManager::UploadManager;
    using UploadManager::loopWaitSubmitTaskCount;
    using UploadManager::mFinishedCount;
    using UploadManager::mInRunningUi;
    using UploadManager::mKeptEnds;
    using UploadManager::mNeedRefresh;
    using UploadManager::mStoppedThreads;
    using UploadManager::mTaskList;
    using UploadManager::mThreadList;
    using UploadManager::mTimer;
    using UploadManager::mTotalNeedToUpCount;
    using UploadManager::mWaitSubmitList;
    using UploadManager::mRetired;
    using UploadManager::mKeptEndTimer;
    using UploadManager::mAppointing;
};

// The library's tool bar: refreshed after an upload into the shown folder.
class RefreshRecorder : public QObject
{
    Q_OBJECT
public:
    int refreshes = 0;
    Q_INVOKABLE void refresh(const QVariant &, const QVariant &) { ++refreshes; }
};

class UploadSession : public TestSession
{
public:
    void attach(QWindow *window, QObject *toolBar)
    {
        attachShell(window, nullptr);
        panToolsBar = toolBar;
    }
};

// Records every connection's bytes until the peer closes it.
class IngestListener : public QObject
{
    Q_OBJECT
public:
    bool listen()
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                const int slot = messages.size();
                messages << QByteArray();
                connect(s, &QTcpSocket::readyRead, this, [this, s, slot] { messages[slot] += s->readAll(); });
                connect(s, &QTcpSocket::disconnected, this, [this, s, slot] {
                    messages[slot] += s->readAll();
                    ++closed;
                    s->deleteLater();
                });
            }
        });
        return server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return server.serverPort(); }

    QTcpServer server;
    QList<QByteArray> messages;
    int closed = 0;
};

namespace UploadManagerFixture {

using namespace UploadFixture;

struct Row
{
    QString id;
    int status = 2;
    QString filePath;
    QString user = kUser;
    QString tenant = kTenant;
    QString parentId;
    bool separated = false;
    QString dest = QStringLiteral("/store/news");
    QString source = QStringLiteral("Launcher");
    int priority = 0;
    QString created = QStringLiteral("2026-01-01 00:00:00");
    int domainType = 0;
    QString targetFolderId = QStringLiteral("f-news");
};

inline bool insertRow(const SessionDb &db, const Row &r)
{
    const QFileInfo file(r.filePath);
    return db.exec(QStringLiteral(
                       "insert into TSK_UPLOAD(ID,TENANTID,CREATEUSERID,STATUS,FILEPATH,FILENAME,FILESIZE,PARENTID,"
                       "ISVASEPARATE,DESTFILEPATH,DESTUNCPATH,DESTRELATIVEPATH,SOURCE,RESOURCEID,RESOURCENAME,CREATED,"
                       "PRIORITY,DOMAINTYPE,TARGETFOLDERID,PATH,CHUNKSIZE,BATCHID,TYPE) "
                       "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,2)"),
                   {r.id, r.tenant, r.user, r.status, r.filePath, file.fileName(), file.size(),
                    r.parentId.isEmpty() ? QStringLiteral("") : r.parentId,
                    r.separated ? 1 : 0, r.dest, r.dest.isEmpty() ? QString() : QStringLiteral("\\\\nas\\media\\news"),
                    r.dest.isEmpty() ? QString() : QStringLiteral("news"), r.source, QStringLiteral("res-") + r.id,
                    file.completeBaseName(), r.created, r.priority, r.domainType, r.targetFolderId,
                    QStringLiteral("\\公共空间\\news"), launcher::computeChunkSize(file.size()),
                    QStringLiteral("b-") + r.id});
}

inline QVariant column(const SessionDb &db, const QString &id, const QString &name)
{
    const auto rows = db.rows(QStringLiteral("select ") + name + QStringLiteral(" from TSK_UPLOAD where ID=?"), {id});
    return rows.isEmpty() ? QVariant() : rows.first().value(0);
}

inline int statusOf(const SessionDb &db, const QString &id)
{
    const QVariant v = column(db, id, QStringLiteral("STATUS"));
    return v.isValid() ? v.toInt() : -1;
}

// One item of an import page.
inline QJsonObject item(const QString &filePath, const QString &parentId = QString(), bool separated = false)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return QJsonObject{{"id", id},
                       {"parentid", parentId},
                       {"isVASeparate", separated},
                       {"resourceId", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                       {"resourceName", QFileInfo(filePath).completeBaseName()},
                       {"type", 2},
                       {"ccid", "news"},
                       {"fileName", QFileInfo(filePath).fileName()},
                       {"filePath", filePath},
                       {"batchid", "same"},
                       {"metadata", QJsonObject{{"title", "t"}}},
                       {"tags", QJsonArray()}};
}

inline QJsonObject page(const QJsonArray &items, int total, int domainType = 0,
                        const QString &folderId = QStringLiteral("f-news"), const QString &domainId = QString())
{
    return QJsonObject{{"path", "\\公共空间\\news"},
                       {"scpInId", "scp-1"},
                       {"fileNameRule", 1},
                       {"targetFolderId", folderId},
                       {"targetDomainType", domainType},
                       {"targetDomainId", domainId},
                       {"uploadTaskList", items},
                       {"importFolderDir", ""},
                       {"newRootFolderName", ""},
                       {"totalSubmitCount", total}};
}

inline QJsonObject bodyOf(const QJsonValue &record)
{
    return QJsonDocument::fromJson(record.toObject().value(QStringLiteral("body")).toString().toUtf8()).object();
}

// The storage appointment the fake server answers in these suites.
inline QJsonObject defaultAppointment()
{
    return QJsonObject{{"isOss", false},
                       {"path", "/production/upload"},
                       {"relativePath", "upload/2024"},
                       {"storageType", 1},
                       {"uncPath", "\\\\nas01\\production"}};
}

// What a manager suite makes for every test: a folder for its files, a task
// database of the session's user, the shell the manager reports to and the
// manager itself (not yet initialised). A suite class derives from it beside
// QObject and calls makeRig() in init() and freeRig() in cleanup().
struct ManagerRig
{
    bool makeRig(FakeServerProcess &server)
    {
        if (!server.reset())
            return false;
        dir = std::make_unique<QTemporaryDir>();
        db = std::make_unique<SessionDb>();
        if (!dir->isValid() || !db->isValid())
            return false;
        setSession(1);
        launcher::maxUploadTaskCount = 12;
        launcher::retryUploadMaxCount = 3;
        clearQueue();
        window = std::make_unique<ToastWindow>();
        toolBar = std::make_unique<RefreshRecorder>();
        session = std::make_unique<UploadSession>();
        session->attach(window.get(), toolBar.get());
        BaseSlotsClass::setActiveWindowForTests(1);
        manager = std::make_unique<TestUploadManager>(session.get());
        return server.setState({{"appointment", defaultAppointment()}});
    }
    // After the manager's workers were joined.
    void freeRig()
    {
        manager.reset();
        session.reset();
        toolBar.reset();
        window.reset();
        db.reset();
        clearQueue();
        BaseSlotsClass::setActiveWindowForTests(-1);
    }

    // initTestCase(), init() and cleanup() of a suite of the manager whose
    // cases start from this rig: the session's server, the workers' idle poll
    // and the library refresh shortened, the submit loop's own interval, and
    // every request and worker of a case ended before the next.
    void startManagerSuite(FakeServerProcess &server)
    {
        QVERIFY2(startSessionServer(server), qPrintable(server.errorString()));
        UploadThread::setIdlePollIntervalForTests(20);
        BaseSlotsClass::setUploadRefreshDelayForTests(1);
    }
    void startManagerTest(FakeServerProcess &server)
    {
        launcher::configLoopWaitUploadTaskTimeInSec = 10;
        launcher::loopWaitUploadTaskTimeInSec = 10;
        QVERIFY(makeRig(server));
    }
    void endManagerTest()
    {
        // Requests of this test end here, not in the next one.
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 15000);
        QVERIFY(manager->stopAndJoinWorkers(10000));
        freeRig();
        NetworkHelper::setTimeoutCapForTests(0);
        keptends::setFlushIntervalMsForTests(0);
        UploadManager::setExchangeOfferedForTests(-1);
        TestPorts::restore();
    }

    // A new file of the test in its folder; empty if it cannot be written.
    QString file(const QString &name, qint64 size = 1000, quint32 seed = 1) const
    {
        const QString path = dir->path() + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        if (!writeFile(path, size, seed))
            return QString();
        return path;
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SessionDb> db;
    std::unique_ptr<ToastWindow> window;
    std::unique_ptr<RefreshRecorder> toolBar;
    std::unique_ptr<UploadSession> session;
    std::unique_ptr<TestUploadManager> manager;
};

} // namespace UploadManagerFixture
