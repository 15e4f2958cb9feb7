import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/js/util.js" as Util

// The import list of the import dialog: grouping of separately stored audio
// and text files with their video, file types and class labels, the first
// item checked, the ids of a new item.
TestCase {
    name: "ImportList"

    readonly property var uuidForm: /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/

    function init() { Util.clearUploadImportFileList(); }
    function cleanup() { Util.clearUploadImportFileList(); }

    function names(items) { return items.map(function (i) { return i.fileName; }); }

    // Each case: paths added (each array one addition), then the list shown,
    // the count of a submission, and a check of the details.
    function test_grouping_data() {
        return [
            {tag: "video with two audio tracks and its text file",
             adds: [["/m/clipV0.mp4", "/m/clipA1.wav", "/m/clipA2.wav", "/m/clip.txt"]],
             shown: ["clipV0.mp4"], count: 2,
             check: function (list) {
                 var v = list[0];
                 compare(v.resourceName, "clip");
                 compare(v.metadata["正题名"], "clip");
                 verify(v.isVASeparate);
                 compare(names(v.children), ["clipA1.wav", "clipA2.wav"]);
                 for (var i = 0; i < 2; ++i) {
                     var a = v.children[i];
                     compare(a.type, 1);
                     compare(a.parentid, v.id);
                     compare(a.resourceId, v.resourceId);
                     compare(a.resourceName, "clip");
                     verify(a.isVASeparate);
                 }
                 var all = Util.uploadImportFileList;
                 compare(names(all), ["clipV0.mp4", "clip.txt"]);
                 compare(all[1].type, 100);
                 compare(all[1].parentid, v.id);
                 verify(all[1].isVASeparate);
             }},
            {tag: "audio without its video", adds: [["/m/clipA1.wav"]], shown: ["clipA1.wav"], count: 1,
             check: function (list) {
                 compare(list[0].type, 1);
                 compare(list[0].parentid, "");
                 verify(!list[0].isVASeparate);
             }},
            {tag: "text without a video", adds: [["/m/A.txt"]], shown: ["A.txt"], count: 1,
             check: function (list) { compare(list[0].type, 4); compare(list[0].parentid, ""); }},
            {tag: "text beside a plain video", adds: [["/m/A.txt", "/m/B.mov", "/m/A.mov"]],
             shown: ["B.mov", "A.mov"], count: 3,
             check: function (list) {
                 compare(names(Util.uploadImportFileList), ["B.mov", "A.mov", "A.txt"]);
                 compare(Util.uploadImportFileList[2].parentid, list[1].id);
                 compare(Util.uploadImportFileList[2].type, 100);
                 verify(list[1].isVASeparate);
                 verify(!list[0].isVASeparate);
             }},
            {tag: "a name ending in a1 beside its separated video",
             adds: [["/m/cameraV0.mp4", "/m/camera1.mp4"]], shown: ["cameraV0.mp4"], count: 1,
             check: function (list) {
                 compare(list[0].children.length, 1);
                 compare(list[0].children[0].fileName, "camera1.mp4");
                 compare(list[0].children[0].type, 1);
                 compare(list[0].children[0].resourceName, "camera");
             }},
            {tag: "a name ending in a1 beside another video",
             adds: [["/m/clipV0.mp4", "/m/camera1.mp4"]], shown: ["clipV0.mp4", "camera1.mp4"], count: 2,
             check: function (list) {
                 compare(list[0].children.length, 0);
                 compare(list[1].type, 0);
                 compare(list[1].resourceName, "camera1");
             }},
            {tag: "file types and class labels",
             adds: [["/m/x.JPG", "/m/y.mp4?v=1", "/m/z.epub", "/m/w.zip", "/m/noext"]],
             shown: ["x.JPG", "y.mp4?v=1", "z.epub", "w.zip", "noext"], count: 5,
             check: function (list) {
                 compare(list.map(function (i) { return i.typeName; }), ["图片", "视音频", "文档", "其他", "其他"]);
                 compare(list.map(function (i) { return i.type; }), [3, 0, 4, 100, 100]);
                 compare(list.map(function (i) { return i.ccid; }), ["图片", "视音频", "文档", "其他", "其他"]);
                 compare(list.map(function (i) { return i.extension; }), [".JPG", ".mp4?v=1", ".epub", ".zip", ""]);
                 compare(list[4].resourceName, "");
             }},
            {tag: "tracks of a longer name go to their own video",
             adds: [["/m/clip1V0.mp4", "/m/clip12V0.mp4", "/m/clip12A1.wav", "/m/clip1A1.wav"]],
             shown: ["clip1V0.mp4", "clip12V0.mp4"], count: 2,
             check: function (list) {
                 compare(names(list[0].children), ["clip1A1.wav"]);
                 compare(names(list[1].children), ["clip12A1.wav"]);
                 compare(list[1].children[0].resourceName, "clip12");
             }},
            {tag: "audio children in locale order",
             adds: [["/m/clipV0.mp4", "/m/clipA2.wav", "/m/clipA10.wav"]], shown: ["clipV0.mp4"], count: 1,
             check: function (list) {
                 compare(names(list[0].children), ["clipA10.wav", "clipA2.wav"]);
             }},
            {tag: "audio of a later addition joins a video already listed",
             adds: [["/m/a.png", "/m/newsV1.mxf"], ["/m/newsA0.wav", "/m/b.png"]],
             shown: ["a.png", "newsV1.mxf", "b.png"], count: 3,
             check: function (list) {
                 compare(names(list[1].children), ["newsA0.wav"]);
                 verify(list[0].checked);
                 verify(!list[1].checked && !list[2].checked);
             }}
        ];
    }

    function test_grouping(data) {
        for (var i = 0; i < data.adds.length; ++i)
            Util.addUploadImportFileArray(data.adds[i], "");
        var list = Util.getUploadImportFileList();
        compare(names(list), data.shown);
        compare(Util.getUploadImortTaskCount(), data.count);
        verify(list[0].checked);
        data.check(list);
    }

    // Every item and child of any addition: new ids in 8-4-4-4-12 form, the
    // first item checked, the rest not.
    function test_newItems() {
        Util.addUploadImportFile(["/m/aV0.mp4", "/m/aA1.wav", "/m/a.txt", "/m/b.png"]);
        var all = Util.uploadImportFileList.concat(Util.uploadImportFileList[0].children);
        compare(all.length, 4);
        var seen = {};
        for (var i = 0; i < all.length; ++i) {
            var it = all[i];
            verify(uuidForm.test(it.id), it.id);
            verify(uuidForm.test(it.resourceId), it.resourceId);
            verify(uuidForm.test(it.batchid), it.batchid);
            verify(!seen[it.id]);
            seen[it.id] = true;
            compare(it.checked, i === 0);
            compare(it.disable, false);
            compare(it.metadata["描述"], "");
        }
        compare(Util.uploadImportFileList[0].filePath, "/m/aV0.mp4");
    }

    // Removal takes the grouped text file with its video; pop empties.
    function test_removeAndPop() {
        Util.addUploadImportFile(["/m/clipV0.mp4", "/m/clip.txt", "/m/other.png"]);
        var removed = Util.removeCheckedUploadImportFiles();
        compare(removed.length, 2);
        compare(names(Util.uploadImportFileList), ["other.png"]);
        var items = Util.popCheckedUploadImportFileList();
        compare(items.length, 1);
        compare(Util.getUploadImortTaskCount(), 0);
    }
}
