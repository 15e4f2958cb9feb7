import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/resourceLib/share"
import "qrc:/qml/js/global.js" as G

// The access-rights dialog and the user selection over the real library
// model and the fake server: entries read and sent, inheritance, removal,
// ticks across pages, names holding ",", a failed read, the organisation tree.
Item {
    id: top
    width: 1100
    height: 730

    EditRoot { id: shell; anchors.fill: parent }

    Component { id: shareComp; ShareDialog {} }

    TestCase {
        name: "AclDialogs"
        when: windowShown

        readonly property string updatePath: "/resourcemanagerservice/api/resource/updateAclContent"

        function users(n) {
            var out = [];
            for (var i = 0; i < n; ++i)
                out.push({"id": "u-" + i, "name": "用户" + i, "workNo": "W" + i});
            return out;
        }

        function init() {
            verify(Fixture.reset());
            findChild(shell, "record").toasts = [];
            G.aclNames = ["编辑", "查看", "删除"];
            G.aclNoteListModel = ["上传,下载", "下载", "删除"];
            G.aclActs = ["Editor", "Viewer"];
            verify(Fixture.setState({
                "acl": {"f-news": "o-1:总台,12,Viewer;", "r-0001": "u-7:王, 五,10,Viewer;"},
                "authUsers": users(25).concat([{"id": "u-7", "name": "王, 五"}]),
                "roles": [{"roleid": "r-1", "name": "编辑", "description": "编辑部"}],
                "groups": [{"id": "g-1", "name": "选举", "code": "XJ"}],
                "organizationTree": {"demo-tenant": {"children": [
                    {"id": "o-1", "name": "总台", "children": [
                        {"id": "o-2", "name": "新闻中心", "children": [{"id": "o-3", "name": "采访部"}]}]}]}},
                "application": {"appKey": "K1", "appSecret": "S1"}
            }));
            verify(Fixture.loadApplication());
        }

        function openShare(resId, folderId, isFolder) {
            var d = createTemporaryObject(shareComp, top);
            d.openDialog(resId, folderId, isFolder);
            tryCompare(d, "opened", true);
            return d;
        }

        function confirm(dialog) {
            var b = findChild(dialog.contentItem, "confirmButton");
            verify(b.enabled, "confirm enabled");
            mouseClick(b);
        }

        function sent() {
            var bodies = Fixture.bodies(updatePath);
            compare(bodies.length, 1);
            return bodies[0];
        }

        function test_inheritedOnly() {
            var d = openShare("r-0002", "f-news", false);
            compare(d.aclList, ["继承自父级的权限", "o-1:总台,12,Viewer"]);
            compare(d.indexOfInheritAcl, 0);
            confirm(d);
            var body = sent();
            compare(body.objectMark, 2);
            compare(body.resourceList[0].inheritAclFlag, 1);
            compare(body.resourceList[0].aclContent, "");
            compare(findChild(shell, "record").toasts, ["共享成功"]);
        }

        function test_untickedInheritance() {
            var d = openShare("r-0002", "f-news", true);
            mouseClick(d.inheritBox);
            compare(d.inheritBox.checked, false);
            compare(d.aclList, []);
            confirm(d);
            compare(sent().resourceList[0].inheritAclFlag, 0);
            compare(sent().objectMark, 0);
        }

        // The inherit flag is the box: ticked, the resource keeps inheriting
        // also from a folder without entries; the list shows the inherited
        // entries only while the box is ticked, also after principals joined.
        function test_inheritFlagFollowsTheBox_data() {
            return [
                {tag: "ticked, folder without entries", folder: "f-empty", untick: false, add: false, shown: [], flag: 1},
                {tag: "unticked, a user added", folder: "f-news", untick: true, add: true,
                 shown: ["u-0:用户0,10,Editor"], flag: 0},
                {tag: "ticked, a user added", folder: "f-news", untick: false, add: true,
                 shown: ["u-0:用户0,10,Editor", "继承自父级的权限", "o-1:总台,12,Viewer"], flag: 1}
            ];
        }
        function test_inheritFlagFollowsTheBox(data) {
            var d = openShare("r-0002", data.folder, false);
            if (data.untick)
                mouseClick(d.inheritBox);
            if (data.add) {
                var s = d.selectDialog;
                s.openDialog();
                tryCompare(s, "opened", true);
                s.currentIndex = 1;
                var row = findChild(s.panels[1], "principalRow0").item;
                compare(row.principal.id, "u-0");
                mouseClick(findChild(row, "rowBox"));
                confirm(s);
            }
            compare(d.aclList, data.shown);
            confirm(d);
            compare(sent().resourceList[0].inheritAclFlag, data.flag);
        }

        // A name holding "," keeps its type and group, on screen and when sent.
        function test_ownEntryWithCommaAndGroupChange() {
            var d = openShare("r-0001", "f-news", false);
            compare(d.aclList.length, 3);
            var row = findChild(d.list, "aclRow0");
            compare(row.principalName, "王, 五");
            var box = findChild(row, "groupBox");
            compare(box.currentIndex, 1);
            compare(G.aclUserIdList, ["u-7"]);
            box.currentIndex = 0;
            box.activated(0);
            compare(d.aclContentList, ["u-7:王, 五,10,Editor"]);
            confirm(d);
            compare(sent().resourceList[0].aclContent, "u-7,10,Editor;");
            compare(sent().wholeAcl, "王, 五[u-7]-编辑,");
        }

        function test_removeEntry() {
            var d = openShare("r-0001", "f-news", false);
            var box = findChild(findChild(d.list, "aclRow0"), "groupBox");
            box.currentIndex = 2;
            box.activated(2);
            compare(d.aclContentList, []);
            compare(d.aclList, ["继承自父级的权限", "o-1:总台,12,Viewer"]);
            confirm(d);
            compare(sent().resourceList[0].aclContent, "");
        }

        function test_failedReadKeepsConfirmDisabled() {
            verify(Fixture.addFault({"path": "/resourcemanagerservice/api/resource/getAclContent", "status": 500,
                                     "body": "{\"success\":false}", "count": 1}));
            var d = openShare("r-0001", "f-news", false);
            verify(d.readFailed);
            verify(!findChild(d.contentItem, "confirmButton").enabled);
            compare(findChild(d.contentItem, "listCaption").text, "访问权限读取失败，请稍后重试");
            d.close();
            compare(Fixture.bodies(updatePath).length, 0);
        }

        function test_tickSurvivesPages() {
            var d = openShare("r-0002", "f-news", false);
            var s = d.selectDialog;
            s.openDialog();
            tryCompare(s, "opened", true);
            s.currentIndex = 1;
            var panel = s.panels[1];
            compare(panel.navigation.itemCount, 26);
            panel.navigation.calcNewPage(2);
            compare(G.userData.currentPage, 1);
            var row = findChild(panel, "principalRow0").item;
            compare(row.principal.id, "u-10");
            mouseClick(findChild(row, "rowBox"));
            compare(G.checkedUserIdList, ["u-10"]);
            panel.navigation.calcNewPage(3);
            compare(findChild(panel, "principalRow0").item.principal.id, "u-20");
            panel.navigation.calcNewPage(2);
            row = findChild(panel, "principalRow0").item;
            verify(row.checked, "the tick survives");
            confirm(s);
            compare(d.aclContentList, ["u-10:用户10,10,Editor"]);
            compare(d.aclList, ["u-10:用户10,10,Editor", "继承自父级的权限", "o-1:总台,12,Viewer"]);
            // Ticked again: no second entry.
            s.openDialog();
            tryCompare(s, "opened", true);
            G.checkedUserIdList.push("u-10");
            G.checkedUserNameList.push("用户10");
            confirm(s);
            compare(d.aclContentList, ["u-10:用户10,10,Editor"]);
            // The signed list requests passed the server's check.
            verify(Fixture.requestCount("/authorizeservice/api/userList") >= 3);
            d.close();
        }

        function test_untickOwnEditorEntry() {
            verify(Fixture.setState({"acl": {"r-0003": "r-1:编辑,11,Editor;"}}));
            var d = openShare("r-0003", "f-empty", false);
            var s = d.selectDialog;
            s.openDialog();
            tryCompare(s, "opened", true);
            var row = findChild(s.panels[0], "principalRow0").item;
            verify(row.checked, "an own entry shows ticked");
            verify(s.panels[0].headerItem.checked, "every row of the page is ticked");
            mouseClick(findChild(row, "rowBox"));
            compare(G.removeRoleIdList, ["r-1"]);
            confirm(s);
            compare(d.aclContentList, []);
        }

        // An own unit unticked stays drawn unticked after a tab switch (which
        // rebuilds the tree) and at every depth, and "确定" removes exactly
        // the entries drawn unticked.
        function test_untickedUnitStaysUnticked_data() {
            return [{tag: "top unit", path: ["o-1"], id: "o-1", name: "总台"},
                    {tag: "second level", path: ["o-1", "o-2"], id: "o-2", name: "新闻中心"}];
        }
        function test_untickedUnitStaysUnticked(data) {
            verify(Fixture.setState({"acl": {"r-0003": data.id + ":" + data.name + ",12,Editor;"}}));
            var d = openShare("r-0003", "f-empty", false);
            var s = d.selectDialog;
            s.openDialog();
            tryCompare(s, "opened", true);
            s.currentIndex = 2;
            tryVerify(function () { return Fixture.organizationTree() !== null && Fixture.organizationTree() !== undefined; }, 10000);
            shell.setOrganizationTree(Fixture.organizationTree());
            var tree = s.panels[2].tree;
            // Every build makes a new root: the path is taken afresh.
            var unit = function () {
                var item = tree.itemAtPath([String(tree.rootItem.itemID)].concat(data.path));
                verify(item !== null, "the unit is in the tree");
                return item;
            };
            verify(unit().displayChecked, "an own unit is drawn ticked");
            tree.rowChecked([String(tree.rootItem.itemID)].concat(data.path), false);
            compare(G.removeOrgIdList, [data.id]);
            s.currentIndex = 0;
            s.currentIndex = 2;
            verify(!unit().displayChecked, "drawn as the user left it after the tab switch");
            s.currentIndex = 1;
            s.currentIndex = 2;
            verify(!unit().displayChecked, "and after a second switch");
            confirm(s);
            compare(d.aclContentList, []);
            confirm(d);
            compare(sent().resourceList[0].aclContent, "");
        }

        function test_organisationTree() {
            var d = openShare("r-0002", "f-news", false);
            var s = d.selectDialog;
            s.openDialog();
            tryCompare(s, "opened", true);
            s.currentIndex = 2;
            // The model hands the tree to the main window, which passes it on.
            tryVerify(function () { return Fixture.organizationTree() !== null && Fixture.organizationTree() !== undefined; }, 10000);
            shell.setOrganizationTree(Fixture.organizationTree());
            var tree = s.panels[2].tree;
            var top1 = tree.topLevelItem(0);
            compare(top1.itemID, "o-1");
            var mid = top1.findChildItemById("o-2");
            verify(mid.hasChild);
            compare(mid.childernCount(false), 0);
            tree.indicatorClicked([String(tree.rootItem.itemID), "o-1", "o-2"]);
            verify(mid.findChildItemById("o-3") !== null, "the third level joins on expansion");
            tree.rowChecked([String(tree.rootItem.itemID), "o-1", "o-2", "o-3"], true);
            compare(G.checkedOrgIdList, ["o-3"]);
            confirm(s);
            compare(d.aclContentList, ["o-3:采访部,12,Editor"]);
        }
    }
}
