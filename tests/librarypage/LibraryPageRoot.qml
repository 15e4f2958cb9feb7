import QtQuick 2.15
import "qrc:/qml/config"
import "qrc:/qml/resourceLib"
import "qrc:/qml/js/global.js" as G

// Stand-in for the main window as the production library page reaches it
// through G.root, with the page in it (made by LibraryPageCase once this
// root is registered, as the shell does).
Item {
    id: root
    width: 1280
    height: 800
    property bool movable: true
    property bool inloading: false
    property alias config: theme
    property var qresModel: QresModel
    signal privilegeUpdateNotify()
    signal updateEnvSig(var env)
    signal dragForPicSearch(var fileUris)
    signal headerPressed()
    signal downCountNotice(var count)
    signal mousePress(int x, int y)
    signal mouseMove(int x, int y)
    signal mouseRelease(int x, int y)
    // What the page asked of the window, kept on a child: the root offers
    // only what the main window offers.
    Item {
        id: record
        objectName: "record"
        property var toasts: []
        property int loadingShown: 0
        property int loadingHidden: 0
        property var downCounts: []
    }
    onDownCountNotice: record.downCounts = record.downCounts.concat([count])
    function showToast(text) { record.toasts = record.toasts.concat([String(text)]); }
    function showLoading() { record.loadingShown += 1; }
    function hideLoading() { record.loadingHidden += 1; }
    Config { id: theme }
    Component.onCompleted: G.initMain(root)

    // The page is made after the root is registered, as the shell does.
    Loader { id: pageLoader; objectName: "pageLoader"; anchors.fill: parent; active: false
             sourceComponent: Component { Pan {} } }
    // The asset library's page, made by the tests that need it.
    Loader { id: assetLoader; objectName: "assetLoader"; anchors.fill: parent; active: false; visible: false
             sourceComponent: Component { AssetLib {} } }
}
