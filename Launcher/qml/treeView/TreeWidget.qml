import QtQuick 2.15
import QtQuick.Controls 2.15
import "../comps"
import "../js/global.js" as G
import "TreeItem.js" as TI

// A self-contained tree whose nodes are script objects (TreeItem.js), for the
// dialogs' trees: organisation, favourite folders, move and copy targets,
// import targets. It keeps the script tree under rootItem and a list model
// (the mirror) in step; the rows show the mirror.
//
// Clicks: a row becomes the current item (itemClick); an indicator toggles an
// item with children, or asks the caller to load the children of an item that
// only may have some (itemToExpand); a check box reports itemChecked.
Rectangle {
    id: treeWidget

    readonly property var config: G.root ? G.root.config : null
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0

    readonly property int selectionNone: TI.SF_None
    readonly property int selectionCurrent: TI.SF_Current
    readonly property int selectionSelected: TI.SF_Selected

    property bool showCheckBox: false
    property bool showDisplayIcon: false
    property url folderOpenIcon: "../assets/images/icons/file/folder-open.png"
    property url folderCloseIcon: "../assets/images/icons/file/folder-close.png"
    property size iconSize: Qt.size(14, 14)
    property font font: Qt.font({"family": "Monaco", "pointSize": 16})
    property var themeTextColorMap: ({0: "#333333", 1: "#8B9299"})
    property var treeItemSelectedColorMap: ({0: "#2D7FF0", 1: "#E3E8ED"})
    property var treeItemSelectedBackColorMap: ({0: "#E3EDF9", 1: "#393B40"})
    property color backgroundFill: config ? config.dialogThemeColor : "#FFFFFF"
    property color backgroundNormal: "transparent"
    property color backgroundHovered: "transparent"
    property color foregroundNormal: themeTextColorMap[currentTheme]
    property color foregroundHovered: treeItemSelectedColorMap[currentTheme]
    property color foregroundCurrent: treeItemSelectedColorMap[currentTheme]
    property color backgroundCurrent: treeItemSelectedBackColorMap[currentTheme]
    property color selectionFlagColor: Qt.rgba(86 / 255, 138 / 255, 242 / 255, 1)
    property url uriExpandIcon: "../assets/images/icons/collapse.png"
    property url uriCollapseIcon: "../assets/images/icons/expansion.png"

    property var rootItem: TI.createRoot(treeWidget)
    property var currentItem: null
    readonly property alias mirror: mirrorModel

    signal itemClick(var item)
    signal itemToExpand(var item)
    signal itemChecked(bool checked, var item)

    implicitWidth: 200
    height: parent ? parent.height : 0
    color: backgroundFill

    // --- building -------------------------------------------------------------------
    function resetListMode() {
        mirrorModel.clear();
        // The former tree's current item is no longer shown.
        currentItem = null;
        rootItem = TI.createRoot(treeWidget);
        rootItem.setExpanded(true);
        mirrorModel.append(TI.mirrorElement(rootItem));
    }

    function createItemWithIdAndCheckedAndHasChild(id, checked, text, hasChild, parent) {
        return new TI.TreeItem(id, checked, "", text, "", hasChild, parent);
    }

    function createItemWithIdAndChecked(id, checked, text, parent) {
        return new TI.TreeItem(id, checked, "", text, "", false, parent);
    }

    function createItemWithIdAndHasChild(id, type, text, hasChild, parent) {
        return new TI.TreeItem(id, false, type, text, "", hasChild, parent);
    }

    function createItemWithId(id, text, parent) {
        return new TI.TreeItem(id, false, "", text, "", false, parent);
    }

    function createItem(text, icon, parent) {
        return new TI.TreeItem("", false, "", text, icon, false, parent);
    }

    function topLevelItem(index) {
        return rootItem.childItem(index);
    }

    function indexOfTopLevelItem(item) {
        return rootItem.indexOfChildItem(item);
    }

    function addTopLevelItem(item) {
        rootItem.appendChild(item);
    }

    function getCurrentItem() {
        return currentItem;
    }

    // --- rows -----------------------------------------------------------------------
    // The item a row stands for, by its id path from the root.
    function itemAtPath(path) {
        var item = rootItem;
        if (!item || path.length === 0 || String(item.itemID) !== path[0])
            return null;
        for (var i = 1; i < path.length && item; ++i)
            item = item.findChildItemById(path[i]);
        return item;
    }

    function rowItem(path) {
        var item = itemAtPath(path);
        if (!item)
            console.warn("TreeWidget: the row " + path.join("/") + " is no longer in the tree");
        return item;
    }

    function rowClicked(path) {
        var item = rowItem(path);
        if (!item)
            return;
        if (currentItem && currentItem !== item)
            currentItem.setSelectionFlag(selectionNone);
        item.setSelectionFlag(selectionCurrent);
        itemClick(item);
    }

    function indicatorClicked(path) {
        var item = rowItem(path);
        if (!item)
            return;
        if (item.childernCount(false) > 0)
            item.setExpanded(!item.isExpanded());
        else if (item.hasChild)
            itemToExpand(item);
        else
            rowClicked(path);
    }

    function rowChecked(path, checked) {
        var item = rowItem(path);
        if (!item)
            return;
        item.setOrgChecked(checked);
        itemChecked(checked, item);
    }

    // The widest row below a repeater's rows.
    function widestHint(repeater) {
        var widest = 0;
        for (var i = 0; i < repeater.count; ++i) {
            var loader = repeater.itemAt(i);
            if (loader && loader.item)
                widest = Math.max(widest, loader.item.widthHint);
        }
        return widest;
    }

    Component.onCompleted: {
        rootItem.setExpanded(true);
        mirrorModel.append(TI.mirrorElement(rootItem));
    }

    ListModel {
        id: mirrorModel
    }

    // One item's row and, when it is expanded, its children's rows.
    Component {
        id: rowComponent

        Column {
            id: rowColumn
            property var entry: null
            property var idPath: []
            readonly property int level: idPath.length - 1
            readonly property bool hasChildren: entry !== null && entry.subNodes.count > 0
            readonly property bool expanded: entry !== null && entry.expanded
            readonly property bool isCurrent: entry !== null && entry.selectionFlag === treeWidget.selectionCurrent
            readonly property real childrenHint: treeWidget.widestHint(childRows)
            readonly property real widthHint: Math.max(listView.width, rowContent.implicitWidth + 10,
                                                       expanded ? childrenHint : 0)

            Rectangle {
                width: listView.contentWidth
                height: rowContent.implicitHeight + 6
                color: rowColumn.isCurrent ? treeWidget.backgroundCurrent
                       : rowArea.containsMouse ? treeWidget.backgroundHovered : treeWidget.backgroundNormal

                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: treeWidget.rowClicked(rowColumn.idPath)
                }

                Row {
                    id: rowContent
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6

                    Rectangle {
                        width: 3
                        height: parent.height
                        visible: false
                        color: treeWidget.selectionFlagColor
                    }
                    Item {
                        width: (rowColumn.level - 1) * 20 + 10
                        height: 1
                    }
                    // The indicator keeps its place when hidden, so that the
                    // icons and titles of one level line up.
                    Item {
                        readonly property bool shown: rowColumn.hasChildren
                                                      || (rowColumn.entry !== null && rowColumn.entry.hasChild)
                        width: 7
                        height: title.implicitHeight
                        Image {
                            visible: parent.shown
                            anchors.centerIn: parent
                            width: rowColumn.expanded ? 6.5 : 5
                            height: rowColumn.expanded ? 6.5 : 5.6
                            source: rowColumn.expanded ? treeWidget.uriCollapseIcon : treeWidget.uriExpandIcon
                            smooth: true
                            mipmap: true
                        }
                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -3
                            enabled: parent.shown
                            onClicked: treeWidget.indicatorClicked(rowColumn.idPath)
                        }
                    }
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: treeWidget.showDisplayIcon
                        width: treeWidget.iconSize.width
                        height: treeWidget.iconSize.height
                        fillMode: Image.PreserveAspectFit
                        source: rowColumn.expanded ? treeWidget.folderOpenIcon : treeWidget.folderCloseIcon
                    }
                    MyCheckBox {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: treeWidget.showCheckBox
                        width: 30
                        checked: rowColumn.entry !== null && rowColumn.entry.displayChecked
                        onToggled: {
                            treeWidget.rowChecked(rowColumn.idPath, checked);
                            // A toggle replaces the binding; the item's own
                            // state (setOrgChecked) must keep showing.
                            checked = Qt.binding(function () {
                                return rowColumn.entry !== null && rowColumn.entry.displayChecked;
                            });
                        }
                    }
                    Item {
                        width: title.implicitWidth - (treeWidget.showCheckBox ? 10 : 0)
                        height: title.implicitHeight
                        Text {
                            id: title
                            x: treeWidget.showCheckBox ? -10 : 0
                            textFormat: Text.PlainText
                            text: rowColumn.entry !== null ? rowColumn.entry.displayText : ""
                            font: treeWidget.font
                            color: rowColumn.isCurrent ? treeWidget.foregroundCurrent
                                   : rowArea.containsMouse ? treeWidget.foregroundHovered : treeWidget.foregroundNormal
                        }
                    }
                }
            }

            Column {
                visible: rowColumn.expanded
                Repeater {
                    id: childRows
                    model: rowColumn.entry !== null ? rowColumn.entry.subNodes : null
                    delegate: Loader {
                        sourceComponent: rowComponent
                        // The path first: the row makes its children's rows
                        // as soon as it has its entry.
                        onLoaded: {
                            item.idPath = rowColumn.idPath.concat([String(model.itemID)]);
                            item.entry = Qt.binding(function () { return model; });
                        }
                    }
                }
            }
        }
    }

    ListView {
        id: listView
        anchors.fill: parent
        anchors.topMargin: 9
        clip: true
        flickableDirection: Flickable.HorizontalAndVerticalFlick
        contentWidth: contentItem.childrenRect.width
        ScrollBar.vertical: ScrollBar {}
        model: mirrorModel

        // The root's row: the column of its children.
        delegate: Column {
            id: rootColumn
            readonly property string rootId: String(model.itemID)
            width: treeWidget.widestHint(topRows)
            Repeater {
                id: topRows
                model: subNodes
                delegate: Loader {
                    sourceComponent: rowComponent
                    onLoaded: {
                        item.idPath = [rootColumn.rootId, String(model.itemID)];
                        item.entry = Qt.binding(function () { return model; });
                    }
                }
            }
        }
    }
}
