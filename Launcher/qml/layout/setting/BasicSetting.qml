import QtQuick 2.15
import "../../comps"

// Settings page "基本设置": window on top, start at log-in, work mode.
Item {
    id: page
    property var settingDialogId: null
    readonly property var json: settingDialogId ? settingDialogId.contentJson : null

    Column {
        x: 24
        y: 20
        spacing: 16
        MyCheckBox {
            objectName: "topMainWindowBox"
            text: "主窗口顶置"
            checked: page.json ? page.json.isTopMainWindow === true : false
            onCheckedChanged: if (page.json) page.json.isTopMainWindow = checked
        }
        MyCheckBox {
            objectName: "startOnPowerBox"
            text: "开机启动"
            checked: page.settingDialogId ? page.settingDialogId.isStartOnPower : false
            onCheckedChanged: if (page.settingDialogId) page.settingDialogId.isStartOnPower = checked
        }
        SettingLabel { text: "工作方式" }
        Row {
            spacing: 24
            MyRadioButton {
                objectName: "workModeShare"
                text: "网络共享"
                checked: page.json ? Number(page.json.workMode) === 0 : false
                onCheckedChanged: if (checked && page.json) page.json.workMode = 0
            }
            MyRadioButton {
                objectName: "workModeHttp"
                text: "HTTP/HTTPS"
                checked: page.json ? (page.json.workMode === undefined || Number(page.json.workMode) === 1) : true
                onCheckedChanged: if (checked && page.json) page.json.workMode = 1
            }
        }
    }
}
