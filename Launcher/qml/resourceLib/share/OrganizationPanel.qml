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

    // A unit is drawn as the user left it: an own entry unticked since the
    // access dialog opened is in the removal list and shows unticked, at
    // every rebuild (a tab switch rebuilds the tree).
    function shownTicked(unit) {
        return S.isTicked("org", unit.id);
    }

    // The unit's own record follows the click, as a principal row's does.
    function markUnit(units, id, checked) {
        for (var i = 0; units && i < units.length; ++i) {
            if (String(units[i].id) === id)
                units[i].checked = checked;
            markUnit(units[i].children, id, checked);
        }
    }

    function build() {
        treeWidget.resetListMode();
        remembered = {};
        var units = G.organizationData || [];
        for (var i = 0; i < units.length; ++i) {
            var u = units[i];
            var kids = u.children || [];
            var top = treeWidget.createItemWithIdAndCheckedAndHasChild(String(u.id), panel.shownTicked(u),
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
            treeWidget.createItemWithIdAndCheckedAndHasChild(String(c.id), panel.shownTicked(c),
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
        onItemChecked: {
            S.setTicked("org", String(item.itemID), String(item.displayText), checked);
            panel.markUnit(G.organizationData, String(item.itemID), checked);
        }
    }
}
