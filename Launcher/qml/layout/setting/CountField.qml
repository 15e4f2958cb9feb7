import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../js/global.js" as G

// A count of parallel transfers, 1 to 12. Only an edit stores a value, and
// only a whole value in range: an emptied field keeps the stored count.
Row {
    id: row
    property var settingDialogId: null
    property string key: ""
    property string label: ""
    readonly property var json: settingDialogId ? settingDialogId.contentJson : null
    readonly property var config: G.root ? G.root.config : null
    spacing: 8

    function shownCount() {
        if (!json)
            return "";
        var stored = Number(json[key]);
        if (isNaN(stored))
            return "";
        return String(Math.min(stored, 12));
    }

    SettingLabel {
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
    }
    TextField {
        id: field
        objectName: row.key + "Field"
        width: 60
        height: 28
        text: row.shownCount()
        selectByMouse: true
        validator: RegularExpressionValidator { regularExpression: /[1-9]|[1][0-2]/ }
        color: row.config ? row.config.dialogTextColor : "#333333"
        background: Rectangle {
            color: row.config ? row.config.inputFlatColor : "#FFFFFF"
            border.width: 1
            border.color: row.config ? row.config.inputBorderColor : "#CDCDCD"
            radius: 2
        }
        onTextEdited: {
            var value = parseInt(text, 10);
            if (row.json && value >= 1 && value <= 12)
                row.json[row.key] = value;
        }
    }
    Text {
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
        text: "只能输入1~12之间的数字"
        font.pixelSize: 12
        color: row.config ? row.config.grayNoticeColor : "#777777"
    }
}
