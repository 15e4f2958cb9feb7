import QtQuick 2.15

// The picture of a download status; status 6 (deleted while running) has none.
Image {
    property int taskStatus: 0
    readonly property var files: ({0: "stop.png", 1: "stop.png", 2: "pause.png", 3: "Running.png",
                                   4: "Error.png", 5: "Successful.png"})
    width: 16
    height: 16
    sourceSize.width: 32
    sourceSize.height: 32
    fillMode: Image.PreserveAspectFit
    source: files[taskStatus] ? "../images/icons/file/" + files[taskStatus] : ""
}
