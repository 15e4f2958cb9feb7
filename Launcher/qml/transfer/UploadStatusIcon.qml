import QtQuick 2.15

// The picture of an upload status: 1 failed, 2 waiting, 3 paused,
// 4 uploading (drawn as a PNG: the Qt 5 here has no SVG image plugin),
// 5 being registered, 6 done.
Image {
    property int taskStatus: 0
    readonly property var files: ({1: "Error.png", 2: "stop.png", 3: "pause.png", 4: "Uploading.png",
                                   5: "Running.png", 6: "Successful.png"})
    width: 16
    height: 16
    sourceSize.width: 32
    sourceSize.height: 32
    fillMode: Image.PreserveAspectFit
    source: files[taskStatus] ? "../images/icons/file/" + files[taskStatus] : ""
}
