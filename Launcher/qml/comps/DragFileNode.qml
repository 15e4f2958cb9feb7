import QtQuick 2.15

// Drag preview of a list row: its icon on a transparent ground.
Item {
    property var resourceFile: ({})
    width: 121
    height: 70
    FileIcon {
        anchors.fill: parent
        type: resourceFile.type !== undefined ? resourceFile.type : 100
        Component.onCompleted: if (resourceFile.iconUrl) source = resourceFile.iconUrl
    }
}
