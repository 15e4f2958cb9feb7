import QtQuick 2.15

// A red counter badge of the header.
Rectangle {
    property alias text: label.text
    width: 28
    height: 18
    radius: 8
    visible: false
    gradient: Gradient {
        GradientStop { position: 0; color: "#FF6B6B" }
        GradientStop { position: 1; color: "#FF4747" }
    }
    Text {
        textFormat: Text.PlainText
        id: label
        anchors.centerIn: parent
        color: "white"
        font.pixelSize: 8
    }
}
