import QtQuick 2.15

// The tool bar that holds the dialogs: records its reloads.
QtObject {
    property var calls: []
    function refresh() { calls = calls.concat(["refresh"]); }
    function refreshPubRootOrGroup(domainType, domainId) {
        calls = calls.concat(["refreshPubRootOrGroup:" + domainType + "," + domainId]);
    }
}
