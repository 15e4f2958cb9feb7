import QtQuick 2.15
import "../js/global.js" as G

// The "任务" tab: the left panel of transfer lists, the header bar of the
// list on show, and one right panel per list with one empty-state view for
// all of them. The layout calls active(content) when the tab opens.
Item {
    id: transfer
    property var config: G.root ? G.root.config : null
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0
    property alias leftPanel: left
    property alias headerBar: bar
    property alias downloadRunningPanel: downRunningPanel
    property alias downloadFinishedPanel: downFinishedPanel
    // The upload lists: the client's own (source '') and the exchange with
    // the local ingest tool (source 'Import').
    property alias uploadRunningPanel: upRunningPanel
    property alias uploadFinishedPanel: upFinishedPanel
    property alias exchangeRunningPanel: exRunningPanel
    property alias exchangeFinishedPanel: exFinishedPanel
    signal active(var tabContent)

    onActive: {
        followLibraryToolBar();
        left.activate(tabContent);
    }

    // The library tool bar's clear-all unticks the rows of every transfer
    // list too. The bar registers itself when the library page is made,
    // which may come after this page: it is looked up once the shell is
    // built and again whenever the page opens.
    function followLibraryToolBar() {
        if (G.panToolsBarCombId && toolBarLink.target !== G.panToolsBarCombId)
            toolBarLink.target = G.panToolsBarCombId;
    }

    function clearAllChecked() {
        for (var i = 0; i < left.entries.length; ++i) {
            var panel = left.entries[i].panel;
            if (panel)
                panel.clearChecked();
        }
    }

    Connections {
        id: toolBarLink
        target: null
        ignoreUnknownSignals: true
        function onClearAllChecked() { transfer.clearAllChecked(); }
    }

    // At start the running uploads are the current list; the engines learn
    // which list is on show when the tab opens.
    Component.onCompleted: {
        G.transRightRunningPanelId = upRunningPanel;
        G.leftPanelItemUploadingId = left.upRunningEntry;
        left.upRunningEntry.checked = true;
        bar.currentEntry = left.upRunningEntry;
        showCurrent();
        Qt.callLater(followLibraryToolBar);
    }

    // The current panel, or the empty state when there is none.
    function showCurrent() {
        var panel = bar.currentPanel;
        if (panel)
            panel.visible = true;
        emptyView.visible = !panel;
    }

    // A panel's reload: an empty list shows the empty state instead of the
    // panel, while that panel is the current one.
    function showList(panel, empty) {
        if (!panel || panel !== bar.currentPanel)
            return;
        panel.visible = !empty;
        emptyView.visible = empty;
    }

    Rectangle {
        anchors.fill: parent
        color: transfer.config ? transfer.config.backgroundColor : "#F7F7F7"
    }

    TransLeftPanel {
        id: left
        objectName: "transLeftPanel"
        width: 180
        height: parent.height
        Component.onCompleted: {
            upRunningEntry.panel = upRunningPanel;
            upFinishedEntry.panel = upFinishedPanel;
            downRunningEntry.panel = downRunningPanel;
            downFinishedEntry.panel = downFinishedPanel;
            exRunningEntry.panel = exRunningPanel;
            exFinishedEntry.panel = exFinishedPanel;
        }
        onEntryClicked: bar.choose(entry)
    }

    Item {
        id: rightArea
        anchors.left: left.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        HeaderBar {
            id: bar
            objectName: "transferHeaderBar"
            width: parent.width
            shell: transfer
        }

        Item {
            id: panelArea
            anchors.top: bar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom

            TransRightRunningPanel {
                id: upRunningPanel
                objectName: "transRightRunningPanelObjectName"
                anchors.fill: parent
                visible: false
                shell: transfer
                source: ""
                onUpdateTaskCount: left.setSectionCounts("upload", runningCount, finishedCount)
            }
            TransRightFinishedPanel {
                id: upFinishedPanel
                objectName: "transRightFinishedPanel"
                anchors.fill: parent
                visible: false
                shell: transfer
                source: ""
                onUpdateTaskCount: left.upFinishedEntry.count = Number(count) || 0
            }
            TransRightRunningPanel {
                id: exRunningPanel
                objectName: "exchangeRunningPanel"
                anchors.fill: parent
                visible: false
                shell: transfer
                source: "Import"
                // Its counts reach the labels through the client's own
                // running panel (announceCounts), as the manager counts them.
            }
            TransRightFinishedPanel {
                id: exFinishedPanel
                objectName: "exchangeFinishedPanel"
                anchors.fill: parent
                visible: false
                shell: transfer
                source: "Import"
                onUpdateTaskCount: {
                    if (G.isWindowOs)
                        left.upFinishedEntry.count = Number(count) || 0;
                }
            }
            DownloadRightRunningPanel {
                id: downRunningPanel
                objectName: "transRightDownRunningPanelObjectName"
                anchors.fill: parent
                visible: false
                shell: transfer
                onUpdateTaskCount: left.setSectionCounts("download", running, finished)
            }
            DownloadRightFinishedPanel {
                id: downFinishedPanel
                objectName: "downloadRightFinishedPanel"
                anchors.fill: parent
                visible: false
                shell: transfer
                onUpdateTaskCount: left.downFinishedEntry.count = Number(count) || 0
            }

            Rectangle {
                id: emptyView
                objectName: "transferEmptyView"
                anchors.fill: parent
                visible: false
                color: transfer.config ? transfer.config.themeColor : "#FFFFFF"
                Column {
                    anchors.centerIn: parent
                    spacing: 12
                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 160
                        height: 120
                        source: transfer.currentTheme === 1 ? "../images/transfer/no-data-black.png"
                                                            : "../images/transfer/no-data-white.png"
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "暂无数据信息"
                        font.family: "微软雅黑"
                        font.pixelSize: 14
                        color: transfer.config ? transfer.config.grayNoticeColor : "#777777"
                    }
                }
            }
        }
    }
}
