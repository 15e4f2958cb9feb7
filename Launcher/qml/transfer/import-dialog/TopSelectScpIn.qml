import QtQuick 2.15
import "../../comps"
import "../../js/global.js" as G

// "入库规则": the ingest parameter; the choice is kept for later imports.
Item {
    id: row
    property var dialog: null
    readonly property var config: G.root ? G.root.config : null
    readonly property alias combo: box
    height: 30

    Connections {
        target: row.dialog
        ignoreUnknownSignals: true
        function onScpInListUpdate(names, index) {
            box.model = names;
            box.currentIndex = names.length > 0 ? index : -1;
            if (row.dialog && names.length > 0)
                row.dialog.selectScpIn(index);
        }
    }

    Text {
        textFormat: Text.PlainText
        width: 100
        height: parent.height
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        text: "入库规则"
        font.family: "微软雅黑"
        font.pixelSize: 14
        color: row.config ? row.config.themeTextColor : "#333333"
    }
    MyComboBox {
        id: box
        objectName: "scpInCombo"
        x: 112
        width: parent.width - x
        height: parent.height
        onActivated: if (row.dialog) row.dialog.selectScpIn(index)
    }
}
