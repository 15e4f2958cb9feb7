import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G

// Entry of every menu: optional check mark, optional second line, submenu arrow.
MenuItem {
    id: item
    property var config: G.root ? G.root.config : null
    property bool currentItemChecked: false
    property bool enableBackHover: false
    property string noteText: ""
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0
    readonly property color dialogTextColor: config ? config.dialogTextColor : "#333333"
    readonly property color textColor: {
        if (text === "删除")
            return "#FF0000";
        if (enableBackHover)
            return currentItemChecked ? "#2D7FF0" : dialogTextColor;
        return highlighted && !currentItemChecked ? "#2D7FF0" : dialogTextColor;
    }
    readonly property bool noteVisible: noteText !== "" && noteText !== "删除"
    readonly property color backColor: {
        var marked = enableBackHover ? highlighted : currentItemChecked;
        if (!marked)
            return "transparent";
        return currentTheme === 1 ? "#292B2E" : "#EBF2FC";
    }

    implicitWidth: 110
    implicitHeight: noteVisible ? 44 : 29
    leftPadding: 20
    rightPadding: 8
    topPadding: 0
    bottomPadding: 0
    opacity: enabled ? 1 : 0.3
    hoverEnabled: true

    indicator: IconFont {
        x: 6
        y: (item.height - height) / 2
        width: 10
        height: 10
        type: "check"
        color: "#2D7FF0"
        visible: item.currentItemChecked && !item.enableBackHover
    }
    arrow: IconFont {
        visible: item.subMenu !== null
        x: item.width - width - 12
        y: (item.height - height) / 2
        width: 5
        height: 10
        type: "more-right"
        color: item.dialogTextColor
    }
    contentItem: Item {
        implicitWidth: title.implicitWidth
        implicitHeight: title.implicitHeight + (note.visible ? note.implicitHeight + 3 : 0)
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: 3
            Text {
                textFormat: Text.PlainText
                id: title
                width: parent.width
                text: item.text
                font.family: "微软雅黑"
                font.pixelSize: 14
                color: item.textColor
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                id: note
                width: parent.width
                visible: item.noteVisible
                text: item.noteText
                font.family: "微软雅黑"
                font.pixelSize: 11
                color: item.dialogTextColor
                elide: Text.ElideRight
            }
        }
    }
    background: Rectangle {
        implicitWidth: 110
        implicitHeight: 29
        radius: 4
        color: item.backColor
    }
}
