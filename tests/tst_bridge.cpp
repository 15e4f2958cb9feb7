// The main-window bridge: the start-up requests of beforeInitUI and initUI as
// the fake server records them, the real shell document created and wired,
// the push functions and the upload refresh, the heartbeat, and exit and
// restart ending the event loop (also while a blocking request waits).

#include "testports.h"
#include "baseslotsclass.h"
#include "fakeserverprocess.h"
#include "launcherglobal.h"
#include "qmltypes.h"
#include "webNet/rclonecontrol.h"
#include "webNet/webnet.h"

#include <QApplication>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QTcpServer>
#include <QTimer>
#include <QWindow>
#include <QtTest>

// A tool bar, breadcrumb or file list of a library page as the bridge sees it.
class PageObject : public QObject
{
    Q_OBJECT
public:
    // Calls in the order they came, each as "name:arguments", so a test can compare order and
    // content at once.
    QStringList calls;
    // The parameters are QVariant because that is how a function written in QML appears to a call
    // by name; other types would not match the same call.
    Q_INVOKABLE void refresh(const QVariant &tree, const QVariant &loading)
    {
        // A bool is formatted as a number, so false and true read "refresh:0,1".
        calls << QStringLiteral("refresh:%1,%2").arg(tree.toBool()).arg(loading.toBool());
    }
    Q_INVOKABLE void refreshResourceFileList(const QVariant &pic, const QVariant &json)
    {
        // The JSON is appended after arg() has run, so a percent sign in it cannot be taken for a
        // placeholder.
        calls << QStringLiteral("list:%1,").arg(pic.toBool()) + json.toString();
    }
};

// The shell's root as the bridge sees it, recording the root functions.
class RootStandIn : public QWindow
{
    Q_OBJECT
public:
    QStringList calls;
    Q_INVOKABLE void updateLimitedWord(const QVariant &v)
    {
        calls << QStringLiteral("updateLimitedWord:")
                     + QString::fromUtf8(QJsonDocument(v.toJsonObject()).toJson(QJsonDocument::Compact));
    }
    Q_INVOKABLE void loadScpInList(const QVariant &v)
    {
        // Keeps only the number of entries, which is enough to tell that the array inside the
        // message was passed and not the message itself.
        calls << QStringLiteral("loadScpInList:%1").arg(v.toJsonArray().size());
    }
    Q_INVOKABLE QVariant showToast(const QVariant &text)
    {
        calls << QStringLiteral("showToast:") + text.toString();
        // A recognisable return value, so that a test can see it travel back through callQmlFunc.
        return QStringLiteral("shown");
    }
};

class BridgeSession : public BaseSlotsClass
{
public:
    BridgeSession(QApplication *app, QQmlApplicationEngine *engine)
        : BaseSlotsClass(app, engine)
    {
    }
    QWindow *root() const { return mainWindow; }
    QObject *header() const { return headerItem; }
    QTimer *heart() const { return heartTimer; }
    // Takes the place of initUI. A test passes null for the parts its calls do not touch.
    void attach(QWindow *window, QObject *tools, QObject *assetTools, QObject *list)
    {
        mainWindow = window;
        panToolsBar = tools;
        assetPanToolsBar = assetTools;
        resourceFileList = list;
    }
    int tab() const { return currentTab; }
};

class TstBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void startUpRequestsAndShell();
    void shownWindowClosesCleanly();
    void heartbeatKeepsRunningWithoutUser();
    void shellCommandsEndTheLoop_data();
    void shellCommandsEndTheLoop();
    void exitWhileBlockingRequestWaits();
    void refreshTargets();
    void uploadRefresh_data();
    void uploadRefresh();
    void rootPushes();
    void utilities();
    void searchesStartOnTheServerClient();

private:
    FakeServerProcess server;
    QTcpServer deadDaemon;
};

void TstBridge::initTestCase()
{
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    launcher::hostAddres = server.baseUrl();
    launcher::loginMode = 2;
    // No mount daemon: its calls fail at once.
    QVERIFY(deadDaemon.listen(QHostAddress::LocalHost, 0));
    // Port 0 above let the system choose a free port. It has to be read before close(), after
    // which the server reports 0; once closed, nothing listens there and a connection is refused
    // at once.
    const quint16 port = deadDaemon.serverPort();
    deadDaemon.close();
    RcloneControl::setPortForTests(port);
}

void TstBridge::cleanupTestCase()
{
    TestPorts::restore();
    BaseSlotsClass::setUploadRefreshDelayForTests(0);
}

void TstBridge::startUpRequestsAndShell()
{
    QVERIFY(server.reset());
    QQmlApplicationEngine engine;
    BridgeSession session(qApp ? static_cast<QApplication *>(QCoreApplication::instance()) : nullptr, &engine);
    // Has to be set before the shell is loaded, because its QML looks the session up under this
    // name.
    engine.rootContext()->setContextProperty(QStringLiteral("BaseSlotsClass"), &session);
    // beforeInitUI comes first, then initUI, the order the start-up requests below are checked in.
    session.beforeInitUI();
    session.initUI();

    const QJsonArray seen = server.requests();
    QStringList paths;
    for (const QJsonValue &r : seen)
        paths << r.toObject().value("path").toString();
    const QStringList expected{"/resourceconfigservice/api/system/1", "/resourceconfigservice/api/environment/value",
                               "/resourceconfigservice/api/resource/file/getSuperUploadToken", "/mox/api/app/load"};
    // Compares the first four requests only, in their order; later ones may follow without failing
    // the test.
    QCOMPARE(paths.mid(0, expected.size()), expected);

    QVERIFY(session.root());
    QCOMPARE(session.root()->objectName(), QStringLiteral("mainWindow"));
    QVERIFY(session.header());
    QCOMPARE(session.header()->objectName(), QStringLiteral("launcherHeaderObjName"));
    QVERIFY(session.heart());
    QVERIFY(session.heart()->isActive());
    QCOMPARE(session.heart()->interval(), BaseSlotsClass::kHeartIntervalMs);
    // initUI creates the window but leaves showing it to a later call.
    QVERIFY(!session.root()->isVisible());

    // The root's signals reach the session object. (The window is not shown
    // here: showing it opens the desktop widget, whose life is the shell's.)
    QTest::ignoreMessage(QtDebugMsg, "qmLSlot message: from the shell");
    // Calling a QML signal by name emits it. The message announced above is then required: the
    // test fails if the slot does not print it.
    QVERIFY(QMetaObject::invokeMethod(session.root(), "qmlSignal", Q_ARG(QString, QStringLiteral("from the shell"))));
    // The header's tab switch reaches updateCurrentTab.
    session.updateCurrentTab(1);
    QCOMPARE(session.tab(), 1);
    // A tick before anyone logged in keeps the heartbeat for the later login.
    launcher::sLoginInfo->userId.clear();
    session.sendHeart();
    QVERIFY(session.heart()->isActive());
}

// The real main window with the real library pages, shown (which opens the
// desktop widget) and closed again several times, each with its own engine
// and session: nothing the shell made may outlive them. Each round leaves
// toasts rising and the loading indicator's clear timer running; the later
// rounds' and tests' event loops would run any of their timers that
// outlived the window.
void TstBridge::shownWindowClosesCleanly()
{
    // Engine and session are locals of the loop body, so each round destroys them, session first,
    // before the next round builds its own.
    for (int round = 0; round < 3; ++round) {
        QVERIFY(server.reset());
        QQmlApplicationEngine engine;
        BridgeSession session(qApp ? static_cast<QApplication *>(QCoreApplication::instance()) : nullptr, &engine);
        engine.rootContext()->setContextProperty(QStringLiteral("BaseSlotsClass"), &session);
        session.beforeInitUI();
        session.initUI();
        QVERIFY(session.root());
        QVERIFY(QMetaObject::invokeMethod(session.root(), "show", Q_ARG(QVariant, QStringLiteral("init"))));
        QTRY_VERIFY_WITH_TIMEOUT(session.root()->isVisible(), 10000);
        QCoreApplication::processEvents();
        QWindow *root = session.root();
        for (const char *text : {"第一条", "第二条"})
            QVERIFY(QMetaObject::invokeMethod(root, "showToast", Q_ARG(QVariant, QString::fromUtf8(text))));
        QVERIFY(QMetaObject::invokeMethod(root, "showLoading"));
        // Waits until the indicator is really up, so that hideLoading has something to end.
        QTRY_VERIFY_WITH_TIMEOUT(root->property("inloading").toBool(), 10000);
        QVERIFY(QMetaObject::invokeMethod(root, "hideLoading"));
        session.root()->close();
    }
}

void TstBridge::heartbeatKeepsRunningWithoutUser()
{
    QVERIFY(server.reset());
    BridgeSession session(nullptr, nullptr);
    RootStandIn root;
    session.attach(&root, nullptr, nullptr, nullptr);
    launcher::sLoginInfo->userId.clear();
    // The tick itself decides whether the request goes out.
    session.sendHeart();
    // Without a user id the tick sends nothing. The server's log is not reset in between, so the
    // single request expected below belongs to the second tick.
    QCOMPARE(server.requests("/api/survivalNotice").size(), 0);
    launcher::sLoginInfo->userId = QStringLiteral("u1");
    session.sendHeart();
    QTRY_COMPARE_WITH_TIMEOUT(server.requests("/api/survivalNotice").size(), 1, 5000);
    // The login data is shared by the whole process; a user left here would let later ticks send
    // requests.
    launcher::sLoginInfo->userId.clear();
}

void TstBridge::shellCommandsEndTheLoop_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("code");
    QTest::newRow("exit") << "exit" << 0;
    // The code returned by exec tells the kinds of ending apart: 0 for exit, 773 for a restart,
    // 774 for one that logs in again by itself.
    QTest::newRow("restart") << "restart" << 773;
    QTest::newRow("restart with automatic login") << "restartAuto" << 774;
}

void TstBridge::shellCommandsEndTheLoop()
{
    QFETCH(QString, command);
    QFETCH(int, code);
    auto *app = static_cast<QApplication *>(QCoreApplication::instance());
    BridgeSession session(app, nullptr);
    RootStandIn root;
    session.attach(&root, nullptr, nullptr, nullptr);
    // A zero timer fires only once exec is running; a quit requested before that would have no
    // effect and the loop would not end.
    QTimer::singleShot(0, &session, [&]() {
        if (command == "exit")
            session.qmLSlot(QStringLiteral("exit"));
        else
            session.rebootApp(command == "restartAuto");
    });
    QCOMPARE(app->exec(), code);
    // The process-wide objects are still there: main frees them after exec.
    QVERIFY(launcher::webNet);
    QVERIFY(launcher::sLoginInfo);
    // Only the exit command is expected to reduce the window's flags to these two hints.
    if (command == "exit")
        QCOMPARE(root.flags(), Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
}

void TstBridge::exitWhileBlockingRequestWaits()
{
    QVERIFY(server.reset());
    // Holds the reply back for 20 s, far longer than the test may take.
    QVERIFY(server.addFault({{"path", "/resourcemanagerservice/api/resource/classTagCategory"}, {"delayMs", 20000}}));
    auto *app = static_cast<QApplication *>(QCoreApplication::instance());
    BridgeSession session(app, nullptr);
    bool returned = false;
    QTimer::singleShot(0, &session, [&]() {
        // Started before the blocking call and due 200 ms into it. It can fire only because that
        // call runs an event loop of its own while it waits.
        QTimer::singleShot(200, &session, [&]() { session.qmLSlot(QStringLiteral("exit")); });
        session.loadClassTagCategory(QStringLiteral("c1"));
        // Reached only if the blocking call comes back; exec returning alone would not prove that.
        returned = true;
    });
    QElapsedTimer t;
    t.start();
    QCOMPARE(app->exec(), 0);
    QVERIFY(returned);
    // Below the 20 s delay by a wide margin: the exit must have cut the wait short instead of
    // sitting it out.
    QVERIFY(t.elapsed() < 10000);
    // The fault would otherwise slow the same request for later tests.
    QVERIFY(server.clearFaults());
}

void TstBridge::refreshTargets()
{
    BridgeSession session(nullptr, nullptr);
    PageObject tools, assetTools, list;
    RootStandIn root;
    session.attach(&root, &tools, &assetTools, &list);
    // The task tab (the start) refreshes nothing.
    session.refreshCurrentResourceList(true);
    QVERIFY(tools.calls.isEmpty() && assetTools.calls.isEmpty());
    session.updateCurrentTab(0);
    session.refreshCurrentResourceList(true);
    // The caller's flag arrives as the second argument, the loading one; the first, for the tree,
    // stays false. Tab 0 goes to one tool bar, tab 1 to the other.
    QCOMPARE(tools.calls, QStringList{"refresh:0,1"});
    session.updateCurrentTab(1);
    session.refreshCurrentResourceList(false);
    QCOMPARE(assetTools.calls, QStringList{"refresh:0,0"});

    session.emptyResourceFileList();
    // Emptying sends a complete page with zero counts and no resources.
    QCOMPARE(list.calls, QStringList{R"(list:0,{"currentPage":0,"resourceList":[],"totalCount":0,"totalPage":0})"});
}

void TstBridge::uploadRefresh_data()
{
    QTest::addColumn<QString>("navPath");
    QTest::addColumn<QStringList>("uploads"); // "path|relativeFolder"
    QTest::addColumn<int>("refreshes");
    // The first name of each path is left out of the comparison: "abc\A\B" and "\Lib\A\B" agree in
    // A\B, so the shown folder is refreshed. The next row ends in C and is not.
    QTest::newRow("file into the shown folder") << "abc\\A\\B" << QStringList{"\\Lib\\A\\B|"} << 1;
    QTest::newRow("file into another folder") << "abc\\A\\B" << QStringList{"\\Lib\\A\\C|"} << 0;
    QTest::newRow("empty target path") << "abc\\A" << QStringList{"|"} << 0;
    // For an imported folder the first part of the relative folder counts, once each: S, S\T and S
    // are all S and give one refresh, while S, R and R in the next row give two.
    QTest::newRow("imported folder, one sub-folder")
        << "abc\\A" << QStringList{"\\Lib\\A|S", "\\Lib\\A|S\\T", "\\Lib\\A|S"} << 1;
    QTest::newRow("imported folder, two sub-folders")
        << "abc\\A" << QStringList{"\\Lib\\A|S", "\\Lib\\A|R", "\\Lib\\A|R"} << 2;
}

void TstBridge::uploadRefresh()
{
    QFETCH(QString, navPath);
    QFETCH(QStringList, uploads);
    QFETCH(int, refreshes);
    // Shortens the wait before a refresh to 20 ms.
    BaseSlotsClass::setUploadRefreshDelayForTests(20);
    BridgeSession session(nullptr, nullptr);
    PageObject tools, assetTools;
    RootStandIn root;
    session.attach(&root, &tools, &assetTools, nullptr);
    session.updateCurrentTab(0);
    session.recordCurrentNavPath(navPath);
    // Splits each entry at the bar; "\Lib\A\B|" yields an empty relative folder, which stands for
    // a single file.
    for (const QString &u : uploads)
        session.refreshResLib(u.section('|', 0, 0), u.section('|', 1));
    // A refresh scheduled after the others shows when they have all run.
    session.recordCurrentNavPath(QStringLiteral("abc\\Z"));
    // The shown folder has already been changed, yet the refreshes asked for earlier are still
    // expected: whether a target matches is decided at the call, not when the delay ends. This
    // last call matches the new folder and adds exactly one, hence refreshes + 1.
    session.refreshResLib(QStringLiteral("\\Lib\\Z"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(tools.calls.size(), refreshes + 1, 3000);
    QCOMPARE(tools.calls.first(), QStringLiteral("refresh:0,1"));
    QVERIFY(assetTools.calls.isEmpty());
}

void TstBridge::rootPushes()
{
    BridgeSession session(nullptr, nullptr);
    RootStandIn root;
    session.attach(&root, nullptr, nullptr, nullptr);
    // The number 7 becomes the text key "7", and of each word item only the id is passed on.
    // Without a list the value is an empty array.
    session.loadLimitedWordSlot(R"({"lwId":7,"wordItemList":[{"id":"a"},{"id":"b"}]})");
    session.loadLimitedWordSlot(R"({"lwId":"w"})");
    // Text that is no JSON, and below an array where an object is expected, reach the root not at
    // all; only four calls are counted.
    session.loadLimitedWordSlot(QStringLiteral("not json"));
    session.loadScpInListSlot(R"({"scpInList":[1,2,3]})");
    session.loadScpInListSlot(QStringLiteral("[1]"));
    QCOMPARE(session.callQmlFunc("showToast", QStringLiteral("hi")), QVariant(QStringLiteral("shown")));
    QTRY_COMPARE_WITH_TIMEOUT(root.calls.size(), 4, 2000);
    // showToast was called last but stands first: callQmlFunc runs at once, as it must to return a
    // value, while the slots' calls arrive through the event loop.
    QCOMPARE(root.calls, (QStringList{"showToast:hi", R"(updateLimitedWord:{"key":"7","value":["a","b"]})",
                                      R"(updateLimitedWord:{"key":"w","value":[]})", "loadScpInList:3"}));
}

void TstBridge::utilities()
{
    BridgeSession session(nullptr, nullptr);
    QVERIFY(session.getHtmlUrl(0).toLocalFile().endsWith("/html/cropper.html"));
    QVERIFY(session.getHtmlUrl(1).toLocalFile().endsWith("/html/cropper-back.html"));
    QVERIFY(session.getHtmlUrl(2).toLocalFile().endsWith("/html/cropper-back.html"));
    // The URL alphabet writes - and _ for + and /, so both spellings must decode to the same
    // bytes.
    QCOMPARE(session.base64UrlDecode(QStringLiteral("aGk-Pz8_")), QString::fromLatin1(QByteArray::fromBase64("aGk+Pz8/")));
    // Three characters lack the closing "=" and must decode all the same; the next line has a full
    // group of four and needs none.
    QCOMPARE(session.base64UrlDecode(QStringLiteral("aGk")), QStringLiteral("hi"));
    QCOMPARE(session.base64UrlDecode(QStringLiteral("aGlq")), QStringLiteral("hij"));
    // These four characters hold the bytes h, 0 and i; the text ends at the zero byte, which
    // leaves "h".
    QCOMPARE(session.base64UrlDecode(QStringLiteral("aABp")), QStringLiteral("h"));
    QCOMPARE(session.filePathToBase64(QStringLiteral("/nonexistent.png")), QString());
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QTemporaryDir dir;
    QVERIFY(image.save(dir.filePath("p.png")));
    // Decoding straight back to a PNG also shows that the result carries no data-URL prefix, whose
    // letters would be decoded as data and spoil the image.
    const QByteArray png = QByteArray::fromBase64(session.filePathToBase64(dir.filePath("p.png")).toLatin1());
    QCOMPARE(QImage::fromData(png, "PNG").pixelColor(1, 1), QColor(Qt::red));
    QTest::ignoreMessage(QtWarningMsg, "base64 isEmpty");
    // An empty picture only gives the warning announced above.
    session.toPicSearchResource(QString());
    QCOMPARE(session.getWidgetLogoUrl(), QString());
}

// The search box's picture and face searches reach the server without the
// data-URL prefix (every occurrence); an empty picture sends nothing.
void TstBridge::searchesStartOnTheServerClient()
{
    QVERIFY(server.reset());
    BridgeSession session(nullptr, nullptr);
    session.toPicSearchResource(QStringLiteral("data:image/png;base64,QUJD"), true);
    session.toFaceSearchResource(QStringLiteral("data:image/png;base64,REVG"));
    // Two data URLs in one string: both prefixes go, and R0hJ and SktM join to R0hJSktM.
    session.toFaceSearchResource(QStringLiteral("data:image/png;base64,R0hJ") + QStringLiteral("data:image/png;base64,SktM"),
                                 true);
    QTest::ignoreMessage(QtWarningMsg, "base64 isEmpty");
    session.toFaceSearchResource(QString(), true);
    // Waits until no request is pending, so that the server has recorded all of them before its
    // log is read.
    QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 15000);
    // Collects the imageData field of every request body sent to the path. Sorted, because the
    // requests run side by side and may arrive in any order.
    auto pictures = [this](const char *path) {
        QStringList out;
        for (const QJsonValue &r : server.requests(QString::fromLatin1(path)))
            out << QJsonDocument::fromJson(r.toObject().value("body").toString().toUtf8()).object().value("imageData").toString();
        out.sort();
        return out;
    };
    QCOMPARE(pictures("/apiagentservice/image/searchResource"), QStringList{"QUJD"});
    // Both face searches share this path. The call with the empty picture would show here as a
    // third entry.
    QCOMPARE(pictures("/apiagentservice/image/search"), (QStringList{"R0hJSktM", "REVG"}));
}

int main(int argc, char **argv)
{
    // Registers the compiled-in QML files by hand, which is needed when they come from a static
    // library. It must happen before an engine loads the shell.
    Q_INIT_RESOURCE(qml);
    QApplication app(argc, argv);
    // The types must be known before the first engine reads a document that imports them.
    registerLauncherQmlTypes();
    // Declared after the application, so the test object and its server process are destroyed
    // while the application still exists.
    TstBridge test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bridge.moc"
