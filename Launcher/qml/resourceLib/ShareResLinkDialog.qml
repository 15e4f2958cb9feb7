import QtQuick 2.15
import QtQuick.Controls 2.15

// A share link for one resource: the shared name, the validity in days or
// without limit, and the rendition. The link is shown by successDialog.
EditDialogFrame {
    id: dialog
    property var successDialog: null
    property string resId: ""
    readonly property alias nameField: nameField
    readonly property alias customChoice: customChoice
    readonly property alias foreverChoice: foreverChoice
    readonly property alias daysField: daysField
    readonly property alias renditionBox: renditionBox

    title: "分享文件链接"
    width: 420
    bodyHeight: 150
    confirmText: "创建链接"

    function openDialog(resourceObj) {
        resId = resourceObj && resourceObj.id !== undefined ? String(resourceObj.id) : "";
        nameField.text = resourceObj && resourceObj.name !== undefined ? String(resourceObj.name) : "";
        renditionBox.currentIndex = 0;
        open();
    }

    onConfirmed: {
        close();
        // An empty or unreadable day count falls back to the shown default.
        var days = parseInt(daysField.text, 10);
        if (!(days >= 1))
            days = 7;
        var expireValue = customChoice.checked ? days : 0;
        var fileType = renditionBox.currentIndex === 1 ? 1 : 2;
        var model = qresModel();
        var url = model ? model.createShareResLink(resId, nameField.text, fileType, expireValue) : "";
        if (!url) {
            toast("创建分享链接失败");
            return;
        }
        if (successDialog)
            successDialog.openDialog(url, nameField.text, renditionBox.currentText, expireValue);
        else
            console.warn("ShareResLinkDialog: no dialog to show the link");
    }

    Grid {
        columns: 2
        rowSpacing: 10
        columnSpacing: 10
        verticalItemAlignment: Grid.AlignVCenter
        Text { textFormat: Text.PlainText; text: "文件名称"; color: dialog.textColor }
        TextField { id: nameField; objectName: "shareName"; width: 260; height: 30; selectByMouse: true }
        Text { textFormat: Text.PlainText; text: "有效期"; color: dialog.textColor }
        Row {
            spacing: 6
            ButtonGroup { id: validity }
            RadioButton { id: customChoice; objectName: "customChoice"; text: "自定义"; checked: true; ButtonGroup.group: validity }
            TextField {
                id: daysField
                objectName: "daysField"
                width: 50
                height: 30
                text: "7"
                validator: IntValidator { bottom: 1 }
                enabled: customChoice.checked
            }
            Text { textFormat: Text.PlainText; text: "天"; color: dialog.textColor; anchors.verticalCenter: parent.verticalCenter }
            RadioButton { id: foreverChoice; objectName: "foreverChoice"; text: "永久"; ButtonGroup.group: validity }
        }
        Text { textFormat: Text.PlainText; text: "文件类型"; color: dialog.textColor }
        ComboBox { id: renditionBox; objectName: "renditionBox"; width: 120; model: ["低码", "高码"] }
    }
}
