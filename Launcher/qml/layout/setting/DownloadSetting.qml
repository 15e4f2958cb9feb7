import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../js/global.js" as G
import "../../js/pathcheck.js" as PathCheck
import "../../comps"

// Settings page "下载设置": parallel downloads and the download folder.
Item {
    id: page
    property var settingDialogId: null
    readonly property var json: settingDialogId ? settingDialogId.contentJson : null
    readonly property var config: G.root ? G.root.config : null

    function toast(text) {
        if (G.root && G.root.showToast)
            G.root.showToast(text);
    }

    function session() {
        return typeof BaseSlotsClass !== "undefined" && BaseSlotsClass ? BaseSlotsClass : null;
    }

    // A folder chosen in the system's chooser, checked before it is taken.
    function chooseFolder(url) {
        var path = PathCheck.urlToPath(String(url), Qt.platform.os === "windows");
        if (PathCheck.isSystemFolder(path, Qt.platform.os)) {
            toast("不允许选择系统目录！");
            return false;
        }
        var s = session();
        if (!s || s.isDirectoryWritable(path) !== true) {
            toast("您没有权限在此目录写入！");
            return false;
        }
        pathField.text = path;
        return true;
    }

    function refillPath() {
        pathField.text = settingDialogId ? settingDialogId.getDownloadPath() : "";
    }

    Connections {
        target: page.settingDialogId
        ignoreUnknownSignals: true
        function onClosed() { page.refillPath(); }
    }

    Column {
        x: 24
        y: 20
        spacing: 16
        CountField {
            settingDialogId: page.settingDialogId
            key: "maxDownloadTaskCount"
            label: "最多支持同时下载任务数"
        }
        SettingLabel { text: "下载路径设置" }
        Row {
            spacing: 8
            TextField {
                id: pathField
                objectName: "downloadPathField"
                width: 260
                height: 28
                readOnly: true
                text: page.json && page.json.downloadPath ? page.json.downloadPath
                      : (page.settingDialogId ? page.settingDialogId.getDownloadPath() : "")
                color: page.config ? page.config.dialogTextColor : "#333333"
                background: Rectangle {
                    color: page.config ? page.config.inputFlatColor : "#FFFFFF"
                    border.width: 1
                    border.color: page.config ? page.config.inputBorderColor : "#CDCDCD"
                    radius: 2
                }
                onTextChanged: if (page.json && text !== "") page.json.downloadPath = text
            }
            MyButton {
                objectName: "chooseFolderButton"
                width: 72
                height: 28
                text: "选择目录"
                onClicked: folderDialog.open()
            }
        }
    }

    FolderChooser {
        id: folderDialog
        objectName: "downloadFolderChooser"
        onChosen: page.chooseFolder(folder)
    }
}
