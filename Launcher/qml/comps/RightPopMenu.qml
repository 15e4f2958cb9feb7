import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G
import "../js/library.js" as Lib

// The menu of one row. Which entries it offers follows the row, the checked
// rows, the folder's domain type and the user's rights; each entry calls
// back into the resource list, which does the work.
Menu {
    id: menu
    objectName: "rightPopMenu"
    property var callbackCombId: null
    property var config: G.root ? G.root.config : null
    property var resourceFile: ({})
    property var entries: []
    property bool keepImmovable: false

    function shows(text) {
        for (var i = 0; i < entries.length; ++i)
            if (entries[i].text === text)
                return true;
        return false;
    }
    function entry(text) {
        for (var i = 0; i < entries.length; ++i)
            if (entries[i].text === text)
                return entries[i];
        return null;
    }

    function openPopMenu(x, y, row) {
        var list = callbackCombId;
        resourceFile = row;
        entries = Lib.rowMenuEntries(row, {
            "domainType": G.currentDomainType,
            "checkedRows": list ? list.getCheckedResObjList() : [],
            "censorRules": list && list.censorRules ? list.censorRules : [],
            "priv": Lib.privileges(),
            "userId": G.userId
        });
        var rules = entry("提交审核");
        setRules(rules ? rules.rules : []);
        if (rules && !censorShown) {
            addMenu(censorMenu);
            censorShown = true;
        } else if (!rules && censorShown) {
            takeMenu(count - 1);
            censorShown = false;
        }
        keepImmovable = false;
        if (G.root)
            G.root.movable = false;
        popup(x, y);
    }

    property bool censorShown: false

    function choose(text, movableAtOnce) {
        if (movableAtOnce && G.root) {
            restoreMovable.stop();
            G.root.movable = true;
        }
        if (text === "分享" || text === "收藏")
            keepImmovable = true;
        if (callbackCombId)
            callbackCombId.menuAction(text, resourceFile);
        else
            console.warn("RightPopMenu: no resource list for", text);
    }

    padding: 0
    background: MenuBg { config: menu.config }
    delegate: MenuDelegate {}
    onClosed: if (!keepImmovable) restoreMovable.restart()

    // The entries are children of the menu (made once, deleted with it); a
    // removed entry is hidden and takes no room.
    readonly property var entryTexts: ["打开", "分享", "重命名", "删除 ", "刷新", "下载", "复制到...", "移动到...",
                                       "收藏", "取消收藏"]
    readonly property var movableAtOnce: ["打开", "分享", "重命名", "删除 ", "刷新", "收藏", "取消收藏"]
    Component {
        id: entryComp
        MenuDelegate {
            property string entryText
            text: entryText
            visible: menu.shows(entryText)
            height: visible ? implicitHeight : 0
            enabled: visible && menu.entry(entryText).enabled
            onTriggered: menu.choose(entryText, menu.movableAtOnce.indexOf(entryText) >= 0)
        }
    }
    Component {
        id: ruleComp
        MenuDelegate {
            property var rule
            text: rule && rule.rulecode !== undefined ? String(rule.rulecode) : ""
            onTriggered: {
                menu.dismiss();
                if (menu.callbackCombId)
                    menu.callbackCombId.submitCensorWith(rule, menu.resourceFile);
            }
        }
    }
    // Owner of the made entries: they are deleted with the menu.
    property Item entryHolder: Item {}
    Component.onCompleted: {
        for (var i = 0; i < entryTexts.length; ++i)
            addItem(entryComp.createObject(entryHolder, {"entryText": entryTexts[i]}));
    }
    function setRules(rules) {
        while (censorMenu.count > 0)
            censorMenu.takeItem(0).destroy();
        for (var i = 0; i < rules.length; ++i)
            censorMenu.addItem(ruleComp.createObject(entryHolder, {"rule": rules[i]}));
    }

    property Menu censorMenu: Menu {
        id: censorMenu
        objectName: "censorMenu"
        title: "提交审核"
        background: MenuBg { config: menu.config }
    }
    Timer {
        id: restoreMovable
        interval: 1900
        onTriggered: if (G.root) G.root.movable = true
    }
}
