import QtQuick 2.15
import "../../comps"
import "../../js/global.js" as G

// "内容分类": the content class of the checked items, "保持原有" when they
// differ, "请选择" without a selection.
Item {
    id: row
    property var dialog: null
    readonly property var config: G.root ? G.root.config : null
    readonly property alias combo: box
    height: 30

    function checkedItems() {
        return dialog ? dialog.catlogPanel.checkedItems() : [];
    }

    function show(id) {
        box.model = G.combBoxResTypeNames;
        if (id === "") {
            box.enabled = true;
            box.currentIndex = -1;
            box.displayText = "请选择";
            return;
        }
        var items = checkedItems();
        var name = items.length > 0 ? items[0].typeName : "";
        for (var i = 1; i < items.length; ++i) {
            if (items[i].typeName !== name) {
                box.enabled = false;
                box.currentIndex = -1;
                box.displayText = "保持原有";
                return;
            }
        }
        box.enabled = true;
        box.currentIndex = G.combBoxResTypeNames.indexOf(name);
        box.displayText = box.currentIndex < 0 ? "请选择" : name;
    }

    function choose(index) {
        var name = G.combBoxResTypeNames[index];
        if (name === undefined)
            return;
        var items = checkedItems();
        for (var i = 0; i < items.length; ++i) {
            items[i].typeName = name;
            items[i].type = Number(G.combBoxResTypes[index]);
        }
        box.displayText = name;
        if (dialog)
            dialog.fileListPanel.reload();
    }

    Connections {
        target: G.root
        ignoreUnknownSignals: true
        function onNotifyCheckedUpFile(id, checked, checkedIds) { row.show(id); }
        function onNotifyUpdateResClassify() { box.model = G.combBoxResTypeNames; }
    }

    Text {
        textFormat: Text.PlainText
        width: 100
        height: parent.height
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        text: "内容分类"
        font.family: "微软雅黑"
        font.pixelSize: 14
        color: row.config ? row.config.themeTextColor : "#333333"
    }
    MyComboBox {
        id: box
        objectName: "classifyCombo"
        x: 112
        width: parent.width - x
        height: parent.height
        model: G.combBoxResTypeNames
        displayText: "请选择"
        onActivated: row.choose(index)
    }
}
