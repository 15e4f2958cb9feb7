import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/js/util.js" as Util

// The import list with many files at once: audio tracks of several videos
// given out of order, tracks without a video, a later addition to a video
// that has tracks already; and file types of names the type table meets
// only at its edges.
TestCase {
    name: "ImportListOrder"

    function init() { Util.clearUploadImportFileList(); }
    function cleanup() { Util.clearUploadImportFileList(); }

    function names(items) { return items.map(function (i) { return i.fileName; }); }

    function test_tracks_data() {
        return [
            {tag: "two videos, tracks and strays shuffled",
             adds: [["/m/bV0.mp4", "/m/aV0.mp4", "/m/zA1.wav", "/m/bA2.wav", "/m/aA2.wav", "/m/yA1.wav",
                     "/m/bA1.wav", "/m/aA10.wav"]],
             shown: ["bV0.mp4", "aV0.mp4", "yA1.wav", "zA1.wav"],
             children: {"bV0.mp4": ["bA1.wav", "bA2.wav"], "aV0.mp4": ["aA10.wav", "aA2.wav"]}},
            {tag: "a later addition appends its own tracks in order",
             adds: [["/m/aV0.mp4", "/m/aA3.wav"], ["/m/aA2.wav", "/m/aA1.wav"]],
             shown: ["aV0.mp4"],
             children: {"aV0.mp4": ["aA3.wav", "aA1.wav", "aA2.wav"]}}
        ];
    }

    function test_tracks(data) {
        for (var i = 0; i < data.adds.length; ++i)
            Util.addUploadImportFileArray(data.adds[i], "");
        var list = Util.getUploadImportFileList();
        compare(names(list), data.shown);
        for (var j = 0; j < list.length; ++j) {
            var kids = list[j].children || [];
            compare(names(kids), data.children[list[j].fileName] || [], list[j].fileName);
            for (var k = 0; k < kids.length; ++k)
                compare(kids[k].parentid, list[j].id);
        }
    }

    function test_types_data() {
        return [
            {tag: "last extension counts", name: "a.tar.gz", label: "其他"},
            {tag: "upper and mixed case", name: "a.Mp4", label: "视音频"},
            {tag: "an extension inside the name", name: "a.mp4.txt", label: "文档"},
            {tag: "a longer unknown extension", name: "a.mp4x", label: "其他"},
            {tag: "only an extension", name: ".PNG", label: "图片"},
            {tag: "query after the extension", name: "a.PNG?x=1", label: "图片"},
            {tag: "first row wins across a query", name: "a.jpg?x.mp4", label: "图片"},
            {tag: "dot at the end", name: "a.", label: "其他"}
        ];
    }

    function test_types(data) {
        compare(Util.importFileTypeLabel(data.name), data.label);
        compare(Util.newUploadImportFile("/m/" + data.name).typeName, data.label);
    }
}
