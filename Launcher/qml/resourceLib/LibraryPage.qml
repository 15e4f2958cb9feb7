import QtQuick 2.15
import "../js/global.js" as G

// The body of a library tab: the folder tree at the left; at the right the
// breadcrumb, the search box, the tool bar, the resource list and its footer.
// Pan and AssetLib name the parts and give the tree.
Item {
    id: page
    property bool isAssetLib: false
    property Component treeComponent
    property string pathNavName
    property string searchBoxName
    property string toolBarName
    property string fileListName
    property bool searchBoxShown: true
    readonly property alias pathNav: pathNav
    readonly property alias searchBox: searchBox
    readonly property alias toolBar: toolBar
    readonly property alias fileList: fileList
    readonly property alias footer: footer
    readonly property var treeModel: isAssetLib ? (typeof AssetTreeModel !== "undefined" ? AssetTreeModel : null)
                                                : (typeof QTreeModel !== "undefined" ? QTreeModel : null)
    signal active(var tabContent)
    // The split: the tree takes at least 0.165 of the page, the right side
    // at least 0.56; the handle between them moves the split.
    property real treeWidth: Math.round(width * 0.165)
    readonly property real shownTreeWidth: Math.max(Math.round(width * 0.165),
                                                    Math.min(treeWidth, width - Math.round(width * 0.56)))

    Connections {
        target: G.root ? G.root : null
        ignoreUnknownSignals: true
        function onMinimized() { page.treeWidth = 182; }
    }

    // The tree marks the folder the breadcrumb ends in: the one listed, and
    // the library's selected folder, where "新建", "上传" and "导入文件夹" go.
    function markShownFolder() {
        var entries = pathNav.entries;
        var last = entries.length > 0 ? entries[entries.length - 1] : null;
        var tree = treeLoader.item;
        if (!last || !tree || typeof tree.showFolder !== "function")
            return;
        tree.showFolder(last.id);
    }
    Connections {
        target: pathNav
        function onEntriesChanged() { page.markShownFolder(); }
    }

    Item {
        anchors.fill: parent
        Item {
            id: treeHolder
            width: page.shownTreeWidth
            height: parent.height
            Loader {
                id: treeLoader
                anchors.fill: parent
                sourceComponent: page.treeComponent
            }
        }
        MouseArea {
            objectName: "splitHandle"
            x: treeHolder.width - 2
            width: 5
            height: parent.height
            cursorShape: Qt.SplitHCursor
            property real pressX
            onPressed: pressX = mouse.x
            onPositionChanged: if (pressed) page.treeWidth = page.shownTreeWidth + mouse.x - pressX
        }
        Item {
            x: treeHolder.width + 3
            width: parent.width - x
            height: parent.height
            PathNav {
                id: pathNav
                objectName: page.pathNavName
                x: 12
                y: 6
                width: parent.width - 24
                isAssetLib: page.isAssetLib
                toolBar: toolBar
                treeModel: page.treeModel
                onPathTabClick: searchBox.toFullSearch()
            }
            SearchBox {
                id: searchBox
                objectName: page.searchBoxName
                anchors.top: pathNav.bottom
                width: parent.width
                visible: page.searchBoxShown
                height: visible ? 55 : 0
                isAssetLib: page.isAssetLib
                panToolsBarCombId: toolBar
            }
            PanToolsBar {
                id: toolBar
                objectName: page.toolBarName
                anchors.top: searchBox.bottom
                width: parent.width
                isAssetLib: page.isAssetLib
                fileList: fileList
                footer: footer
                searchBox: searchBox
                onShouldShowSearchBox: if (!page.isAssetLib) page.searchBoxShown = show
            }
            FileList {
                id: fileList
                objectName: page.fileListName
                anchors.top: toolBar.bottom
                anchors.bottom: footer.top
                width: parent.width
                isAssetLib: page.isAssetLib
                toolBar: toolBar
                footer: footer
                onPicSearchRet: searchBox.picSearchRet()
                onFolderClick: searchBox.toFullSearch()
            }
            FileListFooter {
                id: footer
                anchors.bottom: parent.bottom
                width: parent.width
                isAssetLib: page.isAssetLib
                toolBar: toolBar
            }
        }
    }
}
