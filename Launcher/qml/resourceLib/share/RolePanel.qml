// The roles tab of the user selection.
PrincipalPanel {
    kind: "role"
    listFunction: "getRoleList"
    dataName: "roleData"
    tabIndex: 0
    hint: "搜索角色名"
    headerComponent: RoleNodeHeader {}
    rowComponent: RoleItemNode {}
}
