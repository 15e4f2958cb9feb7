import QtQuick 2.15
import QtQuick.Controls 2.15
import "../comps"
import "../js/global.js" as G
import "../js/pathcheck.js" as PathCheck

// The cropper of a picture search: the cropper page in a web view, loaded
// while the popup is open, with zoom, reset, cancel and confirm. The web view
// is made when the popup opens, so that documents holding the search box do
// not load the web engine.
Popup {
    id: popup
    objectName: "cropperPopup"
    property url pictureUrl
    property bool pageLoaded: false
    readonly property var session: typeof BaseSlotsClass !== "undefined" ? BaseSlotsClass : null
    readonly property var config: G.root ? G.root.config : null
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0
    property var webView: null
    // Test seam: suites without a web engine (offscreen) leave the view out.
    property bool webViewEnabled: true
    signal result(var base64)

    width: 560
    height: 460
    modal: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0

    function openWith(url) {
        pictureUrl = url;
        pageLoaded = false;
        open();
        makeView();
    }
    function makeView() {
        if (webView)
            webView.destroy();
        webView = null;
        if (!webViewEnabled)
            return;
        var source = "import QtQuick 2.15; import QtWebView 1.1; WebView { anchors.fill: parent }";
        try {
            webView = Qt.createQmlObject(source, viewHolder, "CropperWebView");
        } catch (e) {
            console.warn("CropperPopup: no web view:", e);
            webView = null;
            return;
        }
        webView.loadingChanged.connect(function (request) {
            if (request.status === 2)          // WebView.LoadSucceededStatus
                popup.loaded();
            else if (request.status === 3)     // WebView.LoadFailedStatus
                console.warn("CropperPopup: the cropper page failed to load:", request.errorString);
        });
        webView.url = session ? session.getHtmlUrl(currentTheme) : "";
    }
    onClosed: {
        if (webView)
            webView.destroy();
        webView = null;
        pageLoaded = false;
    }
    // The page's own functions: large, small, reset, toBase64url.
    function call(name) {
        if (!webView || !pageLoaded) {
            console.warn("CropperPopup: the cropper page is not loaded for", name);
            return;
        }
        webView.runJavaScript(name + "()");
    }
    function confirm() {
        if (!webView || !pageLoaded) {
            result("");
            return;
        }
        webView.runJavaScript("toBase64url()", function (answer) { popup.result(answer); });
    }
    function loaded() {
        pageLoaded = true;
        var path = PathCheck.urlToPath(String(pictureUrl), Qt.platform.os === "windows");
        webView.runJavaScript("setImg(" + JSON.stringify(path) + ")");
    }

    background: Rectangle {
        radius: 6
        color: popup.config ? popup.config.dialogThemeColor : "#FFFFFF"
    }
    contentItem: Item {
        Item {
            id: viewHolder
            width: parent.width
            height: parent.height - 50
        }
        Row {
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            MyButton { text: "放大"; onClicked: popup.call("large") }
            MyButton { text: "缩小"; onClicked: popup.call("small") }
            MyButton { text: "还原"; onClicked: popup.call("reset") }
            MyButton { text: "取消"; onClicked: popup.close() }
            MyButton { objectName: "cropOk"; text: "确定"; isComfirmBtn: true; onClicked: popup.confirm() }
        }
    }
}
