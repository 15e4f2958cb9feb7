// The public space's target tree.
DomainTree {
    id: t
    property alias nodePubListInit: t.nodeList
    title: "公共"
    rootId: "_PUBLIC_DOMAIN_"
    rootType: 0
    rootLabel: "公共根目录"
    listType: 0
    childTypeFromNode: true
}
