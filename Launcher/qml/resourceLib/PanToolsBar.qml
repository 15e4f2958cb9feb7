import QtQuick 2.15
import QtQuick.Controls 2.15
import Qt.labs.platform 1.1 as Platform
import "../comps"
import "../js/global.js" as G
import "../js/util.js" as Util

// The tool bar of a library: check all, reload, new folder, upload, import a
// folder, download; the sort choice and the view switch. It also keeps the
// search state (picture-search ids and picture, keyword mode) and runs every
// search of its library.
Rectangle {
    id: bar
    property bool isAssetLib: false
    property var fileList: null
    property var footer: null
    property var searchBox: null
    property var newFolderDialog: ownNewFolderDialog
    property var fullSearchInput: null      // the search box's text field
    property var resourceTypeComboBox: null // the search box's type choice
    property string searchResourceIds: ""
    property string picSearchBase64: ""
    property bool useKeywordsSearch: true
    property bool isOnResetStatus: false
    property bool thumbView: true
    property bool privilegeAnswered: false
    readonly property var res: typeof QresModel !== "undefined" ? QresModel : null
    readonly property var session: typeof BaseSlotsClass !== "undefined" ? BaseSlotsClass : null
    readonly property var treeModel: isAssetLib ? (typeof AssetTreeModel !== "undefined" ? AssetTreeModel : null)
                                                : (typeof QTreeModel !== "undefined" ? QTreeModel : null)
    readonly property var config: G.root ? G.root.config : null
    readonly property alias sortIndex: sortCombo.currentIndex
    readonly property alias newUpVisible: newButton.visible
    property alias downloadButton: downButton
    readonly property alias sortCombo: sortCombo

    signal clearAllChecked()
    signal downloadClicked(var path)
    signal shouldShowSearchBox(bool show)

    height: 47
    color: config ? config.backgroundColor : "#F7F7F7"

    onClearAllChecked: {
        checkAllBox.checked = false;
        if (fileList)
            fileList.checkAll(false);
    }

    function toast(text) {
        if (G.root)
            G.root.showToast(text);
    }
    function currentFolderId() {
        return isAssetLib ? G.currentPathNavFolderIdForAssetLib : G.currentPathNavFolderId;
    }
    function selectedFolder() {
        return isAssetLib ? G.selectedTreeModelJsonDataForAssetLib : G.selectedTreeModelJsonData;
    }
    function selectedFolderId() {
        var s = selectedFolder();
        if (s && s.folderId !== undefined && s.folderId !== null && s.folderId !== "")
            return String(s.folderId);
        return isAssetLib ? "LIBRARY_PUBLIC_DOMAIN_" : "_PUBLIC_DOMAIN_";
    }
    function anyOperationRight() {
        return G.resourcesBasicOperation || G.resourcesOperaternorPlus || G.resourcesOperater || G.resourceAdmin;
    }

    // --- search ---------------------------------------------------------------
    function getFullTestKeywords() {
        return fullSearchInput ? String(fullSearchInput.text) : "";
    }
    function getResourceType() {
        if (!resourceTypeComboBox)
            return -1;
        var code = Util.nameFileTypeMap[resourceTypeComboBox.currentText];
        return code === undefined ? -1 : code;
    }
    function searchRereshResourceList(resourceId, folderId, resourceType, keyWords, pageNum) {
        if (!res) {
            console.warn("PanToolsBar: no library model to search with");
            return;
        }
        var order = Util.resourceOrderByMap[Util.resourceOrderNames[sortCombo.currentIndex]];
        res.onResSearch(G.currentDomainType, picSearchBase64, useKeywordsSearch, searchResourceIds,
                        resourceId === undefined || resourceId === null ? "" : String(resourceId),
                        folderId === undefined || folderId === null ? "" : String(folderId),
                        Number(resourceType), keyWords === undefined ? "" : String(keyWords), order,
                        Math.max(0, (Number(pageNum) || 1) - 1), isAssetLib);
    }
    function refresh(refreshTree, showLoading) {
        if (refreshTree === undefined)
            refreshTree = true;
        if (showLoading === undefined)
            showLoading = true;
        var folder = currentFolderId();
        var selected = selectedFolderId();
        if (refreshTree && selected !== "_GLOBAL_DOMAIN_" && treeModel)
            treeModel.refreshTreeByParentFolderId(selected, selectedFolder() ? String(selectedFolder().folderName) : "");
        if (folder === "_GROUP_DOMAIN_")
            return;
        if (showLoading && searchResourceIds === "" && picSearchBase64 === "" && G.root)
            G.root.showLoading();
        searchRereshResourceList("", folder, getResourceType(), getFullTestKeywords(),
                                 footer ? footer.getCurrentPageNum() : 1);
        var t = Number(G.currentDomainType);
        if ([100, 2, 14, 15, 17, 18, 19].indexOf(t) >= 0) {
            if (t === 2)
                showNewUpBtn(true);
            return;
        }
        var s = selectedFolder() || {};
        if (res)
            res.tryToGetUserPrivilege(t, t === 1 ? String(s.domainId) : String(folder), true);
    }
    function resetSearchFilterStatus() {
        isOnResetStatus = true;
        if (searchBox && typeof searchBox.resetSearchBox === "function")
            searchBox.resetSearchBox();
        if (resourceTypeComboBox)
            resourceTypeComboBox.currentIndex = 0;
        sortCombo.enabled = true;
        sortCombo.currentIndex = 0;
        isOnResetStatus = false;
    }
    // Called on its own and from inside a reset of the filters: it leaves
    // the reset flag as it found it, so the rest of a reset sends nothing.
    function enableComboBoxSort(enable, index) {
        var resetting = isOnResetStatus;
        isOnResetStatus = true;
        sortCombo.currentIndex = index;
        sortCombo.enabled = enable;
        isOnResetStatus = resetting;
    }
    function showSortComboBox(show) {
        sortCombo.visible = show;
    }
    function showNewUpBtn(show) {
        newButton.visible = show;
        uploadButton.visible = show;
        importButton.visible = show;
    }
    // After a folder was renamed: while the whole space is shown (whose
    // reload leaves the tree alone), the public space or the project that
    // holds the folder is read again, so the tree shows the new name.
    function refreshPubRootOrGroup(domainType, domainId) {
        if (isAssetLib || currentFolderId() !== "_GLOBAL_DOMAIN_")
            return;
        if (!treeModel || typeof treeModel.refreshTreeByDomainTypeAndId !== "function") {
            console.warn("PanToolsBar: no tree model to reload the renamed folder's space in");
            return;
        }
        treeModel.refreshTreeByDomainTypeAndId(Number(domainType), domainId === undefined || domainId === null
                                                                   ? "" : String(domainId));
    }
    function renameResource(id, name) {
        if (res)
            res.renameResource(id, name);
    }

    // --- new folder, upload, import --------------------------------------------
    // Opens at once in the personal folders; elsewhere the server decides.
    function mayCreateHere() {
        var s = selectedFolder() || {};
        if (Number(s.domainType) === 2)
            return true;
        var answer = res ? res.userCanOpearte("new", selectedFolderId()) : null;
        if (answer && answer.canOperate === true)
            return true;
        if (res)
            res.showInformationNotice("您没有该ACL权限,请联系管理员");
        return false;
    }
    // "新建" of the tool bar creates in the library's selected folder; the
    // import dialog's folder chooser names the folder it has selected
    // (requestCreateFolder("newFolder", id)), and the server decides there.
    function requestCreateFolder(purpose, folderId) {
        var parentId = folderId === undefined || folderId === null || String(folderId) === ""
                ? "" : String(folderId);
        if (parentId === "" && !mayCreateHere())
            return;
        if (!newFolderDialog || typeof newFolderDialog.openNewFolderDialog !== "function") {
            console.warn("PanToolsBar: no new-folder dialog to open");
            return;
        }
        newFolderDialog.openNewFolderDialog(parentId !== "" ? parentId : selectedFolderId());
    }
    // Upload and import are refused in the project root and below a folder
    // without upload right (production library).
    function mayUploadHere() {
        if (!mayCreateHere())
            return false;
        if (!isAssetLib) {
            if (selectedFolderId() === "_GROUP_DOMAIN_") {
                toast("不能上传到群里根目录下");
                return false;
            }
            var path = G.currentFolderPathJson || [];
            for (var i = 0; i < path.length; ++i) {
                if (path[i].canUpload === false) {
                    toast("不能上传到该目录下");
                    return false;
                }
            }
        }
        if (G.root && typeof G.root.openUploadFileDialog === "function")
            G.root.openUploadFileDialog();
        return true;
    }
    function importDialog(name) {
        var dialog = G.importFileDialog;
        if (!dialog || typeof dialog[name] !== "function") {
            console.warn("PanToolsBar: no import dialog for", name);
            return null;
        }
        return dialog;
    }
    function upload() {
        if (!mayUploadHere())
            return;
        fileChooser.folder = G.localChooserFolder(
                    Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation));
        fileChooser.open();
    }
    function importFolder() {
        if (mayUploadHere())
            folderChooser.open();
    }
    function filesChosen(urls) {
        var dialog = importDialog("openImportFileDialog");
        if (dialog)
            dialog.openImportFileDialog(urls, -5, isAssetLib);
    }
    function folderChosen(url) {
        var dialog = importDialog("importFolderInAllFilesTo");
        if (dialog)
            dialog.importFolderInAllFilesTo(url, -5, isAssetLib);
    }

    // --- download ---------------------------------------------------------------
    function openSelectDownFolderDialog(callbackFunc, data) {
        if (session && session.showDownPathDialog()) {
            downFolderDialog.openDialog(callbackFunc, data);
            return;
        }
        callbackFunc(session ? session.getDownloadPath() : "", data);
    }
    function downloadWith(path) {
        downButton.enabled = false;
        downloadClicked(path);
        downButton.enabled = true;
    }
    onDownloadClicked: {
        var rows = fileList ? fileList.getCheckedResObjList() : [];
        if (rows.length === 0) {
            toast("请至少选择一条资源！");
            return;
        }
        fileList.downloadRows(rows, path);
    }

    // --- the tree and the privileges ---------------------------------------------
    function treeNodeClicked(domainType, folderId, domainId) {
        G.currentDomainType = domainType;
        shouldShowSearchBox(domainType < 13);
        if ([3, 100, 13, 14, 15, 17, 18, 19].indexOf(Number(domainType)) >= 0 || folderId === "_GROUP_DOMAIN_") {
            showNewUpBtn(false);
            if (folderId === "_GROUP_DOMAIN_" && res)
                res.tryToGetUserPrivilege(domainType, String(domainId));
            return;
        }
        showNewUpBtn(!privilegeAnswered || anyOperationRight());
        if (res)
            res.tryToGetUserPrivilege(domainType, Number(domainType) === 1 ? String(domainId) : String(folderId));
    }
    Connections {
        target: bar.treeModel
        ignoreUnknownSignals: true
        function onClickTreeDomainTypeSig(domainType, folderId, domainId) {
            bar.treeNodeClicked(domainType, folderId, domainId);
        }
    }
    // "全选" shows what the list did to all its rows: a new listing, a
    // download or a drag of the checked rows unticks it with them.
    Connections {
        target: bar.fileList
        ignoreUnknownSignals: true
        function onNotifyCheckedAll(checked) {
            checkAllBox.checked = checked;
        }
    }
    Connections {
        target: G.root ? G.root : null
        ignoreUnknownSignals: true
        function onPrivilegeUpdateNotify() {
            bar.privilegeAnswered = true;
            if (Number(G.currentDomainType) !== 3)
                bar.showNewUpBtn(bar.anyOperationRight());
        }
        function onCtrlAll() {
            if (!bar.visible)
                return;
            checkAllBox.checked = true;
            if (bar.fileList)
                bar.fileList.checkAll(true);
        }
        function onRefreshUI() { if (bar.visible) bar.refresh(); }
        function onTopClicked() { bar.clearAllChecked(); }
    }

    Component.onCompleted: {
        if (isAssetLib)
            G.panToolsBarCombIdForAssetLib = bar;
        else
            G.panToolsBarCombId = bar;
    }

    // --- layout -----------------------------------------------------------------
    Row {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        MyCheckBox {
            id: checkAllBox
            objectName: "checkAllBox"
            text: "全选"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: if (bar.fileList) bar.fileList.checkAll(checked)
        }
        MyButton {
            objectName: "refreshButton"
            text: "刷新"
            onClicked: {
                bar.clearAllChecked();
                bar.refresh();
            }
        }
        MyButton { id: newButton; objectName: "newButton"; text: "新建"; onClicked: bar.requestCreateFolder() }
        MyButton { id: uploadButton; objectName: "uploadButton"; text: "上传"; onClicked: bar.upload() }
        MyButton {
            id: importButton
            objectName: "importButton"
            text: "导入文件夹"
            width: 90
            onClicked: bar.importFolder()
        }
        MyButton {
            id: downButton
            objectName: "downloadButton"
            text: "下载"
            onClicked: bar.openSelectDownFolderDialog(function (path) { bar.downloadWith(path); }, null)
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        ComboBoxPlus {
            id: sortCombo
            objectName: "sortCombo"
            model: Util.resourceOrderNames
            onCurrentIndexChanged: {
                if (bar.isOnResetStatus)
                    return;
                if (bar.searchResourceIds === "" && bar.picSearchBase64 === "" && G.root)
                    G.root.showLoading();
                bar.searchRereshResourceList("", bar.currentFolderId(), bar.getResourceType(),
                                             bar.getFullTestKeywords(), bar.footer ? bar.footer.getCurrentPageNum() : 1);
            }
        }
        MyImageButton {
            objectName: "thumbViewButton"
            iconType: "grid"
            seleced: bar.thumbView
            onClick: {
                bar.thumbView = true;
                if (bar.fileList)
                    bar.fileList.switchShowView(true);
            }
        }
        MyImageButton {
            objectName: "listViewButton"
            iconType: "list"
            seleced: !bar.thumbView
            onClick: {
                bar.thumbView = false;
                if (bar.fileList)
                    bar.fileList.switchShowView(false);
            }
        }
    }

    Platform.FileDialog {
        id: fileChooser
        title: "选择文件"
        fileMode: Platform.FileDialog.OpenFiles
        nameFilters: ["全部文件 (*.*)"]
        onAccepted: {
            if (files.length > 0)
                G.rememberLocalFolder(files[0]);
            bar.filesChosen(files);
        }
    }
    FolderChooser {
        id: folderChooser
        objectName: "importFolderChooser"
        title: "选择文件夹"
        onChosen: bar.folderChosen(folder)
    }
    SelectDownFolderDialog {
        id: downFolderDialog
        objectName: bar.isAssetLib ? "assetSelectDownFolderDialog" : "selectDownFolderDialog"
    }

    // The one new-folder and rename dialog of this library.
    NewFolderDialog {
        id: ownNewFolderDialog
        toolBar: bar
    }
}
