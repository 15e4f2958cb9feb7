// Full-screen switch: "bigger" is true while the window is full screen.
MediaButton {
    property bool bigger: false

    restingSource: bigger ? "qrc:/images/btn/smaller-normal.png" : "qrc:/images/btn/bigger-normal.png"
}
