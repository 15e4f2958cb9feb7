// The demo road as a new user walks it, on the whole client (the real main
// window and library pages, the real library, tree and download models)
// against the fake server's demo library: the web login, a folder opened in
// the tree, the window's refreshUI, a second page, a text search, both views, a row downloaded (its
// mark 0, 1, 2 and the file in the download folder), a video opened in the
// real player, and the downloaded row dragged out.

#include "testports.h"
#include "baseslotsclass.h"
#include "download/downloadmanager.h"
#include "loginwindow.h"
#include "platform/dragrunner.h"
#include "player/playerprocess.h"
#include "qmltypes.h"
#include "qresmodel.h"
#include "sessionfixture.h"
#include "treeView/assettreemodel.h"
#include "treeView/qtreemodel.h"
#include "upload/uploadmanager.h"
#include "webNet/rclonecontrol.h"

#include <QDate>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTcpServer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

// Records what a drag would carry instead of running the platform's drag.
class RecordingDrag : public DragRunner
{
public:
    Qt::DropAction run(QObject *, QMimeData *mime, const QPixmap &pixmap, const QPoint &, Qt::DropActions,
                       Qt::DropAction) override
    {
        ++calls;
        imageSize = pixmap.size();
        text = mime->text();
        urls = mime->urls();
        delete mime;
        return Qt::CopyAction;
    }
    int calls = 0;
    QSize imageSize;
    QString text;
    QList<QUrl> urls;
};

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Every value a row's download mark takes, as it changes.
class MarkRecorder : public QObject
{
    Q_OBJECT
public:
    explicit MarkRecorder(QObject *actions)
        : actions(actions)
    {
        marks << actions->property("downStatus").toInt();
        const QMetaMethod notify = actions->metaObject()->property(
            actions->metaObject()->indexOfProperty("downStatus")).notifySignal();
        connect(actions, notify, this, metaObject()->method(metaObject()->indexOfSlot("changed()")));
    }
    QList<int> marks;
public slots:
    void changed() { marks << actions->property("downStatus").toInt(); }
private:
    QObject *actions;
};

// The session object with its main window in reach.
class RoadSession : public BaseSlotsClass
{
public:
    RoadSession(QApplication *app, QQmlApplicationEngine *engine)
        : BaseSlotsClass(app, engine)
    {
    }
    QWindow *root() const { return mainWindow; }
};

// The download manager with its file-information timer in reach.
class RoadDownloads : public DownloadManager
{
public:
    using DownloadManager::DownloadManager;
    using DownloadManager::fileInfoTimer;
};

QVariantList listOf(QObject *fileList)
{
    return fileList->property("resourceList").toList();
}

QStringList namesOf(QObject *fileList)
{
    QStringList out;
    for (const QVariant &row : listOf(fileList))
        out << row.toMap().value("name").toString();
    return out;
}

} // namespace

class TstDemoRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void demoRoad();

private:
    QQuickItem *item(const char *name) const;
    QObject *treeView() const;
    bool click(QQuickItem *target, Qt::KeyboardModifiers modifiers = {});

    QTemporaryDir media;
    FakeServerProcess server{FakeServerProcess::demoFixturePath(), media.path()};
    QTemporaryDir work;
    QTcpServer deadDaemon;
    QQuickWindow *window = nullptr;
};

void TstDemoRoad::initTestCase()
{
    // The stored file behind every demo row: the download service serves it
    // from the files directory. Its bytes need not be a real video: the
    // player is checked for the resource it opens.
    QVERIFY(media.isValid() && work.isValid());
    for (const char *name : {"demo-video.mp4", "demo-audio.m4a", "demo-picture.png"}) {
        QFile f(media.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(300 * 1024, 'v'));
    }
    QVERIFY2(startSessionServer(server), qPrintable(server.errorString()));
    // The rights tools/demo gives zhangwei: downloads, operations and drags
    // in the public space, the projects and the whole space, which lists the
    // public and project spaces.
    const QJsonArray rights{QJsonObject{{"privilegeid", "PID_DOWNLOAD"}},
                            QJsonObject{{"privilegeid", "PID_RESOURCE_OPERATER"}},
                            QJsonObject{{"privilegeid", "PID_APP_DRAG"}}};
    QVERIFY(server.setState({{"privileges", QJsonObject{{"0", rights}, {"1", rights}, {"3", rights}}},
                             {"domains", QJsonObject{{"u-1001", QJsonArray{QJsonObject{
                                                                    {"domainId", "_PUBLIC_DOMAIN_,_GROUP_DOMAIN_"}}}}}}}));
    launcher::plornUrl = server.baseUrl();
    resetLoginRecord(1, QStringLiteral("DEMO"));
    launcher::showDownPathDialog = 0;
    // No mount daemon: its calls fail at once.
    QVERIFY(deadDaemon.listen(QHostAddress::LocalHost, 0));
    const quint16 port = deadDaemon.serverPort();
    deadDaemon.close();
    RcloneControl::setPortForTests(port);
}

void TstDemoRoad::cleanupTestCase()
{
    TestPorts::restore();
    DragRunner::setForTests(nullptr);
    launcher::playerExePath.clear();
}

// An item of the visual tree by object name (delegates of repeaters and
// views are not QObject children of the window).
static QQuickItem *findItem(QQuickItem *from, const QString &name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name)
        return from;
    const QList<QQuickItem *> kids = from->childItems();
    for (QQuickItem *kid : kids) {
        if (QQuickItem *found = findItem(kid, name))
            return found;
    }
    return nullptr;
}

QQuickItem *TstDemoRoad::item(const char *name) const
{
    return window ? findItem(window->contentItem(), QString::fromUtf8(name)) : nullptr;
}

// The production library's folder tree.
QObject *TstDemoRoad::treeView() const
{
    const QList<QQuickItem *> items = window->findChildren<QQuickItem *>();
    for (QQuickItem *i : items) {
        if (QByteArray(i->metaObject()->className()).startsWith("MyTreeView"))
            return i;
    }
    return nullptr;
}

// A real click in the middle of a visible item.
bool TstDemoRoad::click(QQuickItem *target, Qt::KeyboardModifiers modifiers)
{
    if (!target || !target->isVisible() || !target->isEnabled()) {
        qWarning() << "demo road: cannot click" << target << (target ? target->isVisible() : false);
        return false;
    }
    const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseMove(window, centre);
    QTest::mousePress(window, Qt::LeftButton, modifiers, centre);
    QTest::mouseRelease(window, Qt::LeftButton, modifiers, centre, 30);
    return true;
}

void TstDemoRoad::demoRoad()
{
    SessionDb db;
    QVERIFY(db.isValid());
    const QString downloads = work.filePath("downloads");
    QVERIFY(QDir().mkpath(downloads));
    // zhangwei's settings as tools/demo writes them: the download folder.
    QJsonObject settings = QJsonDocument::fromJson(BaseSlotsClass::defaultSettingText().toUtf8()).object();
    settings.insert("downloadPath", downloads);
    QVERIFY(db.exec("insert into COM_SETTING(TENANTID, USERID, CONTENT, UPDATE_TIME) values (?, ?, ?, datetime('now'))",
                    {"demo-tenant", "u-1001", QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact))}));

    PlayerRoot player("logRecordToFile=1\nlogRecordFilePath=\n");
    BaseSlotsClass::setPlayerLinkPortsForTests(player.launcherPort, player.playerPort);
    qputenv("VISTREL_TEST_PLAYER_UDP_PORT", QByteArray::number(player.playerPort));
    qputenv("VISTREL_TEST_LAUNCHER_UDP_PORT", QByteArray::number(player.launcherPort));
    launcher::playerExePath = player.exe;
    const auto reap = qScopeGuard([&] {
        for (qint64 pid : processesOf(player.exe))
            ::kill(pid_t(pid), SIGTERM);
    });
    RecordingDrag drag;
    DragRunner::setForTests(&drag);

    // The client's objects as main makes them.
    auto *app = static_cast<QApplication *>(QCoreApplication::instance());
    QQmlApplicationEngine engine;
    RoadSession session(app, &engine);
    RoadDownloads downloadManager(&session);
    UploadManager uploadManager(&session);
    engine.rootContext()->setContextProperty(QStringLiteral("QUploadModel"), &uploadManager);
    QTreeModel treeModel(&session, nullptr);
    engine.rootContext()->setContextProperty(QStringLiteral("QTreeModel"), &treeModel);
    AssetTreeModel assetTreeModel(&session, nullptr);
    engine.rootContext()->setContextProperty(QStringLiteral("AssetTreeModel"), &assetTreeModel);
    QresModel resModel(&session, &treeModel, &assetTreeModel, work.filePath("root"), &downloadManager, nullptr);
    engine.rootContext()->setContextProperty(QStringLiteral("QresModel"), &resModel);
    engine.rootContext()->setContextProperty(QStringLiteral("DownloadManager"), &downloadManager);
    engine.rootContext()->setContextProperty(QStringLiteral("BaseSlotsClass"), &session);
    const auto stopWorkers = qScopeGuard([&] {
        uploadManager.stopAndJoinWorkers();
        downloadManager.stopAndJoinWorkers();
    });
    session.beforeInitUI();
    session.initUI();
    window = qobject_cast<QQuickWindow *>(session.root());
    QVERIFY(window);
    const auto forget = qScopeGuard([&] { window = nullptr; });

    // The web login, as the demo asks: zhangwei / demo-pass.
    QSignalSpy loggedIn(&session, &BaseSlotsClass::loginFinish);
    session.splash(false);
    QPointer<LoginWindow> login = session.currentLoginWindow();
    QVERIFY(login);
    QSignalSpy loaded(login->webView(), &QWebEngineView::loadFinished);
    // The first load starts QtWebEngine's helper processes: tens of seconds
    // on a loaded machine.
    QVERIFY(loaded.wait(60000));
    login->webView()->page()->runJavaScript(QStringLiteral("document.getElementById('username').value = 'zhangwei';"
                                                           "document.getElementById('password').value = 'demo-pass';"
                                                           "document.getElementById('loginForm').submit();"));
    QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible() && window->isExposed(), 15000);

    // The production library opens on the whole space: the spaces' folders.
    QVERIFY(click(item("tab_生产库")));
    QObject *fileList = item("resoureLibFileListObjectName");
    QVERIFY(fileList);
    QTRY_VERIFY_WITH_TIMEOUT(namesOf(fileList).contains("演示资料库"), 20000);

    // A folder three levels down opened in the tree: the public space, the
    // demo library, its wall of 130 resources.
    QObject *tree = treeView();
    QVERIFY(tree);
    const auto indexOf = [&](const QString &id) { return treeModel.folderIdToModelIndex(id); };
    QTRY_VERIFY_WITH_TIMEOUT(indexOf("_PUBLIC_DOMAIN_").isValid(), 15000);
    treeModel.expandItem(indexOf("_PUBLIC_DOMAIN_"));
    QTRY_VERIFY_WITH_TIMEOUT(indexOf("dl-pub").isValid(), 15000);
    treeModel.expandItem(indexOf("dl-pub"));
    QTRY_VERIFY_WITH_TIMEOUT(indexOf("dl-pub-wall").isValid(), 15000);
    QVERIFY(QMetaObject::invokeMethod(tree, "rowClicked", Q_ARG(QVariant, QVariant::fromValue(indexOf("dl-pub-wall")))));
    QQuickItem *footer = item("fileListFooter");
    QVERIFY(footer);
    QTRY_COMPARE_WITH_TIMEOUT(footer->property("totalPage").toInt(), 4, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(listOf(fileList).size(), 42, 20000);
    for (const QVariant &row : listOf(fileList))
        QCOMPARE(row.toMap().value("folderId").toString(), QStringLiteral("dl-pub-wall"));
    const QStringList firstPage = namesOf(fileList);

    // The main window's refreshUI: the tool bar lists the shown folder again.
    const QString searchPath = QStringLiteral("/resourcemanagerservice/api/search");
    const int searchesBefore = server.requests(searchPath).size();
    QVERIFY2(QMetaObject::invokeMethod(window, "refreshUI"), "the main window has no refreshUI()");
    // Other listings may be in flight as well: one of those after the call
    // lists the shown folder.
    const auto refreshed = [&] {
        const QJsonArray after = server.requests(searchPath);
        for (int i = searchesBefore; i < after.size(); ++i) {
            if (after.at(i).toObject().value("body").toString().contains("dl-pub-wall"))
                return true;
        }
        return false;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(refreshed(), qPrintable("no listing of the shown folder after refreshUI; "
                                                      "the last failed control call: " + server.errorString()),
                              20000);
    QTRY_COMPARE_WITH_TIMEOUT(namesOf(fileList), firstPage, 20000);

    // The next page.
    QVERIFY(click(item("nextPage")));
    QTRY_COMPARE_WITH_TIMEOUT(footer->property("currentPage").toInt(), 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!namesOf(fileList).isEmpty() && namesOf(fileList).first() != firstPage.first(), 20000);
    for (const QString &name : namesOf(fileList))
        QVERIFY2(!firstPage.contains(name), qPrintable(name));

    // A text search in the folder.
    QQuickItem *input = item("searchInput");
    QVERIFY(input);
    input->setProperty("text", QStringLiteral("航拍"));
    QVERIFY(click(item("plainSearchButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!namesOf(fileList).isEmpty() && namesOf(fileList).filter("航拍").size() == namesOf(fileList).size(),
                             20000);

    // The list view and back to the thumbnails.
    QVERIFY(click(item("listViewButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!fileList->property("thumbView").toBool(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(item("listView") && item("listView")->isVisible(), 5000);
    QVERIFY(click(item("thumbViewButton")));
    QTRY_VERIFY_WITH_TIMEOUT(fileList->property("thumbView").toBool() && item("thumbView")->isVisible(), 5000);

    // A video of the result downloaded: its mark goes 0, 1, 2, and the file
    // lands in the download folder as "<name>_<file name>".
    int videoIndex = -1;
    const QVariantList rows = listOf(fileList);
    for (int i = 0; i < rows.size() && videoIndex < 0; ++i) {
        if (rows.at(i).toMap().value("type").toInt() == 0)
            videoIndex = i;
    }
    QVERIFY2(videoIndex >= 0, "the search found no video");
    const QVariantMap video = rows.at(videoIndex).toMap();
    const QString videoId = video.value("id").toString();
    QCOMPARE(video.value("downStatus").toInt(), 0);
    QQuickItem *grid = item("thumbView");
    QQuickItem *cell = nullptr;
    QVERIFY(QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, cell), Q_ARG(int, videoIndex)));
    QVERIFY(cell);
    QObject *actions = cell->property("rowActions").value<QObject *>();
    QVERIFY(actions);
    MarkRecorder marks(actions);
    const QString target = downloads + "/" + video.value("name").toString() + "_demo-video.mp4";
    // A click on the cell's download mark; the folder is the default one.
    QQuickItem *mark = findItem(cell, QStringLiteral("downMark"));
    QVERIFY(mark && mark->isVisible());
    QVERIFY(click(mark));
    // The new task waits for its file information, which the manager asks
    // for on its 30 s timer: the timer is armed, and its slot is called now
    // instead of waiting for it.
    QTRY_COMPARE_WITH_TIMEOUT(actions->property("downStatus").toInt(), 1, 15000);
    QVERIFY(downloadManager.fileInfoTimer.isActive());
    downloadManager.loopLoadFileInfoTask();
    QTRY_COMPARE_WITH_TIMEOUT(actions->property("downStatus").toInt(), 2, 30000);
    QCOMPARE(marks.marks, (QList<int>{0, 1, 2}));
    QVERIFY2(QFileInfo(target).isFile(), qPrintable(target));
    QCOMPARE(QFileInfo(target).size(), qint64(300 * 1024));

    // The video opened in the real player: a double click on its cell. The
    // main window passes no double click on while it is loading or not
    // movable (FramelessWindow::mouseDoubleClickEvent), and a toast keeps it
    // unmovable while it shows: the download's toast goes first.
    QTRY_VERIFY_WITH_TIMEOUT(window->property("movable").toBool() && !window->property("inloading").toBool(), 15000);
    const QPoint cellCentre = cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 3)).toPoint();
    QTest::mouseDClick(window, Qt::LeftButton, {}, cellCentre);
    const QString playerLog = player.path("temp/" + QDate::currentDate().toString("yyyy-MM-dd") + "_video_log.txt");
    QTRY_VERIFY2_WITH_TIMEOUT(readText(playerLog).contains("resourceId: \"" + videoId + "\""),
                              qPrintable(readText(playerLog).right(3000)), 30000);
    QUdpSocket socket;
    QTRY_VERIFY2_WITH_TIMEOUT(
        [&] {
            socket.writeDatagram("closeWindow", QHostAddress::LocalHost, player.playerPort);
            return processesOf(player.exe).isEmpty();
        }(),
        qPrintable(readText(playerLog).right(3000)), 20000);

    // The downloaded row dragged out: pressed on its picture and moved down
    // and right in small steps, through the client's own drag with a
    // recording runner. The drag may wait for its image: the button stays
    // down until it has run, as the platform's drag would hold it.
    const QPoint grip = cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 3)).toPoint();
    QTest::mouseMove(window, grip);
    QTest::mousePress(window, Qt::LeftButton, {}, grip);
    for (int step = 1; step <= 6; ++step)
        QTest::mouseMove(window, grip + QPoint(3 * step, 3 * step));
    QTRY_COMPARE_WITH_TIMEOUT(drag.calls, 1, 10000);
    QTest::mouseRelease(window, Qt::LeftButton, {}, grip + QPoint(18, 18));
    QVERIFY2(drag.text.contains("MOXResourceId=") && drag.text.contains(videoId), qPrintable(drag.text));
    QCOMPARE(drag.urls, QList<QUrl>{QUrl::fromLocalFile(target)});
    // The drag image: the one cell's preview.
    QCOMPARE(drag.imageSize, QSize(180, 140));
}

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(qml);
    registerLauncherQmlTypes();
    TstDemoRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_demoroad.moc"

