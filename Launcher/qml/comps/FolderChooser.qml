import QtQuick 2.15
import QtQuick.Dialogs 1.3
import "../js/global.js" as G

// The client's one chooser of a local folder. It answers with the folder the
// user selected: a sub-folder highlighted in the list and accepted counts, as
// does a folder entered and accepted with nothing highlighted.
//
// Qt.labs.platform's FolderDialog is not used for this: where no native
// dialog exists (Linux without a GTK theme) it falls back to Qt's widget
// dialog, and its `folder` is then the folder the dialog shows, not the one
// selected in it. QtQuick.Dialogs' FileDialog answers with the dialog's
// selection on both roads. It is made on first use, as Qt's widget dialog
// reads its remembered folders when it is created.
Item {
    id: chooser
    property string title: "选择文件夹"
    visible: false

    signal chosen(url folder)

    function open() {
        loader.active = true;
        if (loader.item) {
            loader.item.folder = G.localChooserFolder(loader.item.shortcuts.home);
            loader.item.open();
        }
        else
            console.warn("FolderChooser: the folder dialog could not be made");
    }

    Loader {
        id: loader
        active: false
        sourceComponent: FileDialog {
            title: chooser.title
            selectFolder: true
            selectExisting: true
            onAccepted: {
                if (String(fileUrl) === "") {
                    console.warn("FolderChooser: the dialog was accepted without a folder");
                    return;
                }
                G.rememberLocalFolder(fileUrl);
                chooser.chosen(fileUrl);
            }
        }
    }
}
