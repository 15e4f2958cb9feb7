import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../comps"
import "../../js/global.js" as G
import "../../js/util.js" as Util

// The import list: a header with the check-all box, one row per listed file
// (grouped text files stay hidden), "添加" and "删除" below.
Rectangle {
    id: panel
    property var dialog: null
    readonly property var config: G.root ? G.root.config : null
    readonly property alias listView: list
    readonly property alias header: listHeader

    // The items shown, in the view's order.
    property var shownItems: []

    color: "transparent"
    border.width: 1
    border.color: config && config.currentTheme === 1 ? "#151517" : "#DFDFDF"

    // The rows show the items' current values: each reload gives the view the
    // shown items themselves and makes their rows anew, where the list was
    // scrolled to (a name typed for a row far down keeps that row in view).
    function reload() {
        var y = list.contentY;
        shownItems = Util.getUploadImportFileList();
        list.model = 0;
        list.model = shownItems.length;
        list.contentY = y;
    }

    function item(id) { return Util.findUploadImportFile(id); }

    function checkFirstItem() {
        var shown = Util.getUploadImportFileList();
        if (shown.length > 0 && dialog)
            dialog.catlogPanel.setChecked(shown[0].id, true);
    }

    function checkAll(checked) {
        var list = Util.uploadImportFileList;
        var ids = [];
        for (var i = 0; i < list.length; ++i) {
            list[i].checked = checked;
            ids.push(list[i].id);
        }
        if (dialog)
            dialog.catlogPanel.setAllChecked(checked, ids);
        reload();
    }

    function setItemChecked(id, checked) {
        var it = item(id);
        if (!it)
            return;
        it.checked = checked;
        if (dialog)
            dialog.catlogPanel.setChecked(id, checked);
    }

    function removeChecked() {
        var removed = Util.removeCheckedUploadImportFiles();
        if (dialog) {
            dialog.updateClassTagCategory();
            dialog.catlogPanel.dropIds(removed);
        }
        reload();
    }

    function playFile(id) {
        var it = item(id);
        if (it && dialog)
            dialog.modelCall(dialog.qresModel, "QresModel", "onPlayRes", [0, it.filePath]);
    }

    Connections {
        target: G.root
        ignoreUnknownSignals: true
        function onNotifyRefreshUpFileList() { panel.reload(); }
        function onOpenUploadFileDialog() { listHeader.checked = false; }
    }

    ImportFileNodeHeader {
        id: listHeader
        objectName: "importFileNodeHeader"
        width: parent.width
        onToggled: panel.checkAll(checked)
    }

    ListView {
        id: list
        objectName: "importFileList"
        anchors.top: listHeader.bottom
        anchors.bottom: buttons.top
        anchors.bottomMargin: 6
        width: parent.width
        clip: true
        model: 0
        reuseItems: true
        ScrollBar.vertical: ScrollBar {}
        delegate: ImportFileNode {
            width: list.width
            itemData: panel.shownItems[index]
            onCheckToggled: panel.setItemChecked(itemData.id, checked)
            onNameClicked: panel.playFile(itemData.id)
        }
    }

    Row {
        id: buttons
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10
        MyButton {
            objectName: "importAddButton"
            width: 70
            height: 26
            text: "添加"
            onClicked: if (panel.dialog) panel.dialog.chooseFiles()
        }
        MyButton {
            objectName: "importRemoveButton"
            width: 70
            height: 26
            text: "删除"
            onClicked: panel.removeChecked()
        }
    }
}
