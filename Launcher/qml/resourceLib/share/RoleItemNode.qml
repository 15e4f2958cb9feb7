// One row of the role list.
PrincipalRow {
    columns: ["name", "description"]
    widths: [160, 240]
}
