import QtQuick 2.15

// Paging control of ten rows a page: the item count, then (above ten items)
// "<", the first page, dots, up to three middle pages, dots, the last page
// and ">". Choosing a page emits requestPage(page, rowsPerPage).
Item {
    id: nav
    objectName: "qmlPageNavigation"
    property int pageCurrent: 0
    property int itemCount: 0
    property int pageButtonCount: 5
    readonly property int rowsPerPage: 10
    readonly property int pageCount: itemCount > 0 ? Math.ceil(itemCount / rowsPerPage) : 0
    readonly property bool showButtons: itemCount > rowsPerPage
    readonly property int middleCount: pageCount < 2 ? 0 : (pageCount >= pageButtonCount ? 3 : pageCount - 2)
    readonly property int middleFirst: pageCurrent <= 3 ? 2
                                     : (pageCount - pageCurrent <= 2 ? pageCount - middleCount : pageCurrent - 1)
    readonly property bool leftDots: pageCount > pageButtonCount && pageCurrent > 3
    readonly property bool rightDots: pageCount > pageButtonCount && pageCount - pageCurrent > 2
    property color textColor: "#666666"

    signal requestPage(int page, int count)

    function calcNewPage(page) {
        if (page === undefined || page === null || page === "")
            return;
        var p = parseInt(page, 10);
        if (isNaN(p) || p < 1 || p > pageCount || p === pageCurrent)
            return;
        pageCurrent = p;
        requestPage(p, rowsPerPage);
    }

    implicitWidth: line.implicitWidth
    implicitHeight: 24

    Row {
        id: line
        objectName: "pageNavRow"
        height: parent.height
        spacing: 4

        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: "共 " + nav.itemCount + " 条"
            font.pixelSize: 13
            color: nav.textColor
        }
        PageButton {
            objectName: "pagePrev"
            label: "<"
            visible: nav.showButtons && nav.pageCount > 1
            enabled: nav.pageCurrent > 1
            onClick: nav.calcNewPage(nav.pageCurrent - 1)
        }
        PageButton {
            objectName: "pageFirst"
            pageNumber: 1
            pageCurrent: nav.pageCurrent
            visible: nav.showButtons && nav.pageCount >= 1
            onClick: nav.calcNewPage(1)
        }
        Text {
            objectName: "pageLeftDots"
            anchors.verticalCenter: parent.verticalCenter
            visible: nav.showButtons && nav.leftDots
            textFormat: Text.PlainText
            text: "..."
            color: nav.textColor
        }
        Repeater {
            model: nav.showButtons ? nav.middleCount : 0
            PageButton {
                objectName: "pageMiddle"
                pageNumber: nav.middleFirst + index
                pageCurrent: nav.pageCurrent
                onClick: nav.calcNewPage(pageNumber)
            }
        }
        Text {
            objectName: "pageRightDots"
            anchors.verticalCenter: parent.verticalCenter
            visible: nav.showButtons && nav.rightDots
            textFormat: Text.PlainText
            text: "..."
            color: nav.textColor
        }
        PageButton {
            objectName: "pageLast"
            pageNumber: nav.pageCount
            pageCurrent: nav.pageCurrent
            visible: nav.showButtons && nav.pageCount > 1
            onClick: nav.calcNewPage(nav.pageCount)
        }
        PageButton {
            objectName: "pageNext"
            label: ">"
            visible: nav.showButtons && nav.pageCount > 1
            enabled: nav.pageCurrent < nav.pageCount
            onClick: nav.calcNewPage(nav.pageCurrent + 1)
        }
    }
}
