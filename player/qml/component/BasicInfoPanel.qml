import QtQuick
import QtQuick.Controls.Basic

// What the three basic-information panels share: the title row, the rows of
// label and value pairs under it, and the description, which is edited in
// place in the window's edit mode and saved when edit mode is left while
// the panel is shown. Each panel gives its rows and its few differences.
//
// Every value is bound to the window's current detail, so a new detail
// shows at once; the description area takes the new detail's text too, and
// otherwise keeps what the user typed.
Rectangle {
    id: root

    property var mainAppid
    // The rows under the title, top to bottom: { label, value, labelX,
    // valueGap, rightLabel, rightValue }; labelX and valueGap default to
    // 30 and 6, a row without rightLabel has no right column.
    property var rows: []
    property real titleTop: 10
    property real descriptionHeight: 140
    property real descriptionLabelX: 30
    property real descriptionGap: 6
    property real scrollShrink: 5
    property color editBorderColor: "#2D7FF0"
    // The video and audio panels reload the detail after a save.
    property bool reloadAfterSave: true

    readonly property bool editing: mainAppid ? mainAppid.inEditMode === true : false
    readonly property real rightLabelEnd: width * 0.68

    color: config.backgroundColor
    clip: true

    function attribute(attributeId) {
        if (!mainAppid)
            return ""
        const value = mainAppid.getAttributeValue(attributeId)
        return value === undefined || value === null ? "" : String(value)
    }

    function detailText(member) {
        const info = mainAppid ? mainAppid.mResInfo : null
        const value = info ? info[member] : undefined
        return value === undefined || value === null ? "" : String(value)
    }

    // The title, cut to 23 characters and "..."; the field never edits it.
    function getName() {
        const name = attribute("正题名")
        return name.length > 23 ? name.substring(0, 23) + "..." : name
    }

    function checkMetaData() {
        if (titleFieldId.text !== "")
            return true
        mainAppid.alert("请输入素材名称")
        // Back in edit mode, which makes the description editable again;
        // not when the window moves on to another resource.
        if (!mainAppid.takingNewResource)
            mainAppid.inEditMode = true
        return false
    }

    function save() {
        const info = mainAppid.mResInfo
        const resId = info && typeof info.id === "string" ? info.id : ""
        const ok = mainAppid.resModel ? mainAppid.resModel.updateMetaData(resId, { "描述": descriptionId.text }) : false
        if (!ok) {
            console.log("updateMetaData fail")
            mainAppid.alert("保存失败")
            return
        }
        // The window is about to show another resource's detail: nothing
        // to reload then.
        if (reloadAfterSave && !mainAppid.takingNewResource)
            mainAppid.resModel.loadResourceDetail()
        mainAppid.alert("保存成功")
    }

    function editModeChanged() {
        const on = mainAppid.inEditMode
        console.log("BasicInfo onInEditModeChanged:" + on)
        // The panel that holds the edit saves it: the shown resource's, also
        // while a second start has the video panel shown in its place.
        if (!on && mainAppid.holdsDescription(root)) {
            if (!checkMetaData())
                return
            save()
        }
        if (!mainAppid.inEditMode)
            descriptionScrollId.contentItem.contentY = 0
    }

    Connections {
        target: root.mainAppid
        function onInEditModeChanged() {
            root.editModeChanged()
        }
        function onMMetadataChanged() {
            descriptionId.text = root.attribute("描述")
        }
    }

    component RowLabel: Text {
        textFormat: Text.PlainText
        font.family: "微软雅黑"
        font.pixelSize: 14
        color: config.itemLabelTitleColor
    }

    component RowValue: TextField {
        id: field
        // A value wider than its field shows elided with "…", and whole in a
        // tooltip while the pointer is over it. Once the user clicks into it
        // to select, the whole text shows and scrolls as in any field.
        readonly property real room: width - leftPadding - rightPadding
        readonly property bool cut: !activeFocus && fullWidth.advanceWidth > room

        readOnly: true
        selectByMouse: true
        selectionColor: "#1890FF"
        selectedTextColor: "#FFFFFF"
        font.family: "微软雅黑"
        font.pixelSize: 14
        color: cut ? "transparent" : config.themeTextColor
        leftPadding: 4
        // A value wider than its field shows its beginning.
        onTextChanged: cursorPosition = 0
        background: Rectangle {
            radius: 4
            color: config.backgroundColor
            border.color: "transparent"
        }

        HoverHandler {
            id: hoverId
        }
        TextMetrics {
            id: fullWidth
            font: field.font
            text: field.text
        }
        Text {
            objectName: "elidedValue"
            visible: field.cut
            x: field.leftPadding
            y: field.topPadding
            width: field.room
            height: field.height - field.topPadding - field.bottomPadding
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: field.font
            color: config.themeTextColor
            text: field.text
        }
        ToolTip {
            id: tipId
            objectName: "valueTip"
            visible: field.cut && hoverId.hovered
            text: field.text
            contentItem: Text {
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "微软雅黑"
                font.pixelSize: 12
                text: tipId.text
            }
        }
    }

    RowLabel {
        id: titleLabelId
        x: 30
        y: root.titleTop
        height: 30
        verticalAlignment: Text.AlignVCenter
        text: "素材名称:"
    }
    RowValue {
        id: titleFieldId
        objectName: "basicTitleId"
        x: titleLabelId.x + titleLabelId.width + 6
        y: root.titleTop
        width: root.width * 0.78 + 1
        height: 30
        text: root.getName()
    }

    Repeater {
        id: rowsId
        model: root.rows
        delegate: Item {
            id: rowId
            required property var modelData
            required property int index
            x: 0
            y: root.titleTop + 30 + 26 + index * 52
            width: root.width
            height: 26

            RowLabel {
                id: leftLabelId
                x: rowId.modelData.labelX !== undefined ? rowId.modelData.labelX : 30
                height: 26
                verticalAlignment: Text.AlignVCenter
                text: rowId.modelData.label
            }
            RowValue {
                objectName: "basicValue:" + rowId.modelData.label
                x: leftLabelId.x + leftLabelId.width
                   + (rowId.modelData.valueGap !== undefined ? rowId.modelData.valueGap : 6)
                width: (rowId.modelData.rightLabel ? rightLabelId.x - 4 : root.width - 10) - x
                height: 26
                text: rowId.modelData.value
            }
            RowLabel {
                id: rightLabelId
                visible: !!rowId.modelData.rightLabel
                x: root.rightLabelEnd - width
                height: 26
                verticalAlignment: Text.AlignVCenter
                text: rowId.modelData.rightLabel ? rowId.modelData.rightLabel : ""
            }
            RowValue {
                objectName: "basicValue:" + rowId.modelData.rightLabel
                visible: !!rowId.modelData.rightLabel
                x: root.rightLabelEnd + 6
                width: root.width - x - 10
                height: 26
                text: rowId.modelData.rightValue !== undefined ? rowId.modelData.rightValue : ""
            }
        }
    }

    Item {
        id: descriptionBlockId
        y: root.titleTop + 30 + 26 + root.rows.length * 52
        width: root.width
        height: root.descriptionHeight

        RowLabel {
            id: descriptionLabelId
            x: root.descriptionLabelX
            height: 26
            verticalAlignment: Text.AlignVCenter
            text: "描述:"
        }
        ScrollView {
            id: descriptionScrollId
            x: descriptionLabelId.x + descriptionLabelId.width + root.descriptionGap
            width: root.width * 0.78 + 1
            height: root.descriptionHeight - root.scrollShrink
            ScrollBar.vertical.policy: ScrollBar.AlwaysOff
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            TextArea {
                id: descriptionId
                objectName: "basicDescriptionId"
                readOnly: !root.editing
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                selectionColor: "#1890FF"
                selectedTextColor: "#FFFFFF"
                textFormat: TextEdit.PlainText
                font.family: "微软雅黑"
                font.pixelSize: 14
                color: config.themeTextColor
                text: root.attribute("描述")
                background: Rectangle {
                    radius: 4
                    color: config.backgroundColor
                    border.width: 1
                    border.color: root.editing ? root.editBorderColor : "transparent"
                }
            }
        }
    }
}
