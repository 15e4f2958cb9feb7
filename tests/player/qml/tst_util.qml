import QtQuick
import QtTest
import "qrc:/qml/js/util.js" as Util

TestCase {
    name: "Util"

    function test_formatFileSize_data() {
        const k = 1024
        return [
            {tag: "absent", size: undefined, text: "0k"},
            {tag: "null", size: null, text: "0k"},
            {tag: "0", size: 0, text: "0k"},
            {tag: "empty", size: "", text: "0k"},
            {tag: "not a number", size: "abc", text: "0k"},
            {tag: "512", size: 512, text: "512B"},
            {tag: "1023", size: 1023, text: "1023B"},
            {tag: "1024", size: k, text: "1.00K"},
            {tag: "1536", size: 1536, text: "1.50K"},
            {tag: "rounds up to the next unit's size", size: k * k - 1, text: "1024.00K"},
            {tag: "K2", size: k * k, text: "1.00M"},
            {tag: "K3", size: k * k * k, text: "1.00G"},
            {tag: "K4", size: k * k * k * k, text: "1.00T"},
            {tag: "K5", size: k * k * k * k * k, text: "1024.00T"},
            {tag: "digits as text", size: "2048", text: "2.00K"}
        ]
    }
    function test_formatFileSize(data) {
        compare(Util.formatFileSize(data.size), data.text)
    }

    function test_formateOcrType_data() {
        return [
            {tag: "titles", val: "titles", text: "标题"},
            {tag: "subtitles", val: "subtitles", text: "内容"},
            {tag: "tv_logos", val: "tv_logos", text: "频道"},
            {tag: "logos", val: "logos", text: "角标"},
            {tag: "introduce", val: "introduce", text: "人物介绍"},
            {tag: "banner", val: "banner", text: "条幅"},
            {tag: "other word", val: "weather", text: "weather"},
            {tag: "inherited name", val: "toString", text: "toString"},
            {tag: "empty", val: "", text: ""}
        ]
    }
    function test_formateOcrType(data) {
        compare(Util.formateOcrType(data.val), data.text)
    }

    function test_faceStatus_data() {
        return [
            {tag: "important", groupType: 0, word: "重要", index: 0},
            {tag: "sensitive", groupType: 1, word: "敏感", index: 1},
            {tag: "ordinary", groupType: 2, word: "普通", index: 2},
            {tag: "unknown", groupType: -1, word: "未知", index: 3},
            {tag: "other number", groupType: 3, word: "", index: 3},
            {tag: "number as text", groupType: "0", word: "", index: 3},
            {tag: "missing", groupType: undefined, word: "", index: 3}
        ]
    }
    function test_faceStatus(data) {
        compare(Util.transeFaceStatus({groupType: data.groupType}), data.word)
        compare(Util.getComboBoxIndexByGroupType(data.groupType), data.index)
    }

    function test_updateFaceStatus_data() {
        return [
            {tag: "重要", word: "重要", groupType: 0},
            {tag: "敏感", word: "敏感", groupType: 1},
            {tag: "普通", word: "普通", groupType: 2},
            {tag: "未知", word: "未知", groupType: -1},
            {tag: "other", word: "重要人物", groupType: -1}
        ]
    }
    function test_updateFaceStatus(data) {
        const face = {id: "f1", groupType: 2}
        Util.updateFaceStatus(data.word, face)
        compare(face.groupType, data.groupType)
        compare(face.id, "f1")
    }

    function test_isValidTimeCodeStr_data() {
        return [
            {tag: "zero", time: "00:00:00:00", valid: true},
            {tag: "one-digit hour", time: "9:59:59:24", valid: true},
            {tag: "last of the day", time: "23:59:59:99", valid: true},
            {tag: "hour 24", time: "24:00:00:00", valid: false},
            {tag: "three-digit hour", time: "100:00:00:00", valid: false},
            {tag: "minute 60", time: "00:60:00:00", valid: false},
            {tag: "second 60", time: "00:00:60:00", valid: false},
            {tag: "one-digit frame", time: "00:00:00:5", valid: false},
            {tag: "three-digit frame", time: "00:00:00:100", valid: false},
            {tag: "leading blank", time: " 00:00:00:00", valid: false},
            {tag: "empty", time: "", valid: false},
            {tag: "absent", time: undefined, valid: false}
        ]
    }
    function test_isValidTimeCodeStr(data) {
        compare(Util.isValidTimeCodeStr(data.time), data.valid)
    }

    function test_inputBorderColor() {
        compare(Util.inputBorderColor, "#CDCDCD")
    }
}
