import QtQuick 2.15
import "../../comps"
import "../../js/global.js" as G

// The target line: where the files go, and "打开" for the folder chooser.
Item {
    id: line
    property var dialog: null
    readonly property var config: G.root ? G.root.config : null
    readonly property alias pathText: path
    signal openFolderChooser()
    height: 30

    function showPath(text) { path.text = text; }

    Text {
        id: label
        textFormat: Text.PlainText
        height: parent.height
        verticalAlignment: Text.AlignVCenter
        text: "上传至:"
        font.family: "微软雅黑"
        font.pixelSize: 14
        color: line.config ? line.config.themeTextColor : "#333333"
    }
    Rectangle {
        x: label.width + 8
        width: parent.width - x - openButton.width - 10
        height: parent.height
        color: line.config ? line.config.inputFlatColor : "#FFFFFF"
        border.width: 1
        border.color: "#DFDFDF"
        Text {
            id: path
            objectName: "targetPathText"
            textFormat: Text.PlainText
            x: 8
            width: parent.width - 16
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideLeft
            font.family: "微软雅黑"
            font.pixelSize: 12
            color: line.config ? line.config.themeTextColor : "#333333"
        }
    }
    MyButton {
        id: openButton
        objectName: "openFolderChooserButton"
        anchors.right: parent.right
        width: 70
        height: parent.height
        text: "打开"
        onClicked: line.openFolderChooser()
    }
}
