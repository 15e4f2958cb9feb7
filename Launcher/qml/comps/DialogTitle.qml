import QtQuick 2.15

// Title bar shared by the dialogs: a centred title and an optional close button.
Rectangle {
    id: bar
    property string title: ""
    property color lableColor: "#636363"
    property bool showClose: true
    signal close()

    height: 36
    color: "#D0CFCF"

    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: bar.title
        font.family: "微软雅黑"
        font.pixelSize: 14
        color: bar.lableColor
    }
    IconButton {
        id: closeButton
        visible: bar.showClose
        type: "close"
        width: 10
        anchors.right: parent.right
        anchors.rightMargin: 10
        onClicked: bar.close()
    }
}
