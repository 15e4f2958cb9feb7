import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/component"
import "qrc:/qml/VideoButton"

// The image buttons, the tab button and the plain push button, in a window
// so that the mouse reaches them.
Item {
    id: root
    width: 400
    height: 300

    // What the documents reach by name from their host.
    property QtObject config: Config { currentTheme: 0 }

    Component { id: iconComponent; IconButton {} }
    Component { id: playComponent; PlayOrPauseButton { width: 26; height: 26 } }
    Component { id: volumeComponent; VolumeButton { width: 26; height: 26 } }
    Component { id: scaleComponent; ScaleButton { width: 16; height: 16 } }
    Component { id: rewindComponent; RewindButton { width: 26; height: 26 } }
    Component { id: speedComponent; SpeedButton { width: 26; height: 26 } }
    Component { id: stopComponent; StopButton { width: 26; height: 26 } }
    Component { id: tabComponent; TabButton { text: "语音内容"; icon.source: "qrc:/images/voice_tab_icon.png" } }
    Component { id: myButtonComponent; MyButton { text: "按钮"; width: 80; height: 30 } }

    TestCase {
        name: "Buttons"
        when: windowShown

        function picture(button) {
            const s = button.source.toString()
            return s.substring(s.lastIndexOf("/") + 1)
        }

        // Every picture in use loads, the names without suffix included, at
        // its size.
        function test_iconTypes_data() {
            return [
                {tag: "close", w: 10, h: 10}, {tag: "movable", w: 32, h: 32},
                {tag: "movable-hover", w: 32, h: 32}, {tag: "movable-click", w: 32, h: 32},
                {tag: "icon_edit_btn", w: 16, h: 16}, {tag: "edit_confirm", w: 12, h: 8},
                {tag: "edit_confirm_back", w: 12, h: 8}, {tag: "icon_recycle-btn", w: 24, h: 28},
                {tag: "hover-delete", w: 16, h: 16}, {tag: "more-down", w: 10, h: 7},
                {tag: "searchVoiceDown", w: 24, h: 24}, {tag: "searchVoiceUp", w: 24, h: 24}
            ]
        }
        function test_iconTypes(data) {
            const b = createTemporaryObject(iconComponent, root, {iconType: data.tag})
            tryCompare(b, "status", Image.Ready)
            compare(b.width, data.w)
            compare(b.height, data.h)
        }

        function test_iconHover() {
            const b = createTemporaryObject(iconComponent, root, {iconType: "movable", enableHover: true,
                                                                  width: 13, height: 13, x: 10, y: 10})
            const clicks = createTemporaryObject(spyComponent, root, {target: b, signalName: "clicked"})
            compare(picture(b), "movable")
            mouseMove(b, 5, 5)
            compare(picture(b), "movable-hover")
            mouseClick(b, 5, 5)
            compare(picture(b), "movable-click")
            compare(clicks.count, 1)
            mouseMove(root, 200, 200)
            compare(picture(b), "movable")
            tryCompare(b, "status", Image.Ready)
        }

        function test_iconWithoutHover() {
            const b = createTemporaryObject(iconComponent, root, {iconType: "close", x: 10, y: 10})
            mouseMove(b, 5, 5)
            mouseClick(b, 5, 5)
            compare(picture(b), "close")
            b.iconType = "more-down"
            compare(picture(b), "more-down")
            tryCompare(b, "status", Image.Ready)
        }

        function test_mediaPictures_data() {
            return [
                {tag: "play", component: playComponent, props: {}, resting: "play_.png", pressed: "play.png"},
                {tag: "pause", component: playComponent, props: {doItPlay: true}, resting: "pause_.png", pressed: "pause.png"},
                {tag: "sound on", component: volumeComponent, props: {}, resting: "sound_.png", pressed: "sound.png"},
                {tag: "muted", component: volumeComponent, props: {soundOn: false}, resting: "sound.png", pressed: "sound.png"},
                {tag: "bigger", component: scaleComponent, props: {}, resting: "bigger-normal.png", pressed: "bigger-normal.png"},
                {tag: "smaller", component: scaleComponent, props: {bigger: true}, resting: "smaller-normal.png", pressed: "smaller-normal.png"},
                {tag: "rewind", component: rewindComponent, props: {}, resting: "rewind_.png", pressed: "rewind.png"},
                {tag: "speed", component: speedComponent, props: {}, resting: "speed_.png", pressed: "speed.png"},
                {tag: "stop", component: stopComponent, props: {}, resting: "stop_.png", pressed: "stop.png"}
            ]
        }
        function test_mediaPictures(data) {
            const b = createTemporaryObject(data.component, root, data.props)
            const clicks = createTemporaryObject(spyComponent, root, {target: b, signalName: "clicked"})
            compare(picture(b), data.resting)
            tryCompare(b, "status", Image.Ready)
            compare(b.sourceSize.width, data.tag === "bigger" || data.tag === "smaller" ? 50 : 72)
            mousePress(b, 5, 5)
            compare(picture(b), data.pressed)
            tryCompare(b, "status", Image.Ready)
            mouseRelease(b, 5, 5)
            compare(picture(b), data.resting)
            compare(clicks.count, 1)
        }

        function test_volumeFunction() {
            const b = createTemporaryObject(volumeComponent, root)
            b.volume(false)
            compare(picture(b), "sound.png")
            b.volume(true)
            compare(picture(b), "sound_.png")
        }

        function test_tabButtonColours() {
            const t = createTemporaryObject(tabComponent, root, {x: 10, y: 100})
            compare(t.padding, 6)
            compare(t.spacing, 6)
            compare(t.icon.width, 15)
            verify(Qt.colorEqual(t.contentItem.color, "#333333"))
            verify(Qt.colorEqual(t.icon.color, "#333333"))
            verify(Qt.colorEqual(t.background.color, "#FFFFFF"))
            t.checked = true
            verify(Qt.colorEqual(t.contentItem.color, "#2D7FF0"))
            verify(Qt.colorEqual(t.icon.color, "#2D7FF0"))
            t.checked = false
            root.config.currentTheme = 1
            verify(Qt.colorEqual(t.contentItem.color, "#899199"))
            verify(Qt.colorEqual(t.background.color, "#101112"))
            root.config.currentTheme = 0
        }

        function test_disabledEmptyTab() {
            const t = createTemporaryObject(tabComponent, root, {x: 10, y: 100, width: 80, height: 30})
            const clicks = createTemporaryObject(spyComponent, root, {target: t, signalName: "clicked"})
            t.enabled = false
            t.text = ""
            t.icon.source = ""
            mouseClick(t, 40, 15)
            compare(clicks.count, 0)
            verify(!t.checked)
            verify(Qt.colorEqual(t.background.color, "#FFFFFF"))
        }

        function test_myButton() {
            const b = createTemporaryObject(myButtonComponent, root, {x: 10, y: 200})
            verify(Qt.colorEqual(b.background.color, "gray"))
            verify(Qt.colorEqual(b.contentItem.color, "white"))
            compare(b.background.radius, 5)
            mouseMove(b, 10, 10)
            tryVerify(function () { return Qt.colorEqual(b.background.color, "lightgray") })
            verify(Qt.colorEqual(b.contentItem.color, "blue"))
            mouseMove(root, 300, 10)
            tryVerify(function () { return Qt.colorEqual(b.background.color, "gray") })
        }
    }

    Component { id: spyComponent; SignalSpy {} }
}
