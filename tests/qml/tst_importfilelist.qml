import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/transfer/import-dialog"
import "qrc:/qml/js/util.js" as Util

// The import dialog's file list on its own: a reload shows the items'
// current values and keeps the rows the user scrolled to.
Item {
    width: 300
    height: 400

    TestRoot { id: shell; anchors.fill: parent }
    Component { id: panelComp; LeftImportFileListPanel { width: 280; height: 400 } }
    property var panel: null

    TestCase {
        name: "ImportFileListReload"
        when: windowShown

        // Made once the stand-in window is G.root, as in the shell.
        function initTestCase() { panel = panelComp.createObject(shell); }
        function cleanupTestCase() { panel.destroy(); }

        function init() {
            Util.clearUploadImportFileList();
            var paths = [];
            for (var i = 0; i < 100; ++i)
                paths.push("/m/photo" + i + ".jpg");
            Util.addUploadImportFileArray(paths, "");
            panel.reload();
        }

        function cleanup() {
            Util.clearUploadImportFileList();
            panel.reload();
        }

        function topRow() {
            var list = panel.listView;
            return list.indexAt(10, list.contentY + 5);
        }

        function test_reloadKeepsPlaceAndShowsNewValues() {
            var list = panel.listView;
            list.positionViewAtIndex(40, ListView.Beginning);
            compare(topRow(), 40);
            var item = Util.getUploadImportFileList()[41];
            item.fileName = "renamed.jpg";
            item.checked = true;
            panel.reload();
            tryVerify(function () { return list.itemAtIndex(41) !== null; }, 5000);
            compare(topRow(), 40);
            compare(list.itemAtIndex(41).nameText.text, "renamed.jpg");
            verify(list.itemAtIndex(41).checkBox.checked);
        }

        function test_reloadAfterRemovalStaysInTheList() {
            var list = panel.listView;
            list.positionViewAtEnd();
            var items = Util.uploadImportFileList;
            for (var i = 0; i < items.length; ++i)
                items[i].checked = i >= 5;
            panel.removeChecked();
            compare(list.count, 5);
            tryVerify(function () { return list.itemAtIndex(0) !== null; }, 5000);
            compare(list.itemAtIndex(4).nameText.text, "photo4.jpg");
        }
    }
}
