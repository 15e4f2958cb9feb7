import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G

// Version dialog.
Dialog {
    id: dialog
    property var config: G.root ? G.root.config : null
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0

    function openDialog() {
        if (G.root)
            G.root.movable = false;
        var win = G.root;
        if (win && parent) {
            var p = parent.mapFromItem(null, (win.width - width) / 2, (win.height - height) / 2);
            x = p.x;
            y = p.y;
        }
        open();
    }

    function closeDialog() {
        if (G.root)
            G.root.movable = true;
        close();
    }

    width: 250
    height: 130
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    header: null
    footer: null

    background: Rectangle {
        color: dialog.config ? dialog.config.dialogThemeColor : "#FFFFFF"
        border.width: 0.6
        border.color: dialog.currentTheme === 1 ? "#3F4145" : "#C0C0C0"
    }

    contentItem: Item {
        DialogTitle {
            id: title
            width: parent.width
            title: "软件版本号"
            color: dialog.config ? dialog.config.dialogThemeColor : "#FFFFFF"
            lableColor: dialog.config ? dialog.config.dialogTextColor : "#333333"
            onClose: dialog.closeDialog()
        }
        Rectangle {
            anchors.top: title.bottom
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 1
            radius: 4
            color: dialog.config ? dialog.config.dialogBackColor : "#F7F7F7"
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                y: 26
                text: "版本信息:Tovik_ZELK_2025.06.03"
                font.family: "微软雅黑"
                font.pixelSize: 12
                font.bold: true
                font.letterSpacing: 0.5
                color: dialog.config ? dialog.config.dialogTextColor : "#333333"
            }
        }
    }
}
