import QtQuick
import QtQuick.Window

// Stand-in for the player window until the real one replaces this file: the
// smallest document that defines the window functions ResModel calls by name
// ("init" for a forwarded parameter; the resource, privilege and metadata
// setters for the loads that follow). It shows an empty window of the
// player's size and does nothing with the data.
Window {
    id: videoPlayer
    width: 458
    height: 600
    visible: true
    flags: Qt.FramelessWindowHint | Qt.Dialog
    color: "black"

    function init() {}
    function setUserCanEdit(canEdit) {}
    function setResoureInfo(resourceInfo) {}
    function setVoiceInfo(voiceInfo, langu) {}
    function setFaceInfo(faceInfo) {}
    function setOcrInfo(ocrInfo) {}
    function setOcrLogoInfo(ocrLogoInfo) {}
}
