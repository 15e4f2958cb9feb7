import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/js/global.js" as G
import "qrc:/qml/js/util.js" as Util
import "qrc:/qml/js/md5.js" as MD5
import "qrc:/qml/js/base64.js" as Base64

TestCase {
    name: "Scripts"

    function test_formatFileSize_data() {
        return [
            {tag: "zero", value: 0, expected: "0k"},
            {tag: "undefined", value: undefined, expected: "0k"},
            {tag: "not a number", value: "abc", expected: "0k"},
            {tag: "one byte", value: 1, expected: "1B"},
            {tag: "1023", value: 1023, expected: "1023B"},
            {tag: "1024", value: 1024, expected: "1.00K"},
            {tag: "1536", value: 1536, expected: "1.50K"},
            {tag: "just below 1M", value: 1024 * 1024 - 1, expected: "1024.00K"},
            {tag: "1M", value: 1024 * 1024, expected: "1.00M"},
            {tag: "2.5G", value: 2.5 * 1024 * 1024 * 1024, expected: "2.50G"},
            {tag: "1T", value: Math.pow(1024, 4), expected: "1.00T"},
            {tag: "3000T", value: 3000 * Math.pow(1024, 4), expected: "3000.00T"},
            {tag: "numeric text", value: "2048", expected: "2.00K"}
        ];
    }
    function test_formatFileSize(data) {
        compare(Util.formatFileSize(data.value), data.expected);
    }

    function test_percent_data() {
        return [
            {tag: "half", fn: "convertToPercent", value: 0.5, expected: "50%"},
            {tag: "rounds", fn: "convertToPercent", value: 0.1234, expected: "12%"},
            {tag: "rounds up", fn: "convertToPercent", value: 0.995, expected: "100%"},
            {tag: "zero", fn: "convertToPercent", value: 0, expected: "0%"},
            {tag: "download NaN", fn: "downloadProcessCompute", value: NaN, expected: "0%"},
            {tag: "download undefined", fn: "downloadProcessCompute", value: undefined, expected: "0%"},
            {tag: "download text", fn: "downloadProcessCompute", value: "x", expected: "0%"},
            {tag: "download 37.5", fn: "downloadProcessCompute", value: 37.5, expected: "37.5%"},
            {tag: "processNaN NaN", fn: "processNaN", value: NaN, expected: 0},
            {tag: "processNaN 100", fn: "processNaN", value: 100, expected: 100},
            {tag: "processNaN 130", fn: "processNaN", value: 130, expected: 100},
            {tag: "processNaN 42", fn: "processNaN", value: 42, expected: 42}
        ];
    }
    function test_percent(data) {
        compare(Util[data.fn](data.value), data.expected);
    }

    function test_strRealLength_data() {
        return [
            {tag: "mixed", value: "Ab 1中", expected: 46},
            {tag: "null", value: null, expected: 0},
            {tag: "undefined", value: undefined, expected: 0},
            {tag: "empty", value: "", expected: 0},
            {tag: "other symbols", value: "_-.", expected: 18},
            {tag: "CJK range ends", value: "\u4E00\u9FA5", expected: 26},
            {tag: "outside CJK range", value: "\u9FA6", expected: 6},
            {tag: "number", value: 12, expected: 12}
        ];
    }
    function test_strRealLength(data) {
        compare(Util.getStrRealLength(data.value), data.expected);
    }

    function test_treeValue_data() {
        return [
            {tag: "plain", value: "id1;名称", id: "id1", name: "名称"},
            {tag: "name with separator", value: "id1;a;b", id: "id1", name: "a;b"},
            {tag: "no separator", value: "id1", id: "id1", name: ""},
            {tag: "empty id", value: ";n", id: "", name: "n"}
        ];
    }
    function test_treeValue(data) {
        compare(Util.getTreeValueId(data.value), data.id);
        compare(Util.getTreeValueName(data.value), data.name);
    }

    function test_selectedTreeModelJsonData() {
        var path = [
            {id: "_PUBLIC_DOMAIN_", folderName: "公共空间", domainType: 0, canUpload: true},
            {id: "x", folderName: "x", domainType: 2, canUpload: true, domainId: "dx"},
            {id: "y", folderName: "y", domainId: "dy"}
        ];
        var r = Util.generateSelectedTreeModelJsonData(path);
        compare(r.folderId, "y");
        compare(r.folderName, "y");
        compare(r.domainId, "dy");
        compare(r.domainType, 2);
        compare(r.canUpload, false);
        compare(r.path, "\\公共空间\\x\\y");

        path[2].canUpload = true;
        path[2].domainType = 14;
        r = Util.generateSelectedTreeModelJsonData(path);
        compare(r.domainType, 14);
        compare(r.canUpload, true);

        r = Util.generateSelectedTreeModelJsonData([{id: "_PUBLIC_DOMAIN_", folderName: "公共空间", domainType: 0, canUpload: true}]);
        compare(r.domainType, 0);
        compare(r.path, "\\公共空间");
    }

    function test_breadcrumbs() {
        var saved = G.currentFolderPathJson;
        compare(Util.getNavCrumbsPathFolderIds(), ["_PUBLIC_DOMAIN_"]);
        G.currentFolderPathJson = [{id: "_PUBLIC_DOMAIN_", folderName: "公共空间"}, {id: "a", folderName: "甲"}];
        compare(Util.getNavCrumbsPathFolderIds(), ["_PUBLIC_DOMAIN_", "a"]);
        compare(Util.getNavFolderCrumbsPath(false), "公共空间\\甲");
        compare(Util.getNavFolderCrumbsPath(true), "公共空间");
        compare(Util.getCurrentFolderIdFromNavPathModel(G.currentFolderPathJson), "a");
        G.currentFolderPathJson = saved;
    }

    ListModel { id: navModel }
    function test_currentFolderIdFromListModel() {
        navModel.append({"id": "root", "folderName": "r"});
        navModel.append({"id": "leaf", "folderName": "l"});
        compare(Util.getCurrentFolderIdFromNavPathModel(navModel), "leaf");
    }

    function test_findNodeById() {
        var tree = [{id: "a", children: [{id: "b", children: [{id: "c"}]}]}, {id: "d"}];
        compare(Util.findNodeById(tree, "c").id, "c");
        compare(Util.findNodeById(tree, "d").id, "d");
        compare(Util.findNodeById(tree, "zz"), null);
        compare(Util.findNodeById(null, "a"), null);
    }

    function test_uuid() {
        var a = Util.uuid();
        verify(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/.test(a), a);
        verify(a !== Util.uuid());
    }

    function test_tips() {
        compare(Util.generateUploadTipsInfo({resourceName: "a.mp4", path: "\\公共空间"}),
                "名称:a.mp4\n上传位置:\\公共空间");
        var res = {name: "n", type: 0, size: 1536, createdTime: "t", source: "s", catalogClass: "c", creatorName: "u"};
        compare(Util.generateTipsInfo(res), "名称:n\n资源大小:1.50K\n创建时间:t\n内容来源:s\n编目类:c\n创建人:u");
        res.type = 7;
        compare(Util.generateTipsInfo(res), "名称:n\n创建时间:t\n内容来源:s\n编目类:c\n创建人:u");
    }

    function test_characterLength() {
        compare(Util.getCharacterLength(12345), 5);
        compare(Util.getCharacterLength("中文"), 2);
    }

    function test_desktopWidgetNotYetShown() {
        compare(Util.desktopWidgetInVisible(), false);
        Util.hideDesktopWidget();
        compare(Util.desktopWidgetInVisible(), false);
    }

    // RFC 1321, appendix A.5, plus UTF-8 input and a multi-block message.
    function test_md5_data() {
        return [
            {tag: "empty", input: "", expected: "d41d8cd98f00b204e9800998ecf8427e"},
            {tag: "a", input: "a", expected: "0cc175b9c0f1b6a831c399e269772661"},
            {tag: "abc", input: "abc", expected: "900150983cd24fb0d6963f7d28e17f72"},
            {tag: "message digest", input: "message digest", expected: "f96b697d7cb7938d525a2f31aaf161d0"},
            {tag: "alphabet", input: "abcdefghijklmnopqrstuvwxyz", expected: "c3fcd3d76192e4007dfb496cca67e13b"},
            {tag: "alphanumeric", input: "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
             expected: "d174ab98d277d9f5a5611c2c9f419d9f"},
            {tag: "digits x8", input: "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
             expected: "57edf4a22be3c955ac49da2e2107b67a"},
            {tag: "55 bytes", input: "0123456789012345678901234567890123456789012345678901234",
             expected: "6e7a4fc92eb1c3f6e652425bcc8d44b5"},
            {tag: "56 bytes", input: "01234567890123456789012345678901234567890123456789012345",
             expected: "8af270b2847610e742b0791b53648c09"},
            {tag: "utf-8", input: "中文", expected: "a7bac2239fcdcb3a067903d8077c4a07"}
        ];
    }
    function test_md5(data) {
        compare(MD5.hex_md5(data.input), data.expected);
    }

    // RFC 4648, section 10, plus UTF-8 input.
    function test_base64_data() {
        return [
            {tag: "empty", input: "", expected: ""},
            {tag: "f", input: "f", expected: "Zg=="},
            {tag: "fo", input: "fo", expected: "Zm8="},
            {tag: "foo", input: "foo", expected: "Zm9v"},
            {tag: "foob", input: "foob", expected: "Zm9vYg=="},
            {tag: "fooba", input: "fooba", expected: "Zm9vYmE="},
            {tag: "foobar", input: "foobar", expected: "Zm9vYmFy"},
            {tag: "basic pair", input: "1:234567", expected: "MToyMzQ1Njc="},
            {tag: "high bits", input: "\u00ff\u00fe", expected: "w7/Dvg=="},
            {tag: "utf-8", input: "中文", expected: "5Lit5paH"}
        ];
    }
    function test_base64(data) {
        compare(Base64.base64encode(data.input), data.expected);
    }
}
