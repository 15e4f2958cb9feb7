import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ".."
import "../../js/global.js" as G
import "aclselection.js" as S

// Chooses the principals that join the access entries: roles, users,
// organisation units and projects. Confirming hands the ticks to
// shareDialog, which adds or removes its own entries.
EditDialogFrame {
    id: dialog
    property var shareDialog: null
    property bool organizationTreeShown: false
    property alias currentIndex: tabBar.currentIndex
    readonly property var panels: [rolePanel, userPanel, orgPanel, groupPanel]
    signal initOrganizationTree()

    title: "选择用户"
    width: 560
    bodyHeight: 420

    function emitTabIndex(index) {
        if (G.root && typeof G.root.aclUserTabIndexChanged === "function")
            G.root.aclUserTabIndexChanged(index);
    }

    function loadFirstPage(panel) {
        panel.searchField.text = "";
        panel.query(0);
    }

    function openDialog() {
        var model = qresModel();
        if (model)
            model.tryGetOrganizationTree();
        loadFirstPage(rolePanel);
        loadFirstPage(userPanel);
        loadFirstPage(groupPanel);
        open();
        if (tabBar.currentIndex === 2) {
            tabBar.currentIndex = 0;
            tabBar.currentIndex = 2;
        }
        emitTabIndex(0);
    }

    function resetTabViewTabIndex() {
        tabBar.currentIndex = 0;
    }

    function tickUnits(units) {
        for (var i = 0; units && i < units.length; ++i) {
            units[i].checked = G.aclOrgIdList.indexOf(String(units[i].id)) >= 0;
            tickUnits(units[i].children);
        }
    }

    function setOrganizationTree(organizationTree) {
        G.organizationData = organizationTree && organizationTree.children ? organizationTree.children : [];
        tickUnits(G.organizationData);
        orgPanel.build();
    }

    onInitOrganizationTree: orgPanel.build()

    onConfirmed: {
        close();
        if (!shareDialog) {
            console.warn("SelectUserForAclDialog: no access dialog for the selection");
            return;
        }
        shareDialog.addRoleAcl();
        shareDialog.addUserAcl();
        shareDialog.addOrgAcl();
        shareDialog.addGroupAcl();
        shareDialog.initAclList(true, false);
    }

    Connections {
        target: G.root
        ignoreUnknownSignals: true
        function onUpdateOrganizationTree(organizationTree) {
            dialog.tickUnits(G.organizationData);
            orgPanel.build();
        }
        function onAclUserTabIndexChanged(index) {
            if (index === 2)
                orgPanel.build();
        }
    }

    TabBar {
        id: tabBar
        width: parent.width
        onCurrentIndexChanged: {
            if (currentIndex === 2 && !dialog.organizationTreeShown) {
                dialog.organizationTreeShown = true;
                dialog.initOrganizationTree();
            }
            dialog.emitTabIndex(currentIndex);
        }
        TabButton { text: "角色" }
        TabButton { text: "用户" }
        TabButton { text: "组织结构" }
        TabButton { text: "项目" }
    }
    StackLayout {
        anchors.top: tabBar.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        width: parent.width
        currentIndex: tabBar.currentIndex
        RolePanel { id: rolePanel }
        UserPanel { id: userPanel }
        OrganizationPanel { id: orgPanel }
        GroupPanel { id: groupPanel }
    }
}
