import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../js/global.js" as G
import "aclselection.js" as S

// One row of the access dialog: the caption over the inherited entries, an
// inherited entry (its group read-only), or an own entry whose group can be
// changed or removed ("删除", the last choice).
Item {
    id: node
    property var shareDialog: null
    property string entry: ""
    property int row: 0
    property bool inherited: false
    property color textColor: "#333333"
    readonly property bool isCaption: entry === S.CAPTION
    readonly property var parsed: S.parseEntry(entry)
    readonly property alias principalName: nameText.text

    width: ListView.view ? ListView.view.width : 300
    height: 32

    Text {
        id: nameText
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
        x: 8
        width: parent.width * 0.5
        elide: Text.ElideRight
        text: node.isCaption ? node.entry : node.parsed.name
        font.bold: node.isCaption
        color: node.textColor
    }
    Text {
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: nameText.right
        visible: node.inherited && !node.isCaption
        text: S.groupName(node.parsed.group)
        color: node.textColor
    }
    ComboBox {
        id: groupBox
        objectName: "groupBox"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: nameText.right
        width: 140
        height: 28
        visible: !node.inherited && !node.isCaption
        model: G.aclNames
        currentIndex: G.aclActs.indexOf(node.parsed.group)
        ToolTip.visible: hovered && currentIndex >= 0
        ToolTip.text: currentIndex >= 0 && G.aclNoteListModel[currentIndex] !== undefined
                      ? String(G.aclNoteListModel[currentIndex]) : ""
        onActivated: {
            if (!node.shareDialog)
                return;
            if (index === G.aclNames.length - 1) {
                node.shareDialog.removeAclItem(node.row, node.entry);
                return;
            }
            var p = node.parsed;
            node.shareDialog.updateAclItem(node.row, S.entryText(p.id, p.name, p.type, G.aclActs[index]));
        }
    }
}
