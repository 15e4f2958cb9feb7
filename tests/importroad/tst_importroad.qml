import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/js/global.js" as G
import "qrc:/qml/js/util.js" as Util

// A camera card imported as a user does it, in the real shell with the real
// models and upload manager (Fixture): the library tool bar's folder import,
// a name, tags, an ingest rule and a target folder chosen in the dialog,
// "确定"; then the workers' uploads, checked at the fake server.
Item {
    id: top
    width: 200
    height: 100

    TestCase {
        id: tc
        name: "ImportRoad"
        when: windowShown

        property var win: null
        property var toolBar: null
        property var dialog: null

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

        function initTestCase() {
            win = Qt.createComponent("qrc:/qml/main.qml").createObject(null);
            verify(win, "main.qml");
            win.show("init");
            toolBar = find(win.contentItem, "panToolsBarCombObjectName");
            verify(toolBar, "the library's tool bar");
            Fixture.attachShell(win, toolBar);
            dialog = G.importFileDialog;
            verify(dialog, "the header's import dialog");
        }

        function cleanupTestCase() {
            win.visible = false;
            win.destroy();
            // One pass of the event loop: the window's deferred deletion runs
            // before the fixture's objects go.
            wait(1);
        }

        function init() {
            // The public folder "新闻素材" is open in the library.
            G.selectedTreeModelJsonData = {"folderId": "f-news", "folderName": "新闻素材", "domainType": 0,
                                           "canUpload": true, "path": "公共空间\\新闻素材"};
            G.currentFolderPathJson = [{"id": "_PUBLIC_DOMAIN_", "folderName": "公共空间"},
                                       {"id": "f-news", "folderName": "新闻素材"}];
        }

        function cleanup() {
            if (dialog.selectFolderDialog.opened)
                dialog.selectFolderDialog.close();
            if (dialog.opened)
                dialog.cancel();
        }

        function item(name) {
            var list = Util.uploadImportFileList;
            for (var i = 0; i < list.length; ++i) {
                if (list[i].fileName === name)
                    return list[i];
            }
            return null;
        }

        function check(name, on) { dialog.fileListPanel.setItemChecked(item(name).id, on); }

        function tagRow(name) {
            var rows = dialog.catlogPanel.tagRows;
            for (var i = 0; i < rows.count; ++i) {
                if (rows.itemAt(i) && rows.itemAt(i).tagData.name === name)
                    return rows.itemAt(i);
            }
            return null;
        }

        function addTag(groupName, text) {
            var row = tagRow(groupName);
            verify(row, "the tag row " + groupName);
            find(row, "tagInput").text = text;
            row.commitInput();
        }

        // The "导入文件夹" choice of the folder, as the tool bar's chooser hands it over.
        function importCard(folder) {
            toolBar.folderChosen(Fixture.fileUrl(folder));
            tryVerify(function () { return dialog.opened; }, 10000, "the import dialog opens");
        }

        // The user picks 公共空间 \ 新闻素材 \ 城市新闻 in the folder chooser.
        function chooseCityNews() {
            dialog.folderLine.openFolderChooser();
            var chooser = dialog.selectFolderDialog;
            tryVerify(function () { return chooser.opened; }, 5000, "the folder chooser opens");
            var news = chooser.publicRoot().findChildItemById("f-news");
            verify(news, "新闻素材 under the public root");
            chooser.expand(news);
            var city = news.findChildItemById("f-news-city");
            verify(city, "城市新闻 under 新闻素材");
            chooser.select(city);
            mouseClick(find(chooser.contentItem, "folderConfirmButton"));
            tryVerify(function () { return !chooser.opened; }, 5000);
            compare(dialog.targetFolderId, "f-news-city");
        }

        function submit() {
            mouseClick(find(dialog.contentItem, "importSubmitButton"));
            tryVerify(function () { return !dialog.opened; }, 5000, "the dialog closes on submission");
        }

        // Every stored row has gone through to the registration.
        function waitAllUploaded(count) {
            tryVerify(function () {
                var rows = Fixture.rows();
                return rows.length === count && rows.every(function (r) { return Number(r.STATUS) === 6; });
            }, 90000, "every file uploaded and registered");
        }

        function registrationsByName(state) {
            var out = {};
            var regs = state.registrations || [];
            for (var i = 0; i < regs.length; ++i)
                out[regs[i].resource.name] = regs[i];
            return out;
        }

        function channels(resource) {
            return resource.files.map(function (f) { return f.originalName + ":" + f.channelIndex; });
        }

        function test_cardUploaded() {
            var folder = Fixture.card("card");
            verify(folder !== "");
            importCard(folder);

            // The grouped card: the video carries its tracks and its note; the
            // sub-folder's note hides behind its video.
            compare(Util.getUploadImportFileList().map(function (i) { return i.fileName; }).sort(),
                    ["clipV0.mp4", "rundown.pdf", "still.png", "street.mp4"]);
            // The task count takes the videos and the notes; the tracks go with their video.
            compare(Util.getUploadImortTaskCount(), 6);
            compare(item("clipV0.mp4").children.map(function (c) { return c.fileName; }), ["clipA1.wav", "clipA2.wav"]);
            // Each resource has the tag groups the server gives its class.
            compare(item("rundown.pdf").tags.map(function (g) { return g.key + ":" + g.name; }),
                    ["tagPerson:人物", "tagOther:内容"]);
            compare(item("still.png").tags.map(function (g) { return g.key; }),
                    ["tagPerson", "tagTime", "tagLocation", "tagOther"]);

            // The ingest rules come from the server while the dialog is open.
            tryVerify(function () { return dialog.catlogPanel.topPanel.scpIn.combo.count === 2; }, 10000,
                      "the server's ingest rules in the dialog");
            var scpCombo = dialog.catlogPanel.topPanel.scpIn.combo;
            scpCombo.currentIndex = 1;
            scpCombo.activated(1);

            // One location for the pictures and videos (the document's class has
            // no such group), a person and a name for the interview.
            dialog.fileListPanel.checkAll(true);
            verify(!tagRow("地点"), "a group the document lacks is not offered over it");
            check("rundown.pdf", false);
            addTag("地点", "港口");
            dialog.fileListPanel.checkAll(false);
            check("clipV0.mp4", true);
            addTag("人物", "张三");
            var field = dialog.catlogPanel.topPanel.resourceName.field;
            field.forceActiveFocus();
            field.selectAll();
            keyClick(Qt.Key_Delete);
            "harbour".split("").forEach(function (c) { keyClick(c); });
            compare(item("clipV0.mp4").resourceName, "harbour");

            chooseCityNews();
            submit();
            waitAllUploaded(8);
            // Nothing is left counted as running once every resource finished.
            tryVerify(function () { return QUploadModel.loadUploadingList("").runningCount === "0"; }, 5000,
                      "the running count back at 0");
            // The transfer page's "上传完成" list: one row per resource, under the chosen folder.
            compare(QUploadModel.loadUploadFinishedList("").map(function (r) {
                return r.resourceName + " " + r.path; }).sort(),
                    ["harbour 公共空间\\新闻素材\\城市新闻\\card", "rundown 公共空间\\新闻素材\\城市新闻\\card",
                     "still 公共空间\\新闻素材\\城市新闻\\card", "street 公共空间\\新闻素材\\城市新闻\\card\\day2"]);

            var state = Fixture.serverState();
            // Each file arrived whole, byte for byte.
            var store = state.plupload;
            var rows = Fixture.rows();
            for (var i = 0; i < rows.length; ++i) {
                var held = store.files[store.byFileId[rows[i].ID]];
                verify(held, "the service holds " + rows[i].FILENAME);
                verify(held.complete, rows[i].FILENAME + " complete");
                compare(held.fileName, rows[i].FILENAME);
                compare(held.sha256, Fixture.sha256(rows[i].FILEPATH), rows[i].FILENAME);
            }

            // One registration per resource, with its files, channels, folder and tags.
            var regs = registrationsByName(state);
            compare(Object.keys(regs).sort(), ["harbour", "rundown", "still", "street"]);
            var expected = [
                {name: "harbour", relativeFolder: "card", person: ["张三"],
                 files: ["clipV0.mp4:0", "clipA1.wav:1", "clipA2.wav:2", "clip.txt:0"]},
                {name: "street", relativeFolder: "card\\day2", person: [], files: ["street.mp4:0", "street.txt:0"]},
                {name: "still", relativeFolder: "card", person: [], files: ["still.png:0"]},
                {name: "rundown", relativeFolder: "card", person: [], files: ["rundown.pdf:0"], location: "none"}
            ];
            for (var k = 0; k < expected.length; ++k) {
                var want = expected[k];
                var reg = regs[want.name];
                var res = reg.resource;
                compare(reg.method, "POST", want.name);
                compare(res.folderId, "f-news-city", want.name);
                compare(res.relativeFolder, want.relativeFolder, want.name);
                compare(res.scpInId, "scp-archive", want.name);
                compare(channels(res), want.files, want.name);
                // The files registered are the resource's row and the rows grouped under it.
                var own = rows.filter(function (r) { return r.RESOURCEID === res.id && r.PARENTID === ""; });
                compare(own.length, 1, want.name);
                var ids = rows.filter(function (r) { return r.ID === own[0].ID || r.PARENTID === own[0].ID; })
                              .map(function (r) { return r.ID; });
                compare(reg.fileIds.slice().sort(), ids.sort(), want.name + ": the registered files are its rows");
                var tags = JSON.parse(res.tags);
                // The location went to every resource it was given to.
                if (want.location === "none")
                    compare(Object.keys(tags).sort(), ["tagOther", "tagPerson"], want.name);
                else
                    compare(tags.tagLocation, ["港口"], want.name);
                compare(tags.tagPerson, want.person, want.name);
            }
            compare(JSON.parse(regs["harbour"].resource.metadata)["正题名"], "harbour");

            // The server keeps the card's folders under the chosen one, and
            // each resource in its own folder.
            compare(layoutUnder(state, "f-news-city", "card"),
                    ["card/", "card/harbour", "card/rundown", "card/still", "card/day2/", "card/day2/street"].sort());
            compare(regs["harbour"].resource.files[0].originalName, "clipV0.mp4");
        }

        // What the server holds below the folder parentId: folders as "a/b/",
        // resources as "a/b/name", for the folders whose name starts with prefix.
        function layoutUnder(state, parentId, prefix) {
            var out = [];
            var walk = function (folderId, path) {
                (state.resources || []).forEach(function (r) {
                    if (r.folderId === folderId)
                        out.push(path + r.name);
                });
                (state.folders || []).forEach(function (f) {
                    if (f.parentId === folderId) {
                        out.push(path + f.name + "/");
                        walk(f.id, path + f.name + "/");
                    }
                });
            };
            (state.folders || []).forEach(function (f) {
                if (f.parentId === parentId && f.name.indexOf(prefix) === 0) {
                    out.push(f.name + "/");
                    walk(f.id, f.name + "/");
                }
            });
            return out.sort();
        }

        // The same card imported twice into one folder lands in a folder of a new name.
        function test_sameCardTwice() {
            var folder = Fixture.card("repeat");
            verify(folder !== "");
            var before = Fixture.rows().length;
            for (var round = 1; round <= 2; ++round) {
                importCard(folder);
                chooseCityNews();
                submit();
                waitAllUploaded(before + 8 * round);
            }
            var regs = Fixture.serverState().registrations.filter(function (r) {
                return r.resource.relativeFolder.indexOf("repeat") === 0;
            });
            compare(regs.map(function (r) { return r.resource.relativeFolder; }).sort(),
                    ["repeat", "repeat", "repeat", "repeat(1)", "repeat(1)", "repeat(1)",
                     "repeat(1)\\day2", "repeat\\day2"]);
            // Two folders on the server, each with the whole card.
            var layout = layoutUnder(Fixture.serverState(), "f-news-city", "repeat");
            compare(layout.filter(function (p) { return p.slice(-1) === "/"; }),
                    ["repeat(1)/", "repeat(1)/day2/", "repeat/", "repeat/day2/"]);
            compare(layout.length, 4 + 8);
        }
    }
}
