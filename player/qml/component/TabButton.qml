import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T

// A tab of the window's tab bar: icon and text in blue on the current tab,
// in the theme's item colour on the others. The icon is tinted, so only its
// shape shows. No look of its own for hovering, pressing or being disabled.
T.TabButton {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    padding: 6
    spacing: 6

    icon.width: 15
    icon.height: 15
    icon.color: checked ? "#2D7FF0" : config.itemTextColor

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        icon: control.icon
        text: control.text
        font: control.font
        color: control.checked ? "#2D7FF0" : config.itemTextColor
    }

    background: Rectangle {
        color: config.themeColor
        border.color: "transparent"
    }
}
