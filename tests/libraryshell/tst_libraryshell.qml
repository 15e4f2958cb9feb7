import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/js/global.js" as G

// The production library inside the real shell document (main.qml, the
// client's FramelessWindow) over the real models and the fake server
// (Fixture). The mouse goes through the window, which reports every press,
// move and release to the pages before the items under the pointer see
// them, as it does for the user.
Item {
    id: top
    width: 200
    height: 100

    TestCase {
        id: tc
        name: "LibraryShell"
        when: windowShown

        property var win: null
        property var page: null
        property var tree: null
        property rect firstGeometry

        function find(item, name) {
            if (!item)
                return null;
            if (item.objectName === name)
                return item;
            var kids = item.data || item.children || [];
            for (var i = 0; i < kids.length; ++i) {
                var hit = find(kids[i], name);
                if (hit)
                    return hit;
            }
            return null;
        }
        function findTree(item) {
            if (!item)
                return null;
            if (item.homeFolderId === "_GLOBAL_DOMAIN_" && typeof item.rowClicked === "function")
                return item;
            for (var i = 0; i < item.children.length; ++i) {
                var found = findTree(item.children[i]);
                if (found)
                    return found;
            }
            return null;
        }

        // One shell for the cases: making main.qml costs seconds on a loaded
        // machine. Each case puts back what it changed (cleanup()).
        function initTestCase() {
            win = Qt.createComponent("qrc:/qml/main.qml").createObject(null);
            verify(win, "main.qml");
            win.show("init");
            page = find(win.contentItem, "resourceLibPanObjName");
            verify(page, "the production library's page");
            BaseSlotsClass.bindPages(page.fileList, page.toolBar, page.pathNav, page.searchBox, false);
            tree = findTree(page);
            verify(tree, "the production library's tree");
            firstGeometry = Qt.rect(win.x, win.y, win.width, win.height);
        }
        function cleanupTestCase() {
            win.visible = false;
            win.destroy();
            wait(1);
        }
        function init() {
            verify(Fixture.reset());
            G.currentTab = 0;
            G.currentDomainType = 0;
            page.fileList.switchShowView(true);
            win.requestActivate();
            tryVerify(function () { return win.active; }, 10000);
        }
        function cleanup() {
            var menus = [page.fileList.rowMenu, page.fileList.listMenu, page.toolBar.newFolderDialog];
            for (var i = 0; i < menus.length; ++i) {
                if (menus[i].visible)
                    menus[i].close();
            }
            var toasts = find(win.contentItem, "toastManager");
            while (toasts.toasts.length > 0)
                toasts.release(toasts.toasts[0]);
            page.fileList.checkAll(false);
            win.movable = true;
            win.x = firstGeometry.x;
            win.y = firstGeometry.y;
            win.width = firstGeometry.width;
            win.height = firstGeometry.height;
        }

        // --- a click on a card, with what a hand adds to it ------------------

        function rows(n) {
            var out = [];
            for (var i = 0; i < n; ++i)
                out.push({"id": "r" + i, "name": "资源" + i, "type": 0, "creatorId": "u-1001", "fileSize": 2048,
                          "created": "2024-01-01 10:00:00", "domainType": 0});
            return out;
        }
        function checkedIndexes() {
            var out = [];
            for (var i = 0; i < page.fileList.resourceList.length; ++i) {
                if (page.fileList.getCheckedByIndex(i))
                    out.push(i);
            }
            return out;
        }
        function lastToast() {
            var toasts = find(win.contentItem, "toastManager").toasts;
            return toasts.length ? toasts[toasts.length - 1].textItem.text : "";
        }

        // Ticked before, by Ctrl+clicks: [0, 2] (2 the range start) or
        // [0, 2, 4]. The press lands on a card (its picture) or on the grid
        // between the cards at the left end of the second row; moves are
        // offsets from the press (to the right end of that row, for a band).
        // "band" rows want the second row of cells; "dragged" is what a drag
        // out carries.
        function test_clickIsNotABand_data() {
            var d = Qt.styleHints.startDragDistance;
            return [
                {tag: "Ctrl, no move", ticked: [0, 2], card: 4, mods: Qt.ControlModifier, moves: [],
                 want: [0, 2, 4]},
                {tag: "Ctrl, a move on the same spot", ticked: [0, 2], card: 4, mods: Qt.ControlModifier,
                 moves: [[0, 0]], want: [0, 2, 4]},
                {tag: "Ctrl, 1 px", ticked: [0, 2], card: 4, mods: Qt.ControlModifier, moves: [[1, 0]],
                 want: [0, 2, 4]},
                {tag: "Ctrl, 3 px", ticked: [0, 2], card: 4, mods: Qt.ControlModifier, moves: [[1, 1], [3, 2]],
                 want: [0, 2, 4]},
                {tag: "on the grid, the drag distance and no more", ticked: [0, 2], gap: true,
                 mods: Qt.NoModifier, moves: [[d, 0], [d, d]], want: [0, 2]},
                {tag: "Shift, 3 px", ticked: [0, 2], card: 4, mods: Qt.ShiftModifier, moves: [[3, 0]],
                 want: [0, 2, 3, 4]},
                {tag: "plain on a ticked card, 3 px", ticked: [0, 2], card: 2, mods: Qt.NoModifier,
                 moves: [[0, 3]], want: []},
                {tag: "plain, 1 px", ticked: [0, 2], card: 4, mods: Qt.NoModifier, moves: [[1, 0]], want: [4]},
                {tag: "past the drag distance: a band", ticked: [0, 2], gap: true, mods: Qt.NoModifier,
                 moves: "across", band: true},
                {tag: "right-click with a 1 px move", ticked: [0, 2, 4], card: 4, right: true,
                 mods: Qt.NoModifier, moves: [[1, 0]], want: [0, 2, 4], menu: true},
                {tag: "right button dragged past the drag distance", ticked: [0, 2, 4], gap: true, right: true,
                 mods: Qt.NoModifier, moves: "across", want: [0, 2, 4]},
                {tag: "a ticked card dragged out", ticked: [0, 2], card: 2, mods: Qt.NoModifier,
                 moves: [[0, 30]], dragged: ["r0", "r2"]},
                {tag: "an unticked card dragged out", ticked: [0, 2], card: 4, mods: Qt.NoModifier,
                 moves: [[0, 30]], dragged: ["r4"]}
            ];
        }
        function test_clickIsNotABand(data) {
            page.fileList.refreshResourceFileList(false, {"currentPage": 1, "totalPage": 1, "totalCount": 12,
                                                          "resourceList": rows(12)});
            var list = page.fileList;
            var grid = find(list, "thumbView");
            var cols = list.thumbColumns;
            verify(cols >= 3, "three cells in a row");
            // Ticked as a user ticks: the last one is the range start.
            for (var t = 0; t < data.ticked.length; ++t)
                list.checkMul(data.ticked[t], 1);
            var host = grid;
            var at = Qt.point(2, 150 + 5);
            if (!data.gap) {
                tryVerify(function () { return grid.itemAtIndex(data.card) !== null; });
                host = grid.itemAtIndex(data.card);
                at = Qt.point(60, 40);
            }
            var d = Qt.styleHints.startDragDistance;
            var moves = data.moves !== "across" ? data.moves : [[d + 1, 0], [400, 60], [cols * 180 - 4, 140]];
            var button = data.right ? Qt.RightButton : Qt.LeftButton;
            var band = find(list, "selectionBand");
            // The pointer comes over the list first, as a hand brings it.
            mouseMove(host, at.x, at.y);
            mousePress(host, at.x, at.y, button, data.mods);
            var last = at;
            for (var m = 0; m < moves.length; ++m) {
                last = Qt.point(at.x + moves[m][0], at.y + moves[m][1]);
                mouseMove(host, last.x, last.y, -1, button);
            }
            compare(band.visible, data.band === true, "a band is drawn");
            mouseRelease(host, last.x, last.y, button, data.mods);
            verify(!band.visible);
            if (data.dragged) {
                compare(lastToast(), "您没有权限执行该操作", "the drag out was asked for");
                compare(list.dragList.map(function (r) { return r.id; }), data.dragged);
                return;
            }
            if (data.band) {
                compare(grid.contentY, 0, "the grid stood still under the band");
                var want = [];
                for (var b = cols; b < 2 * cols; ++b)
                    want.push(b);
                compare(checkedIndexes(), want);
                return;
            }
            compare(checkedIndexes(), data.want);
            if (data.menu) {
                tryVerify(function () { return list.rowMenu.opened; }, 5000, "the row menu opens");
                // What the menu's delete, copy, move and download take.
                compare(list.rowsOrThis(list.resourceList[data.card]).length, 3);
                compare(list.getCheckedResObjList().length, 3);
            }
        }

        // Cards or rows ticked by Ctrl+clicks, then a ticked one pressed and
        // dragged out to the right, in the small steps of a hand or in one
        // jump: the ticks stay while the drag runs, no band is drawn, and the
        // drag carries every ticked row. The window reports each move before
        // the card sees it, and a jump passes the band's distance and the
        // drag's at once. In the personal folders every user may drag.
        function test_dragOutKeepsTheTicks_data() {
            var steps = [[6, 0], [12, 0], [18, 0]];
            return [
                {tag: "wall, three 6 px steps", thumb: true, moves: steps},
                {tag: "wall, one 60 px jump", thumb: true, moves: [[60, 0]]},
                {tag: "list, three 6 px steps", thumb: false, moves: steps},
                {tag: "list, one 60 px jump", thumb: false, moves: [[60, 0]]}
            ];
        }
        function test_dragOutKeepsTheTicks(data) {
            G.currentDomainType = 2;
            var list = page.fileList;
            list.switchShowView(data.thumb);
            list.refreshResourceFileList(false, {"currentPage": 1, "totalPage": 1, "totalCount": 16,
                                                 "resourceList": rows(16)});
            var view = find(list, data.thumb ? "thumbView" : "listView");
            var cols = data.thumb ? list.thumbColumns : 1;
            verify(cols >= 3 || !data.thumb, "three cells in a row");
            // Two neighbours in two rows of the wall, as a hand picks them.
            var ticked = data.thumb ? [1, 2, cols + 1, cols + 2] : [1, 2, 4, 5];
            var ids = ticked.map(function (i) { return "r" + i; });
            for (var t = 0; t < ticked.length; ++t) {
                tryVerify(function () { return view.itemAtIndex(ticked[t]) !== null; });
                var item = view.itemAtIndex(ticked[t]);
                mouseMove(item, 60, 40);
                mouseClick(item, 60, 40, Qt.LeftButton, Qt.ControlModifier);
            }
            compare(checkedIndexes(), ticked, "Ctrl+clicks tick each one");

            Fixture.recordDrags(list);
            var band = find(list, "selectionBand");
            var grip = view.itemAtIndex(2);
            var banded = false;
            mousePress(grip, 60, 40);
            var last = Qt.point(60, 40);
            for (var m = 0; m < data.moves.length; ++m) {
                last = Qt.point(60 + data.moves[m][0], 40 + data.moves[m][1]);
                mouseMove(grip, last.x, last.y, 50, Qt.LeftButton);
                banded = banded || band.visible;
            }
            // The drag may wait for its image: the button stays down until
            // it has run, as the desktop's drag holds it, and goes up in any
            // case before the checks.
            for (var w = 0; w < 200 && Fixture.drags().length === 0; ++w)
                wait(50);
            var afterDrag = checkedIndexes();
            mouseRelease(grip, last.x, last.y);
            var drags = Fixture.drags();
            compare(drags.length, 1, "one drag ran");
            compare(drags[0].ticked, ids, "the rows ticked while the drag runs");
            compare(drags[0].text.substring(drags[0].text.indexOf("=") + 1), ids.join(","), "the rows the drag carries");
            verify(!banded, "no band was drawn");
            compare(afterDrag, [], "the drag's end unticks the rows");
        }

        // --- the tree's highlight and the folder shown -----------------------

        // The fixed tree once per run of the fake server's fixture: a
        // second login would add it again. A tree logged in before this
        // shell was made is bound as its login would have bound it.
        function loginTree() {
            if (!QTreeModel.folderIdToModelIndex("_PUBLIC_DOMAIN_").valid)
                QTreeModel.loginFinish();
            else if (!tree.control.model)
                tree.control.model = tree.treeModelData;
            tryVerify(function () { return tree.control.model !== null; }, 10000, "the tree has its model");
            // Its spaces were opened before this view existed: opened again.
            tryVerify(function () { return QTreeModel.folderIdToModelIndex("f-news").valid; }, 10000,
                      "the public folders are loaded");
            if (!tree.control.isExpanded(QTreeModel.folderIdToModelIndex("_PUBLIC_DOMAIN_")))
                clickRow("公共空间", 150);
        }
        // The visible title of the row showing name.
        function rowTitle(item, name) {
            if (!item || !item.visible)
                return null;
            if (item.text === name && item.truncated !== undefined)
                return item;
            var kids = item.children || [];
            for (var i = 0; i < kids.length; ++i) {
                var hit = rowTitle(kids[i], name);
                if (hit)
                    return hit;
            }
            return null;
        }
        // A click on the row showing name, x in the rows' coordinates (the
        // indicator of a folder one level down lies at 15 < x < 45).
        function clickRow(name, x) {
            var rowsView = tree.control.__listView;
            var title = null;
            tryVerify(function () { title = rowTitle(rowsView, name); return title !== null; }, 10000,
                      "the row " + name);
            var y = title.mapToItem(rowsView, 0, title.height / 2).y;
            mouseMove(rowsView, x, y);
            mouseClick(rowsView, x, y);
        }
        function marked() {
            var index = tree.control.currentIndex;
            return index.valid ? QTreeModel.transeQModelIndexToJson(index).folderId : "";
        }
        function shownFolder() {
            var entries = page.pathNav.entries;
            return entries[entries.length - 1].id;
        }

        // The folder listed stays marked while the tree is collapsed and
        // expanded around it: its nearest visible ancestor while it is
        // hidden, itself again once it shows. "新建", "上传" and "导入文件夹" go
        // into the library's selected folder, the one listed, all along.
        function test_highlightStaysOnTheShownFolder() {
            loginTree();
            clickRow("新闻素材", 38);
            clickRow("城市新闻", 120);
            tryVerify(function () { return shownFolder() === "f-news-city"; }, 10000, "城市新闻 is listed");
            tryVerify(function () { return marked() === "f-news-city"; }, 5000);
            var steps = [["collapse 新闻素材", "新闻素材", 38, "f-news"],
                         ["expand 新闻素材", "新闻素材", 38, "f-news-city"],
                         ["collapse 公共空间", "公共空间", 150, "_PUBLIC_DOMAIN_"],
                         ["expand 公共空间", "公共空间", 150, "f-news-city"]];
            for (var s = 0; s < steps.length; ++s) {
                var step = steps[s];
                clickRow(step[1], step[2]);
                tryVerify(function () { return marked() === step[3]; }, 10000,
                          step[0] + ": " + step[3] + " marked, not " + marked());
                compare(shownFolder(), "f-news-city", step[0] + ": the list is unchanged");
                compare(page.toolBar.selectedFolderId(), "f-news-city", step[0] + ": where new folders and uploads go");
            }
            // "新建" opens its dialog on the listed folder.
            page.toolBar.requestCreateFolder();
            var dialog = page.toolBar.newFolderDialog;
            tryVerify(function () { return dialog.opened; }, 5000, "the new-folder dialog opens");
            compare(dialog.parentFolderId, "f-news-city");
        }
    }
}
