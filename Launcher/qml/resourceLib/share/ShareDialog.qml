import QtQuick 2.15
import QtQuick.Controls 2.15
import ".."
import "../../comps"
import "../../js/global.js" as G
import "aclselection.js" as S

// Who may do what with one resource: its own entries (editable) and, below
// a caption, the entries it inherits from its folder. The result replaces
// the resource's entries on the server.
EditDialogFrame {
    id: dialog
    property string resourceId: ""
    property bool isFolderRes: false
    property var aclContentList: []
    property var inheritAclContentList: []
    property var aclList: []
    property int indexOfInheritAcl: 0
    // An entry list could not be read: nothing may be sent, or the
    // resource's entries would be replaced by what happens to show.
    property bool readFailed: false
    readonly property alias inheritBox: inheritBox
    readonly property alias selectDialog: selectUserDialog
    readonly property alias list: aclView

    title: "设置访问权限"
    width: 520
    bodyHeight: 380
    confirmEnabled: !readFailed

    function splitEntries(text) {
        return text ? String(text).split(";") : [];
    }

    function openDialog(resId, folderId, isFolder) {
        S.resetSelection();
        resourceId = resId;
        isFolderRes = isFolder === true;
        var model = qresModel();
        var failed = !model;
        if (model) {
            aclContentList = splitEntries(model.getAclContentList(resId, false));
            failed = model.aclReadFailed();
            inheritAclContentList = splitEntries(model.getAclContentList(folderId, true));
            failed = failed || model.aclReadFailed();
        } else {
            aclContentList = [];
            inheritAclContentList = [];
        }
        readFailed = failed;
        inheritBox.checked = true;
        initAclList(true, false);
        open();
        selectUserDialog.resetTabViewTabIndex();
    }

    // The inherited entries show only while the inherit box is ticked, also
    // when the list is rebuilt after an edit: what is shown is what is sent.
    function initAclList(inheritAcl, toLastIndex) {
        var shown = aclContentList.slice();
        S.rebuildOwnIds(aclContentList);
        indexOfInheritAcl = aclContentList.length;
        if (inheritAcl && inheritBox.checked && inheritAclContentList.length > 0)
            shown = shown.concat([S.CAPTION]).concat(inheritAclContentList);
        aclList = shown;
        if (toLastIndex && shown.length > 1)
            aclView.positionViewAtIndex(shown.length - 2, ListView.Center);
    }

    function updateAclItem(index, acl) {
        var own = aclContentList.slice();
        own[index] = acl;
        aclContentList = own;
        var shown = aclList.slice();
        shown[index] = acl;
        aclList = shown;
    }

    function removeAclItem(index, acl) {
        var own = aclContentList.slice();
        own.splice(index, 1);
        aclContentList = own;
        initAclList(true, false);
    }

    function addAcl(kind) {
        aclContentList = S.applyTicks(kind, aclContentList);
    }
    function addRoleAcl() { addAcl("role"); }
    function addUserAcl() { addAcl("user"); }
    function addOrgAcl() { addAcl("org"); }
    function addGroupAcl() { addAcl("group"); }

    onConfirmed: {
        close();
        var aclContent = "";
        var wholeAcl = "";
        for (var i = 0; i < aclContentList.length; ++i) {
            var e = S.parseEntry(aclContentList[i]);
            aclContent += e.id + "," + e.type + "," + e.group + ";";
            wholeAcl += e.name + "[" + e.id + "]-" + S.groupName(e.group) + ",";
        }
        // The resource keeps inheriting while the box is ticked, also from a
        // folder that has no entries yet (the caption then shows nothing to
        // inherit): the flag is the user's choice, not the list's content.
        var model = qresModel();
        var ok = model ? model.updateAclContent(resourceId, isFolderRes, aclContent, wholeAcl, inheritBox.checked) : false;
        toast("共享" + (ok ? "成功" : "失败"));
    }

    MyCheckBox {
        id: inheritBox
        objectName: "inheritBox"
        text: "继承来自上级文件夹的权限"
        checked: true
        onToggled: dialog.initAclList(checked, checked)
    }
    MyButton {
        objectName: "addButton"
        anchors.right: parent.right
        anchors.verticalCenter: inheritBox.verticalCenter
        width: 72
        height: 28
        text: "添加"
        enabled: !dialog.readFailed
        onClicked: selectUserDialog.openDialog()
    }
    Text {
        id: caption
        textFormat: Text.PlainText
        anchors.top: inheritBox.bottom
        anchors.topMargin: 8
        text: dialog.readFailed ? "访问权限读取失败，请稍后重试" : "当前目录"
        objectName: "listCaption"
        color: dialog.readFailed ? "#E02020" : dialog.textColor
    }
    ListView {
        id: aclView
        objectName: "aclView"
        anchors.top: caption.bottom
        anchors.topMargin: 6
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: dialog.aclList
        delegate: ShareAclItemNode {
            objectName: "aclRow" + index
            shareDialog: dialog
            entry: modelData
            row: index
            inherited: index > dialog.indexOfInheritAcl
            textColor: dialog.textColor
        }
    }

    SelectUserForAclDialog {
        id: selectUserDialog
        shareDialog: dialog
    }
}
