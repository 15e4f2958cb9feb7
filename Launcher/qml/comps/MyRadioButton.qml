import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G

RadioButton {
    id: radio
    property var config: G.root ? G.root.config : null
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0

    padding: 6
    spacing: 6

    indicator: Rectangle {
        implicitWidth: 14
        implicitHeight: 14
        x: radio.leftPadding
        y: radio.topPadding + (radio.availableHeight - height) / 2
        radius: width / 2
        color: radio.currentTheme === 1 ? "#3C3F42" : "#E6E8F2"
        border.width: radio.visualFocus ? 2 : 1
        border.color: radio.visualFocus ? radio.palette.highlight
                                        : (radio.currentTheme === 1 ? "#8B9299" : "#CDCDCD")
        Rectangle {
            anchors.centerIn: parent
            width: 10
            height: 10
            radius: 5
            color: "#2D7FF0"
            visible: radio.checked
        }
    }
    contentItem: Text {
        textFormat: Text.PlainText
        leftPadding: radio.indicator.width + radio.spacing
        text: radio.text
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: radio.config ? radio.config.themeTextColor : "#333333"
        verticalAlignment: Text.AlignVCenter
    }
}
