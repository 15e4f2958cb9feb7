import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G
import "selection.js" as Selection

// The unfinished uploads of one source ('' the client's own, 'Import' the
// local ingest tool's): at most 500 rows of the manager's list, the counts
// beside them, and the controls of the header bar.
Item {
    id: runningPanel
    property var config: G.root ? G.root.config : null
    property var shell: null
    property string source: ""
    readonly property var manager: G.root && G.root.qUploadModel ? G.root.qUploadModel : null
    property var uploadListModel: []
    property int mTaskCount: 0
    property int mTaskFinishedCount: 0
    property int mulBegin: 0
    // Bumped at every change of the selection; rows read their state anew.
    property int selectionRevision: 0
    property bool showQueueFooter: false
    property alias listView: list
    signal clearChecked()
    signal checkOne(int idx)
    signal checkMul(int idx)
    signal updateTaskCount(var runningCount, var finishedCount)

    onClearChecked: {
        Selection.uncheckAll(uploadListModel);
        ++selectionRevision;
    }
    onCheckOne: clickRow(idx, Qt.NoModifier)
    onCheckMul: clickRow(idx, Qt.ShiftModifier)

    function isRunning() { return true; }

    function updateUploadListModel() {
        var answer = manager ? manager.loadUploadingList(source) : null;
        uploadListModel = answer && answer.list ? answer.list : [];
        mTaskCount = answer ? Number(answer.runningCount) || 0 : 0;
        mTaskFinishedCount = answer ? Number(answer.finishedCount) || 0 : 0;
        mulBegin = 0;
        if (shell)
            shell.showList(runningPanel, uploadListModel.length === 0);
    }

    // The counts go to the left panel through the client's own running
    // panel, whichever instance has them.
    function announceCounts() {
        var target = G.transRightRunningPanelId ? G.transRightRunningPanelId : runningPanel;
        target.updateTaskCount(mTaskCount, mTaskFinishedCount);
    }

    function updateBadge() {
        if (!G.root)
            return;
        if (mTaskCount > 0)
            G.root.taskCountUpdate(mTaskCount);
        else
            G.root.taskCountFinished();
    }

    function refresh() {
        updateUploadListModel();
        announceCounts();
        if (mTaskCount <= 500)
            showQueueFooter = false;
        updateBadge();
    }

    function isChecked(index) {
        var row = uploadListModel[index];
        return row !== undefined && row.checked === true;
    }
    function clickRow(index, modifiers) {
        mulBegin = Selection.click(uploadListModel, index, (modifiers & Qt.ControlModifier) !== 0,
                                   (modifiers & Qt.ShiftModifier) !== 0, mulBegin);
        ++selectionRevision;
    }
    function onItemNodeClicked(taskId, checked) {
        for (var i = 0; i < uploadListModel.length; ++i) {
            if (String(uploadListModel[i].id) === String(taskId)) {
                uploadListModel[i].checked = checked;
                break;
            }
        }
        ++selectionRevision;
    }
    function getCheckedIds() { return Selection.checkedIds(uploadListModel, "id"); }

    // The controls take the ids the header bar read at the click; without
    // them, the rows ticked now.
    function start(ids) {
        if (manager)
            manager.startUpload(ids !== undefined ? ids : getCheckedIds(), true);
    }
    function pause(ids) {
        if (manager)
            manager.pauseUpload(ids !== undefined ? ids : getCheckedIds());
    }
    function retry() {
        if (manager)
            manager.retry();
    }
    function priorityProcess(ids) {
        if (manager)
            manager.priorityUpload(ids);
    }
    // The list reloads on the manager's refresh.
    function deleteSelected(ids) {
        if (manager)
            manager.deleteUploadTask(ids !== undefined ? ids : getCheckedIds(), true);
    }
    function clearAll() {
        if (manager)
            manager.clearUploadTaskByStatus("1,2,3,4,5", source);
    }

    Connections {
        target: runningPanel.manager
        ignoreUnknownSignals: true
        function onRefresh() { runningPanel.refresh(); }
        function onNotifyTaskCount(runningCount, finishedCount) {
            runningPanel.mTaskCount = Number(runningCount) || 0;
            runningPanel.mTaskFinishedCount = Number(finishedCount) || 0;
            runningPanel.updateBadge();
            // The labels stand beside the download lists too: they follow
            // every notice, as the download labels do, or they would show
            // counts of rows long finished until the upload list is opened.
            runningPanel.announceCounts();
            if (!G.onUploadingTaskUI)
                return;
            if (runningPanel.mTaskCount <= 500)
                runningPanel.showQueueFooter = false;
        }
    }

    Rectangle {
        anchors.fill: parent
        color: runningPanel.config ? runningPanel.config.themeColor : "#FFFFFF"
    }

    UploadListHeader {
        id: listHeader
        objectName: "uploadRunningHeader"
        width: parent.width
    }

    ListView {
        id: list
        objectName: "uploadRunningList"
        anchors.top: listHeader.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: runningPanel.uploadListModel
        delegate: UploadItemNode {
            width: list.width
            panel: runningPanel
            header: listHeader
            uploadModel: modelData
            idx: index
        }
        footer: runningPanel.showQueueFooter ? queueFooter : null
        // At the end within a pixel: the page's height may be fractional.
        onMovementEnded: {
            if (contentY + height >= originY + contentHeight - 1 && runningPanel.mTaskCount > 500)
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
