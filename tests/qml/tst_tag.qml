import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/comps"

Item {
    id: top
    width: 600
    height: 400

    TestRoot { id: shell; anchors.fill: parent }
    Component { id: tagComp; Tag { tagData: ({"name": "人物", "tags": ["甲", "乙"]}) } }
    SignalSpy { id: added; signalName: "tagAdded" }
    SignalSpy { id: deleted; signalName: "tagDeled" }
    SignalSpy { id: updated; signalName: "tagUpdate" }

    TestCase {
        name: "Tag"
        when: windowShown

        function input(t) {
            return findInput(t);
        }
        function findInput(item) {
            if (item.objectName === "tagInput")
                return item;
            for (var i = 0; i < item.children.length; ++i) {
                var f = findInput(item.children[i]);
                if (f)
                    return f;
            }
            return null;
        }
        function make(data) {
            var t = createTemporaryObject(tagComp, shell, data || {});
            added.target = t;
            deleted.target = t;
            updated.target = t;
            added.clear();
            deleted.clear();
            updated.clear();
            return t;
        }

        function test_enterAddsTag() {
            var t = make();
            compare(t.tagCount, 2);
            var i = input(t);
            i.forceActiveFocus();
            keyClick(Qt.Key_A);
            keyClick(Qt.Key_B);
            keyClick(Qt.Key_Return);
            compare(added.count, 1);
            compare(added.signalArguments[0][1], "ab");
            compare(t.tagCount, 3);
            compare(t.tagData.tags, ["甲", "乙", "ab"]);
            compare(i.text, "");
            keyClick(Qt.Key_Enter);       // nothing typed: nothing added
            compare(added.count, 1);
        }

        function test_inputRefusesSixteenthCharacter() {
            var t = make();
            var i = input(t);
            i.forceActiveFocus();
            for (var n = 0; n < 16; ++n)
                keyClick(Qt.Key_X);
            compare(i.text.length, 15);
        }

        function test_focusLossAddsTag() {
            var t = make();
            var i = input(t);
            i.forceActiveFocus();
            keyClick(Qt.Key_Q);
            top.forceActiveFocus();
            compare(added.count, 1);
            compare(t.tagCount, 3);
        }

        function test_backspace() {
            var t = make({tagData: {"name": "空", "tags": []}});
            var i = input(t);
            i.forceActiveFocus();
            keyClick(Qt.Key_Backspace);    // no chips: ignored
            compare(deleted.count, 0);

            t = make();
            i = input(t);
            i.forceActiveFocus();
            keyClick(Qt.Key_Z);
            keyClick(Qt.Key_Backspace);    // deletes the typed character only
            compare(deleted.count, 0);
            compare(t.tagCount, 2);
            keyClick(Qt.Key_Backspace);    // empty input: the last chip goes
            compare(deleted.count, 1);
            compare(deleted.signalArguments[0][1], 1);
            compare(deleted.signalArguments[0][2], "乙");
            compare(t.tagCount, 1);
            compare(t.tagData.tags, ["甲"]);
        }

        function test_chipRemoveAndUpdate() {
            var t = make();
            t.removeAt(0);
            compare(deleted.count, 1);
            compare(deleted.signalArguments[0][1], 0);
            compare(deleted.signalArguments[0][2], "甲");
            compare(t.tagData.tags, ["乙"]);
            t.updateAt(0, "丙");
            compare(updated.count, 1);
            compare(updated.signalArguments[0][2], "丙");
            compare(t.tagData.tags, ["丙"]);
        }

        function findNamed(item, name) {
            if (item.objectName === name)
                return item;
            for (var i = 0; i < item.children.length; ++i) {
                var f = findNamed(item.children[i], name);
                if (f)
                    return f;
            }
            return null;
        }

        // A category the server sends without values still lets a user add
        // one: the input is framed and hinted, a click puts the cursor in it.
        function test_clickIntoEmptyCategory_data() {
            return [{tag: "light", theme: 0}, {tag: "dark", theme: 1}];
        }

        function test_clickIntoEmptyCategory(data) {
            var before = shell.config.currentTheme;
            shell.config.currentTheme = data.theme;
            var t = make({tagData: {"name": "人物", "tags": []}});
            var box = findNamed(t, "tagInputBox");
            var hint = findNamed(t, "tagInputHint");
            verify(box.visible && box.width >= 60 && box.height > 0);
            verify(box.border.width > 0);
            verify(!Qt.colorEqual(box.border.color, box.color), "the frame stands out");
            verify(hint.visible);
            compare(hint.textFormat, Text.PlainText);
            mouseClick(box);
            verify(input(t).activeFocus);
            verify(!hint.visible);
            keyClick(Qt.Key_N);
            keyClick(Qt.Key_E);
            keyClick(Qt.Key_W);
            keyClick(Qt.Key_Return);
            compare(t.tagData.tags, ["new"]);
            compare(added.count, 1);
            shell.config.currentTheme = before;
        }

        function test_heightFollowsLines() {
            var t = make({flowWidth: 120, tagData: {"name": "多", "tags": ["一二三四", "五六七八", "九十", "十一"]}});
            verify(t.lineCount >= 2, "lines " + t.lineCount);
            compare(t.implicitHeight, t.lineCount * t.itemHeight + 16 + 10);
        }
    }
}
