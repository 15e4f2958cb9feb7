import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import an.window 1.0
import "config"
import "comps"
import "layout"
import "widget"
import "js/global.js" as G
import "js/util.js" as Util

// The client's main window. The session object creates it once, hidden,
// before any login, calls the root functions below by name and listens to
// the root signals qmlSignal, logout and rebootApp.
FramelessWindow {
    id: mainWindow
    objectName: "mainWindow"
    x: 30
    y: 60
    width: 1100
    height: 730
    minimumWidth: 900
    minimumHeight: 600
    visible: false
    color: "transparent"

    property var qresModel: contextModel(typeof QresModel !== "undefined" ? QresModel : null)
    property var treeModel: contextModel(typeof QTreeModel !== "undefined" ? QTreeModel : null)
    property var qUploadModel: contextModel(typeof QUploadModel !== "undefined" ? QUploadModel : null)
    property var mDownloadManager: contextModel(typeof DownloadManager !== "undefined" ? DownloadManager : null)
    property alias config: theme
    property string currentDragData: ""

    signal qmlSignal(string message)
    signal logout()
    signal rebootApp(bool powerAutoLogin)
    signal tabTo(var tab)
    signal exit()
    signal minimized()
    // Asks the shown library to list its folder again (its tool bar's refresh).
    signal refreshUI()
    signal desktopWidgetClicked()
    signal headerPressed()
    signal topClicked()
    signal tabToResLib()
    signal tabToAssetLib()
    signal dragForPicSearch(var fileUris)
    signal dragUpload(var fileUris)
    signal dragExited()
    signal updateEnvSig(var env)
    signal privilegeUpdateNotify()
    signal updateOrganizationTree(var organizationTree)
    signal notifyUpdateResClassify()
    signal scpInListLoaded()
    signal taskCountNotice(var count)
    signal taskCountUpdate(var count)
    signal taskCountFinished()
    signal downCountNotice(var count)
    signal downCountUpdate(var count)
    signal downCountFinished()
    signal notifyRefreshUpFileList()
    signal notifyCheckedUpFile(var id, bool checked, var checkedIds)
    signal openUploadFileDialog()
    signal aclUserTabIndexChanged(var index)

    function contextModel(object) {
        return object && typeof object.model === "function" ? object.model() : null;
    }

    function call(target, name) {
        if (!target || typeof target[name] !== "function")
            return undefined;
        return target[name].apply(target, Array.prototype.slice.call(arguments, 2));
    }

    // --- called by the session object and the model objects -----------------
    function show(tab) {
        visible = true;
        if (tab !== "init")
            tabTo(tab);
    }

    function showToast(text) {
        toastManager.showToast(text);
    }

    function userSecurityName(securityName) {
        G.userSecurityName = securityName;
        G.securityMode = 1;
    }

    function updateDefaultEnv(env) {
        G.useKnn = env ? env.useKnn : false;
    }

    function updateEnv(env) {
        updateEnvSig(env);
    }

    function loadOperationGroup(operationGroupList) {
        var list = operationGroupList || [];
        G.operationGroupList = list;
        var names = [];
        var notes = [];
        var ids = [];
        for (var i = 0; i < list.length; ++i) {
            names.push(list[i].name);
            notes.push(list[i].operationNameList);
            ids.push(list[i].id);
        }
        names.push("删除");
        notes.push("删除");
        G.aclNames = names;
        G.aclNoteListModel = notes;
        G.aclActs = ids;
    }

    function loadResourceClassify(resourceClassify) {
        var kept = [];
        var list = resourceClassify || [];
        for (var i = 0; i < list.length; ++i) {
            var entry = list[i];
            var type = Number(entry.resourceType);
            if (Number(entry.type) === 2 || type === 7 || type === 14 || type === 2)
                continue;
            kept.push(entry);
        }
        G.resourceClassify = kept;
        G.mapResClassifyToNameList();
        notifyUpdateResClassify();
    }

    function updateLimitedWord(limitedWord) {
        if (limitedWord)
            G.limitedWordMap[limitedWord.key] = limitedWord.value;
    }

    function loadScpInList(scpInList) {
        G.scpInList = scpInList || [];
        scpInListLoaded();
    }

    function setApplicationInfo(projectId) {
        G.projectId = projectId;
    }

    function setUserPrivilegeList(privilegeJson) {
        var p = privilegeJson || {};
        G.dragResPower = p.globalDragResPower === true;
        G.downloadPower = p.downloadPower === true;
        G.resourcesBasicOperation = p.resourcesBasicOperation === true;
        G.resourceAdmin = p.resourceAdmin === true;
        G.resourcesOperater = p.resourcesOperater === true;
        G.resourcesOperaternorPlus = p.resourcesOperaternorPlus === true;
        G.resourceCopy = p.resourceCopy === true;
        G.resourceMove = p.resourceMove === true;
        privilegeUpdateNotify();
    }

    function setOrganizationTree(organizationTree) {
        G.organizationData = organizationTree ? organizationTree.children : {};
        updateOrganizationTree(organizationTree);
    }

    function initTenantList(plornUrl, orgCode) {
        // The tenant list's credentials are installation settings that the
        // session object reads from Launcher.ini.
        if (typeof BaseSlotsClass !== "undefined" && BaseSlotsClass && BaseSlotsClass.userCenterCredentials) {
            var c = BaseSlotsClass.userCenterCredentials();
            G.setRequestCredentials(c.signSecret, c.appKey, c.basicUser, c.basicPassword);
        }
        Util.laodTenantList(plornUrl, orgCode);
    }

    function resetToResLibHome() {
        G.needResetToResLibHome = true;
    }

    function powerReboot() {
        toLogoutTask();
        hideLoading();
        rebootApp(true);
    }

    // --- used by the shell's own documents -----------------------------------
    function showLoading() {
        loading.showInMainWindow();
    }

    function hideLoading() {
        loading.hide();
    }

    function runningTaskCount() {
        var up = Number(call(qUploadModel, "getRunningTaskCount")) || 0;
        var down = Number(call(mDownloadManager, "getRunningTaskCount")) || 0;
        return {"up": up, "down": down};
    }

    function hasRunningTasks() {
        var counts = runningTaskCount();
        return counts.up > 0 || counts.down > 0;
    }

    function toLogoutAndReboot() {
        if (hasRunningTasks()) {
            messageDialog.width = 340;
            messageDialog.height = 146;
            messageDialog.openDialog("toLogoutAndReboot", "有任务正在执行,确定停止所有任务才能执行该操作");
            return;
        }
        logout();
        rebootApp(false);
    }

    function toExitAndRecycleRes() {
        Util.hideDesktopWidget();
        qmlSignal("minimized");
        toLogoutTask();
        qmlSignal("exit");
    }

    function toLogoutTask() {
        call(qresModel, "logout");
        call(mDownloadManager, "logout");
        call(qUploadModel, "logout");
        call(treeModel, "logout");
    }

    onExit: {
        if (hasRunningTasks()) {
            messageDialog.width = 350;
            messageDialog.height = 156;
            messageDialog.openDialog("toExitAndRecycleRes", "有任务正在执行,确定停止所有任务才能执行该操作");
        } else {
            messageDialog.width = 200;
            messageDialog.height = 160;
            messageDialog.openDialog("toExitAndRecycleRes", "确定退出吗");
        }
    }
    onLogout: toLogoutTask()
    onWidthChanged: minimized()
    onKeyPressed: {}
    onKeyReleased: {}
    onVisibleChanged: if (visible) Util.openDesktopWidget()

    Component.onCompleted: {
        var info = call(qresModel, "getSystemTabShowInfo") || {};
        G.showProductLib = info.showProductLib === true;
        G.showAssertLib = info.showAssertLib === true;
        var tabs = [];
        if (G.showProductLib)
            tabs.push("生产库");
        if (G.showAssertLib)
            tabs.push("资产库");
        tabs.push("任务");
        G.tabs = tabs;
        G.isWindowOs = Qt.platform.os === "windows";
        G.initMain(mainWindow);
        layoutLoader.sourceComponent = layoutComponent;
    }

    ToastManager {
        id: toastManager
        objectName: "toastManager"
    }

    Config {
        id: theme
    }

    DropArea {
        anchors.fill: parent
        onEntered: mainWindow.currentDragData = drag.hasText ? drag.text : ""
        onDropped: {
            var data = mainWindow.currentDragData;
            if (data.indexOf("MOXResourceId=") < 0 && drop.hasUrls && drop.urls.length > 0) {
                var urls = [];
                for (var i = 0; i < drop.urls.length; ++i)
                    urls.push(String(drop.urls[i]));
                if (G.pictureSearchPopOpened)
                    mainWindow.dragForPicSearch(urls);
                else
                    mainWindow.dragUpload(urls);
            }
            drop.accept();
        }
        onExited: {
            var data = mainWindow.currentDragData;
            if (data.indexOf("notDown") >= 0)
                mainWindow.showToast("下载后才能拖拽出去哟!");
            else if (data.indexOf("MOXResourceId=") >= 0)
                mainWindow.dragExited();
        }
    }

    Rectangle {
        objectName: "windowBackground"
        anchors.fill: parent
        color: theme.themeColor
        border.width: 0.6
        border.color: theme.currentTheme === 1 ? "#151517" : "#C0C0C0"
    }

    Loader {
        id: layoutLoader
        objectName: "layoutLoader"
        width: parent.width - 1.5
        height: parent.height - 1.5
        anchors.centerIn: parent
        focus: true
    }

    Component {
        id: layoutComponent
        Layout {}
    }

    Loading {
        id: loading
        objectName: "loading"
        attachWindowId: mainWindow
    }

    MyMessageDialog {
        id: messageDialog
        objectName: "messageDialog"
        config: theme
        width: 350
        height: 156
        onConfirm: {
            mainWindow.showLoading();
            if (messageDialog.id === "toExitAndRecycleRes")
                exitTimer.start();
            else if (messageDialog.id === "toLogoutAndReboot")
                rebootTimer.start();
            messageDialog.close();
        }
    }

    Timer {
        id: exitTimer
        interval: 10
        onTriggered: mainWindow.toExitAndRecycleRes()
    }
    Timer {
        id: rebootTimer
        interval: 10
        onTriggered: {
            mainWindow.logout();
            mainWindow.hideLoading();
            mainWindow.rebootApp(false);
        }
    }
}
