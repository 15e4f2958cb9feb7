import QtQuick 2.15
import QtQuick.Controls 2.15
import "qrc:/qml/comps"
import "qrc:/qml/config"
import "qrc:/qml/js/global.js" as G

// The common components side by side, with a menu and two dialogs open.
Item {
    id: root
    width: 1100
    height: 730
    property bool movable: true
    property bool inloading: false
    property alias config: theme
    signal exit()
    function toLogoutAndReboot() {}
    function showToast(text) {}

    Config { id: theme }

    function showTheme(t) {
        theme.changeTheme(t);
        if (!loader.active)
            loader.active = true;
        else
            loader.item.openPopups();
    }

    Rectangle {
        anchors.fill: parent
        color: theme.themeColor
    }

    // Created only after G.root is set, as the shell's pages are.
    Component.onCompleted: G.initMain(root)
    Loader {
        id: loader
        anchors.fill: parent
        active: false
        sourceComponent: page
        onLoaded: item.openPopups()
    }

    Component {
        id: page
        Item {
            function openPopups() {
                message.openDialogWithData("gallery", null, "确定要执行该操作吗?", 40, 420);
                version.openDialogWithData();
                comboMenu.openList();
            }
            Column {
                x: 30
                y: 24
                spacing: 14
                Text { text: "MyButton · IconButton · MyImageButton"; color: theme.themeTextColor; font.pixelSize: 12 }
                Row {
                    spacing: 10
                    height: 30
                    MyButton { text: "取消"; width: 72; height: 30 }
                    MyButton { text: "确定"; width: 72; height: 30; isComfirmBtn: true }
                    MyButton { text: "渐变"; width: 72; height: 30; needGradient: true }
                    MyButton { text: "禁用"; width: 72; height: 30; enabled: false }
                    MyButton { text: "确定"; width: 72; height: 30; isComfirmBtn: true; enabled: false }
                    MyButton { text: "带图标"; width: 90; height: 30; iconType: "check" }
                    MyButton { text: "按下"; width: 72; height: 30; Component.onCompleted: btnState = 2 }
                    IconButton { type: "close"; width: 14 }
                    IconButton { type: "more-down"; width: 14 }
                    MyImageButton { iconType: "check" }
                    MyImageButton { iconType: "check"; seleced: true }
                }
                Text { text: "MyTabButton · TabButtonPlus"; color: theme.themeTextColor; font.pixelSize: 12 }
                Row {
                    spacing: 18
                    height: 30
                    MyTabButton { text: "生产库"; width: 83; height: 30; active: true }
                    MyTabButton { text: "资产库"; width: 83; height: 30 }
                    MyTabButton { text: "任务"; width: 78.6; height: 30 }
                    TabButtonPlus { text: "通用设置"; width: 120; active: true }
                    TabButtonPlus { text: "下载设置"; width: 120 }
                }
                Text { text: "MyCheckBox · MyRadioButton · ComboBoxPlus · MyComboBox"; color: theme.themeTextColor; font.pixelSize: 12 }
                Row {
                    spacing: 16
                    height: 30
                    MyCheckBox { text: "开机启动"; checked: true }
                    MyCheckBox { text: "未选中" }
                    MyRadioButton { text: "单选一"; checked: true }
                    MyRadioButton { text: "单选二" }
                    ComboBoxPlus { model: ["全部", "视频", "音频"] }
                    ComboBoxPlus { model: ["全部"]; currentIndex: -1; enabled: false }
                    MyComboBox { lable: "有效期:"; model: ["永久", "7天", "30天"]; width: 170 }
                }
                Text { text: "ProgressBarPlus · CircleProgress · DialogTitle · Tag"; color: theme.themeTextColor; font.pixelSize: 12 }
                Row {
                    spacing: 20
                    height: 30
                    ProgressBarPlus { value: 0.35; width: 200; anchors.verticalCenter: parent.verticalCenter }
                    Rectangle {
                        width: 24; height: 24; radius: 4; color: "#2D7FF0"
                        CircleProgress { anchors.centerIn: parent; value: 65 }
                    }
                    DialogTitle { title: "对话框标题"; width: 260 }
                }
                Tag { tagData: ({"name": "人物", "tags": ["张三", "李四", "王五"]}); flowWidth: 260 }
                Item {
                    width: 300
                    height: 40
                    ComboBoxPlus {
                        id: comboMenu
                        x: 820
                        y: -240
                        model: ["最近修改", "名称", "大小"]
                        noteModel: ["按时间", "按拼音", "按字节"]
                        dropDelegateHeight: 44
                        width: 120
                    }
                }
            }
            MyMessageDialog { id: message; modal: false }
            CheckUpdateDialog {
                id: version
                modal: false
                function openDialogWithData() { x = 440; y = 440; open(); }
            }
            Menu {
                id: themeMenu
                x: 700
                y: 430
                visible: true
                closePolicy: Popup.NoAutoClose
                background: MenuBg {}
                MenuDelegate { text: "设置" }
                MenuDelegate { text: "浅色外观"; currentItemChecked: theme.currentTheme === 0 }
                MenuDelegate { text: "深色外观"; currentItemChecked: theme.currentTheme === 1 }
                MenuDelegate { text: "删除" }
                MenuDelegate { text: "带说明"; noteText: "第二行说明" }
            }
        }
    }
}
