import QtQuick
import QtQuick.Controls.Basic

// One entry of a drop-down menu: its label centred, blue while it is the
// menu's current entry, on a rounded highlight while the pointer or the
// arrow keys are on it. "未知" is never choosable: drawn faint, disabled.
MenuItem {
    id: root

    property bool currentItemChecked: false

    readonly property var highlightColors: ({ 0: "#EBF2FC", 1: "#292B2E" })

    implicitWidth: 110
    implicitHeight: 29
    padding: 0
    enabled: text !== "未知"

    contentItem: Text {
        opacity: root.enabled ? 1.0 : 0.3
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        text: root.text
        font.family: "微软雅黑"
        font.pixelSize: 13
        color: root.currentItemChecked ? "#2D7FF0" : config.dialogTextColor
    }

    background: Rectangle {
        implicitWidth: 110
        implicitHeight: 29
        opacity: root.enabled ? 1.0 : 0.3
        radius: 4
        color: root.highlighted ? (root.highlightColors[config.currentTheme] || root.highlightColors[0])
                                : "transparent"
    }
}
