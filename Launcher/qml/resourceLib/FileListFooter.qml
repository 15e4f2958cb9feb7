import QtQuick 2.15
import QtQuick.Controls 2.15
import "../comps"
import "../js/global.js" as G

// Paging under the resource list: the total, first/previous/next/last and a
// page field. Every move searches again through the tool bar.
Rectangle {
    id: footer
    objectName: "fileListFooter"
    property bool isAssetLib: false
    property var toolBar: null
    property int currentPage: 1
    property int totalPage: 0
    property int totalCount: 0
    readonly property var config: G.root ? G.root.config : null
    readonly property color textColor: config ? config.themeTextColor : "#333333"

    height: 30
    color: config ? config.backgroundColor : "#F7F7F7"

    function updatePageInfo(page, pages, count) {
        // The answer numbers its page from 1 (the request from 0).
        currentPage = Math.max(1, Number(page) || 1);
        totalPage = Math.max(0, Number(pages) || 0);
        totalCount = Math.max(0, Number(count) || 0);
        pageField.text = String(currentPage);
    }
    function getCurrentPageNum() {
        return currentPage;
    }
    function goTo(page) {
        var p = Math.max(1, Math.min(page, Math.max(1, totalPage)));
        currentPage = p;
        pageField.text = String(p);
        search();
    }
    function search() {
        if (!toolBar) {
            console.warn("FileListFooter: no tool bar to search with");
            return;
        }
        var folder = isAssetLib ? G.currentPathNavFolderIdForAssetLib : G.currentPathNavFolderId;
        toolBar.searchRereshResourceList("", folder, toolBar.getResourceType(), toolBar.getFullTestKeywords(),
                                         currentPage);
    }

    Component.onCompleted: if (!isAssetLib) G.setFileListFooterCombId(footer)

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Text {
            objectName: "totalCountText"
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            font.family: "微软雅黑"
            font.pixelSize: 12
            text: "共" + footer.totalCount + "条"
            color: footer.textColor
        }
        MyButton { objectName: "firstPage"; text: "首页"; height: 24; onClicked: footer.goTo(1) }
        MyButton { objectName: "prevPage"; text: "上一页"; height: 24; onClicked: footer.goTo(footer.currentPage - 1) }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            font.family: "微软雅黑"
            font.pixelSize: 12
            text: "第"
            color: footer.textColor
        }
        TextField {
            id: pageField
            objectName: "pageField"
            width: 48
            height: 24
            anchors.verticalCenter: parent.verticalCenter
            text: "1"
            // The digit in the footer's own font, drawn as every other text
            // (the platform's sub-pixel rendering fringes it with colour).
            font.family: "微软雅黑"
            font.pixelSize: 12
            renderType: Text.QtRendering
            selectByMouse: true
            horizontalAlignment: TextInput.AlignHCenter
            color: footer.textColor
            background: Rectangle {
                radius: 2
                color: footer.config ? footer.config.inputFlatColor : "#FFFFFF"
                border.width: 1
                border.color: pageField.activeFocus ? "#2D7FF0"
                                                    : (footer.config ? footer.config.inputBorderColor : "#CDCDCD")
            }
            maximumLength: Math.max(1, String(Math.max(1, footer.totalPage)).length)
            validator: IntValidator { bottom: 1; top: Math.max(1, footer.totalPage) }
            onAccepted: footer.goTo(parseInt(text, 10))
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            font.family: "微软雅黑"
            font.pixelSize: 12
            text: "页"
            color: footer.textColor
        }
        Text {
            objectName: "totalPageText"
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            font.family: "微软雅黑"
            font.pixelSize: 12
            // An empty result is still one (empty) page: the field shows 1.
            text: "共" + Math.max(1, footer.totalPage) + "页"
            color: footer.textColor
        }
        MyButton { objectName: "nextPage"; text: "下一页"; height: 24; onClicked: footer.goTo(footer.currentPage + 1) }
        MyButton { objectName: "lastPage"; text: "尾页"; height: 24; onClicked: footer.goTo(footer.totalPage) }
    }
}
