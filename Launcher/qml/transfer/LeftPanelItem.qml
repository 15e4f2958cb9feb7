import QtQuick 2.15
import "../js/global.js" as G

// One entry of the transfer page's left panel: a list's name with its count
// ("正在下载(3)", or the bare name at 0). panel is the right panel it shows
// (null while that list is not built); running tells a running list.
Rectangle {
    id: item
    property var config: G.root ? G.root.config : null
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0
    property string name: ""
    property int count: 0
    property bool checked: false
    property bool running: false
    property var panel: null
    readonly property string label: count > 0 ? name + "(" + count + ")" : name
    signal clicked()

    width: parent ? parent.width : 180
    height: 36
    color: checked ? (config ? config.treeItemCheckedBackColor : "#E3EDF9") : "transparent"

    Rectangle {
        visible: item.checked
        width: 3
        height: parent.height
        color: "#2D7FF0"
    }
    Text {
        textFormat: Text.PlainText
        objectName: "entryLabel"
        x: 40
        anchors.verticalCenter: parent.verticalCenter
        text: item.label
        font.family: "微软雅黑"
        font.pixelSize: 13
        color: item.checked ? "#2D7FF0"
                            : (item.config ? item.config.themeTextColor : "#333333")
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: item.clicked()
    }
}
