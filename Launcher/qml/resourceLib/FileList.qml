import QtQuick 2.15
import QtQuick.Controls 2.15
import "../comps"
import "share"
import "../js/global.js" as G
import "../js/library.js" as Lib

// The resource list of a library: one result page shown as thumbnails or as
// a list, the checks of its rows, the drag list, downloads and the menu
// callbacks. It asks the models for everything and decides nothing itself
// that the server or the models decide.
Item {
    id: list
    property bool isAssetLib: false
    property var toolBar: null          // the library's tool bar
    property var footer: null           // the library's footer
    property var censorRules: []        // review rules, written by the session
    property var resourceList: []
    property var checks: []             // itemChecked by row index
    property int rangeStart: -1
    property bool thumbView: true
    property bool inLoading: false
    property var dragList: []
    property var dragGrab: null         // holds the drag image once grabbed
    property int grabSerial: 0          // presses grabbed so far
    property int grabbedSerial: 0       // the last press whose grab arrived
    property bool dragOnGrab: false
    // Dialogs of the menus (rename goes through the tool bar's new-folder dialog).
    property var favouriteDialog: ownFavouriteDialog
    property var shareLinkDialog: ownShareLinkDialog
    property var renameDialog: null
    readonly property alias shareDialog: ownShareDialog
    readonly property int thumbColumns: grid.columns
    readonly property alias thumbMask: thumbMask
    readonly property alias rowMenu: rowMenu
    readonly property alias listMenu: listMenu
    // The rubber band: drawn from the main window's press, moves and
    // release; its start in the grid's content coordinates. A press on the
    // grid beside the cards only arms it: the band starts once the pointer
    // has moved past the platform's drag distance with the left button
    // held, so that a click with a jitter of the hand stays a click. A
    // press on a card never arms it.
    property bool bandArmed: false
    property bool banding: false
    property point bandStart: Qt.point(0, 0)
    property point bandPressAt: Qt.point(0, 0)
    readonly property var res: typeof QresModel !== "undefined" ? QresModel : null
    readonly property var session: typeof BaseSlotsClass !== "undefined" ? BaseSlotsClass : null
    readonly property var treeModel: isAssetLib ? (typeof AssetTreeModel !== "undefined" ? AssetTreeModel : null)
                                                : (typeof QTreeModel !== "undefined" ? QTreeModel : null)
    readonly property int checkedCount: {
        var n = 0;
        for (var i = 0; i < checks.length; ++i)
            if (checks[i])
                ++n;
        return n;
    }

    signal startDownloadNotify(var id)
    signal notifyCheckedAll(bool checked)
    signal picSearchRet()
    signal folderClick(var id)

    function toast(text) {
        if (G.root)
            G.root.showToast(text);
    }
    function callTool(name, args) {
        if (!toolBar || typeof toolBar[name] !== "function") {
            console.warn("FileList: the tool bar has no", name);
            return undefined;
        }
        return toolBar[name].apply(toolBar, args || []);
    }

    // --- result pages ---------------------------------------------------------
    function refreshResourceFileList(isPicSearch, json) {
        if (G.root)
            G.root.hideLoading();
        inLoading = false;
        var page = json;
        if (typeof json === "string") {
            try {
                page = JSON.parse(json);
            } catch (e) {
                console.warn("FileList: a result page that is not JSON:", e);
                page = {};
            }
        }
        page = page || {};
        var rows = page.resourceList || [];
        rangeStart = -1;
        resourceList = rows;
        // A new listing starts with nothing checked; the tool bar's "全选"
        // follows through notifyCheckedAll.
        checkAll(false);
        G.setResourceFileListJsonStr(rows);
        if (footer)
            footer.updatePageInfo(page.currentPage, page.totalPage, page.totalCount);
        if (isPicSearch === true || isPicSearch === "true")
            picSearchRet();
    }
    // A listing failed: the loading state ends, the rows stay.
    function resourceFileListFailed() {
        inLoading = false;
        if (G.root)
            G.root.hideLoading();
    }
    function switchShowView(thumb) {
        thumbView = thumb;
    }

    // --- checks -----------------------------------------------------------------
    function getCheckedByIndex(index) {
        return checks[index] === true;
    }
    function setChecked(index, checked) {
        var c = checks.slice();
        c[index] = checked;
        checks = c;
    }
    function checkAll(checked) {
        var c = [];
        for (var i = 0; i < resourceList.length; ++i)
            c.push(checked === true);
        checks = c;
        notifyCheckedAll(checked === true);
    }
    // A plain click: this row alone, toggled; it starts the next range.
    function checkOne(index) {
        var was = getCheckedByIndex(index);
        var c = [];
        for (var i = 0; i < resourceList.length; ++i)
            c.push(false);
        c[index] = !was;
        checks = c;
        rangeStart = index;
    }
    // mode 0 plain, 1 Ctrl (toggle, a checked row starts the range), 2 Shift.
    function checkMul(index, mode) {
        if (mode === 1) {
            var now = !getCheckedByIndex(index);
            setChecked(index, now);
            if (now)
                rangeStart = index;
        } else if (mode === 2 && rangeStart >= 0) {
            var c = checks.slice();
            var from = Math.min(rangeStart, index), to = Math.max(rangeStart, index);
            for (var i = from; i <= to; ++i)
                c[i] = true;
            checks = c;
        } else {
            checkOne(index);
        }
    }
    function getCheckedResObjList() {
        var out = [];
        for (var i = 0; i < resourceList.length; ++i)
            if (checks[i] === true)
                out.push(resourceList[i]);
        return out;
    }

    // --- drag out -----------------------------------------------------------------
    // The rows a drag of row id carries: that row and every checked non-folder.
    function updateFileListForDragList(id) {
        var out = [];
        for (var i = 0; i < resourceList.length; ++i) {
            var row = resourceList[i];
            if (String(row.id) === String(id) || (checks[i] === true && Number(row.type) !== 7))
                out.push(row);
        }
        dragList = out;
        return out;
    }
    function getDragIconSavePath() {
        return res ? res.getDragIconSavePath() : "";
    }
    // On a press: the drag list and its grabbed preview, kept for the drag.
    // The previews keep a size of their own while hidden, so they are
    // grabbed as they are: a shown and hidden-again positioner is never laid
    // out in time and gives an empty grab. The grab arrives with the next
    // frame; a drag started before that waits for it.
    function prepareDrag(id) {
        var rows = updateFileListForDragList(id);
        dragGrab = null;
        dragOnGrab = false;
        var serial = ++grabSerial;
        if (rows.length === 0) {
            grabbedSerial = serial;
            return;
        }
        var preview = thumbView ? thumbPreview : listPreview;
        var path = getDragIconSavePath();
        var started = preview.grabToImage(function (result) {
            if (serial !== grabSerial)
                return;         // a later press grabs its own rows
            grabbedSerial = serial;
            // The grab object is deleted after this call: its image is kept.
            grabbedImage.image = result.image;
            dragGrab = grabbedImage;
            if (path !== "" && !result.saveToFile(path))
                console.warn("FileList: the drag image was not saved to", path);
            if (dragOnGrab) {
                dragOnGrab = false;
                runDrag();
            }
        });
        if (!started) {
            console.warn("FileList: the drag image could not be grabbed; the drag goes on without it");
            grabbedSerial = serial;
        }
    }
    // The press ended before its grab arrived: no drag starts after it.
    function cancelPendingDrag() {
        dragOnGrab = false;
    }
    function runDrag() {
        if (!res)
            return;
        if (!res.canDragResFile(G.currentDomainType)) {
            toast("您没有权限执行该操作");
            return;
        }
        if (dragList.length === 0)
            return;
        if (grabbedSerial !== grabSerial) {
            dragOnGrab = true;
            return;
        }
        if (G.root)
            G.root.movable = false;
        res.onDrapOut(dragList, dragGrab, isAssetLib);
        if (G.root)
            G.root.movable = true;
        checkAll(false);
    }

    // --- drops onto a personal folder -------------------------------------------
    // Only the client's own drag text moves anything.
    function dropOnFolder(folderRow, text) {
        var ids = Lib.dropIds(text);
        if (ids.length === 0) {
            console.warn("FileList: a drop that is not the client's own drag was refused");
            return false;
        }
        moveResToFolder(folderRow.id, ids);
        return true;
    }
    function moveResToFolder(folderId, ids) {
        if (!res || typeof res.moveResource !== "function") {
            console.warn("FileList: the library model cannot move resources; nothing moved");
            return;
        }
        if (G.root)
            G.root.showLoading();
        res.moveResource({"folderId": folderId, "resourceList": ids, "syncMode": 1});
    }

    // --- downloads ---------------------------------------------------------------
    // toDownload's answer: present -> downloaded, refused/none -> nothing.
    function markOf(handOff) {
        switch (Number(handOff)) {
        case 1: case 2: case 5: return 1;
        case 3: case 6: return 2;
        default: return 0;
        }
    }
    function downloadOne(row, rowActions, path) {
        if (G.root && typeof G.root.downCountNotice === "function")
            G.root.downCountNotice(1);
        var handOff = res ? res.toDownload(row, path, isAssetLib, "", true) : 0;
        if (rowActions)
            rowActions.downStatus = markOf(handOff);
        return handOff;
    }
    function itemDownButtonClicked(row, index, rowActions) {
        callTool("openSelectDownFolderDialog", [function (path) { list.downloadOne(row, rowActions, path); }, null]);
    }
    function downloadRows(rows, path) {
        checkAll(false);
        if (G.root && typeof G.root.downCountNotice === "function")
            G.root.downCountNotice(rows.length);
        if (res && res.batchToDownload(rows, isAssetLib, path)) {
            for (var i = 0; i < rows.length; ++i)
                startDownloadNotify(rows[i].id);
        }
    }
    function menuDownload(row) {
        var checked = getCheckedResObjList();
        callTool("openSelectDownFolderDialog", [function (path) {
            if (checked.length === 0)
                list.downloadOne(row, list.actionsOf(row), path);
            else
                list.downloadRows(checked, path);
        }, null]);
    }
    function actionsOf(row) {
        var view = thumbView ? grid : listView;
        for (var i = 0; i < resourceList.length; ++i) {
            if (resourceList[i] === row) {
                var item = view.itemAtIndex(i);
                return item ? item.rowActions : null;
            }
        }
        return null;
    }

    // --- open ------------------------------------------------------------------------
    function onItemDoubleClicked(row) {
        if (Number(row.type) === 7) {
            if (treeModel)
                treeModel.onFolderClick(G.currentDomainType, row.domainId, row.id, row.name,
                                        row.linkResId !== undefined ? row.linkResId : "");
            callTool("resetSearchFilterStatus", []);
            folderClick(row.id);
        } else if (res) {
            res.onPlayResObj(row, isAssetLib);
        }
    }

    // --- menus -----------------------------------------------------------------------
    function openRowMenu(host, x, y, row, index) {
        var p = host.mapToItem(list, x, y);
        rowMenu.openPopMenu(p.x, p.y, row);
    }
    function openListMenu(x, y) {
        var t = Number(G.currentDomainType);
        var folder = isAssetLib ? G.currentPathNavFolderIdForAssetLib : G.currentPathNavFolderId;
        if (t === 14 || t === 15 || t === 17 || folder === "_GROUP_DOMAIN_")
            return;
        listMenu.openPopMenu(x, y);
    }
    function rowsOrThis(row) {
        var checked = getCheckedResObjList();
        return checked.length > 0 ? checked : [row];
    }
    function allowed(operation, id) {
        if (!res)
            return false;
        var answer = res.userCanOpearte(operation, id);
        return answer !== undefined && answer !== null && answer.canOperate === true;
    }
    function callDialog(dialog, what, name, args) {
        if (!dialog || typeof dialog[name] !== "function") {
            console.warn("FileList: no", what, "to open");
            return;
        }
        dialog[name].apply(dialog, args);
    }
    function menuAction(text, row) {
        switch (text) {
        case "打开": onItemDoubleClicked(row); break;
        case "分享": callDialog(shareLinkDialog, "share-link dialog", "openDialog", [row]); break;
        case "重命名":
            if (!allowed("edit", row.id)) {
                if (res)
                    res.showInformationNotice("您没有权限执行该操作,请联系管理员");
                break;
            }
            // The row's own space: in the whole space (domain type 3) a
            // renamed folder's space is what the tree reloads.
            callDialog(renameDialog || (toolBar ? toolBar.newFolderDialog : null), "rename dialog",
                       "openRenameResDialog", [row.id, row.name, row.type,
                                               row.domainType !== undefined && row.domainType !== null
                                               ? row.domainType : G.currentDomainType, row.domainId]);
            break;
        case "删除 ": deleteRows(rowsOrThis(row)); break;
        case "刷新": callTool("refresh", [false, true]); break;
        case "下载": menuDownload(row); break;
        case "复制到...": openMoveCopy(false, rowsOrThis(row)); break;
        case "移动到...": openMoveCopy(true, rowsOrThis(row)); break;
        case "收藏": confirm("favourite", "确定要收藏该资源吗?", row); break;
        case "取消收藏": confirm("cancelFavourite", "确定要将该资源取消收藏吗?", row); break;
        case "设置访问权限":
        case "共享":
            share(row.id, row.folderId, Number(row.type) === 7);
            break;
        case "上传": callTool("upload", []); break;
        case "新建文件夹": callTool("requestCreateFolder", []); break;
        default: console.warn("FileList: unknown menu entry", text);
        }
    }
    function deleteRows(rows) {
        var ids = [];
        for (var i = 0; i < rows.length; ++i)
            ids.push(rows[i].id);
        if (!allowed("delete", ids.join(","))) {
            toast("您没有权限执行该操作");
            return;
        }
        confirm("delete", rows.length > 1 ? "此操作将删除选中资源, 是否继续？" : "此操作将删除该资源, 是否继续？", rows);
    }
    function confirm(purpose, text, data) {
        messageDialog.data = data;
        messageDialog.openDialog(purpose, text);
    }
    function confirmed(purpose, data) {
        messageDialog.cancel();
        if (purpose === "delete") {
            var param = "";
            for (var i = 0; i < data.length; ++i)
                param += "id=" + data[i].id + "&";  // the model encodes each id
            var ok = res ? res.deleteResource(param) : false;
            toast(ok ? "成功" : "失败");
            if (ok)
                callTool("refresh", [false, true]);
        } else if (purpose === "favourite") {
            callDialog(favouriteDialog, "favourites folder dialog", "openDialog", [data.id]);
        } else if (purpose === "cancelFavourite") {
            var done = res ? res.deleteResLink([data.id], Number(G.currentDomainType) === 17) : false;
            if (done)
                callTool("refresh", [false, true]);
            toast("取消收藏" + (done ? "成功" : "失败"));
        }
    }
    // Access rights of one resource or folder; folderId is where its
    // inherited entries come from.
    function share(resId, folderId, isFolder) {
        if (!allowed("acl", resId)) {
            if (res)
                res.showInformationNotice("您没有权限执行该操作,请联系管理员");
            return;
        }
        ownShareDialog.openDialog(resId, folderId, isFolder === true);
    }
    function openMoveCopy(move, rows) {
        if (!res)
            return;
        if (isAssetLib && move) {
            var assetDialog = G.assertMoveDialogId;
            if (!assetDialog) {
                console.warn("FileList: no asset move dialog to open");
                return;
            }
            assetDialog.nodeAssertListInit = res.loadResTreeByParentId(0, "LIBRARY_PUBLIC_DOMAIN_");
            assetDialog.openDialog(rows);
            return;
        }
        var dialog = G.moveCopyToDialogId;
        if (!dialog) {
            console.warn("FileList: no move/copy dialog to open");
            return;
        }
        dialog.nodeAssertListInit = isAssetLib ? res.loadResTreeByParentId(0, "LIBRARY_PUBLIC_DOMAIN_") : [];
        dialog.nodePersonListInit = res.loadResTreeByParentId(2, "_PERSON_DOMAIN_");
        dialog.nodeGroupListInit = res.loadResTreeByParentId(1, "_GROUP_DOMAIN_");
        dialog.nodePubListInit = res.loadResTreeByParentId(0, "_PUBLIC_DOMAIN_");
        dialog.openDialog(isAssetLib, move, rows);
    }
    function submitCensorWith(rule, row) {
        if (!treeModel || typeof treeModel.submitCensor !== "function") {
            console.warn("FileList: no tree model to submit for review");
            return;
        }
        treeModel.submitCensor(String(rule.rulecode), String(rule.columncode), String(rule.columnname), String(row.id));
    }

    // --- tooltips ---------------------------------------------------------------------
    function showTips(cell, x, y, text) {
        var p = cell.mapToItem(list, x, y);
        if (p.y + 90 < -100) {
            hideTips();
            return;
        }
        tips.text = text;
        tips.x = p.x;
        tips.y = Math.max(0, p.y);
        tips.visible = true;
        if (G.root)
            G.root.movable = false;
    }
    function hideTips() {
        if (!tips.visible)
            return;
        tips.visible = false;
        if (G.root)
            G.root.movable = true;
    }

    Component.onCompleted: G.resourceLibFileListCombId = list

    Connections {
        target: G.root ? G.root : null
        ignoreUnknownSignals: true
        function onCtrlAll() { if (list.visible) list.checkAll(true); }
        function onTopClicked() { list.checkAll(false); }
        function onMousePress(x, y) { list.bandPress(x, y); }
        function onMouseMove(x, y) { list.bandMove(x, y); }
        function onMouseRelease(x, y) { list.bandEnd(); }
    }

    // --- views --------------------------------------------------------------------------
    Text {
        objectName: "emptyText"
        anchors.centerIn: parent
        visible: list.resourceList.length === 0
        textFormat: Text.PlainText
        text: "暂无数据"
        color: G.root && G.root.config ? G.root.config.grayNoticeColor : "#777777"
    }

    function bandSelect(x1, y1, x2, y2) {
        var c = [];
        // Content coordinates, as the cells lie.
        var r = {"x1": x1, "y1": y1, "x2": x2, "y2": y2};
        for (var i = 0; i < resourceList.length; ++i) {
            var col = i % grid.columns, rowNo = Math.floor(i / grid.columns);
            c.push(Lib.insideBand(r, {"x": col * grid.cellWidth, "y": rowNo * grid.cellHeight,
                                      "width": grid.cellWidth, "height": grid.cellHeight}));
        }
        checks = c;
    }
    // The window reports every press, move and release in its own
    // coordinates, before the items under the pointer see them, and without
    // the button. A band may start from a press inside this list's
    // thumbnails while a library tab is current (the list on show is the
    // only visible one); the grid stands still while it is drawn.
    // A press on a card is the card's: a click, a Ctrl or Shift pick, or a
    // drag out of the ticked cards. The window's moves reach the band
    // before the card, and one move may pass the band's distance and the
    // drag's at once, so the card is told apart here, at the press, and
    // not by the moves that follow: a band armed there would untick the
    // cards the drag carries.
    function bandPress(x, y) {
        bandEnd();
        if (!thumbView || !grid.visible || !(Number(G.currentTab) < 2))
            return;
        var p = grid.mapFromItem(null, x, y);
        if (p.x < 0 || p.y < 0 || p.x >= grid.width || p.y >= grid.height)
            return;
        // A press on the scroll bar scrolls, and one on a menu, dialog or
        // tooltip over the list belongs to it.
        if (hits(grid.ScrollBar.vertical, x, y))
            return;
        var cell = grid.itemAt(p.x + grid.contentX, p.y + grid.contentY);
        if (cell && hits(cell.pressArea, x, y))
            return;
        var overlay = list.Overlay.overlay;
        for (var i = 0; overlay && i < overlay.children.length; ++i) {
            if (hits(overlay.children[i], x, y))
                return;
        }
        bandStart = Qt.point(p.x + grid.contentX, p.y + grid.contentY);
        bandPressAt = Qt.point(x, y);
        bandArmed = true;
    }
    // Past the drag distance along either axis, as the views measure a drag.
    function pastDragDistance(x, y) {
        var distance = Qt.styleHints.startDragDistance;
        return Math.abs(x - bandPressAt.x) > distance || Math.abs(y - bandPressAt.y) > distance;
    }
    function hits(item, x, y) {
        return item !== null && item !== undefined && item.visible && item.contains(item.mapFromItem(null, x, y));
    }
    function bandMove(x, y) {
        if (!banding) {
            // The list saw the press by then: only the left button draws.
            if (!bandArmed || !leftButtonHeld.active || !pastDragDistance(x, y))
                return;
            banding = true;
        }
        var p = grid.mapFromItem(null, x, y);
        var cx = p.x + grid.contentX, cy = p.y + grid.contentY;
        var topLeft = list.mapFromItem(grid, Math.min(bandStart.x, cx) - grid.contentX,
                                       Math.min(bandStart.y, cy) - grid.contentY);
        band.x = topLeft.x;
        band.y = topLeft.y;
        band.width = Math.abs(cx - bandStart.x);
        band.height = Math.abs(cy - bandStart.y);
        band.visible = true;
        bandSelect(bandStart.x, bandStart.y, cx, cy);
    }
    function bandEnd() {
        bandArmed = false;
        banding = false;
        band.visible = false;
    }

    GridView {
        id: grid
        objectName: "thumbView"
        anchors.fill: parent
        visible: list.thumbView
        clip: true
        cellWidth: 180
        cellHeight: 150
        interactive: !list.banding
        readonly property int columns: Math.max(1, Math.floor(width / cellWidth))
        model: list.resourceList
        ScrollBar.vertical: ScrollBar { objectName: "thumbScrollBar" }
        delegate: ThumbNode {
            resourceFile: modelData
            control: list
            mIndex: index
            itemChecked: list.checks[index] === true
        }
        // Empty space under the cells: the short menu.
        MouseArea {
            z: -1
            width: grid.width
            height: Math.max(grid.height, grid.contentHeight)
            acceptedButtons: Qt.RightButton
            onClicked: list.openListMenu(mouse.x, mouse.y - grid.contentY)
        }
    }
    // Whether the left button went down over the thumbnails and is still
    // held: watched from above the grid without taking the press from the
    // cells or the grid (a handler below the grid does not see it).
    Item {
        anchors.fill: grid
        visible: grid.visible
        PointHandler {
            id: leftButtonHeld
            acceptedButtons: Qt.LeftButton
        }
    }
    ListView {
        id: listView
        objectName: "listView"
        anchors.fill: parent
        visible: !list.thumbView
        clip: true
        model: list.thumbView ? [] : list.resourceList
        ScrollBar.vertical: ScrollBar {}
        delegate: FileNode {
            resourceFile: modelData
            control: list
            mIndex: index
            itemChecked: list.checks[index] === true
        }
        MouseArea {
            z: -1
            width: listView.width
            height: Math.max(listView.height, listView.contentHeight)
            acceptedButtons: Qt.RightButton
            onClicked: list.openListMenu(mouse.x, mouse.y - listView.contentY)
        }
    }
    Rectangle {
        id: band
        objectName: "selectionBand"
        visible: false
        color: "#202D7FF0"
        border.color: "#2D7FF0"
    }

    // The rounded top of a thumbnail's picture, drawn once for every cell.
    ShaderEffectSource {
        id: thumbMask
        width: 158.3
        height: 89.04
        visible: false
        sourceItem: Rectangle { width: 158.3; height: 89.04; radius: 6 }
    }

    // Hidden previews of the drag list, grabbed as the drag image: cells in
    // rows of four, or rows under each other, placed by their index.
    QtObject {
        id: grabbedImage
        property var image: null
    }
    Item {
        id: thumbPreview
        objectName: "thumbPreview"
        readonly property int count: list.thumbView ? list.dragList.length : 0
        visible: false
        width: Math.min(count, 4) * 180
        height: Math.ceil(count / 4) * 140
        Repeater {
            model: list.thumbView ? list.dragList : []
            DragThumbNode {
                x: (index % 4) * width
                y: Math.floor(index / 4) * height
                resourceFile: modelData
            }
        }
    }
    Item {
        id: listPreview
        objectName: "listPreview"
        readonly property int count: list.thumbView ? 0 : list.dragList.length
        visible: false
        width: count > 0 ? 121 : 0
        height: count * 70
        Repeater {
            model: list.thumbView ? [] : list.dragList
            DragFileNode {
                y: index * height
                resourceFile: modelData
            }
        }
    }

    MyToolTip {
        id: tips
        visible: false
    }
    RightPopMenu {
        id: rowMenu
        callbackCombId: list
    }
    SimpleRightMenu {
        id: listMenu
        callbackCombId: list
    }
    MyMessageDialog {
        id: messageDialog
        onConfirm: list.confirmed(messageDialog.id, messageDialog.data)
    }

    SelectFavoriteFolderDialog {
        id: ownFavouriteDialog
        toolBar: list.toolBar
    }
    ShareResLinkDialog {
        id: ownShareLinkDialog
        successDialog: ownShareSuccessDialog
    }
    ShareResLinkSuccessDialog {
        id: ownShareSuccessDialog
    }
    ShareDialog {
        id: ownShareDialog
    }
}
