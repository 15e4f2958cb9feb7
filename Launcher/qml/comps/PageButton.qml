import QtQuick 2.15

// One button of the paging control: a page number (or an arrow given as
// label), highlighted while it is the current page.
Item {
    id: button
    objectName: "pageButton"
    property int pageNumber: 0
    property int pageCurrent: 0
    property string label: String(pageNumber)
    property color textColor: "#666666"
    property color highlightedColor: "#1989FA"
    readonly property bool current: pageNumber > 0 && pageNumber === pageCurrent
    signal click()

    implicitWidth: Math.max(24, caption.implicitWidth + 10)
    implicitHeight: 24
    opacity: enabled ? 1.0 : 0.3

    Text {
        id: caption
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: button.label
        font.pixelSize: 13
        color: button.current ? button.highlightedColor : button.textColor
    }

    MouseArea {
        anchors.fill: parent
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.click()
    }
}
