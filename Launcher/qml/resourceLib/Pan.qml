import QtQuick 2.15
import "../treeView"

// The production library tab.
LibraryPage {
    objectName: "resourceLibPanObjName"
    isAssetLib: false
    pathNavName: "pathNavObjName"
    searchBoxName: "searchBoxObjectName"
    toolBarName: "panToolsBarCombObjectName"
    fileListName: "resoureLibFileListObjectName"
    treeComponent: Component { MyTreeView {} }
}
