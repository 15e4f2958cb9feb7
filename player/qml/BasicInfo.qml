import QtQuick
import "component"
import "js/util.js" as Util

// Basic information of a video: type, quality, size, format, creation time,
// length and the description.
BasicInfoPanel {
    id: root

    readonly property var hdFlagTexts: ({ 0: "标清", 1: "高清", 2: "4K", 3: "8K" })

    // "标清" for anything but the numbers 0 to 3.
    function hdFlagType() {
        const info = mainAppid ? mainAppid.mResInfo : null
        const flag = info ? info.hdFlag : undefined
        return typeof flag === "number" && hdFlagTexts[flag] !== undefined ? hdFlagTexts[flag] : "标清"
    }

    rows: [
        { label: "资源类型:", value: detailText("ccid"), rightLabel: "画质:", rightValue: hdFlagType() },
        { label: "资源大小:", value: Util.formatFileSize(mainAppid && mainAppid.mResInfo ? mainAppid.mResInfo.usedSpace : undefined),
          rightLabel: "文件格式:", rightValue: attribute("文件格式") },
        { label: "创建时间:", value: detailText("created"), rightLabel: "时间长度:", rightValue: detailText("timeCode") }
    ]
}
