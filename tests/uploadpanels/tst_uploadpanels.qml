import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/js/global.js" as G

// The upload lists inside the real shell document, with the real upload
// manager on a real task database and the fake server behind it (Fixture).
Item {
    id: top
    width: 200
    height: 100

    TestCase {
        id: tc
        name: "UploadPanels"
        when: windowShown

        property var win: null
        property var layout: null
        property var page: null

        function find(item, name) {
            if (!item)
                return null;
            if (item.objectName === name)
                return item;
            var kids = item.contentItem !== undefined && item.data === undefined ? [item.contentItem]
                                                                                : (item.data || item.children || []);
            for (var i = 0; i < kids.length; ++i) {
                var hit = find(kids[i], name);
                if (hit)
                    return hit;
            }
            return null;
        }

        // One shell for the whole suite: making main.qml costs seconds a
        // case on a loaded machine. Each case starts from the state the
        // shell shows after its creation, put back by init().
        function initTestCase() {
            win = Qt.createComponent("qrc:/qml/main.qml").createObject(null);
            verify(win, "main.qml");
            win.show("init");
            layout = find(win.contentItem, "launcherLayoutObjName");
            page = find(layout, "taskPage");
            verify(layout && page);
        }

        function cleanupTestCase() {
            win.visible = false;
            win.destroy();
            win = null;
            layout = null;
            page = null;
        }

        // Handlers a case connected to the shell's objects: [signal, function].
        property var connected: []
        function connectFor(signal, handler) {
            signal.connect(handler);
            connected.push([signal, handler]);
        }

        function init() {
            // Before the manager's reset: its refresh reloads the panels.
            resetPage();
            verify(Fixture.reset());
            win.requestActivate();
            tryVerify(function () { return win.active; }, 10000);
        }

        function cleanup() {
            for (var i = 0; i < connected.length; ++i)
                connected[i][0].disconnect(connected[i][1]);
            connected = [];
        }

        // The page as the shell makes it: the library tab on show, no dialog,
        // no overlay, "正在上传" the current entry with no panel on show, every
        // list empty and unselected, no count on any label and no badge.
        function resetPage() {
            find(bar(), "transferActionTimer").stop();
            bar().confirmDialog.close();
            win.hideLoading();
            var toasts = find(win.contentItem, "toastManager");
            while (toasts.toasts.length > 0)
                toasts.release(toasts.toasts[0]);
            layout.tabTo("resourceLib");
            var entries = page.leftPanel.entries;
            for (var i = 0; i < entries.length; ++i) {
                entries[i].checked = false;
                entries[i].count = 0;
                if (entries[i].panel) {
                    entries[i].panel.visible = false;
                    entries[i].panel.clearChecked();
                }
            }
            var lists = [running(), finished(), page.exchangeRunningPanel, page.exchangeFinishedPanel];
            for (var j = 0; j < lists.length; ++j) {
                lists[j].uploadListModel = [];
                lists[j].mulBegin = 0;
            }
            var counted = [running(), page.exchangeRunningPanel];
            for (var k = 0; k < counted.length; ++k) {
                counted[k].mTaskCount = 0;
                counted[k].mTaskFinishedCount = 0;
                counted[k].showQueueFooter = false;
            }
            page.leftPanel.upRunningEntry.checked = true;
            bar().currentEntry = page.leftPanel.upRunningEntry;
            bar().currentPanel = null;
            page.showCurrent();
            win.downCountFinished();
            win.taskCountFinished();
            G.onUploadingTaskUI = false;
            G.isWindowOs = false;
        }

        function running() { return page.uploadRunningPanel; }
        function finished() { return page.uploadFinishedPanel; }
        function bar() { return page.headerBar; }
        function entry(name) { return find(page.leftPanel, name); }

        function rowOf(panel, i) {
            panel.listView.positionViewAtIndex(i, 1 /* ListView.Contain */);
            var item = panel.listView.itemAtIndex(i);
            verify(item, "row " + i);
            return item;
        }
        function rowById(panel, id) {
            for (var i = 0; i < panel.uploadListModel.length; ++i) {
                if (panel.uploadListModel[i].id === id)
                    return rowOf(panel, i);
            }
            fail("no row " + id);
        }
        function textOf(item, name) { return find(item, name).text; }
        function iconOf(row) { return String(find(row, "statusIcon").source); }

        function openUploads() {
            layout.tabTo("transfer");
            compare(bar().currentEntry.objectName, "entryUploadRunning");
            compare(bar().currentPanel, running());
        }
        function openFinished() {
            mouseClick(entry("entryUploadFinished"));
            compare(bar().currentPanel, finished());
        }

        // --- the list limit and its footer ---------------------------------

        function test_queueFooter() {
            verify(Fixture.addRows("w", 600, 2));
            Fixture.setCounts(600, 0);
            openUploads();
            var list = running().listView;
            compare(list.count, 500);
            compare(running().mTaskCount, 600);
            verify(!list.footerItem);
            list.positionViewAtIndex(480, 1 /* ListView.Beginning */);
            var moved = 0;
            connectFor(list.movementEnded, function () { ++moved; });
            list.flick(0, -4000);
            tryVerify(function () { return moved > 0; }, 5000);
            verify(list.footerItem);
            compare(list.footerItem.objectName, "queueFooter");
            compare(list.footerItem.children[0].text, "更多任务正在排队中");
            // The count drops to 500: the next count notice removes it.
            G.onUploadingTaskUI = true;
            Fixture.emitCounts(500, 0);
            verify(!list.footerItem);
        }

        // --- rows ----------------------------------------------------------

        function test_rowStart_data() {
            return [{tag: "0 of 0", status: 2, size: 0, uploaded: 0, percent: "0%", color: "#4c98fd"},
                    {tag: "half", status: 3, size: 1000, uploaded: 500, percent: "50%", color: "#4c98fd"},
                    {tag: "failed", status: 1, size: 1000, uploaded: 333, percent: "33%", color: "#ffa724"},
                    {tag: "running", status: 4, size: 3, uploaded: 2, percent: "67%", color: "#4c98fd"}];
        }

        function test_rowStart(data) {
            verify(Fixture.addRows("r", 1, data.status, "Launcher", data.size, data.uploaded));
            openUploads();
            var row = rowOf(running(), 0);
            compare(textOf(row, "percentText"), data.percent);
            compare(String(find(row, "percentText").color), data.color);
            compare(String(find(row, "progressBar").progressColor), data.color);
            compare(find(row, "progressBar").value, parseInt(data.percent) / 100);
            verify(iconOf(row).indexOf(["", "Error.png", "stop.png", "pause.png", "Uploading.png"][data.status]) > 0);
            // A failed row keeps its colour through a status change.
            Fixture.emitStatus("r0", 4);
            compare(String(find(row, "percentText").color), data.color);
        }

        function test_statusIcons_data() {
            return [{tag: "1", status: 1, icon: "Error.png"}, {tag: "2", status: 2, icon: "stop.png"},
                    {tag: "3", status: 3, icon: "pause.png"}, {tag: "4", status: 4, icon: "Uploading.png"},
                    {tag: "5", status: 5, icon: "Running.png"},
                    {tag: "6 leaves the icon", status: 6, icon: "pause.png"},
                    {tag: "empty id changes nothing", status: 1, icon: "pause.png", id: ""},
                    {tag: "another id", status: 1, icon: "pause.png", id: "other"}];
        }

        function test_statusIcons(data) {
            verify(Fixture.addRows("s", 2, 3));
            openUploads();
            var row = rowOf(running(), 0);
            var other = rowOf(running(), 1);
            Fixture.emitStatus(data.id !== undefined ? data.id : row.taskId, data.status);
            verify(iconOf(row).endsWith("/" + data.icon), iconOf(row));
            verify(iconOf(other).endsWith("/pause.png"));
            verify(find(row, "statusIcon").status !== Image.Error);
        }

        function test_percent() {
            verify(Fixture.addRows("p", 2, 2));
            openUploads();
            var row = rowOf(running(), 0);
            var other = rowOf(running(), 1);
            Fixture.emitPercent(row.taskId, "42", "1.2 MB/s");
            compare(textOf(row, "percentText"), "42%");
            compare(find(row, "progressBar").value, 0.42);
            compare(textOf(row, "speedText"), "1.2 MB/s");
            verify(iconOf(row).endsWith("/Uploading.png"));
            compare(textOf(other, "percentText"), "0%");
            Fixture.emitPercent(row.taskId, "x", "");
            compare(textOf(row, "percentText"), "0%");
        }

        // Only a running row shows a speed, as a reloaded list would.
        function test_speedFollowsTheStatus_data() {
            return [{tag: "paused", status: 3, speed: "", icon: "pause.png"},
                    {tag: "waiting", status: 2, speed: "", icon: "stop.png"},
                    {tag: "failed", status: 1, speed: "", icon: "Error.png"},
                    {tag: "importing", status: 5, speed: "", icon: "Running.png"},
                    {tag: "running", status: 4, speed: "1.2 MB/s", icon: "Uploading.png"}];
        }

        function test_speedFollowsTheStatus(data) {
            verify(Fixture.addRows("v", 1, 4));
            openUploads();
            var row = rowOf(running(), 0);
            Fixture.emitPercent(row.taskId, "42", "1.2 MB/s");
            compare(textOf(row, "speedText"), "1.2 MB/s");
            Fixture.emitStatus(row.taskId, data.status);
            compare(textOf(row, "speedText"), data.speed);
            verify(iconOf(row).endsWith("/" + data.icon), iconOf(row));
        }

        function test_plainText() {
            verify(Fixture.addRows("h", 1, 2));
            verify(Fixture.addRows("hf", 1, 6));
            verify(Fixture.setColumn("h0", "RESOURCENAME", "<img src=\"http://127.0.0.1:1/x.png\">a"));
            verify(Fixture.setColumn("hf0", "RESOURCENAME", "<b>bold</b>"));
            verify(Fixture.setColumn("hf0", "RELATIVEFOLDER", "day<1>"));
            openUploads();
            var row = rowOf(running(), 0);
            var name = find(row, "nameText");
            compare(name.text, "<img src=\"http://127.0.0.1:1/x.png\">a");
            compare(name.textFormat, Text.PlainText);
            openFinished();
            var done = rowOf(finished(), 0);
            compare(textOf(done, "nameText"), "<b>bold</b>");
            compare(find(done, "nameText").textFormat, Text.PlainText);
            // The tooltip while the mouse is over the row.
            mouseMove(done, done.width / 2, done.height / 2);
            tryVerify(function () { return done.toolTip.visible; }, 5000);
            compare(done.toolTip.text, "名称:<b>bold</b>\n上传位置:\\公共空间\\news\\day<1>");
            compare(done.toolTip.contentItem.textFormat, Text.PlainText);
        }

        // --- selection -----------------------------------------------------

        function test_selection_data() {
            return [{tag: "plain", clicks: [[2, ""]], checked: [2]},
                    {tag: "ctrl toggles", clicks: [[2, ""], [4, "ctrl"], [2, "ctrl"]], checked: [4]},
                    {tag: "shift above the start", clicks: [[4, ""], [1, "shift"]], checked: [1, 2, 3, 4]},
                    {tag: "finished: shift below", clicks: [[1, ""], [3, "shift"]], checked: [1, 2, 3],
                     finishedList: true}];
        }

        function test_selection(data) {
            verify(Fixture.addRows("c", 6, data.finishedList ? 6 : 2));
            openUploads();
            if (data.finishedList)
                openFinished();
            var panel = data.finishedList ? finished() : running();
            compare(panel.uploadListModel.length, 6);
            for (var i = 0; i < data.clicks.length; ++i) {
                var mods = data.clicks[i][1] === "ctrl" ? Qt.ControlModifier
                         : data.clicks[i][1] === "shift" ? Qt.ShiftModifier : Qt.NoModifier;
                var row = rowOf(panel, data.clicks[i][0]);
                mouseClick(row, row.width / 2, row.height / 2, Qt.LeftButton, mods);
            }
            var want = [];
            for (var k = 0; k < data.checked.length; ++k)
                want.push(panel.uploadListModel[data.checked[k]].id);
            compare(panel.getCheckedIds(), want.join(","));
            for (var r = 0; r < 6; ++r)
                compare(rowOf(panel, r).checked, data.checked.indexOf(r) >= 0, "row " + r);
        }

        // The production library's tool bar unticks the upload rows too.
        function test_libraryClearAllUnchecks_data() {
            return [{tag: "running", finishedList: false}, {tag: "finished", finishedList: true}];
        }

        function test_libraryClearAllUnchecks(data) {
            verify(Fixture.addRows("c", 3, data.finishedList ? 6 : 2));
            openUploads();
            if (data.finishedList)
                openFinished();
            var panel = data.finishedList ? finished() : running();
            mouseClick(rowOf(panel, 0));
            var row = rowOf(panel, 2);
            mouseClick(row, row.width / 2, row.height / 2, Qt.LeftButton, Qt.ControlModifier);
            compare(panel.getCheckedIds(), panel.uploadListModel[0].id + "," + panel.uploadListModel[2].id);
            var toolBar = find(win.contentItem, "panToolsBarCombObjectName");
            verify(toolBar);
            toolBar.clearAllChecked();
            compare(panel.getCheckedIds(), "");
            for (var r = 0; r < 3; ++r)
                verify(!rowOf(panel, r).checked, "row " + r);
        }

        // --- controls through the header bar --------------------------------

        function test_controls() {
            verify(Fixture.addRows("a", 3, 2));
            verify(Fixture.addRows("b", 2, 6));
            Fixture.setCounts(3, 2);
            openUploads();
            var panel = running();
            var row = rowOf(panel, 1);
            var id = row.taskId;
            mouseClick(row);
            mouseClick(find(bar(), "pauseButton"));
            compare(Fixture.status(id), 3);
            compare(panel.getCheckedIds(), ""); // the manager's refresh reloaded the list
            row = rowById(panel, id);
            mouseClick(row);
            mouseClick(find(bar(), "priorityButton"));
            mouseClick(row = rowById(panel, id));
            mouseClick(find(bar(), "deleteButton"));
            mouseClick(find(bar().confirmDialog.contentItem, "confirmButton"));
            tryVerify(function () { return Fixture.status(id) === -1; }, 5000);
            tryVerify(function () { return panel.uploadListModel.length === 2; }, 5000);
            compare(entry("entryUploadRunning").label, "正在上传(2)");
            // The finished list reloads at once after its own delete.
            openFinished();
            compare(entry("entryUploadFinished").label, "上传完成(2)");
            mouseClick(rowOf(finished(), 0));
            mouseClick(find(bar(), "deleteButton"));
            mouseClick(find(bar().confirmDialog.contentItem, "confirmButton"));
            tryVerify(function () { return finished().uploadListModel.length === 1; }, 5000);
            compare(entry("entryUploadFinished").label, "上传完成(1)");
        }

        function lastToast() {
            var toasts = find(win.contentItem, "toastManager").toasts;
            return toasts.length ? toasts[toasts.length - 1].textItem.text : "";
        }

        // "删除" acts on the rows ticked at the click, although the list
        // reloaded under the open dialog and the new rows are not ticked.
        function test_deleteActsOnTheRowsOfTheClick_data() {
            return [{tag: "the manager's refresh", road: "refresh"},
                    {tag: "another row paused meanwhile", road: "pause"}];
        }

        function test_deleteActsOnTheRowsOfTheClick(data) {
            // Paused rows: a pause starts waiting ones.
            verify(Fixture.addRows("d", 4, 3));
            Fixture.setCounts(4, 0);
            openUploads();
            var dialog = bar().confirmDialog;
            mouseClick(rowById(running(), "d1"));
            var row = rowById(running(), "d2");
            mouseClick(row, row.width / 2, row.height / 2, Qt.LeftButton, Qt.ControlModifier);
            var before = running().uploadListModel;
            mouseClick(find(bar(), "deleteButton"));
            tryVerify(function () { return dialog.opened; }, 5000);
            if (data.road === "refresh")
                Fixture.emitRefresh();
            else
                Fixture.pause("d3");
            verify(running().uploadListModel !== before, "the list reloaded");
            compare(running().getCheckedIds(), "");
            mouseClick(find(dialog.contentItem, "confirmButton"));
            tryVerify(function () { return Fixture.status("d1") === -1 && Fixture.status("d2") === -1; }, 5000);
            compare(Fixture.status("d0"), 3);
            compare(Fixture.rowCount(), 2);
            tryVerify(function () { return running().uploadListModel.length === 2; }, 5000);
        }

        // A control that finds no ticked row says so and changes nothing.
        function test_clickWithoutRowsSaysSo_data() {
            return [{tag: "开始", button: "startButton"}, {tag: "暂停", button: "pauseButton"},
                    {tag: "优先处理", button: "priorityButton"}, {tag: "删除", button: "deleteButton"},
                    {tag: "删除 on the finished list", button: "deleteButton", finishedList: true}];
        }

        function test_clickWithoutRowsSaysSo(data) {
            var status = data.finishedList ? 6 : 1;
            verify(Fixture.addRows("n", 2, status));
            openUploads();
            if (data.finishedList)
                openFinished();
            var panel = data.finishedList ? finished() : running();
            compare(panel.uploadListModel.length, 2);
            // Ticked, then reloaded: nothing is ticked any more.
            mouseClick(rowOf(panel, 0));
            panel.refresh();
            compare(panel.getCheckedIds(), "");
            compare(lastToast(), "");
            mouseClick(find(bar(), data.button));
            compare(lastToast(), "请先选择要操作的任务");
            verify(!bar().confirmDialog.visible);
            compare(Fixture.status("n0"), status);
            compare(Fixture.status("n1"), status);
            compare(Fixture.rowCount(), 2);
        }

        // --- counts, labels and the header badge -----------------------------

        // "上传完成" carries one number whichever list sets it: the user's
        // finished uploads of the sources whose lists are offered, as the
        // manager counts them, recounted from the rows whenever a finished
        // list is read. Here the exchange's section is hidden, so its rows
        // do not count; where it is offered, they do.
        function test_finishedLabelIsOneNumber_data() {
            return [{tag: "exchange hidden", offered: false, all: 2, afterDelete: 1},
                    {tag: "exchange offered", offered: true, all: 4, afterDelete: 3}];
        }
        function test_finishedLabelIsOneNumber(data) {
            Fixture.offerExchange(data.offered);
            G.isWindowOs = data.offered;
            verify(Fixture.addRows("f", 2, 6));
            verify(Fixture.addRows("g", 2, 6, "Import"));
            Fixture.login();
            var label = function (n) { return "上传完成(" + n + ")"; };
            compare(entry("entryUploadFinished").label, label(data.all));
            openUploads();
            compare(entry("entryUploadFinished").label, label(data.all));
            openFinished();
            compare(finished().uploadListModel.length, 2);
            compare(entry("entryUploadFinished").label, label(data.all));
            // A counter that drifted is put right by the rows.
            Fixture.setCounts(0, 9);
            finished().refresh();
            compare(entry("entryUploadFinished").label, label(data.all));
            // The exchange's finished list reports into the same label.
            page.exchangeFinishedPanel.refresh();
            compare(page.exchangeFinishedPanel.uploadListModel.length, 2);
            compare(entry("entryUploadFinished").label, label(data.all));
            compare(entry("entryExchangeFinished").label, "传输完成");
            // A delete on the finished list: one less, on every road.
            mouseClick(rowOf(finished(), 0));
            mouseClick(find(bar(), "deleteButton"));
            mouseClick(find(bar().confirmDialog.contentItem, "confirmButton"));
            tryVerify(function () { return finished().uploadListModel.length === 1; }, 5000);
            compare(entry("entryUploadFinished").label, label(data.afterDelete));
            mouseClick(entry("entryUploadRunning"));
            compare(entry("entryUploadFinished").label, label(data.afterDelete));
            G.isWindowOs = false;
        }

        // "正在上传" and the badge count the unfinished uploads of the sources
        // whose lists are offered, as the manager counts them: the client's
        // own, and the exchange's only where its section is offered. Both
        // running panels hand the manager's counts to the labels through the
        // client's own running panel, offered or not; the manager's refresh
        // after a delete and its count notice reach them on that road.
        function test_runningLabelCountsShownRows_data() {
            return [{tag: "exchange hidden", offered: false, running: 4, afterDelete: 3},
                    {tag: "exchange offered", offered: true, running: 5, afterDelete: 4}];
        }
        function test_runningLabelCountsShownRows(data) {
            Fixture.offerExchange(data.offered);
            G.isWindowOs = data.offered;
            verify(Fixture.addRows("m", 4, 2));
            verify(Fixture.addRows("i", 1, 3, "Import"));
            Fixture.login();
            var label = function () { return entry("entryUploadRunning").label; };
            var badge = find(win.contentItem, "uploadBadge");
            compare(label(), "正在上传(" + data.running + ")");
            compare(page.exchangeRunningPanel.uploadListModel.length, 1);
            openUploads();
            compare(running().uploadListModel.length, 4);
            compare(badge.text, String(data.running));
            // A delete on the list the user sees: the exchange's where it is
            // offered (opened as the session opens it), else the client's own.
            var panel = running();
            if (data.offered) {
                page.leftPanel.activate("import");
                panel = page.exchangeRunningPanel;
                compare(bar().currentPanel, panel);
            }
            var before = panel.uploadListModel.length;
            mouseClick(rowOf(panel, 0));
            mouseClick(find(bar(), "deleteButton"));
            mouseClick(find(bar().confirmDialog.contentItem, "confirmButton"));
            tryVerify(function () { return panel.uploadListModel.length === before - 1; }, 5000);
            compare(label(), "正在上传(" + data.afterDelete + ")");
            compare(badge.text, String(data.afterDelete));
            // Beside the download list the manager sends its count notice
            // instead of a refresh; the labels take it from either panel.
            mouseClick(entry("entryDownloadRunning"));
            entry("entryUploadRunning").count = 0;
            Fixture.windowFocusedAfterUpload();
            compare(label(), "正在上传(" + data.afterDelete + ")");
            compare(badge.text, String(data.afterDelete));
            G.isWindowOs = false;
        }

        function test_countsAndBadge() {
            var badge = find(win.contentItem, "uploadBadge");
            verify(Fixture.addRows("m", 2, 2));
            verify(Fixture.addRows("i", 3, 2, "Import"));
            Fixture.setCounts(7, 3);
            openUploads();
            compare(entry("entryUploadRunning").label, "正在上传(7)");
            compare(entry("entryUploadFinished").label, "上传完成(3)");
            win.taskCountNotice(9);
            compare(badge.text, "9");
            // Both instances reload for their own source on the manager's refresh.
            Fixture.setCounts(5, 4);
            Fixture.emitRefresh();
            compare(running().uploadListModel.length, 2);
            compare(page.exchangeRunningPanel.uploadListModel.length, 3);
            compare(page.exchangeRunningPanel.uploadListModel[0].id.charAt(0), "i");
            compare(entry("entryUploadRunning").label, "正在上传(5)");
            compare(entry("entryUploadFinished").label, "上传完成(4)");
            compare(badge.text, "5");
            verify(badge.visible);
            // The manager counts every source, and the ingest instance reports
            // into the client's own labels: its refresh alone sets them.
            Fixture.setCounts(6, 1);
            page.exchangeRunningPanel.refresh();
            compare(entry("entryUploadRunning").label, "正在上传(6)");
            compare(entry("entryUploadFinished").label, "上传完成(1)");
            compare(running().uploadListModel.length, 2);
            compare(badge.text, "6");
            // Count notices reach the labels and the badge whichever list is
            // shown: the labels stand beside the download lists too.
            G.onUploadingTaskUI = true;
            Fixture.emitCounts(4, 5);
            compare(entry("entryUploadRunning").label, "正在上传(4)");
            compare(badge.text, "4");
            entry("entryDownloadRunning").clicked();
            verify(!G.onUploadingTaskUI);
            Fixture.emitCounts(2, 6);
            compare(entry("entryUploadRunning").label, "正在上传(2)");
            compare(entry("entryUploadFinished").label, "上传完成(6)");
            compare(badge.text, "2");
            find(win.contentItem, "launcherHeaderObjName").selectTab("生产库");
            Fixture.emitCounts(1, 7);
            compare(entry("entryUploadRunning").label, "正在上传(1)");
            Fixture.emitCounts(0, 8);
            verify(!badge.visible);
        }
    }
}
