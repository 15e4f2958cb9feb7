import QtQuick 2.15
import "../treeView"
import "../js/global.js" as G
import "../transfer"
import "../resourceLib"

// The tab host: the header and, under it, the three tab pages side by side;
// the row slides so that the active page fills the area.
Item {
    id: layout
    objectName: "launcherLayoutObjName"
    property var tabs: G.tabs
    property string activeTab: "生产库"
    property string tabContent: "resourceLib"
    readonly property var config: G.root ? G.root.config : null
    readonly property var pages: ({"生产库": productPage, "资产库": assetPage, "任务": taskPage})
    readonly property real gap: 0.2 * width

    function pageOf(tab) {
        return pages[tab];
    }

    function emitActive() {
        var page = pageOf(activeTab);
        if (page)
            page.active(tabContent);
    }

    function tabTo(tab) {
        if (tab === "download") {
            tabContent = "download";
            activeTab = "任务";
        } else if (tab === "transfer") {
            tabContent = "transfer";
            activeTab = "任务";
        } else if (tab === "import") {
            tabContent = "import";
            activeTab = "任务";
        } else {
            tabContent = "resourceLib";
            activeTab = "生产库";
        }
        emitActive();
    }

    onActiveTabChanged: emitActive()
    Component.onCompleted: emitActive()

    Connections {
        target: G.root
        ignoreUnknownSignals: true
        function onTabTo(tab) { layout.tabTo(tab); }
    }

    Header {
        id: header
        width: parent.width
        activeTab: layout.activeTab
        onActiveChange: layout.activeTab = tab
    }

    Item {
        id: pageArea
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true

        Row {
            id: pageRow
            objectName: "tabPageRow"
            height: parent.height
            spacing: layout.gap
            x: -(pageArea.width + layout.gap) * Math.max(0, layout.tabs.indexOf(layout.activeTab))

            Pan {
                id: productPage
                width: pageArea.width
                height: pageArea.height
                visible: G.showProductLib
            }
            AssetLib {
                id: assetPage
                width: pageArea.width
                height: pageArea.height
                visible: G.showAssertLib
            }
            Transfer {
                id: taskPage
                objectName: "taskPage"
                width: pageArea.width
                height: pageArea.height
            }
        }
    }
}
