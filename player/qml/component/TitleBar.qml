import QtQuick
import "../VideoButton"

// The frameless window's own title bar: a move button that unlocks dragging
// the window by the bar, and a close button. It tells the client about these
// steps over the datagram link while the window stands where the client
// docked it (the reference position that ResModel keeps).
Rectangle {
    id: titleBarId

    // The window it moves, closes and reads the theme of.
    property var windowId
    // The reference position, as ResModel reports it. The client moving the
    // docked player changes it, so every use reads it again.
    property int initPositionX: resModel ? resModel.getInitPositionX() : 0
    property int initPositionY: resModel ? resModel.getInitPositionY() : 0

    color: config.dialogTitleBackColor

    function readReferencePosition() {
        if (!resModel)
            return
        titleBarId.initPositionX = resModel.getInitPositionX()
        titleBarId.initPositionY = resModel.getInitPositionY()
    }

    function send(message) {
        if (resModel)
            resModel.sendBroadcast(message)
        else
            console.warn("title bar: no model object, \"" + message + "\" not sent")
    }

    // Lines along the top, left and right edges; none along the bottom.
    Rectangle {
        width: parent.width
        height: 0.6
        color: config.themeBorderColor
    }
    Rectangle {
        width: 0.6
        height: parent.height
        color: config.themeBorderColor
    }
    Rectangle {
        anchors.right: parent.right
        width: 0.6
        height: parent.height
        color: config.themeBorderColor
    }

    MouseArea {
        id: mouseAreaId
        objectName: "mouseAreaId"
        anchors.fill: parent
        enabled: false

        property point clickPos: Qt.point(0, 0)

        onPressed: (mouse) => {
            titleBarId.windowId.requestActivate()
            clickPos = Qt.point(mouse.x, mouse.y)
        }
        onPositionChanged: (mouse) => {
            if (!pressed)
                return
            const w = titleBarId.windowId
            w.x += mouse.x - clickPos.x
            w.y += mouse.y - clickPos.y
            titleBarId.readReferencePosition()
            if (Math.abs(w.x - titleBarId.initPositionX) > w.width
                    || Math.abs(w.y - titleBarId.initPositionY) > w.height)
                titleBarId.send("moved")
        }
    }

    IconButton {
        id: closeBtnId
        objectName: "closeBtnId"
        iconType: "close"
        width: 10
        height: 10
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        onClicked: {
            titleBarId.windowId.close()
            if (resModel && resModel.inInitPosition())
                titleBarId.send("close")
        }
    }

    IconButton {
        id: canMoveBtnId
        objectName: "canMoveBtnId"
        iconType: "movable"
        enableHover: true
        width: 13
        height: 12.97
        anchors.right: closeBtnId.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        onClicked: {
            mouseAreaId.enabled = true
            if (resModel && resModel.inInitPosition())
                titleBarId.send("movable")
        }
    }
}
