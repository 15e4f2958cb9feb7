import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G

// Push button of the shell in three looks: ordinary, confirm and gradient.
// Its look follows btnState: 0 normal, 1 hovered, 2 pressed, 3 disabled.
Button {
    id: button
    property var config: G.root ? G.root.config : null
    property bool isComfirmBtn: false
    property bool needGradient: false
    property string iconType: ""
    property real iconLeftMargin: 3
    property real backgroundRadius: 4
    property int btnState: enabled ? 0 : 3

    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0
    readonly property var ordinaryText: [["#333333", "#2D7FF0", "#0B61DB", "#333333"],
                                         ["#E3E8ED", "#E3E8ED", "#E3E8ED", "#5B6166"]]
    readonly property var ordinaryBorder: [["#C0C0C0", "#2D7FF0", "#0B61DB", "#C0C0C0"],
                                           ["#151517", "#151517", "#000000", "#36383B"]]
    readonly property var ordinaryFill: [["#F7F7F7", "#F7F7F7", "#F7F7F7", "#F5F5F5"],
                                         ["#393B40", "#5C5F66", "#2E3033", "#2D2E30"]]
    readonly property var confirmText: ["#FFFFFF", "#FFFFFF", "#FFFFFF", "#333333"]
    readonly property var confirmBorder: ["#2D7FF0", "#2D7FF0", "#0B61DB", "#C0C0C0"]
    readonly property var confirmFill: ["#2D7FF0", "#0B61DB", "#2D7FF0", "#F5F5F5"]

    readonly property color textColor: needGradient ? "#FFFFFF"
                                     : isComfirmBtn ? confirmText[btnState]
                                                    : ordinaryText[currentTheme][btnState]
    readonly property color borderColor: isComfirmBtn ? confirmBorder[btnState]
                                                      : ordinaryBorder[currentTheme][btnState]
    readonly property color fillColor: isComfirmBtn ? confirmFill[btnState]
                                                    : ordinaryFill[currentTheme][btnState]
    readonly property color iconColor: needGradient ? "#FFFFFF"
                                     : btnState === 1 ? "#2D7FF0"
                                                      : (currentTheme === 1 ? "#FFFFFF" : "#333333")

    function applyEnabledState() {
        btnState = enabled ? 0 : 3;
    }

    implicitWidth: 72
    implicitHeight: 30
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    onEnabledChanged: applyEnabledState()
    onPressed: if (enabled) btnState = 2
    onReleased: if (enabled) btnState = 0
    onHoveredChanged: {
        if (!enabled || needGradient)
            return;
        btnState = hovered ? 1 : 0;
    }

    Connections {
        target: button.config
        ignoreUnknownSignals: true
        function onCurrentThemeChanged() { button.applyEnabledState(); }
    }

    contentItem: Item {
        IconFont {
            id: icon
            visible: button.iconType !== ""
            type: visible ? button.iconType : "error"
            width: 15
            height: 15
            x: button.iconLeftMargin
            anchors.verticalCenter: parent.verticalCenter
            color: button.iconColor
        }
        Text {
            textFormat: Text.PlainText
            id: label
            text: button.text
            font.family: "微软雅黑"
            font.pixelSize: 12
            color: button.textColor
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: icon.visible ? Text.AlignLeft : Text.AlignHCenter
            x: icon.visible ? icon.x + icon.width + 5 : 0
            width: parent.width - x
            height: parent.height
        }
    }

    background: Rectangle {
        radius: button.backgroundRadius
        color: button.fillColor
        border.width: button.needGradient ? 0 : 1
        border.color: button.borderColor
        gradient: button.needGradient ? gradientLook : null
        Gradient {
            id: gradientLook
            GradientStop { position: 0.0; color: "#80BFFF" }
            GradientStop { position: 1.0; color: "#2D7FF0" }
        }
    }
}
