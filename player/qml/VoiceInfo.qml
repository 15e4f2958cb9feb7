import QtQuick
import QtQuick.Controls.Basic
import "component"

// The voice panel: the speech segments of the window's voiceInfoModelList,
// time-coded (with the keyword search) or as plain text, and their export
// to the desktop. It holds no speech data of its own: a search shows a
// marked copy of the window's list until the next search or until the
// window's list is replaced (a new resource, a reload, a removal); then the
// counters return to 0/0, the typed keyword stays, and the window's list
// shows unmarked. Exports always take the window's list.
Rectangle {
    id: root

    property var mMainWindow
    property string mKeyword: ""
    property int matchedCount: 0
    property int matchedCurNum: 0
    property bool mInEditMode: false
    property var markVoiceContentResult: ({ matchedCount: 0, items: [] })
    // The match ranges of the last search's items, in their order: all a
    // lookup of the row holding a match reads, so a step does not hand the
    // whole list of texts over again.
    property var matchRanges: []
    // True while the time-coded view shows the last search's items.
    property bool searchShown: false
    // Counts the saved corrections written into the window's items, which
    // change in place: the plain-text rows read it to show them.
    property int savedRevision: 0
    // Set when the panel first shows, and kept: until then its views take
    // no rows. A view copies every item of a list it is given, which for a
    // long programme costs more than the rest of loading the lists.
    property bool listsShown: visible
    onVisibleChanged: if (visible) listsShown = true

    readonly property var resModel: mMainWindow ? mMainWindow.resModel : null
    readonly property var windowList: mMainWindow && mMainWindow.voiceInfoModelList ? mMainWindow.voiceInfoModelList : []

    signal updateVoiceItemContent(int index, string content)
    signal changeMatchedCurNum(int curNum, string keyword)

    color: config.backgroundColor

    function markSearchKeyword(keyword) {
        mKeyword = keyword
        if (keyword === "" || !resModel) {
            matchedCount = 0
            matchedCurNum = 0
            searchContentId.setMatchedCurNum(0)
            searchContentId.setMatchedCount(0)
            searchShown = false
            return
        }
        markVoiceContentResult = resModel.markVoiceContentByKeyword(keyword, windowList)
        matchRanges = markVoiceContentResult.items.map(function (item) {
            return item ? { startMatchIndex: item.startMatchIndex, endMatchIndex: item.endMatchIndex } : null
        })
        searchShown = true
        matchedCount = markVoiceContentResult.matchedCount
        if (matchedCount > 0) {
            matchedCurNum = 1
            updateMatchedCurNum(1)
        } else {
            matchedCurNum = 0
            searchContentId.setMatchedCurNum(0)
        }
        searchContentId.setMatchedCount(matchedCount)
    }

    function updateMatchedCurNum(curNum) {
        searchContentId.setMatchedCurNum(curNum)
        const curIndex = resModel ? resModel.findCurIndexByCurNum(curNum, matchRanges) : 0
        console.log("updateMatchedCurNum curIndex:" + curIndex)
        listView.positionViewAtIndex(curIndex, ListView.Center)
        changeMatchedCurNum(curNum, mKeyword)
    }

    // The window's list was replaced: what a search showed is gone with it.
    function dropSearch() {
        if (!searchShown && matchedCount === 0 && matchedCurNum === 0)
            return
        searchShown = false
        matchedCount = 0
        matchedCurNum = 0
        markVoiceContentResult = { matchedCount: 0, items: [] }
        matchRanges = []
        searchContentId.setMatchedCurNum(0)
        searchContentId.setMatchedCount(0)
    }

    function exportEntry(index) {
        const list = windowList
        if (!list || list.length === 0) {
            mMainWindow.alert("没数据,不能导出")
            return
        }
        let ok = false
        if (!resModel)
            console.warn("VoiceInfo export: no model object")
        else if (index === 1)
            ok = resModel.exportContentToDestop("voiceContent.txt", list)
        else if (index === 2)
            ok = resModel.exportContentWithTimeCodeToDestop("voiceContent.txt", list)
        else if (index === 3)
            ok = resModel.exportVoiceContentToSrt(list)
        mMainWindow.alert(ok ? "导出到了您的桌面上" : "导出失败")
    }

    Connections {
        target: root.mMainWindow
        function onVoiceInfoModelListChanged() {
            root.dropSearch()
        }
        function onInEditModeChanged() {
            console.log("VoiceInfo onInEditModeChanged:" + root.mMainWindow.inEditMode)
            root.mInEditMode = root.mMainWindow.inEditMode
        }
        function onRemoveVoiceItem(index) {
            const list = root.windowList.slice()
            if (index < 0 || index >= list.length) {
                console.warn("VoiceInfo removeVoiceItem: no segment at " + index)
                return
            }
            list.splice(index, 1)
            root.mMainWindow.voiceInfoModelList = list
            listView.positionViewAtIndex(Math.min(index, list.length - 1), ListView.Center)
        }
        function onUpdateVoiceItem(shouldEditVoiceList) {
            const list = root.windowList
            for (let i = 0; i < list.length; ++i) {
                const item = list[i]
                for (const entry of shouldEditVoiceList) {
                    if (item && entry && item.id === entry.id) {
                        item.content = entry.contentChange
                        item.rawcontent = entry.contentChange
                        root.updateVoiceItemContent(i, entry.contentChange)
                    }
                }
            }
            root.savedRevision += 1
        }
    }

    Item {
        id: topColumnLayoutId
        objectName: "voiceTopRowId"
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.width * 0.95
        height: 26

        Text {
            id: textLanguageId
            objectName: "textLanguageId"
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: root.mMainWindow ? root.mMainWindow.language : ""
            font.family: "微软雅黑"
            font.pixelSize: 13
            color: config.themeTextColor
        }
        MyRadioButton {
            id: radioBtn1Id
            objectName: "radioBtn1Id"
            anchors.left: textLanguageId.right
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            // 60, or wide enough for the whole label.
            width: Math.max(60, implicitWidth)
            text: "时码+文本"
            checked: true
            onCheckedChanged: {
                if (checked) {
                    rectVoice1PanleId.visible = true
                    rectVoice2PanleId.visible = false
                }
            }
        }
        MyRadioButton {
            id: radioBtn2Id
            objectName: "radioBtn2Id"
            anchors.left: radioBtn1Id.right
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            // 60, or wide enough for the whole label.
            width: Math.max(60, implicitWidth)
            text: "文本"
            onCheckedChanged: {
                if (checked) {
                    rectVoice1PanleId.visible = false
                    rectVoice2PanleId.visible = true
                }
            }
        }
        ComboBoxPlus {
            id: myComboBox
            objectName: "voiceExportBoxId"
            anchors.right: parent.right
            anchors.rightMargin: -10
            anchors.verticalCenter: parent.verticalCenter
            width: 130
            height: 26
            model: ["导出", "纯文字导出", "带时码文字导出", "SRT字幕导出"]
            currentIndex: 0
            onCurrentIndexChanged: {
                if (currentIndex === 0)
                    return
                const chosen = currentIndex
                currentIndex = 0
                root.exportEntry(chosen)
            }
        }
    }

    Item {
        id: rectVoice1PanleId
        objectName: "rectVoice1PanleId"
        anchors.top: topColumnLayoutId.bottom
        anchors.topMargin: 6
        width: root.width
        height: root.height - topColumnLayoutId.height

        SearchBox {
            id: searchContentId
            objectName: "searchContentId"
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width * 0.95
            height: 26
            onSearch: (keyword) => root.markSearchKeyword(keyword)
            onMarkVoiceToUp: {
                if (root.matchedCurNum > 1) {
                    root.matchedCurNum -= 1
                    root.updateMatchedCurNum(root.matchedCurNum)
                }
            }
            onMarkVoiceToDown: {
                if (root.matchedCurNum < root.matchedCount) {
                    root.matchedCurNum += 1
                    root.updateMatchedCurNum(root.matchedCurNum)
                }
            }
        }

        Item {
            anchors.top: searchContentId.bottom
            anchors.topMargin: 16
            width: parent.width
            height: Math.max(0, parent.height - searchContentId.height - 28)
            clip: true

            ListView {
                id: listView
                objectName: "voiceListId"
                width: parent.width
                height: Math.max(0, parent.height - 10)
                // 100 px of rows beyond the view for each segment, up to a
                // bound: a long programme would otherwise make every row at
                // each load, search and step. Rows made later show the
                // current match themselves; an open editor's text is
                // recorded in the window as it is typed.
                cacheBuffer: Math.min(100 * root.windowList.length, 2000)
                model: !root.listsShown ? [] : root.searchShown ? root.markVoiceContentResult.items : root.windowList
                delegate: VoiceItem {
                    required property var modelData
                    required property int index
                    itemData: modelData
                    mIndex: index
                    voiceInoId: root
                    isInEdit: root.mInEditMode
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
    }

    Item {
        id: rectVoice2PanleId
        objectName: "rectVoice2PanleId"
        anchors.top: topColumnLayoutId.bottom
        anchors.topMargin: 16
        width: root.width
        height: Math.max(0, root.height - topColumnLayoutId.height - 16)
        visible: false
        clip: true
        // As the panel's listsShown, for this view that shows later.
        property bool rowsShown: visible
        onVisibleChanged: if (visible) rowsShown = true

        ListView {
            id: plainListId
            objectName: "voicePlainListId"
            width: parent.width
            height: Math.max(0, parent.height - 10)
            model: rectVoice2PanleId.rowsShown ? root.windowList : []
            delegate: Text {
                required property var modelData
                objectName: "voicePlainText"
                width: ListView.view.width
                height: 30
                leftPadding: 40
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.savedRevision >= 0 && modelData && typeof modelData.rawcontent === "string"
                      ? modelData.rawcontent : ""
                font.family: "微软雅黑"
                font.pixelSize: 13
                color: config.themeTextColor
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
}
