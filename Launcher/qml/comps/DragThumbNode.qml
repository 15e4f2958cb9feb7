import QtQuick 2.15
import QtGraphicalEffects 1.15
import "../js/library.js" as Lib

// Drag preview of a thumbnail cell: the rounded picture, over a blurred copy
// unless it is a horizontal picture.
Item {
    id: node
    property var resourceFile: ({})
    width: 180
    height: 140
    readonly property string typeIcon: Lib.typeIconUrl(resourceFile.type, 0)

    Item {
        id: frame
        width: 160
        height: 89.04
        anchors.centerIn: parent
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: Rectangle { width: frame.width; height: frame.height; radius: 6 }
        }
        FastBlur {
            anchors.fill: parent
            source: picture
            radius: 32
            visible: node.resourceFile.horizontally !== true
        }
        Image {
            id: picture
            anchors.fill: parent
            asynchronous: true
            fillMode: node.resourceFile.horizontally === true ? Image.PreserveAspectCrop : Image.PreserveAspectFit
            source: node.resourceFile.iconUrl ? node.resourceFile.iconUrl : node.typeIcon
            onStatusChanged: if (status === Image.Error) source = node.typeIcon
        }
    }
}
