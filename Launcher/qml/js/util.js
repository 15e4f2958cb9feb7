.pragma library
// Helpers shared by the pages of several parts of the shell, the desktop
// widget's lifetime and the user-centre tenant list.
.import QtQuick 2.15 as QQ
.import "global.js" as G
.import "ajax.js" as Ajax
.import an.upload 1.0 as Upload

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

// A random id in 8-4-4-4-12 lower-case hex: the digest of a random seed of
// this run and the previous digest (an import makes three per file; building
// the text digit by digit in script is many times slower). Each new string
// costs here: the string "+" operator of this engine costs several times a
// concat() or a replace(), and a counter would need its own text each time.
var uuidSeed = String(Math.random()) + ":" + String(Date.now()) + ":";
var uuidLast = "";
var uuidDashes = /^(.{8})(.{4})(.{4})(.{4})/;

function uuid() {
    uuidLast = Qt.md5(uuidSeed.concat(uuidLast));
    return uuidLast.replace(uuidDashes, "$1-$2-$3-$4-");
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

// --- Import list of the import dialog ---------------------------------------------
// One object per chosen file. Separately stored audio tracks travel as
// children of their video; a text file of the same name as a video stays in
// the list right after it but is not shown (its parentid is set).

var uploadImportFileList = [];

// Tag templates of the catalogue classes, by class label.
var FileTypeToClassTagCategoryTemplateMap = {};

// Class label by type code; the file type labels of the item maker are these
// labels too.
var classLabelByTypeCode = {0: "视音频", 1: "音频", 3: "图片", 4: "文档", 7: "文件夹", 17: "图书", 100: "其他"};

// clipV0.mp4: a video whose audio tracks (clipA1.wav, clipA2.wav ...) are
// files of their own. The item maker knows these names too (its kinds); it
// tells the audio tracks and the name each one is of (its audioOwnNames).
var separatedVideoPattern = /^(.*)[Vv][0-9]\.[A-Za-z0-9_]+$/;

// The file type label of a file name (the type table lives with the item
// maker).
function importFileTypeLabel(fileName) {
    return Upload.ImportItems.fileTypeLabel(String(fileName));
}

function defaultTagListModel() {
    return [{"category": "tagPerson", "key": "tagPerson", "name": "人物", "tags": []},
            {"category": "tagTime", "key": "tagTime", "name": "时间", "tags": []},
            {"category": "tagLocation", "key": "tagLocation", "name": "地点", "tags": []},
            {"category": "tagOther", "key": "tagOther", "name": "内容", "tags": []}];
}

// A deep copy of tag groups, so that items never share a tags array.
function copyTagGroups(groups) {
    var out = [];
    for (var i = 0; groups && i < groups.length; ++i) {
        var g = groups[i];
        out.push({"category": g.category, "key": g.key, "name": g.name,
                  "tags": g.tags ? Array.prototype.slice.call(g.tags).map(String) : []});
    }
    return out;
}

// New items of paths, in their order, and each one's kinds (flags of the
// item maker). The ids and texts come from the item maker: made here in
// script, they were nearly all of the time an addition of thousands of files
// took. Each item is one object literal; the loops read only locals, as a
// name of this library costs a look-up through the QML context each time.
function newUploadImportFiles(paths) {
    var fields = Upload.ImportItems.newItemFields(paths || []);
    var ids = fields.ids;
    var fileNames = fields.fileNames;
    var extensions = fields.extensions;
    var resourceNames = fields.resourceNames;
    var types = fields.types;
    var labels = classLabelByTypeCode;
    var count = types.length;
    var items = new Array(count);
    for (var i = 0; i < count; ++i) {
        var type = types[i];
        var label = labels[type];
        var resourceName = resourceNames[i];
        var path = paths[i];
        items[i] = {
            "id": ids[3 * i],
            "resourceId": ids[3 * i + 1],
            "batchid": ids[3 * i + 2],
            "fileName": fileNames[i],
            "filePath": typeof path === "string" ? path : String(path),
            "extension": extensions[i],
            "resourceName": resourceName,
            "typeName": label,
            "type": type,
            "ccid": label,
            "metadata": {"描述": "", "正题名": resourceName},
            "parentid": "",
            "isVASeparate": false,
            "checked": false,
            "disable": false
        };
    }
    return {"items": items, "kinds": fields.kinds, "audioOwnNames": fields.audioOwnNames};
}

function newUploadImportFile(path) {
    return newUploadImportFiles([path]).items[0];
}

function byFileName(a, b) {
    return a.fileName.localeCompare(b.fileName);
}

// Appends the files of paths (in their order) to the import list and groups
// the separately stored text and audio files with their video. importFolder:
// the folder the paths were read from, if any.
//
// What is grouped behind an item is kept by the item's place (in the list,
// in the videos) rather than by its id: a new id as a property name costs
// the script engine an entry in its table of names each time.
function addUploadImportFileArray(paths, importFolder) {
    var made = newUploadImportFiles(paths);
    var items = made.items;
    var kinds = made.kinds;
    var textFile = Upload.ImportItems.TextFile;
    var separatedAudio = Upload.ImportItems.SeparatedAudio;
    var list = uploadImportFileList;
    var texts = [];
    var audios = [];
    var audioOwnNames = [];
    for (var i = 0; i < items.length; ++i) {
        var item = items[i];
        var kind = kinds[i];
        if (kind & textFile) {
            texts.push(item);
        } else if (kind & separatedAudio) {
            audios.push(item);
            audioOwnNames.push(made.audioOwnNames[i]);
        } else {
            list.push(item);
        }
    }
    // A text file goes right after the first video of its name; several for
    // one video end up in reverse order, each inserted right after it.
    if (texts.length > 0) {
        var videoAtByName = {};
        for (var v = 0; v < list.length; ++v) {
            var candidate = list[v];
            if (candidate.type === 0 && !videoAtByName.hasOwnProperty(candidate.resourceName))
                videoAtByName[candidate.resourceName] = v;
        }
        var textsAt = [];
        var grouped = 0;
        for (var t = 0; t < texts.length; ++t) {
            var text = texts[t];
            if (!videoAtByName.hasOwnProperty(text.resourceName)) {
                list.push(text);
                continue;
            }
            var at = videoAtByName[text.resourceName];
            var owner = list[at];
            owner.isVASeparate = true;
            text.isVASeparate = true;
            text.parentid = owner.id;
            text.type = 100;
            (textsAt[at] = textsAt[at] || []).unshift(text);
            ++grouped;
        }
        if (grouped > 0) {
            // Up to the last video with texts entry by entry, the rest at once.
            var lastOwner = textsAt.length - 1;
            var withTexts = [];
            for (var w = 0; w <= lastOwner; ++w) {
                withTexts.push(list[w]);
                var behind = textsAt[w];
                if (behind)
                    Array.prototype.push.apply(withTexts, behind);
            }
            Array.prototype.push.apply(withTexts, list.slice(lastOwner + 1));
            list = withTexts;
        }
    }
    uploadImportFileList = list;
    if (audios.length > 0)
        groupAudioFiles(list, audios, audioOwnNames);
    if (list.length > 0)
        list[0].checked = true;
}

// Each audio file joins the first separated video (in list order) whose
// name is part of its own; the rest go to the end of the list. ownNames: the
// name of each audio file before its A and number (the item maker's).
function groupAudioFiles(list, audios, ownNames) {
    var videoPattern = separatedVideoPattern;
    var videos = [];
    var videoAtByOwnName = {};
    for (var k = 0; k < list.length; ++k) {
        var item = list[k];
        if (!videoPattern.test(item.fileName))
            continue;
        if (!item.children)
            item.children = [];
        if (!videoAtByOwnName.hasOwnProperty(item.resourceName))
            videoAtByOwnName[item.resourceName] = videos.length;
        videos.push(item);
    }
    // Audio files are taken in locale order of their names. Where one goes
    // does not depend on the others, so each video's new tracks and the
    // audio files left over are sorted apart: a few comparisons per video
    // instead of a sort of every track of the addition.
    var withTracks = [];
    var tracksAt = [];
    var leftOver = [];
    for (var a = 0; a < audios.length; ++a) {
        var audio = audios[a];
        // clip12A1.wav belongs to clip12V0.mp4 even when clip1V0.mp4 comes
        // first: the video of the audio's own name wins.
        var own = ownNames[a];
        var at = videoAtByOwnName.hasOwnProperty(own) ? videoAtByOwnName[own] : -1;
        for (var m = 0; m < videos.length && at < 0; ++m) {
            if (audio.resourceName.indexOf(videos[m].resourceName) >= 0)
                at = m;
        }
        if (at < 0) {
            leftOver.push(audio);
            continue;
        }
        var video = videos[at];
        video.isVASeparate = true;
        audio.isVASeparate = true;
        audio.parentid = video.id;
        audio.resourceId = video.resourceId;
        audio.resourceName = video.resourceName;
        audio.type = 1;
        if (!tracksAt[at]) {
            tracksAt[at] = [];
            withTracks.push(at);
        }
        tracksAt[at].push(audio);
    }
    for (var n = 0; n < withTracks.length; ++n) {
        var tracks = tracksAt[withTracks[n]];
        if (tracks.length > 1)
            tracks.sort(byFileName);
        Array.prototype.push.apply(videos[withTracks[n]].children, tracks);
    }
    leftOver.sort(byFileName);
    Array.prototype.push.apply(list, leftOver);
}

function addUploadImportFile(paths) {
    addUploadImportFileArray(paths, "");
}

function addUploadImportFolder(paths, folder) {
    addUploadImportFileArray(paths, folder);
}

// The items shown: grouped text files stay hidden behind their video.
function getUploadImportFileList() {
    var list = uploadImportFileList;
    var shown = [];
    for (var i = 0; i < list.length; ++i) {
        if (list[i].parentid === "")
            shown.push(list[i]);
    }
    return shown;
}

// Tasks of a submission: every item of the list (grouped text files
// included, audio children travel inside their video).
function getUploadImortTaskCount() {
    return uploadImportFileList.length;
}

// The whole list is submitted, whatever is checked; the list is emptied.
function popCheckedUploadImportFileList() {
    var items = uploadImportFileList;
    uploadImportFileList = [];
    return items;
}

function clearUploadImportFileList() {
    uploadImportFileList = [];
}

function findUploadImportFile(id) {
    for (var i = 0; i < uploadImportFileList.length; ++i) {
        if (uploadImportFileList[i].id === id)
            return uploadImportFileList[i];
    }
    return null;
}

// Removes the checked items and what is grouped behind them; gives the ids
// removed.
function removeCheckedUploadImportFiles() {
    var removed = [];
    var owners = {};
    for (var i = 0; i < uploadImportFileList.length; ++i) {
        var item = uploadImportFileList[i];
        if (item.checked) {
            removed.push(item.id);
            if (item.isVASeparate)
                owners[item.id] = true;
        }
    }
    uploadImportFileList = uploadImportFileList.filter(function (item) {
        if (removed.indexOf(item.id) >= 0)
            return false;
        if (item.parentid !== "" && owners[item.parentid]) {
            removed.push(item.id);
            return false;
        }
        return true;
    });
    return removed;
}
