import QtQuick 2.15
import "../js/global.js" as G
import "../js/library.js" as Lib

// A resource's picture: the type icon of the current theme unless a source
// (or pictureUrl, loaded without the type icon first) is given; a failed
// load falls back to defaultIconUrl once, then to the type icon.
Image {
    id: icon
    property int type: 100
    property string defaultIconUrl: ""
    property string pictureUrl: ""
    readonly property int currentTheme: G.root && G.root.config && G.root.config.currentTheme === 1 ? 1 : 0
    readonly property bool showsTypeIcon: Lib.isTypeIconUrl(source)

    function typeIcon() {
        return Lib.typeIconUrl(type, currentTheme);
    }

    source: pictureUrl !== "" ? pictureUrl : typeIcon()
    asynchronous: true
    fillMode: Image.PreserveAspectFit
    onStatusChanged: {
        if (status !== Image.Error)
            return;
        if (defaultIconUrl !== "" && String(source) !== defaultIconUrl)
            source = defaultIconUrl;
        else
            source = typeIcon();
    }
    onCurrentThemeChanged: if (showsTypeIcon) source = typeIcon()
}
