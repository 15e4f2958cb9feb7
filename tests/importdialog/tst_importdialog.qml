import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/js/global.js" as G
import "qrc:/qml/js/util.js" as Util

// The import dialog inside the real shell document, with the real upload
// manager on a real task database, the real library and tree models, and the
// fake server behind them (Fixture).
//
// The cases share one shell (making it takes seconds under the sanitizers):
// before each case the dialog is closed, no toast shows, the production
// library's tab is on show and the shared state the dialog reads is set.
Item {
    id: top
    width: 200
    height: 100

    SignalSpy { id: countSpy; signalName: "taskCountNotice" }
    SignalSpy { id: checkedSpy; signalName: "notifyCheckedUpFile" }

    TestCase {
        id: tc
        name: "ImportDialog"
        when: windowShown

        property var win: null
        property var dialog: null

        readonly property var publicNews: ({"folderId": "f-news", "folderName": "news", "domainType": 0,
                                            "canUpload": true, "path": "\\公共空间\\news"})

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

        function texts(item, out) {
            if (!item)
                return out;
            if (item.text !== undefined && typeof item.text === "string" && item.text !== "")
                out.push(item.text);
            var kids = item.data || item.children || [];
            for (var i = 0; i < kids.length; ++i)
                texts(kids[i], out);
            return out;
        }

        // Texts of the toasts on show.
        function toasts() {
            var manager = find(win.contentItem, "toastManager");
            var out = [];
            for (var i = 0; i < manager.toasts.length; ++i)
                out = out.concat(texts(manager.toasts[i].contentItem, []));
            return out;
        }

        // The server's folders: personal, public, project and asset-library
        // roots, the library's own folder f-news among the public ones.
        function serverFolders(withProjects) {
            function f(id, name, parent, type, domain) {
                return {"id": id, "name": name, "parentId": parent, "domainType": type, "domainId": domain,
                        "groupType": type === 1 ? 1 : 0, "groupId": type === 1 ? "g-1" : "",
                        "created": "2026-01-01 09:00:00", "userCanOperate": true};
            }
            var list = [f("p-1", "我的素材", "u1", 2, "u1"),
                        f("f-a", "新闻", "_PUBLIC_DOMAIN_", 0, "_PUBLIC_DOMAIN_"),
                        f("f-a1", "早间", "f-a", 0, "_PUBLIC_DOMAIN_"),
                        f("f-b", "专题", "_PUBLIC_DOMAIN_", 0, "_PUBLIC_DOMAIN_"),
                        f("f-news", "news", "_PUBLIC_DOMAIN_", 0, "_PUBLIC_DOMAIN_"),
                        f("l-1", "资产甲", "LIBRARY_PUBLIC_DOMAIN_", 4, "LIBRARY_PUBLIC_DOMAIN_")];
            if (withProjects)
                list.push(f("g-1", "项目一", "_GROUP_DOMAIN_", 1, "g-1"), f("g-11", "素材", "g-1", 1, "g-1"));
            return list;
        }

        readonly property string spacePath: "/storagemanagerservice/api/storage/space/"

        function init() {
            verify(Fixture.reset());
            verify(Fixture.setState({"folders": serverFolders(true),
                                     "folderSpace": {"public/f-a1": [{"usedSpace": 1073741824,
                                                                      "totalSpace": 4294967296}],
                                                     "public/f-news": [{"usedSpace": 3221225472,
                                                                        "totalSpace": 8589934592}],
                                                     "public/_PUBLIC_DOMAIN_": [{"usedSpace": 2147483648,
                                                                                 "totalSpace": 8589934592}]},
                                     "fileTypes": ["log", "noext"]}));
            Util.clearUploadImportFileList();
            Util.FileTypeToClassTagCategoryTemplateMap = {};
            G.scpInList = [{"id": "scp-a", "name": "快速入库", "fileNameRule": 1},
                           {"id": "scp-b", "name": "精编入库", "fileNameRule": 2}];
            G.scpInId = "";
            G.fileNameRule = "";
            G.combBoxResTypeNames = ["视音频", "音频", "图片", "文档", "其他"];
            G.combBoxResTypes = [0, 1, 3, 4, 100];
            G.securityMode = 0;
            G.userSecurityName = undefined;
            G.selectedTreeModelJsonData = publicNews;
            G.currentFolderPathJson = [{"id": "_PUBLIC_DOMAIN_", "folderName": "公共空间"},
                                       {"id": "f-news", "folderName": "news"}];
            G.selectedTreeModelJsonDataForAssetLib = {"folderId": "LIBRARY_PUBLIC_DOMAIN_", "domainType": 0,
                                                      "canUpload": true, "path": "公共空间"};
            G.currentFolderPathJsonForAssetLib = [{"id": "LIBRARY_PUBLIC_DOMAIN_", "folderName": "公共空间"}];
            var manager = find(win.contentItem, "toastManager");
            while (manager.toasts.length > 0)
                manager.release(manager.toasts[0]);
            find(win.contentItem, "launcherHeaderObjName").activeTab = "生产库";
            win.show("init");
            countSpy.clear();
            checkedSpy.clear();
        }

        function cleanup() {
            if (dialog.selectFolderDialog.opened)
                dialog.selectFolderDialog.close();
            if (dialog.opened)
                dialog.cancel();
            tryVerify(function () { return !dialog.visible && !dialog.selectFolderDialog.visible; }, 5000,
                      "the dialogs closed");
            win.visible = false;
        }

        function initTestCase() {
            win = Qt.createComponent("qrc:/qml/main.qml").createObject(null);
            verify(win, "main.qml");
            dialog = G.importFileDialog;
            verify(dialog, "the header's import dialog");
            countSpy.target = win;
            checkedSpy.target = win;
        }

        function cleanupTestCase() {
            win.destroy();
            win = null;
            dialog = null;
            // One pass of the event loop: the window's deferred deletion runs
            // before the fixture's objects go.
            wait(1);
        }

        // Files of a few bytes in a new folder below the media folder.
        function files(dir, names) {
            var folder = Fixture.makeFiles(dir, names);
            verify(folder !== "");
            return names.map(function (n) { return Fixture.fileUrl(folder + "/" + n); });
        }

        function openWith(dir, names, asset) {
            dialog.openImportFileDialog(files(dir, names), -5, asset === true);
            tryVerify(function () { return dialog.opened; }, 5000);
        }

        function shownNames() {
            return Util.getUploadImportFileList().map(function (i) { return i.fileName; });
        }

        function submitAndStore() {
            dialog.submitUploadTask();
            tryVerify(function () { return Fixture.rowCount() > 0; }, 10000, "the first page is stored");
            Fixture.flushWaitingPages();
        }

        // --- submission ------------------------------------------------------------
        function test_submission() {
            var names = [];
            for (var i = 0; i < 60; ++i)
                names.push("p" + (i < 10 ? "0" : "") + i + ".png");
            openWith("sixty", names);
            compare(Util.getUploadImortTaskCount(), 60);
            compare(dialog.fileListPanel.listView.count, 60);
            dialog.submitUploadTask();
            verify(!dialog.opened);
            tryVerify(function () { return Fixture.rowCount() === 25; }, 10000, "the first page at once");
            var pages = Fixture.waitingPages();
            compare(pages.length, 2);
            compare(pages.map(function (p) { return p.uploadTaskList.length; }), [25, 10]);
            compare(pages.map(function (p) { return p.totalSubmitCount; }), [60, 60]);
            compare(pages[1].uploadTaskList[9].fileName, "p59.png");
            compare(pages[0].targetFolderId, "f-news");
            compare(pages[0].scpInId, "scp-a");
            compare(Fixture.totalToUpload(), 60);
            compare(countSpy.count, 1);
            compare(countSpy.signalArguments[0][0], 60);
            compare(toasts().filter(function (t) { return t.indexOf("提交了") === 0; }),
                    ["提交了60条上传任务,可以到任务页签下查看"]);
            compare(Util.getUploadImortTaskCount(), 0);
            compare(Fixture.flushWaitingPages(), 0);
            compare(Fixture.rowCount(), 60);
            tryVerify(function () { return Fixture.rowCount("DESTFILEPATH <> ''") === 60; }, 15000,
                      "every row appointed");
            verify(Fixture.appointments() >= 3);
            var first = Fixture.row("p00.png");
            compare(first.TARGETFOLDERID, "f-news");
            compare(first.RESOURCENAME, "p00");
            compare(first.SCPINID, "scp-a");
            compare(Number(first.FILENAMERULE), 1);
        }

        // An import whose rows the task database refuses, all of them (its
        // disk is full) or one (refused for itself): the user hears the
        // refusal, and of the submission only what was stored.
        function test_refusedImportTellsWhatWasStored_data() {
            return [{"tag": "every row refused", "refused": "all", "lost": 3},
                    {"tag": "rows from the refused one on lost", "refused": "r1.png", "lost": 2}];
        }

        function test_refusedImportTellsWhatWasStored(data) {
            openWith("refused-" + data.lost, ["r0.png", "r1.png", "r2.png"]);
            if (data.refused === "all")
                verify(Fixture.refuseWrites());
            else
                verify(Fixture.exec("create trigger refuse_one before insert on TSK_UPLOAD when new.FILENAME='"
                                    + data.refused + "' begin select raise(abort, 'refused'); end"));
            dialog.submitUploadTask();
            var refusal = "导入的【" + data.lost + "】个文件未能存入任务数据库,不会上传,请稍后重新导入这些文件";
            tryVerify(function () { return Fixture.managerToasts().indexOf(refusal) >= 0; }, 10000,
                      "the refusal told");
            tryVerify(function () { return Util.getUploadImortTaskCount() === 0; }, 5000, "the list handed over");
            Fixture.takeWrites();
            if (data.refused !== "all")
                verify(Fixture.exec("drop trigger refuse_one"));
            var stored = Fixture.rowCount();
            compare(stored, 3 - data.lost);
            var told = toasts().filter(function (t) { return t.indexOf("提交了") === 0; });
            if (stored === 0) {
                compare(told, []);
                compare(countSpy.count, 0);
            } else {
                compare(told, ["提交了" + stored + "条上传任务,可以到任务页签下查看"]);
                compare(countSpy.count, 1);
                compare(countSpy.signalArguments[0][0], stored);
            }
        }

        // A separated video with its audio tracks and text file, submitted.
        function test_separatedGroupStored() {
            openWith("sep", ["clipV0.mp4", "clipA1.wav", "clipA2.wav", "clip.txt"]);
            compare(shownNames(), ["clipV0.mp4"]);
            submitAndStore();
            compare(Fixture.rowCount(), 4);
            var video = Fixture.row("clipV0.mp4");
            var a1 = Fixture.row("clipA1.wav");
            var text = Fixture.row("clip.txt");
            compare(a1.PARENTID, video.ID);
            compare(a1.RESOURCEID, video.RESOURCEID);
            compare(a1.RESOURCENAME, "clip");
            compare(Number(a1.TYPE), 1);
            compare(Number(a1.ISVASEPARATE), 1);
            compare(text.PARENTID, video.ID);
            compare(Number(text.TYPE), 100);
            compare(countSpy.signalArguments[0][0], 2);
        }

        // --- checks ----------------------------------------------------------------
        function test_checks_data() {
            return [
                {tag: "empty list", names: [], toast: "提交上传文件为空"},
                {tag: "security level", names: ["a.png", "b-机密.png"], level: "机密",
                 toast: "文件密级与当前用户密级不符，无法上传文件"},
                {tag: "empty resource name", names: ["a.png", "noext"], toast: "资源名称不能为空"},
                {tag: "no target", names: ["a.png"], folder: {"folderId": "", "canUpload": true, "path": ""},
                 toast: "请选择目标文件夹"},
                {tag: "project root", names: ["a.png"],
                 folder: {"folderId": "_GROUP_DOMAIN_", "domainType": 1, "canUpload": true, "path": "项目空间"},
                 toast: "不能上传到群里根目录下"},
                {tag: "no upload right", names: ["a.png"],
                 folder: {"folderId": "f-ro", "domainType": 0, "canUpload": false, "path": "公共空间\\ro"},
                 toast: "不能上传到该目录下"},
                // Two faults at once: the earlier check speaks.
                {tag: "empty list before the security level", names: [], level: "机密", toast: "提交上传文件为空"},
                {tag: "security level before an empty name", names: ["noext"], level: "机密",
                 toast: "文件密级与当前用户密级不符，无法上传文件"},
                {tag: "empty name before no target", names: ["noext"],
                 folder: {"folderId": "", "canUpload": true, "path": ""}, toast: "资源名称不能为空"},
                {tag: "project root before no upload right", names: ["a.png"],
                 folder: {"folderId": "_GROUP_DOMAIN_", "domainType": 1, "canUpload": false, "path": "项目空间"},
                 toast: "不能上传到群里根目录下"}
            ];
        }

        function test_checks(data) {
            if (data.level) {
                G.securityMode = 1;
                G.userSecurityName = data.level;
            }
            if (data.folder)
                G.selectedTreeModelJsonData = data.folder;
            if (data.names.length > 0) {
                openWith("checks-" + data.tag.length, data.names);
            } else {
                dialog.openImportFileDialog([], -5, false);
                tryVerify(function () { return dialog.opened; }, 5000);
            }
            var before = shownNames();
            dialog.submitUploadTask();
            compare(toasts()[toasts().length - 1], data.toast);
            verify(dialog.opened);
            verify(dialog.submitEnabled);
            compare(shownNames(), before);
            compare(countSpy.count, 0);
            // Nothing waits for the submit loop, and a run of it stores nothing.
            compare(Fixture.waitingPages().length, 0);
            compare(Fixture.flushWaitingPages(), 0);
            compare(Fixture.rowCount(), 0);
        }

        // --- target ----------------------------------------------------------------
        // The last case takes the folder as the library tree holds it: its
        // record has no domain id, so the project comes from the tree model.
        function test_libraryTarget_data() {
            return [
                {tag: "public folder", asset: false, folder: publicNews, type: 0, domainId: ""},
                {tag: "asset library", asset: true,
                 folder: {"folderId": "a-1", "domainType": 0, "canUpload": true, "path": "公共空间\\a1"},
                 type: 4, domainId: ""},
                {tag: "project folder with its domain", asset: false,
                 folder: {"folderId": "g-2", "domainType": 1, "domainId": "dom-9", "canUpload": true,
                          "path": "项目空间\\g2"}, type: 1, domainId: "dom-9"},
                {tag: "project folder from the library tree", asset: false, tree: "g-11", project: "g-1", type: 1,
                 domainId: "g-1"}
            ];
        }

        function test_libraryTarget(data) {
            var folder = data.folder;
            if (data.tree) {
                Fixture.loadLibraryTree();
                tryVerify(function () { return Fixture.libraryTreeHolds(data.project); }, 10000, "the projects loaded");
                Fixture.expandLibraryFolder(data.project);
                tryVerify(function () { return Fixture.libraryTreeHolds(data.tree); }, 10000, "the project's folders");
                folder = Fixture.libraryRecord(data.tree);
                compare(folder.domainId, undefined);
            }
            if (data.asset)
                G.selectedTreeModelJsonDataForAssetLib = folder;
            else
                G.selectedTreeModelJsonData = folder;
            openWith("target-" + data.type, ["t.png"], data.asset);
            compare(dialog.targetFolderId, folder.folderId);
            compare(dialog.targetDomainType, data.type);
            compare(dialog.uploadPath, folder.path);
            submitAndStore();
            var row = Fixture.row("t.png");
            compare(row.TARGETFOLDERID, folder.folderId);
            compare(Number(row.DOMAINTYPE), data.type);
            compare(row.DOMAINID || "", data.domainId);
        }

        function topNames(tree) {
            var out = [];
            for (var i = 0; tree.topLevelItem(i); ++i)
                out.push(tree.topLevelItem(i).text() + "|" + tree.topLevelItem(i).itemID + "|"
                         + tree.topLevelItem(i).type);
            return out;
        }

        function test_chooserRoots_data() {
            return [
                {tag: "with project folders", asset: false, projects: true,
                 roots: ["个人空间|u1|2", "公共空间|_PUBLIC_DOMAIN_|0", "项目空间|_GROUP_DOMAIN_|1"]},
                {tag: "project root without folders", asset: false, projects: false,
                 roots: ["个人空间|u1|2", "公共空间|_PUBLIC_DOMAIN_|0"]},
                {tag: "asset library", asset: true, projects: true, roots: ["公共空间|LIBRARY_PUBLIC_DOMAIN_|0"]}
            ];
        }

        // The space requests sent for a folder of the given kind.
        function spaceAsked(kind, folderId) {
            return Fixture.requestPaths(spacePath + kind + "/" + folderId).filter(function (p) {
                return p === spacePath + kind + "/" + folderId || p.indexOf(spacePath + kind + "/" + folderId + "/") === 0;
            }).length;
        }

        function test_chooserRoots(data) {
            verify(Fixture.setState({"folders": serverFolders(data.projects)}));
            openWith("roots", ["r.png"], data.asset);
            var chooser = dialog.selectFolderDialog;
            dialog.folderLine.openFolderChooser();
            verify(chooser.opened);
            compare(topNames(chooser.tree), data.roots);
            // The first level takes its root's type. Without a saved choice
            // the library's breadcrumb is opened again: news below the public
            // root, with its space; the asset library's breadcrumb is its root.
            var first = chooser.tree.topLevelItem(data.asset ? 0 : 1);
            compare(Number(first.childItem(0).type), 0);
            verify(first.isExpanded());
            if (data.asset) {
                compare(chooser.tree.currentItem, first);
                compare(chooser.spaceAskedFor, "");
            } else {
                compare(chooser.tree.currentItem.itemID, "f-news");
                tryCompare(chooser, "spaceText", "已使用:3.00G 可用:8.00G", 10000);
                compare(spaceAsked("public", "f-news"), 1);
            }
        }

        // The last choice opens again; space, refresh, new folder, the project root.
        function test_chooserRestoreAndActions() {
            Fixture.setSettings(JSON.stringify({"selectFolderTreeIds": ["_PUBLIC_DOMAIN_", "f-a", "f-a1"],
                                                "downloadPath": "/keep"}));
            openWith("restore", ["r.png"]);
            var chooser = dialog.selectFolderDialog;
            dialog.folderLine.openFolderChooser();
            var tree = chooser.tree;
            compare(tree.currentItem.itemID, "f-a1");
            verify(tree.currentItem.parent().isExpanded());
            tryCompare(chooser, "spaceText", "已使用:1.00G 可用:4.00G", 10000);
            compare(spaceAsked("public", "f-a1"), 1);

            // A node asked once is not asked again; another node is.
            chooser.select(tree.currentItem);
            var fa = tree.currentItem.parent();
            chooser.select(fa);
            tryVerify(function () { return spaceAsked("public", "f-a") === 1; }, 10000, "the space of f-a asked");
            compare(spaceAsked("public", "f-a1"), 1);
            // A folder without a storage entry shows no space.
            tryCompare(chooser, "spaceText", "", 10000);

            // "刷新" reloads the selected node's children from the server.
            compare(fa.childernCount(false), 1);
            var folders = serverFolders(true);
            folders.push({"id": "f-a2", "name": "晚间", "parentId": "f-a", "domainType": 0,
                          "domainId": "_PUBLIC_DOMAIN_"});
            verify(Fixture.setState({"folders": folders}));
            find(chooser.contentItem, "folderRefreshButton").clicked();
            compare(fa.childernCount(false), 2);

            // "新建" opens the library tool bar's new-folder dialog for the
            // selected node; the folder the server makes shows in the chooser.
            var bar = G.panToolsBarCombId;
            verify(bar && bar.newFolderDialog, "the production library's tool bar");
            find(chooser.contentItem, "folderCreateButton").clicked();
            var newFolder = bar.newFolderDialog;
            verify(newFolder.opened);
            compare(newFolder.parentFolderId, "f-a");
            find(newFolder.contentItem, "nameInput").text = "午间";
            find(newFolder.contentItem, "confirmButton").clicked();
            tryVerify(function () { return fa.childernCount(false) === 3; }, 10000, "the new folder listed");
            var created = Fixture.requestBodies("/resourcemanagerservice/api/resource/container");
            compare(created.length, 1);
            compare(created[0].containerList[0].parentId, "f-a");
            compare(created[0].containerList[0].name, "午间");
            verify(!newFolder.opened);
            verify(chooser.opened);

            // The project root is refused; a folder below a project is taken
            // with the project's domain.
            var projects = tree.topLevelItem(2);
            chooser.select(projects);
            find(chooser.contentItem, "folderConfirmButton").clicked();
            compare(toasts()[toasts().length - 1], "不能上传到该目录下,请重新选择");
            verify(chooser.opened);
            chooser.expand(projects);
            var project = projects.childItem(0);
            chooser.expand(project);
            chooser.select(project.childItem(0));
            find(chooser.contentItem, "folderConfirmButton").clicked();
            verify(!chooser.opened);
            compare(dialog.targetFolderId, "g-11");
            compare(dialog.targetDomainType, 1);
            compare(dialog.targetDomainId, "g-1");
            compare(dialog.uploadPath, "项目空间\\项目一\\素材");
            verify(dialog.inSelectFolder);
            compare(dialog.folderLine.pathText.text, "项目空间\\项目一\\素材");
            var saved = JSON.parse(Fixture.settings());
            compare(saved.selectFolderTreeIds, ["_GROUP_DOMAIN_", "g-1", "g-11"]);
            compare(saved.lastFolderId, "g-11");
            compare(saved.lastFolderName, "项目空间\\项目一\\素材");
            compare(saved.downloadPath, "/keep");
            // Chosen in the chooser, the project is the chooser's: the tree
            // model (which does not hold g-11 here) would answer g-11 itself.
            submitAndStore();
            compare(Fixture.row("r.png").DOMAINID, "g-1");
        }

        // A personal folder chosen before opens again under the personal
        // root; personal folders have no space to show.
        function test_chooserRestoresPersonalFolder() {
            Fixture.setSettings(JSON.stringify({"selectFolderTreeIds": ["u1", "p-1"]}));
            openWith("personal", ["r.png"]);
            dialog.folderLine.openFolderChooser();
            var chooser = dialog.selectFolderDialog;
            compare(chooser.tree.currentItem.itemID, "p-1");
            chooser.select(chooser.tree.topLevelItem(1));
            tryCompare(chooser, "spaceText", "已使用:2.00G 可用:8.00G", 10000);
            chooser.select(chooser.tree.topLevelItem(0).childItem(0));
            compare(chooser.spaceText, "");
            compare(Fixture.requestPaths(spacePath).filter(function (p) { return p.indexOf("p-1") >= 0; }).length, 0);
        }

        // The target line names a folder the same way whether it comes from
        // the library's tree or from the chooser (which opens at it).
        function test_targetPath_data() {
            return [
                {tag: "personal folder", expand: ["u1"], id: "p-1", path: "个人空间\\我的素材"},
                {tag: "public folder", expand: ["f-a"], id: "f-a1", path: "公共空间\\新闻\\早间"},
                {tag: "project folder", expand: ["g-1"], id: "g-11", path: "项目空间\\项目一\\素材"}
            ];
        }

        function test_targetPath(data) {
            verify(Fixture.bindLibraryPathBar(win));
            Fixture.loadLibraryTree();
            tryVerify(function () { return Fixture.libraryTreeHolds("g-1"); }, 10000, "the tree loaded");
            for (var i = 0; i < data.expand.length; ++i) {
                // The public and project lists come back in either order.
                tryVerify(function () { return Fixture.libraryTreeHolds(data.expand[i]); }, 10000, "the parent loaded");
                Fixture.expandLibraryFolder(data.expand[i]);
                tryVerify(function () { return Fixture.libraryTreeHolds(data.id); }, 10000, "the folder loaded");
            }
            Fixture.clickLibraryFolder(data.id);
            tryVerify(function () { return G.selectedTreeModelJsonData.folderId === data.id; }, 10000,
                      "the library's folder selected");
            openWith("path", ["p.png"]);
            compare(dialog.targetFolderId, data.id);
            compare(dialog.folderLine.pathText.text, data.path);
            dialog.folderLine.openFolderChooser();
            var chooser = dialog.selectFolderDialog;
            compare(chooser.tree.currentItem.itemID, data.id);
            find(chooser.contentItem, "folderConfirmButton").clicked();
            verify(!chooser.opened);
            compare(dialog.folderLine.pathText.text, data.path);
            compare(dialog.uploadPath, data.path);
        }

        // --- catalogue -------------------------------------------------------------
        function item(name) {
            var list = Util.uploadImportFileList;
            for (var i = 0; i < list.length; ++i) {
                if (list[i].fileName === name)
                    return list[i];
            }
            return null;
        }

        function check(name, on) { dialog.fileListPanel.setItemChecked(item(name).id, on); }

        function uncheckAll() { dialog.fileListPanel.checkAll(false); }

        function test_resourceName() {
            openWith("names", ["a.png", "b.png", "c.png"]);
            var field = dialog.catlogPanel.topPanel.resourceName.field;
            compare(field.text, "a");
            dialog.fileListPanel.checkAll(true);
            compare(checkedSpy.signalArguments[checkedSpy.count - 1][0], "");
            compare(checkedSpy.signalArguments[checkedSpy.count - 1][2].length, 3);
            compare(field.text, "");
            uncheckAll();
            check("a.png", true);
            compare(field.text, "a");
            verify(field.enabled);
            check("b.png", true);
            check("c.png", true);
            compare(field.text, "保持原有");
            verify(!field.enabled);
            check("c.png", false);
            check("b.png", false);
            compare(field.text, "a");
            check("b.png", true);
            item("b.png").resourceName = "a";
            check("c.png", false);
            compare(field.text, "a");
            verify(field.enabled);
            field.forceActiveFocus();
            field.selectAll();
            keyClick(Qt.Key_Delete);
            compare(item("a.png").resourceName, "a");
            keyClick(Qt.Key_X);
            compare(item("a.png").resourceName, "x");
            compare(item("a.png").metadata["正题名"], "x");
            compare(item("b.png").resourceName, "x");
            compare(item("c.png").resourceName, "c");
        }

        function test_contentClass() {
            openWith("classes", ["a.png", "b.mp4"]);
            var row = dialog.catlogPanel.topPanel.classify;
            compare(row.combo.displayText, "图片");
            check("b.mp4", true);
            compare(row.combo.displayText, "保持原有");
            verify(!row.combo.enabled);
            dialog.fileListPanel.checkAll(true);
            compare(row.combo.displayText, "请选择");
            compare(row.combo.currentIndex, -1);
            row.choose(3);
            compare(item("a.png").typeName, "文档");
            compare(item("a.png").type, 4);
            compare(item("b.mp4").type, 4);
            compare(item("a.png").ccid, "图片");
            check("a.png", false);
            check("a.png", true);
            verify(row.combo.enabled);
            compare(row.combo.currentIndex, 3);
        }

        function tagRow(index) {
            var repeater = dialog.catlogPanel.tagRows;
            return repeater.itemAt(index);
        }

        function addTag(row, text) {
            var input = find(row, "tagInput");
            input.text = text;
            row.commitInput();
        }

        function groupTags(name, key) {
            var groups = item(name).tags;
            for (var i = 0; i < groups.length; ++i) {
                if (groups[i].key === key)
                    return groups[i].tags;
            }
            return null;
        }

        function test_tags() {
            Fixture.setClassTags({
                "图片": [{"category": "person", "key": "person", "name": "人物", "tags": []},
                         {"category": "place", "key": "place", "name": "地点", "tags": []}],
                "文档": [{"category": "person", "key": "person", "name": "人物", "tags": []}]
            });
            openWith("tags", ["a.png", "b.png", "d.log"]);
            // One lookup per class; every item has its own copy.
            compare(Fixture.calls().filter(function (c) { return c.indexOf("loadClassTagCategory") === 0; }),
                    ["loadClassTagCategory(图片)", "loadClassTagCategory(文档)"]);
            verify(item("a.png").tags !== item("b.png").tags);
            compare(item("d.log").tags.length, 1);

            // Three checked: the groups of the item with the fewest.
            check("b.png", true);
            check("d.log", true);
            compare(dialog.catlogPanel.tagRows.count, 1);
            addTag(tagRow(0), "张三");
            compare(groupTags("a.png", "person"), ["张三"]);
            compare(groupTags("b.png", "person"), ["张三"]);
            compare(groupTags("d.log", "person"), ["张三"]);

            // Two pictures: the place group; the document has none and is skipped.
            check("d.log", false);
            compare(dialog.catlogPanel.tagRows.count, 2);
            addTag(tagRow(1), "北京");
            compare(groupTags("a.png", "place"), ["北京"]);
            compare(groupTags("b.png", "place"), ["北京"]);
            compare(item("d.log").tags.length, 1);
            tagRow(0).updateAt(0, "李四");
            compare(groupTags("a.png", "person"), ["李四"]);
            compare(groupTags("b.png", "person"), ["李四"]);
            compare(groupTags("d.log", "person"), ["张三"]);

            // Shown are the tags all carry; a removal takes the tag itself
            // from each item, wherever the item holds it.
            groupTags("a.png", "person").unshift("王五");
            check("a.png", false);
            check("a.png", true);
            compare(tagRow(0).tagCount, 1);
            tagRow(0).removeAt(0);
            compare(groupTags("a.png", "person"), ["王五"]);
            compare(groupTags("b.png", "person"), []);
        }

        // A class whose categories come without values: a user clicks into a
        // row, types and presses Enter, and every checked item gets the tag.
        function test_tagTypedIntoEmptyCategory() {
            Fixture.setClassTags({"图片": [{"category": "tagPerson", "key": "tagPerson", "name": "人物", "tags": []}]});
            openWith("typed", ["a.png", "b.png"]);
            check("b.png", true);
            var row = tagRow(0);
            verify(row);
            var box = find(row, "tagInputBox");
            verify(box.visible && box.width > 0);
            // Keys go to the active window: the shell's, as for a user.
            win.requestActivate();
            tryVerify(function () { return win.active; }, 5000, "the shell window active");
            // The tag area takes its height from the rows once they are laid
            // out (at the next frame): click once the box shows in it.
            var area = find(dialog.catlogPanel, "tagArea");
            verify(area);
            tryVerify(function () { return box.mapToItem(area, 0, 0).y + box.height <= area.height; }, 5000,
                      "the input box shows in the tag area");
            mouseClick(box);
            tryVerify(function () { return find(row, "tagInput").activeFocus; }, 5000, "the click focuses the input");
            keyClick(Qt.Key_L);
            keyClick(Qt.Key_I);
            keyClick(Qt.Key_Return);
            compare(groupTags("a.png", "tagPerson"), ["li"]);
            compare(groupTags("b.png", "tagPerson"), ["li"]);
        }

        function test_description() {
            openWith("desc", ["a.png", "b.png"]);
            check("b.png", true);
            var field = dialog.catlogPanel.description;
            field.text = "x";
            compare(item("a.png").metadata["描述"], "");
            field.text = "现场";
            compare(item("a.png").metadata["描述"], "现场");
            compare(item("b.png").metadata["描述"], "现场");
            uncheckAll();
            compare(field.text, "");
            compare(item("a.png").metadata["描述"], "现场");
            check("a.png", true);
            compare(field.text, "现场");
        }

        function test_ingestRule() {
            Fixture.setSettings(JSON.stringify({"lastScpInIndex": 1}));
            openWith("scp", ["a.png"]);
            var combo = dialog.catlogPanel.topPanel.scpIn.combo;
            compare(combo.currentIndex, 1);
            compare(G.scpInId, "scp-b");
            verify(Fixture.calls().indexOf("loadScpInList(0)") >= 0, "a fresh list is asked");
            dialog.selectScpIn(0);
            compare(JSON.parse(Fixture.settings()).lastScpInIndex, 0);
            compare(G.scpInId, "scp-a");
            submitAndStore();
            compare(Fixture.row("a.png").SCPINID, "scp-a");
        }

        // --- list ------------------------------------------------------------------
        function test_removeAndCancel() {
            openWith("remove", ["clipV0.mp4", "clipA1.wav", "clip.txt", "other.png"]);
            compare(shownNames(), ["clipV0.mp4", "other.png"]);
            verify(!win.movable);
            dialog.fileListPanel.removeChecked();
            compare(Util.uploadImportFileList.map(function (i) { return i.fileName; }), ["other.png"]);
            compare(dialog.fileListPanel.listView.count, 1);
            compare(dialog.catlogPanel.checkedIds, []);
            // Files added while open are appended.
            dialog.openImportFileDialog(files("remove2", ["more.png"]), 180, false);
            compare(shownNames(), ["other.png", "more.png"]);
            find(dialog.contentItem, "importCancelButton").clicked();
            verify(!dialog.opened);
            verify(win.movable);
            compare(Util.getUploadImortTaskCount(), 0);
        }

        // A folder URL decodes to its own folder, whatever its name holds.
        // A folder URL decodes to its own folder, whatever its name holds.
        // The target keeps the folder's name unless the server already holds
        // one of that name there (a second import of the same folder).
        function test_folderImport_data() {
            return [
                {tag: "plain", dir: "plainfolder", root: "plainfolder"},
                {tag: "percent, hash, spaces, Chinese", dir: "100% 素材 #1", root: "100% 素材 #1"},
                {tag: "encoded-looking name", dir: "a%20b", root: "a%20b"},
                {tag: "second import of one folder", dir: "again", taken: true, root: "again(1)"}
            ];
        }

        function test_folderImport(data) {
            var folder = Fixture.makeFiles(data.dir, ["own.png", "sub/inner.mp4"]);
            Fixture.makeFiles("100%25 素材 %231", ["decoy.png"]);
            Fixture.makeFiles("a b", ["decoy.png"]);
            if (data.taken) {
                var folders = serverFolders(true);
                folders.push({"id": "f-again", "name": data.dir, "parentId": "f-news", "domainType": 0,
                              "domainId": "_PUBLIC_DOMAIN_"});
                verify(Fixture.setState({"folders": folders}));
            }
            dialog.importFolderInAllFilesTo(Fixture.fileUrl(folder), -5, false);
            tryVerify(function () { return dialog.opened; }, 5000);
            compare(shownNames().sort(), ["inner.mp4", "own.png"]);
            compare(dialog.importFolderDir, folder);
            submitAndStore();
            var asked = Fixture.requestBodies("/resourcemanagerservice/api/resource/container/addSameResourceToNewName");
            compare(asked.length, 1);
            compare(asked[0].containerList[0].parentId, "f-news");
            compare(asked[0].containerList[0].name, data.dir);
            compare(Fixture.row("own.png").RELATIVEFOLDER, data.root);
            compare(Fixture.row("inner.mp4").RELATIVEFOLDER, data.root + "\\sub");
            compare(dialog.importFolderDir, "");
        }

        // What the walk leaves out is named to the user; a link is never
        // followed, to a file outside the folder least of all.
        function test_folderImportTellsWhatWasLeftOut() {
            var folder = Fixture.makeFiles("leftout", ["clip.mp4", "README", "sub/take.mov"]);
            verify(Fixture.makeLink("/etc/hostname", folder + "/outside.txt"));
            verify(Fixture.makeLink(folder + "/sub", folder + "/again"));
            dialog.importFolderInAllFilesTo(Fixture.fileUrl(folder), -5, false);
            tryVerify(function () { return dialog.opened; }, 5000);
            compare(shownNames().sort(), ["clip.mp4", "take.mov"]);
            compare(Fixture.managerToasts(),
                    ["以下内容未导入：无后缀名的文件1个（README）；链接2个（again、outside.txt）"]);
        }

        function test_folderImportRefusesOtherUrls() {
            dialog.importFolderInAllFilesTo("http://example.invalid/x", -5, false);
            verify(!dialog.opened);
            compare(toasts()[toasts().length - 1], "无法导入该文件夹");
            compare(Util.getUploadImortTaskCount(), 0);
        }

        // A file name is shown as it is, never as markup.
        function test_namesArePlainText() {
            openWith("markup", ["<img src=x>.png"]);
            var list = dialog.fileListPanel.listView;
            tryVerify(function () { return list.itemAtIndex(0) !== null; }, 5000);
            var node = list.itemAtIndex(0);
            compare(node.nameText.textFormat, Text.PlainText);
            compare(node.nameText.text, "<img src=x>.png");
            compare(dialog.catlogPanel.topPanel.resourceName.field.text, "<img src=x>");
        }

        // --- header drop -----------------------------------------------------------
        function test_headerDrop_data() {
            return [
                {tag: "folder in the production library", tab: "生产库", folder: true, asset: false},
                {tag: "files in the production library", tab: "生产库", folder: false, asset: false},
                {tag: "folder in the asset library", tab: "资产库", folder: true, asset: true},
                {tag: "files in the asset library", tab: "资产库", folder: false, asset: true}
            ];
        }

        function test_headerDrop(data) {
            var header = find(win.contentItem, "launcherHeaderObjName");
            header.activeTab = data.tab;
            var folder = Fixture.makeFiles("drop", ["d1.png", "d2.mp4"]);
            var urls = data.folder ? [Fixture.fileUrl(folder)]
                                   : [Fixture.fileUrl(folder + "/d1.png"), Fixture.fileUrl(folder + "/d2.mp4")];
            win.dragUpload(urls);
            tryVerify(function () { return dialog.opened; }, 5000);
            compare(shownNames().sort(), ["d1.png", "d2.mp4"]);
            compare(dialog.xDelta, -5);
            compare(dialog.mIsAssetLib, data.asset);
            compare(dialog.importFolderDir, data.folder ? folder : "");
            var expected = data.asset ? "LIBRARY_PUBLIC_DOMAIN_" : "f-news";
            var asked = Fixture.requestBodies("/resourcemanagerservice/api/resource/userCanOpearte");
            compare(asked.length, 1);
            compare(asked[0].operation, "new");
            compare(asked[0].resourceIds, [expected]);
        }

        // --- settings --------------------------------------------------------------
        function test_settingsAfterSubmission() {
            verify(Fixture.setState({"folders": serverFolders(false)}));
            Fixture.setSettings(JSON.stringify({"downloadPath": "/keep", "lastScpInIndex": 0}));
            openWith("settings", ["s.png"]);
            dialog.selectScpIn(1);
            dialog.folderLine.openFolderChooser();
            var chooser = dialog.selectFolderDialog;
            chooser.select(chooser.tree.topLevelItem(1).childItem(0));
            find(chooser.contentItem, "folderConfirmButton").clicked();
            submitAndStore();
            var saved = JSON.parse(Fixture.settings());
            compare(saved.lastScpInIndex, 1);
            compare(saved.lastFolderId, "f-a");
            compare(saved.selectFolderTreeIds, ["_PUBLIC_DOMAIN_", "f-a"]);
            compare(saved.downloadPath, "/keep");
            var row = Fixture.row("s.png");
            compare(row.SCPINID, "scp-b");
            compare(row.TARGETFOLDERID, "f-a");
        }
    }
}
