import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G
import "../comps"

// The settings dialog: the preferences are edited on a parsed copy of the
// whole settings object and written back whole on confirmation.
Dialog {
    id: dialog
    property var contentJson: ({})
    property bool isStartOnPower: false
    property bool canMountRclone: false
    property bool rcloneMounted: false
    property int activeIndex: 0
    readonly property var config: G.root ? G.root.config : null
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0
    readonly property var pageNames: ["基本设置", "资源库设置", "上传设置", "下载设置"]
    readonly property var pageSources: ["setting/BasicSetting.qml", "setting/ResLibSetting.qml",
                                        "setting/UploadSetting.qml", "setting/DownloadSetting.qml"]
    signal opening()

    function session() {
        return typeof BaseSlotsClass !== "undefined" && BaseSlotsClass ? BaseSlotsClass : null;
    }

    function parseSettings(text) {
        try {
            var value = JSON.parse(text);
            return value && typeof value === "object" ? value : {};
        } catch (e) {
            return {};
        }
    }

    function place() {
        var win = G.root;
        if (!win || !parent)
            return;
        var p = parent.mapFromItem(null, (win.width - width) / 2 + 20, (win.height - height) / 2);
        x = p.x;
        y = p.y;
    }

    function openDialog() {
        var s = session();
        contentJson = parseSettings(s ? s.getMySetting() : "{}");
        isStartOnPower = s ? s.isStartOnPower() === true : false;
        if (G.root)
            G.root.movable = false;
        place();
        opening();
        open();
        canMountRclone = s ? s.canMountRclone() === true : false;
        if (canMountRclone)
            rcloneMounted = s.rcloneMounted() === true;
        activeIndex = -1;
        activeIndex = 0;
    }

    function getDownloadPath() {
        var s = session();
        return s ? s.getDownloadPath() : "";
    }

    function confirm() {
        var s = session();
        if (s) {
            s.saveOrUpdateMySetting(JSON.stringify(contentJson));
            s.enableStartOnPower(isStartOnPower);
        }
        closeDialog();
    }

    function closeDialog() {
        close();
    }

    width: 540
    height: 386
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    header: null
    footer: null

    onClosed: if (G.root) G.root.movable = true

    Connections {
        target: G.root
        ignoreUnknownSignals: true
        function onVisibleChanged() { if (dialog.opened) dialog.place(); }
    }

    background: Rectangle {
        radius: 4
        color: dialog.config ? dialog.config.dialogBackColor : "#F7F7F7"
        border.width: 0.6
        border.color: dialog.currentTheme === 1 ? "#3F4145" : "#C0C0C0"
    }

    contentItem: Item {
        DialogTitle {
            id: title
            width: parent.width
            height: 36
            title: "设置"
            color: dialog.config ? dialog.config.dialogThemeColor : "#FFFFFF"
            lableColor: dialog.config ? dialog.config.dialogTextColor : "#333333"
            onClose: dialog.closeDialog()
        }
        Rectangle {
            id: pageList
            anchors.top: title.bottom
            anchors.left: parent.left
            anchors.leftMargin: 9
            width: 112
            height: 302
            color: dialog.config ? dialog.config.dialogThemeColor : "#FFFFFF"
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 8
                spacing: 4
                Repeater {
                    model: dialog.pageNames
                    TabButtonPlus {
                        objectName: "settingTab" + index
                        width: 98
                        height: 36
                        text: modelData
                        active: dialog.activeIndex === index
                        onClicked: dialog.activeIndex = index
                    }
                }
            }
        }
        Rectangle {
            id: pageArea
            anchors.top: title.bottom
            anchors.right: parent.right
            anchors.rightMargin: 11
            width: 402
            height: 302
            color: dialog.config ? dialog.config.dialogThemeColor : "#FFFFFF"
            Loader {
                id: pageLoader
                objectName: "settingPageLoader"
                anchors.fill: parent
                source: dialog.activeIndex < 0 ? ""
                        : dialog.pageSources[dialog.activeIndex >= 0 && dialog.activeIndex < 4 ? dialog.activeIndex : 0]
                onLoaded: item.settingDialogId = dialog
            }
        }
        Item {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 48
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 11
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                MyButton {
                    objectName: "settingCancelButton"
                    width: 72
                    height: 30
                    text: "取消"
                    onClicked: dialog.closeDialog()
                }
                MyButton {
                    objectName: "settingConfirmButton"
                    width: 72
                    height: 30
                    text: "确定"
                    isComfirmBtn: true
                    onClicked: dialog.confirm()
                }
            }
        }
    }
}
