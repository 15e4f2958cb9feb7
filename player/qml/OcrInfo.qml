import QtQuick
import QtQuick.Controls.Basic
import "component"

// The on-screen-text panel: titles and content on one page, logos on the
// other (a picture has the one page of all its text), each item with its
// details, and the export of the shown page to the desktop. In the window's
// edit mode details are corrected or removed; the window sends both when
// edit mode is left, and the visible page is then loaded again.
//
// A removed detail stays hidden until its page is next loaded: the panel
// remembers it, so rows made again (scrolling, another item leaving) do not
// show it. When the window takes another resource the logo page is emptied,
// and loaded again for the new resource once it is on view.
Rectangle {
    id: root

    property var mMainWindow
    property bool mInEditMode: false
    // "id/index" of the details removed on each page since it was loaded.
    property var removedTitles: ({})
    property var removedLogos: ({})
    // True while the panel itself writes a window list (an item without
    // details leaves it): that is no load.
    property bool writingList: false
    // Set when the panel first shows, and kept: until then its views take
    // no rows. A view copies every item of a list it is given, which for a
    // long programme costs more than the rest of loading the lists.
    property bool listsShown: visible
    // The logo page still holds, or held, an earlier resource's logos.
    property bool logosStale: false
    property string shownResourceId: ""

    readonly property var resModel: mMainWindow ? mMainWindow.resModel : null
    readonly property bool isVideo: !(mMainWindow && mMainWindow.mResInfo && mMainWindow.mResInfo.type === 3)
    readonly property bool logoPageShown: isVideo && logoRadioId.checked
    readonly property var titleList: mMainWindow && mMainWindow.ocrInfoModelList ? mMainWindow.ocrInfoModelList : []
    readonly property var logoList: mMainWindow && mMainWindow.ocrLogoInfoModelList ? mMainWindow.ocrLogoInfoModelList : []

    color: config.backgroundColor

    function key(id, index) {
        return String(id) + "/" + String(index)
    }

    function isRemoved(logo, id, index) {
        return (logo ? removedLogos : removedTitles).hasOwnProperty(key(id, index))
    }

    // The shown page's items with the details removed here left out.
    function shownItems() {
        const logo = logoPageShown
        const list = logo ? logoList : titleList
        const out = []
        for (const item of list) {
            if (!item || !Array.isArray(item.ocrDetails)) {
                out.push(item)
                continue
            }
            const details = item.ocrDetails.filter(function (d) { return !isRemoved(logo, item.id, d ? d.index : undefined) })
            if (details.length === item.ocrDetails.length)
                out.push(item)
            else if (details.length > 0)
                out.push(Object.assign({}, item, { ocrDetails: details }))
        }
        return out
    }

    function loadLogos() {
        if (resModel)
            resModel.loadIntelCatalogdata(true)
    }

    function reloadLogosWhenShown() {
        if (logosStale && visible && logoPageShown) {
            logosStale = false
            Qt.callLater(loadLogos)
        }
    }

    function exportShown() {
        const items = shownItems()
        if (items.length === 0) {
            mMainWindow.alert("没数据,不能导出")
            return
        }
        const ok = resModel ? resModel.exportOcrInfoToDestop(items) : false
        mMainWindow.alert(ok ? "导出到了您的桌面上" : "导出失败")
    }

    onVisibleChanged: {
        if (visible)
            listsShown = true
        reloadLogosWhenShown()
    }

    Connections {
        target: root.mMainWindow
        function onInEditModeChanged() {
            console.log("OcrInfo onInEditModeChanged:" + root.mMainWindow.inEditMode)
            root.mInEditMode = root.mMainWindow.inEditMode
        }
        function onOcrInfoModelListChanged() {
            if (!root.writingList)
                root.removedTitles = {}
            root.reloadLogosWhenShown()
        }
        function onOcrLogoInfoModelListChanged() {
            if (!root.writingList)
                root.removedLogos = {}
        }
        function onMResInfoChanged() {
            const info = root.mMainWindow.mResInfo
            const id = info && typeof info.id === "string" ? info.id : ""
            if (id === root.shownResourceId)
                return
            const first = root.shownResourceId === ""
            root.shownResourceId = id
            if (first)
                return
            root.mMainWindow.ocrLogoInfoModelList = []
            root.logosStale = true
        }
        function onRemoveOcrItem(data) {
            console.log("onRemoveOcrItem data:" + JSON.stringify(data))
            const logo = root.logoPageShown
            const removed = Object.assign({}, logo ? root.removedLogos : root.removedTitles)
            removed[root.key(data.id, data.index)] = true
            if (logo)
                root.removedLogos = removed
            else
                root.removedTitles = removed
            const view = logo ? logoListId : titleListId
            const row = view.itemAtIndex(data.itemIndex)
            if (!row || !row.removeDetailItem(data.index))
                return
            root.writingList = true
            try {
                const other = function (item) { return !item || item.id !== data.id }
                if (logo)
                    root.mMainWindow.ocrLogoInfoModelList = root.logoList.filter(other)
                else
                    root.mMainWindow.ocrInfoModelList = root.titleList.filter(other)
            } finally {
                root.writingList = false
            }
        }
        function onUpdateOcrItem() {
            if (root.resModel)
                root.resModel.loadIntelCatalogdata(root.logoPageShown)
        }
    }

    Item {
        id: topRowId
        objectName: "ocrTopRowId"
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.width * 0.95
        height: 26

        Text {
            id: areaLabelId
            objectName: "ocrAreaLabelId"
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            visible: root.isVideo
            textFormat: Text.PlainText
            text: "识别区域"
            font.family: "微软雅黑"
            font.pixelSize: 13
            color: config.themeTextColor
        }
        MyRadioButton {
            id: titleRadioId
            objectName: "ocrTitleRadioId"
            anchors.left: areaLabelId.right
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            // 60, or wide enough for the whole label.
            width: Math.max(60, implicitWidth)
            visible: root.isVideo
            text: "标题及内容"
            checked: true
        }
        MyRadioButton {
            id: logoRadioId
            objectName: "ocrLogoRadioId"
            anchors.left: titleRadioId.right
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            // 60, or wide enough for the whole label.
            width: Math.max(60, implicitWidth)
            visible: root.isVideo
            text: "LOGO"
            onClicked: {
                root.logosStale = false
                root.loadLogos()
            }
        }
        SimpleButton {
            objectName: "ocrExportBtnId"
            anchors.right: parent.right
            anchors.rightMargin: -10
            anchors.verticalCenter: parent.verticalCenter
            width: 60
            height: 26
            text: "导出"
            onClick: root.exportShown()
        }
    }

    component OcrList: ListView {
        id: list
        property bool logo: false
        clip: true
        model: !root.listsShown ? [] : logo ? root.logoList : root.titleList
        // Wrapped by hand: an inline component does not wrap its delegate.
        delegate: Component {
            OcrItem {
                required property var modelData
                required property int index
                logo: list.logo
                itemData: modelData
                mIndex: index
                ocrInfoId: root
            }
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

    Item {
        id: titlePageId
        objectName: "ocrTitlePageId"
        anchors.top: topRowId.bottom
        anchors.topMargin: 6
        width: root.width
        height: Math.max(0, root.height - topRowId.height)
        visible: !root.logoPageShown

        Item {
            y: 16
            width: parent.width
            height: Math.max(0, parent.height - 28)
            clip: true
            OcrList {
                id: titleListId
                objectName: "ocrTitleListId"
                width: parent.width
                height: Math.max(0, parent.height - 10)
                // 100 px beyond the view for each item, up to a bound (see
                // the voice list); removed details stay hidden in rows made
                // later.
                cacheBuffer: Math.min(100 * count, 2000)
            }
        }
    }

    Item {
        id: logoPageId
        objectName: "ocrLogoPageId"
        anchors.top: topRowId.bottom
        width: root.width
        height: Math.max(0, root.height - topRowId.height)
        visible: root.logoPageShown

        OcrList {
            id: logoListId
            objectName: "ocrLogoListId"
            logo: true
            width: parent.width
            height: Math.max(0, parent.height - 10)
        }
    }
}
