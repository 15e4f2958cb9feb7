import QtQuick
import QtQuick.Window

// A player window for the tests: it defines every function the player calls
// by name and records each call, with the window's position and height at
// that moment, as one line of JSON text: in `calls`, and on the console as
// "WINDOWCALL <json>" unless `echo` is false. Text beyond ASCII is written as
// \u escapes, so the lines survive any console encoding.
Window {
    id: recorder
    width: 458
    height: 600
    visible: true
    flags: Qt.FramelessWindowHint | Qt.Dialog

    property bool echo: true
    property string calls: ""

    function record(name, args) {
        const text = JSON.stringify({ f: name, args: args, x: recorder.x, y: recorder.y, h: recorder.height })
            .replace(/[\u007f-\uffff]/g, c => "\\u" + ("0000" + c.charCodeAt(0).toString(16)).slice(-4));
        calls += text + "\n";
        if (echo)
            console.log("WINDOWCALL " + text);
    }

    function init() { record("init", []) }
    function setUserCanEdit(can) { record("setUserCanEdit", [can]) }
    function setResoureInfo(resInfo) { record("setResoureInfo", [resInfo]) }
    function setVoiceInfo(voiceInfo, langu) { record("setVoiceInfo", [voiceInfo, langu]) }
    function setFaceInfo(faceInfo) { record("setFaceInfo", [faceInfo]) }
    function setOcrInfo(ocrInfo) { record("setOcrInfo", [ocrInfo]) }
    function setOcrLogoInfo(ocrInfo) { record("setOcrLogoInfo", [ocrInfo]) }
    function setVersionInoList(list) { record("setVersionInoList", [list]) }

    // The model is a context property set after the window exists.
    Connections {
        target: typeof ResModel === "undefined" ? null : ResModel
        function onCurrentTheme() { recorder.record("currentTheme", [ResModel.getTheme()]) }
    }
}
