// The personal space's target tree.
DomainTree {
    id: t
    property alias nodeListForPerson: t.nodeList
    title: "个人"
    rootId: "_PERSON_DOMAIN_"
    rootType: 2
    rootLabel: "个人根目录"
    listType: 2
    childTypeFromNode: true
}
