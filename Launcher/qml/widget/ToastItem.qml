import QtQuick 2.15
import QtQuick.Window 2.15
import "../js/global.js" as G

// One toast: fades in while rising to rest just above the main window,
// stays two and a half seconds, then drifts up and away.
Window {
    id: toast
    property real yFrom: 0
    property real yStay: 0
    property real yTo: 0
    property real yShow: 0
    property real yOffset: 0
    property int nextCount: 0
    // The fade is drawn by the content: not every platform can fade a window.
    property real shownOpacity: 1
    property bool finished: false
    // The space kept between a wrapped toast and the main window's sides.
    readonly property int sideMargin: 20
    readonly property int minTextWidth: 120
    readonly property alias textItem: label
    readonly property int currentTheme: G.root && G.root.config && G.root.config.currentTheme === 1 ? 1 : 0
    signal closed()

    function pop(text) {
        label.text = text;
        var win = G.root;
        var wx = win ? win.x : 0;
        var wy = win ? win.y : 0;
        // A long notice (a list of refused file types, say) wraps to stay
        // within the main window; a short one keeps its own width.
        var natural = label.implicitWidth;
        var widest = win && win.width > 0 ? Math.max(minTextWidth, win.width - 2 * sideMargin - 40) : natural;
        label.width = Math.min(natural, widest);
        width = label.width + 40;
        height = label.height + 20;
        var ww = win ? win.width : width;
        x = wx + (ww - width) / 2;
        yStay = wy - 18;
        yFrom = yStay + 80;
        yTo = yStay - 80;
        shownOpacity = 0.1;
        yShow = yFrom;
        if (win)
            win.movable = false;
        show();
        sequence.start();
    }

    function next() {
        if (finished)
            return;
        if (nextCount >= 2) {
            finish();
            return;
        }
        nextCount += 1;
        yOffset = nextCount * (height + 10);
    }

    // Ends the toast once, whether its sequence ran out or newer toasts
    // pushed it away; only the sequence's own end gives movability back.
    function finish() {
        if (finished)
            return;
        finished = true;
        sequence.stop();
        close();
        closed();
    }

    flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus
    color: "transparent"
    y: yShow - yOffset

    Behavior on yOffset {
        NumberAnimation { duration: 600 }
    }

    SequentialAnimation {
        id: sequence
        ParallelAnimation {
            NumberAnimation { target: toast; property: "shownOpacity"; from: 0.1; to: 1; duration: 600 }
            NumberAnimation { target: toast; property: "yShow"; from: toast.yFrom; to: toast.yStay; duration: 600 }
        }
        PauseAnimation { duration: 2500 }
        ParallelAnimation {
            NumberAnimation { target: toast; property: "shownOpacity"; to: 0.1; duration: 600 }
            NumberAnimation { target: toast; property: "yShow"; to: toast.yTo; duration: 600 }
        }
        ScriptAction {
            script: {
                if (G.root)
                    G.root.movable = true;
                toast.finish();
            }
        }
    }

    Item {
        anchors.fill: parent
        opacity: toast.shownOpacity
    Rectangle {
        anchors.fill: parent
        radius: 4
        color: toast.currentTheme === 1 ? "#99FFFFFF" : "#99000000"
    }
    Text {
        textFormat: Text.PlainText
        id: label
        anchors.centerIn: parent
        font.family: "微软雅黑"
        font.pixelSize: 14
        color: toast.currentTheme === 1 ? "#000000" : "#FFFFFF"
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        maximumLineCount: 6
        elide: Text.ElideRight
    }
    }
}
