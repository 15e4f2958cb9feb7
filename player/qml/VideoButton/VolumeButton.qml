// At rest the picture shows whether the sound is on; pressed it shows the
// muted picture.
MediaButton {
    id: root

    property bool soundOn: true

    // Sets the resting picture: true for sound on, false for muted.
    function volume(v) {
        root.soundOn = v
    }

    restingSource: soundOn ? "qrc:/images/btn/sound_.png" : "qrc:/images/btn/sound.png"
    pressedSource: "qrc:/images/btn/sound.png"
}
