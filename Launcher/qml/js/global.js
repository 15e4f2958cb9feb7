.pragma library
// Shared state of the shell: one instance per engine, imported as G by every
// document and script. It imports no other script so that any script can
// import it without a cycle.

var root;                   // the main window (theme object, movable, showToast, relay signals)
var headerId;
var importFileDialog;
var moveCopyToDialogId;
var assertMoveDialogId;
var loginUserName;
var panToolsBarCombId;
var panToolsBarCombIdForAssetLib;
var fileListFooterCombId;
var resourceLibFileListCombId;
var transRightRunningPanelId;
var leftPanelItemUploadingId;

var userId = "";
var tabs = [];
var showProductLib = false;
var showAssertLib = false;
var currentTab = 2;         // 0 production library, 1 asset library, 2 tasks
var isWindowOs = false;
var onUploadingTaskUI = false;
var needResetToResLibHome = false;
var pictureSearchPopOpened = false;
var currentDomainType = 0;
var securityMode = 0;
var userSecurityName;
var useKnn = false;
var projectId;
var limitedWordMap = {};

var resourceClassify = [];
var combBoxResTypeNames = [];
var combBoxResTypes = [];

var scpInList = [];
var combBoxScpInModel = [];
var lastSelectScpIndex = 0;
var scpInId = "";
var fileNameRule = "";

var operationGroupList = [];
var aclNames = [];
var aclNoteListModel = [];
var aclActs = [];

var dragResPower = false;
var downloadPower = false;
var resourcesBasicOperation = false;
var resourceAdmin = false;
var resourcesOperater = false;
var resourcesOperaternorPlus = false;
var resourceCopy = false;
var resourceMove = false;

var currentFolderPathJson = [{"id": "_PUBLIC_DOMAIN_", "folderName": "公共空间"}];
var currentFolderPathJsonForAssetLib = [{"id": "LIBRARY_PUBLIC_DOMAIN_", "folderName": "公共空间"}];
var selectedTreeModelJsonData = {"canUpload": true, "domainType": 0, "folderId": "_PUBLIC_DOMAIN_",
                                 "folderName": "公共空间", "path": "公共空间"};
var selectedTreeModelJsonDataForAssetLib = {"canUpload": true, "domainType": 0, "folderId": "LIBRARY_PUBLIC_DOMAIN_",
                                            "folderName": "公共空间", "path": "公共空间"};
var currentPathNavFolderId;
var currentPathNavFolderIdForAssetLib;
var resourceFileListJson;
var organizationData = {};

var roleData = {"list": [], "currentPage": 0, "totalNumber": 0};
var userData = {"list": [], "currentPage": 0, "totalNumber": 0};
var groupData = {"list": [], "currentPage": 0, "totalNumber": 0};

var aclRoleIdList = [];
var aclUserIdList = [];
var aclOrgIdList = [];
var aclGroupIdList = [];

var checkedRoleIdList = [];
var checkedRoleNameList = [];
var removeRoleIdList = [];
var removeRoleNameList = [];
var checkedUserIdList = [];
var checkedUserNameList = [];
var removeUserIdList = [];
var removeUserNameList = [];
var checkedGroupIdList = [];
var checkedGroupNameList = [];
var removeGroupIdList = [];
var removeGroupNameList = [];
var checkedOrgIdList = [];
var checkedOrgNameList = [];
var removeOrgIdList = [];
var removeOrgNameList = [];

// Credentials of the user-centre requests (tenant list). They are settings of
// the installation, pushed here by the session object; nothing is built in.
var signSecret = "";
var appKey = "";
var basicUser = "";
var basicPassword = "";

var UPLOAD_STATUS_DELETE = 0;
var UPLOAD_STATUS_ERROR = 1;
var UPLOAD_STATUS_STOP = 2;
var UPLOAD_STATUS_PAUSE = 3;
var UPLOAD_STATUS_RUNNING = 4;
var UPLOAD_STATUS_IMPORTING = 5;   // being registered on the server
var UPLOAD_STATUS_SUCCESS = 6;

var fileTypeMap = {0: "video-type.png", 1: "audio-type.png", 3: "picture-type.png",
                   7: "folder-type.png", 100: "other-type.png"};
var fileTypeBlackMap = {0: "video-type-black.png", 1: "audio-type-black.png", 3: "picture-type-black.png",
                        7: "folder-type-black.png", 100: "other-type-black.png"};

function initMain(r) { root = r; }
function initLoginUserName(r) { loginUserName = r; }
function setFileListFooterCombId(x) { fileListFooterCombId = x; }

function setRequestCredentials(secret, key, user, password) {
    signSecret = secret === undefined || secret === null ? "" : String(secret);
    appKey = key === undefined || key === null ? "" : String(key);
    basicUser = user === undefined || user === null ? "" : String(user);
    basicPassword = password === undefined || password === null ? "" : String(password);
}

function mapResClassifyToNameList() {
    var names = [];
    var types = [];
    for (var i = 0; i < resourceClassify.length; ++i) {
        names.push(resourceClassify[i].name);
        types.push(resourceClassify[i].resourceType);
    }
    combBoxResTypeNames = names;
    combBoxResTypes = types;
}

function mapScpListToNameList(lastSelectIndex) {
    var names = [];
    for (var i = 0; i < scpInList.length; ++i)
        names.push(scpInList[i].name);
    combBoxScpInModel = names;
    lastSelectScpIndex = lastSelectIndex;
}

function getScpInId() {
    if (isEmptyValue(scpInId) && scpInList.length > 0)
        scpInId = scpInList[0].id;
    return scpInId;
}

function getFileNameRule() {
    if (isEmptyValue(fileNameRule) && scpInList.length > 0)
        fileNameRule = scpInList[0].fileNameRule;
    return fileNameRule;
}

function mapSelectScpToScpInId(index) {
    var scp = scpInList[index];
    if (!scp)
        return;
    scpInId = scp.id;
    fileNameRule = scp.fileNameRule;
}

// Each entry is "id:name,type,right"; the type code says which list the id joins.
function filterRoleUserOrgGroupFromAclContentList(aclContentList) {
    aclUserIdList = [];
    aclRoleIdList = [];
    aclOrgIdList = [];
    aclGroupIdList = [];
    if (!aclContentList)
        return;
    for (var i = 0; i < aclContentList.length; ++i) {
        var entry = String(aclContentList[i]);
        var colon = entry.indexOf(":");
        if (colon < 0)
            continue;
        var id = entry.substring(0, colon);
        // The name may hold ","; the type is the field before the last one.
        var rest = entry.substring(colon + 1);
        var before = rest.substring(0, rest.lastIndexOf(","));
        if (rest.lastIndexOf(",") < 0 || before.lastIndexOf(",") < 0)
            continue;
        switch (before.substring(before.lastIndexOf(",") + 1)) {
        case "10": aclUserIdList.push(id); break;
        case "11": aclRoleIdList.push(id); break;
        case "12": aclOrgIdList.push(id); break;
        case "13": aclGroupIdList.push(id); break;
        default: break;
        }
    }
}

function setResourceFileListJsonStr(rows) {
    resourceFileListJson = JSON.stringify(rows);
}

function isEmptyValue(v) {
    return v === undefined || v === null || v === "";
}

// The folder of the last local choice (files to upload, a folder to import),
// where the next file chooser starts; until a first choice the choosers start
// in the user's home, never in the directory the client was started from.
var lastLocalFolder = "";

function rememberLocalFolder(fileUrl) {
    var s = String(fileUrl === undefined || fileUrl === null ? "" : fileUrl).replace(/\/+$/, "");
    var i = s.lastIndexOf("/");
    if (s.indexOf("file:") === 0 && i > "file://".length)
        lastLocalFolder = s.substring(0, i);
}

function localChooserFolder(home) {
    return lastLocalFolder !== "" ? lastLocalFolder : home;
}
