import QtQuick
import "../VideoButton"

// A box that shows its current entry and opens a menu of all its entries
// when clicked. The page that holds it sets model and currentIndex and
// listens to currentIndex changes; choosing the current entry again changes
// nothing.
Rectangle {
    id: root

    property var model: []
    property int currentIndex: 0
    property string currentText: textAt(currentIndex)
    property int dropDelegateHeight: 29

    function textAt(index) {
        const list = root.model || []
        return index >= 0 && index < list.length ? String(list[index]) : ""
    }

    width: 80
    height: 26
    radius: 4
    color: config.inputFlatColor
    border.width: 1
    border.color: config.inputBorderColor

    Text {
        id: label
        objectName: "comboTextId"
        x: 16 + 3
        y: -1
        width: root.width - x - 24
        height: root.height
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
        text: root.currentText
        font.family: "微软雅黑"
        font.pixelSize: 12
        font.bold: false
        color: config.themeTextColor
    }

    IconButton {
        anchors.right: parent.right
        anchors.rightMargin: 11
        anchors.top: parent.top
        anchors.topMargin: 11
        width: 10
        height: 6
        iconType: "more-down"
    }

    // Over the arrow too: a click anywhere on the box opens the menu.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        cursorShape: Qt.PointingHandCursor
        onClicked: popMenu.openPopMenu(1, 29)
    }

    CombBoxPopMenu {
        id: popMenu
        objectName: "comboPopMenuId"
        width: root.width
        comboxBoxId: root
        modelList: root.model
        menuDelegateHeight: root.dropDelegateHeight
        currentSelectIndex: root.currentIndex
    }
}
