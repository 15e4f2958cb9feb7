import QtQuick
import QtQuick.Controls.Basic
import "../VideoButton"
import "../js/util.js" as Util

// One on-screen-text item: for a video its time-code range (pressing it
// seeks the player there) and the type word of its first detail, then one
// row per detail. In the window's edit mode each row can be corrected or
// removed; both are only recorded in the window, which sends them when edit
// mode is left. Details the panel has seen removed stay hidden however
// often the row is made again.
Rectangle {
    id: root

    property var itemData
    property int mIndex: -1
    property var ocrInfoId
    property var ocrDetails: []
    // On the logo page (removals are remembered per page).
    property bool logo: false

    readonly property var mainWindow: ocrInfoId ? ocrInfoId.mMainWindow : null
    readonly property bool inEditMode: ocrInfoId ? ocrInfoId.mInEditMode : false
    readonly property bool isVideo: ocrInfoId ? ocrInfoId.isVideo : true
    readonly property bool productLib: mainWindow ? mainWindow.isProductLib === true : false
    readonly property real fieldGap: productLib ? 6 : 18

    function textOf(value) {
        return typeof value === "string" ? value : (typeof value === "number" ? String(value) : "")
    }

    function rowHeight(text) {
        const length = text.length
        console.log("OcrItem content:" + text + " l:" + length)
        return length <= 11 ? 30 : 30 * length / 11
    }

    // The item's details less those the panel has seen removed.
    function takeDetails() {
        const all = itemData && Array.isArray(itemData.ocrDetails) ? itemData.ocrDetails : []
        const id = itemData ? itemData.id : undefined
        ocrDetails = all.filter(function (d) { return !ocrInfoId || !ocrInfoId.isRemoved(logo, id, d ? d.index : undefined) })
        updateHeight()
    }

    function updateHeight() {
        let sum = 0
        for (const d of ocrDetails)
            sum += rowHeight(textOf(d ? d.content : ""))
        height = 10 + sum
    }

    // Drops the detail of that index; true when none is left.
    function removeDetailItem(index) {
        ocrDetails = ocrDetails.filter(function (d) { return !d || d.index !== index })
        updateHeight()
        return ocrDetails.length === 0
    }

    function timeCodeText() {
        if (!itemData || !mainWindow)
            return ""
        return mainWindow.msToTimeCode(Number(itemData.inPoint) || 0) + "-" + mainWindow.msToTimeCode(Number(itemData.outPoint) || 0)
    }

    function seek() {
        if (mainWindow && itemData)
            mainWindow.seekTo(Number(itemData.inPoint) || 0)
    }

    objectName: "ocrItem:" + (itemData ? itemData.id : "")
    width: ListView.view ? ListView.view.width : 400
    color: config.backgroundColor

    onItemDataChanged: takeDetails()
    // The panel forgets its removals when a load replaces the list, which
    // may reach this row before the panel hears of it.
    Connections {
        target: root.ocrInfoId
        function onRemovedTitlesChanged() {
            if (!root.logo)
                root.takeDetails()
        }
        function onRemovedLogosChanged() {
            if (root.logo)
                root.takeDetails()
        }
    }
    onLogoChanged: takeDetails()
    Component.onCompleted: takeDetails()

    Rectangle {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 30
        height: 0.5
        color: config.themeColor
    }

    component ReadOnlyField: TextEdit {
        property bool hoverable: true
        readOnly: true
        selectByMouse: true
        selectionColor: "#1890FF"
        selectedTextColor: "#FFFFFF"
        textFormat: TextEdit.PlainText
        font.family: "微软雅黑"
        font.pixelSize: 13
        topPadding: 6
        leftPadding: 4
        rightPadding: 4
        color: hover.hovered ? "#5598F3" : config.themeTextColor
        HoverHandler { id: hover }
        Rectangle {
            z: -1
            anchors.fill: parent
            radius: 4
            color: config.backgroundColor
        }
    }

    // The widest type word: every row's details start at the same x.
    TextMetrics {
        id: typeWordMetrics
        font.family: "微软雅黑"
        font.pixelSize: 13
        text: "人物介绍"
    }

    ReadOnlyField {
        id: timeCodeId
        objectName: "ocrTimeCodeId"
        x: 4
        // The time code keeps clear of the panel's edge, level with the row above the list.
        leftPadding: 12
        anchors.verticalCenter: parent.verticalCenter
        height: 30
        visible: root.isVideo
        text: root.timeCodeText()
        TapHandler {
            gesturePolicy: TapHandler.DragThreshold
            onPressedChanged: {
                if (pressed)
                    root.seek()
            }
        }
    }

    ReadOnlyField {
        id: typeId
        objectName: "ocrTypeId"
        x: timeCodeId.x + timeCodeId.width + root.fieldGap
        anchors.verticalCenter: parent.verticalCenter
        height: 30
        visible: root.isVideo
        width: Math.max(implicitWidth, Math.ceil(typeWordMetrics.advanceWidth) + leftPadding + rightPadding)
        text: root.ocrDetails.length > 0 && root.ocrDetails[0] ? root.textOf(Util.formateOcrType(root.ocrDetails[0].type)) : ""
    }

    Column {
        id: detailColumnId
        objectName: "ocrDetailColumnId"
        x: root.isVideo ? typeId.x + typeId.width + root.fieldGap : 30
        y: 5
        width: root.isVideo ? Math.max(0, root.width - x - 10) : root.width - 30

        Repeater {
            model: root.ocrDetails
            delegate: Item {
                id: row
                required property var modelData
                required property int index
                property bool inEditContent: false
                // The text shown: the loaded one, or a confirmed correction.
                property string shownText: root.textOf(modelData ? modelData.content : "")

                objectName: "ocrDetailRow:" + (modelData ? modelData.index : "")
                width: detailColumnId.width
                height: root.rowHeight(root.textOf(modelData ? modelData.content : ""))

                Connections {
                    target: root.ocrInfoId
                    function onMInEditModeChanged() {
                        if (root.ocrInfoId.mInEditMode)
                            row.inEditContent = false
                    }
                }

                ReadOnlyField {
                    objectName: "ocrContentId"
                    width: 180
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: TextEdit.Wrap
                    text: row.shownText
                    visible: !(root.inEditMode && row.inEditContent)
                }

                TextField {
                    id: editField
                    objectName: "ocrEditFieldId"
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.isVideo ? 160 : 360
                    height: 30
                    visible: root.inEditMode && row.inEditContent
                    font.family: "微软雅黑"
                    font.pixelSize: 13
                    color: config.themeTextColor
                    selectByMouse: true
                    selectionColor: "#1890FF"
                    selectedTextColor: "#FFFFFF"
                    text: root.textOf(row.modelData ? row.modelData.content : "")
                    background: Rectangle {
                        color: config.backgroundColor
                        border.width: 1
                        border.color: "#2D7FF0"
                        radius: 4
                    }
                }

                IconButton {
                    objectName: "ocrModifyBtnId"
                    anchors.right: deleteBtn.left
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.inEditMode
                    iconType: !row.inEditContent ? "icon_edit_btn"
                                                 : (config.currentTheme === 0 ? "edit_confirm" : "edit_confirm_back")
                    onClicked: {
                        if (!row.inEditContent) {
                            editField.text = root.textOf(row.modelData ? row.modelData.content : "")
                            row.inEditContent = true
                            editField.forceActiveFocus()
                            return
                        }
                        const loaded = root.textOf(row.modelData ? row.modelData.content : "")
                        if (editField.text !== loaded) {
                            row.shownText = editField.text
                            root.mainWindow.putEditOcrItem(root.itemData.id, root.itemData.inPoint, root.itemData.outPoint,
                                                           row.modelData.index, editField.text)
                        }
                        row.inEditContent = false
                    }
                }

                IconButton {
                    id: deleteBtn
                    objectName: "ocrDeleteBtnId"
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    width: 11
                    height: 16
                    visible: root.inEditMode
                    iconType: "icon_recycle-btn"
                    onClicked: root.mainWindow.confirmDeletVoice("删除OCR数据",
                                                                 { itemIndex: root.mIndex, id: root.itemData.id,
                                                                   index: row.modelData.index },
                                                                 "确认删除", "确定删除该条OCR数据?")
                }
            }
        }
    }
}
