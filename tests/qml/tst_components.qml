import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import "qrc:/qml/comps"
import "qrc:/qml/js/global.js" as G

Item {
    id: top
    width: 1100
    height: 730

    TestRoot { id: shell; anchors.fill: parent }

    Component { id: buttonComp; MyButton { text: "按钮"; width: 72; height: 30 } }
    Component { id: iconButtonComp; IconButton { type: "close"; width: 20 } }
    Component { id: imageButtonComp; MyImageButton { iconType: "check" } }
    Component { id: tabButtonComp; MyTabButton { text: "生产库"; width: 83; height: 26 } }
    Component { id: tabPlusComp; TabButtonPlus { text: "通用"; width: 100 } }
    Component { id: checkBoxComp; MyCheckBox { text: "选项" } }
    Component { id: comboComp; ComboBoxPlus { model: ["一", "二", "三", "四", "五"] } }
    Component { id: delegateComp; MenuDelegate { text: "打开" } }
    Component { id: messageComp; MyMessageDialog {} }
    Component { id: versionComp; CheckUpdateDialog {} }
    Component { id: loadingComp; Loading {} }
    Component { id: circleComp; CircleProgress {} }
    Component { id: progressComp; ProgressBarPlus { value: 0.5 } }
    Component { id: settingMenuComp; SettingPopMenu {} }
    Component { id: tagComp; Tag { tagData: ({"name": "人物", "tags": ["甲", "乙"]}) } }
    Component { id: toolTipComp; MyToolTip { text: "提示" } }

    SignalSpy { id: spy }

    TestCase {
        name: "Components"
        when: windowShown

        function init() {
            shell.config.changeTheme(0);
            shell.movable = true;
            shell.inloading = false;
            spy.clear();
            spy.target = null;
            spy.signalName = "";
        }

        function colorIs(actual, expected, what) {
            verify(Qt.colorEqual(actual, expected), what + ": " + actual + " is not " + expected);
        }

        function findChild(item, name) {
            if (!item)
                return null;
            if (item.objectName === name)
                return item;
            var kids = item.children || [];
            for (var i = 0; i < kids.length; ++i) {
                var f = findChild(kids[i], name);
                if (f)
                    return f;
            }
            return null;
        }

        // MyButton: text, border and fill by look, theme and state.
        function test_buttonColours_data() {
            return [
                {tag: "ordinary light normal", confirm: false, theme: 0, state: 0, text: "#333333", border: "#C0C0C0", fill: "#F7F7F7"},
                {tag: "ordinary light hovered", confirm: false, theme: 0, state: 1, text: "#2D7FF0", border: "#2D7FF0", fill: "#F7F7F7"},
                {tag: "ordinary light pressed", confirm: false, theme: 0, state: 2, text: "#0B61DB", border: "#0B61DB", fill: "#F7F7F7"},
                {tag: "ordinary light disabled", confirm: false, theme: 0, state: 3, text: "#333333", border: "#C0C0C0", fill: "#F5F5F5"},
                {tag: "ordinary dark normal", confirm: false, theme: 1, state: 0, text: "#E3E8ED", border: "#151517", fill: "#393B40"},
                {tag: "ordinary dark hovered", confirm: false, theme: 1, state: 1, text: "#E3E8ED", border: "#151517", fill: "#5C5F66"},
                {tag: "ordinary dark pressed", confirm: false, theme: 1, state: 2, text: "#E3E8ED", border: "#000000", fill: "#2E3033"},
                {tag: "ordinary dark disabled", confirm: false, theme: 1, state: 3, text: "#5B6166", border: "#36383B", fill: "#2D2E30"},
                {tag: "confirm light normal", confirm: true, theme: 0, state: 0, text: "#FFFFFF", border: "#2D7FF0", fill: "#2D7FF0"},
                {tag: "confirm light hovered", confirm: true, theme: 0, state: 1, text: "#FFFFFF", border: "#2D7FF0", fill: "#0B61DB"},
                {tag: "confirm light pressed", confirm: true, theme: 0, state: 2, text: "#FFFFFF", border: "#0B61DB", fill: "#2D7FF0"},
                {tag: "confirm light disabled", confirm: true, theme: 0, state: 3, text: "#333333", border: "#C0C0C0", fill: "#F5F5F5"},
                {tag: "confirm dark hovered", confirm: true, theme: 1, state: 1, text: "#FFFFFF", border: "#2D7FF0", fill: "#0B61DB"},
                {tag: "confirm dark disabled", confirm: true, theme: 1, state: 3, text: "#333333", border: "#C0C0C0", fill: "#F5F5F5"}
            ];
        }
        function test_buttonColours(data) {
            shell.config.changeTheme(data.theme);
            var b = createTemporaryObject(buttonComp, shell, {isComfirmBtn: data.confirm});
            b.btnState = data.state;
            colorIs(b.textColor, data.text, "text");
            colorIs(b.borderColor, data.border, "border");
            colorIs(b.fillColor, data.fill, "fill");
        }

        function test_buttonStates() {
            var b = createTemporaryObject(buttonComp, shell);
            compare(b.btnState, 0);
            mouseMove(b, 10, 10);
            tryCompare(b, "btnState", 1);
            colorIs(b.iconColor, "#2D7FF0", "icon while hovered");
            mousePress(b, 10, 10);
            compare(b.btnState, 2);
            mouseRelease(b, 10, 10);
            compare(b.btnState, 0);
            b.enabled = false;
            compare(b.btnState, 3);
            mousePress(b, 10, 10);      // ignored while disabled
            mouseRelease(b, 10, 10);
            compare(b.btnState, 3);
            shell.config.changeTheme(1); // a theme change re-applies 0 or 3
            compare(b.btnState, 3);
            b.enabled = true;
            compare(b.btnState, 0);
            b.btnState = 1;
            shell.config.changeTheme(0);
            compare(b.btnState, 0);
            mouseMove(top, 1000, 700);
        }

        function test_gradientButtonIgnoresHover() {
            var b = createTemporaryObject(buttonComp, shell, {needGradient: true});
            mouseMove(b, 10, 10);
            tryVerify(function () { return b.hovered; });
            compare(b.btnState, 0);
            colorIs(b.textColor, "#FFFFFF", "text");
            colorIs(b.iconColor, "#FFFFFF", "icon");
            mouseMove(top, 1000, 700);
        }

        function test_buttonTakesShellThemeByDefault() {
            var b = createTemporaryObject(buttonComp, shell);
            verify(b.config === shell.config);
        }

        function test_iconButton() {
            var b = createTemporaryObject(iconButtonComp, shell);
            compare(b.height, b.width);
            compare(b.y, (shell.height - b.height) / 2);
            colorIs(b.iconColor, "#333333", "light");
            shell.config.changeTheme(1);
            colorIs(b.iconColor, "#FFFFFF", "dark");
            mouseMove(b, 5, 5);
            tryVerify(function () { return Qt.colorEqual(b.iconColor, "#2D7FF0"); });
            b.enableHover = false;
            colorIs(b.iconColor, "#FFFFFF", "hover off");
            mouseMove(top, 1000, 700);
        }

        function test_imageButton_data() {
            return [
                {tag: "light normal", theme: 0, selected: false, fill: "#FFFFFF", border: "#C0C0C0", image: "#333333"},
                {tag: "light selected", theme: 0, selected: true, fill: "#DEEEFF", border: "#2D7FF0", image: "#2D7FF0"},
                {tag: "dark normal", theme: 1, selected: false, fill: "#22242B", border: "#22242A", image: "#FFFFFF"},
                {tag: "dark selected", theme: 1, selected: true, fill: "#22242B", border: "#22242A", image: "#2D7FF0"}
            ];
        }
        function test_imageButton(data) {
            shell.config.changeTheme(data.theme);
            var b = createTemporaryObject(imageButtonComp, shell, {seleced: data.selected});
            compare(b.width, 30);
            colorIs(b.color, data.fill, "fill");
            colorIs(b.border.color, data.border, "border");
            colorIs(b.imageColor, data.image, "image");
            spy.target = b;
            spy.signalName = "click";
            mouseClick(b);
            compare(spy.count, 1);
        }

        function test_tabButtons_data() {
            return [
                {tag: "light active", theme: 0, active: true, title: "#0B61DB", plus: "#EBF2FC"},
                {tag: "light inactive", theme: 0, active: false, title: "#333333", plus: "#F7F7F7"},
                {tag: "dark active", theme: 1, active: true, title: "#2E95FF", plus: "#292B2E"},
                {tag: "dark inactive", theme: 1, active: false, title: "#FFFFFF", plus: "#1C1E1F"}
            ];
        }
        function test_tabButtons(data) {
            shell.config.changeTheme(data.theme);
            var t = createTemporaryObject(tabButtonComp, shell, {active: data.active});
            colorIs(t.titleColor, data.title, "title");
            var p = createTemporaryObject(tabPlusComp, shell, {active: data.active});
            compare(p.height, 26);
            colorIs(p.fillColor, data.plus, "settings tab fill");
        }

        function test_checkBox_data() {
            return [
                {tag: "light", theme: 0, checked: false, fill: "#FFFFFF", border: "#CDCDCD"},
                {tag: "dark", theme: 1, checked: false, fill: "#1C1D1F", border: "#8B9299"},
                {tag: "checked", theme: 1, checked: true, fill: "#2D7FF0", border: "#2D7FF0"}
            ];
        }
        function test_checkBox(data) {
            shell.config.changeTheme(data.theme);
            var c = createTemporaryObject(checkBoxComp, shell, {checked: data.checked});
            colorIs(c.boxFillColor, data.fill, "fill");
            colorIs(c.boxBorderColor, data.border, "border");
        }

        function test_comboBoxPlus() {
            var c = createTemporaryObject(comboComp, shell);
            compare(c.width, 110);
            compare(c.height, 26);
            compare(c.currentText, "一");
            c.currentIndex = -1;
            compare(c.text, "请选择");
            compare(c.currentText, "");
            c.currentIndex = 2;
            compare(c.text, "三");
            compare(c.currentText, "三");
            c.setText("别的");
            compare(c.text, "别的");

            c.enabled = false;
            colorIs(c.color, shell.config.disableBackColor, "disabled fill");
            colorIs(c.textColor, shell.config.disableTextColor, "disabled text");
            c.enabled = true;
            shell.config.changeTheme(1);
            colorIs(c.color, "#1C1D1F", "dark fill");
            colorIs(c.border.color, "#373A3D", "dark border");
        }

        function test_comboBoxPlusNotes_data() {
            return [
                {tag: "one per text", notes: ["a", "b", "c", "d", "e"], shown: true},
                {tag: "three for five", notes: ["a", "b", "c"], shown: false},
                {tag: "none", notes: [], shown: false}
            ];
        }
        function test_comboBoxPlusNotes(data) {
            var c = createTemporaryObject(comboComp, shell, {noteModel: data.notes});
            compare(c.popup.showNotes, data.shown);
            c.openList();
            tryCompare(c.popup, "opened", true);
            compare(c.popup.count, 5);
            var item = c.popup.itemAt(1);
            compare(item.noteVisible, data.shown);
            compare(c.popup.width, c.width);
            c.popup.close();
        }

        function test_comboBoxPlusChooseAndMovable() {
            var c = createTemporaryObject(comboComp, shell);
            c.openList();
            tryCompare(c.popup, "opened", true);
            compare(shell.movable, false);
            verify(c.popup.itemAt(0).currentItemChecked);
            verify(!c.popup.itemAt(3).currentItemChecked);
            c.popup.itemAt(3).triggered();
            compare(c.currentIndex, 3);
            compare(c.currentText, "四");
            tryCompare(c.popup, "visible", false);
            var closedAt = Date.now();
            compare(shell.movable, false);
            tryCompare(shell, "movable", true, 5000);
            var elapsed = Date.now() - closedAt;
            verify(elapsed >= 1800, "movable again after " + elapsed + " ms");
        }

        function test_menuDelegate_data() {
            return [
                {tag: "plain", text: "打开", hover: false, checked: false, highlighted: false, color: "#333333", back: "transparent", check: false},
                {tag: "highlighted", text: "打开", hover: false, checked: false, highlighted: true, color: "#2D7FF0", back: "transparent", check: false},
                {tag: "checked", text: "打开", hover: false, checked: true, highlighted: true, color: "#333333", back: "#EBF2FC", check: true},
                {tag: "delete", text: "删除", hover: false, checked: false, highlighted: true, color: "#FF0000", back: "transparent", check: false},
                {tag: "hover mode checked", text: "打开", hover: true, checked: true, highlighted: false, color: "#2D7FF0", back: "transparent", check: false},
                {tag: "hover mode highlighted", text: "打开", hover: true, checked: false, highlighted: true, color: "#333333", back: "#EBF2FC", check: false}
            ];
        }
        function test_menuDelegate(data) {
            var d = createTemporaryObject(delegateComp, shell, {text: data.text, enableBackHover: data.hover,
                                                                 currentItemChecked: data.checked,
                                                                 highlighted: data.highlighted});
            compare(d.width, 110);
            compare(d.height, 29);
            colorIs(d.textColor, data.color, "text");
            colorIs(d.backColor, data.back, "background");
            compare(d.indicator.visible, data.check);
            d.noteText = "删除";
            compare(d.noteVisible, false);
            d.noteText = "第二行";
            compare(d.noteVisible, true);
            d.enabled = false;
            compare(d.opacity, 0.3);
        }

        function test_messageDialogConfirmPath() {
            var d = createTemporaryObject(messageComp, shell);
            compare(d.message, "确定要执行该操作吗?");
            spy.target = d;
            spy.signalName = "confirm";
            d.openDialog("toExitAndRecycleRes", "确定退出吗");
            tryCompare(d, "opened", true);
            compare(shell.movable, false);
            compare(d.id, "toExitAndRecycleRes");
            compare(d.message, "确定退出吗");
            compare(d.modal, true);
            compare(d.closePolicy, Popup.NoAutoClose);
            compare(d.x, (shell.width - d.width) / 2);
            compare(d.y, (shell.height - d.height) / 2);

            var confirm = findChild(d.contentItem, "confirmButton");
            verify(confirm);
            compare(confirm.isComfirmBtn, true);
            compare(confirm.width, 72);
            mouseClick(confirm);
            compare(spy.count, 1);
            compare(shell.movable, true);
            compare(d.visible, true);   // the opener closes it after testing the id
            d.close();
            tryCompare(d, "visible", false);

            d.openDialogWithData("remove", {"ids": ["a"]}, "删除吗", 10, 20);
            tryCompare(d, "opened", true);
            compare(d.x, 10);
            compare(d.y, 20);
            compare(d.data.ids[0], "a");
            compare(shell.movable, false);
            var cancel = findChild(d.contentItem, "cancelButton");
            mouseClick(cancel);
            tryCompare(d, "visible", false);
            compare(shell.movable, true);
            compare(spy.count, 1);
        }

        function test_messageDialogIgnoresOutsidePress() {
            var d = createTemporaryObject(messageComp, shell);
            d.openDialog("k", "m");
            tryCompare(d, "opened", true);
            mouseClick(top, 5, 5);
            compare(d.visible, true);
            d.close();
        }

        function test_versionDialog() {
            var d = createTemporaryObject(versionComp, shell);
            d.openDialog();
            tryCompare(d, "opened", true);
            compare(shell.movable, false);
            d.closeDialog();
            tryCompare(d, "visible", false);
            compare(shell.movable, true);
        }

        function test_loadingHideClearsAtOnce() {
            var l = createTemporaryObject(loadingComp, shell);
            compare(l.width, shell.width);
            compare(l.height, shell.height);
            l.showInMainWindow();
            tryCompare(l, "opened", true);
            compare(shell.inloading, true);
            l.hide();
            compare(shell.inloading, false);
            tryCompare(l, "visible", false);
        }

        function test_loadingOutsidePressClearsLater() {
            var l = createTemporaryObject(loadingComp, shell, {width: 200, height: 200});
            l.show();
            tryCompare(l, "opened", true);
            compare(shell.inloading, true);
            mouseClick(top, 1000, 700);
            tryCompare(l, "visible", false);
            var closedAt = Date.now();
            compare(shell.inloading, true);
            tryCompare(shell, "inloading", false, 5000);
            var elapsed = Date.now() - closedAt;
            verify(elapsed >= 900, "cleared after " + elapsed + " ms");
        }

        function test_loadingReopenedBeforeTheDelay() {
            // A late clear from an earlier close must not end a new showing.
            var l = createTemporaryObject(loadingComp, shell, {width: 200, height: 200});
            l.show();
            tryCompare(l, "opened", true);
            l.close();
            tryCompare(l, "visible", false);
            l.show();
            tryCompare(l, "opened", true);
            var shownAt = Date.now();
            tryVerify(function () { return Date.now() - shownAt > 1300; }, 3000);
            compare(shell.inloading, true);
            l.hide();
        }

        function test_circleProgress() {
            var c = createTemporaryObject(circleComp, shell);
            compare(c.width, 16);
            compare(c.barWidth, 2);
            tryCompare(c, "value", 10, 3000);
            tryCompare(c, "value", 20, 3000);
            c.value = 50;
            compare(c.fraction, 0.5);
            c.visible = false;
            compare(c.counter, 0);
        }

        function test_progressBar_data() {
            return [{tag: "light", theme: 0, track: "#E6E8F2"}, {tag: "dark", theme: 1, track: "#3C3F42"}];
        }
        function test_progressBar(data) {
            shell.config.changeTheme(data.theme);
            var p = createTemporaryObject(progressComp, shell);
            compare(p.implicitHeight, 6);
            colorIs(p.background.color, data.track, "track");
            colorIs(p.progressColor, "#4C98FD", "fill");
        }

        function test_toolTip() {
            var t = createTemporaryObject(toolTipComp, shell);
            compare(t.timeout, 500);
            compare(t.delay, Qt.styleHints.mousePressAndHoldInterval);
        }

        function test_settingMenu() {
            var m = createTemporaryObject(settingMenuComp, shell);
            m.openAt(100, 40);
            tryCompare(m, "opened", true);
            compare(shell.movable, false);
            compare(m.itemAt(2).text, "显示悬浮窗");   // no desktop widget yet
            compare(m.itemAt(0).text, "设置");
            compare(m.itemAt(1).text, "外观");
            compare(m.itemAt(3).text, "注销");
            compare(m.itemAt(4).text, "版本信息");
            compare(m.itemAt(5).text, "退出");

            // "设置": the settings dialog restores movability itself.
            spy.target = m;
            spy.signalName = "settingClicked";
            m.itemAt(0).triggered();
            compare(spy.count, 1);
            tryCompare(m, "visible", false);
            var closedAt = Date.now();
            tryVerify(function () { return Date.now() - closedAt > 2300; }, 4000);
            compare(shell.movable, false);

            shell.movable = true;
            m.openAt(100, 40);
            tryCompare(m, "opened", true);
            m.itemAt(3).triggered();
            compare(findChild(shell, "record").logoutRequests, 1);
            tryCompare(m, "visible", false);
            tryCompare(shell, "movable", true, 5000);

            m.openAt(100, 40);
            tryCompare(m, "opened", true);
            m.itemAt(5).triggered();
            compare(findChild(shell, "record").exitRequests, 1);
        }

        function test_changeThemeMenu() {
            var m = createTemporaryObject(settingMenuComp, shell);
            var sub = m.menuAt(1);
            verify(sub);
            compare(sub.title, "外观");
            verify(sub.itemAt(0).currentItemChecked);
            verify(!sub.itemAt(1).currentItemChecked);
            sub.itemAt(1).triggered();
            compare(shell.config.currentTheme, 1);
            verify(sub.itemAt(1).currentItemChecked);
            verify(!sub.itemAt(0).currentItemChecked);
        }
    }
}
