import QtQuick 2.15
import QtGraphicalEffects 1.15

// Small busy ring: the foreground runs up to value / (max - min) and starts over.
ConicalGradient {
    id: ring
    property real barWidth: 2
    property color foregroundColor: "#FFFFFF"
    property color backgroundColor: "#000000"
    property real minValue: 0
    property real maxValue: 100
    property real value: 0
    property int counter: 0
    readonly property real fraction: maxValue > minValue
                                     ? Math.max(0, Math.min(1, value / (maxValue - minValue))) : 0

    width: 16
    height: 16
    angle: 0

    source: Rectangle {
        width: ring.width
        height: ring.height
        radius: width / 2
        color: "transparent"
        border.width: ring.barWidth
        border.color: "#000000"
    }
    gradient: Gradient {
        GradientStop { position: 0.0; color: ring.foregroundColor }
        GradientStop { position: ring.fraction; color: ring.foregroundColor }
        GradientStop { position: Math.min(1, ring.fraction + 0.001); color: ring.backgroundColor }
        GradientStop { position: 1.0; color: ring.backgroundColor }
    }

    Timer {
        id: stepTimer
        interval: 1000
        repeat: true
        running: ring.visible
        onTriggered: {
            ring.counter += 10;
            ring.value = ring.counter % 100;
        }
    }
    onVisibleChanged: if (!visible) counter = 0
}
