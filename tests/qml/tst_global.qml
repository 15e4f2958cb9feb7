import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/js/global.js" as G

TestCase {
    name: "GlobalState"

    function test_initialValues() {
        compare(G.currentTab, 2);
        compare(G.isWindowOs, false);
        compare(G.currentFolderPathJson[0].id, "_PUBLIC_DOMAIN_");
        compare(G.currentFolderPathJsonForAssetLib[0].id, "LIBRARY_PUBLIC_DOMAIN_");
        compare(G.selectedTreeModelJsonData.folderId, "_PUBLIC_DOMAIN_");
        compare(G.selectedTreeModelJsonDataForAssetLib.folderId, "LIBRARY_PUBLIC_DOMAIN_");
        compare(G.selectedTreeModelJsonDataForAssetLib.path, "公共空间");
        compare(G.roleData, {"list": [], "currentPage": 0, "totalNumber": 0});
        compare([G.UPLOAD_STATUS_DELETE, G.UPLOAD_STATUS_ERROR, G.UPLOAD_STATUS_STOP, G.UPLOAD_STATUS_PAUSE,
                 G.UPLOAD_STATUS_RUNNING, G.UPLOAD_STATUS_IMPORTING, G.UPLOAD_STATUS_SUCCESS], [0, 1, 2, 3, 4, 5, 6]);
        compare(G.fileTypeMap[7], "folder-type.png");
        compare(G.fileTypeBlackMap[100], "other-type-black.png");
    }

    // Local file choosers start in the home folder until a first choice,
    // then in the folder of the last chosen file or folder.
    function test_localChooserFolder() {
        var home = "file:///root";
        compare(G.localChooserFolder(home), home);
        G.rememberLocalFolder("http://example.org/clips/a.mp4");
        G.rememberLocalFolder("");
        compare(G.localChooserFolder(home), home, "only a local file names a folder");
        G.rememberLocalFolder("file:///media/card/DCIM/clip%201.mp4");
        compare(G.localChooserFolder(home), "file:///media/card/DCIM");
        G.rememberLocalFolder("file:///media/card/采访/");
        compare(G.localChooserFolder(home), "file:///media/card", "a chosen folder: the folder it lies in");
        G.lastLocalFolder = "";
    }

    function test_aclFilter_data() {
        return [
            {tag: "user", list: ["admin:admin,10,Editor"], users: ["admin"], roles: [], orgs: [], groups: []},
            {tag: "all four and unknown",
             list: ["u:U,10,r", "r:R,11,r", "o:O,12,r", "g:G,13,r", "x:X,99,r", "broken"],
             users: ["u"], roles: ["r"], orgs: ["o"], groups: ["g"]},
            {tag: "names holding commas", list: ["u:王, 五,10,Editor", "r:a,b,c,11,Viewer"],
             users: ["u"], roles: ["r"], orgs: [], groups: []},
            {tag: "empty", list: [], users: [], roles: [], orgs: [], groups: []}
        ];
    }
    function test_aclFilter(data) {
        G.aclUserIdList = ["stale"];
        G.filterRoleUserOrgGroupFromAclContentList(data.list);
        compare(G.aclUserIdList, data.users);
        compare(G.aclRoleIdList, data.roles);
        compare(G.aclOrgIdList, data.orgs);
        compare(G.aclGroupIdList, data.groups);
    }

    function test_resClassifyNames() {
        G.resourceClassify = [{name: "视频", resourceType: 0}, {name: "图片", resourceType: 3}];
        G.mapResClassifyToNameList();
        compare(G.combBoxResTypeNames, ["视频", "图片"]);
        compare(G.combBoxResTypes, [0, 3]);
        G.resourceClassify = [];
        G.mapResClassifyToNameList();
        compare(G.combBoxResTypeNames, []);
    }

    function test_scpInChoice() {
        G.scpInList = [];
        G.scpInId = "";
        G.fileNameRule = "";
        compare(G.getScpInId(), "");
        compare(G.getFileNameRule(), "");

        G.scpInList = [{id: "s1", name: "一", fileNameRule: "r1"}, {id: "s2", name: "二", fileNameRule: "r2"}];
        G.mapScpListToNameList(1);
        compare(G.combBoxScpInModel, ["一", "二"]);
        compare(G.lastSelectScpIndex, 1);
        compare(G.getScpInId(), "s1");
        compare(G.getFileNameRule(), "r1");
        G.mapSelectScpToScpInId(1);
        compare(G.getScpInId(), "s2");
        compare(G.getFileNameRule(), "r2");
        G.mapSelectScpToScpInId(5);   // no such configuration: the choice stays
        compare(G.getScpInId(), "s2");
    }

    function test_registrations() {
        var o = {};
        G.initLoginUserName(o);
        verify(G.loginUserName === o);
        G.setFileListFooterCombId(o);
        verify(G.fileListFooterCombId === o);
        G.setResourceFileListJsonStr([{id: 1}]);
        compare(G.resourceFileListJson, "[{\"id\":1}]");
    }
}
