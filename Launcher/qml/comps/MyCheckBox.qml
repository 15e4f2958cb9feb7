import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G

CheckBox {
    id: box
    property var config: G.root ? G.root.config : null
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0
    readonly property color boxFillColor: checked ? "#2D7FF0" : (currentTheme === 1 ? "#1C1D1F" : "#FFFFFF")
    readonly property color boxBorderColor: checked ? "#2D7FF0" : (currentTheme === 1 ? "#8B9299" : "#CDCDCD")

    padding: 0
    spacing: 6
    focusPolicy: Qt.NoFocus

    indicator: Rectangle {
        implicitWidth: 14
        implicitHeight: 14
        x: box.leftPadding
        y: box.topPadding + (box.availableHeight - height) / 2
        radius: 3
        color: box.boxFillColor
        border.width: 1
        border.color: box.boxBorderColor
        IconFont {
            anchors.centerIn: parent
            width: 10
            height: 10
            visible: box.checked
            type: "check"
            color: "#FFFFFF"
        }
    }
    contentItem: Text {
        textFormat: Text.PlainText
        leftPadding: box.indicator.width + box.spacing
        text: box.text
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: box.config ? box.config.themeTextColor : "#333333"
        verticalAlignment: Text.AlignVCenter
    }
}
