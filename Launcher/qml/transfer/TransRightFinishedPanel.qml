import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G
import "selection.js" as Selection

// The finished uploads of one source, all of them, newest first. Reloads
// when shown or refreshed; it follows no signal of the manager.
Item {
    id: finishedPanel
    property var config: G.root ? G.root.config : null
    property var shell: null
    property string source: ""
    readonly property var manager: G.root && G.root.qUploadModel ? G.root.qUploadModel : null
    property var uploadListModel: []
    property int mulBegin: 0
    property int selectionRevision: 0
    property alias listView: list
    signal clearChecked()
    signal checkOne(int idx)
    signal checkMul(int idx)
    signal updateTaskCount(var count)

    onClearChecked: {
        Selection.uncheckAll(uploadListModel);
        ++selectionRevision;
    }
    onCheckOne: clickRow(idx, Qt.NoModifier)
    onCheckMul: clickRow(idx, Qt.ShiftModifier)

    function isRunning() { return false; }

    function refresh() {
        uploadListModel = manager ? manager.loadUploadFinishedList(source) || [] : [];
        mulBegin = 0;
        if (shell)
            shell.showList(finishedPanel, uploadListModel.length === 0);
        // The label counts what the running panels report for it (the
        // user's finished uploads of the sources whose lists are offered),
        // not this source's rows alone.
        updateTaskCount(manager ? manager.getFinishedTaskCount() : 0);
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

    // ids: those the header bar read at the click; without them, the rows
    // ticked now.
    function deleteSelected(ids) {
        if (manager)
            manager.deleteUploadTask(ids !== undefined ? ids : getCheckedIds(), false);
        refresh();
    }
    function clearAll() {
        if (manager)
            manager.clearUploadTaskByStatus("6", source);
        refresh();
    }

    Rectangle {
        anchors.fill: parent
        color: finishedPanel.config ? finishedPanel.config.themeColor : "#FFFFFF"
    }

    UploadListHeaderFinished {
        id: listHeader
        objectName: "uploadFinishedHeader"
        width: parent.width
    }

    ListView {
        id: list
        objectName: "uploadFinishedList"
        anchors.top: listHeader.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: finishedPanel.uploadListModel
        delegate: UploadItemNodeFinished {
            width: list.width
            panel: finishedPanel
            header: listHeader
            uploadModel: modelData
            idx: index
        }
        ScrollBar.vertical: ScrollBar {}
    }
}
