import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../js/global.js" as G
import "../../js/util.js" as Util

// "资源名称": the common name of the checked items, "保持原有" when their
// names differ; typing renames every checked item.
Item {
    id: row
    property var dialog: null
    readonly property var config: G.root ? G.root.config : null
    readonly property alias field: input
    height: 30

    function checkedItems() {
        return dialog ? dialog.catlogPanel.checkedItems() : [];
    }

    function show(id) {
        if (id === "") {
            input.enabled = true;
            input.text = "";
            return;
        }
        var items = checkedItems();
        var name = items.length > 0 ? items[0].resourceName : "";
        for (var i = 1; i < items.length; ++i) {
            if (items[i].resourceName !== name) {
                input.enabled = false;
                input.text = "保持原有";
                return;
            }
        }
        input.enabled = true;
        input.text = name;
    }

    function rename(text) {
        if (!input.enabled || text === "")
            return;
        var items = checkedItems();
        for (var i = 0; i < items.length; ++i) {
            items[i].resourceName = text;
            if (!items[i].metadata)
                items[i].metadata = {};
            items[i].metadata["正题名"] = text;
        }
        if (dialog)
            dialog.fileListPanel.reload();
    }

    Connections {
        target: G.root
        ignoreUnknownSignals: true
        function onNotifyCheckedUpFile(id, checked, checkedIds) { row.show(id); }
    }

    Text {
        textFormat: Text.PlainText
        width: 100
        height: parent.height
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        text: "资源名称"
        font.family: "微软雅黑"
        font.pixelSize: 14
        color: row.config ? row.config.themeTextColor : "#333333"
    }
    TextField {
        id: input
        objectName: "resourceNameInput"
        x: 112
        width: parent.width - x
        height: parent.height
        placeholderText: "请输入资源名称"
        selectByMouse: true
        color: row.config ? (enabled ? row.config.themeTextColor : row.config.disableTextColor) : "#333333"
        background: Rectangle {
            color: row.config ? row.config.inputFlatColor : "#FFFFFF"
            border.width: 1
            border.color: input.activeFocus ? "#2D7FF0" : (row.config ? row.config.inputBorderColor : "#CDCDCD")
        }
        font.family: "微软雅黑"
        font.pixelSize: 12
        onTextEdited: row.rename(text)
    }
}
