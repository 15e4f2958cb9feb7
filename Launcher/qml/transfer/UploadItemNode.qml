import QtQuick 2.15
import "../js/global.js" as G
import "../js/util.js" as Util
import "../comps"

// One unfinished upload: status, resource name, progress, speed, size and
// creation time, placed at the header's columns. Progress, speed and status
// follow the manager's signals for this task until the list reloads.
Rectangle {
    id: node
    property var config: G.root ? G.root.config : null
    property var panel: null
    property var header: null
    property var uploadModel: ({})
    property int idx: 0
    readonly property string taskId: uploadModel && uploadModel.id !== undefined ? String(uploadModel.id) : ""
    readonly property int rowStatus: uploadModel ? Number(uploadModel.status) : 0
    readonly property bool checked: panel !== null && panel.selectionRevision >= 0 && panel.isChecked(idx)
    readonly property real fileSize: uploadModel ? Number(uploadModel.fileSize) || 0 : 0
    property real progress: Util.processNaN(Math.round(Number(uploadModel ? uploadModel.uploadedSize : 0)
                                                       / fileSize * 100))
    property string percentText: progress + "%"
    property string speed: uploadModel && uploadModel.speed !== undefined ? String(uploadModel.speed) : ""
    property int iconStatus: rowStatus
    // A row that failed keeps the warning colour until the next reload.
    readonly property color progressColor: rowStatus === 1 ? "#FFA724" : "#4C98FD"

    function columnX(i) { return header ? header.columnX[i] : 0; }
    function columnWidth(i) { return header ? header.columnWidths[i] : 0; }
    function field(key) {
        return uploadModel && uploadModel[key] !== undefined && uploadModel[key] !== null
                ? String(uploadModel[key]) : "";
    }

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
            if (node.taskId === "" || tskId !== node.taskId)
                return;
            // A finished task leaves the list at the next reload.
            if (status >= 6)
                return;
            node.iconStatus = status;
            // Only a running task has a speed, as in a reloaded list.
            if (status !== 4)
                node.speed = "";
        }
        function onPercentSign(tskId, percent, speed) {
            if (node.taskId === "" || tskId !== node.taskId)
                return;
            node.percentText = Util.downloadProcessCompute(percent);
            node.progress = Util.processNaN(Number(percent));
            node.speed = speed;
            node.iconStatus = 4;
        }
    }

    UploadStatusIcon {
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
        text: node.field("resourceName")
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
        value: node.progress / 100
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
        text: node.speed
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
        text: Util.formatFileSize(node.fileSize)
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
        text: node.field("created")
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: node.config ? node.config.itemTextColor : "#333333"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: if (node.panel) node.panel.clickRow(node.idx, mouse.modifiers)
    }
}
