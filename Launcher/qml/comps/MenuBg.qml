import QtQuick 2.15
import QtGraphicalEffects 1.15
import "../js/global.js" as G

// Background of every menu: a rounded panel with two soft shadows.
Rectangle {
    id: bg
    property var config: G.root ? G.root.config : null
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0

    implicitWidth: 110
    implicitHeight: 29
    radius: 4
    color: currentTheme === 1 ? "#1C1E1F" : "#FFFFFF"

    Rectangle {
        id: shape
        anchors.fill: parent
        radius: parent.radius
        color: parent.color
        visible: false
    }
    DropShadow {
        z: -1
        anchors.fill: parent
        source: shape
        horizontalOffset: -1
        verticalOffset: -1
        radius: 4
        samples: 9
        color: "#33000000"
    }
    DropShadow {
        z: -1
        anchors.fill: parent
        source: shape
        horizontalOffset: 1
        verticalOffset: 3
        radius: 4
        samples: 9
        color: "#33000000"
    }
}
