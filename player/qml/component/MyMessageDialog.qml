import QtQuick
import QtQuick.Controls.Basic

// A confirmation with "取消" and "确定". "确定" hands the caller's key and
// payload back through confirm() and leaves the dialog open: the host acts
// on them and closes it. Neither Escape nor a press outside closes it.
Popup {
    id: root

    property var mainwindow
    // The caller's key and payload, handed back unchanged.
    property var id
    property var data
    property string message: "确定要执行该操作吗?"

    signal confirm()

    modal: true
    padding: 0
    closePolicy: Popup.NoAutoClose

    function openDialog(id, data, title, message) {
        root.id = id
        root.data = data
        root.x = (root.mainwindow.width - root.width) / 2
        root.y = (root.mainwindow.height - root.height) / 2 + 36
        titleId.title = title
        root.message = message
        root.open()
    }

    function openDialogWithData(id, data, message, x, y) {
        root.x = x
        root.y = y
        root.id = id
        root.data = data
        root.message = message
        root.open()
    }

    background: Rectangle {
        color: config.dialogThemeColor
        border.color: "#2D7FF0"
    }

    contentItem: Item {
        DialogTitle {
            id: titleId
            objectName: "dialogTitleId"
            anchors.top: parent.top
            anchors.topMargin: 2
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.width - 3
            height: 36
            color: config.dialogThemeColor
            lableColor: config.dialogTextColor
            title: "提示"
            showClose: true
            onClose: root.close()
        }
        Rectangle {
            anchors.top: titleId.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.width - 3
            height: root.height - titleId.height - 2 - 3
            radius: 4
            color: config.dialogThemeColor

            Text {
                id: messageId
                objectName: "dialogMessageId"
                anchors.top: parent.top
                anchors.topMargin: 23
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: root.message
                font.family: "微软雅黑"
                font.pixelSize: 14
                color: config.dialogTextColor
            }
            Rectangle {
                anchors.top: messageId.bottom
                anchors.topMargin: 16
                anchors.horizontalCenter: parent.horizontalCenter
                width: 160
                height: 48
                color: config.dialogThemeColor

                SimpleButton {
                    objectName: "cancelBtnId"
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 52
                    height: 23
                    text: "取消"
                    onClick: root.close()
                }
                SimpleButton {
                    objectName: "confirmBtnId"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 52
                    height: 23
                    text: "确定"
                    onClick: root.confirm()
                }
            }
        }
    }
}
