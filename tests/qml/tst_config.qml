import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/config"

TestCase {
    name: "Config"

    Component { id: configComponent; Config {} }

    // The two themes, written out independently of the theme object.
    readonly property var table: [
        ["themeColor", "#FFFFFF", "#101112"], ["themeTextColor", "#333333", "#8B9299"],
        ["boldTextColor", "#000000", "#D4D4D4"], ["searchBoxBackColor", "#FFFFFF", "#2D7FF0"],
        ["searchBoxTextColor", "#333333", "#FFFFFF"], ["searchBoxSelectedTextColor", "#0B61DB", "#FFFFFF"],
        ["grayNoticeColor", "#777777", "#8B9299"], ["backgroundColor", "#F7F7F7", "#232426"],
        ["inputBorderColor", "#CDCDCD", "#373A3D"], ["inputFlatColor", "#FFFFFF", "#1C1D1F"],
        ["listHeaderBarBackColor", "#F2F4F7", "#1C1D1F"], ["listItemBackColor0", "#A6FFFFFF", "#232426"],
        ["listItemBackColor1", "#F2F2F2", "#292B2E"], ["dialogThemeColor", "#FFFFFF", "#232426"],
        ["dialogBackColor", "#F7F7F7", "#1C1E1F"], ["dialogTextColor", "#333333", "#E3E8ED"],
        ["srollBarHandlerColor", "#CBCBCB", "#5A5F65"], ["itemTextColor", "#333333", "#899199"],
        ["itemTextTitleColor", "#222222", "#D4D4D4"], ["itemCheckedColor", "#DAF5FF", "#202B3A"],
        ["itemDefaultBorderColor", "#D9D9D9", "#000000"], ["itemHoveredBorderColor", "#284C80", "#284C80"],
        ["itemCheckedBorderColor", "#2D7FF0", "#2D7FF0"], ["treeItemHoverColor", "#2D7FF0", "#E3E8ED"],
        ["treeItemCheckedBackColor", "#E3EDF9", "#393B40"], ["tipsTextColor", "#333333", "#E3E8ED"],
        ["pathNavTabColor", "#333333", "#899199"], ["pathNavTabHoverColor", "#2D7FF0", "#E3E8ED"],
        ["disableBackColor", "#F5F5F5", "#22242A"], ["disableBorderColor", "#C0C0C0", "#22242A"],
        ["disableTextColor", "#949494", "#46474D"]
    ]

    function test_withoutSessionTheLightThemeApplies() {
        var c = createTemporaryObject(configComponent, null);
        compare(c.objectName, "config");
        compare(c.currentTheme, 0);
        compare(table.length, 31);
    }

    function test_roles_data() {
        return [{tag: "White", theme: 0}, {tag: "Black", theme: 1}];
    }
    function test_roles(data) {
        var c = createTemporaryObject(configComponent, null);
        c.changeTheme(data.theme);
        compare(c.currentTheme, data.theme);
        // The animated roles get there after 400 ms, the others at once.
        tryVerify(function () { return Qt.colorEqual(c.themeColor, table[0][1 + data.theme]); }, 2000);
        tryVerify(function () { return Qt.colorEqual(c.backgroundColor, table[7][1 + data.theme]); }, 2000);
        for (var i = 0; i < table.length; ++i)
            verify(Qt.colorEqual(c[table[i][0]], table[i][1 + data.theme]),
                   table[i][0] + " is " + c[table[i][0]] + " in theme " + data.theme);
    }

    function test_themeColorFades() {
        var c = createTemporaryObject(configComponent, null);
        var start = Date.now();
        c.changeTheme(1);
        // Switched at once:
        verify(Qt.colorEqual(c.dialogTextColor, "#E3E8ED"));
        // Faded over 400 ms:
        verify(!Qt.colorEqual(c.themeColor, "#101112"));
        tryVerify(function () { return Qt.colorEqual(c.themeColor, "#101112"); }, 2000);
        verify(Date.now() - start >= 350, "faded in " + (Date.now() - start) + " ms");
        c.changeTheme(0);
        verify(Qt.colorEqual(c.dialogTextColor, "#333333"));
        tryVerify(function () { return Qt.colorEqual(c.themeColor, "#FFFFFF"); }, 2000);
    }
}
