import QtQuick
import QtQuick.Controls.Basic
import "../VideoButton"

// A one-line search field with a match counter (current, "/", total) and
// step buttons. It only collects: Enter emits search(keyword) with the
// whole text, the buttons emit their steps whatever the counter shows, and
// the counter shows what its user writes through the two functions.
Rectangle {
    id: fullSearchRec

    signal search(string keyword)
    signal markVoiceToUp()
    signal markVoiceToDown()

    function setMatchedCount(matchedCount) {
        matchedCountTextId.text = String(matchedCount)
    }

    function setMatchedCurNum(curNum) {
        curCountTextId.text = String(curNum)
    }

    color: config.inputFlatColor
    border.width: 1
    border.color: "#2D7FF0"
    radius: 3

    TextField {
        id: searchInputId
        objectName: "searchInputId"
        anchors.fill: parent
        verticalAlignment: TextInput.AlignVCenter
        leftPadding: 5
        // Typed text stops short of the counter and the buttons.
        rightPadding: parent.width - curCountTextId.x + 4
        topPadding: 0
        bottomPadding: 0
        color: config.themeTextColor
        selectByMouse: true
        selectionColor: "#1890FF"
        selectedTextColor: "#FFFFFF"
        font.family: "微软雅黑"
        font.pixelSize: 12
        clip: true
        maximumLength: 22
        focus: true
        background: null
        placeholderText: "输入关键字,回车搜索"
        placeholderTextColor: "#99A6C4"
        onAccepted: {
            console.log("SearchBox searchInputId: " + text)
            fullSearchRec.search(text)
        }
    }

    IconButton {
        id: searchVoiceToDownId
        objectName: "searchVoiceToDownId"
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 13
        height: 13
        iconType: "searchVoiceDown"
        onClicked: fullSearchRec.markVoiceToDown()
    }

    IconButton {
        id: searchVoiceToUpId
        objectName: "searchVoiceToUpId"
        anchors.right: searchVoiceToDownId.right
        anchors.rightMargin: 23
        anchors.verticalCenter: parent.verticalCenter
        width: 13
        height: 13
        iconType: "searchVoiceUp"
        onClicked: fullSearchRec.markVoiceToUp()
    }

    Rectangle {
        id: recLineId
        anchors.right: searchVoiceToUpId.right
        anchors.rightMargin: 26
        anchors.verticalCenter: parent.verticalCenter
        width: 1
        height: parent.height - 10
        color: "#DCDFE6"
    }

    Text {
        id: matchedCountTextId
        objectName: "matchedCountTextId"
        anchors.right: recLineId.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: "0"
        color: "#99A6C4"
        font.family: "微软雅黑"
        font.pixelSize: 12
    }

    Text {
        id: matchedCountLine
        anchors.right: matchedCountTextId.right
        anchors.rightMargin: 13
        anchors.verticalCenter: parent.verticalCenter
        width: 10
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        text: "/"
        color: "#99A6C4"
        font.family: "微软雅黑"
        font.pixelSize: 12
    }

    Text {
        id: curCountTextId
        objectName: "curCountTextId"
        anchors.right: matchedCountLine.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: "0"
        color: "#2D7FF0"
        font.family: "微软雅黑"
        font.pixelSize: 12
    }
}
