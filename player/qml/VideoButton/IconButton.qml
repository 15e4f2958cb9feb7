import QtQuick

// The small image button used throughout the player: the picture
// "qrc:/images/btn/" + iconType (the loader completes the file suffix). With
// enableHover, entering shows iconType + "-hover", leaving iconType again, and
// a click shows iconType + "-click" until the mouse leaves. Its natural size
// is the picture's unless the user sets width and height.
Image {
    id: root

    property string iconType: ""
    property bool enableHover: false

    // "", "-hover" or "-click": the look the mouse has chosen.
    property string look: ""

    signal clicked()

    source: iconType === "" ? "" : "qrc:/images/btn/" + iconType + (enableHover ? look : "")

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: root.look = "-hover"
        onExited: root.look = ""
        onClicked: {
            root.look = "-click"
            root.clicked()
        }
    }
}
