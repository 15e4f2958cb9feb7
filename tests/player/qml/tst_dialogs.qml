import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/component"

// The notice, the confirmation, the error dialog and their parts, in a
// window so that presses and keys reach them.
Item {
    id: root
    width: 800
    height: 600

    property QtObject config: Config { currentTheme: 0 }

    Component { id: alertComponent; Alert { mainwindow: root; height: 100; tickInterval: 100 } }
    Component { id: messageComponent; MyMessageDialog { mainwindow: root; width: 260; height: 146 } }
    Component { id: errorComponent; ErrorDialog {} }
    Component { id: titleComponent; DialogTitle { width: 200; height: 36 } }
    Component { id: simpleComponent; SimpleButton { width: 52; height: 23; text: "确定" } }
    Component { id: spyComponent; SignalSpy {} }

    Item { id: videoArea; x: 4; y: 40; width: 450; height: 253 }

    TestCase {
        name: "Dialogs"
        when: windowShown

        function findChild(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            const kids = item.children
            for (let i = 0; i < kids.length; ++i) {
                const found = findChild(kids[i], name)
                if (found)
                    return found
            }
            return null
        }

        function test_alertWidth_data() {
            return [
                {tag: "5 characters", message: "保存成功啊", chars: 5, width: 180},
                {tag: "12 characters", message: "123456789012", chars: 12, width: 180},
                {tag: "13 characters", message: "1234567890123", chars: 13, width: 195},
                {tag: "20 characters", message: "请输入素材名称请输入素材名称请输入素材名", chars: 20, width: 300}
            ]
        }
        function test_alertWidth(data) {
            compare(data.message.length, data.chars)
            const a = createTemporaryObject(alertComponent, root)
            a.openAlert("提示", data.message)
            compare(a.width, data.width)
            compare(a.x, (root.width - data.width) / 2)
            compare(a.y, (root.height - 100) / 2 + 13)
            compare(a.mTitle, "提示")
            compare(a.message, data.message)
            tryCompare(a, "opened", true)
            a.dissmiss()
            tryCompare(a, "visible", false)
        }

        function test_alertInLocation() {
            const a = createTemporaryObject(alertComponent, root)
            a.openAlertInLocation(30, 40, "标题", "内容")
            compare(a.x, 30)
            compare(a.y, 40)
            compare(a.mTitle, "标题")
            compare(a.width, 180)
            tryCompare(a, "visible", false, 2000)
        }

        // Ticks at once, then every interval: 2, 1, 0, then below 0 it closes.
        function test_alertCountdown() {
            const a = createTemporaryObject(alertComponent, root)
            const counts = []
            const watch = function () { counts.push(a.counter) }
            a.counterChanged.connect(watch)
            a.openAlert("提示", "第一条")
            verify(a.visible)
            tryCompare(a, "visible", false, 2000)
            // The count was 3 already: its first change is the first tick.
            compare(counts, [2, 1, 0, -1])
            verify(!a.visible)
            a.counterChanged.disconnect(watch)
        }

        // A second notice during the countdown resets it: it closes on the
        // fourth tick after, not with the first notice's countdown.
        function test_secondNoticeDuringTheCountdown() {
            const a = createTemporaryObject(alertComponent, root)
            a.openAlert("提示", "第一条")
            tryCompare(a, "counter", 1, 2000)
            const counts = []
            const watch = function () { counts.push(a.counter) }
            a.counterChanged.connect(watch)
            a.openAlert("提示", "第二条通知的内容更长一些了")
            compare(a.message, "第二条通知的内容更长一些了")
            compare(a.width, 195)
            tryCompare(a, "visible", false, 2000)
            compare(counts, [3, 2, 1, 0, -1])
            a.counterChanged.disconnect(watch)
        }

        function test_alertClosing() {
            const a = createTemporaryObject(alertComponent, root, {tickInterval: 60000})
            a.openAlert("提示", "通知")
            tryCompare(a, "opened", true)
            keyClick(Qt.Key_Escape)
            verify(a.visible)
            // A press outside closes only the notice.
            mouseClick(root, 10, 10)
            tryCompare(a, "visible", false)
        }

        function test_confirmation() {
            const d = createTemporaryObject(messageComponent, root)
            const confirms = createTemporaryObject(spyComponent, root, {target: d, signalName: "confirm"})
            const item = {id: "v1", content: "一段话"}
            d.openDialog("删除语音数据", {itemData: item, index: 4}, "确认删除", "确定要删除该语音吗?")
            tryCompare(d, "opened", true)
            compare(d.x, (root.width - 260) / 2)
            compare(d.y, (root.height - 146) / 2 + 36)
            compare(findChild(d.contentItem, "dialogTitleId").title, "确认删除")
            compare(d.message, "确定要删除该语音吗?")

            // Escape and a press outside leave it open.
            keyClick(Qt.Key_Escape)
            mouseClick(root, 10, 10)
            verify(d.visible)

            // "确定" emits once per click and leaves it open for its host.
            const ok = findChild(d.contentItem, "confirmBtnId")
            mouseClick(ok)
            compare(confirms.count, 1)
            verify(d.visible)
            mouseClick(ok)
            compare(confirms.count, 2)
            compare(d.id, "删除语音数据")
            compare(d.data.index, 4)
            compare(d.data.itemData.content, "一段话")

            // "取消" closes without a signal; the key and payload stay readable.
            mouseClick(findChild(d.contentItem, "cancelBtnId"))
            tryCompare(d, "visible", false)
            compare(confirms.count, 2)
            compare(d.id, "删除语音数据")

            // The second way of opening keeps the title of the first.
            d.openDialogWithData("删除OCR数据", {id: "o1"}, "确定要删除吗?", 20, 30)
            tryCompare(d, "opened", true)
            compare(d.x, 20)
            compare(d.y, 30)
            compare(findChild(d.contentItem, "dialogTitleId").title, "确认删除")
            compare(d.id, "删除OCR数据")
            // The title bar's close icon closes it without a signal.
            mouseClick(findChild(d.contentItem, "dialogCloseId"))
            tryCompare(d, "visible", false)
            compare(confirms.count, 2)
        }

        function test_errorDialogStaysOpen() {
            const e = createTemporaryObject(errorComponent, videoArea)
            e.mTitle = "Resource Error"
            e.mText = "The audio cannot be played due to a problem allocating resources."
            e.openDialog()
            tryCompare(e, "opened", true)
            compare(e.x, 100)
            compare(e.y, 60)
            compare(e.width, 440)
            compare(e.height, 160)
            keyClick(Qt.Key_Escape)
            mouseClick(root, 790, 590)
            verify(e.visible)
            const closed = createTemporaryObject(spyComponent, root, {target: e, signalName: "closed"})
            mouseClick(findChild(e.contentItem, "errorConfirmBtnId"))
            tryCompare(closed, "count", 1)
        }

        function test_dialogTitle() {
            const t = createTemporaryObject(titleComponent, root, {title: "提示", y: 400})
            const closes = createTemporaryObject(spyComponent, root, {target: t, signalName: "close"})
            const icon = findChild(t, "dialogCloseId")
            verify(!icon.visible)
            verify(Qt.colorEqual(t.color, "#D0CFCF"))
            t.showClose = true
            verify(icon.visible)
            compare(icon.x, t.width - 10 - icon.width)
            mouseClick(icon)
            compare(closes.count, 1)
        }

        function test_simpleButton() {
            const b = createTemporaryObject(simpleComponent, root, {x: 600, y: 400})
            const clicks = createTemporaryObject(spyComponent, root, {target: b, signalName: "click"})
            verify(Qt.colorEqual(b.color, "#FFFFFF"))
            verify(Qt.colorEqual(b.border.color, "#CDCDCD"))
            mouseMove(b, 10, 10)
            tryVerify(function () { return Qt.colorEqual(b.color, "#ECF5FF") })
            mouseMove(root, 10, 590)
            tryVerify(function () { return Qt.colorEqual(b.color, "#FFFFFF") })
            root.config.currentTheme = 1
            verify(Qt.colorEqual(b.color, "#1C1D1F"))
            verify(Qt.colorEqual(b.border.color, "#373A3D"))
            mouseClick(b, 10, 10, Qt.RightButton)
            compare(clicks.count, 0)
            mouseClick(b, 10, 10)
            compare(clicks.count, 1)
            root.config.currentTheme = 0
        }
    }
}
