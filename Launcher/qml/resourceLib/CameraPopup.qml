import QtQuick 2.15
import QtQuick.Controls 2.15
import QtGraphicalEffects 1.15
import QtMultimedia 5.15
import "../comps"
import "../js/global.js" as G

// The camera of a face search. The camera itself is a replaceable component
// (cameraComponent) that calls takeSnapshot(previewUrl) with each picture; the
// snapshot is rendered round, saved and read back as Base64.
Popup {
    id: popup
    objectName: "cameraPopup"
    property Component cameraComponent: realCamera
    property string previewSource: ""
    property string picImgBase64: ""
    property bool cameraReady: cameraLoader.item ? cameraLoader.item.ready === true : false
    readonly property var res: typeof QresModel !== "undefined" ? QresModel : null
    readonly property var session: typeof BaseSlotsClass !== "undefined" ? BaseSlotsClass : null
    readonly property var config: G.root ? G.root.config : null
    signal done(var base64)

    width: 420
    height: 400
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0

    function openCamera() {
        previewSource = "";
        picImgBase64 = "";
        cameraLoader.active = true;
        open();
    }
    function stopCamera() {
        cameraLoader.active = false;
    }
    function restartCamera() {
        previewSource = "";
        picImgBase64 = "";
        cameraLoader.active = false;
        cameraLoader.active = true;
    }
    // A new picture: shown round, then saved and read back.
    function takeSnapshot(url) {
        previewSource = String(url);
    }
    function previewReady() {
        var path = res ? res.getCaptureIconSavePath() : "";
        if (path === "") {
            console.warn("CameraPopup: no path to save the snapshot to");
            return;
        }
        previewArea.grabToImage(function (grab) {
            if (!grab.saveToFile(path)) {
                console.warn("CameraPopup: the snapshot was not saved to", path);
                return;
            }
            popup.picImgBase64 = popup.session ? popup.session.filePathToBase64(path) : "";
        });
    }
    onClosed: stopCamera()

    Component {
        id: realCamera
        Item {
            id: cam
            property bool ready: camera.cameraStatus === Camera.ActiveStatus
            function capture() { camera.imageCapture.capture(); }
            Camera {
                id: camera
                captureMode: Camera.CaptureStillImage
                onCameraStatusChanged: if (cameraStatus === Camera.ActiveStatus) cam.capture()
                imageCapture.onImageCaptured: popup.takeSnapshot(preview)
            }
            VideoOutput {
                anchors.fill: parent
                source: camera
                visible: QtMultimedia.availableCameras.length > 0
            }
            Text {
                objectName: "noCameraText"
                anchors.centerIn: parent
                visible: QtMultimedia.availableCameras.length === 0
                textFormat: Text.PlainText
                text: "未检测到摄像头"
                color: popup.config ? popup.config.dialogTextColor : "#333333"
            }
        }
    }

    background: Rectangle {
        radius: 6
        color: popup.config ? popup.config.dialogThemeColor : "#FFFFFF"
    }
    contentItem: Item {
        DialogTitle {
            id: title
            width: parent.width
            title: "拍照上传"
            color: popup.config ? popup.config.dialogThemeColor : "#FFFFFF"
            lableColor: popup.config ? popup.config.dialogTextColor : "#333333"
            onClose: popup.close()
        }
        // The camera's picture, or the notice that there is no camera.
        Rectangle {
            x: cameraLoader.x - 1
            y: cameraLoader.y - 1
            width: cameraLoader.width + 2
            height: cameraLoader.height + 2
            color: popup.config ? popup.config.inputFlatColor : "#FFFFFF"
            border.color: popup.config ? popup.config.inputBorderColor : "#CDCDCD"
        }
        Loader {
            id: cameraLoader
            x: 20
            y: title.height + 20
            width: 240
            height: 240
            active: false
            sourceComponent: popup.cameraComponent
        }
        // Where the snapshot will show.
        Rectangle {
            x: previewArea.x - 1
            y: previewArea.y - 1
            width: previewArea.width + 2
            height: width
            radius: width / 2
            visible: popup.previewSource === ""
            color: "transparent"
            border.color: popup.config ? popup.config.inputBorderColor : "#CDCDCD"
        }
        Item {
            id: previewArea
            objectName: "previewArea"
            x: 280
            y: title.height + 80
            width: 120
            height: 120
            Image {
                id: preview
                anchors.fill: parent
                visible: false
                source: popup.previewSource
                fillMode: Image.PreserveAspectCrop
                onStatusChanged: if (status === Image.Ready && popup.previewSource !== "") popup.previewReady()
            }
            OpacityMask {
                anchors.fill: parent
                source: preview
                maskSource: Rectangle { width: previewArea.width; height: previewArea.height; radius: width / 2 }
                visible: popup.previewSource !== ""
            }
        }
        Row {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            MyButton {
                text: "拍照"
                visible: popup.cameraReady
                onClicked: if (cameraLoader.item) cameraLoader.item.capture()
            }
            MyButton { text: "关闭摄像头"; width: 90; onClicked: popup.stopCamera() }
            MyButton { text: "重置"; onClicked: popup.restartCamera() }
            MyButton {
                objectName: "cameraDone"
                text: "完成"
                isComfirmBtn: true
                onClicked: popup.done(popup.picImgBase64)
            }
        }
    }
}
