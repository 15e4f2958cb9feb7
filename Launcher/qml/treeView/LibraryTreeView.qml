import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import QtGraphicalEffects 1.15
import "../comps"
import "../js/global.js" as G
import "../js/util.js" as Util

// What the production and the asset library's folder trees share: the tree
// control over a folder-tree model, its rows, icons and colours, the clicks
// and the first showing of the library tab. MyTreeView and AssetTreeView set
// the model and what differs between the libraries.
//
// The view talks to the model only through its invokables and signals. Each
// row's "nodeName" is the folder id, ";" and the folder name.
Rectangle {
    id: treeViewRct

    // --- set by the library's view ---------------------------------------
    // The folder-tree model's context object.
    property var treeModelObject: null
    // The production library's rules (special rows, icons, selection), or the asset library's.
    property bool production: true
    // The tree's first row, shown when the library tab is first shown.
    property string homeFolderId: ""
    // Domain type of the first row's privileges.
    property int homeDomainType: 0
    // Rows drawn as spaces: larger icon, indicator at the right.
    property var spaceRows: []
    // The shared name under which the library page keeps its tool bar,
    // which resets its search filters on a click.
    property string toolBarName: ""

    // --- shared state -------------------------------------------------------
    readonly property var config: G.root ? G.root.config : null
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0

    property var themeTextRootColorMap: ({0: "#000000", 1: "#D4D4D4"})
    property var themeTextColorMap: ({0: "#666666", 1: "#D4D4D4"})
    property var backgroundColorMap: ({0: "#F7F7F7", 1: "#27292B"})
    property var treeItemSelectedColorMap: ({0: "#2D7FF0", 1: "#E3E8ED"})
    property var treeItemCheckedBackColorMap: ({0: "#E3EDF9", 1: "#393B40"})
    property var expandedColorMap: ({0: "#333333", 1: "#899199"})
    property var treeModelData: treeModelObject && typeof treeModelObject.model === "function"
                                ? treeModelObject.model() : null
    property string currentIndexFolderId: homeFolderId
    // The folder whose contents the library shows ("" until a row is
    // clicked or the page names one). The highlight stays on it, or on its
    // nearest visible ancestor while a collapse hides it: the view keeps its
    // current row by number, which after a collapse or a reload names
    // another folder.
    property string shownFolderId: ""
    property bool hovered: false
    property bool scrollBarBackgroundHovered: false
    property bool isFirst: true
    // Height of the band under the tree (the production view's space line).
    readonly property int footerHeight: 56
    property alias control: treeView

    // A row was clicked; the library page resets its search box.
    signal itemClick()

    color: config ? config.backgroundColor : "#F7F7F7"

    // Calls a model invokable; a missing model or invokable is logged.
    function callModel(name, args) {
        var m = treeModelObject;
        if (!m || typeof m[name] !== "function") {
            console.warn("folder tree: the tree model offers no " + name);
            return undefined;
        }
        return m[name].apply(m, args || []);
    }

    // --- asked by the tree control --------------------------------------------
    function canSelect(index) {
        if (!production)
            return true;
        var record = callModel("transeQModelIndexToJson", [index]) || {};
        // The personal space and the shares node list nothing of their own.
        return record.domainType !== 100 && record.domainType !== 13;
    }

    function toExpandTreeView(index) {
        console.log("---treeViewRct toExpandTreeView---");
        callModel("expandItem", [index]);
    }

    // --- rows --------------------------------------------------------------------
    function iconSource(folderId, expanded) {
        var id = folderId === undefined || folderId === null ? "" : String(folderId);
        var closed = "../assets/images/icons/file/folder-close.png";
        if (id === "" || id === "undefined")
            return closed;
        if (production) {
            // "<user>_MY_SHARE" (共享); "_share2Me" and "_share" are plain folders.
            if (id.indexOf("SHARE") > 0)
                return "../assets/images/icons/file/share_icon.png";
            if (id === "_GLOBAL_DOMAIN_")
                return "../assets/images/icons/tree_all.png";
            if (id === "_PERSON_DOMAIN_")
                return "../assets/images/icons/tree_person.png";
            if (id === "_PUBLIC_DOMAIN_")
                return "../assets/images/icons/tree_public.png";
            if (id === "_GROUP_DOMAIN_")
                return "../assets/images/icons/tree_group.png";
            if (G.userId !== undefined && G.userId !== null && id === String(G.userId))
                return "../assets/images/icons/tree_userid.png";
            if (id.indexOf("MY_FAVORITE") > 0)
                return "../assets/images/icons/tree_favorite.png";
        } else if (id === "LIBRARY_PUBLIC_DOMAIN_") {
            return "../assets/images/icons/tree_public.png";
        }
        return expanded ? "../assets/images/icons/file/folder-open.png" : closed;
    }

    function iconTopMargin(folderId) {
        switch (folderId) {
        case "_GLOBAL_DOMAIN_":
        case "_PERSON_DOMAIN_":
            return 5.5;
        case "_PUBLIC_DOMAIN_":
        case "LIBRARY_PUBLIC_DOMAIN_":
            return 6.5;
        case "_GROUP_DOMAIN_":
            return 4;
        default:
            return 11;
        }
    }

    // --- events ------------------------------------------------------------------
    function libraryTabShown() {
        if (G.needResetToResLibHome) {
            var index = callModel("folderIdToModelIndex", [homeFolderId]);
            treeView.__listView.forceActiveFocus();
            treeView.__listView.currentIndex = 0;
            treeView.activated(index);
            treeView.clicked(index);
        } else if (isFirst) {
            callModel("onTreeViewItemClick", [homeFolderId]);
            var res = typeof QresModel !== "undefined" ? QresModel : null;
            if (res && typeof res.tryToGetUserPrivilege === "function")
                res.tryToGetUserPrivilege(homeDomainType, homeFolderId, true);
            else
                console.warn("folder tree: no library model to ask for the privileges of " + homeFolderId);
            isFirst = false;
        }
    }

    // The library page names the folder it lists (a tree click, a folder
    // opened in the list, a breadcrumb tab).
    function showFolder(folderId) {
        shownFolderId = folderId === undefined || folderId === null ? "" : String(folderId);
        markShownFolder();
    }

    function rowOf(index) {
        var adaptor = treeView.__model;
        for (var row = 0; row < treeView.__listView.count; ++row) {
            if (adaptor.mapRowToModelIndex(row) === index)
                return row;
        }
        return -1;
    }

    // Visible: every folder above it is expanded.
    function visibleRow(index) {
        for (var up = index.parent; up.valid; up = up.parent) {
            if (!treeView.isExpanded(up))
                return -1;
        }
        return rowOf(index);
    }

    function markShownFolder() {
        if (shownFolderId === "" || !treeView.model)
            return;
        var index = callModel("folderIdToModelIndex", [shownFolderId]);
        for (; index && index.valid; index = index.parent) {
            var row = visibleRow(index);
            if (row >= 0) {
                if (treeView.__listView.currentIndex !== row)
                    treeView.__listView.currentIndex = row;
                return;
            }
        }
    }

    function rowClicked(index) {
        itemClick();
        var record = callModel("transeQModelIndexToJson", [index]) || {};
        console.log("---TreeView--onClicked:", JSON.stringify(record));
        if (record.folderId === undefined) {
            console.warn("folder tree: a click on a row without a folder");
            return;
        }
        currentIndexFolderId = record.folderId;
        shownFolderId = record.folderId;
        if (production)
            treeViewRct.isRootDomain = record.isRootDomain === true;
        callModel("setCurrentIndex", [index]);
        var toolBar = G[toolBarName];
        if (toolBar && typeof toolBar.resetSearchFilterStatus === "function")
            toolBar.resetSearchFilterStatus();
        else
            console.warn("folder tree: no tool bar to reset the search filters of");
        callModel("onTreeViewItemClick", [record.folderId]);
    }

    function rowDoubleClicked(index) {
        if (treeView.isExpanded(index))
            treeView.collapse(index);
        else
            toExpandTreeView(index);
        var record = callModel("transeQModelIndexToJson", [index]) || {};
        console.log("---TreeView--onDoubleClicked:", JSON.stringify(record));
    }

    Connections {
        target: treeViewRct.treeModelObject
        ignoreUnknownSignals: true
        function onInitTree() {
            console.log("------------onInitTree signals----------");
            treeView.model = treeViewRct.treeModelData;
        }
        function onOpenFolder(index) {
            console.log("------------onOpenFolder signals----------");
            treeView.expand(index);
        }
    }

    // Rows shown or hidden (a collapse, an expansion, a reload of a
    // folder): once the view has taken the change, the highlight goes back
    // to the shown folder.
    Connections {
        target: treeView.__model
        function onRowsInserted() { Qt.callLater(treeViewRct.markShownFolder); }
        function onRowsRemoved() { Qt.callLater(treeViewRct.markShownFolder); }
        function onModelReset() { Qt.callLater(treeViewRct.markShownFolder); }
        function onLayoutChanged() { Qt.callLater(treeViewRct.markShownFolder); }
    }

    // The shell registers itself before it makes its pages.
    Connections {
        target: G.root ? G.root : null
        ignoreUnknownSignals: true
        function onTabToResLib() {
            if (treeViewRct.production)
                treeViewRct.libraryTabShown();
        }
        function onTabToAssetLib() {
            if (!treeViewRct.production)
                treeViewRct.libraryTabShown();
        }
    }

    TreeViewPlus {
        id: treeView
        width: parent.width
        height: parent.height - treeViewRct.footerHeight
        parentViewId: treeViewRct
        headerVisible: false
        backgroundVisible: false
        alternatingRowColors: false
        model: null

        onClicked: treeViewRct.rowClicked(index)
        onDoubleClicked: treeViewRct.rowDoubleClicked(index)
        onEntered: treeViewRct.hovered = true
        onExited: treeViewRct.hovered = false

        TableViewColumn {
            role: "nodeName"
            width: treeView.viewport.width
        }

        itemDelegate: Item {
            id: row
            readonly property string folderId: Util.getTreeValueId(styleData.value)
            readonly property bool spaceRow: treeViewRct.spaceRows.indexOf(folderId) >= 0

            Item {
                width: 13
                height: 13
                anchors.left: parent.left
                anchors.leftMargin: row.spaceRow ? 130 : -15
                anchors.verticalCenter: parent.verticalCenter
                visible: styleData.hasChildren && !(treeViewRct.production && row.folderId === "_GLOBAL_DOMAIN_")

                Image {
                    x: styleData.isExpanded ? -1.2 : 0
                    y: styleData.isExpanded ? 6 : 5
                    width: styleData.isExpanded ? 6.5 : 5
                    height: styleData.isExpanded ? 6.5 : 5.6
                    source: styleData.isExpanded ? "../assets/images/icons/expansion.png"
                                                 : "../assets/images/icons/collapse.png"
                    smooth: true
                    mipmap: true
                    layer.enabled: true
                    layer.effect: ColorOverlay {
                        color: treeViewRct.expandedColorMap[treeViewRct.currentTheme]
                    }
                }
            }

            Image {
                id: icon
                anchors.left: parent.left
                anchors.leftMargin: row.spaceRow ? -10 : 2
                anchors.top: parent.top
                anchors.topMargin: treeViewRct.iconTopMargin(row.folderId)
                width: row.spaceRow ? 30 : 18
                height: row.spaceRow ? 30 : 16
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
                source: treeViewRct.iconSource(row.folderId, styleData.isExpanded)
            }

            Text {
                anchors.left: icon.right
                anchors.leftMargin: row.spaceRow ? 6.9 : 5
                anchors.verticalCenter: parent.verticalCenter
                // 100 pixels, or what the row leaves after a deep indent:
                // the view would cut the text at its edge mid-word.
                width: Math.max(0, Math.min(100, row.width - x))
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: Util.getTreeValueName(styleData.value)
                font.family: "微软雅黑"
                font.pixelSize: 14
                color: row.spaceRow ? treeViewRct.themeTextRootColorMap[treeViewRct.currentTheme]
                       : styleData.selected ? treeViewRct.treeItemSelectedColorMap[treeViewRct.currentTheme]
                       : treeViewRct.themeTextColorMap[treeViewRct.currentTheme]
            }
        }

        style: TreeViewStyle {
            readonly property color background: treeViewRct.color
            indentation: 23
            branchDelegate: null
            transientScrollBars: false
            backgroundColor: background
            frame: Rectangle {
                color: background
                border.color: background
                border.width: 1
            }
            // The row's 30-pixel band spans the whole row: drawn behind the
            // indented item it would start at a different x on every level.
            rowDelegate: Rectangle {
                height: 35
                color: styleData.selected ? treeViewRct.treeItemCheckedBackColorMap[treeViewRct.currentTheme]
                                          : background
                Rectangle {
                    objectName: "treeRowBand"
                    width: parent.width
                    height: 30
                    anchors.verticalCenter: parent.verticalCenter
                    color: styleData.selected ? treeViewRct.treeItemCheckedBackColorMap[treeViewRct.currentTheme]
                                              : treeViewRct.backgroundColorMap[treeViewRct.currentTheme]
                }
            }
            handle: Item {
                implicitWidth: 10
                implicitHeight: 30
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: treeViewRct.config ? treeViewRct.config.srollBarHandlerColor : "#CBCBCB"
                    visible: styleData.hovered || treeViewRct.scrollBarBackgroundHovered || treeViewRct.hovered
                }
            }
            scrollBarBackground: Item {
                implicitWidth: 10
                implicitHeight: 10
                readonly property bool barHovered: styleData.hovered
                onBarHoveredChanged: treeViewRct.scrollBarBackgroundHovered = barHovered
            }
            incrementControl: Rectangle {
                implicitWidth: 10
                implicitHeight: 3
                color: background
            }
            decrementControl: Rectangle {
                implicitWidth: 10
                implicitHeight: 3
                color: background
            }
        }
    }
}
