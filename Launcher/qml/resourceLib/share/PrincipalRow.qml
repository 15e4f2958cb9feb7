import QtQuick 2.15
import "../../comps"

// One principal of a list: its box and its columns.
Row {
    id: row
    property var principal: ({})
    property var columns: []
    property var widths: []
    property color textColor: "#333333"
    property alias checked: box.checked
    signal toggledByUser(bool checked)
    height: 30
    spacing: 6
    MyCheckBox {
        id: box
        objectName: "rowBox"
        anchors.verticalCenter: parent.verticalCenter
        checked: row.principal.checked === true
        onToggled: row.toggledByUser(checked)
    }
    Repeater {
        model: row.columns
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: row.widths[index] || 100
            elide: Text.ElideRight
            text: row.principal[modelData] === undefined || row.principal[modelData] === null
                  ? "" : String(row.principal[modelData])
            color: row.textColor
        }
    }
}
