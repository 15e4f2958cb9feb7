import QtQuick
import Qt5Compat.GraphicalEffects

// A menu's background: a rounded rectangle in the theme's menu colour with
// two soft shadows, one up and left, one down and right, that reach beyond
// it. The menu sizes it.
Rectangle {
    id: root

    readonly property var backColors: ({ 0: "#FFFFFF", 1: "#1C1E1F" })
    property color backColor: backColors[config.currentTheme] !== undefined ? backColors[config.currentTheme]
                                                                             : backColors[0]

    implicitWidth: 110
    implicitHeight: 29
    radius: 4
    color: backColor

    Rectangle {
        id: upperLeft
        anchors.fill: parent
        radius: root.radius
        color: root.backColor
        layer.enabled: true
        layer.effect: DropShadow {
            horizontalOffset: -1
            verticalOffset: -1
            radius: 4
            spread: 0
            color: "#33000000"
            transparentBorder: true
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: root.backColor
        layer.enabled: true
        layer.effect: DropShadow {
            horizontalOffset: 1
            verticalOffset: 3
            radius: 4
            spread: 0
            color: "#33000000"
            transparentBorder: true
        }
    }
}
