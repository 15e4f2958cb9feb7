import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T

// The player's radio button: a round indicator filled by theme, a blue dot
// when checked, the label in the theme's text colour. Buttons with the same
// parent exclude each other.
T.RadioButton {
    id: control

    property var backColorMap: ({ 0: "#E6E8F2", 1: "#3C3F42" })

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    baselineOffset: contentItem.y + contentItem.baselineOffset

    padding: 6
    spacing: 6

    indicator: Rectangle {
        objectName: "radioIndicator"
        implicitWidth: 14
        implicitHeight: 14

        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2

        radius: width / 2
        color: control.backColorMap[config.currentTheme] !== undefined ? control.backColorMap[config.currentTheme]
                                                                        : control.backColorMap[0]
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? control.palette.highlight : control.palette.mid

        Rectangle {
            objectName: "radioCheckMark"
            x: (parent.width - width) / 2
            y: (parent.height - height) / 2
            width: 10
            height: 10
            radius: width / 2
            color: "#2D7FF0"
            visible: control.checked
        }
    }

    contentItem: CheckLabel {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        textFormat: Text.PlainText
        text: control.text
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: config.themeTextColor
    }
}
