#pragma once

// The two library trees in a window standing in for the shell, shared by
// their suite and the screenshot tool: the harness document, the recording
// tool bars of the library pages, and a look-up of a shown text.

#include "shellstandins.h"

#include <QQuickItem>
#include <QString>

namespace treeharness {

// A window standing in for the shell: the theme object, the library tabs'
// signals and the shared script state, with both trees side by side, made
// once the window is the shared root (as the shell makes its pages).
const char harnessSource[] = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import "qrc:/qml/config"
import "qrc:/qml/treeView"
import "qrc:/qml/js/global.js" as G
Window {
    id: root
    width: 420
    height: 720
    property bool movable: true
    property alias config: theme
    signal tabToResLib()
    signal tabToAssetLib()
    function showToast(text) {}
    // The harness's own handles, on a child: the root offers only what the
    // main window offers.
    QtObject {
        objectName: "harness"
        readonly property var production: trees.item ? trees.item.production : null
        readonly property var asset: trees.item ? trees.item.asset : null
        function setShared(name, value) { G[name] = value; }
    }
    Config { id: theme }
    Loader {
        id: trees
        anchors.fill: parent
        active: false
        sourceComponent: Item {
            property alias production: productionTree
            property alias asset: assetTree
            MyTreeView { id: productionTree; width: 200; height: parent.height }
            AssetTreeView { id: assetTree; x: 210; width: 200; height: parent.height }
        }
    }
    Component.onCompleted: {
        G.initMain(root);
        trees.active = true;
    }
}
)";

// The harness's handles (the two views, setShared) in a harness window.
inline QObject *harnessOf(QObject *window)
{
    return window ? window->findChild<QObject *>(QStringLiteral("harness")) : nullptr;
}

// A library page's tool bar: each filter reset recorded.
class ToolBarRecorder : public QObject
{
    Q_OBJECT
public:
    explicit ToolBarRecorder(const QString &name) : name(name) {}
    QString name;
    Q_INVOKABLE void resetSearchFilterStatus() { callLog() << name + QStringLiteral(".resetSearchFilterStatus"); }
};

// The visible text item below from showing text; null when there is none.
inline QQuickItem *findText(QQuickItem *from, const QString &text)
{
    QList<QQuickItem *> items{from};
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (!item->isVisible())
            continue;
        if (item->inherits("QQuickText") && item->property("text").toString() == text)
            return item;
        items += item->childItems();
    }
    return nullptr;
}

} // namespace treeharness
