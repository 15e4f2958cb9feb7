import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/comps"
import "qrc:/qml/resourceLib"
import "qrc:/qml/js/global.js" as G
import "qrc:/qml/js/library.js" as Lib

// The production library page over the real models and the fake server: its
// search box, breadcrumb, tool bar and footer, access rights, rows, row menu,
// drops and download folder (its listings and selection:
// tests/librarylistings/).
Item {
    width: 1280
    height: 800

    LibraryPageRoot { id: root; anchors.fill: parent }

    Component { id: fileNodeComp; FileNode { width: 900 } }
    Component { id: thumbNodeComp; ThumbNode {} }
    Component { id: dialogComp; SelectDownFolderDialog {} }
    Component { id: metricsComp; FontMetrics {} }

    LibraryPageCase {
        id: test
        name: "LibraryPages"
        host: root
        readonly property string pixel: "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=="
        readonly property string movePath: "/resourcemanagerservice/api/resource/move"

        function entries(n, domainType, extra) {
            var out = [];
            for (var i = 0; i < n; ++i) {
                var e = {"id": "e" + i, "folderId": "e" + i, "folderName": "层" + i, "originName": "层" + i,
                         "domainType": domainType, "domainId": "d", "canUpload": true};
                for (var k in extra || {})
                    e[k] = extra[k];
                out.push(e);
            }
            return out;
        }

        // --- search box -------------------------------------------------------
        function test_typingAndDeleting() {
            var before = searches().length;
            page.searchBox.typeCombo.currentIndex = 0;
            var input = page.toolBar.fullSearchInput;
            compare(input.objectName, "searchInput");
            input.text = "雪";
            input.text = "雪山";
            input.text = "雪";
            compare(searches().length, before, "typing alone sends nothing");
            input.text = "";
            waitSearches(before + 1);
            // The typed texts sent nothing that arrived with or before the empty one.
            compare(searches().length, before + 1, "typing alone sends nothing");
            verify(JSON.stringify(lastSearch()).indexOf("雪") < 0, "the empty text was searched");
        }

        function test_sortByMode_data() {
            return [
                {tag: "intention with text", keyword: false, text: "山", enabled: false, index: 5},
                {tag: "keyword with text", keyword: true, text: "山", enabled: true, index: 0},
                {tag: "intention without text", keyword: false, text: "", enabled: true, index: 0}
            ];
        }
        function test_sortByMode(data) {
            page.toolBar.useKeywordsSearch = data.keyword;
            page.toolBar.fullSearchInput.text = data.text;
            page.searchBox.toFullSearch();
            compare(page.toolBar.sortIndex, data.index);
            compare(page.toolBar.sortCombo.enabled, data.enabled);
            page.toolBar.fullSearchInput.text = "";
        }

        function test_typeCodes_data() {
            return [{tag: "其他", index: 5, code: 100}, {tag: "文件夹", index: 6, code: 7}, {tag: "全部", index: 0, code: -1},
                    {tag: "图片", index: 3, code: 3}];
        }
        function test_typeCodes(data) {
            page.searchBox.typeCombo.currentIndex = data.index;
            compare(page.toolBar.getResourceType(), data.code);
            page.searchBox.typeCombo.currentIndex = 0;
        }

        function test_searchModeButtons() {
            page.searchBox.updateEnv({"searchMode": 3, "useVectorSearch": true});
            verify(page.searchBox.showPicSearch && page.searchBox.showFaceSearch);
            verify(!page.searchBox.plainSearchShown);
            page.toolBar.fullSearchInput.text = "x";
            verify(page.searchBox.plainSearchShown);
            page.toolBar.fullSearchInput.text = "";
            verify(!page.searchBox.plainSearchShown);
            page.searchBox.updateEnv({"searchMode": 0});
            verify(page.searchBox.showPicSearch, "a later answer does not clear the switch");
        }

        function test_failedPictureSearch_data() {
            return [{tag: "face", face: true, toast: "人脸检索失败"}, {tag: "picture", face: false, toast: "图片检索失败"}];
        }
        function test_failedPictureSearch(data) {
            var before = searches().length;
            page.searchBox.isFaceSearch = data.face;
            page.searchBox.inLoading = true;
            page.searchBox.imageResourceSearchResult("");
            compare(record.toasts, [data.toast]);
            verify(!page.searchBox.inLoading);
            compare(page.toolBar.searchResourceIds, "");
            // A search that follows is the only one sent.
            page.searchBox.toFullSearch();
            waitSearches(before + 1);
            compare(searches().length, before + 1);
        }

        function test_emptyCropperAndSnapshot() {
            page.searchBox.cropped("");
            page.searchBox.cropped(undefined);
            verify(!page.searchBox.snapshotDone(""));
            compare(record.toasts, ["获取检索图片失败", "获取检索图片失败", "拍照后才能进行图片检索失哟"]);
            verify(!page.searchBox.inLoading);
        }

        function test_semanticPictureSearch() {
            G.useKnn = true;
            page.toolBar.useKeywordsSearch = false;
            page.searchBox.isFaceSearch = false;
            var before = searches().length;
            page.searchBox.cropped("data:image/png;base64," + test.pixel);
            verify(page.toolBar.useKeywordsSearch, "back to keyword mode");
            compare(page.toolBar.picSearchBase64, test.pixel);
            var intention = findChild(page.searchBox, "intentionMode");
            verify(!intention.enabled, "no intention search over a picture");
            verify(!page.toolBar.sortCombo.enabled);
            waitSearches(before + 1);
            page.searchBox.resetSearchBox();
            compare(page.toolBar.picSearchBase64, "");
            verify(intention.enabled, "the reset gives the intention search back");
            verify(page.toolBar.sortCombo.enabled);
        }

        function test_droppedPictureOpensCropper() {
            page.searchBox.cropper.webViewEnabled = false;
            page.searchBox.picturePopup.open();
            tryVerify(function () { return G.pictureSearchPopOpened; });
            var url = Fixture.fileUrl(Fixture.makeFolder("pics") + "/a%b#c.png");
            root.dragForPicSearch([url]);
            compare(String(page.searchBox.imageSearchFileUrl), String(url));
            verify(page.searchBox.cropper.opened);
            page.searchBox.cropper.close();
            page.searchBox.picturePopup.close();
            tryVerify(function () { return !G.pictureSearchPopOpened; });
        }

        // --- breadcrumb -------------------------------------------------------------
        function tabTexts() {
            var out = [];
            for (var i = 0; i < page.pathNav.tabs.length; ++i)
                out.push(page.pathNav.tabs[i].text);
            return out.join(" ");
        }
        function test_longBreadcrumb() {
            page.pathNav.refreshFolderPath(entries(13, 0));
            compare(tabTexts(), "层0 层1 层2 ... 层10 层11 层12");
            page.pathNav.clickTab(page.pathNav.tabs[3].index);
            compare(page.pathNav.entries.length, 4);
            compare(G.currentPathNavFolderId, "e3");
            compare(Fixture.navPath(), "abc\\层1\\层2\\层3");
        }
        function test_backTab_data() {
            return [{tag: "public, 2", type: 0, n: 2, shown: true}, {tag: "public, 1", type: 0, n: 1, shown: false},
                    {tag: "personal, 2", type: 2, n: 2, shown: false}, {tag: "personal, 3", type: 2, n: 3, shown: true}];
        }
        function test_backTab(data) {
            page.pathNav.refreshFolderPath(entries(data.n, data.type));
            compare(page.pathNav.showBack, data.shown);
        }
        function test_tabsNotClickable_data() {
            return [{tag: "domain 100", extra: {"domainType": 100}}, {tag: "domain 13", extra: {"domainType": 13}},
                    {tag: "project root", extra: {"domainId": "_GROUP_DOMAIN_"}}];
        }
        function test_tabsNotClickable(data) {
            var list = entries(4, 0);
            for (var k in data.extra)
                list[1][k] = data.extra[k];
            page.pathNav.refreshFolderPath(list);
            page.pathNav.clickTab(1);
            compare(page.pathNav.entries.length, 4);
            compare(G.currentPathNavFolderId, "e3");
        }
        function test_appendIgnoresSameFolder() {
            page.pathNav.refreshFolderPath(entries(2, 0));
            page.pathNav.appendFolderPath({"id": "e1", "folderName": "again"});
            compare(page.pathNav.entries.length, 2);
            page.pathNav.appendFolderPath({"id": "x", "folderName": "新的", "originName": "新的<b>"});
            compare(page.pathNav.entries.length, 3);
            compare(Fixture.navPath(), "abc\\层1\\新的<b>");
        }

        // --- tool bar and footer ------------------------------------------------------
        function test_buttonsByDomain_data() {
            return [{tag: "public", type: 0, folder: "f-news", shown: true},
                    {tag: "all", type: 3, folder: "_GLOBAL_DOMAIN_", shown: false},
                    {tag: "favourites", type: 17, folder: "x", shown: false},
                    {tag: "project root", type: 1, folder: "_GROUP_DOMAIN_", shown: false},
                    {tag: "shared", type: 14, folder: "x", shown: false}];
        }
        function test_buttonsByDomain(data) {
            page.toolBar.privilegeAnswered = false;
            page.toolBar.treeNodeClicked(data.type, data.folder, "d");
            compare(page.toolBar.newUpVisible, data.shown);
            compare(page.searchBoxShown, data.type < 13);
            page.toolBar.treeNodeClicked(0, "f-news", "d");
        }
        function test_privilegesDecide() {
            G.resourceAdmin = G.resourcesBasicOperation = G.resourcesOperater = G.resourcesOperaternorPlus = false;
            page.toolBar.treeNodeClicked(0, "f-news", "d");
            root.privilegeUpdateNotify();
            verify(!page.toolBar.newUpVisible);
            G.resourcesOperater = true;
            root.privilegeUpdateNotify();
            verify(page.toolBar.newUpVisible);
            G.resourcesOperater = false;
        }
        function test_sortSendsOrder_data() {
            return [{tag: "名称升序", index: 3, order: "NAME asc"}, {tag: "使用最多", index: 2, order: "DOWNLOADCOUNTS desc"}];
        }
        function test_sortSendsOrder(data) {
            var before = searches().length;
            page.toolBar.enableComboBoxSort(true, 0);
            page.toolBar.sortCombo.currentIndex = data.index;
            waitSearches(before + 1);
            compare(lastSearch().orderBy, data.order);
            page.toolBar.enableComboBoxSort(true, 0);
        }
        function test_newFolderRights() {
            // f-news: the server grants "new"; a refusal shows the notice and
            // opens nothing (no dialog is hosted here either way).
            G.selectedTreeModelJsonData = {"folderId": "f-news", "domainType": 0};
            verify(page.toolBar.mayCreateHere());
            compare(Fixture.requests("/resourcemanagerservice/api/resource/userCanOpearte").length, 1);
            verify(Fixture.addFault({"path": "/resourcemanagerservice/api/resource/userCanOpearte", "status": 500}));
            verify(!page.toolBar.mayCreateHere());
            // "新建" on a refusal opens no dialog.
            page.toolBar.requestCreateFolder();
            // A popup is visible as soon as it is asked to open; opened follows its transition.
            verify(!page.toolBar.newFolderDialog.visible);
            verify(!page.toolBar.newFolderDialog.opened);
            G.selectedTreeModelJsonData = {"folderId": "f-my-drafts", "domainType": 2};
            verify(page.toolBar.mayCreateHere(), "the personal space asks nothing");
            compare(Fixture.requests("/resourcemanagerservice/api/resource/userCanOpearte").length, 3);
        }
        function test_previousOnFirstPage() {
            page.fileList.refreshResourceFileList(false, {"currentPage": 1, "totalPage": 3, "totalCount": 60,
                                                          "resourceList": rows(20)});
            var before = searches().length;
            page.footer.goTo(page.footer.currentPage - 1);
            compare(page.footer.currentPage, 1);
            waitSearches(before + 1);
            compare(lastSearch().start, 0);
        }
        function test_pageFieldBounds() {
            page.footer.updatePageInfo(2, 12, 230);
            compare(page.footer.currentPage, 2);
            var field = page.footer.children[0].children[4];
            compare(field.objectName, "pageField");
            compare(field.maximumLength, 2);
            compare(field.validator.top, 12);
            compare(field.validator.bottom, 1);
            page.footer.goTo(40);
            compare(page.footer.currentPage, 12, "not above the total");
        }
        // An empty result is one empty page: "第 1 页 共1页", never "共0页".
        function test_emptyResultFooter() {
            page.fileList.refreshResourceFileList(false, {"currentPage": 1, "totalPage": 0, "totalCount": 0,
                                                          "resourceList": []});
            compare(findChild(page.footer, "totalPageText").text, "共1页");
            compare(findChild(page.footer, "pageField").text, "1");
            page.footer.updatePageInfo(1, 3, 42);
            compare(findChild(page.footer, "totalPageText").text, "共3页");
        }
        function test_failedListingEndsLoading() {
            verify(Fixture.addFault({"path": test.searchPath, "status": 500}));
            page.fileList.inLoading = true;
            var hidden = record.loadingHidden;
            page.toolBar.refresh(false, true);
            tryVerify(function () { return !page.fileList.inLoading; }, 10000);
            verify(record.loadingHidden > hidden);
        }
        function test_toolBarDownload() {
            showRows(rows(3));
            page.toolBar.downloadClicked(Fixture.downloadPath());
            compare(record.toasts, ["请至少选择一条资源！"]);
            page.fileList.checkAll(true);
            page.toolBar.downloadClicked(Fixture.downloadPath());
            compare(record.downCounts, [3]);
            compare(page.fileList.checkedCount, 0, "the rows are unchecked");
        }

        // The tool bar's download hands the rows on with its library's flag: a
        // clip is applied for at that library's download target.
        function test_toolBarDownloadLibraryFlag_data() {
            return [{tag: "production library", asset: false, target: "t-prod-1"},
                    {tag: "asset library", asset: true, target: "t-asset-1"}];
        }
        function test_toolBarDownloadLibraryFlag(data) {
            assetLoader.active = true;
            var p = data.asset ? assetLoader.item : page;
            verify(p !== null);
            BaseSlotsClass.bindPages(p.fileList, p.toolBar, p.pathNav, p.searchBox, data.asset);
            Fixture.setDownloadTargets("t-prod-1", "t-asset-1");
            var clip = rows(1, {"id": "r-0001", "isFavoritesRes": true, "resLength": 5000, "inpoint": 0,
                                "outpoint": 1000, "standardRate": 25, "standardScale": 1, "extName": "mp4",
                                "hiFileName": "r-0001_0.mp4", "lowFileName": "r-0001_1.mp4"});
            p.fileList.refreshResourceFileList(false, {"currentPage": 1, "totalPage": 1, "totalCount": 1,
                                                       "resourceList": clip});
            p.fileList.checkAll(true);
            p.toolBar.downloadClicked(Fixture.downloadPath());
            var path = "/downloadservice/downloadApplication/addDownloadApplication";
            tryVerify(function () { return Fixture.requests(path).length > 0; }, 10000);
            compare(Fixture.body(Fixture.requests(path)[0]).targetid, data.target);
            BaseSlotsClass.bindPages(page.fileList, page.toolBar, page.pathNav, page.searchBox, false);
            assetLoader.active = false;
        }

        // --- access rights -------------------------------------------------------------
        // The menus keep the entry out; the page's share() is what it would
        // call: the dialog opens only when the server grants "acl".
        function test_shareAsksTheAclRight_data() {
            return [
                {tag: "granted", denied: [], opened: true},
                {tag: "refused", denied: ["r-acl"], opened: false}
            ];
        }
        function test_shareAsksTheAclRight(data) {
            var operatePath = "/resourcemanagerservice/api/resource/userCanOpearte";
            var aclPath = "/resourcemanagerservice/api/resource/getAclContent";
            verify(Fixture.setServerState({"operationDenied": {"acl": data.denied}}));
            var dialog = page.fileList.shareDialog;
            verify(dialog, "the page holds a share dialog");
            page.fileList.share("r-acl", "f-news", false);
            var asked = Fixture.requests(operatePath);
            compare(asked.length, 1);
            compare(Fixture.body(asked[0]).operation, "acl");
            compare(Fixture.body(asked[0]).resourceIds, ["r-acl"]);
            // (The refusal's notice goes through the session object, which has
            // no main window here.)
            compare(dialog.visible, data.opened);
            compare(Fixture.requests(aclPath).length, data.opened ? 2 : 0, "the entries read");
            if (data.opened) {
                compare(dialog.resourceId, "r-acl");
                verify(!dialog.isFolderRes);
                dialog.close();
                tryVerify(function () { return !dialog.visible; }, 5000);
            }
            // The menus' access-rights callback goes the same way, for a folder row too.
            page.fileList.menuAction("设置访问权限", {"id": "r-acl", "folderId": "f-news", "type": 7});
            compare(Fixture.requests(operatePath).length, 2);
            compare(dialog.visible, data.opened);
            if (data.opened) {
                verify(dialog.isFolderRes);
                dialog.close();
                tryVerify(function () { return !dialog.visible; }, 5000);
            }
            root.movable = true;
        }

        // --- rows -------------------------------------------------------------------
        function test_folderRow() {
            var node = createTemporaryObject(fileNodeComp, root, {"resourceFile": {"id": "f", "type": 7, "name": "文件夹"},
                                                                 "control": page.fileList, "mIndex": 0});
            compare(node.sizeLine, "");
            showRows([{"id": "f", "type": 7, "name": "文件夹"}]);
            page.fileList.dragList = [];
            node.rowActions.press({"x": 5, "y": 5, "modifiers": 0});
            compare(page.fileList.dragList.length, 0, "no drag list");
            node.rowActions.move({"x": 80, "y": 60});
            compare(record.toasts, [], "no drag");
        }
        function test_nameWidthAndSize() {
            var node = createTemporaryObject(fileNodeComp, root, {"resourceFile": {"id": "a", "type": 0, "name": "aB 1中",
                                                                                  "fileSize": 1536}});
            compare(node.nameWidth, 8 + 9 + 10 + 6 + 13 + 30);
            compare(node.sizeLine, "资源大小:  1.50K");
        }
        // The longest row: a name with a score badge and all five facts. The
        // facts stand in two columns of at most three lines of 12 pixels, with
        // room between the lines; everything lies inside the row of 80, clear
        // of its edges, each line's glyphs inside its own box.
        function test_rowLinesFitTheRow() {
            var node = createTemporaryObject(fileNodeComp, root, {"resourceFile": {
                "id": "a", "type": 0, "name": "雪山航拍 Aerial 4K", "score": 0.87, "extName": "mp4",
                "fileSize": 123456789, "creatorName": "张伟", "created": "2024-01-01 10:00:00",
                "fullPathName": "公共空间/新闻素材/城市新闻"}});
            var name = findChild(node, "nameText");
            var grid = findChild(node, "factGrid");
            var facts = [];
            for (var i = 0; i < grid.children.length; ++i)
                if (grid.children[i].objectName === "factLine")
                    facts.push(grid.children[i]);
            compare(facts.length, 5);
            var lines = [name].concat(facts);
            var columns = {};
            for (var j = 0; j < lines.length; ++j) {
                var line = lines[j];
                verify(line.visible, "line " + j + " shown");
                verify(line.font.pixelSize >= 12, "line " + j + " is readable");
                var pos = line.mapToItem(node, 0, 0);
                var top = pos.y;
                var bottom = top + line.height;
                var metrics = createTemporaryObject(metricsComp, root, {"font": line.font});
                var ink = metrics.tightBoundingRect(line.text);
                var inkTop = top + line.baselineOffset + ink.y;
                var inkBottom = inkTop + ink.height;
                verify(inkTop >= top && inkBottom <= bottom,
                       "line " + j + " glyphs " + inkTop + ".." + inkBottom + " inside " + top + ".." + bottom);
                verify(top >= 4 && bottom <= node.height - 4,
                       "line " + j + " at " + top + ".." + bottom + " keeps clear of the row's edges");
                var key = j === 0 ? "name" : String(Math.round(pos.x));
                if (columns[key] !== undefined)
                    verify(inkTop >= columns[key] + 2, "line " + j + " stands clear of the line above it");
                columns[key] = inkBottom;
                if (j > 0)
                    verify(top >= name.mapToItem(node, 0, 0).y + name.height, "facts under the name");
            }
            compare(Object.keys(columns).length, 3, "the name and two columns of facts");
        }
        function test_banner_data() {
            return [{tag: "6", status: 6, domain: 0, type: 0, text: "低码提取中..."},
                    {tag: "2", status: 2, domain: 3, type: 0, text: "肖像提取中..."},
                    {tag: "5", status: 5, domain: 1, type: 3, text: "肖像提取失败!"},
                    {tag: "8", status: 8, domain: 2, type: 1, text: "低码提取失败!"},
                    {tag: "1", status: 1, domain: 0, type: 0, text: ""},
                    {tag: "folder", status: 6, domain: 0, type: 7, text: ""},
                    {tag: "domain 4", status: 6, domain: 4, type: 0, text: ""}];
        }
        function test_banner(data) {
            G.currentDomainType = data.domain;
            var node = createTemporaryObject(thumbNodeComp, root, {"resourceFile": {"id": "a", "type": data.type,
                                                                                   "status": data.status}});
            compare(node.banner ? node.banner.text : "", data.text);
        }
        // A cell's picture: the score's key frame before the row's icon, a
        // failed one falls back to the icon, then to the type icon.
        function test_cellPicture_data() {
            var good = Lib.fileIconDir + "res_downed.png";
            var missing = "http://stream.media.local/icon/none.jpg";
            return [
                {tag: "key frame", row: {"scoreIconUrl": good, "iconUrl": missing}, want: good},
                {tag: "key frame fails, icon", row: {"scoreIconUrl": missing, "iconUrl": good}, want: good},
                {tag: "icon fails", row: {"iconUrl": missing}, want: ""},
                {tag: "no picture", row: {}, want: ""}
            ];
        }
        function test_cellPicture(data) {
            var row = {"id": "p", "type": 3};
            for (var k in data.row)
                row[k] = data.row[k];
            var node = createTemporaryObject(thumbNodeComp, root, {"resourceFile": row});
            var picture = findChild(node, "thumbPicture");
            var want = data.want !== "" ? data.want : Lib.typeIconUrl(3, root.config.currentTheme);
            tryVerify(function () { return picture.status === Image.Ready && String(picture.source) === want; }, 10000,
                      "shows " + want + ", not " + picture.source);
        }
        function test_favouriteProgress() {
            var thumb = createTemporaryObject(thumbNodeComp, root, {"resourceFile": {"id": "fav-1", "linkResId": "r-9", "type": 0}});
            var row = createTemporaryObject(fileNodeComp, root, {"resourceFile": {"id": "fav-1", "linkResId": "r-9", "type": 0}});
            Fixture.emitDownloadStarted("r-9", "fav-1");
            verify(thumb.showProgress, "the cell matches its own id as favId");
            verify(row.showProgress, "the row matches its linkResId");
        }
        function test_finishedDownloadHidesOnlyItsRow() {
            var a = createTemporaryObject(thumbNodeComp, root, {"resourceFile": {"id": "ra", "type": 0}});
            var b = createTemporaryObject(thumbNodeComp, root, {"resourceFile": {"id": "rb", "type": 0}});
            Fixture.emitDownloadStarted("ra", "");
            Fixture.emitDownloadStarted("rb", "");
            Fixture.emitDownloadFinished("ra", "", true);
            verify(!a.showProgress);
            compare(a.downStatus, 2);
            verify(b.showProgress, "the other download still shows its progress");
            compare(b.downStatus, 1);
            Fixture.emitDownloadFinished("rb", "", false);
            compare(b.downStatus, 0);
        }
        function test_downloadMarkFromHandOff() {
            // A row downloaded through its mark takes the model's answer.
            showRows(rows(1, {"fileSize": 10}));
            var node = createTemporaryObject(fileNodeComp, root, {"resourceFile": page.fileList.resourceList[0],
                                                                 "control": page.fileList, "mIndex": 0});
            var handOff = page.fileList.downloadOne(node.resourceFile, node.rowActions, Fixture.downloadPath());
            compare(node.downStatus, page.fileList.markOf(handOff));
            compare(record.downCounts, [1]);
        }
        function test_thumbMarkLowerHalfDownloads() {
            // The drawn mark reaches below the cell's original mark area: a
            // click on its lower half downloads instead of selecting the cell.
            G.currentDomainType = 2;
            showRows(rows(1, {"fileSize": 10}));
            var node = createTemporaryObject(thumbNodeComp, root, {"resourceFile": page.fileList.resourceList[0],
                                                                  "control": page.fileList, "mIndex": 0});
            var mark = findChild(node, "downMark");
            verify(mark && mark.visible);
            var before = record.downCounts.length;
            var p = mark.mapToItem(node, mark.width / 2, mark.height - 3);
            mouseClick(node, p.x, p.y);
            compare(record.downCounts.length, before + 1, "the click on the mark started a download");
            verify(!page.fileList.getCheckedByIndex(0), "the cell was not selected");
        }

        // A press grabs the drag list's preview: cells in rows of four, list
        // rows under each other. The grab is saved where the drag reads it.
        function test_pressGrabsDragImage_data() {
            return [{"tag": "one cell", "thumb": true, "rows": 1, "checked": false, "width": 180, "height": 140},
                    {"tag": "six checked cells", "thumb": true, "rows": 6, "checked": true, "width": 720, "height": 280},
                    {"tag": "one list row", "thumb": false, "rows": 1, "checked": false, "width": 121, "height": 70},
                    {"tag": "three checked list rows", "thumb": false, "rows": 3, "checked": true, "width": 121, "height": 210}];
        }
        function test_pressGrabsDragImage(data) {
            page.fileList.switchShowView(data.thumb);
            showRows(rows(data.rows));
            if (data.checked)
                page.fileList.checkAll(true);
            var path = QresModel.getDragIconSavePath();
            verify(Fixture.writeText(path, ""), "the last drag image is gone");
            var node = createTemporaryObject(data.thumb ? thumbNodeComp : fileNodeComp, root,
                                             {"resourceFile": page.fileList.resourceList[0], "control": page.fileList,
                                              "mIndex": 0});
            mousePress(node, 60, 40);
            mouseRelease(node, 60, 40);
            compare(page.fileList.dragList.length, data.rows);
            tryVerify(function () { return page.fileList.dragGrab !== null; }, 10000, "the preview was grabbed");
            var saved = createTemporaryQmlObject("import QtQuick 2.15; Image { cache: false }", root);
            saved.source = Fixture.fileUrl(path);
            tryVerify(function () { return saved.status === Image.Ready; }, 10000, "the drag image was saved");
            compare(saved.sourceSize.width, data.width);
            compare(saved.sourceSize.height, data.height);
        }

        // A press and a first move of more than the drag distance on a cell
        // or row in the view is a drag out, not a scroll of the view (without
        // the drag right, the drag is refused with its toast).
        function test_pressAndMoveStartsDrag_data() {
            return [{"tag": "cell, straight down", "thumb": true, "dx": 0, "dy": 30},
                    {"tag": "cell, to the right", "thumb": true, "dx": 30, "dy": 0},
                    {"tag": "row, straight down", "thumb": false, "dx": 0, "dy": 30}];
        }
        function test_pressAndMoveStartsDrag(data) {
            page.fileList.switchShowView(data.thumb);
            showRows(rows(40));
            var view = findChild(page.fileList, data.thumb ? "thumbView" : "listView");
            var node = null;
            tryVerify(function () { node = view.itemAtIndex(1); return node !== null && node.height > 0; });
            mousePress(node, 60, 40);
            mouseMove(node, 60 + data.dx, 40 + data.dy, -1, Qt.LeftButton);
            mouseRelease(node, 60 + data.dx, 40 + data.dy);
            compare(record.toasts, ["您没有权限执行该操作"], "the drag was asked for");
            compare(view.contentY, 0, "the view did not scroll");
        }

        // --- row menu -----------------------------------------------------------------
        function texts(list) {
            var out = [];
            for (var i = 0; i < list.length; ++i)
                out.push(list[i].text + (list[i].enabled ? "" : "(off)"));
            return out.join(",");
        }
        function test_rowMenu_data() {
            var admin = {"resourceAdmin": true};
            var mover = {"resourceMove": true};
            return [
                {tag: "favourites", domain: 17, row: {"id": "a", "type": 0}, checked: [], priv: admin, rules: [],
                 want: "打开,刷新,下载,取消收藏"},
                {tag: "favourites, a folder checked", domain: 17, row: {"id": "a", "type": 0}, checked: [{"type": 7}],
                 priv: admin, rules: [], want: "打开,刷新,下载"},
                {tag: "personal", domain: 2, row: {"id": "a", "type": 3}, checked: [], priv: admin, rules: [],
                 want: "打开,分享,重命名,删除 ,刷新,下载,复制到...,移动到...,收藏"},
                {tag: "no rights outside all", domain: 0, row: {"id": "a", "type": 3}, checked: [], priv: {}, rules: [],
                 want: "打开,分享,重命名,刷新,收藏"},
                {tag: "all space downloads", domain: 3, row: {"id": "a", "type": 3}, checked: [], priv: {}, rules: [],
                 want: "打开,分享,重命名,刷新,下载,收藏"},
                {tag: "mover of own row", domain: 0, row: {"id": "a", "type": 3, "creatorId": "u-1001"}, checked: [],
                 priv: mover, rules: [], want: "打开,分享,重命名,刷新,复制到...,移动到...,收藏"},
                {tag: "mover, a checked row of another", domain: 0, row: {"id": "a", "type": 3, "creatorId": "u-1001"},
                 checked: [{"type": 3, "creatorId": "u-1001"}, {"type": 3, "creatorId": "u-2"}], priv: mover, rules: [],
                 want: "打开,分享(off),重命名,刷新,收藏"},
                {tag: "share off for folders", domain: 0, row: {"id": "a", "type": 7}, checked: [], priv: {}, rules: [],
                 want: "打开,分享(off),重命名,刷新,收藏"},
                {tag: "share off for type 2", domain: 0, row: {"id": "a", "type": 2}, checked: [], priv: {}, rules: [],
                 want: "打开,分享(off),重命名,刷新,收藏"},
                {tag: "linked row", domain: 0, row: {"id": "a", "type": 1, "hasResourceLink": true}, checked: [], priv: {},
                 rules: [], want: "打开,分享,重命名,刷新,取消收藏"},
                {tag: "video with rules", domain: 0, row: {"id": "a", "type": 0}, checked: [], priv: {},
                 rules: [{"rulecode": "R01"}], want: "打开,分享,重命名,刷新,收藏,提交审核"},
                {tag: "picture with rules", domain: 0, row: {"id": "a", "type": 3}, checked: [], priv: {},
                 rules: [{"rulecode": "R01"}], want: "打开,分享,重命名,刷新,收藏"}
            ];
        }
        function test_rowMenu(data) {
            compare(texts(Lib.rowMenuEntries(data.row, {"domainType": data.domain, "checkedRows": data.checked,
                                                        "censorRules": data.rules, "priv": data.priv,
                                                        "userId": "u-1001"})), data.want);
        }
        function test_menuOpensWithRules() {
            G.currentDomainType = 0;
            page.fileList.censorRules = [{"rulecode": "R01", "columncode": "C01", "columnname": "新闻联播"}];
            showRows(rows(1));
            var menu = page.fileList.rowMenu;
            compare(menu.objectName, "rightPopMenu");
            menu.openPopMenu(10, 10, page.fileList.resourceList[0]);
            verify(!root.movable);
            verify(menu.shows("提交审核"));
            compare(menu.censorMenu.count, 1);
            menu.close();
            page.fileList.censorRules = [];
            root.movable = true;
        }

        // --- drops --------------------------------------------------------------------
        // Only the client's own drag text carries ids; anything else is
        // refused before any request.
        function test_dropTexts_data() {
            return [
                {tag: "own text", text: "MOXResourceId=r1,r2", ids: "r1,r2"},
                {tag: "not downloaded", text: "notDown&MOXResourceId=r3", ids: "r3"},
                {tag: "blanks and empty ids", text: "MOXResourceId= r4 ,,", ids: "r4"},
                {tag: "no id", text: "MOXResourceId=", ids: ""},
                {tag: "another program's text", text: "url=http://elsewhere/?a=b", ids: ""},
                {tag: "prefix inside", text: "x MOXResourceId=r5", ids: ""},
                {tag: "empty", text: "", ids: ""}
            ];
        }
        function test_dropTexts(data) {
            compare(Lib.dropIds(data.text).join(","), data.ids);
        }
        function test_foreignDropSendsNothing() {
            var folder = {"id": "f-my-drafts", "type": 7, "domainType": 2};
            var shown = record.loadingShown;
            verify(!page.fileList.dropOnFolder(folder, "url=http://elsewhere/?a=b"));
            verify(!page.fileList.dropOnFolder(folder, "MOXResourceId="));
            compare(record.loadingShown, shown);
            compare(Fixture.requests(test.movePath).length, 0);
        }

        // A drop on a personal folder's cell, as its drop area hands it over:
        // the server records a move of exactly the dropped ids into that
        // folder, and the list is read again. A foreign text is refused; the
        // own drop after it shows that it sent nothing.
        function test_dropOnFolderMoves_data() {
            return [
                {tag: "own text", text: "MOXResourceId=r-0001,r-0002", moved: ["r-0001", "r-0002"]},
                {tag: "not downloaded", text: "notDown&MOXResourceId=r-0003", moved: ["r-0003"]},
                {tag: "another program's text", text: "name=r-0004&MOXResourceId=r-0005", moved: []}
            ];
        }
        function test_dropOnFolderMoves(data) {
            var folder = {"id": "f-my-drafts", "type": 7, "domainType": 2, "name": "草稿", "domainId": "u-1001"};
            showRows([folder]);
            var node = createTemporaryObject(thumbNodeComp, root, {"resourceFile": folder, "control": page.fileList,
                                                                  "mIndex": 0});
            verify(node.rowActions.acceptsDrops);
            var searchesBefore = searches().length;
            var accepted = 0;
            var drop = function (text) {
                return {"hasText": true, "text": text, "acceptProposedAction": function () { accepted += 1; }};
            };
            node.rowActions.dragEntered(drop(data.text));
            node.rowActions.dropped(drop(data.text));
            compare(accepted, data.moved.length > 0 ? 1 : 0);
            var want = data.moved;
            if (want.length === 0) {
                node.rowActions.dragEntered(drop("MOXResourceId=r-0006"));
                node.rowActions.dropped(drop("MOXResourceId=r-0006"));
                want = ["r-0006"];
            }
            tryVerify(function () { return Fixture.requests(test.movePath).length > 0; }, 10000);
            var moves = Fixture.requests(test.movePath);
            compare(moves.length, 1);
            var body = Fixture.body(moves[0]);
            compare(body.folderId, "f-my-drafts");
            compare(JSON.stringify(body.resourceList), JSON.stringify(want));
            compare(body.syncMode, 1);
            // The model reads the list again once the server has moved them.
            tryVerify(function () { return searches().length > searchesBefore; }, 10000, "the list is read again");
        }

        // The import dialog's folder chooser asks for a folder below the node it
        // has selected; the tool bar's own "新建" takes the library's folder.
        function test_createFolderBelowChosenNode() {
            var dialog = page.toolBar.newFolderDialog;
            page.toolBar.requestCreateFolder("newFolder", "f-chosen");
            tryVerify(function () { return dialog.opened; }, 5000);
            compare(dialog.parentFolderId, "f-chosen");
            compare(dialog.renameMode, false);
            dialog.close();
            tryVerify(function () { return !dialog.visible; }, 5000);
        }

        // The model encodes each id itself: the page hands them over as they are,
        // so an id with a blank reaches the server once, not encoded twice.
        function test_deleteSendsIdsAsTheyAre() {
            var before = Fixture.requests("/resourcemanagerservice/api/resource").length;
            page.fileList.confirmed("delete", [{"id": "r a"}, {"id": "r-2"}]);
            var all = Fixture.requests("/resourcemanagerservice/api/resource");
            compare(all.length, before + 1);
            var ids = [];
            var items = all[all.length - 1].queryItems;
            for (var i = 0; i < items.length; ++i)
                if (items[i][0] === "id")
                    ids.push(items[i][1]);
            compare(ids.join(","), "r a,r-2");
        }

        // --- download folder ------------------------------------------------------------
        function test_downloadFolder_data() {
            return [
                {tag: "/usr/share", path: "/usr/share", toast: "不允许选择系统目录！"},
                {tag: "/home/u/../../usr", path: "/home/u/../../usr", toast: "不允许选择系统目录！"},
                {tag: "/usrx (not a system folder, missing)", path: "/usrx", toast: "您没有权限在此目录写入！"},
                {tag: "a missing folder", path: "/nonexistent-quelme/x", toast: "您没有权限在此目录写入！"},
                {tag: "percent and hash", make: "下载 50%#1?", toast: ""}
            ];
        }
        function test_downloadFolder(data) {
            var dialog = createTemporaryObject(dialogComp, root);
            dialog.openDialog(function () {}, null);
            var path = data.make ? Fixture.makeFolder(data.make) : data.path;
            var ok = dialog.choose(Fixture.fileUrl(path));
            compare(ok, data.toast === "");
            compare(record.toasts, data.toast === "" ? [] : [data.toast]);
            if (ok)
                compare(dialog.path, path);
            dialog.finish();
        }
        function test_defaultDownloadFolder() {
            var dialog = createTemporaryObject(dialogComp, root);
            var got = [];
            dialog.openDialog(function (p, d) { got.push(p + "|" + d); }, "data");
            compare(dialog.path, Fixture.downloadPath());
            var chosen = Fixture.makeFolder("新默认");
            verify(dialog.choose(Fixture.fileUrl(chosen)));
            dialog.setDefault = true;
            dialog.confirmChoice();
            compare(got, [chosen + "|data"]);
            dialog.openDialog(function () {}, null);
            compare(dialog.path, chosen, "the default shown at the next opening");
            verify(!dialog.setDefault, "the box starts unticked");
            dialog.finish();
            // Back to the fixture's folder for the other tests.
            dialog.openDialog(function () {}, null);
            verify(dialog.choose(Fixture.fileUrl(Fixture.downloadPath())));
            dialog.setDefault = true;
            dialog.confirmChoice();
        }
    }
}
