import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G

// Header tab: a title, underlined while active.
Button {
    id: tab
    property var config: G.root ? G.root.config : null
    property bool active: false
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0
    readonly property color titleColor: active ? (currentTheme === 1 ? "#2E95FF" : "#0B61DB")
                                               : (currentTheme === 1 ? "#FFFFFF" : "#333333")

    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    contentItem: Item {
        Text {
            textFormat: Text.PlainText
            id: title
            anchors.centerIn: parent
            text: tab.text
            font.family: "微软雅黑"
            font.pixelSize: 14
            color: tab.titleColor
        }
        Image {
            visible: tab.active
            width: 19
            height: 3
            anchors.horizontalCenter: parent.horizontalCenter
            y: title.y + title.height + 4.6
            source: Qt.resolvedUrl("../images/tab-underline.png")
        }
    }
    background: Rectangle {
        color: "transparent"
    }
}
