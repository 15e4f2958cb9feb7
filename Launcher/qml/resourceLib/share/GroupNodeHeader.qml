// The captions of the group list.
PrincipalHeader {
    captions: ["名称", "代码"]
    widths: [200, 200]
}
