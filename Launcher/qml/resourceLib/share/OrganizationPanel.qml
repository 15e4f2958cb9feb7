import QtQuick 2.15
import "../../treeView"
import "../../js/global.js" as G
import "aclselection.js" as S

// The organisation tab of the user selection: the units as a tree with
// boxes; the units below the second level join when their parent expands.
Item {
    id: panel
    property var remembered: ({})
    readonly property alias tree: treeWidget

    function build() {
        treeWidget.resetListMode();
        remembered = {};
        var units = G.organizationData || [];
        for (var i = 0; i < units.length; ++i) {
            var u = units[i];
            var kids = u.children || [];
            var top = treeWidget.createItemWithIdAndCheckedAndHasChild(String(u.id), S.isTicked("org", u.id) || u.checked === true,
                                                                       u.name, kids.length > 0, treeWidget.rootItem);
            addChildren(top, kids);
            top.setExpanded(true);
        }
    }

    function addChildren(item, kids) {
        for (var i = 0; i < kids.length; ++i) {
            var c = kids[i];
            if (item.findChildItemById(String(c.id)))
                continue;
            var grand = c.children || [];
            treeWidget.createItemWithIdAndCheckedAndHasChild(String(c.id), S.isTicked("org", c.id) || c.checked === true,
                                                             c.name, grand.length > 0, item);
            remembered[String(c.id)] = grand;
        }
    }

    TreeWidget {
        id: treeWidget
        font: Qt.font({"family": "微软雅黑", "pixelSize": 13})
        anchors.fill: parent
        showCheckBox: true
        onItemToExpand: {
            var kids = panel.remembered[String(item.itemID)];
            if (!kids)
                return;
            panel.addChildren(item, kids);
            item.setExpanded(true);
        }
        onItemChecked: S.setTicked("org", String(item.itemID), String(item.displayText), checked)
    }
}
