import QtQuick 2.15
import QtGraphicalEffects 1.15
import "../js/global.js" as G
import "../js/util.js" as Util
import "../js/library.js" as Lib

// One cell of the thumbnail view: a card with the picture, its banner and
// marks, the name and the creation time.
Item {
    id: node
    objectName: "thumbNode"
    property var resourceFile: ({})
    property var control: null
    property int mIndex: -1
    property bool itemChecked: false
    readonly property var config: G.root ? G.root.config : null
    readonly property int currentTheme: config && config.currentTheme === 1 ? 1 : 0
    readonly property alias downStatus: actions.downStatus
    readonly property alias showProgress: actions.showProgress
    readonly property alias rowActions: actions
    // Where a press is the card's own (a click, a pick or a drag out): the
    // list starts no rubber band there.
    readonly property alias pressArea: cardMouse
    readonly property bool isFolder: Number(resourceFile.type) === 7
    readonly property var banner: Lib.processingBanner(resourceFile.status, G.currentDomainType, resourceFile.type)
    readonly property bool cropped: isFolder || resourceFile.horizontally === true

    width: 180
    height: 150

    RowActions {
        id: actions
        resourceFile: node.resourceFile
        control: node.control
        index: node.mIndex
        thumb: true
        host: node
    }

    Rectangle {
        id: card
        width: 158.3
        height: 135.04
        anchors.centerIn: parent
        radius: 6
        color: node.itemChecked ? (node.config ? node.config.itemCheckedColor : "#DAF5FF")
                                : (node.config ? node.config.themeColor : "#FFFFFF")
        border.width: 1
        border.color: node.itemChecked ? (node.config ? node.config.itemCheckedBorderColor : "#2D7FF0")
                                       : (cardMouse.containsMouse && !node.isFolder
                                          ? (node.config ? node.config.itemHoveredBorderColor : "#284C80")
                                          : (node.config ? node.config.itemDefaultBorderColor : "#D9D9D9"))

        Item {
            id: imageArea
            width: parent.width
            height: 89.04
            // The picture takes the card's rounded corners. A picture that
            // covers the area is drawn by a shader that cuts the corners and
            // the overflow itself, straight from the picture's texture; only
            // an upright picture over its blurred backdrop is drawn into a
            // layer of its own and masked (a layer per cell costs about as
            // much as the rest of the page).
            readonly property bool blurShown: !node.cropped && picture.status === Image.Ready && !picture.showsTypeIcon
            readonly property bool shaderCut: GraphicsInfo.shaderType === GraphicsInfo.GLSL && node.cropped
                                              && picture.status === Image.Ready
            readonly property var roundMask: node.control && node.control.thumbMask ? node.control.thumbMask : null
            layer.enabled: blurShown && roundMask !== null
            layer.effect: OpacityMask {
                maskSource: imageArea.roundMask
            }
            // The blurred backdrop of an upright picture, made only for one:
            // most cells never need it.
            Loader {
                anchors.fill: parent
                active: imageArea.blurShown
                sourceComponent: FastBlur {
                    source: picture
                    radius: 32
                }
            }
            FileIcon {
                id: picture
                objectName: "thumbPicture"
                anchors.fill: parent
                // Drawn by the shader below while it cuts the corners.
                opacity: imageArea.shaderCut ? 0 : 1
                type: node.resourceFile.type !== undefined ? Number(node.resourceFile.type) : 100
                defaultIconUrl: node.resourceFile.iconUrl ? node.resourceFile.iconUrl : ""
                fillMode: node.cropped ? Image.PreserveAspectCrop : Image.PreserveAspectFit
                pictureUrl: Lib.rowIconUrl(node.resourceFile)
            }
            // The picture scaled to cover the area and centred, as the image's
            // own crop shows it.
            ShaderEffect {
                readonly property real scale: Math.max(imageArea.width / Math.max(1, picture.implicitWidth),
                                                       imageArea.height / Math.max(1, picture.implicitHeight))
                visible: imageArea.shaderCut
                width: picture.implicitWidth * scale
                height: picture.implicitHeight * scale
                x: (imageArea.width - width) / 2
                y: (imageArea.height - height) / 2
                supportsAtlasTextures: true
                property variant source: picture
                property point offset: Qt.point(x, y)
                property size box: Qt.size(imageArea.width, imageArea.height)
                property real radius: 6
                vertexShader: "
                    uniform highp mat4 qt_Matrix;
                    uniform highp vec2 offset;
                    attribute highp vec4 qt_Vertex;
                    attribute highp vec2 qt_MultiTexCoord0;
                    varying highp vec2 qt_TexCoord0;
                    varying highp vec2 pos;
                    void main() {
                        qt_TexCoord0 = qt_MultiTexCoord0;
                        pos = qt_Vertex.xy + offset;
                        gl_Position = qt_Matrix * qt_Vertex;
                    }"
                fragmentShader: "
                    varying highp vec2 qt_TexCoord0;
                    varying highp vec2 pos;
                    uniform sampler2D source;
                    uniform lowp float qt_Opacity;
                    uniform highp vec2 box;
                    uniform highp float radius;
                    void main() {
                        highp vec2 c = clamp(pos, vec2(radius), box - vec2(radius));
                        lowp float a = clamp(radius - length(pos - c) + 0.5, 0.0, 1.0);
                        if (pos.x < 0.0 || pos.y < 0.0 || pos.x > box.x || pos.y > box.y)
                            a = 0.0;
                        gl_FragColor = texture2D(source, qt_TexCoord0) * (a * qt_Opacity);
                    }"
            }
        }
        Rectangle {
            objectName: "processingBanner"
            visible: node.banner !== null
            y: 30
            anchors.horizontalCenter: parent.horizontalCenter
            width: 100
            height: 26
            radius: 4
            color: "#99000000"
            Text {
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: node.banner ? node.banner.text : ""
                color: node.banner ? node.banner.color : "#FFFFFF"
                font.pixelSize: 12
            }
        }
        Image {
            x: 6
            y: 6
            width: 16
            height: 12
            source: Lib.typeBadgeUrl(node.resourceFile.type)
            visible: source !== ""
        }
        Rectangle {
            visible: scoreLabel.text !== ""
            x: 26
            y: 4
            width: scoreLabel.implicitWidth + 8
            height: 16
            radius: 3
            color: "#2D7FF0"
            Text {
                id: scoreLabel
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: Lib.scoreText(node.resourceFile)
                font.pixelSize: 11
                color: "#FFFFFF"
            }
        }
        Image {
            objectName: "checkMark"
            x: card.width - 24
            y: 4
            width: 16
            height: 16
            visible: node.itemChecked
            source: Lib.fileIconDir + "checked.png"
        }
        Image {
            id: downMark
            objectName: "downMark"
            x: card.width - 30
            y: node.height - 50 - 24 - card.y
            width: 24
            height: 24
            visible: !node.isFolder && actions.downStatus !== 1
            source: Lib.fileIconDir + (actions.downStatus === 2 ? "res_downed.png" : "res_down.png")
        }
        // Made while a download of the cell runs: a ring is costly to keep
        // in every cell.
        Loader {
            x: card.width - 30
            y: node.height - 50 - 24 - card.y
            width: 24
            height: 24
            active: actions.showProgress
            sourceComponent: CircleProgress {
                objectName: "downProgress"
                value: actions.progress
            }
        }
        Text {
            id: nameText
            objectName: "nameText"
            x: 8
            y: imageArea.height + 8
            width: parent.width - 16
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: node.resourceFile.name !== undefined ? String(node.resourceFile.name) : ""
            font.pixelSize: 13
            color: node.config ? node.config.itemTextTitleColor : "#222222"
        }
        Text {
            x: 8
            y: nameText.y + nameText.height + 4
            textFormat: Text.PlainText
            text: Lib.isEmpty(node.resourceFile.created) ? "" : String(node.resourceFile.created)
            font.pixelSize: 11
            color: node.config ? node.config.itemTextColor : "#333333"
        }
    }

    function tipsText() {
        var row = resourceFile;
        var lines = ["名称:" + row.name];
        if (!isFolder)
            lines.push("资源大小:" + Util.formatFileSize(row.fileSize));
        lines.push("创建时间:" + (Lib.isEmpty(row.created) ? "" : row.created));
        lines.push("内容来源:" + (Lib.isEmpty(row.source) ? "" : row.source));
        lines.push("编目类:" + (Lib.isEmpty(row.ccid) ? "" : row.ccid));
        lines.push("创建人:" + (Lib.isEmpty(row.creatorName) ? "" : row.creatorName));
        return lines.join("\n");
    }

    MouseArea {
        id: cardMouse
        anchors.fill: card
        hoverEnabled: true
        // A drag asked for keeps the press from the view: the drag may still
        // wait for its image, and the view would scroll meanwhile and take
        // the release that cancels it.
        preventStealing: actions.dragStarted
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: if (mouse.button === Qt.LeftButton) actions.press(mouse)
        onPositionChanged: {
            actions.move(mouse);
            if (!node.control)
                return;
            var top = nameText.y;
            if (mouse.y >= top - 10 && mouse.y <= top + 40)
                node.control.showTips(node, node.width, -90, node.tipsText());
            else
                node.control.hideTips();
        }
        onExited: if (node.control) node.control.hideTips()
        onReleased: actions.release()
        // The mark's area reaches down to the bottom of the drawn mark, which
        // stands lower than 81: a click on its lower half would otherwise
        // select the cell instead of downloading it.
        onClicked: actions.click(mouse,
                                 {"x": card.width - 36, "y": 0, "width": 30, "height": 20},
                                 {"x": card.width - 43, "y": 53, "width": 37,
                                  "height": Math.max(28, downMark.y + downMark.height - 53)})
        onDoubleClicked: if (node.control) node.control.onItemDoubleClicked(node.resourceFile)
    }
    DropArea {
        anchors.fill: card
        enabled: actions.acceptsDrops
        onEntered: actions.dragEntered(drag)
        onDropped: actions.dropped(drop)
    }
}
