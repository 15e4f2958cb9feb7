import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G

// The menu of the list's empty space: reload, upload, new folder.
Menu {
    id: menu
    objectName: "simpleRightMenu"
    property var callbackCombId: null
    property var config: G.root ? G.root.config : null

    function openPopMenu(x, y) {
        if (G.root)
            G.root.movable = false;
        popup(x, y);
    }
    function choose(text) {
        restoreMovable.stop();
        if (G.root)
            G.root.movable = true;
        if (callbackCombId)
            callbackCombId.menuAction(text, null);
        else
            console.warn("SimpleRightMenu: no resource list for", text);
    }

    padding: 0
    background: MenuBg { config: menu.config }
    delegate: MenuDelegate { config: menu.config }
    onClosed: restoreMovable.restart()

    MenuDelegate { config: menu.config; text: "刷新"; onTriggered: menu.choose(text) }
    MenuDelegate { config: menu.config; text: "上传"; onTriggered: menu.choose(text) }
    MenuDelegate { config: menu.config; text: "新建文件夹"; onTriggered: menu.choose(text) }

    Timer {
        id: restoreMovable
        interval: 1900
        onTriggered: if (G.root) G.root.movable = true
    }
}
