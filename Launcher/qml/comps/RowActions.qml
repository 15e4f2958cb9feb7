import QtQuick 2.15
import "../js/global.js" as G

// What a list row and a thumbnail cell do alike: their download mark and its
// progress, the download manager's signals, press, drag, click and drop.
// The row or cell gives the hit areas of its check box and download mark.
QtObject {
    id: actions
    property var resourceFile: ({})
    property var control: null          // the resource list
    property int index: -1
    property bool thumb: false          // cells match a favourite by its own id
    property Item host: null            // the row or cell, grabbed for the drag image
    property int downStatus: resourceFile && resourceFile.downStatus !== undefined ? Number(resourceFile.downStatus) : 0
    property bool showProgress: false
    property real progress: 0
    property point pressPoint
    property bool pressed: false
    property bool dragStarted: false
    property string enteredText: ""
    readonly property bool isFolder: resourceFile && Number(resourceFile.type) === 7
    readonly property var downloadManager: typeof DownloadManager !== "undefined" ? DownloadManager : null

    // startDownDragResSign and downloadFinished name a resource; does it name this row?
    function matches(resId, favId) {
        var row = resourceFile || {};
        if (row.id !== undefined && String(row.id) === String(resId))
            return true;
        if (thumb)
            return favId !== undefined && favId !== "" && String(row.id) === String(favId);
        return row.linkResId !== undefined && row.linkResId !== "" && String(row.linkResId) === String(resId);
    }

    function startDownload(id) {
        if (resourceFile && String(resourceFile.id) === String(id))
            downStatus = 1;
    }
    function downloadStarted(resId, favId, part) {
        if (!matches(resId, favId))
            return;
        downStatus = 1;
        showProgress = true;
    }
    // Only the row of the finished download changes: others may still run.
    function downloadEnded(resId, favId, success) {
        if (!matches(resId, favId))
            return;
        showProgress = false;
        downStatus = success ? 2 : 0;
    }

    function press(mouse) {
        pressed = true;
        dragStarted = false;
        pressPoint = Qt.point(mouse.x, mouse.y);
        if (isFolder || !control)
            return;
        var ctrl = mouse.modifiers & Qt.ControlModifier;
        var shift = mouse.modifiers & Qt.ShiftModifier;
        if (!ctrl && !shift && !control.getCheckedByIndex(index))
            control.checkAll(false);
        control.prepareDrag(resourceFile.id);
    }

    function move(mouse) {
        if (!pressed || dragStarted || isFolder || !control)
            return;
        if (Math.abs(mouse.x - pressPoint.x) + Math.abs(mouse.y - pressPoint.y) < 10)
            return;
        dragStarted = true;
        pressed = false;
        control.runDrag();
    }

    // A drag waiting for its image does not start after the button is up.
    function release() {
        pressed = false;
        if (control && typeof control.cancelPendingDrag === "function")
            control.cancelPendingDrag();
    }

    // checkArea and markArea: {x, y, width, height} in the host's coordinates.
    function click(mouse, checkArea, markArea) {
        if (!control)
            return;
        if (mouse.button === Qt.RightButton) {
            control.openRowMenu(host, mouse.x, mouse.y, resourceFile, index);
            return;
        }
        var inside = function (r) {
            return mouse.x >= r.x && mouse.x <= r.x + r.width && mouse.y >= r.y && mouse.y <= r.y + r.height;
        };
        if (control.getCheckedByIndex(index) && inside(checkArea)) {
            control.setChecked(index, false);
            return;
        }
        if (downStatus === 0 && !isFolder && inside(markArea)) {
            var res = typeof QresModel !== "undefined" ? QresModel : null;
            if (res && res.canDownloadFile(G.currentDomainType))
                control.itemDownButtonClicked(resourceFile, index, actions);
            else if (G.root)
                G.root.showToast("当前无下载权限！");
            return;
        }
        var ctrl = mouse.modifiers & Qt.ControlModifier;
        var shift = mouse.modifiers & Qt.ShiftModifier;
        control.checkMul(index, ctrl ? 1 : shift ? 2 : 0);
    }

    // Drops onto a personal folder: the text is remembered on entering.
    readonly property bool acceptsDrops: resourceFile && Number(resourceFile.domainType) === 2 && isFolder
    function dragEntered(drag) {
        enteredText = drag.hasText ? String(drag.text) : "";
    }
    function dropped(drop) {
        var text = enteredText !== "" ? enteredText : (drop.hasText ? String(drop.text) : "");
        enteredText = "";
        if (control && control.dropOnFolder(resourceFile, text))
            drop.acceptProposedAction();
    }

    property Connections listSignals: Connections {
        target: actions.control
        ignoreUnknownSignals: true
        function onStartDownloadNotify(id) { actions.startDownload(id); }
    }
    property Connections managerSignals: Connections {
        target: actions.downloadManager
        ignoreUnknownSignals: true
        function onStartDownDragResSign(resId, favId, resName, part) { actions.downloadStarted(resId, favId, part); }
        function onDownloadFinished(id, resId, favId, resName, success) { actions.downloadEnded(resId, favId, success); }
        function onPercentSign(tskId, resId, percent, speed) {
            if (actions.showProgress && actions.matches(resId, ""))
                actions.progress = Number(percent) || 0;
        }
    }
}
