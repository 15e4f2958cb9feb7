import QtQuick 2.15
import "../js/global.js" as G
import "../comps"

// The buttons over the list on show, and the choice of that list: a left
// entry's click makes it and its right panel current. Buttons act on the
// current panel; deletes and clears ask first.
Rectangle {
    id: bar
    property var config: G.root ? G.root.config : null
    // The page: shows a panel or the empty state (Transfer.qml).
    property var shell: null
    property var currentEntry: null
    property var currentPanel: null
    readonly property bool running: currentPanel ? currentPanel.isRunning() === true
                                                 : (currentEntry ? currentEntry.running : false)
    property alias confirmDialog: dialog

    function uploadModel() {
        return G.root && G.root.qUploadModel ? G.root.qUploadModel : null;
    }
    function downloadManager() {
        return G.root && G.root.mDownloadManager ? G.root.mDownloadManager : null;
    }

    // Tells the engines which list is on show, so that only a shown running
    // list gets progress reports.
    function tellEngines(entry) {
        var up = uploadModel();
        var down = downloadManager();
        var upRunning = entry.running && entry.objectName !== "entryDownloadRunning";
        var downRunning = entry.objectName === "entryDownloadRunning";
        G.onUploadingTaskUI = upRunning;
        if (up && typeof up.taskInUploadRunning === "function")
            up.taskInUploadRunning(upRunning);
        if (down && typeof down.taskInDownloadRunning === "function")
            down.taskInDownloadRunning(downRunning);
    }

    function choose(entry) {
        if (!entry)
            return;
        if (currentEntry)
            currentEntry.checked = false;
        if (currentPanel) {
            currentPanel.visible = false;
            currentPanel.clearChecked();
        }
        entry.checked = true;
        currentEntry = entry;
        currentPanel = entry.panel;
        if (shell)
            shell.showCurrent();
        if (currentPanel) {
            currentPanel.clearChecked();
            currentPanel.refresh();
        }
        tellEngines(entry);
    }

    function refreshClicked() {
        if (currentPanel)
            currentPanel.refresh();
    }

    function priorityClicked() {
        if (!currentPanel)
            return;
        var ids = currentPanel.getCheckedIds();
        if (ids === "")
            return;
        currentPanel.priorityProcess(ids);
        currentPanel.refresh();
    }

    function deleteClicked() {
        if (!currentPanel || currentPanel.getCheckedIds() === "")
            return;
        dialog.openDialog("deleteSelected", "确定删除当前页面选择数据吗");
    }

    function clearClicked() {
        if (!currentPanel)
            return;
        dialog.openDialog("clearAll", "确定清空当前页面所有数据吗");
    }

    height: 52
    color: config ? config.themeColor : "#FFFFFF"

    Row {
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        MyButton { objectName: "refreshButton"; width: 64; height: 28; text: "刷新"
                   onClicked: bar.refreshClicked() }
        MyButton { objectName: "retryButton"; width: 80; height: 28; text: "一键重试"; enabled: bar.running
                   onClicked: if (bar.currentPanel) bar.currentPanel.retry() }
        MyButton { objectName: "startButton"; width: 64; height: 28; text: "开始"; enabled: bar.running
                   onClicked: if (bar.currentPanel) bar.currentPanel.start() }
        MyButton { objectName: "priorityButton"; width: 80; height: 28; text: "优先处理"; visible: bar.running
                   onClicked: bar.priorityClicked() }
        MyButton { objectName: "pauseButton"; width: 64; height: 28; text: "暂停"; enabled: bar.running
                   onClicked: if (bar.currentPanel) bar.currentPanel.pause() }
        MyButton { objectName: "deleteButton"; width: 64; height: 28; text: "删除"
                   onClicked: bar.deleteClicked() }
        MyButton { objectName: "clearButton"; width: 64; height: 28; text: "清空"
                   onClicked: bar.clearClicked() }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: bar.config ? bar.config.backgroundColor : "#F7F7F7"
    }

    MyMessageDialog {
        id: dialog
        objectName: "transferConfirmDialog"
        onConfirm: {
            var panel = bar.currentPanel;
            var purpose = dialog.id;
            if (G.root && G.root.showLoading)
                G.root.showLoading();
            dialog.close();
            actionTimer.panel = panel;
            actionTimer.purpose = purpose;
            actionTimer.restart();
        }
    }

    // The overlay gets a frame before the list work starts.
    Timer {
        id: actionTimer
        objectName: "transferActionTimer"
        property var panel: null
        property string purpose: ""
        interval: 10
        onTriggered: {
            if (panel) {
                if (purpose === "clearAll")
                    panel.clearAll();
                else if (purpose === "deleteSelected")
                    panel.deleteSelected();
            }
            panel = null;
            if (G.root && G.root.hideLoading)
                G.root.hideLoading();
        }
    }
}
