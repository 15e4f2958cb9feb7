import QtQuick 2.15
import "../../comps"
import "../../js/global.js" as G

// One file of the import list: check box, file name (a click plays it) and
// file type; a separated video lists its audio files below its name.
Rectangle {
    id: node
    property var itemData: null
    readonly property var config: G.root ? G.root.config : null
    readonly property var audioChildren: itemData && itemData.children ? itemData.children : []
    readonly property alias checkBox: box
    readonly property alias nameText: name
    signal checkToggled(bool checked)
    signal nameClicked()

    height: 28 + audioChildren.length * 20
    color: "transparent"

    MyCheckBox {
        id: box
        x: 8
        y: 7
        checked: node.itemData ? node.itemData.checked === true : false
        onClicked: node.checkToggled(checked)
    }
    Text {
        id: name
        textFormat: Text.PlainText
        x: 32
        y: 6
        width: node.width - x - typeText.width - 16
        elide: Text.ElideMiddle
        text: node.itemData ? node.itemData.fileName : ""
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: nameArea.containsMouse ? "#2D7FF0" : (node.config ? node.config.themeTextColor : "#333333")
        MouseArea {
            id: nameArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: node.nameClicked()
        }
    }
    Text {
        id: typeText
        textFormat: Text.PlainText
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: 6
        text: node.itemData ? node.itemData.typeName : ""
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: node.config ? node.config.themeTextColor : "#333333"
    }
    Column {
        x: 48
        y: 26
        Repeater {
            model: node.audioChildren.length
            Text {
                textFormat: Text.PlainText
                height: 20
                width: node.width - 60
                elide: Text.ElideMiddle
                text: node.audioChildren[index].fileName
                font.family: "微软雅黑"
                font.pixelSize: 11
                color: "#8B9299"
            }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: node.config && node.config.currentTheme === 1 ? "#2D2E30" : "#EEEEEE"
    }
}
