// The captions of the user list.
PrincipalHeader {
    captions: ["名称", "用户ID", "工号"]
    widths: [140, 140, 120]
}
