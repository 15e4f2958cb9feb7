import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G

// Square icon button, vertically centred in its parent, transparent background.
Button {
    id: button
    property var config: G.root ? G.root.config : null
    property string type: "error"
    property bool enableHover: true
    property color blackThemColor: "#FFFFFF"
    property color bcColor: "transparent"
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0
    readonly property color iconColor: enableHover && hovered ? "#2D7FF0"
                                                              : (currentTheme === 1 ? blackThemColor : "#333333")

    width: 16
    height: width
    y: parent ? (parent.height - height) / 2 : 0
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    contentItem: IconFont {
        type: button.type
        color: button.iconColor
    }
    background: Rectangle {
        color: button.bcColor
    }
}
