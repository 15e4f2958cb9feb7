import QtQuick
import QtQuick.Controls.Basic

// A short notice with a title and a message that closes itself after about
// three seconds. A press outside closes it; the Escape key does not.
Popup {
    id: root

    property var mainwindow
    property int mWidth: 180
    property string mTitle: "提示"
    property string message: "提示内容"
    property int counter: 3
    // The countdown's tick; tests shorten it, the interface keeps 1000 ms.
    property int tickInterval: 1000

    modal: true
    padding: 0
    closePolicy: Popup.CloseOnPressOutside

    function setTexts(title, msg) {
        root.mTitle = title
        root.message = msg
        root.width = Math.max(root.mWidth, 15 * msg.length)
        console.log("openAlert cumWidth:" + root.width)
    }

    function startCountdown() {
        root.open()
        root.counter = 3
        // A countdown already running goes on at its own pace.
        countdownId.start()
    }

    function openAlert(title, msg) {
        setTexts(title, msg)
        root.x = (root.mainwindow.width - root.width) / 2
        root.y = (root.mainwindow.height - root.height) / 2 + 13
        console.log("openAlert mainwindow:" + root.mainwindow)
        startCountdown()
    }

    function openAlertInLocation(x, y, title, msg) {
        setTexts(title, msg)
        root.x = x
        root.y = y
        startCountdown()
    }

    function dissmiss() {
        root.close()
    }

    Timer {
        id: countdownId
        interval: root.tickInterval
        repeat: true
        triggeredOnStart: true
        onTriggered: {
            root.counter -= 1
            if (root.counter < 0) {
                root.close()
                countdownId.stop()
            }
        }
    }

    background: Rectangle {
        color: config.dialogThemeColor
        border.color: "#2D7FF0"
        radius: 1.6
    }

    contentItem: Item {
        Text {
            id: titleId
            objectName: "alertTitleId"
            anchors.top: parent.top
            anchors.topMargin: 11
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: root.mTitle
            font.family: "微软雅黑"
            font.pixelSize: 14
            color: config.dialogTextColor
        }
        Text {
            objectName: "alertMessageId"
            anchors.top: titleId.bottom
            anchors.topMargin: 16
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: root.message
            font.family: "微软雅黑"
            font.pixelSize: 14
            color: config.dialogTextColor
        }
    }
}
