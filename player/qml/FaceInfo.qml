import QtQuick
import QtQuick.Controls.Basic
import "component"
import "js/util.js" as Util

// The face panel: a filter row ("全部", "已知" with its menu of known
// groups, "未知") above the list of recognised faces from the window's
// faceInfoModelList. Each showing starts from "已知" with every known group.
// The panel never loads faces itself; it filters the window's list, takes
// accepted saves into it and drops deleted faces from it.
Rectangle {
    id: root

    property var mMainWindow
    // Follows the window's list until the first filtering, then holds the
    // result of the last one.
    property var faceInfoList: mMainWindow ? mMainWindow.faceInfoModelList : []
    property string currentRadioButtonText: "全部"
    // Set when the panel first shows, and kept: until then its views take
    // no rows. A view copies every item of a list it is given, which for a
    // long programme costs more than the rest of loading the lists.
    property bool listsShown: visible

    readonly property var knownMenuTexts: ["全部", "重要", "敏感", "普通"]

    color: config.backgroundColor

    function windowList() {
        const list = mMainWindow ? mMainWindow.faceInfoModelList : null
        return list ? list : []
    }

    // The window's records of a filter, in the window's order. Group codes
    // compare exactly: a code of 3, a text or none belongs to no group.
    function recordsOf(main, sub) {
        const list = windowList()
        const out = []
        for (let i = 0; i < list.length; ++i) {
            const g = list[i] ? list[i].groupType : undefined
            let keep = true
            if (main === "未知")
                keep = g === -1
            else if (main === "已知")
                keep = sub > 0 ? g === sub - 1 : (g === 0 || g === 1 || g === 2)
            if (keep)
                out.push(list[i])
        }
        return out
    }

    function selectAll() {
        faceInfoList = recordsOf("全部", 0)
        currentRadioButtonText = "全部"
    }

    function selectKnown(sub) {
        faceInfoList = recordsOf("已知", sub)
        currentRadioButtonText = "已知"
    }

    function selectUnknown() {
        faceInfoList = recordsOf("未知", 0)
        currentRadioButtonText = "未知"
    }

    // After a save the server accepted: the window's records of that face
    // take the name and group; the list is filtered by the main filter
    // alone.
    function updateFaceInfo(id, faceName, text) {
        const list = windowList()
        for (let i = 0; i < list.length; ++i) {
            if (list[i] && list[i].id === id) {
                list[i].faceName = faceName
                list[i].version = 1
                Util.updateFaceStatus(text, list[i])
            }
        }
        faceInfoList = recordsOf(currentRadioButtonText, 0)
    }

    // The window's records of a face take its remaining appearances.
    function setFaceDetails(id, faceDetails) {
        const list = windowList()
        for (let i = 0; i < list.length; ++i) {
            if (list[i] && list[i].id === id)
                list[i].faceDetails = faceDetails
        }
    }

    // A face deleted, or left without appearances: gone from the window's
    // list and from the one shown; the others keep their order.
    function removeFaceItem(id) {
        const other = function (record) { return !record || record.id !== id }
        const shown = (faceInfoList ? faceInfoList : []).filter(other)
        mMainWindow.faceInfoModelList = windowList().filter(other)
        faceInfoList = shown
    }

    onVisibleChanged: {
        if (!visible)
            return
        listsShown = true
        knownMenuId.currentSelectIndex = 0
        selectKnown(0)
    }

    component FilterButton: Rectangle {
        id: button
        property string label
        property bool selected: false
        property color labelColor: config.itemLabelTitleColor
        signal clicked(real x, real y)
        width: 125
        height: 26
        radius: 4
        color: config.backgroundColor
        border.width: selected ? 1 : 0
        border.color: selected ? "#2D7FF0" : "transparent"
        Text {
            id: buttonLabel
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: button.label
            font.family: "微软雅黑"
            font.pixelSize: 14
            color: button.labelColor
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onEntered: button.labelColor = "#5598F3"
            onExited: button.labelColor = "#68718C"
            onClicked: (mouse) => button.clicked(mouse.x, mouse.y)
        }
        property alias labelItem: buttonLabel
    }

    Rectangle {
        id: filterRowId
        objectName: "faceFilterRowId"
        anchors.top: parent.top
        anchors.topMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.width - 60
        height: 34
        radius: 4
        color: config.backgroundColor
        border.width: 1
        border.color: config.themeBorderColor

        FilterButton {
            id: allBtnId
            objectName: "faceAllBtnId"
            label: "全部"
            selected: root.currentRadioButtonText === label
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.selectAll()
        }
        FilterButton {
            id: knownBtnId
            objectName: "faceKnownBtnId"
            label: "已知"
            selected: root.currentRadioButtonText === label
            anchors.centerIn: parent
            // Only the arrow zone opens the menu; the rest selects "已知".
            onClicked: (x, y) => {
                if (x > 80 && x < 100 && y > 0 && y < 28) {
                    const corner = knownBtnId.mapToItem(root, 0, 32)
                    knownMenuId.openPopMenu(corner.x, corner.y)
                    return
                }
                knownMenuId.currentSelectIndex = 0
                root.selectKnown(0)
            }
            Image {
                x: knownBtnId.labelItem.x + knownBtnId.labelItem.width + 6
                y: 11
                width: 10
                height: 6
                source: "qrc:/images/btn/more-down.png"
            }
        }
        FilterButton {
            id: unknownBtnId
            objectName: "faceUnknownBtnId"
            label: "未知"
            selected: root.currentRadioButtonText === label
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.selectUnknown()
        }
    }

    CombBoxPopMenu {
        id: knownMenuId
        objectName: "faceKnownMenuId"
        width: 125
        comboxBoxId: root
        modelList: root.knownMenuTexts
        menuDelegateHeight: 29
        currentSelectIndex: 0
        onChosen: (index) => root.selectKnown(index)
        onCurrentSelectIndexChanged: root.selectKnown(currentSelectIndex)
    }

    ListView {
        id: listId
        objectName: "faceListId"
        anchors.top: filterRowId.bottom
        anchors.topMargin: 16
        width: root.width
        height: Math.max(0, root.height - 64)
        clip: true
        cacheBuffer: 100
        model: root.listsShown ? root.faceInfoList : []
        delegate: FaceItem {
            required property var modelData
            required property int index
            itemData: modelData
            mIndex: index
            faceInoId: root
        }
        ScrollBar.vertical: ScrollBar {
            width: 6
            policy: ScrollBar.AsNeeded
            background: Rectangle { color: config.backgroundColor }
            contentItem: Rectangle {
                implicitWidth: 6
                radius: 3
                color: config.srollBarHandlerColor
            }
        }
    }
}
