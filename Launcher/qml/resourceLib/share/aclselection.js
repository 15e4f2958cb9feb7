.pragma library
.import "../../js/global.js" as G

// The access dialogs' selection state in G: which principals were ticked or
// unticked since the access dialog opened, and the entries in read form.

var kinds = {
    "user": {"type": "10", "key": "id", "name": "User"},
    "role": {"type": "11", "key": "roleid", "name": "Role"},
    "org": {"type": "12", "key": "id", "name": "Org"},
    "group": {"type": "13", "key": "id", "name": "Group"}
};

var CAPTION = "继承自父级的权限";

function emptyPage() {
    return {"list": [], "currentPage": 0, "totalNumber": 0};
}

function resetSelection() {
    G.roleData = emptyPage();
    G.userData = emptyPage();
    G.groupData = emptyPage();
    G.organizationData = [];
    for (var k in kinds) {
        var n = kinds[k].name;
        G["checked" + n + "IdList"] = [];
        G["checked" + n + "NameList"] = [];
        G["remove" + n + "IdList"] = [];
        G["remove" + n + "NameList"] = [];
    }
}

function lists(kind) {
    var n = kinds[kind].name;
    return {
        "checkedIds": G["checked" + n + "IdList"], "checkedNames": G["checked" + n + "NameList"],
        "removeIds": G["remove" + n + "IdList"], "removeNames": G["remove" + n + "NameList"],
        "own": G["acl" + n + "IdList"] || []
    };
}

// "id:name,type,group": the id ends at the first ":", the group starts after
// the last ",", the type lies before it; the rest is the name, which may hold
// "," itself.
function parseEntry(entry) {
    var text = String(entry);
    var colon = text.indexOf(":");
    var rest = text.substring(colon + 1);
    var last = rest.lastIndexOf(",");
    var before = last >= 0 ? rest.substring(0, last) : rest;
    var typeAt = before.lastIndexOf(",");
    return {
        "id": colon >= 0 ? text.substring(0, colon) : "",
        "name": typeAt >= 0 ? before.substring(0, typeAt) : before,
        "type": typeAt >= 0 ? before.substring(typeAt + 1) : "",
        "group": last >= 0 ? rest.substring(last + 1) : ""
    };
}

function entryText(id, name, type, group) {
    return id + ":" + name + "," + type + "," + group;
}

// Shown ticked: an own entry not unticked since, or ticked since.
function isTicked(kind, id) {
    var l = lists(kind);
    id = String(id);
    return l.checkedIds.indexOf(id) >= 0 || (l.own.indexOf(id) >= 0 && l.removeIds.indexOf(id) < 0);
}

function setTicked(kind, id, name, checked) {
    var l = lists(kind);
    id = String(id);
    var c = l.checkedIds.indexOf(id);
    var r = l.removeIds.indexOf(id);
    if (checked) {
        if (c < 0) {
            l.checkedIds.push(id);
            l.checkedNames.push(name);
        }
        if (r >= 0) {
            l.removeIds.splice(r, 1);
            l.removeNames.splice(r, 1);
        }
        return;
    }
    if (c >= 0) {
        l.checkedIds.splice(c, 1);
        l.checkedNames.splice(c, 1);
    }
    if (l.own.indexOf(id) >= 0 && r < 0) {
        l.removeIds.push(id);
        l.removeNames.push(name);
    }
}

// The own entries after the ticks of one kind: unticked principals' "Editor"
// entries go, ticked ones join with the group "Editor" unless present.
function applyTicks(kind, own) {
    var l = lists(kind);
    var type = kinds[kind].type;
    var out = own.slice();
    for (var i = 0; i < l.removeIds.length; ++i) {
        var gone = out.indexOf(entryText(l.removeIds[i], l.removeNames[i], type, "Editor"));
        if (gone >= 0)
            out.splice(gone, 1);
    }
    for (var j = 0; j < l.checkedIds.length; ++j) {
        var added = entryText(l.checkedIds[j], l.checkedNames[j], type, "Editor");
        if (out.indexOf(added) < 0)
            out.push(added);
    }
    return out;
}

// The four own-id lists of G from the own entries.
function rebuildOwnIds(own) {
    G.aclUserIdList = [];
    G.aclRoleIdList = [];
    G.aclOrgIdList = [];
    G.aclGroupIdList = [];
    for (var i = 0; i < own.length; ++i) {
        var e = parseEntry(own[i]);
        switch (e.type) {
        case "10": G.aclUserIdList.push(e.id); break;
        case "11": G.aclRoleIdList.push(e.id); break;
        case "12": G.aclOrgIdList.push(e.id); break;
        case "13": G.aclGroupIdList.push(e.id); break;
        default: break;
        }
    }
}

function groupName(group) {
    var at = G.aclActs.indexOf(group);
    return at >= 0 ? G.aclNames[at] : group;
}
