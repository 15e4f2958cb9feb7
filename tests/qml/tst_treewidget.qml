import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/treeView"

// The dialogs' tree widget: its script tree of TreeItem objects, the list
// model that mirrors it for the rows, and the clicks on its rows.
Item {
    id: top
    width: 600
    height: 500

    TestRoot { id: shell; anchors.fill: parent }

    Component {
        id: widgetComp
        TreeWidget { width: 300; height: 400 }
    }

    SignalSpy { id: clickSpy; signalName: "itemClick" }
    SignalSpy { id: expandSpy; signalName: "itemToExpand" }
    SignalSpy { id: checkSpy; signalName: "itemChecked" }

    TestCase {
        name: "TreeWidget"
        when: windowShown

        // A widget with root → a(a1 a2) b c; items by id in n.
        function makeTree() {
            var w = createTemporaryObject(widgetComp, top);
            verify(w !== null);
            var n = {};
            n.a = w.createItemWithIdAndHasChild("a", 1, "甲", false, w.rootItem);
            n.b = w.createItemWithId("b", "乙", w.rootItem);
            n.c = w.createItemWithIdAndChecked("c", true, "丙", w.rootItem);
            n.a1 = w.createItemWithId("a1", "甲一", n.a);
            n.a2 = w.createItemWithIdAndCheckedAndHasChild("a2", false, "甲二", true, n.a);
            return {"w": w, "n": n};
        }

        // "a(a1 a2) b c": the script tree below an item, by ids.
        function shape(item) {
            var parts = [];
            for (var i = 0; i < item.subNodes.length; ++i) {
                var kid = item.subNodes[i];
                verify(kid.parentNode === item, "parent of " + kid.itemID);
                parts.push(String(kid.itemID) + (kid.subNodes.length ? "(" + shape(kid) + ")" : ""));
            }
            return parts.join(" ");
        }

        // The mirror element of an item and everything below it holds the
        // same fields as the script tree.
        function compareMirror(item, element) {
            var at = "mirror of " + item.itemID + ": ";
            compare(element.itemID, String(item.itemID), at + "id");
            compare(element.displayText, String(item.displayText), at + "text");
            compare(element.displayChecked, item.displayChecked, at + "checked");
            compare(element.expanded, item.expanded, at + "expanded");
            compare(element.selectionFlag, item.selectionFlag, at + "selection");
            compare(element.hasChild, item.hasChild, at + "hasChild");
            compare(element.subNodes.count, item.subNodes.length, at + "children");
            for (var i = 0; i < item.subNodes.length; ++i)
                compareMirror(item.subNodes[i], element.subNodes.get(i));
        }

        function checkMirror(w) {
            compare(w.mirror.count, 1);
            compareMirror(w.rootItem, w.mirror.get(0));
        }

        function test_idsPerWidget() {
            var first = createTemporaryObject(widgetComp, top);
            var second = createTemporaryObject(widgetComp, top);
            compare(first.rootItem.itemID, 100);
            compare(first.createItem("一", "", null).itemID, 101);
            compare(first.createItemWithId("", "二", null).itemID, 102);
            compare(first.createItemWithId("x", "三", null).itemID, "x");
            // The other widget counts on its own.
            compare(second.rootItem.itemID, 100);
            compare(second.createItem("一", "", second.rootItem).itemID, 101);
            // A new tree takes the next number.
            first.resetListMode();
            compare(first.rootItem.itemID, 103);
            compare(first.rootItem.childernCount(true), 0);
            verify(first.rootItem.isExpanded());
            checkMirror(first);
        }

        function test_changes_data() {
            return [
                {tag: "as made", act: function (w, n) {}, expect: "a(a1 a2) b c"},
                {tag: "appendChild takes the item from its former parent",
                 act: function (w, n) { n.b.appendChild(n.a1); }, expect: "a(a2) b(a1) c"},
                {tag: "addTopLevelItem moves a deeper item up",
                 act: function (w, n) { w.addTopLevelItem(n.a2); }, expect: "a(a1) b c a2"},
                {tag: "insertChild at the front of another parent",
                 act: function (w, n) { n.a.insertChild(0, n.c); }, expect: "a(c a1 a2) b"},
                {tag: "insertChild within the same parent",
                 act: function (w, n) { w.rootItem.insertChild(0, n.c); }, expect: "c a(a1 a2) b"},
                {tag: "insertChild past the end appends",
                 act: function (w, n) { n.a.insertChild(7, w.createItemWithId("d", "丁", null)); },
                 expect: "a(a1 a2 d) b c"},
                {tag: "a new item under a deep parent",
                 act: function (w, n) { w.createItemWithId("a21", "甲二一", n.a2); }, expect: "a(a1 a2(a21)) b c"},
                {tag: "removeChild", act: function (w, n) { n.a.removeChild(n.a1); }, expect: "a(a2) b c"},
                {tag: "removeChild of another's child leaves it",
                 act: function (w, n) { n.a.removeChild(n.b); }, expect: "a(a1 a2) b c"},
                {tag: "removeAllChild", act: function (w, n) { n.a.removeAllChild(); }, expect: "a b c"},
                {tag: "removeAllChild of the root", act: function (w, n) { w.rootItem.removeAllChild(); }, expect: ""},
                {tag: "fields", act: function (w, n) {
                    n.b.setText("乙改");
                    n.c.setOrgChecked(false);
                    n.a.setExpanded(true);
                    n.a1.setIcon("x.png");
                    n.a2.setSelectionFlag(w.selectionSelected);
                }, expect: "a(a1 a2) b c"}
            ];
        }

        function test_changes(data) {
            var t = makeTree();
            data.act(t.w, t.n);
            compare(shape(t.w.rootItem), data.expect);
            checkMirror(t.w);
        }

        function test_detachedItems() {
            var t = makeTree();
            t.n.a.removeChild(t.n.a1);
            verify(t.n.a1.parent() === null);
            // A detached subtree changes on its own and joins whole.
            var d = t.w.createItemWithId("d", "丁", t.n.a1);
            t.n.a1.setText("甲一改");
            t.n.c.appendChild(t.n.a1);
            compare(shape(t.w.rootItem), "a(a2) b c(a1(d))");
            compare(d.level(), 3);
            checkMirror(t.w);
            t.w.rootItem.removeAllChild();
            verify(t.n.a.parent() === null && t.n.c.parent() === null);
            compare(t.n.a.childernCount(false), 1);
        }

        function test_lookups() {
            var t = makeTree();
            var root = t.w.rootItem;
            compare(root.childernCount(false), 3);
            compare(root.childernCount(true), 5);
            compare(t.n.a2.childernCount(true), 0);
            compare(t.n.a2.level(), 2);
            compare(root.level(), 0);
            verify(t.w.topLevelItem(1) === t.n.b);
            verify(t.w.topLevelItem(3) === null);
            compare(t.w.indexOfTopLevelItem(t.n.c), 2);
            compare(t.w.indexOfTopLevelItem(t.n.a1), -1);
            compare(t.n.a.indexOfChildItemById("a2"), 1);
            verify(t.n.a.findChildItemById("a2") === t.n.a2);
            verify(t.n.a.findChildItemById("b") === null);
            compare(t.n.c.orgChecked(), true);
            compare(t.n.a.type, 1);
        }

        function test_selection() {
            var t = makeTree();
            verify(t.w.getCurrentItem() === null);
            t.n.b.setSelectionFlag(t.w.selectionCurrent);
            verify(t.w.currentItem === t.n.b);
            // Another item's flag leaves the current item alone.
            t.n.c.setSelectionFlag(t.w.selectionNone);
            verify(t.w.currentItem === t.n.b);
            t.n.b.setSelectionFlag(t.w.selectionSelected);
            verify(t.w.currentItem === null);
            compare(t.n.b.getSelectionFlag(), t.w.selectionSelected);
            checkMirror(t.w);
        }

        function test_removeCurrent_data() {
            return [
                {tag: "middle of three: the third", parent: "root", removed: "b", current: "c"},
                {tag: "last of three: the one before", parent: "root", removed: "c", current: "b"},
                {tag: "first of two", parent: "a", removed: "a1", current: "a2"},
                {tag: "only child: its parent", parent: "a2", removed: "a21", current: "a2"},
                {tag: "only child of the root: none", parent: "root", removed: "only", current: ""}
            ];
        }

        function test_removeCurrent(data) {
            var t = makeTree();
            t.n.a21 = t.w.createItemWithId("a21", "甲二一", t.n.a2);
            if (data.removed === "only") {
                t.w.rootItem.removeAllChild();
                t.n.only = t.w.createItemWithId("only", "唯一", t.w.rootItem);
            }
            t.n.root = t.w.rootItem;
            var removed = t.n[data.removed];
            removed.setSelectionFlag(t.w.selectionCurrent);
            t.n[data.parent].removeChild(removed);
            compare(removed.getSelectionFlag(), t.w.selectionNone);
            verify(removed.parent() === null);
            if (data.current === "") {
                verify(t.w.currentItem === null);
                compare(t.w.rootItem.getSelectionFlag(), t.w.selectionNone);
            } else {
                verify(t.w.currentItem === t.n[data.current], "current: " + (t.w.currentItem ? t.w.currentItem.itemID : null));
                compare(t.n[data.current].getSelectionFlag(), t.w.selectionCurrent);
            }
            checkMirror(t.w);
        }

        // The title of the row showing text; null when none shows.
        function title(item, text) {
            if (!item || !item.visible)
                return null;
            if (item.text === text && item.font !== undefined && item.textFormat !== undefined)
                return item;
            var kids = item.children || [];
            for (var i = 0; i < kids.length; ++i) {
                var found = title(kids[i], text);
                if (found)
                    return found;
            }
            return null;
        }

        // The parts of a row: its title's row holds the selection bar, the
        // indent, the indicator, the icon, the check box and the title.
        function rowPart(w, text, part) {
            var t = title(w, text);
            verify(t !== null, "no row shows " + text);
            return t.parent.parent.children[part];
        }

        // Clicks the title (part -1) or another part of the row showing
        // text, as drawn: rows are made and laid out before the next frame.
        function clickOn(w, text, part) {
            waitForRendering(top);
            mouseClick(part < 0 ? title(w, text) : rowPart(w, text, part));
        }

        function test_clicks() {
            var t = makeTree();
            t.w.showCheckBox = true;
            clickSpy.target = t.w;
            expandSpy.target = t.w;
            checkSpy.target = t.w;
            clickSpy.clear();
            expandSpy.clear();
            checkSpy.clear();

            // A row becomes current; the former one is cleared.
            t.n.c.setSelectionFlag(t.w.selectionCurrent);
            clickOn(t.w, "乙", -1);
            compare(clickSpy.count, 1);
            verify(clickSpy.signalArguments[0][0] === t.n.b);
            verify(t.w.currentItem === t.n.b);
            compare(t.n.c.getSelectionFlag(), t.w.selectionNone);

            // The indicator of an item with children toggles it.
            verify(title(t.w, "甲一") === null);
            clickOn(t.w, "甲", 2);
            verify(t.n.a.isExpanded());
            tryVerify(function () { return title(t.w, "甲一") !== null; });
            clickOn(t.w, "甲", 2);
            verify(!t.n.a.isExpanded());
            tryVerify(function () { return title(t.w, "甲一") === null; });
            compare(clickSpy.count, 1);

            // One that only may have children asks for them.
            t.n.a.setExpanded(true);
            tryVerify(function () { return title(t.w, "甲二") !== null; });
            clickOn(t.w, "甲二", 2);
            compare(expandSpy.count, 1);
            verify(expandSpy.signalArguments[0][0] === t.n.a2);
            verify(!t.n.a2.isExpanded());
            compare(clickSpy.count, 1);
            // Its children loaded, it opens.
            t.w.createItemWithId("a21", "甲二一", t.n.a2);
            clickOn(t.w, "甲二", 2);
            tryVerify(function () { return title(t.w, "甲二一") !== null; });
            compare(expandSpy.count, 1);

            // A check box reports its row; the item's own state shows after.
            verify(rowPart(t.w, "乙", 4).visible && !rowPart(t.w, "乙", 4).checked);
            clickOn(t.w, "乙", 4);
            compare(checkSpy.count, 1);
            compare(checkSpy.signalArguments[0][0], true);
            verify(checkSpy.signalArguments[0][1] === t.n.b);
            verify(t.n.b.orgChecked());
            t.n.b.setOrgChecked(false);
            verify(!rowPart(t.w, "乙", 4).checked);
            checkMirror(t.w);
        }
    }
}
