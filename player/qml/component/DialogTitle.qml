import QtQuick
import "../VideoButton"

// The title bar of a dialog, with an optional close icon.
Rectangle {
    id: root

    property color lableColor: "#636363"
    property int lablePixelSize: 14
    property string title
    property bool showClose: false

    signal close()

    color: "#D0CFCF"

    Text {
        anchors.centerIn: parent
        width: 60
        height: 30
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        text: root.title
        font.family: "微软雅黑"
        font.pixelSize: root.lablePixelSize
        color: root.lableColor
    }

    IconButton {
        objectName: "dialogCloseId"
        iconType: "close"
        width: 10
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        visible: root.showClose
        onClicked: root.close()
    }
}
