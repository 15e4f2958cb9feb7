import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G

ToolTip {
    id: tip
    property var config: G.root ? G.root.config : null

    timeout: 500
    delay: Qt.styleHints.mousePressAndHoldInterval

    contentItem: Text {
        textFormat: Text.PlainText
        text: tip.text
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: tip.config ? tip.config.tipsTextColor : "#333333"
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        radius: 6
        color: tip.config ? tip.config.backgroundColor : "#F7F7F7"
        border.width: 1
        border.color: tip.config ? tip.config.inputBorderColor : "#CDCDCD"
    }
}
