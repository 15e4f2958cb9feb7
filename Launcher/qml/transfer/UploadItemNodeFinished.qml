import QtQuick 2.15
import "../js/global.js" as G
import "../js/util.js" as Util
import "../comps"

// One finished upload: status, resource name (with where it went as a
// tooltip), size, creation and finish time, at the header's columns.
Rectangle {
    id: node
    property var config: G.root ? G.root.config : null
    property var panel: null
    property var header: null
    property var uploadModel: ({})
    property int idx: 0
    readonly property bool checked: panel !== null && panel.selectionRevision >= 0 && panel.isChecked(idx)
    property alias toolTip: tip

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

    UploadStatusIcon {
        objectName: "statusIcon"
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        taskStatus: node.uploadModel ? Number(node.uploadModel.status) : 6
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
    Text {
        textFormat: Text.PlainText
        objectName: "fileSizeText"
        x: node.columnX(1) + 10
        width: Math.max(0, node.columnWidth(1) - 14)
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: Util.formatFileSize(node.uploadModel ? node.uploadModel.fileSize : 0)
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: node.config ? node.config.itemTextColor : "#333333"
    }
    Text {
        textFormat: Text.PlainText
        objectName: "createdText"
        x: node.columnX(2) + 10
        width: Math.max(0, node.columnWidth(2) - 14)
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: node.field("created")
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: node.config ? node.config.itemTextColor : "#333333"
    }
    Text {
        textFormat: Text.PlainText
        objectName: "finishedText"
        x: node.columnX(3) + 10
        width: Math.max(0, node.columnWidth(3) - 14)
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: node.field("finished")
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: node.config ? node.config.itemTextColor : "#333333"
    }
    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        onClicked: if (node.panel) node.panel.clickRow(node.idx, mouse.modifiers)
    }
    MyToolTip {
        id: tip
        objectName: "uploadTip"
        visible: mouseArea.containsMouse
        timeout: -1
        text: Util.generateUploadTipsInfo({resourceName: node.field("resourceName"), path: node.field("path")})
    }
}
