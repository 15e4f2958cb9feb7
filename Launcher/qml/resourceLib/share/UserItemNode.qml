// One row of the user list.
PrincipalRow {
    columns: ["name", "id", "workNo"]
    widths: [140, 140, 120]
}
