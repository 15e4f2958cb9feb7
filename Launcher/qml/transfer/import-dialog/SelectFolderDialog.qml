import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../comps"
import "../../treeView"
import "../../js/global.js" as G
import "../../js/util.js" as Util

// The import dialog's folder chooser: the personal, public and (when it has
// folders) project roots, or the asset library's one root; folders load as
// they are expanded; the last choice is opened again.
Popup {
    id: chooser
    objectName: "selectFolderDialog"
    parent: Overlay.overlay
    width: 420
    height: 440
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 0

    property var importDialog: null
    property var contentJson: ({})
    property bool isAssetLib: false
    property string spaceAskedFor: ""
    property string spaceText: ""
    readonly property var config: G.root ? G.root.config : null
    readonly property var qresModel: G.root && G.root.qresModel ? G.root.qresModel : null
    readonly property alias tree: treeWidget

    function modelCall(name, args) {
        if (!qresModel || typeof qresModel[name] !== "function") {
            console.warn("folder chooser: QresModel." + name + " is not available");
            return undefined;
        }
        return qresModel[name].apply(qresModel, args || []);
    }

    function loadFolders(domainType, parentId) {
        var list = modelCall("loadResTreeByParentId", [domainType, parentId]);
        return list ? list : [];
    }

    function topNode(index) { return treeWidget.topLevelItem(index); }

    function findTop(id) {
        for (var i = 0; treeWidget.topLevelItem(i); ++i) {
            if (String(treeWidget.topLevelItem(i).itemID) === id)
                return treeWidget.topLevelItem(i);
        }
        return null;
    }

    function isTop(item) { return item && item.parent() === treeWidget.rootItem; }

    // Folder nodes below parent: first-level nodes take their root's type,
    // deeper ones their own.
    function addFolders(parent, folders) {
        var type = isTop(parent) ? parent.type : undefined;
        for (var i = 0; i < folders.length; ++i) {
            var f = folders[i];
            var hasChild = f.hasChildren === true || (f.children !== undefined && f.children.length > 0);
            var item = treeWidget.createItemWithIdAndHasChild(String(f.id), type !== undefined ? type
                                                                        : Number(f.domainType), String(f.name),
                                                              hasChild, null);
            item.folder = f;
            parent.appendChild(item);
        }
    }

    function addRoot(id, type, name, folders) {
        var root = treeWidget.createItemWithIdAndHasChild(id, type, name, folders.length > 0, null);
        treeWidget.addTopLevelItem(root);
        addFolders(root, folders);
        return root;
    }

    function openDialog(settings, assetLib) {
        contentJson = settings || {};
        isAssetLib = assetLib === true;
        spaceAskedFor = "";
        spaceText = "";
        treeWidget.resetListMode();
        if (isAssetLib) {
            addRoot("LIBRARY_PUBLIC_DOMAIN_", 0, "公共空间", loadFolders(0, "LIBRARY_PUBLIC_DOMAIN_"));
        } else {
            var userId = String(modelCall("getUserId") || G.userId || "");
            addRoot(userId, 2, "个人空间", loadFolders(2, userId));
            addRoot("_PUBLIC_DOMAIN_", 0, "公共空间", loadFolders(0, "_PUBLIC_DOMAIN_"));
            var groups = loadFolders(1, "_GROUP_DOMAIN_");
            if (groups.length > 0)
                addRoot("_GROUP_DOMAIN_", 1, "项目空间", groups);
        }
        open();
        restore();
    }

    function publicRoot() { return isAssetLib ? topNode(0) : findTop("_PUBLIC_DOMAIN_"); }

    // The last choice, else the breadcrumb of the library, else the public root.
    function restore() {
        var ids = contentJson.selectFolderTreeIds;
        if (!ids || ids.length === 0) {
            var crumbs = isAssetLib ? G.currentFolderPathJsonForAssetLib : G.currentFolderPathJson;
            ids = [];
            for (var c = 0; crumbs && c < crumbs.length; ++c)
                ids.push(String(crumbs[c].id));
        }
        if (ids.length > 1) {
            var first = String(ids[0]);
            var node;
            if (isAssetLib)
                node = topNode(0);
            else if (first === "_PERSON_DOMAIN_" || (topNode(0) && first === String(topNode(0).itemID)))
                node = topNode(0);
            else if (first === "_GROUP_DOMAIN_")
                node = findTop("_GROUP_DOMAIN_");
            else
                node = publicRoot();
            // The library's breadcrumb of a personal folder runs through the
            // personal folders node, the user's id: the chooser's personal root.
            if (first === "_PERSON_DOMAIN_" && node && ids.length > 2 && String(ids[1]) === String(node.itemID))
                ids = [first].concat(ids.slice(2));
            for (var i = 1; node && i < ids.length; ++i) {
                if (node.childernCount(false) === 0 && node.hasChild)
                    loadChildren(node);
                node.setExpanded(true);
                var next = node.findChildItemById(String(ids[i]));
                if (!next)
                    break;
                node = next;
            }
            if (node) {
                select(node);
                return;
            }
        }
        var top = publicRoot();
        if (!top)
            return;
        top.setExpanded(true);
        top.setSelectionFlag(treeWidget.selectionCurrent);
        if (!isAssetLib)
            askSpace(top);
    }

    function select(item) {
        if (treeWidget.currentItem && treeWidget.currentItem !== item)
            treeWidget.currentItem.setSelectionFlag(treeWidget.selectionNone);
        item.setSelectionFlag(treeWidget.selectionCurrent);
        askSpace(item);
    }

    function askSpace(item) {
        var id = String(item.itemID);
        if (id === spaceAskedFor)
            return;
        spaceAskedFor = id;
        modelCall("getFolderSpace", [Number(item.type), id]);
    }

    function loadChildren(item) {
        var folders = loadFolders(Number(item.type), String(item.itemID));
        addFolders(item, folders);
        return folders.length;
    }

    function expand(item) {
        if (loadChildren(item) > 0)
            item.setExpanded(!item.isExpanded());
    }

    function refreshSelected() {
        var item = treeWidget.currentItem;
        if (!item)
            return;
        var folders = loadFolders(Number(item.type), String(item.itemID));
        if (folders.length === 0)
            return;
        item.removeAllChild();
        addFolders(item, folders);
        item.setExpanded(true);
    }

    function createFolder() {
        var item = treeWidget.currentItem;
        if (!item)
            return;
        var bar = isAssetLib ? G.panToolsBarCombIdForAssetLib : G.panToolsBarCombId;
        if (!bar || typeof bar.requestCreateFolder !== "function") {
            console.warn("folder chooser: no tool bar to create a folder");
            return;
        }
        bar.requestCreateFolder("newFolder", String(item.itemID));
    }

    function chosenData() {
        var item = treeWidget.currentItem;
        var names = [];
        var ids = [];
        for (var node = item; node && node !== treeWidget.rootItem; node = node.parent()) {
            names.unshift(String(node.text()));
            ids.unshift(String(node.itemID));
        }
        return {
            "folderId": String(item.itemID),
            "domainType": Number(item.type),
            "canUpload": true,
            "path": names.join("\\"),
            "targetDomainId": ids[0] === "_GROUP_DOMAIN_" && ids.length > 1 ? ids[1] : "",
            "inSelectFolder": true,
            "selectFolderTreeIds": ids
        };
    }

    function confirm() {
        var item = treeWidget.currentItem;
        if (!item)
            return;
        if (String(item.itemID) === "_GROUP_DOMAIN_") {
            if (G.root && typeof G.root.showToast === "function")
                G.root.showToast("不能上传到该目录下,请重新选择");
            return;
        }
        if (importDialog)
            importDialog.selectedFolder(chosenData());
        close();
    }

    Connections {
        target: chooser.qresModel
        ignoreUnknownSignals: true
        function onFolderSpaceSig(used, total) {
            chooser.spaceText = used === -1 ? ""
                : "已使用:" + Util.formatFileSize(used) + " 可用:" + Util.formatFileSize(total);
        }
        function onCreateFolderRetSig(jsonRet) {
            if (chooser.opened)
                chooser.refreshSelected();
        }
    }

    background: Rectangle {
        color: chooser.config ? chooser.config.dialogThemeColor : "#FFFFFF"
        border.width: 1
        border.color: chooser.config && chooser.config.currentTheme === 1 ? "#151517" : "#DFDFDF"
    }

    contentItem: Item {
        DialogTitle {
            id: title
            width: parent.width
            title: "选择文件夹"
            onClose: chooser.close()
        }
        TreeWidget {
            id: treeWidget
            objectName: "selectFolderTree"
            x: 10
            y: title.height + 10
            width: parent.width - 20
            height: parent.height - y - 80
            font: Qt.font({"family": "微软雅黑", "pixelSize": 14})
            onItemClick: chooser.select(item)
            onItemToExpand: chooser.expand(item)
        }
        Text {
            objectName: "folderSpaceText"
            textFormat: Text.PlainText
            x: 10
            y: treeWidget.y + treeWidget.height + 8
            text: chooser.spaceText
            font.family: "微软雅黑"
            font.pixelSize: 12
            color: chooser.config ? chooser.config.themeTextColor : "#333333"
        }
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            spacing: 8
            MyButton { objectName: "folderRefreshButton"; width: 60; height: 28; text: "刷新"; onClicked: chooser.refreshSelected() }
            MyButton { objectName: "folderCreateButton"; width: 60; height: 28; text: "新建"; onClicked: chooser.createFolder() }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            spacing: 8
            MyButton { objectName: "folderCancelButton"; width: 70; height: 28; text: "取消"; onClicked: chooser.close() }
            MyButton {
                objectName: "folderConfirmButton"
                width: 70
                height: 28
                text: "确定"
                isComfirmBtn: true
                onClicked: chooser.confirm()
            }
        }
    }
}
