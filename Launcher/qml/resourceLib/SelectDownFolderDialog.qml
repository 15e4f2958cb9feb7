import QtQuick 2.15
import QtQuick.Controls 2.15
import "../comps"
import "../js/global.js" as G
import "../js/pathcheck.js" as PathCheck

// Chooses the folder of a download. The default folder is shown on every
// opening; a system folder or one the user cannot write to is refused.
Dialog {
    id: dialog
    property var callbackFunc: null
    property var callbackData: null
    property string path: ""
    readonly property var session: typeof BaseSlotsClass !== "undefined" ? BaseSlotsClass : null
    readonly property var config: G.root ? G.root.config : null
    property alias setDefault: defaultBox.checked

    width: 500
    height: 200
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    header: null
    footer: null

    function place() {
        var win = G.root;
        if (!win || !parent)
            return;
        var p = parent.mapFromItem(null, (win.width - width) / 2 - 0.16 * win.width, (win.height - height) / 2 - 100);
        x = p.x;
        y = p.y;
    }
    function openDialog(callback, data) {
        callbackFunc = callback;
        callbackData = data;
        path = session ? session.getDownloadPath() : "";
        defaultBox.checked = false;
        if (G.root)
            G.root.movable = false;
        place();
        open();
    }
    // A chosen folder: refused when it is a system folder or not writable.
    function choose(url) {
        var chosen = PathCheck.urlToPath(String(url), Qt.platform.os === "windows");
        if (PathCheck.isSystemFolder(chosen, Qt.platform.os)) {
            if (G.root)
                G.root.showToast("不允许选择系统目录！");
            return false;
        }
        if (!session || !session.isDirectoryWritable(chosen)) {
            if (G.root)
                G.root.showToast("您没有权限在此目录写入！");
            return false;
        }
        path = chosen;
        return true;
    }
    function confirmChoice() {
        if (defaultBox.checked && session) {
            var settings = {};
            try {
                settings = JSON.parse(session.getMySetting()) || {};
            } catch (e) {
                console.warn("SelectDownFolderDialog: the stored settings are not JSON; only the folder is kept");
            }
            settings.downloadPath = path;
            session.saveOrUpdateMySetting(JSON.stringify(settings));
        }
        finish();
        if (typeof callbackFunc === "function")
            callbackFunc(path, callbackData);
    }
    function finish() {
        close();
        if (G.root)
            G.root.movable = true;
    }

    Connections {
        target: G.root ? G.root : null
        ignoreUnknownSignals: true
        function onVisibilityChanged() { if (dialog.visible) dialog.place(); }
    }

    background: Rectangle {
        radius: 6
        color: dialog.config ? dialog.config.dialogThemeColor : "#FFFFFF"
        border.color: dialog.config ? dialog.config.inputBorderColor : "#CDCDCD"
    }
    contentItem: Item {
        DialogTitle {
            id: title
            width: parent.width
            title: "选择下载路径"
            color: dialog.config ? dialog.config.dialogThemeColor : "#FFFFFF"
            lableColor: dialog.config ? dialog.config.dialogTextColor : "#333333"
            onClose: dialog.finish()
        }
        Row {
            x: 20
            y: 60
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: " 下载到: "
                color: dialog.config ? dialog.config.dialogTextColor : "#333333"
            }
            TextField {
                objectName: "downPathField"
                width: 300
                readOnly: true
                text: dialog.path
            }
            MyButton {
                objectName: "chooseButton"
                text: "选择"
                onClicked: chooser.open()
            }
        }
        MyCheckBox {
            id: defaultBox
            objectName: "defaultBox"
            x: 20
            y: 110
            text: "设为默认路径"
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            spacing: 12
            MyButton { objectName: "cancelButton"; text: "取消"; onClicked: dialog.finish() }
            MyButton { objectName: "okButton"; text: "确定"; isComfirmBtn: true; onClicked: dialog.confirmChoice() }
        }
    }

    FolderChooser {
        id: chooser
        objectName: "downFolderChooser"
        title: "选择下载路径"
        onChosen: dialog.choose(folder)
    }
}
