// The nodes of a TreeWidget: plain script objects forming the widget's tree.
// Not a library script on purpose: every TreeWidget imports its own copy, so
// each widget has its own id counter (its first root takes 100) and knows
// its own widget.
//
// Every operation that changes the tree also changes the widget's mirror
// (the list model its rows show), found by following the item's id path from
// the top. An item that is not under the widget's root has no mirror: then
// only the script tree changes, and the mirror is built from it when the
// item joins the tree.

var SF_None = 0;
var SF_Current = 1;
var SF_Selected = 2;

var nextId = 100;
var widget = null;

// The widget's new root, with a counter id. The widget calls it for each new
// tree; the first call also ties this copy of the script to the widget.
function createRoot(treeWidget) {
    widget = treeWidget;
    return new TreeItem("", false, "", "", "", false, null);
}

function TreeItem(id, checked, type, text, icon, hasChild, parent) {
    this.itemID = id === undefined || id === null || id === "" ? nextId++ : id;
    this.displayChecked = checked === true;
    this.type = type;
    this.displayText = text === undefined || text === null ? "" : text;
    this.displayIcon = icon ? icon : "";
    this.expanded = false;
    this.selectionFlag = SF_None;
    this.parentNode = null;
    this.subNodes = [];
    this.hasChild = hasChild === true;
    if (parent)
        parent.appendChild(this);
}

// --- the mirror -------------------------------------------------------------------

// The mirror element of an item and of everything below it. Values are
// stored as one type per role (the list model fixes a role's type when it
// first sees it): ids and types as text.
function mirrorElement(item) {
    var kids = [];
    for (var i = 0; i < item.subNodes.length; ++i)
        kids.push(mirrorElement(item.subNodes[i]));
    return {
        "itemID": String(item.itemID),
        "displayChecked": item.displayChecked === true,
        "type": item.type === undefined || item.type === null ? "" : String(item.type),
        "displayText": String(item.displayText),
        "displayIcon": String(item.displayIcon),
        "expanded": item.expanded === true,
        "selectionFlag": Number(item.selectionFlag),
        "hasChild": item.hasChild === true,
        "subNodes": kids
    };
}

function mirrorRowOf(list, id) {
    for (var i = 0; i < list.count; ++i) {
        if (list.get(i).itemID === id)
            return i;
    }
    return -1;
}

// The list model that holds the item's mirror element and its row there;
// null when the path from the top cannot be followed.
function mirrorSlot(item) {
    if (!widget || !widget.mirror)
        return null;
    var path = [];
    for (var n = item; n; n = n.parentNode)
        path.unshift(String(n.itemID));
    var list = widget.mirror;
    for (var depth = 0; depth < path.length; ++depth) {
        var row = mirrorRowOf(list, path[depth]);
        if (row < 0)
            return null;
        if (depth === path.length - 1)
            return {"list": list, "row": row};
        list = list.get(row).subNodes;
    }
    return null;
}

function mirrorChildren(item) {
    var slot = mirrorSlot(item);
    return slot ? slot.list.get(slot.row).subNodes : null;
}

function mirrorSet(item, role, value) {
    var slot = mirrorSlot(item);
    if (slot)
        slot.list.setProperty(slot.row, role, value);
}

// Takes an item out of its parent, script and mirror, and nothing more.
function detach(item) {
    var parent = item.parentNode;
    if (!parent)
        return;
    var pos = parent.subNodes.indexOf(item);
    if (pos >= 0) {
        var kids = mirrorChildren(parent);
        parent.subNodes.splice(pos, 1);
        if (kids)
            kids.remove(pos);
    }
    item.parentNode = null;
}

// --- tree -------------------------------------------------------------------------

TreeItem.prototype.level = function () {
    var n = 0;
    for (var up = this.parentNode; up; up = up.parentNode)
        ++n;
    return n;
};

TreeItem.prototype.appendChild = function (item) {
    this.insertChild(-1, item);
};

// pos -1 (or past the end) appends.
TreeItem.prototype.insertChild = function (pos, item) {
    if (!item)
        return;
    // An item cannot go below itself: the tree would become a loop.
    for (var up = this; up; up = up.parentNode) {
        if (up === item) {
            console.warn("TreeItem: item " + item.itemID + " cannot be put below itself");
            return;
        }
    }
    detach(item);
    var at = pos < 0 || pos > this.subNodes.length ? this.subNodes.length : pos;
    item.parentNode = this;
    this.subNodes.splice(at, 0, item);
    var kids = mirrorChildren(this);
    if (kids)
        kids.insert(at, mirrorElement(item));
};

TreeItem.prototype.removeChild = function (item) {
    var pos = this.subNodes.indexOf(item);
    if (pos < 0)
        return;
    var wasCurrent = widget !== null && widget.currentItem === item;
    detach(item);
    item.setSelectionFlag(SF_None);
    if (!wasCurrent)
        return;
    if (this.subNodes.length > 0)
        this.subNodes[Math.min(pos, this.subNodes.length - 1)].setSelectionFlag(SF_Current);
    else if (!widget || this !== widget.rootItem)
        this.setSelectionFlag(SF_Current);
};

TreeItem.prototype.removeAllChild = function () {
    var kids = mirrorChildren(this);
    while (this.subNodes.length > 0)
        this.subNodes.shift().parentNode = null;
    if (kids)
        kids.clear();
};

TreeItem.prototype.childItem = function (index) {
    var item = this.subNodes[index];
    return item === undefined ? null : item;
};

TreeItem.prototype.indexOfChildItemById = function (itemID) {
    for (var i = 0; i < this.subNodes.length; ++i) {
        if (String(this.subNodes[i].itemID) === String(itemID))
            return i;
    }
    return -1;
};

TreeItem.prototype.indexOfChildItem = function (item) {
    return item ? this.indexOfChildItemById(item.itemID) : -1;
};

TreeItem.prototype.findChildItemById = function (itemID) {
    var i = this.indexOfChildItemById(itemID);
    return i < 0 ? null : this.subNodes[i];
};

TreeItem.prototype.childernCount = function (recursive) {
    var n = this.subNodes.length;
    if (recursive) {
        for (var i = 0; i < this.subNodes.length; ++i)
            n += this.subNodes[i].childernCount(true);
    }
    return n;
};

TreeItem.prototype.parent = function () {
    return this.parentNode;
};

// --- fields -----------------------------------------------------------------------

TreeItem.prototype.setText = function (text) {
    this.displayText = text === undefined || text === null ? "" : text;
    mirrorSet(this, "displayText", String(this.displayText));
};

TreeItem.prototype.text = function () {
    return this.displayText;
};

TreeItem.prototype.setOrgChecked = function (checked) {
    this.displayChecked = checked === true;
    mirrorSet(this, "displayChecked", this.displayChecked);
};

TreeItem.prototype.orgChecked = function () {
    return this.displayChecked;
};

TreeItem.prototype.setIcon = function (icon) {
    this.displayIcon = icon ? icon : "";
    mirrorSet(this, "displayIcon", String(this.displayIcon));
};

TreeItem.prototype.icon = function () {
    return this.displayIcon;
};

TreeItem.prototype.setExpanded = function (expanded) {
    this.expanded = expanded === true;
    mirrorSet(this, "expanded", this.expanded);
};

TreeItem.prototype.isExpanded = function () {
    return this.expanded;
};

TreeItem.prototype.getSelectionFlag = function () {
    return this.selectionFlag;
};

// SF_Current makes the item the widget's current item; any other flag stops
// it being current.
TreeItem.prototype.setSelectionFlag = function (flag) {
    this.selectionFlag = flag;
    mirrorSet(this, "selectionFlag", Number(flag));
    if (!widget)
        return;
    if (flag === SF_Current)
        widget.currentItem = this;
    else if (widget.currentItem === this)
        widget.currentItem = null;
};
