MediaButton {
    restingSource: "qrc:/images/btn/rewind_.png"
    pressedSource: "qrc:/images/btn/rewind.png"
}
