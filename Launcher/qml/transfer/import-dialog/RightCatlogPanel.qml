import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../comps"
import "../../js/global.js" as G
import "../../js/util.js" as Util

// The catalogue side: name, class and ingest rule on top, then one tag row
// per tag group and the description. It keeps the ids of the checked items;
// each edit applies to all of them.
Rectangle {
    id: panel
    property var dialog: null
    property var checkedIds: []
    // The tag groups shown (copies: the rows edit them in place).
    property var tagList: Util.defaultTagListModel()
    // The tags shown per group key before the last edit, to find a changed
    // tag in each item.
    property var shownTags: ({})
    property bool loadingDescription: false
    readonly property var config: G.root ? G.root.config : null
    readonly property alias topPanel: top
    readonly property alias description: descriptionInput
    readonly property alias tagRows: tagRepeater

    signal initTag()
    signal resetTagInput()
    signal catlogPanelPressed()

    color: "transparent"

    function checkedItems() {
        var items = [];
        for (var i = 0; i < checkedIds.length; ++i) {
            var it = Util.findUploadImportFile(checkedIds[i]);
            if (it)
                items.push(it);
        }
        return items;
    }

    // Items that carry a catalogue (grouped text files have no tags).
    function taggedItems() {
        return checkedItems().filter(function (it) { return it.tags !== undefined; });
    }

    function notify(id, checked) {
        refreshCatalogue();
        if (G.root)
            G.root.notifyCheckedUpFile(id, checked, checkedIds.slice());
    }

    function setChecked(id, checked) {
        var ids = checkedIds.filter(function (x) { return x !== id; });
        if (checked)
            ids.push(id);
        checkedIds = ids;
        notify(id, checked);
    }

    function setAllChecked(checked, ids) {
        checkedIds = checked ? ids.slice() : [];
        notify("", checked);
    }

    function dropIds(ids) {
        checkedIds = checkedIds.filter(function (x) { return ids.indexOf(x) < 0; });
        notify("", false);
    }

    function clearChecked() {
        checkedIds = [];
        notify("", false);
    }

    // One item: its groups and description. Several: per group of the item
    // with the fewest groups the tags all of them carry, and the description
    // when they share it. None: the default groups.
    function refreshCatalogue() {
        var items = taggedItems();
        var groups = [];
        var text = "";
        if (items.length === 0) {
            groups = Util.defaultTagListModel();
        } else {
            var fewest = items[0];
            for (var i = 1; i < items.length; ++i) {
                if (items[i].tags.length < fewest.tags.length)
                    fewest = items[i];
            }
            groups = Util.copyTagGroups(fewest.tags);
            for (var g = 0; g < groups.length; ++g) {
                var key = groups[g].key;
                groups[g].tags = groups[g].tags.filter(function (tag) {
                    return items.every(function (it) {
                        var own = groupOf(it, key);
                        return own !== null && own.tags.indexOf(tag) >= 0;
                    });
                });
            }
            text = items[0].metadata ? String(items[0].metadata["描述"] || "") : "";
            for (var k = 1; k < items.length; ++k) {
                if (!items[k].metadata || String(items[k].metadata["描述"] || "") !== text)
                    text = "";
            }
        }
        var shown = {};
        for (var s = 0; s < groups.length; ++s)
            shown[groups[s].key] = groups[s].tags.slice();
        shownTags = shown;
        tagList = groups;
        loadingDescription = true;
        descriptionInput.text = text;
        loadingDescription = false;
        initTag();
    }

    function groupOf(item, key) {
        for (var i = 0; item.tags && i < item.tags.length; ++i) {
            if (item.tags[i].key === key)
                return item.tags[i];
        }
        return null;
    }

    // A tag's place in an item's group: the shown position when the item
    // holds that tag there, else where the item holds it.
    function placeOf(tags, index, tag) {
        return tags[index] === tag ? index : tags.indexOf(tag);
    }

    function tagAdded(tagModel, tag) {
        var items = taggedItems();
        for (var i = 0; i < items.length; ++i) {
            var group = groupOf(items[i], tagModel.key);
            if (group)
                group.tags.push(tag);
        }
        (shownTags[tagModel.key] = shownTags[tagModel.key] || []).push(tag);
    }

    function tagDeled(tagModel, index, tag) {
        var items = taggedItems();
        for (var i = 0; i < items.length; ++i) {
            var group = groupOf(items[i], tagModel.key);
            var at = group ? placeOf(group.tags, index, tag) : -1;
            if (at >= 0)
                group.tags.splice(at, 1);
        }
        if (shownTags[tagModel.key])
            shownTags[tagModel.key].splice(index, 1);
    }

    function tagUpdate(tagModel, index, tag) {
        var shown = shownTags[tagModel.key] || [];
        var old = shown[index];
        var items = taggedItems();
        for (var i = 0; old !== undefined && i < items.length; ++i) {
            var group = groupOf(items[i], tagModel.key);
            var at = group ? placeOf(group.tags, index, old) : -1;
            if (at >= 0)
                group.tags[at] = tag;
        }
        shown[index] = tag;
    }

    function descriptionEdited(text) {
        if (loadingDescription || text.length <= 1)
            return;
        var items = checkedItems();
        for (var i = 0; i < items.length; ++i) {
            if (!items[i].metadata)
                items[i].metadata = {};
            items[i].metadata["描述"] = text;
        }
    }

    MouseArea {
        anchors.fill: parent
        onPressed: { panel.catlogPanelPressed(); mouse.accepted = false; }
    }

    RightTopPanel {
        id: top
        objectName: "rightTopPanel"
        dialog: panel.dialog
        width: parent.width
    }

    // The tag rows take the room they need (scrolling when they need more
    // than there is), and the description follows right under them.
    Flickable {
        id: tagArea
        objectName: "tagArea"
        anchors.top: top.bottom
        anchors.topMargin: 6
        height: Math.max(0, Math.min(tagColumn.height, panel.height - y - descriptionRow.height - 6))
        width: parent.width
        clip: true
        contentHeight: tagColumn.height
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: tagColumn
            spacing: 4
            Repeater {
                id: tagRepeater
                model: panel.tagList.length
                Tag {
                    mIndex: index
                    catlogPanel: panel
                    tagData: panel.tagList[index]
                    flowWidth: tagArea.width - 120
                    onTagAdded: panel.tagAdded(tagModel, tag)
                    onTagDeled: panel.tagDeled(tagModel, index, tag)
                    onTagUpdate: panel.tagUpdate(tagModel, index, tag)
                }
            }
        }
    }

    Item {
        id: descriptionRow
        anchors.top: tagArea.bottom
        anchors.topMargin: 6
        width: parent.width
        height: 70
        Text {
            textFormat: Text.PlainText
            width: 100
            horizontalAlignment: Text.AlignRight
            text: "描述"
            font.family: "微软雅黑"
            font.pixelSize: 14
            color: panel.config ? panel.config.themeTextColor : "#333333"
        }
        ScrollView {
            x: 112
            width: parent.width - x
            height: parent.height
            background: Rectangle {
                color: panel.config ? panel.config.inputFlatColor : "#FFFFFF"
                border.width: 1
                border.color: "#DFDFDF"
            }
            TextArea {
                id: descriptionInput
                objectName: "importDescription"
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font.family: "微软雅黑"
                font.pixelSize: 12
                color: panel.config ? panel.config.themeTextColor : "#333333"
                onTextChanged: panel.descriptionEdited(text)
            }
        }
    }
}
