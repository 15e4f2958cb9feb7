import QtQuick
import QtQuick.Controls.Basic

// A drop-down menu of texts. It serves a box (ComboBoxPlus) or a page that
// holds it alone; a choice sets the served item's currentIndex when it has
// one, and chosen(index) tells a page that holds the menu alone of every
// choice, also of the current entry. An entry is known by the first
// position of its text. Escape or a press outside closes it without a
// choice.
Menu {
    id: root

    property var comboxBoxId
    property int currentSelectIndex: -1
    property var modelList: []
    property int menuDelegateHeight: 29

    signal chosen(int index)

    padding: 0
    topPadding: 0
    bottomPadding: 0

    // Places the top-left corner at (x, y) of the item that holds the menu.
    function openPopMenu(x, y) {
        root.x = x
        root.y = y
        root.open()
    }

    function choose(text) {
        const index = root.modelList.indexOf(text)
        if (index < 0)
            return
        const served = root.comboxBoxId
        if (served && served.currentIndex !== undefined)
            served.currentIndex = index
        else
            root.currentSelectIndex = index
        root.close()
        root.chosen(index)
    }

    background: MenuBg {
        implicitWidth: root.width
        implicitHeight: root.menuDelegateHeight
    }

    Instantiator {
        model: root.modelList
        delegate: MenuDelegate {
            required property var modelData
            required property int index
            width: root.width
            height: root.menuDelegateHeight
            text: modelData
            currentItemChecked: index === root.currentSelectIndex
            onTriggered: root.choose(modelData)
        }
        onObjectAdded: (index, object) => root.insertItem(index, object)
        onObjectRemoved: (index, object) => root.removeItem(object)
    }
}
