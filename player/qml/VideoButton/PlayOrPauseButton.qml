// Shows the action a click takes: pause while the player plays, play otherwise.
MediaButton {
    // True while the player plays.
    property bool doItPlay: false

    restingSource: doItPlay ? "qrc:/images/btn/pause_.png" : "qrc:/images/btn/play_.png"
    pressedSource: doItPlay ? "qrc:/images/btn/pause.png" : "qrc:/images/btn/play.png"
}
