import QtQuick 2.15
import "qrc:/qml/config"
import "qrc:/qml/js/global.js" as G

// Stand-in for the main window as the edit dialogs reach it through G.root:
// the theme, the library model of the fixture, and the notices shown (in
// its child "record").
Item {
    id: root
    width: 1100
    height: 730
    property bool movable: true
    property alias config: theme
    property var qresModel: Fixture.model
    signal aclUserTabIndexChanged(var index)
    signal updateOrganizationTree(var organizationTree)
    // The notices shown, kept on a child: the root offers only what the main
    // window offers.
    Item {
        id: record
        objectName: "record"
        property var toasts: []
    }
    function showToast(text) { record.toasts = record.toasts.concat([String(text)]); }
    // As the main window: the tree's units into G, then the signal.
    function setOrganizationTree(organizationTree) {
        G.organizationData = organizationTree ? organizationTree.children : [];
        updateOrganizationTree(organizationTree);
    }

    Config { id: theme }
    Component.onCompleted: G.initMain(root)
}
