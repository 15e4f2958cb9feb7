MediaButton {
    restingSource: "qrc:/images/btn/speed_.png"
    pressedSource: "qrc:/images/btn/speed.png"
}
