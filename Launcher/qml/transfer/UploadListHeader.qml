import QtQuick 2.15

// Column header of the running transfer lists (uploads, and the running
// downloads, which borrow it).
ColumnHeader {
    titles: ["名称", "进度", "速度", "文件大小", "创建时间"]
    splits: [0.34, 0.58, 0.7, 0.82]
}
