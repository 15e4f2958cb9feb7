import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/js/global.js" as G

// The transfer page inside the real shell document, with the real download
// manager on a real task database and the fake server behind it (Fixture).
Item {
    id: top
    width: 200
    height: 100

    TestCase {
        id: tc
        name: "TransferPage"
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
            verify(Fixture.reset(5));
            // Clicks reach the window once it is exposed and active.
            win.requestActivate();
            tryVerify(function () { return win.active; }, 10000);
            resetPage();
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
            var lists = [running(), finished()];
            for (var j = 0; j < lists.length; ++j) {
                lists[j].listModel = [];
                lists[j].mulBegin = 0;
            }
            running().runningCount = 0;
            running().finishedCount = 0;
            running().showQueueFooter = false;
            page.leftPanel.upRunningEntry.checked = true;
            bar().currentEntry = page.leftPanel.upRunningEntry;
            bar().currentPanel = null;
            page.showCurrent();
            win.downCountFinished();
            win.taskCountFinished();
            G.onUploadingTaskUI = false;
        }

        function running() { return page.downloadRunningPanel; }
        function finished() { return page.downloadFinishedPanel; }
        function bar() { return page.headerBar; }
        function entry(name) { return find(page.leftPanel, name); }
        function emptyShown() { return find(page, "transferEmptyView").visible; }

        // The delegate of row i of a panel's list, scrolled into view.
        function rowOf(panel, i) {
            panel.listView.positionViewAtIndex(i, 1 /* ListView.Contain */);
            var item = panel.listView.itemAtIndex(i);
            verify(item, "row " + i);
            return item;
        }
        function textOf(item, name) { return find(item, name).text; }

        function openDownloads() {
            layout.tabTo("download");
            compare(bar().currentEntry.objectName, "entryDownloadRunning");
        }
        function openFinished() {
            mouseClick(entry("entryDownloadFinished"));
            compare(bar().currentPanel, finished());
        }

        // --- selection ------------------------------------------------------

        function test_selection_data() {
            var cases = [
                {tag: "plain click", clicks: [[2, ""]], checked: [2]},
                {tag: "plain click moves", clicks: [[2, ""], [4, ""]], checked: [4]},
                {tag: "ctrl adds", clicks: [[2, ""], [4, "ctrl"]], checked: [2, 4]},
                {tag: "ctrl removes", clicks: [[2, ""], [4, "ctrl"], [2, "ctrl"]], checked: [4]},
                {tag: "shift below the start", clicks: [[1, ""], [3, "shift"]], checked: [1, 2, 3]},
                {tag: "shift above the start", clicks: [[4, ""], [1, "shift"]], checked: [1, 2, 3, 4]},
                {tag: "shift replaces", clicks: [[0, ""], [5, "ctrl"], [3, "shift"]], checked: [3, 4, 5]},
                {tag: "ctrl-checked row starts the range", clicks: [[1, ""], [4, "ctrl"], [5, "shift"]], checked: [4, 5]},
                {tag: "ctrl-unchecked row keeps the start", clicks: [[1, ""], [4, "ctrl"], [4, "ctrl"], [2, "shift"]],
                 checked: [2, 3, 4]}
            ];
            var out = [];
            for (var i = 0; i < cases.length; ++i) {
                for (var f = 0; f < 2; ++f) {
                    var c = cases[i];
                    out.push({tag: (f ? "finished: " : "running: ") + c.tag, finishedList: f === 1,
                              clicks: c.clicks, checked: c.checked});
                }
            }
            return out;
        }

        function test_selection(data) {
            verify(Fixture.addRows("p", 6, data.finishedList ? 5 : 2));
            Fixture.login();
            openDownloads();
            if (data.finishedList)
                openFinished();
            var panel = data.finishedList ? finished() : running();
            compare(panel.listModel.length, 6);
            for (var i = 0; i < data.clicks.length; ++i) {
                var mods = data.clicks[i][1] === "ctrl" ? Qt.ControlModifier
                         : data.clicks[i][1] === "shift" ? Qt.ShiftModifier : Qt.NoModifier;
                var row = rowOf(panel, data.clicks[i][0]);
                mouseClick(row, row.width / 2, row.height / 2, Qt.LeftButton, mods);
            }
            var expectedIds = [];
            for (var r = 0; r < 6; ++r) {
                var want = data.checked.indexOf(r) >= 0;
                compare(rowOf(panel, r).checked, want, "row " + r);
                if (want)
                    expectedIds.push(panel.listModel[r].taskId);
            }
            compare(panel.getCheckedIds(), expectedIds.join(","));
            // Switching lists clears the selection.
            mouseClick(entry(data.finishedList ? "entryDownloadRunning" : "entryDownloadFinished"));
            compare(panel.getCheckedIds(), "");
        }

        // The production library's tool bar unticks the transfer rows too:
        // its own signal, and the main window's top click it turns into it.
        function test_libraryClearAllUnchecks_data() {
            return [{tag: "running, tool bar", finishedList: false, road: "toolBar"},
                    {tag: "finished, tool bar", finishedList: true, road: "toolBar"},
                    {tag: "running, top click", finishedList: false, road: "top"}];
        }

        function test_libraryClearAllUnchecks(data) {
            verify(Fixture.addRows("p", 3, data.finishedList ? 5 : 2));
            Fixture.login();
            openDownloads();
            if (data.finishedList)
                openFinished();
            var panel = data.finishedList ? finished() : running();
            mouseClick(rowOf(panel, 0));
            var row = rowOf(panel, 2);
            mouseClick(row, row.width / 2, row.height / 2, Qt.LeftButton, Qt.ControlModifier);
            compare(panel.getCheckedIds(), panel.listModel[0].taskId + "," + panel.listModel[2].taskId);
            var toolBar = find(win.contentItem, "panToolsBarCombObjectName");
            verify(toolBar);
            if (data.road === "top")
                win.topClicked();
            else
                toolBar.clearAllChecked();
            compare(panel.getCheckedIds(), "");
            for (var r = 0; r < 3; ++r)
                verify(!rowOf(panel, r).checked, "row " + r);
        }

        // --- labels and badge -------------------------------------------------

        function test_labelsAndBadge() {
            var badge = find(win.contentItem, "downloadBadge");
            Fixture.login();
            openDownloads();
            compare(entry("entryDownloadRunning").label, "正在下载");
            compare(entry("entryDownloadFinished").label, "下载完成");
            verify(emptyShown());
            verify(!running().visible);

            verify(Fixture.addRows("p", 2, 2));
            verify(Fixture.addRows("e", 1, 4));
            verify(Fixture.addRows("f", 4, 5));
            verify(Fixture.addRows("other", 5, 2, "u2"));
            Fixture.login();
            win.downCountNotice(9);
            compare(badge.text, "9");
            mouseClick(find(bar(), "refreshButton"));
            compare(entry("entryDownloadRunning").label, "正在下载(3)");
            compare(entry("entryDownloadFinished").label, "下载完成(4)");
            verify(!emptyShown());
            verify(running().visible);
            compare(badge.text, "3");
            verify(badge.visible);
            // Clearing the running list leaves no count and no badge.
            running().clearAll();
            compare(entry("entryDownloadRunning").label, "正在下载");
            verify(!badge.visible);
            verify(emptyShown());
            // The finished list's own count follows its rows.
            openFinished();
            compare(entry("entryDownloadFinished").label, "下载完成(4)");
            finished().clearAll();
            compare(entry("entryDownloadFinished").label, "下载完成");
            compare(Fixture.finishedCount(), 0);
            compare(Fixture.rowCount("u2"), 5);
            verify(emptyShown());
        }

        // --- footer -----------------------------------------------------------

        function test_queueFooter_data() {
            return [{tag: "501 unfinished", rows: 501, footer: true},
                    {tag: "500 unfinished", rows: 500, footer: false}];
        }

        function test_queueFooter(data) {
            verify(Fixture.addRows("w", data.rows, 2));
            Fixture.login();
            openDownloads();
            var list = running().listView;
            compare(list.count, 500);
            verify(!list.footerItem);
            list.positionViewAtIndex(480, 1 /* ListView.Beginning */);
            var moved = 0;
            var atEnd = false;
            connectFor(list.movementEnded, function () {
                ++moved;
                // The page may have added its footer already.
                var footer = list.footerItem ? list.footerItem.height : 0;
                atEnd = list.contentY + list.height >= list.contentHeight - footer - 1;
            });
            list.flick(0, -4000);
            tryVerify(function () { return moved > 0; }, 5000);
            verify(atEnd);
            if (data.footer) {
                verify(list.footerItem);
                compare(list.footerItem.objectName, "queueFooter");
                compare(list.footerItem.children[0].text, "更多任务正在排队中");
            } else {
                verify(!list.footerItem);
            }
            // A refresh with 500 or fewer takes the footer away.
            mouseClick(find(bar(), "clearButton"));
            mouseClick(find(bar().confirmDialog.contentItem, "confirmButton"));
            tryVerify(function () { return running().runningCount === 0; }, 5000);
            verify(!list.footerItem);
        }

        // --- header bar ---------------------------------------------------------

        function test_headerBarButtons() {
            verify(Fixture.addRows("p", 3, 2));
            verify(Fixture.addRows("f", 2, 5));
            Fixture.login();
            openDownloads();
            var dialog = bar().confirmDialog;

            // Running list: every button on.
            verify(find(bar(), "retryButton").enabled && find(bar(), "startButton").enabled
                   && find(bar(), "pauseButton").enabled && find(bar(), "priorityButton").visible);
            // Nothing checked: no dialog.
            mouseClick(find(bar(), "deleteButton"));
            verify(!dialog.opened && !dialog.visible);

            var row = rowOf(running(), 1);
            var id = running().listModel[1].taskId;
            mouseClick(row);
            mouseClick(find(bar(), "deleteButton"));
            tryVerify(function () { return dialog.opened; }, 5000);
            compare(dialog.message, "确定删除当前页面选择数据吗");
            // Cancel changes nothing.
            mouseClick(find(dialog.contentItem, "cancelButton"));
            tryVerify(function () { return !dialog.visible; }, 5000);
            compare(Fixture.status(id), 2);

            mouseClick(find(bar(), "deleteButton"));
            tryVerify(function () { return dialog.opened; }, 5000);
            mouseClick(find(dialog.contentItem, "confirmButton"));
            // The overlay shows first; the delete follows a moment later.
            verify(win.inloading || loadingShown());
            compare(Fixture.status(id), 2);
            tryVerify(function () { return Fixture.status(id) === -1; }, 5000);
            tryVerify(function () { return !loadingShown(); }, 5000);
            compare(Fixture.rowCount(), 4);
            compare(running().listModel.length, 2);

            // Clear: the library's pending downloads first, then the rows.
            mouseClick(find(bar(), "clearButton"));
            tryVerify(function () { return dialog.opened; }, 5000);
            compare(dialog.message, "确定清空当前页面所有数据吗");
            mouseClick(find(dialog.contentItem, "confirmButton"));
            tryVerify(function () { return Fixture.rowCount() === 2; }, 5000);
            verify(Fixture.calls().indexOf("QresModel.clearDownloadTask") >= 0);
            tryVerify(function () { return !loadingShown(); }, 5000);
            verify(emptyShown());
        }

        // The text of the newest toast on show ("" when none).
        function lastToast() {
            var toasts = find(win.contentItem, "toastManager").toasts;
            return toasts.length ? toasts[toasts.length - 1].textItem.text : "";
        }
        function rowIndex(panel, taskId) {
            for (var i = 0; i < panel.listModel.length; ++i) {
                if (panel.listModel[i].taskId === taskId)
                    return i;
            }
            return -1;
        }

        // "删除" acts on the rows ticked at the click, although the list
        // reloaded under the open dialog and the new rows are not ticked.
        function test_deleteActsOnTheRowsOfTheClick_data() {
            return [{tag: "the manager's refresh", road: "refresh"},
                    {tag: "another row paused meanwhile", road: "pause"}];
        }

        function test_deleteActsOnTheRowsOfTheClick(data) {
            verify(Fixture.addRows("p", 4, 0));
            Fixture.login();
            openDownloads();
            var dialog = bar().confirmDialog;
            mouseClick(rowOf(running(), rowIndex(running(), "p1")));
            var row = rowOf(running(), rowIndex(running(), "p2"));
            mouseClick(row, row.width / 2, row.height / 2, Qt.LeftButton, Qt.ControlModifier);
            var before = running().listModel;
            mouseClick(find(bar(), "deleteButton"));
            tryVerify(function () { return dialog.opened; }, 5000);
            if (data.road === "refresh")
                Fixture.emitRefresh();
            else
                Fixture.pause("p3");
            verify(running().listModel !== before, "the list reloaded");
            // The ticks outlive the reload: the rows are still listed.
            compare(running().getCheckedIds().split(",").sort(), ["p1", "p2"]);
            var p0 = Fixture.status("p0");
            mouseClick(find(dialog.contentItem, "confirmButton"));
            tryVerify(function () { return Fixture.status("p1") === -1 && Fixture.status("p2") === -1; }, 5000);
            // The row that was not ticked is as it was (taken at the login).
            compare(Fixture.status("p0"), p0);
            verify(p0 !== -1);
            compare(Fixture.rowCount(), 2);
            tryVerify(function () { return !loadingShown(); }, 5000);
            compare(running().listModel.length, 2);
        }

        // A reload (a task of the list ended, another was added) keeps the
        // tick of every row still listed, by its task id; a row that left
        // the list takes its tick with it.
        function test_ticksSurviveAReload_data() {
            return [{tag: "running, the manager's refresh", finishedList: false},
                    {tag: "finished, reloaded", finishedList: true}];
        }

        function test_ticksSurviveAReload(data) {
            var status = data.finishedList ? 5 : 2;
            verify(Fixture.addRows("p", 4, status));
            Fixture.login();
            openDownloads();
            if (data.finishedList)
                openFinished();
            var panel = data.finishedList ? finished() : running();
            mouseClick(rowOf(panel, rowIndex(panel, "p3")));
            var row = rowOf(panel, rowIndex(panel, "p1"));
            mouseClick(row, row.width / 2, row.height / 2, Qt.LeftButton, Qt.ControlModifier);
            compare(panel.getCheckedIds().split(",").sort(), ["p1", "p3"]);
            verify(Fixture.addRows("q", 2, status));
            win.mDownloadManager.tryDeleteDownloadTask(["p3"], !data.finishedList);
            if (data.finishedList)
                panel.refresh();
            else
                Fixture.emitRefresh();
            compare(panel.listModel.length, 5);
            compare(rowIndex(panel, "p3"), -1);
            compare(panel.getCheckedIds(), "p1");
            for (var r = 0; r < panel.listModel.length; ++r)
                compare(rowOf(panel, r).checked, panel.listModel[r].taskId === "p1", panel.listModel[r].taskId);
            // A shift click ranges from the kept start, p1.
            var last = rowOf(panel, rowIndex(panel, "q1"));
            mouseClick(last, last.width / 2, last.height / 2, Qt.LeftButton, Qt.ShiftModifier);
            var from = Math.min(rowIndex(panel, "p1"), rowIndex(panel, "q1"));
            var to = Math.max(rowIndex(panel, "p1"), rowIndex(panel, "q1"));
            for (var k = 0; k < panel.listModel.length; ++k)
                compare(panel.listModel[k].checked === true, k >= from && k <= to, panel.listModel[k].taskId);
        }

        // A control that finds no ticked row says so and changes nothing.
        function test_clickWithoutRowsSaysSo_data() {
            return [{tag: "开始", button: "startButton"}, {tag: "暂停", button: "pauseButton"},
                    {tag: "优先处理", button: "priorityButton"}, {tag: "删除", button: "deleteButton"},
                    {tag: "删除 on the finished list", button: "deleteButton", finishedList: true}];
        }

        function test_clickWithoutRowsSaysSo(data) {
            verify(Fixture.addRows("p", 2, data.finishedList ? 5 : 4));
            Fixture.login();
            openDownloads();
            if (data.finishedList)
                openFinished();
            var panel = data.finishedList ? finished() : running();
            compare(panel.listModel.length, 2);
            compare(panel.getCheckedIds(), "");
            compare(lastToast(), "");
            mouseClick(find(bar(), data.button));
            compare(lastToast(), "请先选择要操作的任务");
            verify(!bar().confirmDialog.visible);
            compare(Fixture.status("p0"), data.finishedList ? 5 : 4);
            compare(Fixture.status("p1"), data.finishedList ? 5 : 4);
            compare(Fixture.rowCount(), 2);
        }

        function loadingShown() {
            for (var i = 0; i < win.data.length; ++i) {
                if (win.data[i].objectName === "loading")
                    return win.data[i].visible;
            }
            fail("no loading overlay");
        }

        // --- rows ------------------------------------------------------------

        function test_rowLook_data() {
            return [
                {tag: "waiting", status: 0, icon: "stop.png", size: 1000, sizeText: "1000B", percent: "0%", color: "#4C98FD"},
                {tag: "taken", status: 1, icon: "stop.png", size: 2048, sizeText: "2.00K", percent: "0%", color: "#4C98FD"},
                {tag: "paused", status: 2, icon: "pause.png", size: 0, sizeText: "文件信息获取中...", percent: "0%", color: "#4C98FD"},
                // A new task's placeholder size: not "1B", and no percent of it.
                {tag: "waiting, size not known yet", status: 0, icon: "stop.png", size: 1, sizeText: "文件信息获取中...",
                 percent: "0%", color: "#4C98FD"},
                {tag: "paused, size not known yet", status: 2, icon: "pause.png", size: 1, progress: 5000000,
                 sizeText: "文件信息获取中...", percent: "0%", color: "#4C98FD"},
                // A row left running with no task in play (a killed client)
                // waits for its next start; a worker's report shows it run.
                {tag: "left running by an earlier run", status: 3, icon: "stop.png", size: 4000, sizeText: "3.91K",
                 progress: 1000, percent: "25%", color: "#4C98FD"},
                {tag: "running", status: 3, reported: 3, icon: "Running.png", size: 4000, sizeText: "3.91K",
                 progress: 1000, percent: "25%", color: "#4C98FD"},
                {tag: "failed", status: 4, icon: "Error.png", size: 3000, sizeText: "2.93K", progress: 1500, percent: "50%",
                 color: "#FFA724"},
                {tag: "finished", status: 5, icon: "Successful.png", size: 1048576, progress: 1048576}
            ];
        }

        function test_rowLook(data) {
            Fixture.login();
            // Rows of statuses 1 and 3 only exist while the client runs.
            verify(Fixture.addRow({"ID": "r", "TASKID": "r", "NAME": "r", "STATUS": data.status,
                                   "FILESIZE": data.size, "PROGRESS": data.progress || 0,
                                   "CREATED": "2024-05-06 07:08:09", "FINISHED": "2024-05-06 08:00:00"}));
            openDownloads();
            if (data.status === 5)
                openFinished();
            var panel = data.status === 5 ? finished() : running();
            compare(panel.listModel.length, 1);
            var row = rowOf(panel, 0);
            var icon = find(row, "statusIcon");
            if (data.reported !== undefined)
                Fixture.emitStatus("r", data.reported);
            tryVerify(function () { return String(icon.source).endsWith("/images/icons/file/" + data.icon); }, 5000,
                      String(icon.source));
            compare(icon.status, Image.Ready);
            if (data.status === 5) {
                compare(textOf(row, "fileSizeText"), "1.00M");
                compare(textOf(row, "createdText"), "2024-05-06 07:08:09");
                compare(textOf(row, "finishedText"), "2024-05-06 08:00:00");
                return;
            }
            compare(textOf(row, "percentText"), data.percent);
            verify(Qt.colorEqual(find(row, "percentText").color, data.color));
            verify(Qt.colorEqual(find(row, "progressBar").progressColor, data.color));
            compare(textOf(row, "sizeText"), data.sizeText);
            compare(textOf(row, "speedText"), "0k/S");
            compare(textOf(row, "createdText"), "2024-05-06 07:08:09");
        }

        function test_rowSignals() {
            Fixture.login();
            var name = "<img src=\"http://127.0.0.1:9/x.png\"><b>新闻</b>";
            verify(Fixture.addRow({"ID": "a", "NAME": name, "STATUS": 2, "FILESIZE": 2048, "PROGRESS": 512,
                                   "CREATED": "2024-01-02 00:00:00"}));
            verify(Fixture.addRow({"ID": "b", "NAME": "b", "STATUS": 2, "FILESIZE": 10,
                                   "CREATED": "2024-01-01 00:00:00"}));
            openDownloads();
            var a = rowOf(running(), 0);
            var b = rowOf(running(), 1);
            compare(a.taskId, "a");
            compare(textOf(a, "nameText"), name);
            compare(find(a, "nameText").textFormat, Text.PlainText);
            compare(textOf(a, "percentText"), "25%");
            compare(textOf(a, "sizeText"), "2.00K");

            Fixture.emitPercent("a", "37", "2.50M/S");
            compare(textOf(a, "percentText"), "37%");
            compare(find(a, "progressBar").value, 0.37);
            compare(textOf(a, "speedText"), "2.50M/S");
            compare(find(a, "statusIcon").taskStatus, 3);
            // Only its own row.
            compare(textOf(b, "percentText"), "0%");
            compare(textOf(b, "speedText"), "0k/S");
            compare(find(b, "statusIcon").taskStatus, 2);

            Fixture.emitPercent("a", "abc", "1.00K/S");
            compare(textOf(a, "percentText"), "0%");
            Fixture.emitStatus("a", 5);
            compare(textOf(a, "speedText"), "1MB/s");
            compare(find(a, "statusIcon").taskStatus, 3);
            Fixture.emitStatus("b", 4);
            compare(find(b, "statusIcon").taskStatus, 4);
            Fixture.emitStatus("", 0);
            compare(find(a, "statusIcon").taskStatus, 3);
            compare(find(b, "statusIcon").taskStatus, 4);
        }

        // Only a running row shows a speed: a status report other than
        // running or finished puts the idle text back.
        function test_speedFollowsTheStatus_data() {
            return [{tag: "paused", status: 2, speed: "0k/S"}, {tag: "waiting", status: 0, speed: "0k/S"},
                    {tag: "taken", status: 1, speed: "0k/S"}, {tag: "failed", status: 4, speed: "0k/S"},
                    {tag: "running", status: 3, speed: "2.50M/S"}, {tag: "finished", status: 5, speed: "1MB/s"}];
        }

        function test_speedFollowsTheStatus(data) {
            Fixture.login();
            verify(Fixture.addRow({"ID": "a", "NAME": "a", "STATUS": 3, "FILESIZE": 2048, "CREATED": "2024-01-02 00:00:00"}));
            openDownloads();
            var a = rowOf(running(), 0);
            Fixture.emitPercent("a", "37", "2.50M/S");
            compare(textOf(a, "speedText"), "2.50M/S");
            Fixture.emitStatus("a", data.status);
            compare(textOf(a, "speedText"), data.speed);
            compare(find(a, "statusIcon").taskStatus, data.status === 5 ? 3 : data.status);
        }

        // The labels show the user's counts from the login on, and opening a
        // list does not change them.
        function test_countsBeforeAListOpens() {
            verify(Fixture.addRows("p", 2, 2));
            verify(Fixture.addRows("f", 3, 5));
            verify(Fixture.addRows("other", 4, 5, "u2"));
            Fixture.login();
            compare(entry("entryDownloadRunning").label, "正在下载(2)");
            compare(entry("entryDownloadFinished").label, "下载完成(3)");
            openDownloads();
            compare(entry("entryDownloadRunning").label, "正在下载(2)");
            compare(entry("entryDownloadFinished").label, "下载完成(3)");
            openFinished();
            compare(finished().listModel.length, 3);
            compare(entry("entryDownloadRunning").label, "正在下载(2)");
            compare(entry("entryDownloadFinished").label, "下载完成(3)");
        }

        // --- with real transfers ---------------------------------------------

        function test_progressFromTheServer() {
            // Past the worker's write buffer (4 MiB), so that bytes reach the file.
            verify(Fixture.stallTransfersAfter(9000000));
            verify(Fixture.addServerTask("live", 20000000));
            Fixture.login();
            openDownloads();
            tryVerify(function () { return Fixture.runningTasks() === 1; }, 15000);
            // Rows are made anew at every reload: look again each time.
            function row() { return rowOf(running(), 0); }
            compare(row().taskId, "live");
            // Until the real size is stored the row's size is a placeholder
            // (1 byte) and its own percent is meaningless; the manager's
            // progress reports give the real one. The transfer stalls after
            // 9 of its 20 MB: whenever the row was last made, the reports
            // that follow bring it to every byte that arrived.
            tryVerify(function () {
                return textOf(row(), "percentText") === "45%" && find(row(), "progressBar").value === 0.45
                       && find(row(), "statusIcon").taskStatus === 3;
            }, 15000, "the row shows the 9 MB that arrived");
            // Paused from the page: the row reloads paused.
            mouseClick(row());
            verify(row().checked);
            mouseClick(find(bar(), "pauseButton"));
            compare(Fixture.status("live"), 2);
            tryVerify(function () { return Fixture.heldRecords() === 0; }, 15000);
            tryVerify(function () { return find(row(), "statusIcon").taskStatus === 2; }, 5000);
        }

        function test_pauseOfAQueuedTaskFromThePage() {
            verify(Fixture.reset(1));
            verify(Fixture.hangTransfers());
            verify(Fixture.addServerTask("run0", 2000));
            Fixture.login();
            tryVerify(function () { return Fixture.heldRecords() === 1; }, 15000);
            verify(Fixture.addServerTask("queued0", 2000));
            verify(Fixture.queue("queued0"));
            openDownloads();
            var index = -1;
            for (var i = 0; i < running().listModel.length; ++i) {
                if (running().listModel[i].taskId === "queued0")
                    index = i;
            }
            verify(index >= 0);
            mouseClick(rowOf(running(), index));
            mouseClick(find(bar(), "pauseButton"));
            compare(Fixture.status("queued0"), 2);
            // The running one ends; its worker passes the paused one by.
            verify(Fixture.clearFaults());
            for (var j = 0; j < running().listModel.length; ++j) {
                if (running().listModel[j].taskId === "run0")
                    mouseClick(rowOf(running(), j));
            }
            mouseClick(find(bar(), "pauseButton"));
            tryVerify(function () { return Fixture.heldRecords() === 0 && Fixture.workers() <= 1; }, 15000);
            tryVerify(function () { return Fixture.queueEmpty(); }, 15000);
            compare(Fixture.rangeRequests("queued0.bin"), 0);
            compare(Fixture.status("queued0"), 2);
        }

        // --- panels and the engines' flag -----------------------------------

        function test_tabContent_data() {
            return [{tag: "download", content: "download", entry: "entryDownloadRunning", empty: false,
                     upload: false, down: true},
                    {tag: "import", content: "import", entry: "entryExchangeRunning", empty: true,
                     upload: true, down: false},
                    {tag: "transfer", content: "transfer", entry: "entryUploadRunning", empty: true,
                     upload: true, down: false}];
        }

        function test_tabContent(data) {
            verify(Fixture.addRows("p", 1, 2));
            Fixture.login();
            layout.tabTo(data.content);
            compare(layout.activeTab, "任务");
            compare(bar().currentEntry.objectName, data.entry);
            verify(bar().currentEntry.checked);
            compare(emptyShown(), data.empty);
            compare(Fixture.inRunningUi(), data.down);
            compare(Fixture.uploadRunningShown(), data.upload);
            compare(G.onUploadingTaskUI, data.upload);
            // Here (not Windows) the exchange section is hidden, its lists exist.
            verify(!find(page.leftPanel, "exchangeSection").visible);
        }

        function test_leavingTheRunningListStopsProgress() {
            verify(Fixture.addRows("p", 1, 2));
            Fixture.login();
            openDownloads();
            verify(Fixture.inRunningUi());
            openFinished();
            verify(!Fixture.inRunningUi());
            verify(!finished().isRunning());
            verify(!find(bar(), "retryButton").enabled && !find(bar(), "startButton").enabled
                   && !find(bar(), "pauseButton").enabled && !find(bar(), "priorityButton").visible);
            mouseClick(entry("entryDownloadRunning"));
            verify(Fixture.inRunningUi());
            // A library tab.
            mouseClick(find(win.contentItem, "tab_生产库"));
            verify(!Fixture.inRunningUi());
            compare(layout.activeTab, "生产库");
        }
    }
}
