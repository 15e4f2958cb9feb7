import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G

// Entry of the settings page list.
TabButton {
    id: tab
    property var config: G.root ? G.root.config : null
    property bool active: false
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0
    readonly property color fillColor: active ? (currentTheme === 1 ? "#292B2E" : "#EBF2FC")
                                              : (config ? config.dialogBackColor : "#F7F7F7")

    height: 26
    padding: 0
    focusPolicy: Qt.NoFocus

    contentItem: Text {
        textFormat: Text.PlainText
        leftPadding: 11
        text: tab.text
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: tab.config ? tab.config.dialogTextColor : "#333333"
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 4
        color: tab.fillColor
    }
}
