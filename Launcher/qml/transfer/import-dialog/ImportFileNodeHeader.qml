import QtQuick 2.15
import "../../comps"
import "../../js/global.js" as G

// Header of the import list: checks or unchecks every item.
Rectangle {
    id: header
    property alias checked: box.checked
    readonly property var config: G.root ? G.root.config : null
    signal toggled(bool checked)

    height: 30
    color: config && config.currentTheme === 1 ? "#2D2E30" : "#F2F2F2"

    MyCheckBox {
        id: box
        objectName: "importCheckAll"
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        onClicked: header.toggled(checked)
    }
    Text {
        textFormat: Text.PlainText
        x: 32
        anchors.verticalCenter: parent.verticalCenter
        text: "文件名"
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: header.config ? header.config.themeTextColor : "#333333"
    }
    Text {
        textFormat: Text.PlainText
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: "类型"
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: header.config ? header.config.themeTextColor : "#333333"
    }
}
