import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G
import "selection.js" as Selection

// The finished downloads, all of them, newest first. Reloads when shown or
// refreshed; it follows no signal of the manager.
Item {
    id: finishedPanel
    property var config: G.root ? G.root.config : null
    property var shell: null
    readonly property var manager: G.root && G.root.mDownloadManager ? G.root.mDownloadManager : null
    property var listModel: []
    property int mulBegin: 0
    property int selectionRevision: 0
    property alias listView: list
    signal clearChecked()
    signal updateTaskCount(var count)

    onClearChecked: {
        Selection.uncheckAll(listModel);
        ++selectionRevision;
    }

    function isRunning() { return false; }

    function refresh() {
        var rows = manager ? manager.getDownloadedList() || [] : [];
        mulBegin = Selection.carryOver(listModel, rows, mulBegin);
        listModel = rows;
        if (shell)
            shell.showList(finishedPanel, listModel.length === 0);
        updateTaskCount(listModel.length);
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

    // ids: those the header bar read at the click; without them, the rows
    // ticked now.
    function deleteSelected(ids) {
        if (manager)
            manager.tryDeleteDownloadTask(Selection.idList(ids !== undefined ? ids : getCheckedIds()), false);
        refresh();
    }
    function clearAll() {
        if (manager)
            manager.clearDownloadTaskByStatus("5", false);
        refresh();
    }

    Rectangle {
        anchors.fill: parent
        color: finishedPanel.config ? finishedPanel.config.themeColor : "#FFFFFF"
    }

    DownloadListHeaderFinished {
        id: listHeader
        objectName: "downloadFinishedHeader"
        width: parent.width
    }

    ListView {
        id: list
        objectName: "downloadFinishedList"
        anchors.top: listHeader.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: finishedPanel.listModel
        delegate: DownloadItemNodeFinished {
            width: list.width
            panel: finishedPanel
            header: listHeader
            rowData: modelData
            idx: index
        }
        ScrollBar.vertical: ScrollBar {}
    }
}
