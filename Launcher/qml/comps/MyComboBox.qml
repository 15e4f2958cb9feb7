import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G

// Drop-down box that shows a label before the current text.
ComboBox {
    id: combo
    property var config: G.root ? G.root.config : null
    property string lable: ""
    readonly property color textColor: config ? config.themeTextColor : "#333333"

    implicitWidth: 160
    implicitHeight: 30
    focusPolicy: Qt.NoFocus

    contentItem: Text {
        textFormat: Text.PlainText
        leftPadding: 10
        rightPadding: 30
        text: combo.lable + combo.displayText
        font.family: "微软雅黑"
        font.pixelSize: 14
        color: combo.textColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: IconFont {
        x: combo.width - width - 11
        y: 8
        width: 12
        height: 5.8
        type: "more-down"
        color: combo.textColor
    }
    background: Rectangle {
        radius: 4
        color: combo.config ? combo.config.inputFlatColor : "#FFFFFF"
        border.width: 1
        border.color: combo.config ? combo.config.inputBorderColor : "#CDCDCD"
    }
    delegate: ItemDelegate {
        width: combo.width
        height: 29
        highlighted: combo.highlightedIndex === index
        readonly property bool selected: combo.currentIndex === index
        contentItem: Text {
            textFormat: Text.PlainText
            text: modelData
            font.family: "微软雅黑"
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: parent.selected ? (combo.config ? combo.config.treeItemHoverColor : "#2D7FF0") : combo.textColor
        }
        background: Rectangle {
            color: parent.selected ? (combo.config ? combo.config.treeItemCheckedBackColor : "#E3EDF9") : "transparent"
        }
    }
    popup: Popup {
        y: combo.height
        width: combo.width
        implicitHeight: Math.min(contentItem.implicitHeight + 2, 160)
        padding: 1
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: combo.popup.visible ? combo.delegateModel : null
            currentIndex: combo.highlightedIndex
            ScrollBar.vertical: ScrollBar {
                id: bar
                width: 11
                policy: ScrollBar.AsNeeded
                topPadding: 10
                bottomPadding: 10
                contentItem: Rectangle {
                    implicitWidth: 11
                    radius: 4
                    color: combo.config ? combo.config.srollBarHandlerColor : "#CBCBCB"
                }
                background: Rectangle {
                    color: combo.config ? combo.config.themeColor : "#FFFFFF"
                    Rectangle {
                        width: 11
                        height: 10
                        color: combo.config ? combo.config.backgroundColor : "#F7F7F7"
                        IconFont { anchors.centerIn: parent; width: 7; height: 6; type: "arrow-up" }
                        MouseArea { anchors.fill: parent; onClicked: bar.decrease() }
                    }
                    Rectangle {
                        width: 11
                        height: 10
                        anchors.bottom: parent.bottom
                        color: combo.config ? combo.config.backgroundColor : "#F7F7F7"
                        IconFont { anchors.centerIn: parent; width: 7; height: 6; type: "arrow-down" }
                        MouseArea { anchors.fill: parent; onClicked: bar.increase() }
                    }
                }
            }
        }
        background: Rectangle {
            color: combo.config ? combo.config.inputFlatColor : "#FFFFFF"
            border.width: 1
            border.color: combo.config ? combo.config.inputBorderColor : "#CDCDCD"
            radius: 4
        }
        onAboutToShow: {
            restoreMovable.stop();
            if (G.root)
                G.root.movable = false;
        }
        onClosed: restoreMovable.restart()
    }
    Timer {
        id: restoreMovable
        interval: 1900
        onTriggered: if (G.root) G.root.movable = true
    }
}
