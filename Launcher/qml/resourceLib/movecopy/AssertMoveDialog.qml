import QtQuick 2.15
import QtQuick.Controls 2.15
import ".."

// A move inside the asset library: the asset space's tree alone.
EditDialogFrame {
    id: dialog
    property var resList: []
    property var nodeAssertListInit: []
    readonly property alias tab: assertTab

    title: "移动到..."
    width: 440
    bodyHeight: 360
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape

    function openDialog(rows) {
        resList = rows || [];
        assertTab.nodeAssertListInit = nodeAssertListInit || [];
        open();
        assertTab.initTree();
    }

    onConfirmed: {
        var folderId = assertTab.selectFolderId;
        if (folderId === "") {
            toast("请选择要移动到的目录");
            return;
        }
        var model = qresModel();
        if (!model) {
            console.warn("AssertMoveDialog: no library model");
            return;
        }
        var ids = [];
        for (var i = 0; i < resList.length; ++i)
            ids.push(resList[i].id);
        model.moveResource({"folderId": folderId, "resourceList": ids, "resourceInfoList": resList});
        close();
    }

    AssertDomainTree {
        id: assertTab
        anchors.fill: parent
    }
}
