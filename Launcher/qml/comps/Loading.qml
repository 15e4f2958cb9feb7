import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G

// Loading overlay over a window. While it shows, the main window neither
// drags nor toggles on double click (inloading).
Dialog {
    id: loading
    property var attachWindowId: G.root
    property bool hiding: false

    function setInloading(value) {
        if (G.root)
            G.root.inloading = value;
    }

    function showInMainWindow() {
        var win = G.root;
        if (win && parent) {
            var p = parent.mapFromItem(null, (win.width - width) / 2, (win.height - height) / 2);
            x = p.x;
            y = p.y;
        }
        showLoading();
    }

    function showLoading() {
        clearTimer.stop();
        hiding = false;
        open();
        animation.currentFrame = 0;
        animation.paused = false;
    }

    function show() {
        showLoading();
    }

    function hide() {
        clearTimer.stop();
        setInloading(false);
        hiding = true;
        close();
        animation.paused = true;
    }

    width: attachWindowId ? attachWindowId.width : 0
    height: attachWindowId ? attachWindowId.height : 0
    modal: false
    closePolicy: Popup.CloseOnPressOutside
    z: 1000
    padding: 0
    header: null
    footer: null
    background: Rectangle {
        color: "transparent"
    }

    contentItem: Item {
        AnimatedImage {
            id: animation
            anchors.centerIn: parent
            width: 68
            height: 68
            source: Qt.resolvedUrl("../images/loading.gif")
            paused: true
        }
    }

    onOpened: {
        clearTimer.stop();
        setInloading(true);
    }
    onClosed: {
        animation.paused = true;
        if (!hiding)
            clearTimer.restart();
        hiding = false;
    }

    Timer {
        id: clearTimer
        interval: 1000
        onTriggered: loading.setInloading(false)
    }
}
