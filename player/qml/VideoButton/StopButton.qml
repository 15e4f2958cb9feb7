MediaButton {
    restingSource: "qrc:/images/btn/stop_.png"
    pressedSource: "qrc:/images/btn/stop.png"
}
