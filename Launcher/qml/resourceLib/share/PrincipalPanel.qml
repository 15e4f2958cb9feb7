import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../comps"
import "../../js/global.js" as G
import "aclselection.js" as S

// One principal tab of the user selection: a search field, the list of one
// page with its boxes, and the page navigator (ten a page). Ticks are kept
// in G across pages and searches.
Item {
    id: panel
    property string kind: ""
    property string listFunction: ""
    property string dataName: ""
    property int tabIndex: 0
    property string hint: ""
    property Component headerComponent
    property Component rowComponent
    property var rows: []
    property var config: G.root ? G.root.config : null
    readonly property color textColor: config ? config.dialogTextColor : "#333333"
    readonly property alias searchField: searchField
    readonly property alias navigation: nav
    readonly property var headerItem: headerLoader.item

    function qresModel() {
        return G.root && G.root.qresModel ? G.root.qresModel : null;
    }

    function idOf(p) {
        return String(p[S.kinds[kind].key]);
    }

    // The page p (from 0) of the principals named like the search text.
    function query(page) {
        var model = qresModel();
        if (!model) {
            console.warn("PrincipalPanel: no library model");
            return;
        }
        var data = model[listFunction](searchField.text, page);
        var list = data && data.list ? data.list : [];
        for (var i = 0; i < list.length; ++i)
            list[i].checked = S.isTicked(kind, idOf(list[i]));
        G[dataName] = {"list": list, "currentPage": page, "totalNumber": data && data.totalNumber ? data.totalNumber : 0};
        show();
    }

    // The stored page, its ticks as the selection has them now.
    function show() {
        var data = G[dataName] || S.emptyPage();
        var list = data.list || [];
        var all = list.length > 0;
        for (var i = 0; i < list.length; ++i) {
            list[i].checked = S.isTicked(kind, idOf(list[i]));
            all = all && list[i].checked;
        }
        rows = list.slice();
        nav.itemCount = data.totalNumber || 0;
        nav.pageCurrent = (data.currentPage || 0) + 1;
        if (headerLoader.item)
            headerLoader.item.checked = all;
    }

    function tickRow(index, checked) {
        var p = rows[index];
        if (!p)
            return;
        p.checked = checked;
        S.setTicked(kind, idOf(p), String(p.name), checked);
    }

    function tickPage(checked) {
        for (var i = 0; i < rows.length && i < 10; ++i)
            tickRow(i, checked);
        rows = rows.slice();
    }

    Connections {
        target: G.root
        ignoreUnknownSignals: true
        function onAclUserTabIndexChanged(index) {
            if (index === panel.tabIndex)
                panel.show();
        }
    }

    TextField {
        id: searchField
        objectName: "principalSearch"
        width: 240
        height: 30
        maximumLength: 22
        placeholderText: panel.hint
        selectByMouse: true
        onAccepted: panel.query((G[panel.dataName] || {}).currentPage || 0)
    }
    MyButton {
        objectName: "searchIcon"
        anchors.left: searchField.right
        anchors.leftMargin: 6
        anchors.verticalCenter: searchField.verticalCenter
        width: 56
        height: 28
        text: "搜索"
        onClicked: panel.query((G[panel.dataName] || {}).currentPage || 0)
    }
    Loader {
        id: headerLoader
        anchors.top: searchField.bottom
        anchors.topMargin: 6
        sourceComponent: panel.headerComponent
        onLoaded: {
            item.textColor = Qt.binding(function () { return panel.textColor; });
            item.toggledByUser.connect(panel.tickPage);
        }
    }
    ListView {
        id: rowView
        objectName: "principalRows"
        anchors.top: headerLoader.bottom
        anchors.bottom: nav.top
        width: parent.width
        clip: true
        model: panel.rows
        delegate: Loader {
            objectName: "principalRow" + index
            sourceComponent: panel.rowComponent
            onLoaded: {
                item.principal = modelData;
                item.textColor = panel.textColor;
                var at = index;
                item.toggledByUser.connect(function (checked) { panel.tickRow(at, checked); });
            }
        }
    }
    QmlPageNavigation {
        id: nav
        objectName: "pageNavigation"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        textColor: panel.textColor
        onRequestPage: panel.query(page - 1)
    }
}
