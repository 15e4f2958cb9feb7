import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/global.js" as G

// Drop-down list of ComboBoxPlus: one entry per text, second lines only when
// there is exactly one per text.
Menu {
    id: menu
    property var config: G.root ? G.root.config : null
    property var model: []
    property var noteModel: []
    property int selectedIndex: -1
    property real delegateHeight: 29
    readonly property bool showNotes: !!model && !!noteModel && noteModel.length === model.length
    signal chosen(int index)

    padding: 0
    background: MenuBg {
        config: menu.config
        implicitWidth: menu.width
    }

    Instantiator {
        id: entries
        model: menu.model
        delegate: MenuDelegate {
            config: menu.config
            width: menu.width
            height: menu.delegateHeight
            text: modelData
            noteText: menu.showNotes ? String(menu.noteModel[index]) : ""
            currentItemChecked: index === menu.selectedIndex
            onTriggered: menu.chosen(index)
        }
        onObjectAdded: menu.insertItem(index, object)
        onObjectRemoved: menu.removeItem(object)
    }
}
