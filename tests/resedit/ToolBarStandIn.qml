import QtQuick 2.15

// The tool bar that holds the dialogs: records its reloads in its child
// "record"; it offers only functions the real tool bar has.
Item {
    Item {
        id: record
        objectName: "record"
        property var calls: []
    }
    function refresh() { record.calls = record.calls.concat(["refresh"]); }
    function refreshPubRootOrGroup(domainType, domainId) {
        record.calls = record.calls.concat(["refreshPubRootOrGroup:" + domainType + "," + domainId]);
    }
}
