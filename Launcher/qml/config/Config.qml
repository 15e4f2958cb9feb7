import QtQuick 2.15

// Theme object of the shell: the colour roles of the two themes, "White" (0)
// and "Black" (1). Every themed colour of the client is chosen from these
// roles or from a small map keyed by currentTheme.
QtObject {
    id: config
    objectName: "config"

    // -1 until completion, then the session's stored theme.
    property int currentTheme: -1

    readonly property var themes: [
        {
            "themeColor": "#FFFFFF",
            "themeTextColor": "#333333",
            "boldTextColor": "#000000",
            "searchBoxBackColor": "#FFFFFF",
            "searchBoxTextColor": "#333333",
            "searchBoxSelectedTextColor": "#0B61DB",
            "grayNoticeColor": "#777777",
            "backgroundColor": "#F7F7F7",
            "inputBorderColor": "#CDCDCD",
            "inputFlatColor": "#FFFFFF",
            "listHeaderBarBackColor": "#F2F4F7",
            "listItemBackColor0": "#A6FFFFFF",
            "listItemBackColor1": "#F2F2F2",
            "dialogThemeColor": "#FFFFFF",
            "dialogBackColor": "#F7F7F7",
            "dialogTextColor": "#333333",
            "srollBarHandlerColor": "#CBCBCB",
            "itemTextColor": "#333333",
            "itemTextTitleColor": "#222222",
            "itemCheckedColor": "#DAF5FF",
            "itemDefaultBorderColor": "#D9D9D9",
            "itemHoveredBorderColor": "#284C80",
            "itemCheckedBorderColor": "#2D7FF0",
            "treeItemHoverColor": "#2D7FF0",
            "treeItemCheckedBackColor": "#E3EDF9",
            "tipsTextColor": "#333333",
            "pathNavTabColor": "#333333",
            "pathNavTabHoverColor": "#2D7FF0",
            "disableBackColor": "#F5F5F5",
            "disableBorderColor": "#C0C0C0",
            "disableTextColor": "#949494"
        },
        {
            "themeColor": "#101112",
            "themeTextColor": "#8B9299",
            "boldTextColor": "#D4D4D4",
            "searchBoxBackColor": "#2D7FF0",
            "searchBoxTextColor": "#FFFFFF",
            "searchBoxSelectedTextColor": "#FFFFFF",
            "grayNoticeColor": "#8B9299",
            "backgroundColor": "#232426",
            "inputBorderColor": "#373A3D",
            "inputFlatColor": "#1C1D1F",
            "listHeaderBarBackColor": "#1C1D1F",
            "listItemBackColor0": "#232426",
            "listItemBackColor1": "#292B2E",
            "dialogThemeColor": "#232426",
            "dialogBackColor": "#1C1E1F",
            "dialogTextColor": "#E3E8ED",
            "srollBarHandlerColor": "#5A5F65",
            "itemTextColor": "#899199",
            "itemTextTitleColor": "#D4D4D4",
            "itemCheckedColor": "#202B3A",
            "itemDefaultBorderColor": "#000000",
            "itemHoveredBorderColor": "#284C80",
            "itemCheckedBorderColor": "#2D7FF0",
            "treeItemHoverColor": "#E3E8ED",
            "treeItemCheckedBackColor": "#393B40",
            "tipsTextColor": "#E3E8ED",
            "pathNavTabColor": "#899199",
            "pathNavTabHoverColor": "#E3E8ED",
            "disableBackColor": "#22242A",
            "disableBorderColor": "#22242A",
            "disableTextColor": "#46474D"
        }
    ]

    property color themeColor: "#FFFFFF"
    property color themeTextColor: "#333333"
    property color boldTextColor: "#000000"
    property color searchBoxBackColor: "#FFFFFF"
    property color searchBoxTextColor: "#333333"
    property color searchBoxSelectedTextColor: "#0B61DB"
    property color grayNoticeColor: "#777777"
    property color backgroundColor: "#F7F7F7"
    property color inputBorderColor: "#CDCDCD"
    property color inputFlatColor: "#FFFFFF"
    property color listHeaderBarBackColor: "#F2F4F7"
    property color listItemBackColor0: "#A6FFFFFF"
    property color listItemBackColor1: "#F2F2F2"
    property color dialogThemeColor: "#FFFFFF"
    property color dialogBackColor: "#F7F7F7"
    property color dialogTextColor: "#333333"
    property color srollBarHandlerColor: "#CBCBCB"
    property color itemTextColor: "#333333"
    property color itemTextTitleColor: "#222222"
    property color itemCheckedColor: "#DAF5FF"
    property color itemDefaultBorderColor: "#D9D9D9"
    property color itemHoveredBorderColor: "#284C80"
    property color itemCheckedBorderColor: "#2D7FF0"
    property color treeItemHoverColor: "#2D7FF0"
    property color treeItemCheckedBackColor: "#E3EDF9"
    property color tipsTextColor: "#333333"
    property color pathNavTabColor: "#333333"
    property color pathNavTabHoverColor: "#2D7FF0"
    property color disableBackColor: "#F5F5F5"
    property color disableBorderColor: "#C0C0C0"
    property color disableTextColor: "#949494"

    // The window background and the panels fade between the themes; the other
    // roles switch at once.
    Behavior on themeColor {
        ColorAnimation { duration: 400 }
    }
    Behavior on backgroundColor {
        ColorAnimation { duration: 400 }
    }

    function applyTheme(theme) {
        var table = themes[theme === 1 ? 1 : 0];
        for (var role in table)
            config[role] = table[role];
    }

    function changeTheme(theme) {
        currentTheme = theme;
        if (typeof BaseSlotsClass !== "undefined" && BaseSlotsClass)
            BaseSlotsClass.updateTheme(theme);
    }

    onCurrentThemeChanged: applyTheme(currentTheme)

    Component.onCompleted: {
        var theme = 0;
        if (typeof BaseSlotsClass !== "undefined" && BaseSlotsClass)
            theme = BaseSlotsClass.getTheme();
        currentTheme = theme;
    }
}
