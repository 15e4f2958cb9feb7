// The project space's target tree.
DomainTree {
    id: t
    property alias nodeGroupListInit: t.nodeList
    title: "项目"
    rootId: "_GROUP_DOMAIN_"
    rootType: 1
    rootLabel: "项目空间"
    listType: 1
    childType: 1
}
