// The projects tab of the user selection.
PrincipalPanel {
    kind: "group"
    listFunction: "getGroupList"
    dataName: "groupData"
    tabIndex: 3
    hint: "搜索项目名"
    headerComponent: GroupNodeHeader {}
    rowComponent: GroupItemNode {}
}
