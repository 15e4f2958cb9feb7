import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import QtGraphicalEffects 1.15
import "../js/global.js" as G
import "../comps"

// The floating desktop button: progress of the current transfer, a double
// click brings the main window back, a right click opens a short menu.
Window {
    id: widget
    title: "Launcher float"
    width: 50
    height: 50
    x: Screen.desktopAvailableWidth - width
    y: 100
    flags: Qt.FramelessWindowHint | Qt.WindowSystemMenuHint | Qt.WindowStaysOnTopHint
           | Qt.X11BypassWindowManagerHint
    color: "transparent"

    property point pressPoint: Qt.point(0, 0)
    property real progress: 0
    property string progressText: ""
    property color progressTextColor: "white"
    property int progressTextSize: 16

    readonly property var uploadModel: contextObject("QUploadModel")
    readonly property var downloadManager: contextObject("DownloadManager")

    function contextObject(name) {
        if (name === "QUploadModel")
            return typeof QUploadModel !== "undefined" ? QUploadModel : null;
        if (name === "DownloadManager")
            return typeof DownloadManager !== "undefined" ? DownloadManager : null;
        return null;
    }

    function logoSource() {
        var url = "";
        if (typeof BaseSlotsClass !== "undefined" && BaseSlotsClass && BaseSlotsClass.getWidgetLogoUrl)
            url = BaseSlotsClass.getWidgetLogoUrl();
        return url === "" || url === undefined || url === null ? "../images/shell/widget.png" : url;
    }

    function showPercent(percent) {
        if (percent === null || percent === undefined || percent === "" || isNaN(percent)) {
            progressText = "0%";
            progress = 0;
            return;
        }
        progressText = percent + "%";
        progress = Number(percent) / 100;
    }

    function statusChanged(status) {
        if (status === 3 || status === 5 || status === 6) {
            progressText = "";
            progress = 0;
        }
    }

    function startDragTranscode(part) {
        if (!part)
            return;
        var win = G.root;
        if (win) {
            x = win.x + 60;
            y = win.y + win.height - 160;
        }
        progressTextColor = "#333333";
        progressTextSize = 13;
        progressText = "转码中";
    }

    function showMainWindow() {
        var win = G.root;
        if (!win)
            return;
        win.visibility = Window.Windowed;
        win.visible = true;
        win.raise();
        win.requestActivate();
    }

    // Pulled back inside the desktop whenever it is shown.
    function clampToDesktop() {
        if (x < 0)
            x = 100;
        if (y < 0)
            y = 100;
        x = Math.min(x, Screen.desktopAvailableWidth - width);
        y = Math.min(y, Screen.desktopAvailableHeight - height);
    }

    onVisibleChanged: if (visible) clampToDesktop()
    Component.onCompleted: visible = true

    Connections {
        target: widget.uploadModel
        ignoreUnknownSignals: true
        function onPercentSign(tskId, percent, speed) { widget.showPercent(percent); }
        function onStatusChanged(tskId, status) { widget.statusChanged(status); }
    }
    Connections {
        target: widget.downloadManager
        ignoreUnknownSignals: true
        function onPercentSign(tskId, resId, percent, speed) {
            widget.progressTextColor = "white";
            widget.progressTextSize = 16;
            widget.showPercent(percent);
        }
        function onStatusChanged(tskId, status) { widget.statusChanged(status); }
        function onStartDownDragResSign(resId, favId, resName, part) { widget.startDragTranscode(part); }
    }

    Item {
        id: face
        anchors.fill: parent
        visible: false
        Image {
            anchors.fill: parent
            source: widget.logoSource()
            fillMode: Image.PreserveAspectCrop
            onStatusChanged: if (status === Image.Error) source = "../images/shell/widget.png"
        }
        ProgressBar {
            objectName: "widgetProgress"
            anchors.fill: parent
            from: 0
            to: 1
            value: widget.progress
            background: Rectangle { color: "transparent" }
            contentItem: Item {
                Rectangle {
                    width: parent.width * widget.progress
                    height: parent.height
                    radius: 0
                    color: "#80000000"
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "widgetProgressText"
            anchors.centerIn: parent
            text: widget.progressText
            color: widget.progressTextColor
            font.pixelSize: widget.progressTextSize
            font.bold: true
            font.family: "黑体"
        }
    }
    Rectangle {
        id: circle
        anchors.fill: parent
        radius: 30
        visible: false
    }
    OpacityMask {
        anchors.fill: parent
        source: face
        maskSource: circle
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: {
            widget.requestActivate();
            widget.pressPoint = Qt.point(mouse.x, mouse.y);
            if (G.root && G.root.desktopWidgetClicked)
                G.root.desktopWidgetClicked();
        }
        onPositionChanged: {
            if (mouse.buttons === Qt.NoButton)
                return;
            widget.x += mouse.x - widget.pressPoint.x;
            widget.y += mouse.y - widget.pressPoint.y;
        }
        onClicked: if (mouse.button === Qt.RightButton) menu.popup()
        onDoubleClicked: widget.showMainWindow()
    }

    Menu {
        id: menu
        objectName: "widgetMenu"
        MenuItem {
            text: "隐藏悬浮窗"
            onTriggered: widget.visible = false
        }
        MenuItem {
            text: "显示主界面"
            onTriggered: widget.showMainWindow()
        }
        MenuItem {
            text: "设置"
            onTriggered: {
                widget.showMainWindow();
                if (G.headerId && G.headerId.openSettingLayout)
                    G.headerId.openSettingLayout();
            }
        }
        MenuItem {
            text: "退出程序"
            onTriggered: {
                widget.showMainWindow();
                if (G.root && G.root.exit)
                    G.root.exit();
            }
        }
    }
}
