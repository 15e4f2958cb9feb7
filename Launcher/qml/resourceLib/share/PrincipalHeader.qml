import QtQuick 2.15
import "../../comps"

// Column captions of a principal list with the select-all box. toggledByUser
// reports a change made by the user only.
Row {
    id: header
    property var captions: []
    property var widths: []
    property color textColor: "#333333"
    property alias checked: box.checked
    signal toggledByUser(bool checked)
    height: 30
    spacing: 6
    MyCheckBox {
        id: box
        objectName: "headerBox"
        anchors.verticalCenter: parent.verticalCenter
        onToggled: header.toggledByUser(checked)
    }
    Repeater {
        model: header.captions
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: header.widths[index] || 100
            text: modelData
            font.bold: true
            color: header.textColor
        }
    }
}
