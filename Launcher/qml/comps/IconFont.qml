import QtQuick 2.15
import QtGraphicalEffects 1.15

// One of the built-in icons, named by type; tinted when a colour is set.
Image {
    id: icon
    property string type: "error"
    property color color: "transparent"
    readonly property bool tinted: color.a > 0

    source: Qt.resolvedUrl("../images/icons/" + type + ".png")
    fillMode: Image.PreserveAspectFit
    smooth: true
    mipmap: true
    sourceSize.width: 64
    sourceSize.height: 64

    layer.enabled: tinted
    layer.effect: ColorOverlay {
        color: icon.color
    }
}
