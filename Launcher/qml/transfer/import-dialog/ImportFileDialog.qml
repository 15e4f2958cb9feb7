import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import "../../comps"
import "../../js/global.js" as G
import "../../js/util.js" as Util

// The import dialog: the chosen files on the left, their catalogue (name,
// class, ingest rule, tags, description) on the right, the target folder
// below; "确定" hands the list to the upload manager in pages.
Popup {
    id: dialog
    objectName: "importFileDialog"
    width: 650
    height: 500
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 0

    property string targetFolderId: "_PUBLIC_DOMAIN_"
    property int targetDomainType: 0
    property string targetDomainId: ""
    property bool canUpload: true
    property string uploadPath: "公共资源"
    property bool inSelectFolder: false
    property string importFolderDir: ""
    property bool mIsAssetLib: false
    property var contentJson: ({})
    property string scpInId: ""
    property var fileNameRule: ""
    property int batchSubmitPageSize: 25
    // The folder selected in the library when the target was taken from it.
    property var libraryFolder: ({})
    property real xDelta: 0
    property bool submitEnabled: true

    readonly property var root: G.root
    readonly property var config: root ? root.config : null
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0
    readonly property var qresModel: root && root.qresModel ? root.qresModel : null
    readonly property var qUploadModel: root && root.qUploadModel ? root.qUploadModel : null
    readonly property var treeModel: root && root.treeModel ? root.treeModel : null
    readonly property alias fileListPanel: leftPanel
    readonly property alias catlogPanel: rightPanel
    readonly property alias folderLine: bottomFolder
    readonly property alias selectFolderDialog: folderDialog

    signal scpInListUpdate(var names, int index)

    function session() {
        return typeof BaseSlotsClass !== "undefined" && BaseSlotsClass ? BaseSlotsClass : null;
    }

    // A call into a model object; a missing object or function is logged and
    // gives undefined.
    function modelCall(model, modelName, name, args) {
        if (!model || typeof model[name] !== "function") {
            console.warn("import dialog: " + modelName + "." + name + " is not available");
            return undefined;
        }
        return model[name].apply(model, args || []);
    }

    function toast(text) {
        if (root && typeof root.showToast === "function")
            root.showToast(text);
        else
            console.warn("import dialog: no window for the notice " + text);
    }

    function setMovable(on) {
        if (root && root.movable !== undefined)
            root.movable = on;
    }

    // --- opening -------------------------------------------------------------------
    function openImportFileDialog(files, xDelta, isAssetLib) {
        mIsAssetLib = isAssetLib === true;
        var urls = [];
        for (var i = 0; files && i < files.length; ++i)
            urls.push(String(files[i]));
        var result = modelCall(qresModel, "QresModel", "urlListToLocalFileJsonListWithExtensionFilter", [urls]);
        importFolderDir = "";
        openDialog(xDelta, isAssetLib);
        addFiltered(result, "");
    }

    // Only a local folder URL names a folder; its path is the URL decoded
    // (spaces, "%", "#" and non-ASCII names arrive percent-encoded).
    function localFolderPath(url) {
        var text = String(url);
        if (text.indexOf("file:") !== 0)
            return "";
        var rest = text.substring(5);
        if (rest.indexOf("//") === 0) {
            var slash = rest.indexOf("/", 2);
            var host = slash < 0 ? rest.substring(2) : rest.substring(2, slash);
            if (host !== "" && host !== "localhost")
                return "";
            rest = slash < 0 ? "/" : rest.substring(slash);
        }
        var cut = rest.search(/[?#]/);
        if (cut >= 0)
            rest = rest.substring(0, cut);
        try {
            var path = decodeURIComponent(rest);
        } catch (e) {
            return "";
        }
        if (G.isWindowOs && /^\/[A-Za-z]:/.test(path))
            path = path.substring(1);
        return path;
    }

    function importFolderInAllFilesTo(currentFolder, xDelta, isAssetLib) {
        mIsAssetLib = isAssetLib === true;
        var folder = localFolderPath(currentFolder);
        if (folder === "") {
            console.warn("import dialog: not a local folder: " + String(currentFolder));
            toast("无法导入该文件夹");
            return;
        }
        var files = modelCall(qUploadModel, "QUploadModel", "recursFolderToAllFilesPath", [folder]) || [];
        var result = modelCall(qresModel, "QresModel", "filesExtensionFilter", [files]);
        openDialog(xDelta, isAssetLib);
        if (addFiltered(result, folder))
            importFolderDir = folder;
    }

    // Adds what the filters let through; false when nothing was left.
    function addFiltered(result, folder) {
        if (!result) {
            console.warn("import dialog: the file filter gave no answer");
            return false;
        }
        if (result.allSupport === false)
            toast(result.noSupportMsg);
        if (result.hasFilterSomeCharacter === true)
            toast(result.hasFilterSomeNotice);
        var paths = result.localFileJsonArray || [];
        if (paths.length === 0)
            return false;
        if (folder === "")
            Util.addUploadImportFile(paths);
        else
            Util.addUploadImportFolder(paths, folder);
        updateClassTagCategory();
        leftPanel.checkFirstItem();
        leftPanel.reload();
        getLastSelectFolderRecord(mIsAssetLib);
        return true;
    }

    function openDialog(xDelta, isAssetLib) {
        submitEnabled = true;
        var s = session();
        var text = s ? s.getMySetting() : "";
        try {
            contentJson = text ? JSON.parse(text) : {};
        } catch (e) {
            console.warn("import dialog: the user's settings are no JSON object");
            contentJson = {};
        }
        if (!contentJson || typeof contentJson !== "object")
            contentJson = {};
        setMovable(false);
        if (opened || visible)
            return;
        dialog.xDelta = xDelta === undefined ? 0 : Number(xDelta);
        if (s)
            s.loadScpInList(isAssetLib === true);
        showScpInList();
        place();
        open();
    }

    // The ingest rules on show. The dialog asks the server for them on each
    // opening; when the answer comes while it is open, the rules shown (and
    // the one chosen) are those of the answer, not those of another library.
    function showScpInList() {
        var index = Number(contentJson.lastScpInIndex);
        if (!(index >= 0 && index < G.scpInList.length))
            index = 0;
        G.mapScpListToNameList(index);
        scpInListUpdate(G.combBoxScpInModel, index);
    }

    function place() {
        var area = parent;
        if (!area)
            return;
        x = Math.round((area.width - width) / 2 - xDelta);
        y = Math.round((area.height - height) / 2 - 30);
    }

    Connections {
        target: dialog.root
        ignoreUnknownSignals: true
        function onVisibleChanged() { if (dialog.opened) dialog.place(); }
        function onScpInListLoaded() { if (dialog.opened) dialog.showScpInList(); }
    }

    // --- target folder -------------------------------------------------------------
    function getLastSelectFolderRecord(isAssetLib) {
        inSelectFolder = false;
        var folder = (isAssetLib ? G.selectedTreeModelJsonDataForAssetLib : G.selectedTreeModelJsonData) || {};
        libraryFolder = folder;
        targetFolderId = folder.folderId === undefined || folder.folderId === null ? "" : String(folder.folderId);
        canUpload = folder.canUpload === true;
        uploadPath = folder.path === undefined || folder.path === null ? "" : String(folder.path);
        targetDomainType = isAssetLib ? 4 : Number(folder.domainType) || 0;
        targetDomainId = "";
        bottomFolder.showPath(libraryPathText(isAssetLib ? G.currentFolderPathJsonForAssetLib : G.currentFolderPathJson));
    }

    // The target line names a library folder as the folder chooser does:
    // names without the path bar's padding, and the personal folders node
    // ("目录树", the user's own id below "个人空间") folded into "个人空间", which
    // is what the chooser calls that node. Both roads then show one path.
    function libraryPathText(entries) {
        var names = [];
        for (var i = 0; entries && i < entries.length; ++i) {
            var e = entries[i] || {};
            var up = i > 0 ? entries[i - 1] || {} : {};
            if (String(up.id) === "_PERSON_DOMAIN_" && Number(e.domainType) === 2)
                continue;
            names.push(String(e.folderName === undefined || e.folderName === null ? "" : e.folderName).trim());
        }
        return names.join("\\");
    }

    function saveSettings() {
        var s = session();
        if (s)
            s.saveOrUpdateMySetting(JSON.stringify(contentJson));
    }

    function selectedFolder(data) {
        targetFolderId = String(data.folderId);
        targetDomainType = Number(data.domainType);
        targetDomainId = data.targetDomainId ? String(data.targetDomainId) : "";
        canUpload = data.canUpload === true;
        uploadPath = String(data.path);
        inSelectFolder = true;
        contentJson.lastFolderId = targetFolderId;
        contentJson.lastFolderName = uploadPath;
        contentJson.selectFolderTreeIds = data.selectFolderTreeIds;
        saveSettings();
        bottomFolder.showPath(uploadPath);
    }

    function selectScpIn(index) {
        var entry = G.scpInList[index];
        if (!entry)
            return;
        G.mapSelectScpToScpInId(index);
        scpInId = String(entry.id);
        fileNameRule = entry.fileNameRule;
        contentJson.lastScpInIndex = index;
        saveSettings();
    }

    // --- tag templates -------------------------------------------------------------
    function updateClassTagCategory() {
        var list = Util.uploadImportFileList;
        var s = session();
        var asked = {};
        for (var i = 0; i < list.length; ++i) {
            var ccid = list[i].ccid;
            if (asked[ccid] || Util.FileTypeToClassTagCategoryTemplateMap[ccid] !== undefined)
                continue;
            asked[ccid] = true;
            if (!opened)
                Util.FileTypeToClassTagCategoryTemplateMap = {};
            var groups = s ? s.loadClassTagCategory(ccid) : null;
            if (!s)
                console.warn("import dialog: no session for the tag templates");
            Util.FileTypeToClassTagCategoryTemplateMap[ccid] = groups ? Util.copyTagGroups(groups) : [];
        }
        for (var k = 0; k < list.length; ++k) {
            if (list[k].parentid === "" && !list[k].tags)
                list[k].tags = Util.copyTagGroups(Util.FileTypeToClassTagCategoryTemplateMap[list[k].ccid]);
        }
    }

    // --- submission ----------------------------------------------------------------
    function failedCheck() {
        var list = Util.uploadImportFileList;
        if (Util.getUploadImortTaskCount() < 1)
            return "提交上传文件为空";
        if (Number(G.securityMode) === 1) {
            var level = G.userSecurityName === undefined || G.userSecurityName === null ? "" : String(G.userSecurityName);
            for (var i = 0; i < list.length; ++i) {
                if (list[i].fileName.indexOf(level) < 0)
                    return "文件密级与当前用户密级不符，无法上传文件";
            }
        }
        for (var k = 0; k < list.length; ++k) {
            if (!list[k].resourceName)
                return "资源名称不能为空";
        }
        if (targetFolderId === "")
            return "请选择目标文件夹";
        if (targetFolderId === "_GROUP_DOMAIN_")
            return "不能上传到群里根目录下";
        if (!canUpload)
            return "不能上传到该目录下";
        return "";
    }

    function submitUploadTask() {
        var refused = failedCheck();
        if (refused !== "") {
            toast(refused);
            return;
        }
        submitEnabled = false;
        rightPanel.clearChecked();
        close();
        var id = scpInId !== "" ? scpInId : G.getScpInId();
        var rule = scpInId !== "" ? fileNameRule : G.getFileNameRule();
        if (!inSelectFolder && targetDomainType === 1) {
            var domainId = libraryFolder && libraryFolder.domainId ? String(libraryFolder.domainId) : "";
            if (domainId === "")
                domainId = modelCall(treeModel, "QTreeModel", "getGroupDomainId", [targetFolderId]) || "";
            targetDomainId = domainId;
        }
        if (root && typeof root.showLoading === "function")
            root.showLoading();
        saveSettings();
        var args = [id, rule, targetFolderId, targetDomainType, targetDomainId, uploadPath, importFolderDir];
        submitTimer.args = args;
        submitTimer.start();
    }

    Timer {
        id: submitTimer
        property var args: []
        interval: 1
        onTriggered: {
            dialog.submitUploadTaskTo.apply(dialog, args);
            dialog.importFolderDir = "";
            if (dialog.root && typeof dialog.root.hideLoading === "function")
                dialog.root.hideLoading();
        }
    }

    function submitUploadTaskTo(scpInId, fileNameRule, targetFolderId, targetDomainType, targetDomainId, path,
                                importFolderDir) {
        var items = Util.popCheckedUploadImportFileList();
        var n = items.length;
        if (n < 1)
            return;
        // The manager counts an import down by its resources as each one
        // finishes; a text file grouped behind its video finishes with it, so
        // counting it too would leave the running count too high for good.
        var resources = items.filter(function (it) { return !it.parentid; }).length;
        var newRootFolderName = "";
        if (importFolderDir !== "")
            newRootFolderName = modelCall(qresModel, "QresModel", "addSameResourceToNewName",
                                          [importFolderDir, targetFolderId]) || "";
        // The user hears of what was submitted, after the first page is
        // stored: a page the task database refused is told by the manager
        // and is not counted; the later pages wait for the submit loop.
        var submitted = 0;
        for (var p = 0; p * batchSubmitPageSize < n; ++p) {
            var page = {
                "path": path,
                "scpInId": scpInId,
                "fileNameRule": fileNameRule,
                "targetFolderId": targetFolderId,
                "targetDomainType": targetDomainType,
                "targetDomainId": targetDomainId,
                "uploadTaskList": items.slice(p * batchSubmitPageSize, Math.min(p * batchSubmitPageSize
                                                                               + batchSubmitPageSize, n)),
                "importFolderDir": importFolderDir,
                "newRootFolderName": newRootFolderName,
                "totalSubmitCount": resources
            };
            if (p === 0) {
                var stored = modelCall(qUploadModel, "QUploadModel", "submitUploadTask", [page]);
                submitted += typeof stored === "number" ? stored : 0;
            } else {
                modelCall(qUploadModel, "QUploadModel", "submitUploadTaskToWait", [page]);
                submitted += page.uploadTaskList.length;
            }
        }
        if (submitted < 1)
            return;
        toast("提交了" + submitted + "条上传任务,可以到任务页签下查看");
        if (root)
            root.taskCountNotice(submitted);
    }

    // "取消" and the title's close button.
    function cancel() {
        Util.clearUploadImportFileList();
        rightPanel.clearChecked();
        leftPanel.reload();
        close();
    }

    onClosed: setMovable(true)

    // The file chooser is made on first use: Qt's own dialog reads its
    // remembered folders when it is created.
    function chooseFiles() {
        fileChooserLoader.active = true;
        if (fileChooserLoader.item) {
            fileChooserLoader.item.folder = G.localChooserFolder(fileChooserLoader.item.shortcuts.home);
            fileChooserLoader.item.open();
        }
        else
            console.warn("import dialog: the file chooser could not be made");
    }

    Loader {
        id: fileChooserLoader
        active: false
        sourceComponent: FileDialog {
            title: "添加"
            selectMultiple: true
            selectExisting: true
            nameFilters: ["全部文件 (*.*)"]
            onAccepted: {
                if (fileUrls.length > 0)
                    G.rememberLocalFolder(fileUrls[0]);
                dialog.openImportFileDialog(fileUrls, 180, dialog.mIsAssetLib);
            }
        }
    }

    background: Rectangle {
        color: dialog.config ? dialog.config.dialogThemeColor : "#FFFFFF"
        border.width: 1
        border.color: dialog.currentTheme === 1 ? "#151517" : "#DFDFDF"
    }

    contentItem: Item {
        DialogTitle {
            id: title
            width: parent.width
            title: "导入文件"
            onClose: dialog.cancel()
        }
        LeftImportFileListPanel {
            id: leftPanel
            objectName: "leftImportFileListPanel"
            dialog: dialog
            x: 10
            y: title.height + 10
            width: 280
            height: parent.height - title.height - 100
        }
        RightCatlogPanel {
            id: rightPanel
            objectName: "rightCatlogPanel"
            dialog: dialog
            x: leftPanel.x + leftPanel.width + 10
            y: leftPanel.y
            width: parent.width - x - 10
            height: leftPanel.height
        }
        BottomSelectFolder {
            id: bottomFolder
            objectName: "bottomSelectFolder"
            dialog: dialog
            x: 10
            y: leftPanel.y + leftPanel.height + 10
            width: parent.width - 20
            onOpenFolderChooser: folderDialog.openDialog(dialog.contentJson, dialog.mIsAssetLib)
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            spacing: 10
            MyButton {
                objectName: "importCancelButton"
                width: 80
                height: 30
                text: "取消"
                onClicked: dialog.cancel()
            }
            MyButton {
                objectName: "importSubmitButton"
                width: 80
                height: 30
                text: "确定"
                isComfirmBtn: true
                enabled: dialog.submitEnabled
                onClicked: dialog.submitUploadTask()
            }
        }
    }

    SelectFolderDialog {
        id: folderDialog
        objectName: "selectFolderDialog"
        importDialog: dialog
    }
}
