import QtQuick
import "component"
import "js/util.js" as Util

// Basic information of an audio resource: type, size, format, length,
// creation time and the description, edited within a grey border.
BasicInfoPanel {
    rows: [
        { label: "资源类型:", value: detailText("ccid"), rightLabel: "资源大小:",
          rightValue: Util.formatFileSize(mainAppid && mainAppid.mResInfo ? mainAppid.mResInfo.usedSpace : undefined) },
        { label: "文件格式:", value: attribute("音频编码格式"), rightLabel: "时间长度:", rightValue: detailText("timeCode") },
        { label: "创建时间:", value: detailText("created") }
    ]
    editBorderColor: Util.inputBorderColor
}
