// The asset library's target tree.
DomainTree {
    id: t
    property alias nodeAssertListInit: t.nodeList
    title: "资产"
    rootId: "LIBRARY_PUBLIC_DOMAIN_"
    rootType: 0
    rootLabel: "公共空间"
    rootSearchLabel: "资产根目录"
    listType: 0
    childType: 0
}
