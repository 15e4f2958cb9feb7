import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/js/global.js" as G
import "../librarypage"

// The production library page's listings and selection over the real
// models, the folder tree and the fake server (the rest of the page:
// tests/librarypage/).
Item {
    width: 1280
    height: 800

    LibraryPageRoot { id: root; anchors.fill: parent }

    SignalSpy { id: listingSpy; signalName: "resourceListChanged" }

    LibraryPageCase {
        id: test
        name: "LibraryPages"
        host: root

        // --- selection --------------------------------------------------------------
        function test_plainClicks() {
            showRows(rows(5));
            page.fileList.checkMul(1, 1);
            page.fileList.checkMul(3, 1);
            page.fileList.checkMul(2, 0);
            compare(page.fileList.checks, [false, false, true, false, false]);
            page.fileList.checkMul(2, 0);
            compare(page.fileList.checkedCount, 0);
        }
        function test_shiftRange_data() {
            return [{tag: "down", start: 1, end: 3, want: [false, true, true, true, false]},
                    {tag: "up", start: 4, end: 2, want: [false, false, true, true, true]}];
        }
        function test_shiftRange(data) {
            showRows(rows(5));
            page.fileList.checkMul(data.start, 0);
            page.fileList.checkMul(data.end, 2);
            compare(page.fileList.checks, data.want);
            page.fileList.checkMul(data.start, 1);
            compare(page.fileList.getCheckedByIndex(data.start), false, "Ctrl toggles");
        }
        // Whatever replaces the listing unticks "全选" with the rows.
        function test_newListingUnticksCheckAll_data() {
            return [{tag: "search"}, {tag: "page change"}, {tag: "tree click"}, {tag: "folder double-clicked"}];
        }
        function test_newListingUnticksCheckAll(data) {
            page.fileList.refreshResourceFileList(false, {"currentPage": 1, "totalPage": 3, "totalCount": 25,
                                                          "resourceList": [{"id": "f-news-city", "type": 7,
                                                                            "name": "城市新闻", "domainType": 0,
                                                                            "domainId": "_PUBLIC_DOMAIN_"}].concat(rows(9))});
            var box = findChild(page.toolBar, "checkAllBox");
            page.toolBar.clearAllChecked();
            mouseClick(box);
            verify(box.checked);
            compare(page.fileList.checkedCount, 10);
            listingSpy.target = page.fileList;
            listingSpy.clear();
            if (data.tag === "search") {
                page.toolBar.fullSearchInput.text = "城市";
                page.searchBox.toFullSearch();
                page.toolBar.fullSearchInput.text = "";
            } else if (data.tag === "page change") {
                page.footer.goTo(2);
            } else if (data.tag === "tree click") {
                loginTree();
                tryVerify(function () { return QTreeModel.folderIdToModelIndex("f-news").valid; }, 10000,
                          "the tree has the public folders");
                QTreeModel.onTreeViewItemClick("f-news");
            } else {
                var cell = findChild(page.fileList, "thumbView").itemAtIndex(0);
                mouseDoubleClickSequence(cell, 40, 40);
            }
            tryVerify(function () { return listingSpy.count > 0; }, 10000, "a new listing arrived");
            verify(!box.checked, "全选 unticked");
            compare(page.fileList.checkedCount, 0);
        }
        // One action, one listing: with a type filter set, a breadcrumb tab,
        // a folder opened from the list and a tree row each send exactly one
        // listing, of the folder the user chose, with the filters reset.
        function findTreeView(item) {
            if (!item)
                return null;
            if (item.homeFolderId === "_GLOBAL_DOMAIN_" && typeof item.rowClicked === "function")
                return item;
            for (var i = 0; i < item.children.length; ++i) {
                var found = findTreeView(item.children[i]);
                if (found)
                    return found;
            }
            return null;
        }
        function listedFolder(body) {
            var conds = body.conditions || [];
            for (var i = 0; i < conds.length; ++i)
                if (conds[i].id === "FOLDERID" || conds[i].id === "FULLPATH")
                    return String(conds[i].value);
            return "";
        }
        function test_oneActionOneListing_data() {
            return [{tag: "breadcrumb tab", folder: "_PUBLIC_DOMAIN_"},
                    {tag: "folder double-clicked", folder: "f-news-city"},
                    {tag: "tree row", folder: "f-sport"}];
        }
        function test_oneActionOneListing(data) {
            if (data.tag === "tree row") {
                loginTree();
                tryVerify(function () { return QTreeModel.folderIdToModelIndex(data.folder).valid; }, 10000,
                          "the tree has the public folders");
            }
            page.searchBox.typeCombo.currentIndex = 0;
            var filtered = searches().length;
            listingSpy.target = page.fileList;
            listingSpy.clear();
            page.searchBox.typeCombo.currentIndex = 3;
            waitSearches(filtered + 1);
            compare(lastSearch().conditions.filter(function (c) { return c.id === "TYPE"; }).length, 1,
                    "the type filter is set");
            tryVerify(function () { return listingSpy.count > 0; }, 10000, "the filtered listing was shown");
            page.fileList.refreshResourceFileList(false, {"currentPage": 1, "totalPage": 1, "totalCount": 1,
                                                          "resourceList": [{"id": "f-news-city", "type": 7,
                                                                            "name": "城市新闻", "domainType": 0,
                                                                            "domainId": "_PUBLIC_DOMAIN_"}]});
            var before = searches().length;
            listingSpy.clear();
            if (data.tag === "breadcrumb tab") {
                page.pathNav.clickTab(0);
            } else if (data.tag === "folder double-clicked") {
                var cell = findChild(page.fileList, "thumbView").itemAtIndex(0);
                mouseDoubleClickSequence(cell, 40, 40);
            } else {
                var view = findTreeView(page);
                verify(view !== null, "the page holds its folder tree");
                view.rowClicked(QTreeModel.folderIdToModelIndex(data.folder));
            }
            compare(page.searchBox.typeCombo.currentIndex, 0, "the filters are reset");
            waitSearches(before + 1);
            tryVerify(function () { return listingSpy.count > 0; }, 10000, "the listing was shown");
            // A request sent after the action has come back: every listing the
            // action sent has reached the server.
            QresModel.userCanOpearte("new", data.folder);
            var all = searches();
            compare(all.length, before + 1, "one listing");
            var body = Fixture.body(all[all.length - 1]);
            compare(listedFolder(body), data.folder);
            compare(body.conditions.filter(function (c) { return c.id === "TYPE"; }).length, 0, "of all types");
        }
        // The fixed tree once for the suite: a second login would add it again.
        function loginTree() {
            if (!QTreeModel.folderIdToModelIndex("_PUBLIC_DOMAIN_").valid)
                QTreeModel.loginFinish();
        }
        // The whole space listed before the user's domains have come back (the
        // domain answer is held back by the server) named no domain: once they
        // arrive it is listed again, once, whichever road listed it.
        function test_wholeSpaceListedAgainWhenDomainsArrive_data() {
            return [{tag: "first showing of the tab"}, {tag: "tree click"}, {tag: "tool bar reload"}];
        }
        function test_wholeSpaceListedAgainWhenDomainsArrive(data) {
            // Whatever an earlier case listed is settled by a domain answer;
            // the request after it has come back, so its listing has gone out
            // before the server forgets its record.
            QresModel.loadDomainByPidListSlot([{"domainId": "_PUBLIC_DOMAIN_"}]);
            QresModel.userCanOpearte("new", "_GLOBAL_DOMAIN_");
            verify(Fixture.reset());
            loginTree();
            var view = findTreeView(page);
            verify(view !== null, "the page holds its folder tree");
            verify(Fixture.setServerState({"domains": {"u-1001": [{"domainId": "_PUBLIC_DOMAIN_"}]}}));
            var domainPath = "/authorizeservice/api/loadDomainByPid";
            verify(Fixture.addFault({"path": domainPath, "delayMs": 1500}));
            var before = searches().length;
            QresModel.init();
            if (data.tag === "first showing of the tab") {
                view.isFirst = true;
                view.libraryTabShown();
            } else if (data.tag === "tree click") {
                view.rowClicked(QTreeModel.folderIdToModelIndex("_GLOBAL_DOMAIN_"));
            } else {
                page.pathNav.refreshFolderPath([{"id": "_GLOBAL_DOMAIN_", "folderId": "_GLOBAL_DOMAIN_",
                                                 "folderName": "全部空间", "domainType": 3,
                                                 "domainId": "_GLOBAL_DOMAIN_", "canUpload": true}]);
                G.currentDomainType = 3;
                page.toolBar.refresh(false, false);
            }
            waitSearches(before + 1);
            compare(JSON.stringify(lastSearch().conditionGroups[0]).indexOf("_PUBLIC_DOMAIN_"), -1,
                    "the first listing named no domain");
            listingSpy.target = page.fileList;
            listingSpy.clear();
            waitSearches(before + 2);
            var again = lastSearch();
            verify(JSON.stringify(again.conditionGroups[0]).indexOf("_PUBLIC_DOMAIN_") >= 0,
                   "listed again with the domains: " + JSON.stringify(again.conditionGroups));
            tryVerify(function () { return listingSpy.count > 0 && page.fileList.resourceList.length > 0; }, 10000,
                      "the whole space shows what the server holds");
            // A request sent after the answer has come back: nothing else went out.
            QresModel.userCanOpearte("new", "_GLOBAL_DOMAIN_");
            compare(searches().length, before + 2, "listed again once");
            // The same domains once more list nothing.
            QresModel.loadDomainByPidListSlot([{"domainId": "_PUBLIC_DOMAIN_"}]);
            QresModel.userCanOpearte("new", "_GLOBAL_DOMAIN_");
            compare(searches().length, before + 2);
        }

        // A folder renamed from the list while the whole space is shown: the
        // tree reads its space again and shows the new name.
        function test_renamedFolderInTree() {
            loginTree();
            tryVerify(function () { return QTreeModel.folderIdToModelIndex("f-sport").valid; }, 10000,
                      "the tree has the public folders");
            page.pathNav.refreshFolderPath([{"id": "_GLOBAL_DOMAIN_", "folderId": "_GLOBAL_DOMAIN_",
                                             "folderName": "全部空间", "domainType": 3,
                                             "domainId": "_GLOBAL_DOMAIN_", "canUpload": true}]);
            G.currentDomainType = 3;
            var tryName = function () {
                return QTreeModel.transeQModelIndexToJson(QTreeModel.folderIdToModelIndex("f-sport")).folderName;
            };
            compare(tryName(), "体育素材");
            showRows([{"id": "f-sport", "type": 7, "name": "体育素材", "domainType": 0,
                       "domainId": "_PUBLIC_DOMAIN_"}]);
            var loads = Fixture.requests("/resourcemanagerservice/api/resource/container/get").length;
            page.fileList.menuAction("重命名", page.fileList.resourceList[0]);
            var dialog = page.toolBar.newFolderDialog;
            tryVerify(function () { return dialog.opened; }, 5000);
            findChild(dialog.contentItem, "nameInput").text = "体育素材库";
            mouseClick(findChild(dialog.contentItem, "confirmButton"));
            tryVerify(function () { return tryName() === "体育素材库"; }, 10000, "the tree shows the new name");
            verify(Fixture.requests("/resourcemanagerservice/api/resource/container/get").length > loads);
            tryVerify(function () { return !dialog.visible; }, 5000);
        }
        function test_rubberBand() {
            showRows(rows(12));
            var cols = page.fileList.thumbColumns;
            verify(cols >= 2);
            // Drawn upwards over the whole second row of cells.
            page.fileList.bandSelect(2, 150 + 5, cols * 180 - 2, 2 * 150 - 5);
            for (var i = 0; i < 12; ++i)
                compare(page.fileList.getCheckedByIndex(i), i >= cols && i < 2 * cols, "cell " + i);
        }

        // The band follows the window's own press, moves and release, as the
        // main window reports them in window coordinates before the items see
        // them; it is drawn only over the thumbnails while a library tab is
        // current, only from a press inside the list, and only with the left
        // button held (which the list learns from the event itself).
        function test_rubberBandFromWindow_data() {
            return [
                {tag: "thumbnails", thumb: true, tab: 0, fromTree: false, band: true},
                {tag: "thumbnails, asset tab", thumb: true, tab: 1, fromTree: false, band: true},
                // The press lands on a row there, whose own press unticks the others.
                {tag: "list view", thumb: false, tab: 0, fromTree: false, band: false, onRow: true},
                {tag: "transfer tab", thumb: true, tab: 2, fromTree: false, band: false},
                {tag: "pressed on the tree", thumb: true, tab: 0, fromTree: true, band: false},
                {tag: "pressed on a menu over the cells", thumb: true, tab: 0, fromTree: false, onMenu: true, band: false},
                {tag: "pressed on the scroll bar", thumb: true, tab: 0, fromTree: false, onBar: true, band: false}
            ];
        }
        function test_rubberBandFromWindow(data) {
            page.fileList.switchShowView(data.thumb);
            showRows(rows(data.onBar ? 60 : 12));
            var cols = page.fileList.thumbColumns;
            verify(cols >= 2);
            page.fileList.checkOne(0);
            G.currentTab = data.tab;
            var grid = findChild(page.fileList, "thumbView");
            var band = findChild(page.fileList, "selectionBand");
            // From the lower right of the second row of cells up to its upper left.
            var from = data.fromTree ? page.mapToItem(null, 5, grid.mapToItem(page, 0, 2 * 150 - 5).y)
                                     : grid.mapToItem(null, cols * 180 - 2, 2 * 150 - 5);
            var menu = page.fileList.listMenu;
            if (data.onMenu) {
                var at = page.fileList.mapFromItem(grid, cols * 180 - 40, 2 * 150 - 30);
                menu.openPopMenu(at.x, at.y);
                tryVerify(function () { return menu.opened; }, 5000);
                from = menu.contentItem.mapToItem(null, 10, 10);
            }
            if (data.onBar) {
                var bar = findChild(grid, "thumbScrollBar");
                verify(bar.visible && bar.width > 0);
                from = bar.mapToItem(null, bar.width / 2, 2 * 150 - 5);
            }
            var to = grid.mapToItem(null, 2, 150 + 5);
            var mid = grid.mapToItem(null, cols * 90, 150 + 60);
            var press = function (p) {
                root.mousePress(Math.round(p.x), Math.round(p.y));
                mousePress(root, Math.round(p.x), Math.round(p.y));
            };
            var move = function (p) {
                root.mouseMove(Math.round(p.x), Math.round(p.y));
                mouseMove(root, Math.round(p.x), Math.round(p.y), -1, Qt.LeftButton);
            };
            press(from);
            move(mid);
            move(to);
            compare(band.visible, data.band);
            root.mouseRelease(Math.round(to.x), Math.round(to.y));
            mouseRelease(root, Math.round(to.x), Math.round(to.y));
            verify(!band.visible);
            if (data.onMenu) {
                menu.close();
                tryVerify(function () { return !menu.visible; }, 5000);
                root.movable = true;
            }
            // Moves after the release draw nothing.
            var top = grid.mapToItem(null, 1, 1);
            root.mouseMove(Math.round(top.x), Math.round(top.y));
            for (var i = 0; i < 12; ++i) {
                var want = data.band ? i >= cols && i < 2 * cols : i === 0 && !data.onRow;
                compare(page.fileList.getCheckedByIndex(i), want, "cell " + i);
            }
            G.currentTab = 0;
        }
    }
}
