.pragma library
// Helpers shared by the pages of several parts of the shell, the desktop
// widget's lifetime and the user-centre tenant list.
.import QtQuick 2.15 as QQ
.import "global.js" as G
.import "ajax.js" as Ajax

var tenantModelList = [];

// Sort choices of the library tool bars and the order each sends.
var resourceOrderByMap = {"最新入库": "created desc", "浏览最多": "VIEWCOUNTS desc", "使用最多": "DOWNLOADCOUNTS desc",
                          "名称升序": "NAME asc", "名称降序": "NAME desc", "相似度排序": "_WEIGHT_ desc"};
var resourceOrderNames = ["最新入库", "浏览最多", "使用最多", "名称升序", "名称降序", "相似度排序"];
// Resource type choices and their type codes.
var nameFileTypeMap = {"全部": -1, "视音频": 0, "音频": 1, "图片": 3, "图书": 17, "文档": 4, "文件夹": 7,
                       "其他": 100, "压缩包": 100};

function getStrRealLength(str) {
    if (str === null || str === undefined || str === "")
        return 0;
    var s = String(str);
    var len = 0;
    for (var i = 0; i < s.length; ++i) {
        var c = s.charAt(i);
        var code = s.charCodeAt(i);
        if (c === " ")
            len += 10;
        else if (c >= "0" && c <= "9")
            len += 6;
        else if (c >= "a" && c <= "z")
            len += 8;
        else if (c >= "A" && c <= "Z")
            len += 9;
        else if (code >= 0x4E00 && code <= 0x9FA5)
            len += 13;
        else
            len += 6;
    }
    return len;
}

function getTreeValueId(value) {
    var s = String(value);
    var i = s.indexOf(";");
    return i < 0 ? s : s.substring(0, i);
}

function getTreeValueName(value) {
    var s = String(value);
    var i = s.indexOf(";");
    return i < 0 ? "" : s.substring(i + 1);
}

function getNavCrumbsPathFolderIds() {
    var path = G.currentFolderPathJson;
    if (!path || path.length <= 1)
        return ["_PUBLIC_DOMAIN_"];
    var ids = [];
    for (var i = 0; i < path.length; ++i)
        ids.push(path[i].id);
    return ids;
}

function getNavFolderCrumbsPath(isAssetLib) {
    var path = isAssetLib ? G.currentFolderPathJsonForAssetLib : G.currentFolderPathJson;
    var names = [];
    for (var i = 0; path && i < path.length; ++i)
        names.push(path[i].folderName);
    return names.join("\\");
}

function generateSelectedTreeModelJsonData(folderPathJson) {
    if (!folderPathJson || folderPathJson.length === 0)
        return {};
    var last = folderPathJson[folderPathJson.length - 1];
    var domainType = last.domainType;
    if ((domainType === 0 || domainType === undefined || domainType === null) && folderPathJson.length > 1)
        domainType = folderPathJson[1].domainType;
    var canUpload = true;
    var path = "";
    for (var i = 0; i < folderPathJson.length; ++i) {
        if (folderPathJson[i].canUpload !== true)
            canUpload = false;
        path += "\\" + folderPathJson[i].folderName;
    }
    return {
        "folderId": last.id,
        "folderName": last.folderName,
        "domainId": last.domainId,
        "domainType": domainType,
        "canUpload": canUpload,
        "path": path
    };
}

function getCurrentFolderIdFromNavPathModel(model) {
    if (!model)
        return undefined;
    if (model.count !== undefined && model.get !== undefined)
        return model.count > 0 ? model.get(model.count - 1).id : undefined;
    return model.length > 0 ? model[model.length - 1].id : undefined;
}

function downloadProcessCompute(percent) {
    if (percent === null || percent === undefined || percent === "" || isNaN(percent))
        return "0%";
    return percent + "%";
}

function convertToPercent(num) {
    return Math.round(num * 100) + "%";
}

function processNaN(num) {
    if (num === null || num === undefined || num === "" || isNaN(num))
        return 0;
    if (num >= 100)
        return 100;
    return num;
}

function formatFileSize(bytes) {
    if (!bytes || isNaN(bytes))
        return "0k";
    var size = Number(bytes);
    var KB = 1024;
    var MB = KB * 1024;
    var GB = MB * 1024;
    var TB = GB * 1024;
    if (size < KB)
        return size + "B";
    if (size < MB)
        return (size / KB).toFixed(2) + "K";
    if (size < GB)
        return (size / MB).toFixed(2) + "M";
    if (size < TB)
        return (size / GB).toFixed(2) + "G";
    return (size / TB).toFixed(2) + "T";
}

function getCharacterLength(str) {
    return String(str).length;
}

function uuid() {
    var hex = "0123456789abcdef";
    var s = "";
    for (var i = 0; i < 32; ++i) {
        if (i === 8 || i === 12 || i === 16 || i === 20)
            s += "-";
        s += hex.charAt(Math.floor(Math.random() * 16));
    }
    return s;
}

function findNodeById(list, id) {
    if (!list)
        return null;
    for (var i = 0; i < list.length; ++i) {
        var node = list[i];
        if (!node)
            continue;
        if (node.id === id)
            return node;
        var found = findNodeById(node.children, id);
        if (found)
            return found;
    }
    return null;
}

function generateUploadTipsInfo(upload) {
    return "名称:" + upload.resourceName + "\n" + "上传位置:" + upload.path;
}

function generateTipsInfo(resource) {
    var text = "名称:" + resource.name;
    if (Number(resource.type) !== 7)
        text += "\n" + "资源大小:" + formatFileSize(resource.size);
    text += "\n" + "创建时间:" + resource.createdTime;
    text += "\n" + "内容来源:" + resource.source;
    text += "\n" + "编目类:" + resource.catalogClass;
    text += "\n" + "创建人:" + resource.creatorName;
    return text;
}

// Desktop widget: created on the first request, afterwards only shown and hidden.
var desktopWidgetComponent = Qt.createComponent("../widget/desktop-widget.qml");
if (desktopWidgetComponent.status === QQ.Component.Error)
    console.log("Error loading component:", desktopWidgetComponent.errorString());
var desktopWidget = null;

function openDesktopWidget() {
    if (desktopWidget) {
        desktopWidget.visible = true;
        return;
    }
    if (desktopWidgetComponent.status !== QQ.Component.Ready)
        return;
    desktopWidget = desktopWidgetComponent.createObject(null);
}

function hideDesktopWidget() {
    if (desktopWidget)
        desktopWidget.visible = false;
}

function desktopWidgetInVisible() {
    return desktopWidget ? desktopWidget.visible === true : false;
}

// User-centre tenant list of login mode 1. The list only grows: every answer
// appends its tenants.
function laodTenantList(plornUrl, orgCode) {
    var url = plornUrl + "/usermanager/api/v1/tenants?orgCode=" + orgCode + "&pageSize=500";
    Ajax.get(url, function (text, json) {
        var items = json && json.items;
        if (!items || items.length === undefined)
            return;
        for (var i = 0; i < items.length; ++i)
            tenantModelList.push({"key": items[i].name, "value": items[i].id});
    }, function (text, status) {
        console.log("error");
    });
}
