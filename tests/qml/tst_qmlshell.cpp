// The real shell document main.qml with stand-ins for the session object and
// the four model objects: tabs, the root functions the session object calls
// by name, counters, exit and logout, the settings dialog and its pages,
// toasts and the desktop widget.
//
// The cases share one shell: making main.qml with its library pages takes
// seconds under the sanitizers. After each case the shell is put back as a
// new one starts (no dialog, toast or loading shown, hidden, its first
// geometry and theme, movable); a case that needs what only a new shell has
// (the tabs fixed at creation, the asset tab not yet visited) makes one.

#include "fakeserverprocess.h"
#include "qmltypes.h"
#include "imageprobe.h"
#include "qmlwarnings.h"
#include "shellstandins.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Reads and writes the shell's shared script state of the same engine.
const char probeSource[] = R"(
import QtQml 2.15
import "qrc:/qml/js/global.js" as G
import "qrc:/qml/js/pathcheck.js" as PathCheck
QtObject {
    function shared(name) { return G[name]; }
    function systemFolder(path, os) { return PathCheck.isSystemFolder(path, os); }
    function urlToPath(url, windows) { return PathCheck.urlToPath(url, windows); }
}
)";

} // namespace

class TstQmlShell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void tabsFromSystemType_data();
    void tabsFromSystemType();
    void headerTabRow();
    void showSwitchesTab_data();
    void showSwitchesTab();
    void rootFunctionsFillSharedState();
    void counterBadges();
    void exitAsksAndEnds_data();
    void exitAsksAndEnds();
    void logoutWithoutTasksRestartsAtOnce();
    void headerNamedFunctions();
    void serverTextIsShownAsText_data();
    void serverTextIsShownAsText();
    void tenantListTakesSessionCredentials();
    void settingsKeepUnshownKeysAndCounts();
    void settingsEmptiedCountKeepsValue();
    void settingsCancelDropsEdits();
    void dragModeSwitch_data();
    void dragModeSwitch();
    void systemFolders_data();
    void systemFolders();
    void toastQueue();
    void toastStaysWithinWindow_data();
    void toastStaysWithinWindow();
    void desktopWidgetProgress();

private:
    QVariant call(QObject *obj, const char *name, const QVariant &a = QVariant(), const QVariant &b = QVariant());
    QVariant shared(const char *name);
    // Searches below the current root, so a shell must exist. A pointer it returned is not to be
    // kept across destroyShell, which deletes the tree it came from.
    QObject *find(const char *name) { return findIn(root, QString::fromUtf8(name)); }
    void openSettingsPage(int index);
    void buildShell();
    void destroyShell();
    void resetShell();

    QQmlEngine *engine = nullptr;
    // Made anew before the next case: the case changed what only a new
    // shell starts with.
    bool shellSpent = false;
    // A case has run on the shell since it was made.
    bool shellUsed = false;
    // Geometry and theme as buildShell found them right after creation; resetShell writes them
    // back.
    QRect firstGeometry;
    QVariant firstTheme;
    QObject *probe = nullptr;
    QQuickWindow *root = nullptr;
    SessionStandIn session;
    ModelStandIn resModel{QStringLiteral("QresModel")};
    ModelStandIn treeModel{QStringLiteral("QTreeModel")};
    ModelStandIn assetTreeModel{QStringLiteral("AssetTreeModel")};
    ModelStandIn uploadModel{QStringLiteral("QUploadModel")};
    ModelStandIn downloadManager{QStringLiteral("DownloadManager")};
};

void TstQmlShell::initTestCase()
{
    QmlWarnings::install();
    buildShell();
}

void TstQmlShell::cleanupTestCase()
{
    destroyShell();
}

void TstQmlShell::buildShell()
{
    callLog().clear();
    engine = new QQmlEngine;
    // Exposed before main.qml is created, because its bindings and completion handlers look these
    // names up during creation.
    exposeShellStandIns(engine->rootContext(), &session, {&resModel, &treeModel, &assetTreeModel, &uploadModel, &downloadManager});

    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/main.qml")));
    QObject *obj = component.create();
    QVERIFY2(obj, qPrintable(component.errorString()));
    root = qobject_cast<QQuickWindow *>(obj);
    QVERIFY(root);
    // A QML root that adds properties gets a metaobject of its own, so the C++ type it is built on
    // is found one step up.
    QCOMPARE(QByteArray(root->metaObject()->superClass()->className()), QByteArray("FramelessWindow"));

    QQmlComponent probeComponent(engine);
    probeComponent.setData(probeSource, QUrl(QStringLiteral("qrc:/qml/tst_qmlshell_probe.qml")));
    // Made by the same engine as the shell; a probe from another engine would see its own copy of
    // global.js and not the state the shell fills.
    probe = probeComponent.create();
    QVERIFY2(probe, qPrintable(probeComponent.errorString()));
    firstGeometry = root->geometry();
    firstTheme = root->property("config").value<QObject *>()->property("currentTheme");
    // Cleared at the end of a build, so a caller that wants this shell thrown away has to set
    // shellSpent after buildShell returns.
    shellSpent = false;
    shellUsed = false;
    // Drops whatever the shell called while it was being created, so that a case compares only the
    // calls it caused.
    callLog().clear();
}

void TstQmlShell::destroyShell()
{
    // QML objects go before the engine that made them. Deleting null does nothing, so this may
    // also be called when there is no shell, as tabsFromSystemType does after a spent one.
    delete probe;
    probe = nullptr;
    delete root;
    root = nullptr;
    delete engine;
    engine = nullptr;
}

// What a case may leave behind on the shared shell, put back as a new shell
// has it.
void TstQmlShell::resetShell()
{
    QObject *dialog = find("messageDialog");
    if (dialog->property("visible").toBool())
        QMetaObject::invokeMethod(dialog, "close");
    QObject *settings = find("settingLayout");
    if (settings->property("visible").toBool())
        QMetaObject::invokeMethod(settings, "closeDialog");
    // Closing may take several turns of the event loop, so this waits until both dialogs are
    // really gone before the rest is put back.
    QTRY_VERIFY(!dialog->property("visible").toBool() && !settings->property("visible").toBool());
    call(root, "hideLoading");
    QObject *toasts = find("toastManager");
    // The loop walks a copy of the list, so releasing a toast cannot disturb the iteration.
    for (const QVariant &toast : toasts->property("toasts").toList())
        QMetaObject::invokeMethod(toasts, "release", Q_ARG(QVariant, toast));
    QCOMPARE(toasts->property("toasts").toList().size(), 0);
    // The desktop widget is a top-level window of its own, so hiding root is not relied on to hide
    // it; it is recognised by its title.
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w->title() == QLatin1String("Launcher float"))
            w->setVisible(false);
    }
    // A new shell starts hidden, and tabsFromSystemType checks that on the shared one too.
    root->hide();
    root->setGeometry(firstGeometry);
    root->property("config").value<QObject *>()->setProperty("currentTheme", firstTheme);
    root->setProperty("movable", true);
    find("launcherLayoutObjName")->setProperty("activeTab", QStringLiteral("生产库"));
    // Objects handed to deleteLater are destroyed now, so they are not found by the next case, and
    // a warning from their end is caught by the second check in cleanup.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstQmlShell::init()
{
    // A new shell is made when a case needs one: after a case that spent the
    // last one, except for the case that makes its own from other settings.
    if (!root && qstrcmp(QTest::currentTestFunction(), "tabsFromSystemType") != 0)
        buildShell();
    // A QVERIFY that fails in buildShell only leaves buildShell, so root is checked here again to
    // stop the case from running on a null shell.
    QVERIFY(root || qstrcmp(QTest::currentTestFunction(), "tabsFromSystemType") == 0);
    callLog().clear();
}

void TstQmlShell::cleanup()
{
    // Taken before the shell is touched, to keep the case's own warnings apart from those of the
    // reset. They are verified only further down, because a failing QVERIFY2 returns at once and
    // would leave the shell dirty for the next case.
    const QStringList warnings = QmlWarnings::take();
    // Both libraries are switched on again before the next shell is built, as the tabs are fixed
    // at creation.
    resModel.showProductLib = resModel.showAssertLib = true;
    uploadModel.running = downloadManager.running = 0;
    session.reset();
    shellUsed = true;
    if (shellSpent || !root) {
        destroyShell();
    } else {
        resetShell();
    }
    callLog().clear();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    // What the reset or the destruction of the shell complained about is a failure as well,
    // reported separately from the case's warnings.
    const QStringList resetWarnings = QmlWarnings::take();
    QVERIFY2(resetWarnings.isEmpty(), qPrintable(resetWarnings.join(QLatin1Char('\n'))));
}

// Calls a QML function by name with zero, one or two arguments. An invalid QVariant counts as not
// given: call(root, "show", tab) passes one argument, call(root, "hideLoading") none. Arguments
// and result travel as QVariant because untyped QML functions are declared that way to C++. If no
// function matches, a warning is printed and the result is an invalid QVariant, which reads as
// false, 0 or empty.
QVariant TstQmlShell::call(QObject *obj, const char *name, const QVariant &a, const QVariant &b)
{
    QVariant ret;
    bool ok;
    if (!b.isValid() && !a.isValid())
        ok = QMetaObject::invokeMethod(obj, name, Q_RETURN_ARG(QVariant, ret));
    else if (!b.isValid())
        ok = QMetaObject::invokeMethod(obj, name, Q_RETURN_ARG(QVariant, ret), Q_ARG(QVariant, a));
    else
        ok = QMetaObject::invokeMethod(obj, name, Q_RETURN_ARG(QVariant, ret), Q_ARG(QVariant, a), Q_ARG(QVariant, b));
    if (!ok)
        qWarning("cannot call %s", name);
    return ret;
}

QVariant TstQmlShell::shared(const char *name)
{
    QVariant v = call(probe, "shared", QString::fromLatin1(name));
    // Script arrays and objects can arrive wrapped in a QJSValue; unwrapped, they work with
    // toStringList and toMap. Plain strings, numbers and booleans pass through unchanged.
    if (v.userType() == qMetaTypeId<QJSValue>())
        v = v.value<QJSValue>().toVariant();
    return v;
}

void TstQmlShell::tabsFromSystemType_data()
{
    QTest::addColumn<bool>("product");
    QTest::addColumn<bool>("asset");
    QTest::addColumn<QStringList>("tabs");
    QTest::newRow("both libraries") << true << true << QStringList{"生产库", "资产库", "任务"};
    QTest::newRow("no asset library") << true << false << QStringList{"生产库", "任务"};
    QTest::newRow("no production library") << false << true << QStringList{"资产库", "任务"};
}

void TstQmlShell::tabsFromSystemType()
{
    QFETCH(bool, product);
    QFETCH(bool, asset);
    QFETCH(QStringList, tabs);
    // The tabs are fixed when the document is created: the shared shell has
    // both libraries, any other choice makes one (and the next case gets a
    // new shell with both again).
    if (!product || !asset || !root) {
        // The old shell must go first, then the flags are set, then the new shell reads them while
        // it is created. The same path serves a row that finds no shell because the row before
        // spent it.
        destroyShell();
        resModel.showProductLib = product;
        resModel.showAssertLib = asset;
        buildShell();
        // Set after the build, which clears it. With the asset library off, for example, cleanup
        // then destroys this shell, init builds none for the next row of this case, and that row
        // makes its own.
        shellSpent = !product || !asset;
    }
    QCOMPARE(shared("tabs").toStringList(), tabs);
    QCOMPARE(find("assetLibPanObjName")->property("visible").toBool(), asset);
    QCOMPARE(find("resourceLibPanObjName")->property("visible").toBool(), product);
    QVERIFY(!root->isVisible());
    // Hidden pages take no place: the task page sits right after the visible ones.
    call(root, "show", QStringLiteral("download"));
    auto *row = qobject_cast<QQuickItem *>(find("tabPageRow"));
    auto *taskPage = qobject_cast<QQuickItem *>(find("taskPage"));
    // The row moves left by as much as the task page lies to the right of its start, so the sum is
    // zero when that page is at the left edge. A hidden page that still took up width would leave
    // a remainder. The comparison is retried because the row may still be moving.
    QTRY_COMPARE(row->x() + taskPage->x(), 0.0);
}

void TstQmlShell::showSwitchesTab_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("activeTab");
    QTest::addColumn<QString>("content");
    QTest::newRow("init only shows") << "init" << "生产库" << "resourceLib";
    QTest::newRow("download") << "download" << "任务" << "download";
    QTest::newRow("transfer") << "transfer" << "任务" << "transfer";
    QTest::newRow("import") << "import" << "任务" << "import";
    // An unknown name is no error: it leads to the production library.
    QTest::newRow("anything else") << "somewhere" << "生产库" << "resourceLib";
}

void TstQmlShell::showSwitchesTab()
{
    QFETCH(QString, tab);
    QFETCH(QString, activeTab);
    QFETCH(QString, content);
    QObject *layout = find("launcherLayoutObjName");
    QVERIFY(layout);
    // Start from another tab so that a switch back shows.
    layout->setProperty("activeTab", QStringLiteral("任务"));
    layout->setProperty("activeTab", QStringLiteral("生产库"));
    QObject *page = find(activeTab == QStringLiteral("任务") ? "taskPage" : "resourceLibPanObjName");
    // Attached after the tab changes above, so that it counts only what show itself raises.
    QSignalSpy active(page, SIGNAL(active(QVariant)));
    call(root, "show", tab);
    QVERIFY(root->isVisible());
    QCOMPARE(layout->property("activeTab").toString(), activeTab);
    QCOMPARE(layout->property("tabContent").toString(), content);
    // "init" only makes the window visible, so the page is not told that it became active. For the
    // other names the signal may come more than once, and the last one has to carry the content
    // that is now shown.
    if (tab == QLatin1String("init")) {
        QCOMPARE(active.count(), 0);
    } else {
        QVERIFY(active.count() >= 1);
        QCOMPARE(active.last().at(0).toString(), content);
    }
}

void TstQmlShell::headerTabRow()
{
    // The asset tab's first visit is looked at: a shell where no case has
    // been yet (the one made after the tab cases, unless run alone).
    if (shellUsed) {
        destroyShell();
        buildShell();
    }
    QObject *layout = find("launcherLayoutObjName");
    QSignalSpy toAsset(root, SIGNAL(tabToAssetLib()));
    QObject *assetTab = find("tab_资产库");
    QVERIFY(assetTab);
    QMetaObject::invokeMethod(assetTab, "clicked");
    QCOMPARE(layout->property("activeTab").toString(), QStringLiteral("资产库"));
    QCOMPARE(toAsset.count(), 1);
    QCOMPARE(shared("currentTab").toInt(), 1);
    // The asset library's tree lists its space and asks for the privileges
    // the first time only.
    const QStringList toAssetCalls{"updateCurrentTab(1)", "QUploadModel.taskInUploadRunning",
                                   "DownloadManager.taskInDownloadRunning", "loadScpInList(1)"};
    const QStringList firstTime = QStringList{"updateCurrentTab(1)",
                                              "AssetTreeModel.onTreeViewItemClick(LIBRARY_PUBLIC_DOMAIN_)",
                                              "QresModel.tryToGetUserPrivilege(0,LIBRARY_PUBLIC_DOMAIN_,true)"}
                                  + toAssetCalls.mid(1);
    QCOMPARE(callLog(), firstTime);
    callLog().clear();
    // A click on the tab that is already active still refreshes the task state, but does not list
    // the tree or ask for the privileges again.
    QMetaObject::invokeMethod(assetTab, "clicked");
    QCOMPARE(callLog(), toAssetCalls);
    callLog().clear();
    QMetaObject::invokeMethod(find("tab_任务"), "clicked");
    QCOMPARE(layout->property("activeTab").toString(), QStringLiteral("任务"));
    // The transfer page opens on the running uploads and tells the engines so.
    QCOMPARE(callLog(), (QStringList{"updateCurrentTab(2)", "QUploadModel.taskInUploadRunning",
                                     "DownloadManager.taskInDownloadRunning", "QresModel.hasTabToTask"}));
}

void TstQmlShell::rootFunctionsFillSharedState()
{
    // Six classes go in and two names come out. "隐藏" has type 2 and is dropped; the entries with
    // resourceType 7, 14 and 2 are dropped although their type is 1. The order of the remaining
    // ones is kept.
    const QVariantList classes{
        QVariantMap{{"name", "视频"}, {"type", 1}, {"resourceType", 0}},
        QVariantMap{{"name", "隐藏"}, {"type", 2}, {"resourceType", 0}},
        QVariantMap{{"name", "文件夹"}, {"type", 1}, {"resourceType", 7}},
        QVariantMap{{"name", "音频"}, {"type", 1}, {"resourceType", 1}},
        QVariantMap{{"name", "其它"}, {"type", 1}, {"resourceType", 14}},
        QVariantMap{{"name", "文档"}, {"type", 1}, {"resourceType", 2}},
    };
    QSignalSpy classify(root, SIGNAL(notifyUpdateResClassify()));
    call(root, "loadResourceClassify", classes);
    QCOMPARE(shared("combBoxResTypeNames").toStringList(), (QStringList{"视频", "音频"}));
    QCOMPARE(classify.count(), 1);

    const QVariantList groups{QVariantMap{{"id", "g1"}, {"name", "查看"}, {"operationNameList", "浏览"}},
                              QVariantMap{{"id", "g2"}, {"name", "编辑"}, {"operationNameList", "修改"}}};
    call(root, "loadOperationGroup", groups);
    // The shell adds "删除" behind the names it was given, but no id for it: three names stand
    // against two ids, so an index into aclNames may lie past the end of aclActs.
    QCOMPARE(shared("aclNames").toStringList(), (QStringList{"查看", "编辑", "删除"}));
    QCOMPARE(shared("aclActs").toStringList(), (QStringList{"g1", "g2"}));

    QSignalSpy privileges(root, SIGNAL(privilegeUpdateNotify()));
    // The key globalDragResPower is stored under the shorter name dragResPower. A privilege that
    // the map does not mention, here downloadPower, reads as false.
    call(root, "setUserPrivilegeList", QVariantMap{{"globalDragResPower", true}, {"resourceMove", true}});
    QCOMPARE(shared("dragResPower").toBool(), true);
    QCOMPARE(shared("resourceMove").toBool(), true);
    QCOMPARE(shared("downloadPower").toBool(), false);
    QCOMPARE(privileges.count(), 1);

    call(root, "userSecurityName", QStringLiteral("机密"));
    QCOMPARE(shared("securityMode").toInt(), 1);
    call(root, "updateDefaultEnv", QVariantMap{{"useKnn", true}});
    QCOMPARE(shared("useKnn").toBool(), true);
    call(root, "updateLimitedWord", QVariantMap{{"key", "lw1"}, {"value", "a,b"}});
    // Each limited word list is filed under its own key, so the value is read back through "lw1".
    QCOMPARE(shared("limitedWordMap").toMap().value("lw1").toString(), QStringLiteral("a,b"));
    QSignalSpy env(root, SIGNAL(updateEnvSig(QVariant)));
    call(root, "updateEnv", QVariantMap{{"knn", 1}});
    QCOMPARE(env.count(), 1);
    call(root, "setApplicationInfo", QStringLiteral("p-7"));
    QCOMPARE(shared("projectId").toString(), QStringLiteral("p-7"));
    call(root, "resetToResLibHome");
    QCOMPARE(shared("needResetToResLibHome").toBool(), true);
    // The shell registered itself as the shared root.
    QCOMPARE(shared("root").value<QObject *>(), static_cast<QObject *>(root));
}

// Two badges at the task tab, uploads above downloads; each follows only
// its own signals, so both count at once.
void TstQmlShell::counterBadges()
{
    QObject *up = find("uploadBadge");
    QObject *down = find("downloadBadge");
    QVERIFY(up && down);
    // Invoking a signal by name emits it. Counts above the limit of the badge are cut: 1200 and
    // then 1100 both show "999+", while 12 is shown as it is.
    QMetaObject::invokeMethod(root, "taskCountNotice", Q_ARG(QVariant, 1200));
    QCOMPARE(up->property("text").toString(), QStringLiteral("999+"));
    QVERIFY(up->property("visible").toBool());
    QVERIFY(!down->property("visible").toBool());
    QMetaObject::invokeMethod(root, "taskCountUpdate", Q_ARG(QVariant, 1100));
    QCOMPARE(up->property("text").toString(), QStringLiteral("999+"));
    QMetaObject::invokeMethod(root, "taskCountUpdate", Q_ARG(QVariant, 12));
    QCOMPARE(up->property("text").toString(), QStringLiteral("12"));

    QMetaObject::invokeMethod(root, "downCountNotice", Q_ARG(QVariant, 3));
    QVERIFY(up->property("visible").toBool() && down->property("visible").toBool());
    QCOMPARE(up->property("text").toString(), QStringLiteral("12"));
    QCOMPARE(down->property("text").toString(), QStringLiteral("3"));
    QCOMPARE(up->property("x").toReal(), down->property("x").toReal());
    // The bottom edge of the upload badge may touch the top of the download badge but not overlap
    // it.
    QVERIFY(up->property("y").toReal() + up->property("height").toReal() <= down->property("y").toReal());
    // The two updates arrive one after the other, and each must change only its own number.
    QMetaObject::invokeMethod(root, "downCountUpdate", Q_ARG(QVariant, 2));
    QMetaObject::invokeMethod(root, "taskCountUpdate", Q_ARG(QVariant, 11));
    QCOMPARE(up->property("text").toString(), QStringLiteral("11"));
    QCOMPARE(down->property("text").toString(), QStringLiteral("2"));

    QMetaObject::invokeMethod(root, "taskCountFinished");
    QVERIFY(!up->property("visible").toBool());
    QVERIFY(down->property("visible").toBool());
    // The same independence the other way round: finishing the downloads leaves the new upload
    // badge standing.
    QMetaObject::invokeMethod(root, "taskCountNotice", Q_ARG(QVariant, 4));
    QMetaObject::invokeMethod(root, "downCountFinished");
    QVERIFY(up->property("visible").toBool());
    QVERIFY(!down->property("visible").toBool());
    // resetShell does not touch the badges, so the case hides the last one itself before the shell
    // is handed on.
    QMetaObject::invokeMethod(root, "taskCountFinished");
}

void TstQmlShell::exitAsksAndEnds_data()
{
    QTest::addColumn<int>("runningDownloads");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("message");
    // A running task changes both the question and the size of the dialog that holds it.
    QTest::newRow("running download") << 1 << QSize(350, 156) << "有任务正在执行,确定停止所有任务才能执行该操作";
    QTest::newRow("idle") << 0 << QSize(200, 160) << "确定退出吗";
}

void TstQmlShell::exitAsksAndEnds()
{
    QFETCH(int, runningDownloads);
    QFETCH(QSize, size);
    QFETCH(QString, message);
    downloadManager.running = runningDownloads;
    QObject *dialog = find("messageDialog");
    QSignalSpy qmlSignal(root, SIGNAL(qmlSignal(QString)));
    QMetaObject::invokeMethod(root, "exit");
    QVERIFY(dialog->property("opened").toBool() || dialog->property("visible").toBool());
    QCOMPARE(dialog->property("message").toString(), message);
    QCOMPARE(QSize(dialog->property("width").toInt(), dialog->property("height").toInt()), size);
    QVERIFY(!root->property("movable").toBool());
    // Nothing may be sent before the user confirms; until then the window is only blocked from
    // being moved.
    QCOMPARE(qmlSignal.count(), 0);

    QMetaObject::invokeMethod(dialog, "confirm");
    // Confirming hides the window first and ends the application second, so the order of the two
    // signals matters as well as their number.
    QTRY_COMPARE(qmlSignal.count(), 2);
    QCOMPARE(qmlSignal.at(0).at(0).toString(), QStringLiteral("minimized"));
    QCOMPARE(qmlSignal.at(1).at(0).toString(), QStringLiteral("exit"));
    // The models are stopped in a fixed order, and the comparison fails if one is left out, called
    // twice or moved.
    QCOMPARE(callLog(), (QStringList{"QresModel.logout", "DownloadManager.logout", "QUploadModel.logout",
                                     "QTreeModel.logout"}));
}

void TstQmlShell::logoutWithoutTasksRestartsAtOnce()
{
    QSignalSpy logout(root, SIGNAL(logout()));
    QSignalSpy reboot(root, SIGNAL(rebootApp(bool)));
    QMetaObject::invokeMethod(root, "toLogoutAndReboot");
    QCOMPARE(logout.count(), 1);
    QCOMPARE(reboot.count(), 1);
    // The argument tells whether the restart logs in automatically; after a logout it must not.
    QCOMPARE(reboot.at(0).at(0).toBool(), false);
    // The shell's own handling of logout stops the models' work.
    QCOMPARE(callLog().first(), QStringLiteral("QresModel.logout"));

    // powerReboot restarts with automatic login.
    call(root, "powerReboot");
    // powerReboot raises no logout: its count is still 1 when it is checked again below.
    QCOMPARE(reboot.count(), 2);
    QCOMPARE(reboot.at(1).at(0).toBool(), true);

    // With a running upload the logout asks first.
    uploadModel.running = 2;
    // While an upload runs the logout signal is held back. Only the confirmation raises it,
    // together with the third restart.
    QMetaObject::invokeMethod(root, "toLogoutAndReboot");
    QCOMPARE(logout.count(), 1);
    QObject *dialog = find("messageDialog");
    QCOMPARE(dialog->property("width").toInt(), 340);
    QMetaObject::invokeMethod(dialog, "confirm");
    QTRY_COMPARE(reboot.count(), 3);
    QCOMPARE(logout.count(), 2);
}

void TstQmlShell::headerNamedFunctions()
{
    QObject *header = find("launcherHeaderObjName");
    QVERIFY(header);
    call(header, "showUserName", QStringLiteral("u-1"), QStringLiteral("张三"));
    QCOMPARE(find("userNameText")->property("text").toString(), QStringLiteral("张三"));
    QCOMPARE(shared("userId").toString(), QStringLiteral("u-1"));
    const QUrl light(QStringLiteral("qrc:/qml/images/shell/widget.png"));
    const QUrl dark(QStringLiteral("qrc:/qml/images/shell/user.png"));
    // The two pictures serve as any two packed images that differ, so that a change of theme shows
    // in the source of the logo.
    call(header, "setTitleLogo", light.toString(), dark.toString());
    QCOMPARE(find("titleLogo")->property("source").toUrl(), light);
    // The logo has to follow the theme without a second call to setTitleLogo; resetShell restores
    // the theme afterwards.
    root->property("config").value<QObject *>()->setProperty("currentTheme", 1);
    QCOMPARE(find("titleLogo")->property("source").toUrl(), dark);
}

void TstQmlShell::serverTextIsShownAsText_data()
{
    QTest::addColumn<QString>("shown"); // the Text that shows it
    QTest::newRow("user name in the header") << "userNameText";
    QTest::newRow("toast message") << "toast";
}

// A user's name or a message from the server is text: markup in it is shown
// as it stands and fetches nothing.
void TstQmlShell::serverTextIsShownAsText()
{
    QFETCH(QString, shown);
    FakeServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // The picture's address points at the fake server, so a text item that read this as rich text
    // would give itself away with a request.
    const QString markup = QStringLiteral("<img src=\"%1\"><b>Wei</b>").arg(imageprobe::probeUrl(server));

    root->setGeometry(30, 300, 1100, 730);
    root->show();
    QObject *text = nullptr;
    if (shown == QLatin1String("userNameText")) {
        call(find("launcherHeaderObjName"), "showUserName", QStringLiteral("u-1"), markup);
        text = find("userNameText");
    } else {
        call(root, "showToast", markup);
        QObject *manager = find("toastManager");
        const QVariantList toasts = manager->property("toasts").toList();
        QVERIFY(!toasts.isEmpty());
        // The toast's label is looked up by its class name among the children. If there were
        // several texts, the last one would be used.
        for (QObject *child : toasts.first().value<QObject *>()->findChildren<QObject *>()) {
            if (child->inherits("QQuickText"))
                text = child;
        }
    }
    QVERIFY(text);
    // The property holds the source string whether or not it is read as markup, so this check
    // alone proves nothing about rich text; the request check at the end does.
    QCOMPARE(text->property("text").toString(), markup);
    // Laying the text out is when rich text would fetch its image.
    QVERIFY(text->property("implicitWidth").toReal() > 0);
    // The window is really shown, so that an image fetched only during display would be requested
    // too.
    QVERIFY(QTest::qWaitForWindowExposed(root));

    imageprobe::verifyProbeNotFetched(engine, server);
}

void TstQmlShell::tenantListTakesSessionCredentials()
{
    // The request itself is the tenant-list suite's; here only where its
    // credentials come from. Nothing listens at the address.
    call(root, "initTenantList", QStringLiteral("http://127.0.0.1:9"), QStringLiteral("ORG"));
    QCOMPARE(shared("signSecret").toString(), QStringLiteral("sign-s3"));
    QCOMPARE(shared("appKey").toString(), QStringLiteral("key-k1"));
    QCOMPARE(shared("basicUser").toString(), QStringLiteral("bu"));
    QCOMPARE(shared("basicPassword").toString(), QStringLiteral("bp"));
}

// Opens the settings dialog through the header, as the user does, and moves to the page with the
// given index. A case must set session.settings before calling this, so that the page loads from
// those values. On return the page's fields can be found by name.
void TstQmlShell::openSettingsPage(int index)
{
    QObject *dialog = find("settingLayout");
    QVERIFY(dialog);
    QMetaObject::invokeMethod(find("launcherHeaderObjName"), "openSettingLayout");
    dialog->setProperty("activeIndex", index);
    // The page of an earlier opening is gone before its successor is looked at.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Status 1 is Loader.Ready. A failure here only leaves this helper, so the cases check the
    // fields they fetch before using them.
    QTRY_VERIFY(find("settingPageLoader")->property("status").toInt() == 1);
}

void TstQmlShell::settingsKeepUnshownKeysAndCounts()
{
    session.settings = QStringLiteral(R"({"maxUploadTaskCount":20,"workMode":1,"lastFolderId":"f9"})");
    openSettingsPage(2);
    QVERIFY(!root->property("movable").toBool());
    QObject *field = find("maxUploadTaskCountField");
    QVERIFY(field);
    // The stored 20 is above what the field offers, so the page shows 12. Confirming without an
    // edit must not write the shown number back: 20 stays in the settings, and so does
    // lastFolderId, a key that is no field of this page.
    QCOMPARE(field->property("text").toString(), QStringLiteral("12"));
    QMetaObject::invokeMethod(find("settingConfirmButton"), "clicked");
    const QJsonObject saved = QJsonDocument::fromJson(session.settings.toUtf8()).object();
    QCOMPARE(saved.value("maxUploadTaskCount").toInt(), 20);
    QCOMPARE(saved.value("lastFolderId").toString(), QStringLiteral("f9"));
    QVERIFY(callLog().contains("enableStartOnPower(0)"));
    QVERIFY(root->property("movable").toBool());
}

void TstQmlShell::settingsEmptiedCountKeepsValue()
{
    session.settings = QStringLiteral(R"({"maxDownloadTaskCount":5})");
    openSettingsPage(3);
    auto *field = qobject_cast<QQuickItem *>(find("maxDownloadTaskCountField"));
    QVERIFY(field);
    // Key events go to the item with active focus in the window, so without this the clicks below
    // would miss the field.
    field->forceActiveFocus();
    // The cursor is put behind the "5" so that Backspace removes that digit.
    QTest::keyClick(root, Qt::Key_End);
    QTest::keyClick(root, Qt::Key_Backspace);
    QCOMPARE(field->property("text").toString(), QString());
    // "13" cannot be typed: the field stops at "1".
    QTest::keyClick(root, Qt::Key_1);
    QTest::keyClick(root, Qt::Key_3);
    QCOMPARE(field->property("text").toString(), QStringLiteral("1"));
    QTest::keyClick(root, Qt::Key_Backspace);
    QMetaObject::invokeMethod(find("settingConfirmButton"), "clicked");
    const QJsonObject saved = QJsonDocument::fromJson(session.settings.toUtf8()).object();
    // The emptied field stores nothing: the last whole value typed stays.
    QCOMPARE(saved.value("maxDownloadTaskCount").toInt(), 1);
}

void TstQmlShell::settingsCancelDropsEdits()
{
    session.settings = QStringLiteral(R"({"workMode":1})");
    openSettingsPage(0);
    QObject *share = find("workModeShare");
    QVERIFY(share);
    // Sets the choice without saving it; the cancel below has to throw it away.
    share->setProperty("checked", true);
    QMetaObject::invokeMethod(find("settingCancelButton"), "clicked");
    QVERIFY(!callLog().contains("saveOrUpdateMySetting"));
    // Opened a second time, the page must be filled from the stored workMode and not from the
    // choice that was cancelled.
    openSettingsPage(0);
    QVERIFY(!find("workModeShare")->property("checked").toBool());
    QVERIFY(find("workModeHttp")->property("checked").toBool());
    // Without a storage mount there is no drag-mode box.
    QMetaObject::invokeMethod(find("settingCancelButton"), "clicked");
    openSettingsPage(1);
    QVERIFY(!find("dragModeBox")->property("visible").toBool());
}

void TstQmlShell::dragModeSwitch_data()
{
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("noteShown");
    QTest::newRow("mount works") << true << QStringList{"mountRclone"} << true << false;
    // A failed mount is followed by an unmount, the box goes back to unticked and a note says why.
    // A mount that works leaves the box ticked and makes no second call.
    QTest::newRow("mount fails") << false << QStringList{"mountRclone", "unMountRclone"} << false << true;
}

void TstQmlShell::dragModeSwitch()
{
    QFETCH(bool, succeeds);
    QFETCH(QStringList, calls);
    QFETCH(bool, checked);
    QFETCH(bool, noteShown);
    session.canMount = true;
    session.mountSucceeds = succeeds;
    openSettingsPage(1);
    QObject *box = find("dragModeBox");
    QVERIFY(box->property("visible").toBool());
    QVERIFY(!box->property("checked").toBool());
    // Opening the page may log calls of its own; they are dropped so that only the mounting is
    // compared.
    callLog().clear();
    // A user's click changes the tick and raises clicked; here the two are made one after the
    // other, so that the handler sees the new state.
    QMetaObject::invokeMethod(box, "toggle");
    QMetaObject::invokeMethod(box, "clicked");
    QCOMPARE(callLog(), calls);
    QCOMPARE(box->property("checked").toBool(), checked);
    QCOMPARE(find("mountFailureNote")->property("visible").toBool(), noteShown);
    QObject *toasts = find("toastManager");
    // Either outcome is reported by exactly one toast.
    QCOMPARE(toasts->property("toasts").toList().size(), 1);

    // Only the row that works ends with a ticked box, so only there can it be switched off again.
    if (succeeds) {
        callLog().clear();
        QMetaObject::invokeMethod(box, "toggle");
        QMetaObject::invokeMethod(box, "clicked");
        QCOMPARE(callLog(), QStringList{"unMountRclone"});
    }
}

// The rows probe the edges of the rule. A folder is matched by whole name, so "/usrdata" is not
// below "/usr". Dot-dot is resolved first, so "/home/u/../../etc" counts as "/etc". On Windows
// neither case nor the direction of the slashes matters.
void TstQmlShell::systemFolders_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("os");
    QTest::addColumn<bool>("refused");
    QTest::newRow("below /usr") << "/usr/share/x" << "linux" << true;
    QTest::newRow("/usr itself") << "/usr" << "linux" << true;
    QTest::newRow("prefix only") << "/usrdata/x" << "linux" << false;
    QTest::newRow("dot-dot into /etc") << "/home/u/../../etc" << "linux" << true;
    QTest::newRow("home") << "/home/u/Downloads" << "linux" << false;
    QTest::newRow("macOS Library") << "/Library/x" << "osx" << true;
    QTest::newRow("macOS user Library") << "/Users/u/Library" << "osx" << false;
    QTest::newRow("Windows case") << "c:/windows/temp" << "windows" << true;
    QTest::newRow("Windows data") << "D:/Program Files Data" << "windows" << false;
}

void TstQmlShell::systemFolders()
{
    QFETCH(QString, path);
    QFETCH(QString, os);
    QFETCH(bool, refused);
    // The system is passed as an argument, so the rules of all three platforms are tested on
    // whichever one runs the test.
    QCOMPARE(call(probe, "systemFolder", path, os).toBool(), refused);
}

void TstQmlShell::toastQueue()
{
    root->setGeometry(30, 300, 1100, 730);
    QObject *manager = find("toastManager");
    // Reads the list anew on each call, as toasts come and go while the case runs.
    auto toastList = [&]() {
        QList<QObject *> list;
        for (const QVariant &v : manager->property("toasts").toList())
            list.append(v.value<QObject *>());
        return list;
    };
    call(root, "showToast", QStringLiteral("一"));
    QVERIFY(!root->property("movable").toBool());
    QObject *first = toastList().value(0);
    QVERIFY(first);
    // The toast rests 18 above the top edge of the window, so with the window at 300 it stays at
    // 282 in desktop coordinates.
    QCOMPARE(first->property("yStay").toReal(), 300.0 - 18);
    for (const char *text : {"二", "三", "四"})
        call(root, "showToast", QString::fromUtf8(text));
    const QList<QObject *> live = toastList();
    // At most three toasts live at once, so the fourth pushes out the oldest. The old pointer is
    // only compared after that and never followed, since its toast may be deleted.
    QCOMPARE(live.size(), 3);
    QVERIFY(!live.contains(first));
    const qreal h = live.at(0)->property("height").toReal();
    QCOMPARE(live.at(0)->property("nextCount").toInt(), 2);
    // A toast moves by its height plus a gap of 10 for each newer one. With a height of 40, for
    // example, the three would stand at 100, 50 and 0. The first two are retried because the move
    // takes time.
    QTRY_COMPARE(live.at(0)->property("yOffset").toReal(), 2 * (h + 10));
    QTRY_COMPARE(live.at(1)->property("yOffset").toReal(), 1 * (h + 10));
    QCOMPARE(live.at(2)->property("yOffset").toReal(), 0.0);
    // Each toast ends its own sequence, and the window is movable again.
    QTRY_COMPARE_WITH_TIMEOUT(toastList().size(), 0, 6000);
    QVERIFY(root->property("movable").toBool());
}

void TstQmlShell::toastStaysWithinWindow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wraps");
    QStringList types;
    // Sixty suffixes make a message far wider than the window, with spaces at which it can wrap.
    for (int i = 0; i < 60; ++i)
        types << QStringLiteral(".ext%1").arg(i);
    QTest::newRow("short notice") << QStringLiteral("提交上传文件为空") << false;
    QTest::newRow("refused file types") << QStringLiteral("不支持后缀为%1的文件上传！").arg(types.join(QLatin1Char(' ')))
                                        << true;
    // Without a space there is no word boundary to wrap at, so the text has to be broken inside
    // the word.
    QTest::newRow("one long word") << QStringLiteral("x").repeated(400) << true;
}

void TstQmlShell::toastStaysWithinWindow()
{
    QFETCH(QString, text);
    QFETCH(bool, wraps);
    root->setGeometry(30, 300, 700, 500);
    call(root, "showToast", text);
    QObject *toast = find("toastManager")->property("toasts").toList().value(0).value<QObject *>();
    QVERIFY(toast);
    auto *label = qvariant_cast<QObject *>(toast->property("textItem"));
    QVERIFY(label);
    QCOMPARE(label->property("text").toString(), text);
    const qreal x = toast->property("x").toReal();
    const qreal width = toast->property("width").toReal();
    // The toast is placed in desktop coordinates: with the window at 30 and 700 wide, it must lie
    // between 30 and 730.
    QVERIFY2(x >= 30 && x + width <= 30 + 700, qPrintable(QStringLiteral("%1 + %2").arg(x).arg(width)));
    QCOMPARE(label->property("lineCount").toInt() > 1, wraps);
    QCOMPARE(toast->property("height").toReal(), label->property("height").toReal() + 20);
    // A text on one line gets its natural width plus 40. Once it wraps, the natural width no
    // longer decides the width of the toast, so this is not checked there.
    if (!wraps)
        QCOMPARE(width, label->property("implicitWidth").toReal() + 40);
}

void TstQmlShell::desktopWidgetProgress()
{
    call(root, "show", QStringLiteral("init"));
    QWindow *widget = nullptr;
    // The widget is a separate window with no place below root for find to rely on, so it is
    // picked by title from the application's windows.
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w->title() == QLatin1String("Launcher float"))
            widget = w;
    }
    QVERIFY(widget);
    QVERIFY(widget->isVisible());
    QObject *text = widget->findChild<QObject *>(QStringLiteral("widgetProgressText"));
    QVERIFY(text);
    QMetaObject::invokeMethod(&downloadManager, [] {}, Qt::DirectConnection);
    QMetaObject::invokeMethod(widget, "showPercent", Q_ARG(QVariant, 37.5));
    QCOMPARE(text->property("text").toString(), QStringLiteral("37.5%"));
    // The text keeps the percent value and the bar takes it as a fraction: 37.5 becomes 0.375.
    QCOMPARE(widget->property("progress").toReal(), 0.375);
    QMetaObject::invokeMethod(widget, "statusChanged", Q_ARG(QVariant, 5));
    // A change of status to 5 clears both the text and the bar.
    QCOMPARE(text->property("text").toString(), QString());
    QCOMPARE(widget->property("progress").toReal(), 0.0);
    // Placed off the desktop, it is pulled back when shown.
    widget->setVisible(false);
    // Moved while hidden, because the position is corrected at the moment of showing: from (-40,
    // -10) it must come back at (100, 100).
    widget->setPosition(-40, -10);
    widget->setVisible(true);
    QCOMPARE(widget->position(), QPoint(100, 100));
    widget->setVisible(false);
}

int main(int argc, char **argv)
{
    // Registers the packed QML files by hand, which is needed when they are linked in from a
    // static library; without them qrc:/qml/main.qml would not be found.
    Q_INIT_RESOURCE(qml);
    // The client runs its shell in a widgets application, and the test
    // helpers of a widgets-linked test expect one.
    QApplication app(argc, argv);
    // The QML types have to be known before the first shell is built, as main.qml is based on one
    // of them.
    registerLauncherQmlTypes();
    TstQmlShell test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qmlshell.moc"
#include "moc_shellstandins.cpp"
