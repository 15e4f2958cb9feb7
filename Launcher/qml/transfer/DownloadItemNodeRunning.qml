import QtQuick 2.15
import "../js/global.js" as G
import "../js/util.js" as Util
import "../comps"

// One running download: status, name, progress, speed, size and creation
// time, placed at the header's columns. Progress and status follow the
// manager's signals for this task until the list reloads.
Rectangle {
    id: node
    property var config: G.root ? G.root.config : null
    property var panel: null
    property var header: null
    property var rowData: ({})
    property int idx: 0
    readonly property string taskId: rowData && rowData.taskId !== undefined ? String(rowData.taskId) : ""
    readonly property int rowStatus: rowData ? Number(rowData.status) : 0
    readonly property bool checked: panel !== null && panel.selectionRevision >= 0 && panel.isChecked(idx)
    readonly property real fileSize: rowData ? Number(rowData.fileSize) || 0 : 0
    // A new task holds the size 1 until its files are known: like 0, it
    // means "not known yet".
    readonly property bool sizeKnown: fileSize > 1
    property int iconStatus: rowStatus
    property string percentText: Util.downloadProcessCompute(rowData ? rowData.percent : undefined)
    property real percent: Number(rowData ? rowData.percent : 0) || 0
    readonly property string idleSpeedText: Util.formatFileSize(0) + "/S"
    property string speedText: idleSpeedText
    readonly property color progressColor: rowStatus === 4 ? "#FFA724" : "#4C98FD"

    function columnX(i) { return header ? header.columnX[i] : 0; }
    function columnWidth(i) { return header ? header.columnWidths[i] : 0; }

    height: 36
    color: checked ? (config ? config.itemCheckedColor : "#DAF5FF")
                   : (idx % 2 === 0 ? (config ? config.listItemBackColor0 : "#FFFFFF")
                                    : (config ? config.listItemBackColor1 : "#F2F2F2"))
    border.width: checked ? 1 : 0
    border.color: config ? config.itemCheckedBorderColor : "#2D7FF0"

    Connections {
        target: node.panel ? node.panel.manager : null
        ignoreUnknownSignals: true
        function onStatusChanged(tskId, status) {
            if (tskId !== node.taskId || node.taskId === "")
                return;
            if (status === 5) {
                node.speedText = "1MB/s";
                return;
            }
            node.iconStatus = status;
            // Only a running task has a speed: a paused, waiting or failed
            // one does not keep showing its last one.
            if (status !== 3)
                node.speedText = node.idleSpeedText;
        }
        function onPercentSign(tskId, resId, percent, speed) {
            if (tskId !== node.taskId || node.taskId === "")
                return;
            node.percentText = Util.downloadProcessCompute(percent);
            node.percent = Number(percent) || 0;
            node.speedText = speed;
            node.iconStatus = 3;
        }
    }

    DownloadStatusIcon {
        objectName: "statusIcon"
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        taskStatus: node.iconStatus
    }
    Text {
        textFormat: Text.PlainText
        objectName: "nameText"
        x: 40
        width: Math.max(0, node.columnWidth(0) - 46)
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: node.rowData && node.rowData.name !== undefined ? String(node.rowData.name) : ""
        font.family: "微软雅黑"
        font.pixelSize: 13
        color: node.config ? node.config.itemTextColor : "#333333"
    }
    ProgressBarPlus {
        objectName: "progressBar"
        x: node.columnX(1) + 10
        width: Math.max(0, node.columnWidth(1) - 62)
        anchors.verticalCenter: parent.verticalCenter
        from: 0
        to: 1
        value: node.percent / 100
        progressColor: node.progressColor
    }
    Text {
        textFormat: Text.PlainText
        objectName: "percentText"
        x: node.columnX(2) - 48
        width: 44
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        text: node.percentText
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: node.progressColor
    }
    Text {
        textFormat: Text.PlainText
        objectName: "speedText"
        x: node.columnX(2) + 10
        width: Math.max(0, node.columnWidth(2) - 14)
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: node.speedText
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: node.config ? node.config.itemTextColor : "#333333"
    }
    Text {
        textFormat: Text.PlainText
        objectName: "sizeText"
        x: node.columnX(3) + 10
        width: Math.max(0, node.columnWidth(3) - 14)
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: node.sizeKnown ? Util.formatFileSize(node.fileSize) : "文件信息获取中..."
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: node.config ? node.config.itemTextColor : "#333333"
    }
    Text {
        textFormat: Text.PlainText
        objectName: "createdText"
        x: node.columnX(4) + 10
        width: Math.max(0, node.columnWidth(4) - 14)
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: node.rowData && node.rowData.created !== undefined ? String(node.rowData.created) : ""
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: node.config ? node.config.itemTextColor : "#333333"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: if (node.panel) node.panel.clickRow(node.idx, mouse.modifiers)
    }
}
