import QtQuick 2.15
import "../treeView"

// The asset library tab.
LibraryPage {
    objectName: "assetLibPanObjName"
    isAssetLib: true
    pathNavName: "assetLibPathNavObjName"
    searchBoxName: "assetLibSearchBoxObjectName"
    toolBarName: "assetPanToolsBarCombObjectName"
    fileListName: "assetLibFileListObjectName"
    treeComponent: Component { AssetTreeView {} }
}
