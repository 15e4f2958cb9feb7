import QtQuick

// The common shape of the control bar's image buttons: the item is the
// picture, stretched to the size its user gives it, and a mouse area of the
// same size. Pressing shows the pressed picture, releasing the resting one.
Image {
    id: root

    property url restingSource
    // Empty: the button looks the same while pressed.
    property url pressedSource
    readonly property alias pressed: area.pressed

    signal clicked()

    source: area.pressed && pressedSource.toString() !== "" ? pressedSource : restingSource

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
