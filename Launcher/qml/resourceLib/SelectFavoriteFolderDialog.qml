import QtQuick 2.15
import QtQuick.Controls 2.15
import "../treeView"

// Picks the favourites folder that receives a resource; the favourites root
// is picked when the user clicks nothing. The tool bar that holds it is
// toolBar: it reloads its list after the link.
EditDialogFrame {
    id: dialog
    property var toolBar: null
    property string resId: ""
    readonly property alias tree: treeWidget

    title: "选择收藏文件夹"
    width: 400
    bodyHeight: 300

    function addFolders(folders, parentItem) {
        for (var i = 0; i < folders.length; ++i) {
            var f = folders[i];
            if (parentItem.findChildItemById(f.id))
                continue;
            var item = treeWidget.createItemWithIdAndHasChild(f.id, "", f.name, f.hasChildren === true, parentItem);
            if (f.hasChildren === true && f.children)
                addFolders(f.children, item);
        }
    }

    function openDialog(resourceId) {
        var model = qresModel();
        var userId = model ? model.getUserId() : "";
        resId = resourceId;
        var folders = model ? model.loadUserFolderList() : [];
        treeWidget.resetListMode();
        var top = treeWidget.createItemWithIdAndHasChild(userId + "_MY_FAVORITE", "", "收藏", true, treeWidget.rootItem);
        top.setExpanded(true);
        top.setSelectionFlag(treeWidget.selectionCurrent);
        treeWidget.currentItem = top;
        addFolders(folders, top);
        open();
    }

    onConfirmed: {
        close();
        var item = treeWidget.currentItem;
        var model = qresModel();
        if (!item || !model)
            return;
        var ok = model.resourceLink(String(item.itemID), resId);
        if (toolBar && typeof toolBar.refresh === "function")
            toolBar.refresh();
        else
            console.warn("SelectFavoriteFolderDialog: no tool bar to refresh");
        toast("收藏" + (ok ? "成功" : "失败"));
    }

    TreeWidget {
        id: treeWidget
        font: Qt.font({"family": "微软雅黑", "pixelSize": 13})
        anchors.fill: parent
        onItemClick: currentItem = item
    }
}
