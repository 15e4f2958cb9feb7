import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import "../VideoButton"
import "../js/util.js" as Util

// One recognised face of the face panel: its picture, name, group and
// appearances. A click on an appearance seeks the player there. Entitled
// users (production library and the edit right) correct the name and group
// ("修订", then "保存" or "取消") and delete the face or one appearance;
// the window confirms deletions and sends them. The record itself is never
// changed here: a save sends a corrected copy, and the panel takes the
// server's acceptance into the window's list.
Rectangle {
    id: root

    property var itemData
    property int mIndex: -1
    property var faceInoId
    property bool inModifyMode: false
    // True while the save waits for the server: the buttons take no click.
    property bool saving: false

    readonly property var faceAndGroupTypeMap: ({ "重要": 0, "敏感": 1, "普通": 2, "未知": -1 })
    readonly property var mainWindow: faceInoId ? faceInoId.mMainWindow : null
    readonly property bool productLib: mainWindow ? mainWindow.isProductLib === true : false
    readonly property bool entitled: productLib && mainWindow.userCanEdit === true
    readonly property var details: itemData && Array.isArray(itemData.faceDetails) ? itemData.faceDetails : []
    readonly property string groupText: Util.transeFaceStatus(itemData)

    // The name field's text: while read-only "未命名" for no name and the
    // first four characters and "..." for a longer one; in edit mode the
    // whole name.
    function getFaceName() {
        const name = itemData && typeof itemData.faceName === "string" ? itemData.faceName : ""
        if (inModifyMode)
            return name
        if (name === "")
            return "未命名"
        return name.length > 4 ? name.substring(0, 4) + "..." : name
    }

    function groupColor(groupType) {
        if (groupType === 0)
            return "#005AD7"
        if (groupType === 1)
            return "#FF172A"
        return "#68718C"
    }

    function textOf(value) {
        return typeof value === "string" ? value : ""
    }

    // Edit mode on or off; the fields show the stored record again, the
    // group box its stored group.
    function setModifyMode(on) {
        inModifyMode = on
        groupBoxId.currentIndex = Util.getComboBoxIndexByGroupType(itemData ? itemData.groupType : undefined)
        nameFieldId.text = getFaceName()
    }

    function askDeleteFace() {
        mainWindow.confirmDelTimeCode("删除人脸数据", { itemData: itemData }, "确认删除", "确定删除该条人脸数据?")
    }

    function askDeleteAppearance(detail) {
        mainWindow.confirmDelTimeCode("删除时码段", { itemData: itemData, faceDetail: detail }, "确认删除",
                                      "确定删除该时码段?")
    }

    function save() {
        if (saving)
            return
        const text = groupBoxId.currentText
        const code = faceAndGroupTypeMap.hasOwnProperty(text) ? faceAndGroupTypeMap[text] : -1
        const typed = nameFieldId.text
        const record = Object.assign({}, itemData, { version: 1, groupType: code, faceName: typed })
        saving = true
        const ok = mainWindow.resModel ? mainWindow.resModel.updateFaceInfo(record) : false
        saving = false
        if (!ok) {
            // The item shows the name and group it showed before the edit.
            setModifyMode(false)
            mainWindow.alert("操作失败")
            return
        }
        itemData = record
        setModifyMode(false)
        mainWindow.alert("操作成功")
        // Last: the panel re-filters its list, which may replace this item.
        faceInoId.updateFaceInfo(record.id, typed, text)
    }

    objectName: "faceItem:" + (itemData ? itemData.id : "")
    width: ListView.view ? ListView.view.width : 400
    height: 30 * details.length + 30
    color: config.backgroundColor

    Rectangle {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 30
        height: 0.5
        color: config.themeColor
    }

    Image {
        id: pictureId
        objectName: "facePictureId"
        x: root.productLib ? 19 : 30
        anchors.verticalCenter: parent.verticalCenter
        width: 53
        height: 53
        fillMode: Image.PreserveAspectCrop
        // A face without a picture shows the stand-in at once.
        source: root.itemData && typeof root.itemData.imageUrl === "string" && root.itemData.imageUrl !== ""
                ? root.itemData.imageUrl : "qrc:/images/face-icon.png"
        onStatusChanged: {
            if (status === Image.Error) {
                console.log("Icon onStatusChanged status Error")
                source = "qrc:/images/face-icon.png"
            }
        }
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: 53
                height: 53
                radius: 26.5
            }
        }
    }

    TextField {
        id: nameFieldId
        objectName: "faceNameId"
        anchors.left: pictureId.right
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 80
        height: 30
        readOnly: !root.inModifyMode || root.saving
        selectByMouse: true
        selectionColor: "#1890FF"
        selectedTextColor: "#FFFFFF"
        text: root.getFaceName()
        font.family: "微软雅黑"
        font.pixelSize: 13
        color: config.themeTextColor
        background: Rectangle {
            radius: 4
            color: config.backgroundColor
            border.width: 1
            border.color: root.inModifyMode ? "#2D7FF0" : "transparent"
        }
    }

    Text {
        id: groupLabelId
        objectName: "faceGroupId"
        anchors.left: nameFieldId.right
        anchors.leftMargin: root.productLib ? 10 : 20
        anchors.verticalCenter: parent.verticalCenter
        width: 50
        visible: !root.inModifyMode
        textFormat: Text.PlainText
        text: root.groupText
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: root.groupColor(root.itemData ? root.itemData.groupType : undefined)
    }

    ComboBoxPlus {
        id: groupBoxId
        objectName: "faceGroupBoxId"
        anchors.left: nameFieldId.right
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 70
        height: 30
        visible: root.inModifyMode
        model: ["重要", "敏感", "普通", "未知"]
        currentIndex: Util.getComboBoxIndexByGroupType(root.itemData ? root.itemData.groupType : undefined)
    }

    Column {
        id: appearancesId
        objectName: "faceAppearancesId"
        anchors.left: groupLabelId.right
        anchors.leftMargin: root.productLib ? 28 : 38
        anchors.verticalCenter: parent.verticalCenter
        width: 160

        Repeater {
            model: root.details
            delegate: Item {
                id: rowId
                required property var modelData
                objectName: "faceAppearance" + modelData.startFrame
                // The row reaches over its delete icon: the pointer stays on
                // the row while it moves to the icon.
                width: Math.max(160, rangeId.implicitWidth + 6 + 13)
                height: 30

                Text {
                    id: rangeId
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: root.mainWindow ? root.mainWindow.frameToTimeCode(rowId.modelData.startFrame) + "-"
                                            + root.mainWindow.frameToTimeCode(rowId.modelData.endFrame) : ""
                    font.family: "微软雅黑"
                    font.pixelSize: 12
                    color: "#68718C"
                }

                IconButton {
                    objectName: "faceAppearanceDeleteId"
                    anchors.left: rangeId.right
                    anchors.leftMargin: 6
                    y: rangeId.y + 2
                    width: 13
                    height: 13
                    iconType: "hover-delete"
                    visible: root.entitled && rowArea.containsMouse
                    onClicked: {
                        if (!root.saving)
                            root.askDeleteAppearance(rowId.modelData)
                    }
                }

                // Above the icon: any button seeks, then the click goes on
                // to the icon beneath when it shows.
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.AllButtons
                    cursorShape: Qt.PointingHandCursor
                    propagateComposedEvents: true
                    onClicked: (mouse) => {
                        if (root.mainWindow)
                            root.mainWindow.seekToForFrame(rowId.modelData.startFrame)
                        mouse.accepted = false
                    }
                }
            }
        }
    }

    component TextButton: Text {
        signal clicked()
        textFormat: Text.PlainText
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: "#2D7FF0"
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: parent.clicked()
        }
    }

    Column {
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        visible: root.entitled

        TextButton {
            objectName: "faceDeleteBtnId"
            text: root.inModifyMode ? "保存" : "删除"
            onClicked: {
                if (root.saving)
                    return
                if (root.inModifyMode)
                    root.save()
                else
                    root.askDeleteFace()
            }
        }
        TextButton {
            objectName: "faceReviseBtnId"
            text: root.inModifyMode ? "取消" : "修订"
            font.bold: true
            onClicked: {
                if (!root.saving)
                    root.setModifyMode(!root.inModifyMode)
            }
        }
    }

    Connections {
        target: root.mainWindow
        function onRemoveFaceCodeSuccess(startFrame) {
            if (!root.itemData || root.mainWindow.confirmedFaceId !== root.itemData.id)
                return
            console.log("onRemoveFaceCodeSuccess startFrame:" + startFrame)
            const kept = root.details.filter(function (d) { return d.startFrame !== startFrame })
            root.faceInoId.setFaceDetails(root.itemData.id, kept)
            if (kept.length === 0) {
                root.faceInoId.removeFaceItem(root.itemData.id)
                return
            }
            root.itemData = Object.assign({}, root.itemData, { faceDetails: kept })
        }
    }
}
