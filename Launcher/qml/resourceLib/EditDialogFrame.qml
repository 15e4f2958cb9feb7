import QtQuick 2.15
import QtQuick.Controls 2.15
import "../comps"
import "../js/global.js" as G

// The frame of the library's small dialogs: title bar with a close button,
// the body (the children given), "取消" and the confirm button. Modal; the
// main window cannot be dragged while one is open. The dialog says what a
// confirmation does (confirmed) and whether it is allowed (confirmEnabled).
Dialog {
    id: frame
    property string confirmText: "确定"
    property bool confirmEnabled: true
    property bool busy: false
    property int bodyHeight: 120
    property var config: G.root ? G.root.config : null
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0
    readonly property color textColor: config ? config.dialogTextColor : "#333333"
    default property alias body: bodyItem.data
    signal confirmed()

    function qresModel() {
        return G.root && G.root.qresModel ? G.root.qresModel : null;
    }

    function toast(text) {
        if (G.root && typeof G.root.showToast === "function")
            G.root.showToast(text);
        else
            console.warn("no shell for the notice: " + text);
    }

    function placeInMainWindow() {
        var win = G.root;
        if (!win || !parent)
            return;
        var p = parent.mapFromItem(null, (win.width - width) / 2, (win.height - height) / 2);
        x = p.x;
        y = p.y;
    }

    function setMovable(value) {
        if (G.root)
            G.root.movable = value;
    }

    width: 400
    height: bodyHeight + 36 + 64
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    header: null
    footer: null
    onAboutToShow: {
        setMovable(false);
        placeInMainWindow();
    }
    onClosed: setMovable(true)

    background: Rectangle {
        radius: 4
        color: frame.config ? frame.config.dialogBackColor : "#F7F7F7"
        border.width: 0.6
        border.color: frame.currentTheme === 1 ? "#3F4145" : "#C0C0C0"
    }

    contentItem: Item {
        DialogTitle {
            id: titleBar
            width: parent.width
            title: frame.title
            color: frame.config ? frame.config.dialogThemeColor : "#FFFFFF"
            lableColor: frame.textColor
            onClose: frame.close()
        }
        Item {
            id: bodyItem
            anchors.top: titleBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: buttons.top
            anchors.margins: 16
        }
        BusyIndicator {
            objectName: "busy"
            anchors.centerIn: bodyItem
            running: frame.busy
            visible: frame.busy
        }
        Row {
            id: buttons
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            MyButton {
                objectName: "cancelButton"
                config: frame.config
                width: 72
                height: 30
                text: "取消"
                onClicked: frame.close()
            }
            MyButton {
                objectName: "confirmButton"
                config: frame.config
                width: Math.max(72, implicitWidth)
                height: 30
                text: frame.confirmText
                isComfirmBtn: true
                enabled: frame.confirmEnabled
                onClicked: frame.confirmed()
            }
        }
    }
}
