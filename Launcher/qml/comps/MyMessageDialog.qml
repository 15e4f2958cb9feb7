import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G

// Confirmation dialog. The opener remembers its purpose in id, waits for
// confirm(), tests id and closes the dialog itself.
Dialog {
    id: dialog
    property string id: ""
    property var data
    property string message: "确定要执行该操作吗?"
    property var config: G.root ? G.root.config : null
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0
    signal confirm()

    function setMovable(value) {
        if (G.root)
            G.root.movable = value;
    }

    function placeInMainWindow() {
        var win = G.root;
        if (!win || !parent)
            return;
        var p = parent.mapFromItem(null, (win.width - width) / 2, (win.height - height) / 2);
        x = p.x;
        y = p.y;
    }

    function openDialog(purpose, text) {
        setMovable(false);
        placeInMainWindow();
        id = purpose;
        if (text !== undefined)
            message = text;
        open();
    }

    function openDialogWithData(purpose, value, text, px, py) {
        setMovable(false);
        x = px;
        y = py;
        id = purpose;
        data = value;
        if (text !== undefined)
            message = text;
        open();
    }

    function cancel() {
        setMovable(true);
        close();
    }

    width: 350
    height: 156
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    header: null
    footer: null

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
            title: "提示"
            color: dialog.config ? dialog.config.dialogThemeColor : "#FFFFFF"
            lableColor: dialog.config ? dialog.config.dialogTextColor : "#333333"
            onClose: dialog.cancel()
        }
        Text {
            textFormat: Text.PlainText
            id: messageText
            anchors.top: title.bottom
            anchors.topMargin: 16
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            text: dialog.message
            font.family: "微软雅黑"
            font.pixelSize: 14
            color: dialog.config ? dialog.config.dialogTextColor : "#333333"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            width: parent.width
            height: 48
            Row {
                anchors.centerIn: parent
                spacing: 16
                MyButton {
                    objectName: "cancelButton"
                    config: dialog.config
                    width: 72
                    height: 30
                    text: "取消"
                    onClicked: dialog.cancel()
                }
                MyButton {
                    objectName: "confirmButton"
                    config: dialog.config
                    width: 72
                    height: 30
                    text: "确定"
                    isComfirmBtn: true
                    onClicked: {
                        dialog.setMovable(true);
                        dialog.confirm();
                    }
                }
            }
        }
    }
}
