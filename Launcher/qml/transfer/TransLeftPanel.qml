import QtQuick 2.15
import "../js/global.js" as G

// The transfer page's left panel: the running and finished lists of
// uploads, downloads and (Windows builds only) the exchange with other
// tools. The shell gives each entry its right panel.
Rectangle {
    id: left
    property var config: G.root ? G.root.config : null
    readonly property var entries: [upRunning, upFinished, downRunning, downFinished, exRunning, exFinished]
    property alias upRunningEntry: upRunning
    property alias upFinishedEntry: upFinished
    property alias downRunningEntry: downRunning
    property alias downFinishedEntry: downFinished
    property alias exRunningEntry: exRunning
    property alias exFinishedEntry: exFinished
    signal entryClicked(var entry)

    // What the session asked the page to show: 'download' the running
    // downloads, 'import' the running exchange, anything else the running
    // uploads.
    function activate(content) {
        if (content === "download")
            downRunning.clicked();
        else if (content === "import")
            exRunning.clicked();
        else
            upRunning.clicked();
    }

    // A running panel's counts: both labels of its section.
    function setSectionCounts(section, running, finished) {
        var pair = section === "download" ? [downRunning, downFinished] : [upRunning, upFinished];
        pair[0].count = Number(running) || 0;
        pair[1].count = Number(finished) || 0;
    }

    color: config ? config.themeColor : "#FFFFFF"

    Column {
        width: parent.width
        topPadding: 12

        SectionTitle { text: "我的上传"; config: left.config }
        LeftPanelItem { id: upRunning; objectName: "entryUploadRunning"; name: "正在上传"; running: true
                        onClicked: left.entryClicked(upRunning) }
        LeftPanelItem { id: upFinished; objectName: "entryUploadFinished"; name: "上传完成"
                        onClicked: left.entryClicked(upFinished) }
        SectionTitle { text: "我的下载"; config: left.config }
        LeftPanelItem { id: downRunning; objectName: "entryDownloadRunning"; name: "正在下载"; running: true
                        onClicked: left.entryClicked(downRunning) }
        LeftPanelItem { id: downFinished; objectName: "entryDownloadFinished"; name: "下载完成"
                        onClicked: left.entryClicked(downFinished) }
        // The exchange lists exist everywhere; their section is offered on
        // Windows only.
        Column {
            objectName: "exchangeSection"
            width: parent.width
            visible: G.isWindowOs
            SectionTitle { text: "与其他工具交互"; config: left.config }
            LeftPanelItem { id: exRunning; objectName: "entryExchangeRunning"; name: "正在传输"; running: true
                            onClicked: left.entryClicked(exRunning) }
            LeftPanelItem { id: exFinished; objectName: "entryExchangeFinished"; name: "传输完成"
                            onClicked: left.entryClicked(exFinished) }
        }
    }

    component SectionTitle: Text {
        textFormat: Text.PlainText
        x: 20
        height: 40
        verticalAlignment: Text.AlignVCenter
        font.family: "微软雅黑"
        font.pixelSize: 14
        font.bold: true
        // An inline component sees neither the page's ids nor its imports:
        // each use hands it the theme.
        property var config: null
        color: config ? config.itemTextTitleColor : "#222222"
    }
}
