import QtQuick 2.15
import "qrc:/qml/config"
import "qrc:/qml/js/global.js" as G

// Stand-in for the shell's main window: what the components reach through
// G.root. Registers itself as G.root when complete.
Item {
    id: root
    width: 1100
    height: 730
    property bool movable: true
    property bool inloading: false
    property alias config: theme
    signal exit()
    // What the components asked of the window, kept on a child: the root
    // offers only what the main window offers.
    Item {
        id: record
        objectName: "record"
        property int logoutRequests: 0
        property int exitRequests: 0
    }
    onExit: record.exitRequests += 1
    function toLogoutAndReboot() { record.logoutRequests += 1; }
    function showToast(text) {}

    Config { id: theme }
    Component.onCompleted: G.initMain(root)
}
