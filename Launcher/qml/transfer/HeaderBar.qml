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

    // The rows the user has ticked at the moment of the click; a click that
    // finds none says so. A reload after the click (a task ending, the
    // manager's refresh) no longer changes what the click acts on.
    function checkedIdsAtClick() {
        var ids = currentPanel ? currentPanel.getCheckedIds() : "";
        if (ids === "" && G.root && G.root.showToast)
            G.root.showToast("请先选择要操作的任务");
        return ids;
    }

    function startClicked() {
        if (!currentPanel)
            return;
        currentPanel.start(checkedIdsAtClick());
    }

    function pauseClicked() {
        if (!currentPanel)
            return;
        currentPanel.pause(checkedIdsAtClick());
    }

    function priorityClicked() {
        if (!currentPanel)
            return;
        var ids = checkedIdsAtClick();
        if (ids === "")
            return;
        currentPanel.priorityProcess(ids);
        currentPanel.refresh();
    }

    // The confirmation deletes the rows ticked when "删除" was clicked, on
    // the list that was on show then, whatever reloads while it is open.
    function deleteClicked() {
        if (!currentPanel)
            return;
        var ids = checkedIdsAtClick();
        if (ids === "")
            return;
        dialog.panel = currentPanel;
        dialog.ids = ids;
        dialog.openDialog("deleteSelected", "确定删除当前页面选择数据吗");
    }

    function clearClicked() {
        if (!currentPanel)
            return;
        dialog.panel = currentPanel;
        dialog.ids = "";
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
                   onClicked: bar.startClicked() }
        MyButton { objectName: "priorityButton"; width: 80; height: 28; text: "优先处理"; visible: bar.running
                   onClicked: bar.priorityClicked() }
        MyButton { objectName: "pauseButton"; width: 64; height: 28; text: "暂停"; enabled: bar.running
                   onClicked: bar.pauseClicked() }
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
        // The list and the rows the dialog was opened for.
        property var panel: null
        property string ids: ""
        onConfirm: {
            if (G.root && G.root.showLoading)
                G.root.showLoading();
            dialog.close();
            actionTimer.panel = dialog.panel;
            actionTimer.purpose = dialog.id;
            actionTimer.ids = dialog.ids;
            dialog.panel = null;
            actionTimer.restart();
        }
    }

    // The overlay gets a frame before the list work starts.
    Timer {
        id: actionTimer
        objectName: "transferActionTimer"
        property var panel: null
        property string purpose: ""
        property string ids: ""
        interval: 10
        onTriggered: {
            if (panel) {
                if (purpose === "clearAll")
                    panel.clearAll();
                else if (purpose === "deleteSelected")
                    panel.deleteSelected(ids);
            }
            panel = null;
            if (G.root && G.root.hideLoading)
                G.root.hideLoading();
        }
    }
}
