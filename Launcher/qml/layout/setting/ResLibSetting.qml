import QtQuick 2.15
import "../../js/global.js" as G
import "../../comps"

// Settings page "资源库设置": bit rate of dragged resources and the drag mode
// (the storage mount), which acts at once.
Item {
    id: page
    property var settingDialogId: null
    readonly property var json: settingDialogId ? settingDialogId.contentJson : null
    property bool failureShown: false

    function session() {
        return typeof BaseSlotsClass !== "undefined" && BaseSlotsClass ? BaseSlotsClass : null;
    }

    function toast(text) {
        if (G.root && G.root.showToast)
            G.root.showToast(text);
    }

    function switchDragMode(on) {
        var s = session();
        if (on) {
            if (s && s.mountRclone() === true) {
                failureShown = false;
                toast("开启拖拽模式成功");
            } else {
                dragModeBox.checked = false;
                failureShown = true;
                toast("开启拖拽模式失败");
                if (s)
                    s.unMountRclone();
            }
        } else {
            if (s)
                s.unMountRclone();
            toast("关闭了拖拽模式");
        }
        if (settingDialogId)
            settingDialogId.rcloneMounted = dragModeBox.checked;
    }

    Column {
        x: 24
        y: 20
        spacing: 16
        SettingLabel { text: "拖拽资源码率设置" }
        Row {
            spacing: 24
            MyRadioButton {
                objectName: "highBitRate"
                text: "高码"
                checked: page.json ? page.json.dragUseHightCodeFile !== false : true
                onCheckedChanged: if (checked && page.json) page.json.dragUseHightCodeFile = true
            }
            MyRadioButton {
                objectName: "lowBitRate"
                text: "低码"
                checked: page.json ? page.json.dragUseHightCodeFile === false : false
                onCheckedChanged: if (checked && page.json) page.json.dragUseHightCodeFile = false
            }
        }
        MyCheckBox {
            id: dragModeBox
            objectName: "dragModeBox"
            text: "开启拖拽模式"
            visible: page.settingDialogId ? page.settingDialogId.canMountRclone : false
            checked: page.settingDialogId ? page.settingDialogId.rcloneMounted : false
            onClicked: page.switchDragMode(checked)
        }
        SettingLabel {
            objectName: "mountFailureNote"
            visible: page.failureShown
            color: "red"
            text: Qt.platform.os === "windows" ? "请安装bin目录下的winfsp软件并重启系统"
                                                : "请安装bin目录下的macfuse软件并重启系统"
        }
    }
}
