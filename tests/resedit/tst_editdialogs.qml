import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/resourceLib"
import "qrc:/qml/resourceLib/movecopy"

// The new-folder and rename dialog, the move and copy targets, the
// favourites picker and the share-link dialogs over the real library model
// and the fake server.
Item {
    id: top
    width: 1100
    height: 730

    EditRoot { id: shell; anchors.fill: parent }

    Component { id: toolBarComp; ToolBarStandIn {} }
    Component { id: newFolderComp; NewFolderDialog {} }
    Component { id: moveCopyComp; MoveCopyToDialog {} }
    Component { id: assertMoveComp; AssertMoveDialog {} }
    Component { id: favouriteComp; SelectFavoriteFolderDialog {} }
    Component { id: shareComp; ShareResLinkDialog {} }
    Component { id: shareSuccessComp; ShareResLinkSuccessDialog {} }

    TestCase {
        name: "EditDialogs"
        when: windowShown

        readonly property string api: "/resourcemanagerservice/api"

        function init() {
            verify(Fixture.reset());
            findChild(shell, "record").toasts = [];
        }

        // A stand-in offers only what the real component offers, so no test
        // passes on a name the product lacks (the tool bar's
        // refreshPubRootOrGroup once did).
        function test_standInsOfferOnlyRealMembers() {
            compare(Fixture.standInMismatches(), []);
        }

        function button(dialog, name) {
            var b = findChild(dialog.contentItem, name);
            verify(b !== null, name);
            return b;
        }

        function confirm(dialog) {
            var b = button(dialog, "confirmButton");
            verify(b.enabled, "confirm enabled");
            mouseClick(b);
        }

        function folderNames(parentId) {
            var names = [];
            var folders = Fixture.state().folders;
            for (var i = 0; i < folders.length; ++i) {
                if (folders[i].parentId === parentId)
                    names.push(folders[i].name);
            }
            return names;
        }

        // Typed into the focused field: keys for ASCII, inserted otherwise
        // (the test's key events carry no other characters).
        function typeText(text, field) {
            for (var i = 0; i < text.length; ++i) {
                var c = text.charAt(i);
                if (c.charCodeAt(0) < 128)
                    keyClick(c);
                else
                    field.insert(field.cursorPosition, c);
            }
        }

        // --- new folder and rename -------------------------------------------------------

        function test_newFolder_data() {
            return [
                {tag: "created", name: "采访", fault: null, closes: true, error: ""},
                {tag: "name taken", name: "城市新闻", fault: null, closes: false, error: "同名的文件夹已存在"},
                {tag: "time-out", name: "慢", fault: {"hang": true}, closes: false, error: ""}
            ];
        }

        function test_newFolder(data) {
            if (data.fault) {
                var f = data.fault;
                f.path = api + "/resource/container";
                verify(Fixture.addFault(f));
                Fixture.setTimeoutCap(500);
            }
            var bar = createTemporaryObject(toolBarComp, top);
            var d = createTemporaryObject(newFolderComp, top, {"toolBar": bar});
            d.openNewFolderDialog("f-news");
            tryCompare(d, "opened", true);
            compare(d.title, "新建文件夹");
            verify(!button(d, "confirmButton").enabled, "nothing to confirm yet");
            typeText(data.name, findChild(d.contentItem, "nameInput"));
            compare(d.text, data.name);
            confirm(d);
            verify(!button(d, "confirmButton").enabled, "one save at a time");
            tryVerify(function () { return Fixture.requestCount(api + "/resource/container") === 1; }, 10000);
            if (data.closes) {
                tryCompare(d, "opened", false, 10000);
                compare(findChild(bar, "record").calls, ["refresh"]);
                verify(folderNames("f-news").indexOf(data.name) >= 0);
                return;
            }
            tryCompare(d, "busy", false, 10000);
            if (data.error !== "") {
                tryCompare(d, "errorShown", true, 10000);
                compare(d.errorText, data.error);
                verify(button(d, "confirmButton").enabled, "may try again");
            } else {
                // No verdict for this dialog's folder: it waits for an edit.
                compare(d.errorShown, false);
                verify(!button(d, "confirmButton").enabled);
                keyClick("1");
                verify(button(d, "confirmButton").enabled);
            }
            verify(d.opened);
            compare(findChild(bar, "record").calls, []);
        }

        function test_rename_data() {
            return [
                {tag: "folder", id: "f-news-intl", type: 7, fault: null, calls: ["refresh", "refreshPubRootOrGroup:0,_PUBLIC_DOMAIN_"]},
                {tag: "file", id: "r-0001", type: 0, fault: null, calls: ["toolBar.refresh:false,true"]},
                {tag: "file that fails", id: "r-none", type: 0, fault: null, calls: ["showToast:资源不存在"]},
                {tag: "file timed out", id: "r-0001", type: 0, fault: {"hang": true, "method": "PUT"}, calls: ["showToast:网络超时"]}
            ];
        }

        function test_rename(data) {
            if (data.fault) {
                var f = data.fault;
                f.path = api + "/resource";
                verify(Fixture.addFault(f));
                Fixture.setTimeoutCap(500);
            }
            var bar = createTemporaryObject(toolBarComp, top);
            var d = createTemporaryObject(newFolderComp, top, {"toolBar": bar});
            d.openRenameResDialog(data.id, "旧名", data.type, 0, "_PUBLIC_DOMAIN_");
            tryCompare(d, "opened", true);
            compare(d.title, "重命名");
            compare(d.text, "旧名");
            keyClick(Qt.Key_End);
            typeText("2", findChild(d.contentItem, "nameInput"));
            confirm(d);
            if (data.type === 7) {
                // A folder closes on the server's answer.
                verify(d.opened);
                tryCompare(d, "opened", false, 10000);
                compare(findChild(bar, "record").calls, data.calls);
                return;
            }
            // A file closes at once; the model reports the outcome.
            compare(d.opened, false);
            tryVerify(function () { return Fixture.calls().length >= data.calls.length; }, 10000);
            compare(Fixture.calls(), data.calls);
            compare(findChild(bar, "record").calls, []);
        }

        function test_nameLimit() {
            var d = createTemporaryObject(newFolderComp, top);
            d.openNewFolderDialog("f-news");
            tryCompare(d, "opened", true);
            typeText("abcdefghijklmnopqrstuvw", findChild(d.contentItem, "nameInput"));
            compare(d.text, "abcdefghijklmnopqrstuv", "the 23rd character is refused");
            d.close();
        }

        // --- move and copy -------------------------------------------------------------

        function rootPath(tab) {
            return [String(tab.tree.rootItem.itemID), tab.rootId];
        }

        function clickItem(tab, path) {
            tab.tree.rowClicked(path);
            compare(tab.selectFolderId, path[path.length - 1]);
        }

        function openMoveCopy(assetLib, move) {
            var d = createTemporaryObject(moveCopyComp, top);
            var model = Fixture.model;
            d.nodePersonListInit = model.loadResTreeByParentId(2, "u-1001");
            d.nodeGroupListInit = model.loadResTreeByParentId(1, "_GROUP_DOMAIN_");
            d.nodePubListInit = model.loadResTreeByParentId(0, "_PUBLIC_DOMAIN_");
            d.nodeAssertListInit = assetLib ? model.loadResTreeByParentId(0, "LIBRARY_PUBLIC_DOMAIN_") : [];
            d.openDialog(assetLib, move, [{"id": "r-0001", "name": "甲"}, {"id": "r-0002", "name": "乙"}]);
            tryCompare(d, "opened", true);
            return d;
        }

        function test_targets_data() {
            return [
                {tag: "move, no folder", move: true, tab: -1, toast: "请选择要移动到的目录"},
                {tag: "copy, no folder", move: false, tab: -1, toast: "请选择要复制到的目录"},
                {tag: "move, project root", move: true, tab: 1, toast: "不能移动到项目根目录,请重新选择"},
                {tag: "copy, project root", move: false, tab: 1, toast: "不能复制到项目根目录,请重新选择"},
                {tag: "move, personal root", move: true, tab: 0, toast: ""},
                {tag: "copy, public root", move: false, tab: 2, toast: ""},
                {tag: "move, asset root", move: true, tab: 3, toast: ""}
            ];
        }

        function test_targets(data) {
            var d = openMoveCopy(true, data.move);
            compare(d.title, data.move ? "移动到..." : "复制到...");
            var path = api + (data.move ? "/resource/move" : "/resource/copy");
            if (data.tab >= 0) {
                d.currentIndex = data.tab;
                clickItem(d.tabs[data.tab], rootPath(d.tabs[data.tab]));
            }
            confirm(d);
            if (data.toast !== "") {
                compare(findChild(shell, "record").toasts, [data.toast]);
                verify(d.opened);
                compare(Fixture.requestCount(path), 0);
                return;
            }
            compare(d.opened, false);
            tryVerify(function () { return Fixture.requestCount(path) === 1; }, 10000);
            var body = Fixture.bodies(path)[0];
            compare(body.folderId, d.tabs[data.tab].rootId);
            if (data.move) {
                compare(body.resourceList, ["r-0001", "r-0002"]);
                compare(body.resourceInfoList.length, 2);
            } else {
                compare(body.saveStyle, 1);
                compare(body.resourceList[1].id, "r-0002");
            }
        }

        function test_reopenKeepsTheSelection() {
            var d = openMoveCopy(false, true);
            var tab = d.tabs[0];
            clickItem(tab, rootPath(tab).concat(["f-my-footage"]));
            d.close();
            d.openDialog(false, true, [{"id": "r-0003"}]);
            tryCompare(d, "opened", true);
            confirm(d);
            tryVerify(function () { return Fixture.requestCount(api + "/resource/move") === 1; }, 10000);
            compare(Fixture.bodies(api + "/resource/move")[0].folderId, "f-my-footage");
        }

        function test_productionLibraryHasNoAssetTab() {
            var d = openMoveCopy(false, false);
            var b = findChild(d.contentItem, "assetTabButton");
            compare(b.text, "");
            compare(b.enabled, false);
            var d2 = openMoveCopy(true, false);
            compare(findChild(d2.contentItem, "assetTabButton").text, "资产");
        }

        function test_searchInEveryTab() {
            var d = openMoveCopy(true, true);
            for (var i = 0; i < 4; ++i) {
                var tab = d.tabs[i];
                tab.initTree();
                var field = findChild(tab, "searchField");
                field.text = "没有这个目录";
                verify(tab.noData, "tab " + i);
                compare(findChild(tab, "noData").text, "暂无数据");
                field.text = "";
                verify(!tab.noData);
                var root = tab.tree.topLevelItem(0);
                compare(root.itemID, tab.rootId);
                compare(root.childernCount(false), tab.nodeList.length, "tab " + i + " rebuilt");
            }
        }

        function test_expandedChildrenAreSearched() {
            var d = openMoveCopy(false, true);
            d.currentIndex = 2;
            var tab = d.tabs[2];
            findChild(tab, "searchField").text = "城市";
            verify(tab.noData, "not loaded yet");
            findChild(tab, "searchField").text = "";
            tab.tree.indicatorClicked(rootPath(tab).concat(["f-news"]));
            var news = tab.tree.topLevelItem(0).findChildItemById("f-news");
            compare(news.childernCount(false), 2);
            verify(news.isExpanded());
            findChild(tab, "searchField").text = "城市";
            verify(!tab.noData);
            var found = tab.tree.topLevelItem(0).findChildItemById("f-news");
            verify(found.findChildItemById("f-news-city") !== null);
            compare(tab.tree.topLevelItem(0).displayText, "公共根目录");
        }

        function test_assetMoveHasNoProjectRootCheck() {
            var d = createTemporaryObject(assertMoveComp, top);
            d.nodeAssertListInit = Fixture.model.loadResTreeByParentId(0, "LIBRARY_PUBLIC_DOMAIN_");
            d.openDialog([{"id": "r-0001"}]);
            tryCompare(d, "opened", true);
            confirm(d);
            compare(findChild(shell, "record").toasts, ["请选择要移动到的目录"]);
            clickItem(d.tab, rootPath(d.tab).concat(["a-archive"]));
            confirm(d);
            tryVerify(function () { return Fixture.requestCount(api + "/resource/move") === 1; }, 10000);
            compare(Fixture.bodies(api + "/resource/move")[0].folderId, "a-archive");
            compare(d.opened, false);
        }

        // --- favourites and share links ---------------------------------------------------

        function test_favouriteRootWithoutAPick() {
            var bar = createTemporaryObject(toolBarComp, top);
            var d = createTemporaryObject(favouriteComp, top, {"toolBar": bar});
            d.openDialog("r-0005");
            tryCompare(d, "opened", true);
            var fav = d.tree.topLevelItem(0);
            compare(fav.itemID, "u-1001_MY_FAVORITE");
            compare(fav.displayText, "收藏");
            verify(fav.findChildItemById("fav-1") !== null);
            confirm(d);
            compare(d.opened, false);
            var body = Fixture.bodies(api + "/user/folder/resourceLink")[0];
            compare(body.folderId, "u-1001_MY_FAVORITE");
            compare(body.resourceLinkList, [{"resourceId": "r-0005"}]);
            compare(findChild(bar, "record").calls, ["refresh"]);
            compare(findChild(shell, "record").toasts, ["收藏成功"]);
        }

        function test_favouritePicked() {
            var d = createTemporaryObject(favouriteComp, top, {"toolBar": createTemporaryObject(toolBarComp, top)});
            d.openDialog("r-0006");
            tryCompare(d, "opened", true);
            d.tree.rowClicked([String(d.tree.rootItem.itemID), "u-1001_MY_FAVORITE", "fav-2"]);
            confirm(d);
            compare(Fixture.bodies(api + "/user/folder/resourceLink")[0].folderId, "fav-2");
        }

        function test_shareLink_data() {
            return [
                {tag: "forever", id: "r-0001", forever: true, days: "7", expire: 0, line: "有效期  ：永久"},
                {tag: "custom 30", id: "r-0002", forever: false, days: "30", expire: 30, line: "有效期  ：30天"},
                {tag: "fails", id: "r-none", forever: false, days: "7", expire: 7, line: ""}
            ];
        }

        function test_shareLink(data) {
            var success = createTemporaryObject(shareSuccessComp, top);
            var d = createTemporaryObject(shareComp, top, {"successDialog": success});
            d.openDialog({"id": data.id, "name": "a  b"});
            tryCompare(d, "opened", true);
            if (data.forever)
                d.foreverChoice.checked = true;
            d.daysField.text = data.days;
            d.renditionBox.currentIndex = 1;
            confirm(d);
            compare(d.opened, false);
            var path = api + "/resource/shareFile/addShareFile/demo-tenant/u-1001/" + data.id;
            var body = Fixture.bodies(path)[0];
            compare(body.resourceName, "a b");
            compare(body.expireValue, data.expire);
            compare(body.fileType, 1);
            compare(body.userName, "u-1001");
            if (data.line === "") {
                compare(findChild(shell, "record").toasts, ["创建分享链接失败"]);
                compare(success.opened, false);
                return;
            }
            tryCompare(success, "opened", true);
            compare(success.lines[0].indexOf("链接地址：" + Fixture.serverBase() + "/share/"), 0);
            compare(success.lines[1], "文件名称：a  b");
            compare(success.lines[2], data.line);
            compare(success.lines[3], "文件类型：高码");
            Fixture.setClipboardText("");
            confirm(success);
            compare(success.opened, false);
            compare(Fixture.clipboardText(), success.url);
            compare(findChild(shell, "record").toasts, []);
        }
    }
}
