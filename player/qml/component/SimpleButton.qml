import QtQuick

// A flat text button; its user sets the size. Emits click() for the left
// mouse button only.
Rectangle {
    id: root

    property string text

    signal click()

    border.width: 1
    border.color: config.inputBorderColor
    radius: 4
    color: area.containsMouse ? config.btnBackHoverColor : config.inputFlatColor

    Text {
        anchors.fill: parent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        clip: true
        textFormat: Text.PlainText
        text: root.text
        font.family: "微软雅黑"
        font.pixelSize: 12
        font.bold: false
        color: config.themeTextColor
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onClicked: root.click()
    }
}
