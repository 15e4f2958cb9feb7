import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G
import "../js/util.js" as Util
import "../js/library.js" as Lib

// One row of the list view: icon with check, download mark and type badge,
// then the name and the row's facts.
Rectangle {
    id: node
    objectName: "fileNode"
    property var resourceFile: ({})
    property var control: null
    property int mIndex: -1
    property bool itemChecked: false
    readonly property var config: G.root ? G.root.config : null
    readonly property alias downStatus: actions.downStatus
    readonly property alias showProgress: actions.showProgress
    readonly property alias rowActions: actions
    readonly property bool isFolder: Number(resourceFile.type) === 7
    readonly property real nameWidth: Math.min(Util.getStrRealLength(resourceFile.name) + 30, width * 0.6)
    readonly property string sizeLine: isFolder ? "" : "资源大小:  " + Util.formatFileSize(resourceFile.fileSize)
    readonly property var iconRect: ({"x": icon.x, "y": icon.y, "width": icon.width, "height": icon.height})

    width: control ? control.width : 800
    height: 80
    color: itemChecked ? (config ? config.itemCheckedColor : "#DAF5FF")
                       : (mIndex % 2 === 0 ? (config ? config.listItemBackColor0 : "#FFFFFF")
                                           : (config ? config.listItemBackColor1 : "#F2F2F2"))
    border.width: itemChecked || (rowMouse.containsMouse && !isFolder) ? 1 : 0
    border.color: itemChecked ? (config ? config.itemCheckedBorderColor : "#2D7FF0")
                              : (config ? config.itemHoveredBorderColor : "#284C80")

    RowActions {
        id: actions
        resourceFile: node.resourceFile
        control: node.control
        index: node.mIndex
        host: node
    }

    FileIcon {
        id: icon
        x: 20
        y: 5
        width: 121
        height: 70
        type: node.resourceFile.type !== undefined ? Number(node.resourceFile.type) : 100
        defaultIconUrl: node.resourceFile.iconUrl ? node.resourceFile.iconUrl : ""
        Component.onCompleted: {
            var url = Lib.rowIconUrl(node.resourceFile);
            if (url !== "")
                source = url;
        }
    }
    Image {
        objectName: "typeBadge"
        x: icon.x + 4
        y: icon.y + 4
        width: 16
        height: 12
        source: Lib.typeBadgeUrl(node.resourceFile.type)
        visible: source !== ""
    }
    Image {
        objectName: "checkMark"
        x: icon.x + icon.width - 24
        y: icon.y + 2
        width: 16
        height: 16
        visible: node.itemChecked
        source: Lib.fileIconDir + "checked.png"
    }
    Image {
        objectName: "downMark"
        x: icon.x + icon.width - 26
        y: icon.y + 46
        width: 20
        height: 20
        visible: !node.isFolder && actions.downStatus !== 1
        source: Lib.fileIconDir + (actions.downStatus === 2 ? "res_downed.png" : "res_down.png")
    }
    CircleProgress {
        objectName: "downProgress"
        x: icon.x + icon.width - 26
        y: icon.y + 46
        width: 20
        height: 20
        visible: actions.showProgress
        value: actions.progress
    }

    // The name, then the facts in up to three lines per column: five facts
    // one under another would need lines too small to read in a row of 80.
    Column {
        x: icon.x + icon.width + 16
        width: node.width - x - 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Row {
            spacing: 8
            Text {
                objectName: "nameText"
                width: node.nameWidth
                elide: Text.ElideMiddle
                textFormat: Text.PlainText
                text: node.resourceFile.name !== undefined ? String(node.resourceFile.name) : ""
                font.pixelSize: 14
                lineHeightMode: Text.FixedHeight
                lineHeight: 18
                color: node.config ? node.config.itemTextTitleColor : "#222222"
            }
            Rectangle {
                visible: scoreLabel.text !== ""
                width: scoreLabel.implicitWidth + 8
                height: 16
                radius: 3
                anchors.verticalCenter: parent.verticalCenter
                color: "#2D7FF0"
                Text {
                    id: scoreLabel
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: Lib.scoreText(node.resourceFile)
                    font.pixelSize: 11
                    color: "#FFFFFF"
                }
            }
        }
        Grid {
            id: facts
            objectName: "factGrid"
            rows: 3
            flow: Grid.TopToBottom
            columnSpacing: 40
            readonly property real columnWidth: (parent.width - columnSpacing) / 2
            Repeater {
                model: [Lib.isEmpty(node.resourceFile.extName) ? "" : "格式:  " + node.resourceFile.extName,
                        node.sizeLine,
                        Lib.isEmpty(node.resourceFile.creatorName) ? "" : "创建者:  " + node.resourceFile.creatorName,
                        "创建时间:  " + (Lib.isEmpty(node.resourceFile.created) ? "" : node.resourceFile.created),
                        Lib.isEmpty(node.resourceFile.fullPathName) ? "" : "所属位置:  " + node.resourceFile.fullPathName]
                Text {
                    objectName: "factLine"
                    visible: modelData !== ""
                    width: Math.min(implicitWidth, facts.columnWidth)
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: modelData
                    font.pixelSize: 12
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 16
                    color: node.config ? node.config.itemTextColor : "#333333"
                }
            }
        }
    }

    MouseArea {
        id: rowMouse
        anchors.fill: parent
        hoverEnabled: true
        // A drag asked for keeps the press from the view: the drag may still
        // wait for its image, and the view would scroll meanwhile and take
        // the release that cancels it.
        preventStealing: actions.dragStarted
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: if (mouse.button === Qt.LeftButton) actions.press(mouse)
        onPositionChanged: actions.move(mouse)
        onReleased: actions.release()
        onClicked: actions.click(mouse,
                                 {"x": icon.x + icon.width - 26, "y": icon.y, "width": 20, "height": 20},
                                 {"x": icon.x + icon.width - 26, "y": icon.y + 46, "width": 20, "height": 17})
        onDoubleClicked: if (node.control) node.control.onItemDoubleClicked(node.resourceFile)
    }
    DropArea {
        anchors.fill: parent
        enabled: actions.acceptsDrops
        onEntered: actions.dragEntered(drag)
        onDropped: actions.dropped(drop)
    }
}
