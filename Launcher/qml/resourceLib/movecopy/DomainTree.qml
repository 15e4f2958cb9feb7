import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../treeView"
import "../../js/global.js" as G
import "../../js/util.js" as Util

// One target space of the move and copy dialogs: a searchable folder tree
// under the space's root item. The four spaces differ only in the values
// their files set (root id, labels, item types).
Item {
    id: tab
    property string title: ""
    property string rootId: ""
    property int rootType: 0
    property string rootLabel: ""
    property string rootSearchLabel: rootLabel
    property int listType: 0
    // Type of children loaded by expanding: the node's domainType, or childType.
    property bool childTypeFromNode: false
    property int childType: 0
    // The folders below the root, as the opener loaded them; children loaded
    // by expanding join them, so a later search finds them.
    property var nodeList: []
    // The folder clicked last (kept across openings).
    property string selectFolderId: ""
    // A search found nothing: the notice shows instead of the tree.
    property bool noData: false
    readonly property alias searchText: searchField.text
    readonly property alias tree: treeWidget
    property bool rebuilding: false
    property var config: G.root ? G.root.config : null

    function qresModel() {
        return G.root && G.root.qresModel ? G.root.qresModel : null;
    }

    function childTypeOf(node) {
        return childTypeFromNode && node && node.domainType !== undefined ? Number(node.domainType) : childType;
    }

    function addRoot(label) {
        treeWidget.resetListMode();
        var root = treeWidget.createItemWithIdAndHasChild(rootId, rootType, label, true, treeWidget.rootItem);
        root.setExpanded(true);
        return root;
    }

    function initTree() {
        noData = false;
        rebuilding = true;
        searchField.text = "";
        rebuilding = false;
        var root = addRoot(rootLabel);
        var list = nodeList || [];
        for (var i = 0; i < list.length; ++i) {
            var n = list[i];
            treeWidget.createItemWithIdAndHasChild(n.id, listType, n.name, n.hasChildren === true, root);
        }
    }

    function addFound(nodes, parentItem, type) {
        for (var i = 0; i < nodes.length; ++i) {
            var n = nodes[i];
            var kids = n.children || [];
            var item = treeWidget.createItemWithIdAndHasChild(n.id, type, n.name,
                                                              n.hasChildren === true || kids.length > 0, parentItem);
            if (kids.length > 0) {
                addFound(kids, item, childTypeOf(n));
                item.setExpanded(true);
            }
        }
    }

    function filter(text) {
        noData = false;
        var root = addRoot(rootSearchLabel);
        var model = qresModel();
        var found = model ? model.findNodeWithPathByName(nodeList || [], text) : [];
        addFound(found, root, listType);
        noData = found.length === 0;
    }

    function loadChildren(item) {
        var model = qresModel();
        if (!model) {
            console.warn("DomainTree: no library model to load " + item.itemID);
            return;
        }
        var loaded = model.loadResTreeByParentId(Number(item.type), String(item.itemID));
        var node = Util.findNodeById(nodeList, String(item.itemID));
        if (node)
            node.children = loaded;
        var type = childTypeOf(node || {"domainType": item.type});
        for (var i = 0; i < loaded.length; ++i) {
            var n = loaded[i];
            var t = childTypeFromNode && n.domainType !== undefined ? Number(n.domainType) : type;
            treeWidget.createItemWithIdAndHasChild(n.id, t, n.name, n.hasChildren === true, item);
        }
        if (loaded.length > 0)
            item.setExpanded(!item.isExpanded());
    }

    TextField {
        id: searchField
        objectName: "searchField"
        width: parent.width
        height: 30
        maximumLength: 22
        placeholderText: "搜索目录"
        selectByMouse: true
        onTextChanged: {
            if (tab.rebuilding)
                return;
            if (text.length === 0)
                tab.initTree();
            else
                tab.filter(text);
        }
        Keys.onReturnPressed: if (text.length > 0) tab.filter(text)
        Keys.onEnterPressed: if (text.length > 0) tab.filter(text)
    }
    Text {
        id: notice
        objectName: "noData"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: tab.noData
        text: "暂无数据"
        color: tab.config ? tab.config.dialogTextColor : "#333333"
    }
    TreeWidget {
        id: treeWidget
        font: Qt.font({"family": "微软雅黑", "pixelSize": 13})
        anchors.top: searchField.bottom
        anchors.topMargin: 6
        anchors.bottom: parent.bottom
        width: parent.width
        height: undefined
        visible: !tab.noData
        onItemClick: tab.selectFolderId = String(item.itemID)
        onItemToExpand: tab.loadChildren(item)
    }
}
