import QtQuick 2.15
import QtQuick.Controls 2.15
import Qt.labs.platform 1.1 as Platform
import "../comps"
import "../js/global.js" as G
import "../js/util.js" as Util
import "../js/pathcheck.js" as PathCheck

// The search row of a library: text, type filter, keyword or intention
// mode, and the picture and face searches with their popups. Every search
// runs through the library's tool bar.
Rectangle {
    id: box
    property bool isAssetLib: false
    property var panToolsBarCombId: null
    property bool useVectorSearch: false
    property bool showPicSearch: false
    property bool showFaceSearch: false
    property bool isFaceSearch: false
    property bool inLoading: false
    property url imageSearchFileUrl
    property string picImgBase64: ""
    property bool inResetSearchBox: false
    property string searchPictureSource: ""     // the small round picture of an active search
    readonly property var typeNames: ["全部", "视音频", "音频", "图片", "文档", "其他", "文件夹"]
    readonly property var res: typeof QresModel !== "undefined" ? QresModel : null
    readonly property var session: typeof BaseSlotsClass !== "undefined" ? BaseSlotsClass : null
    readonly property var config: G.root ? G.root.config : null
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0
    readonly property bool plainSearchShown: !pictureButtons || !(showPicSearch || showFaceSearch)
    property bool pictureButtons: true          // false while text is typed
    readonly property color popupTextColor: config ? config.dialogTextColor : "#333333"
    readonly property color popupHintColor: config ? config.grayNoticeColor : "#777777"
    readonly property alias text: input.text
    readonly property alias typeCombo: typeCombo
    readonly property alias picturePopup: picturePopup
    readonly property alias cropper: cropper
    readonly property alias camera: camera

    height: 55
    color: config ? config.backgroundColor : "#F7F7F7"

    function toast(text) {
        if (G.root)
            G.root.showToast(text);
    }
    function tool(name) {
        var bar = panToolsBarCombId;
        if (!bar || typeof bar[name] !== "function") {
            console.warn("SearchBox: the tool bar has no", name);
            return null;
        }
        return bar;
    }
    function folderId() {
        return isAssetLib ? G.currentPathNavFolderIdForAssetLib : G.currentPathNavFolderId;
    }
    function typeCode() {
        var code = Util.nameFileTypeMap[typeNames[typeCombo.currentIndex]];
        return code === undefined ? -1 : code;
    }
    function searchNow() {
        var bar = tool("searchRereshResourceList");
        if (bar)
            bar.searchRereshResourceList("", folderId(), typeCode(), input.text, 1);
    }
    function toFullSearch() {
        if (inResetSearchBox)
            return;
        if (searchPictureSource === "") {
            var bar = tool("enableComboBoxSort");
            var keyword = panToolsBarCombId ? panToolsBarCombId.useKeywordsSearch : true;
            if (bar) {
                if (keyword || input.text.trim() === "")
                    bar.enableComboBoxSort(true, 0);
                else
                    bar.enableComboBoxSort(false, 5);
            }
        }
        searchNow();
    }
    function resetSearchBox() {
        inResetSearchBox = true;
        input.text = "";
        searchPictureSource = "";
        if (panToolsBarCombId) {
            panToolsBarCombId.searchResourceIds = "";
            panToolsBarCombId.picSearchBase64 = "";
        }
        if (res)
            res.clearSearchKeyFrameIconUrl();
        var bar = tool("enableComboBoxSort");
        if (bar)
            bar.enableComboBoxSort(true, 0);
        inResetSearchBox = false;
    }
    function picSearchRet() {
        inLoading = false;
        picturePopup.close();
    }
    function imageResourceSearchResult(ids) {
        inLoading = false;
        picturePopup.close();
        var text = ids === undefined || ids === null ? "" : String(ids);
        if (text === "") {
            if (panToolsBarCombId)
                panToolsBarCombId.searchResourceIds = "";
            searchPictureSource = "";
            toast(isFaceSearch ? "人脸检索失败" : "图片检索失败");
            return;
        }
        if (panToolsBarCombId)
            panToolsBarCombId.searchResourceIds = text;
        toFullSearch();
    }
    function updateEnv(env) {
        if (!env)
            return;
        useVectorSearch = env.useVectorSearch === true;
        var mode = Number(env.searchMode);
        if (mode === 1 || mode === 3)
            showPicSearch = true;
        if (mode === 2 || mode === 3)
            showFaceSearch = true;
    }
    function setKeywordMode(keyword) {
        if (panToolsBarCombId)
            panToolsBarCombId.useKeywordsSearch = keyword;
        toFullSearch();
    }

    // --- picture and face searches -------------------------------------------
    function togglePicturePopup(face) {
        isFaceSearch = face;
        if (picturePopup.opened)
            picturePopup.close();
        else
            picturePopup.open();
    }
    function pictureChosen(url) {
        imageSearchFileUrl = url;
        cropper.openWith(url);
    }
    // The cropper's answer: Base64 of the cropped picture, or nothing.
    function cropped(result) {
        if (result === undefined || result === null || String(result) === "") {
            toast("获取检索图片失败");
            return;
        }
        var base64 = String(result);
        inLoading = true;
        searchPictureSource = base64.indexOf("data:") === 0 ? base64 : "data:image/png;base64," + base64;
        cropper.close();
        var bar = tool("enableComboBoxSort");
        if (bar)
            bar.enableComboBoxSort(false, 0);
        if (res)
            res.clearSearchKeyFrameIconUrl();
        var plain = base64.replace(/^data:[^,]*,/, "");
        if (isFaceSearch) {
            if (panToolsBarCombId)
                panToolsBarCombId.picSearchBase64 = "";
            if (session)
                session.toFaceSearchResource(plain, isAssetLib);
        } else if (G.useKnn) {
            if (panToolsBarCombId) {
                panToolsBarCombId.picSearchBase64 = plain;
                panToolsBarCombId.useKeywordsSearch = true;
            }
            toFullSearch();
        } else if (session) {
            session.toPicSearchResource(plain, isAssetLib);
        }
    }
    // The camera's "完成".
    function snapshotDone(base64) {
        picImgBase64 = base64 === undefined || base64 === null ? "" : String(base64);
        if (picImgBase64 === "") {
            toast("拍照后才能进行图片检索失哟");
            return false;
        }
        if (res)
            res.clearSearchKeyFrameIconUrl();
        var bar = tool("enableComboBoxSort");
        if (bar)
            bar.enableComboBoxSort(false, 0);
        if (session)
            session.toFaceSearchResource(picImgBase64, isAssetLib);
        camera.close();
        inLoading = true;
        searchPictureSource = "data:image/png;base64," + picImgBase64;
        return true;
    }

    Component.onCompleted: {
        if (panToolsBarCombId) {
            panToolsBarCombId.fullSearchInput = input;
            panToolsBarCombId.resourceTypeComboBox = typeCombo;
        }
    }

    Connections {
        target: G.root ? G.root : null
        ignoreUnknownSignals: true
        function onUpdateEnvSig(env) { box.updateEnv(env); }
        function onHeaderPressed() { picturePopup.close(); }
        // A picture dropped on the window while the popup is open.
        function onDragForPicSearch(fileUris) {
            if (!picturePopup.opened || !fileUris || fileUris.length === 0)
                return;
            box.pictureChosen(fileUris[0]);
        }
    }

    // --- layout --------------------------------------------------------------------
    Row {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        ComboBoxPlus {
            id: typeCombo
            objectName: "typeCombo"
            model: box.typeNames
            onCurrentIndexChanged: {
                if (box.panToolsBarCombId && box.panToolsBarCombId.isOnResetStatus)
                    return;
                if (box.inResetSearchBox)
                    return;
                box.searchNow();
            }
        }
        Rectangle {
            width: 360
            height: 32
            radius: 4
            color: box.config ? box.config.inputFlatColor : "#FFFFFF"
            border.color: box.config ? box.config.inputBorderColor : "#CDCDCD"
            Image {
                id: searchPicture
                objectName: "searchPicture"
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                visible: box.searchPictureSource !== ""
                source: box.searchPictureSource
                fillMode: Image.PreserveAspectCrop
            }
            TextField {
                id: input
                objectName: "searchInput"
                x: searchPicture.visible ? 32 : 4
                width: parent.width - x - 60
                height: parent.height
                background: null
                maximumLength: 22
                selectByMouse: true
                color: box.config ? box.config.dialogTextColor : "#333333"
                placeholderTextColor: box.config ? box.config.grayNoticeColor : "#777777"
                placeholderText: picturePopup.opened ? (box.isFaceSearch ? "以人脸搜资源" : "以图片搜资源") : "请输入关键词"
                onTextChanged: {
                    if (box.inResetSearchBox)
                        return;
                    if (text.trim() === "") {
                        box.pictureButtons = true;
                        box.toFullSearch();
                    } else {
                        box.pictureButtons = false;
                    }
                }
                onAccepted: box.toFullSearch()
            }
            Text {
                objectName: "clearButton"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: input.text.trim() !== "" || box.searchPictureSource !== ""
                textFormat: Text.PlainText
                text: "✕"
                color: box.config ? box.config.grayNoticeColor : "#777777"
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        box.resetSearchBox();
                        box.toFullSearch();
                    }
                }
            }
        }
        MyButton {
            objectName: "plainSearchButton"
            text: "搜索"
            visible: box.plainSearchShown
            onClicked: box.toFullSearch()
        }
        MyButton {
            objectName: "pictureSearchButton"
            text: "图搜"
            visible: box.pictureButtons && box.showPicSearch
            onClicked: box.togglePicturePopup(false)
        }
        MyButton {
            objectName: "faceSearchButton"
            text: "人脸"
            visible: box.pictureButtons && box.showFaceSearch
            onClicked: box.togglePicturePopup(true)
        }
        Row {
            visible: box.useVectorSearch
            spacing: 4
            MyRadioButton {
                objectName: "keywordMode"
                text: "关键词"
                checked: box.panToolsBarCombId ? box.panToolsBarCombId.useKeywordsSearch : true
                onClicked: box.setKeywordMode(true)
            }
            MyRadioButton {
                objectName: "intentionMode"
                text: "意图"
                enabled: !box.panToolsBarCombId || box.panToolsBarCombId.picSearchBase64 === ""
                checked: box.panToolsBarCombId ? !box.panToolsBarCombId.useKeywordsSearch : false
                onClicked: box.setKeywordMode(false)
            }
        }
    }

    // The picture popup: choose or drop a picture.
    Popup {
        id: picturePopup
        objectName: "picturePopup"
        y: box.height
        x: 100
        width: 360
        height: 160
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onOpened: {
            G.pictureSearchPopOpened = true;
            restoreMovable.stop();
            if (G.root)
                G.root.movable = false;
        }
        onClosed: {
            G.pictureSearchPopOpened = false;
            restoreMovable.restart();
        }
        background: Rectangle {
            radius: 6
            color: box.config ? box.config.dialogThemeColor : "#FFFFFF"
            border.color: box.config ? box.config.inputBorderColor : "#CDCDCD"
        }
        contentItem: Item {
            Column {
                anchors.centerIn: parent
                spacing: 6
                visible: !box.inLoading
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    Text { textFormat: Text.PlainText; text: "点击上传 "; color: box.popupTextColor }
                    Text { textFormat: Text.PlainText; text: "或 "; visible: box.isFaceSearch; color: box.popupTextColor }
                    Text {
                        objectName: "cameraLink"
                        visible: box.isFaceSearch
                        textFormat: Text.PlainText
                        text: "拍照"
                        color: "#2D7FF0"
                        MouseArea {
                            anchors.fill: parent
                            onClicked: camera.openCamera()
                        }
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: box.isFaceSearch
                    textFormat: Text.PlainText
                    text: "(建议上传图片中仅有一个人脸,以提高识别准确率)"
                    font.pixelSize: 11
                    color: box.popupHintColor
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    textFormat: Text.PlainText
                    text: "图片格式支持JPG、PNG"
                    font.pixelSize: 11
                    color: box.popupHintColor
                }
            }
            Column {
                anchors.centerIn: parent
                visible: box.inLoading
                Text { textFormat: Text.PlainText; text: "正在加载图片..."; color: box.popupTextColor }
            }
            MouseArea {
                anchors.fill: parent
                z: -1
                onClicked: if (!box.inLoading) pictureChooser.open()
            }
        }
    }
    Timer {
        id: restoreMovable
        interval: 1000
        onTriggered: if (G.root) G.root.movable = true
    }
    Platform.FileDialog {
        id: pictureChooser
        title: "选择图片"
        fileMode: Platform.FileDialog.OpenFile
        options: Platform.FileDialog.ReadOnly
        nameFilters: ["Image files (*.jpg *.png)"]
        onAccepted: box.pictureChosen(file)
    }
    CropperPopup {
        id: cropper
        onResult: box.cropped(base64)
    }
    CameraPopup {
        id: camera
        onDone: box.snapshotDone(base64)
    }
}
