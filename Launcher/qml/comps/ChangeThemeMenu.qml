import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G

// Submenu "外观": light and dark appearance, the current one checked.
Menu {
    id: menu
    property var config: G.root ? G.root.config : null
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0

    title: "外观"
    padding: 0
    background: MenuBg { config: menu.config }
    delegate: MenuDelegate { config: menu.config }

    MenuDelegate {
        config: menu.config
        text: "浅色外观"
        currentItemChecked: menu.currentTheme === 0
        onTriggered: if (menu.config) menu.config.changeTheme(0)
    }
    MenuDelegate {
        config: menu.config
        text: "深色外观"
        currentItemChecked: menu.currentTheme === 1
        onTriggered: if (menu.config) menu.config.changeTheme(1)
    }
}
