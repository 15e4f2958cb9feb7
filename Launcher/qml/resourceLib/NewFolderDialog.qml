import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G
import "../js/util.js" as Util

// A new folder, or the new name of a folder or resource. The tool bar that
// holds it is toolBar: it reloads its list after a save.
EditDialogFrame {
    id: dialog
    property var toolBar: null
    property bool renameMode: false
    property string parentFolderId: ""
    property string pendingId: ""
    property int resType: -1
    property var domainType
    property var domainId
    // "确定" is offered again once the text changes or a save is refused.
    property bool canConfirm: false
    readonly property alias text: input.text
    readonly property alias errorText: errorLabel.text
    readonly property alias errorShown: errorLabel.visible

    title: renameMode ? "重命名" : "新建文件夹"
    bodyHeight: 90
    confirmEnabled: canConfirm && input.text.length > 0

    function reset(name) {
        busy = false;
        errorLabel.visible = false;
        errorLabel.text = "";
        input.text = name;
        canConfirm = name.length > 0;
    }

    function openNewFolderDialog(currentSelectFolderId) {
        renameMode = false;
        parentFolderId = currentSelectFolderId;
        reset("");
        open();
        input.forceActiveFocus();
    }

    function openRenameResDialog(resId, folderName, type, domain, domainIdValue) {
        renameMode = true;
        pendingId = resId;
        resType = Number(type);
        domainType = domain;
        domainId = domainIdValue;
        reset(folderName === undefined || folderName === null ? "" : String(folderName));
        open();
        input.forceActiveFocus();
    }

    function callToolBar(name) {
        if (!toolBar || typeof toolBar[name] !== "function") {
            console.warn("NewFolderDialog: no tool bar to call " + name);
            return;
        }
        toolBar[name].apply(toolBar, Array.prototype.slice.call(arguments, 1));
    }

    onConfirmed: {
        var model = qresModel();
        if (!model) {
            console.warn("NewFolderDialog: no library model");
            return;
        }
        canConfirm = false;
        if (renameMode && resType === 7) {
            busy = true;
            model.editFolder(pendingId, input.text);
        } else if (renameMode) {
            model.renameResource(pendingId, input.text);
            close();
        } else {
            busy = true;
            pendingId = Util.uuid();
            model.createFolder(pendingId, parentFolderId, input.text);
        }
    }

    Connections {
        target: dialog.qresModel()
        ignoreUnknownSignals: true
        function onCreateFolderRetSig(jsonRet) {
            dialog.busy = false;
            if (!dialog.opened || !jsonRet || jsonRet.id === undefined || String(jsonRet.id) !== dialog.pendingId)
                return;
            if (jsonRet.success === true) {
                dialog.close();
                dialog.callToolBar("refresh");
                if (dialog.renameMode)
                    dialog.callToolBar("refreshPubRootOrGroup", dialog.domainType, dialog.domainId);
                return;
            }
            var zh = jsonRet.description && jsonRet.description.zh !== undefined ? String(jsonRet.description.zh) : "";
            dialog.canConfirm = true;
            errorLabel.text = zh.indexOf("对象重名") >= 0 ? "同名的文件夹已存在" : zh;
            errorLabel.visible = true;
        }
    }

    Text {
        id: caption
        textFormat: Text.PlainText
        text: "请输入名称"
        font.pixelSize: 14
        color: dialog.textColor
    }
    TextField {
        id: input
        objectName: "nameInput"
        anchors.top: caption.bottom
        anchors.topMargin: 8
        width: parent.width
        height: 30
        maximumLength: 22
        selectByMouse: true
        onTextChanged: {
            dialog.canConfirm = true;
            if (text.length === 0)
                errorLabel.visible = false;
        }
    }
    Text {
        id: errorLabel
        objectName: "errorLabel"
        textFormat: Text.PlainText
        anchors.top: input.bottom
        anchors.topMargin: 6
        visible: false
        color: "#E02020"
        font.pixelSize: 12
    }
}
