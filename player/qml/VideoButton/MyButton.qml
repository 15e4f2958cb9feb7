import QtQuick
import QtQuick.Controls.Basic

// A plain push button showing its text.
Button {
    id: control

    hoverEnabled: true

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.hovered ? "blue" : "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        color: control.hovered ? "lightgray" : "gray"
        border.width: 1
        border.color: "black"
        radius: 5
    }
}
