// The users tab of the user selection.
PrincipalPanel {
    kind: "user"
    listFunction: "getUserList"
    dataName: "userData"
    tabIndex: 1
    hint: "搜索用户名"
    headerComponent: UserNodeHeader {}
    rowComponent: UserItemNode {}
}
