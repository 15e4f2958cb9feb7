import QtQuick 2.15
import "../js/global.js" as G

// Column header of a transfer list: fixed titles, dividers that can be
// dragged sideways, and the resulting column positions that the rows follow
// (columnX, columnWidths).
Rectangle {
    id: header
    property var config: G.root ? G.root.config : null
    property var titles: []
    // Where the dividers start, as fractions of the width.
    property var splits: []
    property real minColumnWidth: 60
    readonly property var columnX: {
        var xs = [0];
        for (var i = 0; i < splits.length; ++i)
            xs.push(Math.round(splits[i] * width));
        return xs;
    }
    readonly property var columnWidths: {
        var ws = [];
        for (var i = 0; i < columnX.length; ++i)
            ws.push((i + 1 < columnX.length ? columnX[i + 1] : width) - columnX[i]);
        return ws;
    }

    // Moves divider i to x (in the header), keeping every column at least
    // minColumnWidth wide.
    function moveDivider(i, x) {
        if (width <= 0 || i < 0 || i >= splits.length)
            return;
        var left = (i > 0 ? splits[i - 1] * width : 0) + minColumnWidth;
        var right = (i + 1 < splits.length ? splits[i + 1] * width : width) - minColumnWidth;
        if (right < left)
            return;
        var moved = splits.slice();
        moved[i] = Math.min(Math.max(x, left), right) / width;
        splits = moved;
    }

    height: 36
    color: config ? config.listHeaderBarBackColor : "#F2F4F7"

    Repeater {
        model: header.titles.length
        Text {
            textFormat: Text.PlainText
            x: header.columnX[index] + (index === 0 ? 40 : 10)
            width: Math.max(0, header.columnWidths[index] - (index === 0 ? 40 : 10))
            height: header.height
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            text: header.titles[index]
            font.family: "微软雅黑"
            font.pixelSize: 13
            color: header.config ? header.config.itemTextTitleColor : "#222222"
        }
    }

    Repeater {
        model: header.splits.length
        Item {
            objectName: "columnDivider" + index
            x: header.columnX[index + 1] - width / 2
            width: 9
            height: header.height
            Rectangle {
                anchors.centerIn: parent
                width: 1
                height: 16
                color: header.config ? header.config.inputBorderColor : "#CDCDCD"
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.SplitHCursor
                onPositionChanged: header.moveDivider(index, mapToItem(header, mouse.x, 0).x)
            }
        }
    }
}
