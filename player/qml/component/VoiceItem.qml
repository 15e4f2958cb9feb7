import QtQuick
import QtQuick.Controls.Basic
import "../VideoButton"

// One speech segment of the voice panel's time-coded view: the time-axis
// icon, the time-code range (pressing it seeks the player to the segment)
// and the text. A text holding search marks is drawn as rich text built
// from escaped pieces; any other text is drawn as plain text. In the
// window's edit mode the row offers its editor and a delete button;
// corrections and deletions are recorded in the window and sent when edit
// mode is left.
Rectangle {
    id: root

    property var itemData
    property int mIndex: -1
    property var voiceInoId
    property bool isInEdit: false
    property bool inEditContent: false

    readonly property var mainWindow: voiceInoId ? voiceInoId.mMainWindow : null
    readonly property bool hovered: timeCodeHover.hovered

    // What the text shows: the item's content (marked or not), a highlight,
    // or a saved text.
    property string shownText: contentOf(itemData)
    property bool shownRich: isMarked(itemData)

    function textOf(value) {
        return typeof value === "string" ? value : ""
    }

    function contentOf(item) {
        return item ? textOf(item.content) : ""
    }

    function isMarked(item) {
        return !!item && Number(item.startMatchIndex) > 0
    }

    function holdsMatch(curNum) {
        return isMarked(itemData) && itemData.startMatchIndex <= curNum && curNum <= itemData.endMatchIndex
    }

    function showMatch(curNum, keyword) {
        if (holdsMatch(curNum) && mainWindow && mainWindow.resModel) {
            shownText = mainWindow.resModel.hightLightCurVoiceContentByCurNum(curNum, keyword, itemData)
            shownRich = true
        } else if (shownText !== contentOf(itemData) || shownRich !== isMarked(itemData)) {
            shownText = contentOf(itemData)
            shownRich = isMarked(itemData)
        }
    }

    // A correction of the editor's text: recorded whenever it differs from
    // the loaded text, and also when it returns to it while a correction of
    // this segment waits, so the recorded text is the one the field shows.
    function recordEdit(text) {
        if (!mainWindow || !itemData)
            return
        const raw = textOf(itemData.rawcontent)
        const pending = (mainWindow.shouldEditVoiceList || []).some(function (e) { return e.id === itemData.id })
        if (text !== raw || pending)
            mainWindow.putEditVoiceItem(itemData, text)
    }

    objectName: "voiceItem:" + mIndex
    width: ListView.view ? ListView.view.width : 400
    height: conetenId.contentHeight * 1.1 + 10
    radius: 6
    color: mIndex % 2 === 0 ? config.listItemBackColor0 : config.listItemBackColor1

    onIsInEditChanged: inEditContent = false

    // Rows made while a match is current (scrolled into view, or rebuilt)
    // show it too.
    Component.onCompleted: {
        if (voiceInoId && voiceInoId.matchedCurNum > 0 && holdsMatch(voiceInoId.matchedCurNum))
            showMatch(voiceInoId.matchedCurNum, voiceInoId.mKeyword)
    }

    Connections {
        target: root.voiceInoId
        function onChangeMatchedCurNum(curNum, keyword) {
            root.showMatch(curNum, keyword)
        }
        function onUpdateVoiceItemContent(index, content) {
            if (index !== root.mIndex)
                return
            root.shownText = content
            root.shownRich = false
        }
    }

    Rectangle {
        x: 18
        y: 0
        width: 0.6
        height: (root.height - 15) / 2
        color: config.inputBorderColor
    }
    Rectangle {
        x: 18
        anchors.bottom: parent.bottom
        width: 0.6
        height: (root.height - 15) / 2
        color: config.inputBorderColor
    }

    Image {
        id: imgTimeAxis
        objectName: "imgTimeAxis"
        x: root.hovered ? 6 : 10
        anchors.verticalCenter: parent.verticalCenter
        width: root.hovered ? 26 : 16
        height: root.hovered ? 26 : 16
        sourceSize: Qt.size(26, 26)
        source: config.currentTheme === 0 ? "qrc:/images/timeaxis-normal.svg" : "qrc:/images/timeaxis-back.svg"
    }

    TextEdit {
        id: timeCodeId
        objectName: "timeCodeId"
        x: 10 + 16 + 9
        anchors.verticalCenter: parent.verticalCenter
        width: 180
        height: 28
        topPadding: 6
        readOnly: true
        selectByMouse: true
        selectionColor: "#1890FF"
        selectedTextColor: "#FFFFFF"
        textFormat: TextEdit.PlainText
        text: root.itemData ? root.textOf(root.itemData.timeCodeRange) : ""
        font.family: "微软雅黑"
        font.pixelSize: 13
        color: root.hovered ? "#5598F3" : config.themeTextColor

        HoverHandler {
            id: timeCodeHover
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            gesturePolicy: TapHandler.DragThreshold
            onPressedChanged: {
                if (pressed && root.mainWindow && root.itemData)
                    root.mainWindow.seekTo(Number(root.itemData.inPoint) || 0)
            }
        }
    }

    TextEdit {
        id: conetenId
        objectName: "conetenId"
        x: timeCodeId.x + timeCodeId.width + 15
        width: Math.max(0, root.width - 180 - (root.isInEdit ? 120 : 70))
        height: root.height - 0.5
        topPadding: 9
        visible: !root.inEditContent
        readOnly: true
        selectByMouse: true
        selectionColor: "#1890FF"
        selectedTextColor: "#FFFFFF"
        wrapMode: TextEdit.Wrap
        textFormat: root.shownRich ? TextEdit.RichText : TextEdit.PlainText
        text: root.shownRich ? "<span style='white-space:pre-wrap'>" + root.shownText + "</span>" : root.shownText
        font.family: "微软雅黑"
        font.pixelSize: 12
        color: root.hovered ? "#5598F3" : config.themeTextColor
    }

    Loader {
        id: editorLoader
        x: timeCodeId.x + timeCodeId.width + 18
        anchors.verticalCenter: parent.verticalCenter
        width: conetenId.width
        height: 32
        active: root.inEditContent
        sourceComponent: TextField {
            objectName: "contentEditTextId"
            height: 32
            leftPadding: 10
            topPadding: 6
            font.family: "微软雅黑"
            font.pixelSize: 12
            color: config.themeTextColor
            selectByMouse: true
            selectionColor: "#1890FF"
            selectedTextColor: "#FFFFFF"
            text: root.itemData ? root.textOf(root.itemData.rawcontent) : ""
            background: Rectangle {
                color: config.backgroundColor
                border.width: 1
                border.color: "#2D7FF0"
                radius: 4
            }
            onTextEdited: root.recordEdit(text)
            Component.onCompleted: forceActiveFocus()
        }
    }

    IconButton {
        id: modifyBtnId
        objectName: "modifyBtnId"
        x: conetenId.x + conetenId.width + 10
        anchors.verticalCenter: parent.verticalCenter
        visible: root.isInEdit
        iconType: !root.inEditContent ? "icon_edit_btn"
                                      : (config.currentTheme === 0 ? "edit_confirm" : "edit_confirm_back")
        onClicked: root.inEditContent = !root.inEditContent
    }

    IconButton {
        id: deleteBtnId
        objectName: "deleteBtnId"
        x: modifyBtnId.x + modifyBtnId.width + 14
        anchors.verticalCenter: parent.verticalCenter
        width: 11
        height: 16
        visible: root.isInEdit
        iconType: "icon_recycle-btn"
        onClicked: root.mainWindow.confirmDeletVoice("删除语音数据", { itemData: root.itemData, index: root.mIndex },
                                                     "确认删除", "确定删除该条语音数据?")
    }
}
