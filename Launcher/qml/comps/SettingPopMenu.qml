import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G
import "../js/util.js" as Util

// The header's settings menu. The header opens the settings and version
// dialogs it hosts when their entries are chosen.
Menu {
    id: menu
    property var config: G.root ? G.root.config : null
    property bool widgetVisible: false
    property bool settingOpened: false
    signal settingClicked()
    signal versionClicked()

    function openAt(px, py) {
        popup(px, py);
    }

    padding: 0
    background: MenuBg { config: menu.config }
    delegate: MenuDelegate { config: menu.config }

    onAboutToShow: {
        restoreMovable.stop();
        settingOpened = false;
        widgetVisible = Util.desktopWidgetInVisible();
        if (G.root)
            G.root.movable = false;
    }
    // The settings dialog restores movability itself when it closes.
    onClosed: if (!settingOpened) restoreMovable.restart()

    MenuDelegate {
        config: menu.config
        text: "设置"
        onTriggered: {
            menu.settingOpened = true;
            menu.settingClicked();
        }
    }
    ChangeThemeMenu {
        config: menu.config
    }
    MenuDelegate {
        config: menu.config
        text: menu.widgetVisible ? "隐藏悬浮窗" : "显示悬浮窗"
        onTriggered: {
            if (menu.widgetVisible)
                Util.hideDesktopWidget();
            else
                Util.openDesktopWidget();
        }
    }
    MenuDelegate {
        config: menu.config
        text: "注销"
        onTriggered: if (G.root) G.root.toLogoutAndReboot()
    }
    MenuDelegate {
        config: menu.config
        text: "版本信息"
        onTriggered: menu.versionClicked()
    }
    MenuDelegate {
        config: menu.config
        text: "退出"
        onTriggered: if (G.root) G.root.exit()
    }

    Timer {
        id: restoreMovable
        interval: 1900
        onTriggered: if (G.root) G.root.movable = true
    }
}
