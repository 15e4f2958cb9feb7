// The captions of the role list.
PrincipalHeader {
    captions: ["名称", "描述"]
    widths: [160, 240]
}
