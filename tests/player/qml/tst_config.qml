import QtQuick
import QtTest
import "qrc:/qml"

TestCase {
    name: "Config"

    Component { id: configComponent; Config {} }

    // The two themes, written out apart from the theme object.
    readonly property var table: [
        ["themeColor", "#FFFFFF", "#101112"], ["themeBorderColor", "#C0C0C0", "#151517"],
        ["themeTextColor", "#333333", "#8B9299"], ["themeGrayTextColor", "#999999", "#80899199"],
        ["backgroundColor", "#F7F7F7", "#232426"], ["inputBorderColor", "#CDCDCD", "#373A3D"],
        ["inputFlatColor", "#FFFFFF", "#1C1D1F"], ["listHeaderBarBackColor", "#F2F4F7", "#1C1D1F"],
        ["listItemBackColor0", "#A6FFFFFF", "#232426"], ["listItemBackColor1", "#F2F2F2", "#292B2E"],
        ["dialogTitleBackColor", "#FFFFFF", "#232426"], ["dialogThemeColor", "#F7F7F7", "#232426"],
        ["dialogBackColor", "#FFFFFF", "#1C1E1F"], ["dialogTextColor", "#333333", "#E3E8ED"],
        ["srollBarHandlerColor", "#CBCBCB", "#5A5F65"], ["itemTextColor", "#333333", "#899199"],
        ["itemCheckedColor", "#DAF5FF", "#202B3A"], ["itemDefaultBorderColor", "#D9D9D9", "#000000"],
        ["itemHoveredBorderColor", "#284C80", "#284C80"], ["itemCheckedBorderColor", "#2D7FF0", "#2D7FF0"],
        ["itemLabelTitleColor", "#666666", "#D4D4D4"], ["treeItemHoverColor", "#2D7FF0", "#E3E8ED"],
        ["treeItemCheckedBackColor", "#E3EDF9", "#393B40"], ["tipsTextColor", "#333333", "#E3E8ED"],
        ["btnBackHoverColor", "#ECF5FF", "#5C5858"]
    ]

    function checkTheme(c, theme) {
        for (let i = 0; i < table.length; ++i)
            verify(Qt.colorEqual(c[table[i][0]], table[i][1 + theme]),
                   table[i][0] + " is " + c[table[i][0]] + " in theme " + theme)
    }

    function test_startsWithoutATheme() {
        const c = createTemporaryObject(configComponent, null)
        compare(c.objectName, "config")
        compare(c.currentTheme, -1)
        compare(c.themes.count, 2)
        compare(c.themes.get(0).name, "White")
        compare(c.themes.get(1).name, "Black")
        compare(table.length, 25)
        for (let i = 0; i < table.length; ++i)
            verify(!Qt.colorEqual(c[table[i][0]], table[i][1]), table[i][0] + " is set before a theme is chosen")
    }

    function test_themes_data() {
        return [{tag: "White", theme: 0}, {tag: "Black", theme: 1}]
    }
    function test_themes(data) {
        const c = createTemporaryObject(configComponent, null)
        c.currentTheme = data.theme
        checkTheme(c, data.theme)
    }

    // 1, then 0, then a number without a theme, which keeps the colours.
    function test_switching() {
        const c = createTemporaryObject(configComponent, null)
        c.currentTheme = 1
        verify(Qt.colorEqual(c.themeColor, "#101112"))
        verify(Qt.colorEqual(c.dialogTextColor, "#E3E8ED"))
        c.currentTheme = 0
        verify(Qt.colorEqual(c.themeColor, "#FFFFFF"))
        verify(Qt.colorEqual(c.dialogTextColor, "#333333"))
        c.currentTheme = 2
        compare(c.currentTheme, 2)
        checkTheme(c, 0)
    }

    // Every element reading a colour follows a switch through its binding.
    Rectangle { id: follower; property QtObject theme; color: theme ? theme.themeColor : "red" }
    function test_bindingsFollow() {
        const c = createTemporaryObject(configComponent, null)
        follower.theme = c
        c.currentTheme = 0
        verify(Qt.colorEqual(follower.color, "#FFFFFF"))
        c.currentTheme = 1
        verify(Qt.colorEqual(follower.color, "#101112"))
        follower.theme = null
    }
}
