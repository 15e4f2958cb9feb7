import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/component"

// The drop-down menus: the box with its menu, and a menu held alone, in a
// window so that the mouse and keys reach them.
Item {
    id: root
    width: 400
    height: 400

    property QtObject config: Config { currentTheme: 0 }

    readonly property var groups: ["重要", "敏感", "普通", "未知"]

    Component { id: boxComponent; ComboBoxPlus { x: 40; y: 40 } }
    Component { id: aloneComponent; CombBoxPopMenu { width: 125; modelList: ["全部", "重要", "敏感", "普通"] } }
    Component { id: plainItem; Item {} }
    Component { id: spyComponent; SignalSpy {} }

    TestCase {
        name: "Menus"
        when: windowShown

        function menuOf(box) {
            for (let i = 0; i < box.data.length; ++i) {
                if (box.data[i].objectName === "comboPopMenuId")
                    return box.data[i]
            }
            return null
        }

        function labelOf(box) {
            for (let i = 0; i < box.children.length; ++i) {
                if (box.children[i].objectName === "comboTextId")
                    return box.children[i]
            }
            return null
        }

        function entries(menu) {
            const out = []
            for (let i = 0; i < menu.count; ++i)
                out.push(menu.itemAt(i))
            return out
        }

        function open(box) {
            mouseClick(box, box.width - 5, box.height / 2)
            const menu = menuOf(box)
            tryCompare(menu, "opened", true)
            return menu
        }

        function cleanup() {
            root.config.currentTheme = 0
        }

        function test_boxShowsItsEntry_data() {
            return [
                {tag: "the current entry", model: root.groups, index: 1, text: "敏感", marked: 1, count: 4},
                {tag: "an empty list", model: [], index: 0, text: "", marked: -1, count: 0},
                {tag: "an index past the end", model: root.groups, index: 7, text: "", marked: -1, count: 4},
                {tag: "a negative index", model: root.groups, index: -1, text: "", marked: -1, count: 4}
            ]
        }
        function test_boxShowsItsEntry(data) {
            const box = createTemporaryObject(boxComponent, root, {model: data.model, currentIndex: data.index})
            compare(box.width, 80)
            compare(box.height, 26)
            compare(box.currentText, data.text)
            compare(labelOf(box).text, data.text)
            const menu = open(box)
            compare(menu.width, box.width)
            const corner = menu.contentItem.mapToItem(box, 0, 0)
            fuzzyCompare(corner.x, 1, 1)
            fuzzyCompare(corner.y, 29, 1)
            const items = entries(menu)
            compare(items.length, data.count)
            for (let i = 0; i < items.length; ++i) {
                compare(items[i].currentItemChecked, i === data.marked)
                compare(items[i].height, 29)
                compare(items[i].contentItem.color, i === data.marked ? Qt.color("#2D7FF0") : Qt.color("#333333"))
            }
            menu.close()
        }

        // "未知" shows as the current entry, drawn faint, and cannot be
        // chosen; the others can.
        function test_unknownIsNeverChoosable() {
            const box = createTemporaryObject(boxComponent, root, {model: root.groups, currentIndex: 3, width: 70, height: 30})
            compare(box.currentText, "未知")
            const menu = open(box)
            const unknown = menu.itemAt(3)
            verify(!unknown.enabled)
            compare(unknown.contentItem.opacity, 0.3)
            compare(menu.itemAt(0).contentItem.opacity, 1.0)
            // The test's click refuses a disabled item: it goes to the list.
            const at = unknown.mapToItem(menu.contentItem, unknown.width / 2, unknown.height / 2)
            mouseClick(menu.contentItem, at.x, at.y)
            compare(box.currentIndex, 3)
            verify(menu.visible)
            verify(menu.visible)
            mouseClick(menu.itemAt(1))
            compare(box.currentIndex, 1)
            compare(box.currentText, "敏感")
            compare(labelOf(box).text, "敏感")
            tryCompare(menu, "visible", false)
            // The menu follows the box: the new entry is marked.
            open(box)
            verify(menu.itemAt(1).currentItemChecked)
            verify(!menu.itemAt(3).currentItemChecked)
            menu.close()
        }

        // Choosing the current entry again changes nothing and runs no
        // handler; an index the page sets moves the mark.
        function test_choosingTheCurrentEntry() {
            const box = createTemporaryObject(boxComponent, root, {model: ["导出", "纯文字导出", "时码导出"], currentIndex: 1})
            const changes = createTemporaryObject(spyComponent, root, {target: box, signalName: "currentIndexChanged"})
            let menu = open(box)
            mouseClick(menu.itemAt(1))
            tryCompare(menu, "visible", false)
            compare(changes.count, 0)
            compare(box.currentText, "纯文字导出")
            box.currentIndex = 0
            compare(changes.count, 1)
            compare(box.currentText, "导出")
            menu = open(box)
            verify(menu.itemAt(0).currentItemChecked)
            mouseClick(menu.itemAt(1))
            compare(changes.count, 2)
            compare(box.currentIndex, 1)
        }

        // A menu held alone tells its user of every choice, also of the
        // current entry, and marks the entry its user sets; Escape and a
        // press outside close it without a choice.
        function test_menuHeldAlone() {
            const menu = createTemporaryObject(aloneComponent, root, {comboxBoxId: createTemporaryObject(plainItem, root),
                                                                   currentSelectIndex: 0})
            const chosen = createTemporaryObject(spyComponent, root, {target: menu, signalName: "chosen"})
            menu.openPopMenu(50, 60)
            tryCompare(menu, "opened", true)
            compare(menu.x, 50)
            compare(menu.y, 60)
            compare(menu.count, 4)
            mouseClick(menu.itemAt(0))
            compare(chosen.count, 1)
            compare(chosen.signalArguments[0][0], 0)
            tryCompare(menu, "visible", false)
            menu.openPopMenu(50, 60)
            tryCompare(menu, "opened", true)
            mouseClick(menu.itemAt(3))
            compare(chosen.count, 2)
            compare(menu.currentSelectIndex, 3)
            menu.currentSelectIndex = 2
            menu.openPopMenu(50, 60)
            tryCompare(menu, "opened", true)
            verify(menu.itemAt(2).currentItemChecked)
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "visible", false)
            menu.openPopMenu(50, 60)
            tryCompare(menu, "opened", true)
            mouseClick(root, 380, 380)
            tryCompare(menu, "visible", false)
            compare(chosen.count, 2)
            // A new list rebuilds the entries.
            menu.modelList = ["甲", "乙"]
            compare(menu.count, 2)
            compare(menu.itemAt(1).text, "乙")
        }

        // An open menu follows the theme at once: background, labels and
        // the highlight.
        function test_themeRecoloursAnOpenMenu() {
            const box = createTemporaryObject(boxComponent, root, {model: root.groups, currentIndex: 0})
            const menu = open(box)
            const other = menu.itemAt(1)
            // As the arrow keys reach it.
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            tryCompare(other, "highlighted", true)
            compare(menu.background.color, Qt.color("#FFFFFF"))
            compare(other.contentItem.color, Qt.color("#333333"))
            compare(other.background.color, Qt.color("#EBF2FC"))
            root.config.currentTheme = 1
            compare(menu.background.color, Qt.color("#1C1E1F"))
            compare(other.contentItem.color, Qt.color("#E3E8ED"))
            compare(other.background.color, Qt.color("#292B2E"))
            compare(menu.itemAt(0).contentItem.color, Qt.color("#2D7FF0"))
            verify(menu.visible)
            menu.close()
        }
    }
}
