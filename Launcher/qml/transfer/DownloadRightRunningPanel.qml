import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G
import "selection.js" as Selection

// The running downloads: at most 500 rows of the manager's list, the counts
// beside them, and the controls of the header bar.
Item {
    id: runningPanel
    property var config: G.root ? G.root.config : null
    property var shell: null
    readonly property var manager: G.root && G.root.mDownloadManager ? G.root.mDownloadManager : null
    readonly property var resModel: G.root && G.root.qresModel ? G.root.qresModel : null
    property var listModel: []
    property int runningCount: 0
    property int finishedCount: 0
    property int mulBegin: 0
    // Bumped at every change of the selection; rows read their state anew.
    property int selectionRevision: 0
    property bool showQueueFooter: false
    property alias listView: list
    signal clearChecked()
    signal updateTaskCount(var running, var finished)

    onClearChecked: {
        Selection.uncheckAll(listModel);
        ++selectionRevision;
    }

    function isRunning() { return true; }

    function updateDownloadList() {
        var answer = manager ? manager.getDownloadingList() : null;
        var rows = answer && answer.list ? answer.list : [];
        mulBegin = Selection.carryOver(listModel, rows, mulBegin);
        listModel = rows;
        runningCount = answer ? Number(answer.runningCount) || 0 : 0;
        finishedCount = answer ? Number(answer.finishedCount) || 0 : 0;
        if (shell)
            shell.showList(runningPanel, listModel.length === 0);
    }

    function updateBadge() {
        if (!G.root)
            return;
        if (runningCount > 0) {
            if (G.root.downCountUpdate)
                G.root.downCountUpdate(runningCount);
        } else if (G.root.downCountFinished) {
            G.root.downCountFinished();
        }
    }

    function refresh() {
        updateDownloadList();
        updateTaskCount(runningCount, finishedCount);
        if (runningCount <= 500)
            showQueueFooter = false;
        updateBadge();
    }

    function isChecked(index) {
        var row = listModel[index];
        return row !== undefined && row.checked === true;
    }
    function clickRow(index, modifiers) {
        mulBegin = Selection.click(listModel, index, (modifiers & Qt.ControlModifier) !== 0,
                                   (modifiers & Qt.ShiftModifier) !== 0, mulBegin);
        ++selectionRevision;
    }
    function getCheckedIds() { return Selection.checkedIds(listModel); }

    // The controls take the ids the header bar read at the click; without
    // them, the rows ticked now.
    function start(ids) {
        if (manager)
            manager.startDownload(Selection.idList(ids !== undefined ? ids : getCheckedIds()), false);
    }
    function pause(ids) {
        if (manager)
            manager.pauseDownload(Selection.idList(ids !== undefined ? ids : getCheckedIds()));
        refresh();
    }
    function retry() {
        if (manager)
            manager.retry();
    }
    function priorityProcess(ids) {
        if (manager)
            manager.priorityDownload(Selection.idList(ids));
    }
    function deleteSelected(ids) {
        if (manager)
            manager.tryDeleteDownloadTask(Selection.idList(ids !== undefined ? ids : getCheckedIds()), true);
        refresh();
    }
    function clearAll() {
        // The library's downloads still being prepared go first, so that none
        // of them turns into a task after the clear.
        if (resModel && typeof resModel.clearDownloadTask === "function")
            resModel.clearDownloadTask();
        if (manager)
            manager.clearDownloadTaskByStatus("0,1,2,3,4", true);
        refresh();
    }

    Connections {
        target: runningPanel.manager
        ignoreUnknownSignals: true
        function onRefresh() { runningPanel.refresh(); }
        function onNotifyTaskCount(running, finished) {
            runningPanel.runningCount = Number(running) || 0;
            runningPanel.finishedCount = Number(finished) || 0;
            runningPanel.updateBadge();
            runningPanel.updateTaskCount(runningPanel.runningCount, runningPanel.finishedCount);
            if (runningPanel.runningCount <= 500)
                runningPanel.showQueueFooter = false;
        }
    }

    Rectangle {
        anchors.fill: parent
        color: runningPanel.config ? runningPanel.config.themeColor : "#FFFFFF"
    }

    UploadListHeader {
        id: listHeader
        objectName: "downloadRunningHeader"
        width: parent.width
    }

    ListView {
        id: list
        objectName: "downloadRunningList"
        anchors.top: listHeader.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: runningPanel.listModel
        delegate: DownloadItemNodeRunning {
            width: list.width
            panel: runningPanel
            header: listHeader
            rowData: modelData
            idx: index
        }
        footer: runningPanel.showQueueFooter ? queueFooter : null
        // At the end within a pixel: the page's height may be fractional.
        onMovementEnded: {
            if (contentY + height >= originY + contentHeight - 1 && runningPanel.runningCount > 500)
                runningPanel.showQueueFooter = true;
        }
        ScrollBar.vertical: ScrollBar {}
    }

    Component {
        id: queueFooter
        Item {
            objectName: "queueFooter"
            width: list.width
            height: 30
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: "更多任务正在排队中"
                font.family: "微软雅黑"
                font.pixelSize: 12
                color: runningPanel.config ? runningPanel.config.grayNoticeColor : "#777777"
            }
        }
    }
}
