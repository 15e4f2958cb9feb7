import QtQuick 2.15
import "../js/global.js" as G

// 30 x 30 image button of the library tool bar, with a selected state.
Rectangle {
    id: button
    property var config: G.root ? G.root.config : null
    property string iconType: "error"
    property bool seleced: false
    readonly property bool hovered: mouseArea.containsMouse
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0
    readonly property color imageColor: seleced || hovered ? "#2D7FF0"
                                                           : (currentTheme === 1 ? "#FFFFFF" : "#333333")
    signal click()

    width: 30
    height: 30
    radius: 4
    border.width: 1
    color: currentTheme === 1 ? "#22242B" : (seleced ? "#DEEEFF" : "#FFFFFF")
    border.color: currentTheme === 1 ? "#22242A" : (seleced || hovered ? "#2D7FF0" : "#C0C0C0")

    IconFont {
        anchors.centerIn: parent
        width: 14
        height: 14
        type: button.iconType
        color: button.imageColor
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.click()
    }
}
