import QtQuick 2.15
import QtQuick.Controls 2.15

// The share link created: its address, name, validity and rendition; the
// address goes to the clipboard on request.
EditDialogFrame {
    id: dialog
    property string url: ""
    readonly property var lines: [urlLine.text, nameLine.text, expireLine.text, typeLine.text]

    title: "分享文件链接"
    width: 460
    bodyHeight: 120
    confirmText: "复制文件链接"

    function openDialog(strUrl, resourceName, fileType, expireValue) {
        url = strUrl;
        urlLine.text = "链接地址：" + strUrl;
        nameLine.text = "文件名称：" + resourceName;
        expireLine.text = Number(expireValue) <= 0 ? "有效期  ：永久" : "有效期  ：" + expireValue + "天";
        typeLine.text = "文件类型：" + fileType;
        open();
    }

    onConfirmed: {
        close();
        var model = qresModel();
        if (model)
            model.saveShareResLink(url);
        else
            console.warn("ShareResLinkSuccessDialog: no library model for the clipboard");
    }

    Column {
        width: parent.width
        spacing: 8
        Text { id: urlLine; textFormat: Text.PlainText; width: parent.width; elide: Text.ElideMiddle; color: dialog.textColor }
        Text { id: nameLine; textFormat: Text.PlainText; width: parent.width; elide: Text.ElideRight; color: dialog.textColor }
        Text { id: expireLine; textFormat: Text.PlainText; color: dialog.textColor }
        Text { id: typeLine; textFormat: Text.PlainText; color: dialog.textColor }
    }
}
