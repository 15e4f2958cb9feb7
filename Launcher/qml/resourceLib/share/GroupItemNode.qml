// One row of the group list.
PrincipalRow {
    columns: ["name", "code"]
    widths: [200, 200]
}
