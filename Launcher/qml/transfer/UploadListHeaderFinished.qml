import QtQuick 2.15

// Column header of the finished upload lists.
ColumnHeader {
    titles: ["名称", "文件大小", "创建时间", "完成时间"]
    splits: [0.46, 0.6, 0.8]
}
