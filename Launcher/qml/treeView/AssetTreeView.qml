import QtQuick 2.15

// The asset library's folder tree: the same view over the asset library's
// model, with an empty band where the production tree shows its space line.
LibraryTreeView {
    treeModelObject: typeof AssetTreeModel !== "undefined" ? AssetTreeModel : null
    production: false
    homeFolderId: "LIBRARY_PUBLIC_DOMAIN_"
    homeDomainType: 0
    spaceRows: ["LIBRARY_PUBLIC_DOMAIN_"]
    toolBarName: "panToolsBarCombIdForAssetLib"
    currentIndexFolderId: "LIBRARY_PUBLIC_DOMAIN_"
}
