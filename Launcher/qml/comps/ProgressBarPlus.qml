import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G

ProgressBar {
    id: bar
    property var config: G.root ? G.root.config : null
    property var backColorMap: {0: "#E6E8F2", 1: "#3C3F42"}
    property color progressColor: "#4C98FD"
    property real radius: 4
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0

    implicitWidth: 200
    implicitHeight: 6
    padding: 0

    background: Rectangle {
        implicitWidth: bar.implicitWidth
        implicitHeight: 6
        radius: 4
        color: bar.backColorMap[bar.currentTheme]
    }
    contentItem: Item {
        implicitHeight: 6
        Rectangle {
            width: bar.visualPosition * parent.width
            height: parent.height
            radius: bar.radius
            color: bar.progressColor
        }
    }
}
