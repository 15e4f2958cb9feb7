import QtQuick
import QtQuick.Controls.Basic
import QtMultimedia
import "../VideoButton"
import "../js/util.js" as Util

// The transport strip under the video area: skip back, play or pause, skip
// forward, the position, the time axis, full screen, the total time and
// mute. With a segment mark the axis spans the marked segment only and
// draws its in and out marks. It reaches the window's player, audio output,
// startOrPause, seekTo, fullPlayer, getOutpointMs, resModel and video area by
// name.
Rectangle {
    id: toolBar

    property var player: null
    property bool showMarkPoint: false
    property real mStartMsTime: 0
    property real mEndMsTime: 0
    property real markInPointLeftMargin: 0
    property real markOutPointLeftMargin: 0

    // The end of the marked segment. A segment without an out point after its
    // in point ends where the media ends.
    readonly property real segmentEndMs: mEndMsTime > mStartMsTime ? mEndMsTime
                                         : (player ? player.duration : 0)

    // Where the axis stands for the player's position.
    readonly property real axisValue: {
        if (!player)
            return 0
        let v = 0
        if (showMarkPoint) {
            const span = segmentEndMs - mStartMsTime
            v = span > 0 ? (player.position - mStartMsTime) / span : 0
        } else {
            v = player.duration > 0 ? player.position / player.duration : 0
        }
        return Math.max(0, Math.min(1, v))
    }

    height: 26
    color: "#5c5858"

    function markPoint(startMsTime, endMsTime, durationMs) {
        showMarkPoint = true
        mStartMsTime = startMsTime
        mEndMsTime = endMsTime
        markInPointLeftMargin = -1
        // Follows the axis when it is widened or narrowed (full screen).
        markOutPointLeftMargin = Qt.binding(function () { return sliderBarId.width + 1 })
    }

    function hideMark() {
        showMarkPoint = false
    }

    // The media position of an axis value.
    function seekTarget(value) {
        if (showMarkPoint)
            return mStartMsTime + value * (segmentEndMs - mStartMsTime)
        return value * player.duration
    }

    function getTime(ms) {
        const text = resModel ? resModel.msToTimeCode(ms) : ""
        if (!text || !Util.isValidTimeCodeStr(text))
            return "00:00:00:00"
        return text
    }

    Connections {
        target: audio
        function onVolumeChanged() {
            volumeBtnId.volume(audio.volume > 0)
        }
    }

    Connections {
        target: appWindow
        function onIsFullScreenChanged() {
            biggerBtnId.bigger = appWindow.isFullScreen
        }
    }

    Row {
        id: buttonRowId
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter

        RewindButton {
            objectName: "rewindBtnId"
            width: 26
            height: 26
            onClicked: seekTo(toolBar.player.position - 5000)
        }
        PlayOrPauseButton {
            id: playOrPauseBtnId
            objectName: "playOrPauseBtnId"
            width: 26
            height: 26
            // Bound to the player's state rather than set on its changes: the
            // picture is the player's state whenever it is drawn, also after
            // a change that came while the bar was busy elsewhere.
            doItPlay: !!toolBar.player && toolBar.player.playbackState === MediaPlayer.PlayingState
            onClicked: startOrPause()
        }
        SpeedButton {
            id: speedId
            objectName: "speedId"
            width: 26
            height: 26
            onClicked: seekTo(toolBar.player.position + 5000)
        }
    }

    Text {
        id: lablePosTimeId
        objectName: "lablePosTimeId"
        anchors.left: buttonRowId.right
        anchors.leftMargin: 5
        width: 60
        height: parent.height
        verticalAlignment: Text.AlignVCenter
        color: "white"
        font.pointSize: 8
        textFormat: Text.PlainText
        text: toolBar.getTime(toolBar.player ? toolBar.player.position : 0)
    }

    Slider {
        id: sliderBarId
        objectName: "sliderBarId"
        from: 0
        to: 1.0
        width: toolBar.width - buttonRowId.width - volumeBtnId.width - lablePosTimeId.width
               - totalTimeLabelId.width - biggerBtnId.width - 36
        anchors.right: biggerBtnId.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        value: toolBar.axisValue

        onMoved: seekTo(toolBar.seekTarget(value))

        background: Rectangle {
            id: grooveId
            x: sliderBarId.leftPadding
            y: sliderBarId.topPadding + sliderBarId.availableHeight / 2 - height / 2
            implicitWidth: 200
            implicitHeight: 4
            width: sliderBarId.availableWidth
            height: implicitHeight
            radius: 2
            color: "#bdbebf"

            Rectangle {
                x: toolBar.markInPointLeftMargin
                width: sliderBarId.visualPosition * grooveId.width - toolBar.markInPointLeftMargin
                height: parent.height
                color: "#2D7FF0"
                radius: 2
            }
            Rectangle {
                objectName: "markInId"
                x: toolBar.markInPointLeftMargin
                anchors.verticalCenter: parent.verticalCenter
                width: 1
                height: 10
                color: "red"
                visible: toolBar.showMarkPoint
            }
            Rectangle {
                objectName: "markOutId"
                x: toolBar.markOutPointLeftMargin
                anchors.verticalCenter: parent.verticalCenter
                width: 1
                height: 10
                color: "red"
                visible: toolBar.showMarkPoint
            }
        }

        handle: Rectangle {
            x: sliderBarId.leftPadding + sliderBarId.visualPosition * (sliderBarId.availableWidth - width)
            y: sliderBarId.topPadding + sliderBarId.availableHeight / 2 - height / 2
            implicitWidth: 13
            implicitHeight: 13
            radius: 13
            color: sliderBarId.pressed ? "#f0f0f0" : "#f6f6f6"
            border.color: "#bdbebf"
        }
    }

    ScaleButton {
        id: biggerBtnId
        objectName: "biggerBtnId"
        width: 16
        height: 16
        anchors.right: totalTimeLabelId.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        onClicked: biggerBtnId.bigger = appWindow.fullPlayer()
    }

    Text {
        id: totalTimeLabelId
        objectName: "totalTimeLabelId"
        anchors.right: volumeBtnId.left
        anchors.rightMargin: 8
        width: 60
        height: parent.height
        verticalAlignment: Text.AlignVCenter
        color: "white"
        font.pointSize: 8
        textFormat: Text.PlainText
        text: getOutpointMs()
    }

    VolumeButton {
        id: volumeBtnId
        objectName: "volumeBtnId"
        width: 26
        height: 26
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        onClicked: {
            audio.volume = audio.volume > 0 ? 0 : 0.5
            volumeBtnId.volume(audio.volume > 0)
        }
    }
}
