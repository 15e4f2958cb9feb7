.pragma library
// Rules of the library pages' rows and menus, kept apart from the documents
// so that they can be read and tested as plain functions.
.import "global.js" as G

var fileIconDir = "qrc:/qml/assets/images/icons/file/";

// Type icon of a row by type and theme (0 white, 1 black); documents fall
// back to the "other" icon, which has no black variant.
function typeIconUrl(type, theme) {
    var t = Number(type);
    var white = {0: "video-type.png", 1: "audio-type.png", 3: "picture-type.png", 7: "folder-type.png",
                 100: "other-type.png", 4: "other-type.png"};
    var black = {0: "video-type-black.png", 1: "audio-type-black.png", 3: "picture-type-black.png",
                 7: "folder-type-black.png", 100: "other-type-black.png", 4: "other-type.png"};
    var map = theme === 1 ? black : white;
    return fileIconDir + (map[t] !== undefined ? map[t] : map[100]);
}

function isTypeIconUrl(url) {
    var s = String(url);
    return s.indexOf(fileIconDir) === 0 && /-type(-black)?\.png$/.test(s);
}

function typeBadgeUrl(type) {
    var t = Number(type);
    if (t === 0)
        return fileIconDir + "video-type-icon.png";
    if (t === 1)
        return fileIconDir + "audio-type-icon.png";
    if (t === 3)
        return fileIconDir + "picture-type-icon.png";
    return "";
}

function isEmpty(v) {
    return v === undefined || v === null || v === "";
}

// The picture a row shows: its key frame, else its thumbnail, else "" (the
// type icon).
function rowIconUrl(row) {
    if (!row)
        return "";
    if (!isEmpty(row.scoreIconUrl))
        return row.scoreIconUrl;
    if (!isEmpty(row.iconUrl))
        return row.iconUrl;
    return "";
}

// Processing banner of a thumbnail: {text, color}, or null for none.
function processingBanner(status, domainType, type) {
    if (Number(domainType) > 3 || Number(type) === 7)
        return null;
    switch (Number(status)) {
    case 6: case 4: return {"text": "低码提取中...", "color": "#2D7FF0"};
    case 0: case 2: return {"text": "肖像提取中...", "color": "#2D7FF0"};
    case 3: case 5: return {"text": "肖像提取失败!", "color": "red"};
    case 7: case 8: return {"text": "低码提取失败!", "color": "red"};
    default: return null;
    }
}

// Score badge text: a semantic text search's score as it stands, any other
// as a whole percentage; "" without a score.
function scoreText(row) {
    if (!row || !(Number(row.score) > 0))
        return "";
    if (row.isQueryVectorTextSearch === true)
        return String(row.score);
    return (Number(row.score) * 100).toFixed(0) + "%";
}

// The ids carried by the client's own drag text ("MOXResourceId=" + ids,
// "notDown&" allowed in front); [] for any other text, which is refused.
function dropIds(text) {
    var m = /^(notDown&)?MOXResourceId=(.*)$/.exec(String(text === undefined || text === null ? "" : text));
    if (!m)
        return [];
    var ids = [];
    var parts = m[2].split(",");
    for (var i = 0; i < parts.length; ++i) {
        var id = parts[i].trim();
        if (id !== "")
            ids.push(id);
    }
    return ids;
}

// Move/copy right for a row menu: a broad right, or the move right with the
// user as creator of the row (none checked) or of every checked row.
function canMoveCopy(row, checkedRows, priv, userId) {
    if (priv.resourceAdmin || priv.resourcesBasicOperation || priv.resourcesOperaternorPlus || priv.resourceCopy)
        return true;
    if (!priv.resourceMove)
        return false;
    var rows = checkedRows && checkedRows.length > 0 ? checkedRows : [row];
    for (var i = 0; i < rows.length; ++i) {
        if (String(rows[i].creatorId) !== String(userId))
            return false;
    }
    return true;
}

// Entries of a row's menu, in order, as {text, enabled}; "提交审核" carries
// the review rules as sub-entries.
// ctx: domainType, checkedRows, censorRules, priv (privilege flags), userId.
function rowMenuEntries(row, ctx) {
    var favourites = Number(ctx.domainType) === 17;
    var checked = ctx.checkedRows || [];
    var priv = ctx.priv || {};
    var type = Number(row.type);
    var out = [];
    out.push({"text": "打开", "enabled": true});
    if (!favourites)
        out.push({"text": "分享", "enabled": checked.length <= 1 && type !== 7 && type !== 2});
    if (!favourites)
        out.push({"text": "重命名", "enabled": true});
    if (Number(ctx.domainType) === 2)
        out.push({"text": "删除 ", "enabled": true});
    out.push({"text": "刷新", "enabled": true});
    var anyRight = priv.resourcesBasicOperation || priv.resourcesOperaternorPlus || priv.resourcesOperater
            || priv.resourceAdmin || priv.downloadPower;
    if (Number(ctx.domainType) === 3 || anyRight)
        out.push({"text": "下载", "enabled": true});
    if (!favourites && canMoveCopy(row, checked, priv, ctx.userId)) {
        out.push({"text": "复制到...", "enabled": true});
        out.push({"text": "移动到...", "enabled": true});
    }
    if (!favourites && row.hasResourceLink !== true)
        out.push({"text": "收藏", "enabled": true});
    var cancel = favourites || row.hasResourceLink === true;
    if (favourites) {
        var all = checked.concat([row]);
        for (var i = 0; i < all.length; ++i) {
            if (Number(all[i].type) === 7)
                cancel = false;
        }
    }
    if (cancel)
        out.push({"text": "取消收藏", "enabled": true});
    var rules = ctx.censorRules || [];
    if (type === 0 && rules.length > 0)
        out.push({"text": "提交审核", "enabled": true, "rules": rules});
    return out;
}

// The privilege flags of the script state, as rowMenuEntries reads them.
function privileges() {
    return {"resourceAdmin": G.resourceAdmin, "resourcesBasicOperation": G.resourcesBasicOperation,
            "resourcesOperaternorPlus": G.resourcesOperaternorPlus, "resourcesOperater": G.resourcesOperater,
            "resourceCopy": G.resourceCopy, "resourceMove": G.resourceMove, "downloadPower": G.downloadPower};
}

// Breadcrumb tabs shown for the entries: all up to 12, else the first three,
// "..." (standing for the fourth) and the last three. Each shown tab is
// {index, text}, index into the entries.
function shownTabs(entries) {
    var out = [];
    var n = entries.length;
    if (n <= 12) {
        for (var i = 0; i < n; ++i)
            out.push({"index": i, "text": entries[i].folderName});
        return out;
    }
    for (var a = 0; a < 3; ++a)
        out.push({"index": a, "text": entries[a].folderName});
    out.push({"index": 3, "text": "..."});
    for (var b = n - 3; b < n; ++b)
        out.push({"index": b, "text": entries[b].folderName});
    return out;
}

function tabClickable(entry) {
    var t = Number(entry.domainType);
    return t !== 100 && t !== 13 && entry.domainId !== "_GROUP_DOMAIN_";
}

// Text handed to the session for refreshing after uploads: the names joined
// by "\", the first one replaced by "abc".
function navPathText(entries) {
    var names = [];
    for (var i = 0; i < entries.length; ++i)
        names.push(i === 0 ? "abc" : String(entries[i].originName !== undefined ? entries[i].originName
                                                                                : entries[i].folderName));
    return names.join("\\");
}

// Rows checked by a rubber band: every item whose box (taken from its point
// (16, 13)) lies wholly inside the rectangle widened by 16 and 13.
function insideBand(band, item) {
    var x0 = Math.min(band.x1, band.x2), x1 = Math.max(band.x1, band.x2) + 16;
    var y0 = Math.min(band.y1, band.y2), y1 = Math.max(band.y1, band.y2) + 13;
    var ix = item.x + 16, iy = item.y + 13;
    return ix >= x0 && iy >= y0 && item.x + item.width <= x1 && item.y + item.height <= y1;
}
