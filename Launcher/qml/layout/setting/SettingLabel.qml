import QtQuick 2.15
import "../../js/global.js" as G

// A line of text on a settings page, in the dialog's text colour.
Text {
    textFormat: Text.PlainText
    readonly property var config: G.root ? G.root.config : null
    font.family: "微软雅黑"
    font.pixelSize: 13
    color: config ? config.dialogTextColor : "#333333"
}
