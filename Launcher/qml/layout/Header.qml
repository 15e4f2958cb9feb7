import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G
import "../js/util.js" as Util
import "../comps"
import "../resourceLib/movecopy"
import "../transfer/import-dialog"

// The header: title logo, tab row, transfer counters, the user box with the
// settings menu, the window buttons, and the dialogs the whole shell shares.
Rectangle {
    id: header
    objectName: "launcherHeaderObjName"
    property string activeTab: "生产库"
    property string currentSelectFolderId: "_PUBLIC_DOMAIN_"
    property var logoMap: ({0: "../images/shell/title-logo.png", 1: "../images/shell/title-logo-black.png"})
    readonly property var config: G.root ? G.root.config : null
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0
    readonly property var qresModel: G.root && G.root.qresModel ? G.root.qresModel : null
    readonly property var qUploadModel: G.root && G.root.qUploadModel ? G.root.qUploadModel : null
    readonly property var mDownloadManager: G.root && G.root.mDownloadManager ? G.root.mDownloadManager : null
    signal activeChange(string tab)

    function session() {
        return typeof BaseSlotsClass !== "undefined" && BaseSlotsClass ? BaseSlotsClass : null;
    }

    function showUserName(userId, userName) {
        G.userId = userId;
        userNameText.text = userName;
    }

    function setTitleLogo(logo0, logo1) {
        logoMap = {0: logo0, 1: logo1};
    }

    function openSettingLayout() {
        settingLayout.openDialog();
    }

    function badgeNotice(badge, count) {
        badge.text = count < 1000 ? String(count) : "999+";
        badge.visible = true;
    }

    function badgeUpdate(badge, count) {
        if (count < 1000)
            badge.text = String(count);
    }

    function selectTab(tab) {
        var s = session();
        if (tab === "生产库" || tab === "资产库") {
            var asset = tab === "资产库";
            G.currentTab = asset ? 1 : 0;
            if (s)
                s.updateCurrentTab(G.currentTab);
            activeChange(tab);
            if (G.root) {
                if (asset && G.root.tabToAssetLib)
                    G.root.tabToAssetLib();
                else if (!asset && G.root.tabToResLib)
                    G.root.tabToResLib();
            }
            G.onUploadingTaskUI = false;
            if (qUploadModel && qUploadModel.taskInUploadRunning)
                qUploadModel.taskInUploadRunning(false);
            if (mDownloadManager && mDownloadManager.taskInDownloadRunning)
                mDownloadManager.taskInDownloadRunning(false);
            if (s)
                s.loadScpInList(asset);
        } else if (tab === "任务") {
            G.currentTab = 2;
            if (s)
                s.updateCurrentTab(2);
            activeChange(tab);
            if (qresModel && qresModel.hasTabToTask)
                qresModel.hasTabToTask();
        }
    }

    // Files dropped on a library tab go to the folder selected in its tree.
    function dragUpload(fileUris) {
        var asset;
        if (activeTab === "生产库")
            asset = false;
        else if (activeTab === "资产库")
            asset = true;
        else
            return;
        var selected = asset ? G.selectedTreeModelJsonDataForAssetLib : G.selectedTreeModelJsonData;
        var folder = selected && selected.folderId ? selected.folderId : "_PUBLIC_DOMAIN_";
        currentSelectFolderId = folder;
        if (!qresModel || !qresModel.userCanOpearte)
            return;
        var answer = qresModel.userCanOpearte("new", folder);
        if (!answer || answer.id !== folder)
            return;
        if (answer.canOperate) {
            var dialog = G.importFileDialog;
            if (!dialog) {
                console.warn("header: no import dialog for the dropped files");
                return;
            }
            // One dropped folder is imported with everything below it.
            if (qresModel.isSingleDir && qresModel.isSingleDir(fileUris))
                dialog.importFolderInAllFilesTo(fileUris[0], -5, asset);
            else
                dialog.openImportFileDialog(fileUris, -5, asset);
        } else if (qresModel.showInformationNotice) {
            qresModel.showInformationNotice("您没有权限上传文件到当前目录下,请联系管理员");
        }
    }

    height: 60
    color: config ? config.themeColor : "#FFFFFF"

    Component.onCompleted: {
        G.headerId = header;
        G.initLoginUserName(userNameText); // the pages read the shown user name through it
    }

    Connections {
        target: G.root
        ignoreUnknownSignals: true
        function onTaskCountNotice(count) { header.badgeNotice(uploadBadge, count); }
        function onTaskCountUpdate(count) { header.badgeUpdate(uploadBadge, count); }
        function onTaskCountFinished() { uploadBadge.visible = false; }
        function onDownCountNotice(count) { header.badgeNotice(downloadBadge, count); }
        function onDownCountUpdate(count) { header.badgeUpdate(downloadBadge, count); }
        function onDownCountFinished() { downloadBadge.visible = false; }
        function onDragUpload(fileUris) { header.dragUpload(fileUris); }
        function onDesktopWidgetClicked() { settingMenu.close(); }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: header.config ? header.config.backgroundColor : "#F7F7F7"
    }

    Image {
        id: logo
        objectName: "titleLogo"
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        width: 122
        height: 20
        fillMode: Image.PreserveAspectFit
        source: header.logoMap[header.currentTheme]
    }

    Row {
        id: tabRow
        objectName: "headerTabRow"
        anchors.left: logo.right
        anchors.leftMargin: 40
        anchors.verticalCenter: parent.verticalCenter
        height: header.height * 0.8
        spacing: 18
        Repeater {
            model: G.tabs
            MyTabButton {
                objectName: "tab_" + modelData
                anchors.verticalCenter: parent.verticalCenter
                width: modelData === "任务" ? 78.6 : 83
                height: 26
                text: modelData
                active: modelData === header.activeTab
                onClicked: header.selectTab(modelData)
            }
        }
    }

    Badge {
        id: uploadBadge
        objectName: "uploadBadge"
        x: tabRow.x + tabRow.width - 30
        y: tabRow.y + 6
    }
    Badge {
        id: downloadBadge
        objectName: "downloadBadge"
        x: tabRow.x + tabRow.width - 30
        y: tabRow.y + 28
    }

    // Hover over the user box opens the settings menu; presses go on to the
    // items below after telling the pages to close their pop-ups.
    MouseArea {
        id: headerArea
        anchors.fill: parent
        hoverEnabled: true
        propagateComposedEvents: true
        onPressed: {
            if (G.root && G.root.topClicked)
                G.root.topClicked();
            if (G.root && G.root.headerPressed)
                G.root.headerPressed();
            mouse.accepted = false;
        }
        onPositionChanged: {
            var left = userNameText.x;
            var right = userNameText.x + userNameText.width + userIcon.width + 6;
            var top = userNameText.y - 15;
            var bottom = top + userIcon.height + 20;
            if (mouse.x > left && mouse.x < right && mouse.y > top && mouse.y < bottom) {
                headerArea.cursorShape = Qt.PointingHandCursor;
                if (!settingMenu.opened)
                    settingMenu.openAt(userNameText.x, userNameText.y + 20);
            } else if (settingMenu.opened) {
                settingMenu.close();
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        id: userNameText
        objectName: "userNameText"
        anchors.right: userIcon.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        font.family: "微软雅黑"
        font.pixelSize: 14
        color: "#555555"
    }
    Image {
        id: userIcon
        anchors.right: separator.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 26
        height: 26
        source: "../images/shell/user.png"
        onStatusChanged: if (status === Image.Error) source = "../images/shell/user.png"
    }
    Rectangle {
        id: separator
        anchors.right: windowButtons.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 1
        height: 19
        color: header.currentTheme === 1 ? "#2D3033" : "#DFDFDF"
    }
    Row {
        id: windowButtons
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 20
        height: 20
        IconButton {
            objectName: "minimizeButton"
            width: 16.5
            type: "../shell/minimize"
            onClicked: if (G.root && G.root.qmlSignal) G.root.qmlSignal("minimized")
        }
        IconButton {
            objectName: "maximizeButton"
            width: 14
            type: "../shell/maximize"
            onClicked: if (G.root && G.root.qmlSignal) G.root.qmlSignal("maximized")
        }
        IconButton {
            objectName: "closeButton"
            width: 9
            type: "close"
            onClicked: if (G.root && G.root.exit) G.root.exit()
        }
    }

    SettingPopMenu {
        id: settingMenu
        objectName: "settingMenu"
        onSettingClicked: settingLayout.openDialog()
        onVersionClicked: versionDialog.openDialog()
    }

    CheckUpdateDialog {
        id: versionDialog
        objectName: "versionDialog"
    }

    SettingLayout {
        id: settingLayout
        objectName: "settingLayout"
    }

    // --- move and copy targets, reached by every page through G ---
    MoveCopyToDialog {
        id: moveCopyToDialog
        objectName: "moveCopyToDialog"
        Component.onCompleted: G.moveCopyToDialogId = moveCopyToDialog
    }

    AssertMoveDialog {
        id: assertMoveDialog
        objectName: "assertMoveDialog"
        Component.onCompleted: G.assertMoveDialogId = assertMoveDialog
    }
    // --- end: move and copy targets ---
    // The one import dialog of the shell (library tool bars, drops, "添加").
    ImportFileDialog {
        id: importFileDialog
        parent: Overlay.overlay
        Component.onCompleted: G.importFileDialog = importFileDialog
    }
}
