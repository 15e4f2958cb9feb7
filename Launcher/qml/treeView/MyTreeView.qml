import QtQuick 2.15
import "../js/util.js" as Util

// The production library's folder tree, the left panel of the resource
// library page, with the used space of the clicked space or folder under it.
LibraryTreeView {
    id: myTreeView
    treeModelObject: typeof QTreeModel !== "undefined" ? QTreeModel : null
    production: true
    homeFolderId: "_GLOBAL_DOMAIN_"
    homeDomainType: 3
    spaceRows: ["_GLOBAL_DOMAIN_", "_PERSON_DOMAIN_", "_PUBLIC_DOMAIN_", "_GROUP_DOMAIN_"]
    toolBarName: "panToolsBarCombId"
    currentIndexFolderId: "_PUBLIC_DOMAIN_"

    // "isRootDomain" of the last clicked row: a space shows used/total.
    property bool isRootDomain: false
    property alias spaceText: spaceLine.text

    function showFolderSpace(used, total) {
        console.log("TreeView onFolderSpaceSig used:", used, " total:", total);
        if (used === -1)
            spaceLine.text = "";
        else if (isRootDomain)
            spaceLine.text = "空间使用占比" + Util.formatFileSize(used) + "/" + Util.formatFileSize(total);
        else
            spaceLine.text = "目录已使用空间" + Util.formatFileSize(used);
    }

    Connections {
        target: myTreeView.treeModelObject
        ignoreUnknownSignals: true
        function onFolderSpaceSig(used, total) { myTreeView.showFolderSpace(used, total); }
    }

    Text {
        id: spaceLine
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        height: myTreeView.footerHeight
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        font.family: "微软雅黑"
        font.pixelSize: 12
        font.bold: true
        color: myTreeView.config ? myTreeView.config.themeTextColor : "#333333"
    }
}
