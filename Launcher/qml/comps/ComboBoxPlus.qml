import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G

// Drop-down box built from a menu, with optional second lines in its list.
Rectangle {
    id: box
    property var config: G.root ? G.root.config : null
    property var model: []
    property var noteModel: []
    property real dropDelegateHeight: 29
    property int currentIndex: 0
    property string currentText: ""
    property alias text: label.text
    property color textColor: enabled ? (config ? config.themeTextColor : "#333333")
                                      : (config ? config.disableTextColor : "#949494")
    readonly property alias popup: popMenu

    function setText(value) {
        label.text = value;
    }

    function showCurrent() {
        if (currentIndex < 0 || !model || currentIndex >= model.length) {
            label.text = "请选择";
            currentText = "";
        } else {
            label.text = model[currentIndex];
            currentText = model[currentIndex];
        }
    }

    function openList() {
        popMenu.width = box.width;
        popMenu.popup(box, label.x - 6.9, label.y + 25);
    }

    width: 110
    height: 26
    radius: 4
    color: enabled ? (config ? config.inputFlatColor : "#FFFFFF") : (config ? config.disableBackColor : "#F5F5F5")
    border.width: 1
    border.color: enabled ? (config ? config.inputBorderColor : "#CDCDCD")
                          : (config ? config.disableBorderColor : "#C0C0C0")

    onCurrentIndexChanged: showCurrent()
    onModelChanged: showCurrent()
    Component.onCompleted: showCurrent()

    Text {
        textFormat: Text.PlainText
        id: label
        x: 8
        width: parent.width - x - 24
        anchors.verticalCenter: parent.verticalCenter
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: box.textColor
        elide: Text.ElideRight
    }
    IconFont {
        width: 10
        height: 5
        anchors.right: parent.right
        anchors.rightMargin: 9
        anchors.verticalCenter: parent.verticalCenter
        type: "more-down"
        color: box.textColor
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: box.openList()
    }

    CombBoxPopMenu {
        id: popMenu
        config: box.config
        model: box.model
        noteModel: box.noteModel
        selectedIndex: box.currentIndex
        delegateHeight: box.dropDelegateHeight
        onChosen: box.currentIndex = index
        onAboutToShow: {
            restoreMovable.stop();
            if (G.root)
                G.root.movable = false;
        }
        onClosed: restoreMovable.restart()
    }
    Timer {
        id: restoreMovable
        interval: 1900
        onTriggered: if (G.root) G.root.movable = true
    }
}
