import QtQuick
import "component"
import "js/util.js" as Util

// Basic information of a picture: creation time, resolution, size, source,
// creator, format and the description. A saved description is not
// reloaded: the area keeps the text as typed.
BasicInfoPanel {
    titleTop: 20
    descriptionHeight: 130
    descriptionLabelX: 50
    descriptionGap: 11
    scrollShrink: 10
    reloadAfterSave: false
    rows: [
        { label: "创建时间:", value: detailText("created"), rightLabel: "分辨率:",
          rightValue: detailText("width") + "*" + detailText("height") },
        { label: "资源大小:", value: Util.formatFileSize(mainAppid && mainAppid.mResInfo ? mainAppid.mResInfo.usedSpace : undefined),
          rightLabel: "内容来源:", rightValue: detailText("sourceName") },
        { label: "创建人:", labelX: 41, valueGap: 7, value: detailText("creatorName"), rightLabel: "文件格式:",
          rightValue: attribute("图片格式") }
    ]
}
