import QtQuick 2.15

// Settings page "上传设置".
Item {
    id: page
    property var settingDialogId: null
    CountField {
        x: 24
        y: 20
        settingDialogId: page.settingDialogId
        key: "maxUploadTaskCount"
        label: "最多支持同时上传任务数"
    }
}
