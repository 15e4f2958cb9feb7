import QtQuick 2.15
import "../js/global.js" as G
import "../js/util.js" as Util
import "../js/library.js" as Lib

// The breadcrumb of a library: the folders from the space down to the one
// shown. A tab click opens its folder; "返回上一级 |" opens the one above.
Item {
    id: nav
    property bool isAssetLib: false
    property var toolBar: null
    property var treeModel: null
    property var entries: [{"id": "", "folderName": "资源库", "originName": "资源库"}]
    readonly property var tabs: Lib.shownTabs(entries)
    readonly property var config: G.root ? G.root.config : null
    readonly property int lastDomainType: entries.length > 0 ? Number(entries[entries.length - 1].domainType) : 0
    readonly property bool showBack: (lastDomainType === 0 || lastDomainType === 3) ? entries.length > 1
                                                                                    : entries.length > 2
    signal pathTabClick(var entry)

    height: 16

    function stored(list) {
        var copy = [];
        for (var i = 0; i < list.length; ++i) {
            var e = {};
            for (var k in list[i])
                e[k] = list[i][k];
            if (e.originName !== undefined && e.originName !== null && e.originName !== "")
                e.folderName = e.originName;
            copy.push(e);
        }
        return copy;
    }
    function apply(list) {
        entries = stored(list);
        if (isAssetLib) {
            G.currentFolderPathJsonForAssetLib = entries;
            G.currentPathNavFolderIdForAssetLib = entries[entries.length - 1].id;
            G.selectedTreeModelJsonDataForAssetLib = Util.generateSelectedTreeModelJsonData(entries);
        } else {
            G.currentFolderPathJson = entries;
            G.currentPathNavFolderId = entries[entries.length - 1].id;
            G.selectedTreeModelJsonData = Util.generateSelectedTreeModelJsonData(entries);
        }
        var session = typeof BaseSlotsClass !== "undefined" ? BaseSlotsClass : null;
        if (session && typeof session.recordCurrentNavPath === "function")
            session.recordCurrentNavPath(Lib.navPathText(entries));
    }
    function refreshFolderPath(folderPathJson) {
        var list = typeof folderPathJson === "string" ? JSON.parse(folderPathJson) : folderPathJson;
        if (!list || list.length === undefined || list.length === 0) {
            console.warn("PathNav: an empty folder path was ignored");
            return;
        }
        var copy = [];
        for (var i = 0; i < list.length; ++i)
            copy.push(list[i]);
        apply(copy);
    }
    function appendFolderPath(folderTab) {
        var tab = typeof folderTab === "string" ? JSON.parse(folderTab) : folderTab;
        if (!tab)
            return;
        if (entries.length > 0 && String(entries[entries.length - 1].id) === String(tab.id))
            return;
        apply(entries.concat([tab]));
    }

    function clickTab(index) {
        var entry = entries[index];
        if (!entry || !Lib.tabClickable(entry))
            return;
        var selected = Util.generateSelectedTreeModelJsonData(entries.slice(0, index + 1));
        if (isAssetLib) {
            G.currentPathNavFolderIdForAssetLib = entry.id;
            G.selectedTreeModelJsonDataForAssetLib = selected;
        } else {
            G.currentPathNavFolderId = entry.id;
            G.selectedTreeModelJsonData = selected;
        }
        if (toolBar && typeof toolBar.resetSearchFilterStatus === "function")
            toolBar.resetSearchFilterStatus();
        var t = Number(entry.domainType);
        if (t === 14 || t === 15 || t === 17) {
            if (treeModel)
                treeModel.onTreeViewItemClick(String(entry.folderId !== undefined ? entry.folderId : entry.id));
            else
                console.warn("PathNav: no tree model to open", entry.id);
            return;
        }
        apply(entries.slice(0, index + 1));
        pathTabClick(entry);
    }

    Row {
        id: line
        height: parent.height
        spacing: 4
        Text {
            objectName: "backTab"
            visible: nav.showBack
            textFormat: Text.PlainText
            text: "返回上一级 |"
            font.pixelSize: 12
            color: backArea.containsMouse ? (nav.config ? nav.config.pathNavTabHoverColor : "#2D7FF0")
                                          : (nav.config ? nav.config.pathNavTabColor : "#333333")
            MouseArea {
                id: backArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: nav.clickTab(nav.entries.length - 2)
            }
        }
        Repeater {
            model: nav.tabs
            Row {
                spacing: 4
                Text {
                    visible: index > 0
                    textFormat: Text.PlainText
                    text: "/"
                    font.pixelSize: 12
                    color: nav.config ? nav.config.pathNavTabColor : "#333333"
                }
                Text {
                    objectName: "pathTab"
                    readonly property int entryIndex: modelData.index
                    readonly property bool clickable: Lib.tabClickable(nav.entries[modelData.index])
                    width: Math.min(implicitWidth, 160)
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: modelData.text !== undefined ? String(modelData.text) : ""
                    font.pixelSize: 12
                    color: index === nav.tabs.length - 1 || tabArea.containsMouse && clickable
                           ? (nav.config ? nav.config.pathNavTabHoverColor : "#2D7FF0")
                           : (nav.config ? nav.config.pathNavTabColor : "#333333")
                    MouseArea {
                        id: tabArea
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: parent.clickable
                        onClicked: nav.clickTab(modelData.index)
                    }
                }
            }
        }
    }
}
