import QtQuick 2.15

// Top of the catalogue side: resource name, content class, ingest rule.
Column {
    id: top
    property var dialog: null
    readonly property alias resourceName: nameRow
    readonly property alias classify: classifyRow
    readonly property alias scpIn: scpInRow
    spacing: 6

    TopResourceName { id: nameRow; objectName: "topResourceName"; dialog: top.dialog; width: top.width }
    TopSelectClassify { id: classifyRow; objectName: "topSelectClassify"; dialog: top.dialog; width: top.width }
    TopSelectScpIn { id: scpInRow; objectName: "topSelectScpIn"; dialog: top.dialog; width: top.width }
}
