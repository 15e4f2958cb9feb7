import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G

// Editor of one tag category of the import dialog's catalogue panel: the
// category name, its tags as editable chips and an input for a new tag.
Item {
    id: editor
    property var config: G.root ? G.root.config : null
    property var tagData: ({"name": "", "tags": []})
    property int mIndex: -1
    property int fontSize: 10
    property int maxInputTagLength: 15
    property real itemHeight: 22
    property real flowWidth: 200
    // The catalogue panel that owns the tag lists; optional.
    property var catlogPanel: null
    readonly property alias inputText: input.text
    readonly property int tagCount: chips.count
    readonly property int lineCount: Math.floor(inputBox.y / (itemHeight + 1)) + 1

    signal tagAdded(var tagModel, string tag)
    signal tagUpdate(var tagModel, int index, string tag)
    signal tagDeled(var tagModel, int index, string tag)

    function tagList() {
        if (!tagData)
            return [];
        if (!tagData.tags)
            tagData.tags = [];
        return tagData.tags;
    }

    function reload() {
        reloading = true;
        if (catlogPanel && mIndex >= 0 && catlogPanel.tagList && catlogPanel.tagList[mIndex])
            tagData = catlogPanel.tagList[mIndex];
        reloading = false;
        chips.clear();
        var tags = tagList();
        for (var i = 0; i < tags.length; ++i)
            chips.append({"tag": String(tags[i])});
    }

    function commitInput() {
        var text = input.text;
        if (text === "")
            return;
        tagList().push(text);
        chips.append({"tag": text});
        input.text = "";
        tagAdded(tagData, text);
    }

    function removeAt(index) {
        if (index < 0 || index >= chips.count)
            return;
        var text = chips.get(index).tag;
        tagDeled(tagData, index, text);
        tagList().splice(index, 1);
        chips.remove(index);
    }

    function updateAt(index, text) {
        if (index < 0 || index >= chips.count)
            return;
        chips.setProperty(index, "tag", text);
        tagList()[index] = text;
        tagUpdate(tagData, index, text);
    }

    implicitWidth: 100 + 12 + flowWidth
    implicitHeight: flow.height + 10

    property bool reloading: false
    onTagDataChanged: if (!reloading) reload()
    Component.onCompleted: {
        if (catlogPanel && typeof catlogPanel.loadTagList === "function")
            catlogPanel.loadTagList();
        reload();
    }

    Connections {
        target: editor.catlogPanel
        ignoreUnknownSignals: true
        function onInitTag() { editor.reload(); }
        function onResetTagInput() { input.text = ""; }
        function onCatlogPanelPressed() { input.focus = false; }
    }

    ListModel { id: chips }

    Text {
        textFormat: Text.PlainText
        id: nameText
        width: 100
        // On the middle of the first line of tags, as the other labels of
        // the dialog sit on the middle of their inputs.
        y: Math.max(0, (editor.itemHeight - nameText.font.pixelSize * 1.4) / 2)
        lineHeightMode: Text.FixedHeight
        lineHeight: nameText.font.pixelSize * 1.4
        verticalAlignment: Text.AlignVCenter
        text: editor.tagData && editor.tagData.name !== undefined ? editor.tagData.name : ""
        font.family: "微软雅黑"
        font.pixelSize: 14
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.WrapAnywhere
        color: editor.config ? editor.config.themeTextColor : "#333333"
    }

    Flow {
        id: flow
        x: nameText.width + 12
        width: editor.flowWidth
        height: editor.lineCount * editor.itemHeight + 16
        rightPadding: 16
        spacing: 1

        Repeater {
            model: chips
            delegate: Rectangle {
                id: chip
                height: editor.itemHeight
                width: chipText.implicitWidth + closeMark.width + 14
                radius: 10
                color: "transparent"
                border.width: 1
                border.color: "#77c7ff"

                TextInput {
                    id: chipText
                    x: 7
                    anchors.verticalCenter: parent.verticalCenter
                    text: model.tag
                    font.family: "微软雅黑"
                    font.pixelSize: editor.fontSize
                    color: editor.config ? editor.config.themeTextColor : "#333333"
                    selectByMouse: true
                    onAccepted: editor.updateAt(index, text)
                }
                Rectangle {
                    id: closeMark
                    width: 14
                    height: 14
                    radius: 7
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    color: closeArea.pressed ? "gray" : (closeArea.containsMouse ? "red" : "transparent")
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: "×"
                        font.pixelSize: 12
                        color: closeArea.containsMouse ? "#FFFFFF" : "#77c7ff"
                    }
                    MouseArea {
                        id: closeArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: editor.removeAt(index)
                    }
                }
            }
        }

        // The input is framed and carries a hint: on the dialog's own colour
        // an unframed, empty input cannot be seen, and a category without
        // tags would offer nothing to click.
        Rectangle {
            id: inputBox
            objectName: "tagInputBox"
            width: Math.min(Math.max(64, input.contentWidth + 16), Math.max(64, editor.flowWidth - 16))
            height: editor.itemHeight
            radius: 10
            color: editor.config ? editor.config.inputFlatColor : "#FFFFFF"
            border.width: 1
            border.color: input.activeFocus ? "#77c7ff"
                                            : (editor.config && editor.config.currentTheme === 1 ? "#4A4B4F" : "#C8C8C8")
            Text {
                objectName: "tagInputHint"
                textFormat: Text.PlainText
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: input.text === "" && !input.activeFocus
                text: "添加标签"
                font.family: "微软雅黑"
                font.pixelSize: 10
                color: "#999999"
            }
            TextInput {
                id: input
                objectName: "tagInput"
                anchors.fill: parent
                leftPadding: 4
                rightPadding: 4
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                maximumLength: editor.maxInputTagLength
                font.family: "微软雅黑"
                font.pixelSize: 10
                color: editor.config ? editor.config.themeTextColor : "#333333"
                selectByMouse: true
                Keys.onReturnPressed: editor.commitInput()
                Keys.onEnterPressed: editor.commitInput()
                Keys.onPressed: {
                    if (event.key === Qt.Key_Backspace && input.text === "" && chips.count > 0) {
                        editor.removeAt(chips.count - 1);
                        event.accepted = true;
                    }
                }
                onActiveFocusChanged: if (!activeFocus) editor.commitInput()
            }
        }
    }
}
