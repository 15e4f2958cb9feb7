.pragma library

// Formatting and mapping helpers shared by the player's documents, which
// import this file as Util. No state is kept between calls.

// Fixed whatever the theme: the border of the audio description in edit mode.
var inputBorderColor = "#CDCDCD"

// A byte count as a short text: 512B, 1.50K, 2.00M ... with two rounded
// decimals from K on; "0k" for no size at all.
function formatFileSize(size) {
    if (size === undefined || size === null || size === "")
        return "0k"
    var n = Number(size)
    if (isNaN(n) || n === 0)
        return "0k"
    var k = 1024
    if (n < k)
        return n + "B"
    if (n < k * k)
        return (n / k).toFixed(2) + "K"
    if (n < k * k * k)
        return (n / (k * k)).toFixed(2) + "M"
    if (n < k * k * k * k)
        return (n / (k * k * k)).toFixed(2) + "G"
    return (n / (k * k * k * k)).toFixed(2) + "T"
}

var ocrTypeWords = {
    "titles": "标题",
    "subtitles": "内容",
    "tv_logos": "频道",
    "logos": "角标",
    "introduce": "人物介绍",
    "banner": "条幅"
}

// The display word of an on-screen-text type; any other value unchanged.
function formateOcrType(val) {
    return Object.prototype.hasOwnProperty.call(ocrTypeWords, val) ? ocrTypeWords[val] : val
}

// Face group codes are numbers; a code given as text counts as unknown.
var faceStatusWords = [[0, "重要"], [1, "敏感"], [2, "普通"], [-1, "未知"]]

// The entry of the face-status combo box: 0, 1, 2 for the known groups,
// 3 for "未知" and for anything else.
function getComboBoxIndexByGroupType(groupType) {
    for (var i = 0; i < 3; ++i) {
        if (faceStatusWords[i][0] === groupType)
            return i
    }
    return 3
}

// The status word of a face's groupType; an empty text for an unknown code.
function transeFaceStatus(faceInfo) {
    var groupType = faceInfo ? faceInfo.groupType : undefined
    for (var i = 0; i < faceStatusWords.length; ++i) {
        if (faceStatusWords[i][0] === groupType)
            return faceStatusWords[i][1]
    }
    return ""
}

// Sets faceInfo.groupType from a status word, in place; any other word is -1.
function updateFaceStatus(text, faceInfo) {
    var groupType = -1
    for (var i = 0; i < faceStatusWords.length; ++i) {
        if (faceStatusWords[i][1] === text)
            groupType = faceStatusWords[i][0]
    }
    faceInfo.groupType = groupType
}

// hours 0..23 (one or two digits), minutes and seconds 00..59, frames 00..99.
function isValidTimeCodeStr(time) {
    return typeof time === "string" && /^([01]?[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]:[0-9][0-9]$/.test(time)
}
