import QtQuick
import QtQuick.Controls.Basic
import QtMultimedia

// Tells the user that the media cannot be played, by the kind of the
// player's error. What closing it does is up to its host.
Popup {
    id: root

    property var player: null
    // The host's function that takes an error it can get past by itself
    // (true: nothing is shown); null: every report of the table is shown.
    property var recovers: null
    property string mTitle
    property string mText

    // Title and text by error kind; other reports open nothing.
    readonly property var kinds: [
        [MediaPlayer.ResourceError, "Resource Error",
         "The audio cannot be played due to a problem allocating resources."],
        [MediaPlayer.FormatError, "Format Error", "The audio format is not supported."],
        [MediaPlayer.NetworkError, "Network Error", "The audio cannot be played due to network issues."],
        [MediaPlayer.AccessDeniedError, "Access Denied",
         "The audio cannot be played due to insufficient permissions."]
    ]

    width: 440
    height: 160
    modal: true
    padding: 0
    closePolicy: Popup.NoAutoClose
    // Placed where openDialog says, and moved in only as far as needed to
    // stay whole inside the window, which is narrower than the dialog's place.
    margins: 0

    function openDialog() {
        root.x = 100
        root.y = 60
        root.open()
    }

    Connections {
        target: root.player ?? null
        function onErrorOccurred(error, errorString) {
            if (root.recovers && root.recovers(error))
                return
            for (let i = 0; i < root.kinds.length; ++i) {
                if (root.kinds[i][0] === error) {
                    root.mTitle = root.kinds[i][1]
                    root.mText = root.kinds[i][2]
                    root.openDialog()
                    return
                }
            }
        }
    }

    background: Rectangle {
        color: "white"
        radius: 1.6
    }

    contentItem: Item {
        Text {
            id: titleId
            objectName: "errorTitleId"
            anchors.top: parent.top
            anchors.topMargin: 11
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: root.mTitle
            font.family: "微软雅黑"
            font.pixelSize: 14
            color: "black"
        }
        Text {
            objectName: "errorTextId"
            anchors.top: titleId.bottom
            anchors.topMargin: 16
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.width - 30
            height: 60
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: root.mText
            font.family: "微软雅黑"
            font.pixelSize: 14
            color: "black"
        }
        SimpleButton {
            objectName: "errorConfirmBtnId"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            anchors.horizontalCenter: parent.horizontalCenter
            width: 52
            height: 23
            text: "确定"
            onClick: root.close()
        }
    }
}
