import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ".."

// The target of a move or a copy: a folder of the personal, project, public
// or (in the asset library) asset space. The opener sets the four initial
// folder lists, then calls openDialog.
EditDialogFrame {
    id: dialog
    property bool isAssetLib: false
    property bool move: true
    property var resList: []
    property var nodePersonListInit: []
    property var nodeGroupListInit: []
    property var nodePubListInit: []
    property var nodeAssertListInit: []
    property alias currentIndex: tabBar.currentIndex
    readonly property var tabs: [personTab, groupTab, pubTab, assertTab]

    title: move ? "移动到..." : "复制到..."
    width: 440
    bodyHeight: 380
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape

    function openDialog(assetLib, isMove, rows) {
        isAssetLib = assetLib === true;
        move = isMove === true;
        resList = rows || [];
        personTab.nodeListForPerson = nodePersonListInit || [];
        groupTab.nodeGroupListInit = nodeGroupListInit || [];
        pubTab.nodePubListInit = nodePubListInit || [];
        assertTab.nodeAssertListInit = isAssetLib ? (nodeAssertListInit || []) : [];
        if (isAssetLib)
            assertTab.initTree();
        open();
        personTab.initTree();
        tabBar.currentIndex = 0;
    }

    function ids(rows) {
        var out = [];
        for (var i = 0; i < rows.length; ++i)
            out.push(rows[i].id);
        return out;
    }

    onConfirmed: {
        var folderId = tabs[tabBar.currentIndex].selectFolderId;
        if (folderId === "") {
            toast(move ? "请选择要移动到的目录" : "请选择要复制到的目录");
            return;
        }
        if (folderId === "_GROUP_DOMAIN_") {
            toast(move ? "不能移动到项目根目录,请重新选择" : "不能复制到项目根目录,请重新选择");
            return;
        }
        var model = qresModel();
        if (!model) {
            console.warn("MoveCopyToDialog: no library model");
            return;
        }
        if (move)
            model.moveResource({"folderId": folderId, "resourceList": ids(resList), "resourceInfoList": resList});
        else
            model.copyResource({"folderId": folderId, "saveStyle": 1, "resourceList": resList});
        close();
    }

    TabBar {
        id: tabBar
        width: parent.width
        onCurrentIndexChanged: if (dialog.opened) dialog.tabs[currentIndex].initTree()
        TabButton { text: personTab.title }
        TabButton { text: groupTab.title }
        TabButton { text: pubTab.title }
        TabButton {
            objectName: "assetTabButton"
            text: dialog.isAssetLib ? assertTab.title : ""
            enabled: dialog.isAssetLib
        }
    }
    StackLayout {
        anchors.top: tabBar.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        width: parent.width
        currentIndex: tabBar.currentIndex
        PersonDomainTree { id: personTab }
        GroupDomainTree { id: groupTab }
        PubDomainTree { id: pubTab }
        AssertDomainTree { id: assertTab }
    }
}
