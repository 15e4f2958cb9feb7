import QtQuick 2.15
import QtTest 1.15
import QtMultimedia 5.15
import "qrc:/qml/config"
import "qrc:/qml/resourceLib"
import "qrc:/qml/js/global.js" as G

// The search box's picture roads with real components: a picture dropped on
// the window opens the real cropper page in the real web view, its crop goes
// to the fake server's picture search and the list reloads with the hits; the
// camera popup with a stand-in camera saves its snapshot and sends the face
// search.
Item {
    id: root
    width: 1280
    height: 800
    property bool movable: true
    property bool inloading: false
    property alias config: theme
    signal privilegeUpdateNotify()
    signal updateEnvSig(var env)
    signal dragForPicSearch(var fileUris)
    signal headerPressed()
    signal downCountNotice(var count)
    // The notices shown, kept on a child: the root offers only what the main
    // window offers.
    Item {
        id: record
        property var toasts: []
    }
    function showToast(text) { record.toasts = record.toasts.concat([String(text)]); }
    function showLoading() {}
    function hideLoading() {}
    Config { id: theme }

    Loader { id: pageLoader; anchors.fill: parent; active: false; sourceComponent: Component { Pan {} } }

    // A camera that takes the test's picture when asked ("拍照").
    Component {
        id: standInCamera
        Item {
            property bool ready: true
            function capture() { test.box.camera.takeSnapshot(test.cameraPicture); }
        }
    }

    TestCase {
        id: test
        name: "PictureSearch"
        when: windowShown
        readonly property var page: pageLoader.item
        readonly property var box: page ? page.searchBox : null
        readonly property string searchPath: "/resourcemanagerservice/api/search"
        readonly property string pictureSearchPath: "/apiagentservice/image/searchResource"
        readonly property string faceSearchPath: "/apiagentservice/image/search"
        property string cameraPicture: ""

        property string folder: ""
        property var realCamera: null

        function initTestCase() {
            G.initMain(root);
            pageLoader.active = true;
            BaseSlotsClass.bindPages(page.fileList, page.toolBar, page.pathNav, page.searchBox, false);
            G.currentTab = 0;
            realCamera = box.camera.cameraComponent;
            // Every component of the path is encoded on its way to the page.
            folder = Fixture.makeFolder("图 50% #1");
            verify(folder !== "");
        }
        function init() {
            verify(Fixture.reset());
            record.toasts = [];
            G.useKnn = false;
            box.resetSearchBox();
            page.pathNav.refreshFolderPath([{"id": "_PUBLIC_DOMAIN_", "folderId": "_PUBLIC_DOMAIN_",
                                             "folderName": "公共空间", "domainType": 0, "canUpload": true}]);
        }
        function cleanup() {
            box.cropper.close();
            box.camera.close();
            box.picturePopup.close();
            box.camera.cameraComponent = realCamera;
            tryVerify(function () { return !G.pictureSearchPopOpened; }, 5000);
        }

        function buttonIn(item, text) {
            var kids = item.children;
            for (var i = 0; i < kids.length; ++i) {
                if (kids[i].text === text && kids[i].clicked !== undefined)
                    return kids[i];
                var found = buttonIn(kids[i], text);
                if (found)
                    return found;
            }
            return null;
        }
        function press(popup, text) {
            var button = buttonIn(popup.contentItem, text);
            verify(button, "no button " + text);
            verify(button.visible, text + " is hidden");
            // A button just shown: its row places it before the click lands.
            if (button.parent.forceLayout)
                button.parent.forceLayout();
            mouseClick(button);
        }
        // The page's crop as it stands; waits for a non-empty one when asked.
        function cropNow(wantPicture) {
            var answer = null;
            var asked = false;
            tryVerify(function () {
                if (asked && answer === null)
                    return false;
                if (answer !== null && (!wantPicture || answer !== ""))
                    return true;
                answer = null;
                asked = true;
                box.cropper.webView.runJavaScript("toBase64url()", function (r) { answer = String(r); });
                return false;
            }, 15000, "the cropper page answered");
            return answer;
        }
        function dropPicture(path) {
            box.togglePicturePopup(false);
            tryVerify(function () { return G.pictureSearchPopOpened; }, 5000);
            root.dragForPicSearch([Fixture.fileUrl(path)]);
            compare(String(box.imageSearchFileUrl), String(Fixture.fileUrl(path)));
            verify(box.cropper.opened);
            // A web page: its first load starts QtWebEngine's helper
            // processes, tens of seconds on a loaded machine.
            tryVerify(function () { return box.cropper.pageLoaded; }, 60000, "the cropper page loaded");
        }
        function requestsWith(path, member, value) {
            var all = Fixture.requests(path);
            var out = [];
            for (var i = 0; i < all.length; ++i) {
                if (Fixture.body(all[i])[member] === value)
                    out.push(all[i]);
            }
            return out;
        }
        // The fixture's first answer of the service, filed under this picture.
        function answerFor(table, base64) {
            var answers = Fixture.serverState()[table];
            var first = answers[Object.keys(answers)[0]];
            var mine = {};
            mine[Fixture.pictureKey(base64)] = first;
            var parts = {};
            parts[table] = mine;
            verify(Fixture.setServerState(parts));
            return Object.keys(JSON.parse(first));
        }
        function waitListOf(ids) {
            tryVerify(function () {
                var all = Fixture.requests(test.searchPath);
                for (var i = 0; i < all.length; ++i) {
                    var text = all[i].body;
                    var every = true;
                    for (var k = 0; k < ids.length; ++k)
                        every = every && text.indexOf(ids[k]) >= 0;
                    if (every)
                        return true;
                }
                return false;
            }, 15000, "a list request restricted to " + ids.join(","));
        }

        // --- cropper ---------------------------------------------------------------
        function test_cropperPage() {
            var path = folder + "/pic #2.png";
            verify(Fixture.writePicture(path, 400, 200));
            dropPicture(path);
            verify(String(box.cropper.webView.url).indexOf("/html/cropper.html") > 0);

            // Fitted: the frame holds the green middle of the picture.
            var crop = cropNow(true);
            var fitted = Fixture.pictureInfo(crop, [[0.5, 0.5], [0.03, 0.03], [0.97, 0.5]]);
            compare(fitted.mime, "image/png");
            compare(fitted.format, "png");
            verify(fitted.width > 100 && fitted.width === fitted.height, "a square crop " + fitted.width);
            compare(fitted.colours, ["#ff00ff00", "#ff00ff00", "#ff00ff00"]);

            // Zoomed out the frame reaches the red sides and the empty space
            // above the picture; zoomed in again it is back in the green.
            press(box.cropper, "缩小");
            press(box.cropper, "缩小");
            var out = Fixture.pictureInfo(cropNow(true), [[0.02, 0.5], [0.5, 0.01], [0.5, 0.5]]);
            compare(out.width, fitted.width);
            compare(out.colours[0], "#ffff0000");
            compare(out.colours[1], "#00000000");
            compare(out.colours[2], "#ff00ff00");
            press(box.cropper, "放大");
            press(box.cropper, "放大");
            press(box.cropper, "放大");
            var inside = Fixture.pictureInfo(cropNow(true), [[0.02, 0.5], [0.5, 0.02]]);
            compare(inside.colours, ["#ff00ff00", "#ff00ff00"]);
            // One step out of the fit again, then back to the fit.
            press(box.cropper, "缩小");
            press(box.cropper, "缩小");
            press(box.cropper, "缩小");
            compare(Fixture.pictureInfo(cropNow(true), [[0.02, 0.5]]).colours, ["#ffff0000"]);
            press(box.cropper, "还原");
            crop = cropNow(true);
            compare(crop, cropNow(true), "the same frame gives the same picture");
            compare(Fixture.pictureInfo(crop, [[0.02, 0.5]]).colours, ["#ff00ff00"]);

            // "确定" sends the crop to the picture search; the hits restrict
            // the list, which reloads with them.
            var plain = crop.replace(/^data:[^,]*,/, "");
            var ids = answerFor("pictureSearchAnswers", plain);
            verify(ids.length > 0);
            var before = Fixture.requests(test.searchPath).length;
            press(box.cropper, "确定");
            tryVerify(function () { return requestsWith(test.pictureSearchPath, "imageData", plain).length === 1; },
                      15000, "the picture search carried the crop");
            tryVerify(function () { return !box.cropper.opened; }, 5000);
            compare(box.searchPictureSource, crop);
            waitListOf(ids);
            verify(Fixture.requests(test.searchPath).length > before);
            tryVerify(function () { return !box.inLoading; }, 15000);
            compare(page.toolBar.searchResourceIds.split(",").sort(), ids.sort());
            compare(record.toasts, []);
        }

        // A file that is no picture: the page has nothing to crop.
        function test_emptyCrop() {
            var path = folder + "/broken 1.png";
            verify(Fixture.writeText(path, "not a picture"));
            dropPicture(path);
            compare(cropNow(false), "");
            press(box.cropper, "确定");
            tryVerify(function () { return record.toasts.length === 1; }, 10000);
            compare(record.toasts, ["获取检索图片失败"]);
            verify(box.cropper.opened, "the cropper stays for another try");
            compare(Fixture.requests(test.pictureSearchPath).length, 0);
            press(box.cropper, "取消");
            tryVerify(function () { return !box.cropper.opened; }, 5000);
        }

        // The drop counts only while the picture popup is open.
        function test_dropWithoutPopup() {
            var before = String(box.imageSearchFileUrl);
            verify(!box.picturePopup.opened);
            root.dragForPicSearch([Fixture.fileUrl(folder + "/other.png")]);
            verify(!box.cropper.opened);
            compare(String(box.imageSearchFileUrl), before);
        }

        // --- camera ----------------------------------------------------------------
        function test_cameraWithoutDevice() {
            if (QtMultimedia.availableCameras.length > 0)
                skip("this machine has a camera");
            box.togglePicturePopup(true);
            box.camera.openCamera();
            tryVerify(function () { return box.camera.opened; }, 5000);
            var text = findChild(box.camera.contentItem, "noCameraText");
            verify(text, "the camera's notice");
            tryVerify(function () { return text.visible; }, 5000);
            compare(text.text, "未检测到摄像头");
            verify(!box.camera.cameraReady);
        }

        function test_cameraSnapshot() {
            var picture = folder + "/face 1.png";
            verify(Fixture.writePicture(picture, 200, 200));
            test.cameraPicture = String(Fixture.fileUrl(picture));
            var saved = QresModel.getCaptureIconSavePath();
            box.camera.cameraComponent = standInCamera;
            box.togglePicturePopup(true);
            box.camera.openCamera();
            tryVerify(function () { return box.camera.opened && box.camera.cameraReady; }, 5000);

            // "完成" before any picture: refused, the camera stays.
            press(box.camera, "完成");
            compare(record.toasts, ["拍照后才能进行图片检索失哟"]);
            verify(box.camera.opened);

            press(box.camera, "拍照");
            tryVerify(function () { return box.camera.picImgBase64 !== ""; }, 10000, "the snapshot was read back");
            verify(Fixture.fileExists(saved), "the snapshot was saved at " + saved);
            var shot = Fixture.pictureInfo(box.camera.picImgBase64, [[0.5, 0.5], [0.02, 0.02]]);
            compare(shot.format, "png");
            compare(shot.width, 120);
            compare(shot.colours[0], "#ff00ff00");
            verify(shot.colours[1] !== "#ff00ff00", "the corner lies outside the round preview");

            // "重置" forgets it; a new picture, then "完成" sends the face search.
            press(box.camera, "重置");
            compare(box.camera.picImgBase64, "");
            press(box.camera, "拍照");
            tryVerify(function () { return box.camera.picImgBase64 !== ""; }, 10000);
            var base64 = box.camera.picImgBase64;
            var ids = answerFor("faceSearchAnswers", base64);
            press(box.camera, "完成");
            tryVerify(function () { return requestsWith(test.faceSearchPath, "imageData", base64).length === 1; },
                      15000, "the face search carried the snapshot");
            verify(!box.camera.opened);
            compare(box.searchPictureSource, "data:image/png;base64," + base64);
            waitListOf(ids);
            tryVerify(function () { return !box.inLoading; }, 15000);
            compare(record.toasts, ["拍照后才能进行图片检索失哟"]);
        }
    }
}
