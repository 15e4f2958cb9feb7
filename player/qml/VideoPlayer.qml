import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic as QQC
import QtMultimedia
import "component"
import "VideoButton"

// The player window. ResModel drives it by calling its functions by name:
// "init" for a forwarded start parameter, "setUserCanEdit", "setResoureInfo"
// with the resource detail, and the metadata setters. It plays the
// resource's low-resolution stream (video or audio) or shows its picture,
// held between the in and out point, and offers four tabs below. It is also
// the interface's shared state: the hosted components reach its properties
// and functions by plain name.
//
// The model object arrives as the context property "ResModel" only after the
// window exists; every binding that reads it tolerates its absence.
QQC.ApplicationWindow {
    id: appWindow

    property var resModel: typeof ResModel === "undefined" || !ResModel ? null : ResModel.model()
    property var mResInfo
    property var mMetadata
    property bool userCanEdit: false
    property bool isProductLib: false
    property real inpoint: 0
    property real outpoint: 0
    property int standardRate: 25
    property int standardScale: 1
    property real startMsTime: 0
    property real endMsTime: 0
    property var voiceInfoModelList: []
    property string language: "普通话"
    property var faceInfoModelList: []
    property var ocrInfoModelList: []
    property var ocrLogoInfoModelList: []
    property bool inEditMode: false
    property alias config: configId

    // Changes waiting for the user to leave edit mode: confirmed removals
    // and corrections of speech and on-screen text, sent by the edit
    // button's step (sendPendingChanges) in this order.
    property var shouldRemovedVoiceIdList: []
    property var shouldRemovedOcrIdList: []
    property var shouldEditVoiceList: []
    property var shouldEditOcrList: []
    // True once the window has taken its first resource.
    property bool resourceTaken: false
    // True while the edit button's step, or a confirmed face deletion, waits
    // for the server: further clicks on the edit button or on "确定" are
    // ignored until it returns.
    property bool editStepRunning: false
    property bool deletionRunning: false
    // True while the window leaves the resource shown until now for another
    // one: a basic panel saves the description it was editing, but neither
    // reloads it nor stays in edit mode.
    property bool takingNewResource: false
    // Counts the starts (init) and the details handed to the window. Taking
    // a detail may wait (leaving edit mode saves what was edited); a detail
    // during whose waits a newer start or detail arrived is not taken.
    property int handOverCount: 0
    // The face whose appearance removal was confirmed last: only its item
    // drops the appearance that removeFaceCodeSuccess names.
    property string confirmedFaceId: ""

    signal removeVoiceItem(int index)
    signal removeOcrItem(var data)
    signal removeFaceCodeSuccess(var startFrame)
    signal updateVoiceItem(var shouldEditVoiceList)
    signal updateOcrItem()

    // The state fullPlayer set. The platform may apply it later than the call
    // returns; the video area follows the window's size whenever it arrives.
    property bool isFullScreen: false
    // The detail's picture size; 0 when it gave none.
    property real mediaWidth: 0
    property real mediaHeight: 0
    // A seek asked for while the stream still loads (ms; -1: none). The
    // media player drops a seek it cannot take yet without a word, so the
    // window keeps the last one asked, the in point to begin with, and makes
    // it once the stream can seek.
    property real pendingSeekMs: -1
    // A stream that has loaded and then fails is loaded again once where it
    // stood before the user is told. On a busy machine Qt 6.4's video sink
    // can hand its pipeline a failed frame when the window's thread answers
    // it late (the pipeline then ends with "Internal data stream error."),
    // and a dropped connection ends the same way; both play on when loaded
    // again. A stream that fails again soon after is the error dialog's.
    // streamLoad counts the loads the window asks for, so that a reload
    // decided for one does not replace the next.
    property int streamLoad: 0
    property bool streamLoaded: false
    property bool streamReloaded: false
    // One failure comes as several reports (the source's, then its
    // pipeline's): all of them until the reload are that failure's.
    property bool streamReloadPending: false
    // The stream given replaced one that had failed: the failed one's last
    // reports can still come after the switch, and one that comes before
    // the new stream has loaded cannot be told from the new stream's own.
    // The first such report loads the new stream once more rather than
    // close the window over a stream that may play; a second is told.
    property bool streamAfterFailure: false
    // A stream was set and given up for what shows now, which has none (a
    // picture, or a resource without a stream file), or for what showed
    // before it, which had none either: its last reports can still come,
    // and nothing shown now can fail.
    property bool streamGivenUp: false
    // A reloaded stream that has played a while since has shown it plays: a
    // later failure, a passing one as the first was, gets its reload too. A
    // stream that fails again soon after is told. What counts is playback,
    // not where the stream stands: a clip played to its out point again and
    // again has played. streamPlayedSinceReload: the playback counted since
    // the last reload (-1 when none counts); streamCountedPosition: the
    // position it was counted to; streamCountedAt: when.
    property real streamPlayedSinceReload: -1
    property real streamCountedPosition: 0
    property real streamCountedAt: 0
    readonly property int streamReloadAgainAfterMs: 10000
    // The basic panel of the loaded resource's type: the info tab's panel.
    property Item basicPanel: basicInfoId

    // Where playback ends: the out point, or the media's end when the
    // resource has no out point after its in point.
    readonly property bool hasOutPoint: endMsTime > startMsTime
    readonly property real effectiveEndMs: hasOutPoint ? endMsTime : player.duration

    readonly property bool uprightMedia: mediaWidth > 0 && mediaHeight > 0 && mediaWidth / mediaHeight <= 1
    readonly property real outputHeight: isFullScreen ? recVideoId.height - 10 : 253
    readonly property real outputWidth: uprightMedia ? mediaWidth * outputHeight / mediaHeight
                                                     : (isFullScreen ? 16 * outputHeight / 9 : 450)

    width: 458
    height: 600
    visible: true
    flags: Qt.FramelessWindowHint | Qt.Dialog

    background: Rectangle {
        color: config.themeColor
        border.width: 0.6
        border.color: config.themeBorderColor
    }

    Config {
        id: configId
        currentTheme: appWindow.resModel ? appWindow.resModel.getTheme() : -1
    }

    // ---- Functions ResModel calls by name --------------------------------

    function init() {
        ++handOverCount
        voiceInfoModelList = []
        faceInfoModelList = []
        // The video panel shows until the new detail says its type, but the
        // basic panel stays the shown resource's: a description being edited
        // there is saved from it when the new detail makes the window leave
        // edit mode (holdsDescription).
        tabBarId.currentIndex = 0
        for (const panel of [basicInfoId, basicAudioInfoId, basicInfoImageId, voiceInfoId, faceInfoId, ocrInfoId])
            panel.visible = panel === basicInfoId
    }

    // Whether a basic panel holds the description that leaving edit mode
    // saves: the panel of the shown resource's type, on the info tab.
    function holdsDescription(panel) {
        return panel === basicPanel && tabBarId.currentIndex === 0
    }

    function setUserCanEdit(can) {
        userCanEdit = can
    }

    function setResoureInfo(resInfo) {
        isProductLib = resModel ? resModel.isProductLib() : false
        if (isFullScreen)
            fullPlayer()
        appWindow.showNormal()
        appWindow.raise()
        appWindow.requestActivate()
        // Leaving edit mode here saves the shown description of the resource
        // shown until now; its pending changes go out for it too, before the
        // window takes the new detail (of another resource, or the same one
        // loaded again, whose lists then show what the server kept).
        const handOver = ++handOverCount
        const another = !!mResInfo && !!resInfo && mResInfo.id !== resInfo.id
        // Restored afterwards, not cleared: a detail taken during the waits
        // below must not end the step of this one.
        const wasTakingNewResource = takingNewResource
        takingNewResource = another
        try {
            const wasEditing = inEditMode
            inEditMode = false
            if (wasEditing && !inEditMode && !!mResInfo && hasPendingChanges())
                sendPendingChanges(textOf(mResInfo.id), false)
        } finally {
            takingNewResource = wasTakingNewResource
        }
        if (handOver !== handOverCount) {
            console.log("setResoureInfo: a newer start arrived while edit mode was left; the detail of "
                        + textOf(resInfo ? resInfo.id : undefined) + " is not taken")
            return
        }
        resourceTaken = true

        mResInfo = resInfo
        inpoint = numberOr(resInfo.inpoint, 0)
        outpoint = numberOr(resInfo.outpoint, 0)
        standardRate = numberOr(resInfo.standardRate, 25)
        standardScale = numberOr(resInfo.standardScale, 1)
        startMsTime = framesToMs(inpoint)
        endMsTime = framesToMs(outpoint)
        console.log("setResoureInfo startMsTime:" + startMsTime + " endMsTime:" + endMsTime)

        if (resInfo.markPoint === true)
            bar.markPoint(startMsTime, endMsTime, framesToMs(Math.floor(numberOr(resInfo.duration, 0))))
        else
            bar.hideMark()

        console.log(" setResoureInfo w:" + resInfo.width + " h:" + resInfo.height)
        mediaWidth = Math.max(0, numberOr(resInfo.width, 0))
        mediaHeight = Math.max(0, numberOr(resInfo.height, 0))
        if (uprightMedia)
            console.log(" setResoureInfo cumW videoOutput.width:" + outputWidth)

        mMetadata = resInfo.metadata
        play()
        setUpTabs(resInfo.type)
    }

    // A list as JSON text, for the log. The model hands its lists with their
    // text already written (member "jsonText", not enumerable): for a long
    // programme the engine's JSON.stringify takes several times as long as
    // the whole load. The member is taken off, so the window keeps a plain
    // list whatever is done with it later.
    function listJsonText(list) {
        if (list && typeof list === "object" && Object.prototype.hasOwnProperty.call(list, "jsonText")
                && !Object.prototype.propertyIsEnumerable.call(list, "jsonText")) {
            const text = list.jsonText
            delete list.jsonText
            if (typeof text === "string")
                return text
        }
        return JSON.stringify(list)
    }

    // The model logs the line when there is one: the engine's console would
    // take several times as long over a long programme's lists. (The text is
    // "undefined" for an undefined list, as in the console's line.)
    function logList(prefix, list) {
        const text = listJsonText(list)
        if (resModel)
            resModel.logLine(prefix, String(text))
        else
            console.log(prefix + text)
    }

    function setVoiceInfo(voiceInfo, langu) {
        logList("setVoiceInfo be called:", voiceInfo)
        voiceInfoModelList = voiceInfo
        language = langu
    }

    function setFaceInfo(faceInfo) {
        logList("setFaceInfo be called:", faceInfo)
        faceInfoModelList = faceInfo
    }

    function setOcrInfo(ocrInfo) {
        logList("setOcrInfo be called:", ocrInfo)
        ocrInfoModelList = ocrInfo
    }

    function setOcrLogoInfo(ocrInfo) {
        logList("setOcrLogoInfo be called:", ocrInfo)
        ocrLogoInfoModelList = ocrInfo
    }

    // ---- Functions the hosted components call ----------------------------

    // Every seek a user asks for comes here: the keys, the control bar and
    // the panels' rows.
    function seekTo(t) {
        if (player.seekable) {
            pendingSeekMs = -1
            player.setPosition(t)
        } else {
            pendingSeekMs = t
        }
    }

    function seekToForFrame(frameCount) {
        seekTo(framesToMs(wholeFrames(frameCount)))
    }

    function msToTimeCode(ms) {
        return resModel ? resModel.msToTimeCode(ms) : ""
    }

    function frameToTimeCode(frame) {
        return resModel ? resModel.frameToTimeCode(wholeFrames(frame), standardRate, standardScale) : ""
    }

    // The end of playback as a time code: the control bar's total time.
    function getOutpointMs() {
        if (!resModel)
            return "00:00:00:00"
        if (hasOutPoint)
            return resModel.frameToTimeCode(outpoint, standardRate, standardScale)
        return resModel.msToTimeCode(player.duration)
    }

    function startOrPause() {
        if (player.playbackState === MediaPlayer.PlayingState) {
            pausePlayer()
            return
        }
        // A picture, or a resource without a stream: nothing to play.
        if (player.source.toString() === "")
            return
        // At the end (the out point, or the media's end) play starts again
        // from the in point.
        if (player.mediaStatus === MediaPlayer.EndOfMedia
                || (effectiveEndMs > 0 && player.position >= effectiveEndMs))
            player.setPosition(startMsTime)
        player.play()
    }

    // Pauses and makes the picture stand where the bar stands. Qt 6.4's
    // GStreamer backend sometimes takes the pipeline's pause without the
    // video sink prerolling again: the sink then goes on showing the stream
    // in real time while the player reports it paused, and after play the
    // picture stays frozen ahead until the clock catches up. A flushing seek
    // to the paused position makes every sink preroll there, so the picture
    // is the frame of the bar's time, and play goes on from it.
    function pausePlayer() {
        player.pause()
        if (!player.seekable)
            return
        // The start of the frame that holds the position (not before the in
        // point); the media player skips a seek to the very position it
        // stands on, so one millisecond into that frame then.
        const frameMs = 1000 * standardScale / standardRate
        let target = Math.max(startMsTime, Math.floor(player.position / frameMs) * frameMs)
        if (Math.round(target) === Math.round(player.position))
            target += 1
        player.setPosition(target)
    }

    function fullPlayer() {
        if (isFullScreen) {
            appWindow.showNormal()
            isFullScreen = false
        } else {
            appWindow.showFullScreen()
            isFullScreen = true
        }
        return isFullScreen
    }

    function getAttributeValue(attributeId) {
        const list = Array.isArray(mMetadata) ? mMetadata : []
        for (let i = 0; i < list.length; ++i) {
            if (list[i] && list[i].attributeId === attributeId)
                return list[i].value === undefined || list[i].value === null ? "" : list[i].value
        }
        return ""
    }

    // ---- Edit mode, deletions and notices ---------------------------------

    function alert(notice) {
        console.log("alert: " + notice)
        alertId.openAlert("提示", notice)
    }

    function confirmDelTimeCode(id, data, title, message) {
        myMessageDialog.openDialog(id, data, title, message)
    }

    function confirmDeletVoice(id, data, title, message) {
        myMessageDialog.openDialog(id, data, title, message)
    }

    // One entry per speech item, with its latest text, in the order of the
    // latest changes.
    function putEditVoiceItem(data, contentChange) {
        shouldEditVoiceList = shouldEditVoiceList.filter(function (e) { return e.id !== data.id }).concat([{
            id: data.id, inPointChange: data.inPoint, outPointChange: data.outPoint, contentChange: contentChange
        }])
    }

    // One entry per detail (item id and detail index) of on-screen text.
    function putEditOcrItem(id, inPoint, outPoint, index, contentChange) {
        shouldEditOcrList = shouldEditOcrList.filter(function (e) { return e.id !== id || e.index !== index }).concat([{
            id: id, inPointChange: inPoint, outPointChange: outPoint, index: index, contentChange: contentChange
        }])
    }

    function hasPendingChanges() {
        return shouldRemovedVoiceIdList.length > 0 || shouldRemovedOcrIdList.length > 0
            || shouldEditVoiceList.length > 0 || shouldEditOcrList.length > 0
    }

    function textOf(value) {
        return typeof value === "string" ? value : ""
    }

    // The edit button: edit mode on or off. Leaving it lets the basic panels
    // save the description; a panel that refuses (no title) turns edit mode
    // back on, and then nothing is sent and the pending changes stay.
    function editButtonClicked() {
        if (editStepRunning) {
            console.log("edit button: the last step still waits for the server; click ignored")
            return
        }
        editStepRunning = true
        try {
            inEditMode = !inEditMode
            if (!inEditMode)
                sendPendingChanges(mResInfo ? textOf(mResInfo.id) : "", true)
        } finally {
            editStepRunning = false
        }
    }

    // Sends the pending changes for resource resId: speech removals,
    // on-screen-text removals, speech corrections, on-screen-text
    // corrections, each only when there is any. The step takes the lists as
    // they are when it starts (they are empty from then on: what is recorded
    // during its waits goes with the next step). One notice tells the
    // outcome: "保存失败" when a correction failed, else "删除失败" when a
    // removal failed, else "保存成功" when corrections were saved. After a
    // failed removal the lists are loaded again (reloadOnFailure), so the
    // view shows what the server kept.
    function sendPendingChanges(resId, reloadOnFailure) {
        console.log("===shouldRemovedVoiceIdList=== " + JSON.stringify(shouldRemovedVoiceIdList))
        console.log("===shouldEditVoiceList=== " + JSON.stringify(shouldEditVoiceList))
        const voiceRemovals = shouldRemovedVoiceIdList
        const ocrRemovals = shouldRemovedOcrIdList
        const voiceEdits = shouldEditVoiceList
        const ocrEdits = shouldEditOcrList
        shouldRemovedVoiceIdList = []
        shouldRemovedOcrIdList = []
        shouldEditVoiceList = []
        shouldEditOcrList = []
        if (!resModel) {
            console.warn("sendPendingChanges: no model object; the changes are not sent")
            return
        }
        let removalFailed = false
        let correctionFailed = false
        let corrected = false
        if (voiceRemovals.length > 0) {
            const ok = resModel.removeFaceCode(resId, "", [{ type: "ResourceInfoVoice", datalist: voiceRemovals }])
            console.log(ok ? "VideoPlayer RemovedVoiceIdList success" : "VideoPlayer RemovedVoiceIdList fail")
            removalFailed = removalFailed || !ok
        }
        if (ocrRemovals.length > 0) {
            const ok = resModel.removeOcrDetailContent(resId, ocrRemovals)
            if (ok) {
                console.log("VideoPlayer RemovedOcrList success")
                updateOcrItem()
            } else {
                console.log("VideoPlayer RemovedOcrList fail")
            }
            removalFailed = removalFailed || !ok
        }
        if (voiceEdits.length > 0) {
            const ok = resModel.updateIntelMetadataBatch(resId, [{ type: "ResourceInfoVoice", datalist: voiceEdits }])
            if (ok) {
                console.log("VideoPlayer updateIntelMetadataBatch ResourceInfoVoice success")
                updateVoiceItem(voiceEdits)
            } else {
                console.log("VideoPlayer updateIntelMetadataBatch ResourceInfoVoice fail")
            }
            corrected = true
            correctionFailed = correctionFailed || !ok
        }
        if (ocrEdits.length > 0) {
            const ok = resModel.updateIntelMetadataBatch(resId, [{ type: "ResourceInfoOcr", datalist: ocrEdits }])
            console.log(ok ? "VideoPlayer updateIntelMetadataBatch ResourceInfoOcr success"
                           : "VideoPlayer updateIntelMetadataBatch ResourceInfoOcr fail")
            updateOcrItem()
            corrected = true
            correctionFailed = correctionFailed || !ok
        }
        if (correctionFailed)
            alert("保存失败")
        else if (removalFailed)
            alert("删除失败")
        else if (corrected)
            alert("保存成功")
        if (removalFailed && reloadOnFailure)
            resModel.loadIntelCatalogdata(false)
    }

    // "确定" of the confirmation: speech and on-screen-text deletions wait
    // for the edit button's step; a face or one of its appearances is
    // removed at once.
    function confirmDeletion() {
        if (deletionRunning) {
            console.log("confirmation: the last deletion still waits for the server; click ignored")
            return
        }
        const id = myMessageDialog.id
        const data = myMessageDialog.data
        console.log("id:" + id + " data:" + JSON.stringify(data))
        if (id === "删除语音数据") {
            removeVoiceItem(data.index)
            shouldRemovedVoiceIdList = shouldRemovedVoiceIdList.concat([{ id: data.itemData.id }])
        } else if (id === "删除OCR数据") {
            removeOcrItem(data)
            shouldRemovedOcrIdList = shouldRemovedOcrIdList.concat([data])
            console.log("VideoPlayer shouldRemovedOcrIdList: " + JSON.stringify(shouldRemovedOcrIdList))
        } else {
            deletionRunning = true
            try {
                removeFace(id === "删除时码段", data)
            } finally {
                deletionRunning = false
            }
        }
        myMessageDialog.close()
    }

    function removeFace(oneAppearance, data) {
        const face = data.itemData
        const entry = { id: face.id, faceName: face.faceName, faceId: face.faceId }
        if (oneAppearance)
            entry.index = data.faceDetail.startFrame
        const ok = resModel ? resModel.removeFaceCode(textOf(face.resourceId), textOf(face.rootId),
                                                      [{ type: "ResourceInfoFace", datalist: [entry] }]) : false
        if (!ok) {
            alert("删除失败")
            return
        }
        if (oneAppearance) {
            confirmedFaceId = textOf(face.id)
            removeFaceCodeSuccess(entry.index)
        } else {
            faceInfoId.removeFaceItem(face.id)
        }
        alert("删除成功")
    }

    // ---- The window's own ------------------------------------------------

    function numberOr(value, fallback) {
        const n = Number(value)
        return value === undefined || value === null || value === "" || isNaN(n) ? fallback : n
    }

    // A frame count from the server's metadata: a number, its fraction
    // dropped; anything else ("a", null, missing) reads as 0, as the player
    // reads non-numbers elsewhere.
    function wholeFrames(value) {
        if (typeof value !== "number" || !isFinite(value))
            return 0
        return Math.max(-Number.MAX_SAFE_INTEGER, Math.min(Number.MAX_SAFE_INTEGER, Math.trunc(value)))
    }

    function framesToMs(frames) {
        return resModel ? resModel.frameToMs(frames, standardRate, standardScale) : 0
    }

    // The address of the first file entry that matches: its stream path and
    // file name joined; empty when none matches.
    function fileUrl(matches) {
        const files = mResInfo && Array.isArray(mResInfo.files) ? mResInfo.files : []
        for (let i = 0; i < files.length; ++i) {
            if (files[i] && matches(files[i]))
                return files[i].streamMediaPath + "/" + files[i].fileName
        }
        return ""
    }

    function getLowStreamUrl() {
        return fileUrl(function (f) { return f.fileType === 2 })
    }

    function getIconStreamUrl() {
        return fileUrl(function (f) { return f.fileTypeId === "ICON" })
    }

    function play() {
        // A seek asked for the stream before is not one for this resource.
        pendingSeekMs = -1
        streamLoad += 1
        streamReloaded = false
        streamPlayedSinceReload = -1
        const reloadWasPending = streamReloadPending
        streamReloadPending = false
        streamReloadTimer.stop()
        streamAfterFailure = false
        // What shows next may have no stream either (the user steps on from
        // a picture to another): the stream given up before stays given up,
        // its last reports still to come. A window that never set a stream
        // has given none up, and a failure reported there is told.
        streamGivenUp = streamGivenUp || player.source.toString() !== ""
        if (mResInfo && mResInfo.type === 3) {
            videoOutput.visible = false
            player.stop()
            player.source = ""
            imageViewId.visible = true
            imageViewId.source = getIconStreamUrl()
            return
        }
        videoOutput.visible = true
        imageViewId.visible = false
        imageViewId.source = ""
        const url = getLowStreamUrl()
        console.log("play url:" + url)
        if (url === "") {
            // No stream file: an empty address would only raise a media error,
            // which closes the player.
            player.stop()
            player.source = ""
            console.warn("play: the resource has no low-resolution stream file; nothing plays")
            return
        }
        // A stream that has failed (its reload still to come, or told) is
        // loaded anew even at the same address: setting the same address
        // again would leave the failed pipeline in place.
        const failed = reloadWasPending || player.error !== MediaPlayer.NoError
        if (failed) {
            if (reloadWasPending)
                console.info("the reload of " + player.source + " gives way to the resource given now")
            player.stop()
            player.source = ""
        }
        streamAfterFailure = failed
        // The stream set now is the one its reports belong to.
        streamGivenUp = false
        // A new address loads first and takes the seek once it can; a stream
        // that starts at its beginning needs none. The same stream given
        // again has shown that it loads.
        const newSource = player.source.toString() !== url
        if (newSource)
            streamLoaded = false
        player.source = url
        if (!newSource || startMsTime > 0)
            seekTo(startMsTime)
        player.play()
    }

    // Volume steps of 0.1, kept to one decimal within 0 and 1, so ten steps
    // down from 1 reach exactly 0.
    function stepVolume(direction) {
        const v = Math.round((audio.volume + direction * 0.1) * 10) / 10
        return Math.max(0, Math.min(1, v))
    }

    function setTab(button, enabled, iconSource, text) {
        button.enabled = enabled
        button.icon.source = iconSource
        button.mTilteText = text
    }

    function setUpTabs(type) {
        if (type === 0) {
            basicPanel = basicInfoId
            tabBtnInfoId.enabled = true
            setTab(tabBtnVoiceId, true, "qrc:/images/voice_tab_icon.png", "语音内容")
            setTab(tabBtnFaceId, true, "qrc:/images/face_tab_icon.png", "人物识别")
            setTab(tabBtnOcrId, true, "qrc:/images/basic_tab_icon", "OCR")
            tabBarId.ocrBesideInfo = false
        } else if (type === 1) {
            basicPanel = basicAudioInfoId
            tabBtnInfoId.enabled = true
            setTab(tabBtnVoiceId, true, "qrc:/images/voice_tab_icon.png", "语音内容")
            setTab(tabBtnFaceId, false, "", "")
            setTab(tabBtnOcrId, false, "", "")
            tabBarId.ocrBesideInfo = false
        } else if (type === 3) {
            basicPanel = basicInfoImageId
            tabBtnInfoId.mTilteText = "基本信息"
            setTab(tabBtnVoiceId, false, "", "")
            setTab(tabBtnFaceId, false, "", "")
            setTab(tabBtnOcrId, true, "qrc:/images/basic_tab_icon", "OCR")
            tabBarId.ocrBesideInfo = true
        } else {
            return
        }
        for (const panel of [basicInfoId, basicAudioInfoId, basicInfoImageId])
            panel.visible = panel === basicPanel && tabBarId.currentIndex === 0
    }

    // Shows the panel of a tab and hides every other panel.
    function showTab(index) {
        const panels = [basicPanel, voiceInfoId, faceInfoId, ocrInfoId]
        for (const panel of [basicInfoId, basicAudioInfoId, basicInfoImageId, voiceInfoId, faceInfoId, ocrInfoId])
            panel.visible = panel === panels[index]
    }

    // ---- Keys and theme --------------------------------------------------

    Connections {
        target: appWindow.resModel
        function onEscPressed() {
            if (appWindow.isFullScreen)
                appWindow.fullPlayer()
        }
        function onSpacePressed() {
            appWindow.startOrPause()
        }
        function onLeftPressed() {
            appWindow.seekTo(player.position - 5000)
        }
        function onRightPressed() {
            appWindow.seekTo(player.position + 5000)
        }
        function onUpPressed() {
            if (audio.volume !== 1)
                audio.volume = appWindow.stepVolume(1)
        }
        function onDownPressed() {
            if (audio.volume !== 0)
                audio.volume = appWindow.stepVolume(-1)
        }
        function onCurrentTheme() {
            configId.currentTheme = appWindow.resModel.getTheme()
        }
    }

    // ---- Layout ------------------------------------------------------------

    TitleBar {
        id: titleBarId
        objectName: "titleBarId"
        windowId: appWindow
        width: appWindow.width
        height: 40
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
    }

    MediaPlayer {
        id: player
        objectName: "player"
        videoOutput: videoOutput
        audioOutput: AudioOutput {
            id: audio
            objectName: "audio"
            volume: 1
        }

        // Playback stays between the in and the out point: before it, it
        // goes on from the in point; at or past it, it stands paused there.
        onPositionChanged: (position) => {
            if (player.source.toString() === "")
                return
            if (appWindow.streamPlayedSinceReload >= 0)
                appWindow.countPlayedSinceReload(position)
            if (position < appWindow.startMsTime) {
                player.setPosition(appWindow.startMsTime)
            } else if (appWindow.hasOutPoint && position >= appWindow.endMsTime
                       && appWindow.endMsTime < player.duration) {
                // An out point at or past the media's end is left to the
                // stream's own end: pausing and seeking there while the stream
                // ends breaks its data flow in Qt 6.4's GStreamer backend
                // ("Internal data flow problem."), after which play shows
                // playing and nothing moves.
                player.pause()
                player.setPosition(appWindow.endMsTime)
            }
        }
        // The media status says nothing of this: it reads Buffered from the
        // first buffering report, before the stream can seek.
        onSeekableChanged: {
            if (player.seekable && appWindow.pendingSeekMs >= 0) {
                const ms = appWindow.pendingSeekMs
                appWindow.pendingSeekMs = -1
                player.setPosition(ms)
            }
        }
        onMediaStatusChanged: {
            if (player.mediaStatus === MediaPlayer.LoadedMedia || player.mediaStatus === MediaPlayer.BufferedMedia) {
                appWindow.streamLoaded = true
                appWindow.streamAfterFailure = false
            }
        }
        onErrorOccurred: (error, errorString) => {
            console.log("onErrorOccurred: " + errorString)
        }
        // The count goes on from where and when playback starts again: the
        // time paused is no play, and the first step after it (a seek made
        // right away) would otherwise keep pace with it.
        onPlaybackStateChanged: {
            if (appWindow.streamPlayedSinceReload >= 0) {
                appWindow.streamCountedPosition = player.position
                appWindow.streamCountedAt = Date.now()
            }
        }
    }

    // Whether the player's error is taken by loading the stream again (see
    // streamLoad).
    function reloadsAfter(error) {
        if (streamReloadPending)
            return true
        const url = player.source.toString()
        const afterFailure = streamAfterFailure
        streamAfterFailure = false
        if (url === "" && streamGivenUp) {
            console.info("a failure was reported with no stream set, the last of a stream given up: " + player.errorString)
            return true
        }
        if (afterFailure && !streamLoaded && url !== "") {
            console.info("a failure was reported before " + url + " had loaded, maybe the last of the stream it replaced; loading it once more")
            // Asked to play: a report may have stopped it.
            loadAgain(url, player.playbackState !== MediaPlayer.PausedState)
            return true
        }
        // A report that goes to the dialog ends the reloads of this load:
        // nothing may load again behind it.
        streamPlayedSinceReload = -1
        if (error !== MediaPlayer.ResourceError || !streamLoaded || streamReloaded || url === "") {
            streamReloaded = true
            return false
        }
        streamReloaded = true
        console.info("the stream " + url + " failed after it had loaded; loading it again at " + player.position + " ms")
        loadAgain(url, player.playbackState === MediaPlayer.PlayingState)
        return true
    }

    // Loads the stream at url again where it stands, once the rest of the
    // failure's reports have come.
    function loadAgain(url, playing) {
        streamReloadPending = true
        streamReloadTimer.load = streamLoad
        streamReloadTimer.url = url
        streamReloadTimer.ms = player.position
        streamReloadTimer.playing = playing
        streamReloadTimer.start()
    }

    // Playback moves the position in small steps, never faster than the
    // clock; a seek (the reload's own, the user's, a replay from the in
    // point, a drag of the bar) jumps, or moves faster than the clock, and
    // counts no more than the time that passed. When the window's thread
    // stood still a while (a busy machine), playback shows as one long step
    // that keeps pace with the clock: that counts too. Only a stream that
    // plays counts: a seek made while paused can step as far as the time
    // since the last count, and would pass for play.
    function countPlayedSinceReload(position) {
        const now = Date.now()
        const step = position - streamCountedPosition
        const elapsed = now - streamCountedAt
        streamCountedPosition = position
        streamCountedAt = now
        if (player.playbackState !== MediaPlayer.PlayingState)
            return
        const keptPace = Math.abs(step - elapsed) <= 100 + elapsed / 10
        if (streamLoaded && step > 0 && (step <= 1500 || keptPace))
            streamPlayedSinceReload += Math.min(step, elapsed)
        if (streamPlayedSinceReload >= streamReloadAgainAfterMs) {
            streamPlayedSinceReload = -1
            streamReloaded = false
        }
    }

    // The reload waits until the player has told the rest of the failure:
    // its reports come one after the other through the event loop.
    Timer {
        id: streamReloadTimer
        property int load: 0
        property string url
        property real ms: 0
        property bool playing: false
        interval: 250
        onTriggered: {
            streamReloadPending = false
            // The user has moved on to another resource meanwhile.
            if (load !== streamLoad || player.source.toString() !== url)
                return
            player.stop()
            player.source = ""
            // Not before: stopping a stream that had loaded tells it loaded.
            streamLoaded = false
            player.source = url
            const at = Math.max(ms, startMsTime)
            pendingSeekMs = at > 0 ? at : -1
            if (playing)
                player.play()
            else
                player.pause()
            // Only now: the change of state would move the point counted
            // from to where the new pipeline stands, not where it reloads.
            streamPlayedSinceReload = 0
            streamCountedPosition = at
            streamCountedAt = Date.now()
        }
    }

    Rectangle {
        id: recVideoId
        objectName: "recVideoId"
        x: appWindow.isFullScreen ? 0 : (appWindow.width - width) / 2
        y: appWindow.isFullScreen ? 0 : titleBarId.height
        width: appWindow.isFullScreen ? appWindow.width : 450
        height: appWindow.isFullScreen ? (videoOutput.visible ? appWindow.height - bar.height : appWindow.height) : 253
        color: "black"
        radius: 4
        clip: true

        Image {
            id: imageViewId
            objectName: "imageViewId"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.alignWhenCentered: false
            width: appWindow.outputWidth
            height: appWindow.outputHeight
            fillMode: Image.PreserveAspectCrop
            smooth: true
            visible: false
            onStatusChanged: {
                if (status === Image.Error)
                    console.log("---imageViewId onStatusChanged---status Error ")
            }
        }

        VideoOutput {
            id: videoOutput
            objectName: "videoOutput"
            anchors.centerIn: parent
            anchors.alignWhenCentered: false
            width: appWindow.outputWidth
            height: appWindow.outputHeight
            fillMode: VideoOutput.Stretch
            visible: false
        }

        // The corners outside the rounded shape, in the window's colour: the
        // content shows clipped to the rounded rectangle.
        Canvas {
            id: cornersId
            anchors.fill: parent
            property color fill: config.themeColor
            onFillChanged: requestPaint()
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                const r = recVideoId.radius
                ctx.reset()
                ctx.fillStyle = fill
                ctx.fillRule = Qt.OddEvenFill
                ctx.beginPath()
                ctx.rect(0, 0, width, height)
                ctx.roundedRect(0, 0, width, height, r, r)
                ctx.fill()
            }
        }

        TapHandler {
            onTapped: appWindow.startOrPause()
            onDoubleTapped: appWindow.fullPlayer()
        }

        ErrorDialog {
            id: errorDialogId
            objectName: "errorDialogId"
            player: player
            recovers: appWindow.reloadsAfter
            onClosed: {
                appWindow.close()
                if (appWindow.resModel && appWindow.resModel.inInitPosition())
                    appWindow.resModel.sendBroadcast("close")
            }
        }
    }

    PlayerBar {
        id: bar
        objectName: "bar"
        player: player
        width: recVideoId.width
        anchors.top: recVideoId.bottom
        anchors.horizontalCenter: recVideoId.horizontalCenter
        visible: videoOutput.visible
    }

    QQC.TabBar {
        id: tabBarId
        objectName: "tabBarId"

        // For a picture the on-screen-text tab stands right of the info tab,
        // over the empty places of the voice and face tabs.
        property bool ocrBesideInfo: false
        readonly property real place: width / 4

        x: 12
        y: (bar.visible ? bar.y + bar.height : recVideoId.y + recVideoId.height) + 10
        width: 0.89 * appWindow.width
        spacing: 0
        background: Rectangle {
            color: config.themeColor
        }

        TabButton {
            id: tabBtnInfoId
            objectName: "tabBtnInfoId"
            property string mTilteText: "基本信息"
            width: tabBarId.place
            icon.source: "qrc:/images/basic_tab_icon"
            text: mTilteText
            onClicked: appWindow.showTab(0)
        }
        TabButton {
            id: tabBtnVoiceId
            objectName: "tabBtnVoiceId"
            property string mTilteText
            width: tabBarId.ocrBesideInfo ? 0 : tabBarId.place
            icon.source: "qrc:/images/voice_tab_icon.png"
            text: mTilteText
            onClicked: appWindow.showTab(1)
        }
        TabButton {
            id: tabBtnFaceId
            objectName: "tabBtnFaceId"
            property string mTilteText
            width: tabBarId.ocrBesideInfo ? 0 : tabBarId.place
            icon.source: "qrc:/images/face_tab_icon.png"
            text: mTilteText
            onClicked: appWindow.showTab(2)
        }
        TabButton {
            id: tabBtnOcrId
            objectName: "tabBtnOcrId"
            property string mTilteText
            width: tabBarId.place
            icon.source: "qrc:/images/basic_tab_icon"
            text: mTilteText
            onClicked: appWindow.showTab(3)
        }
    }

    // Edit mode on and off; shown to entitled users of a production-library
    // resource, except on the face tab, whose items edit themselves.
    IconButton {
        id: editBtnId
        objectName: "editBtnId"
        anchors.right: parent.right
        anchors.rightMargin: 18
        y: (bar.visible ? bar.y + bar.height : recVideoId.y + recVideoId.height) + 18
        visible: appWindow.resourceTaken && appWindow.isProductLib && appWindow.userCanEdit
                 && tabBarId.currentIndex !== 2
        iconType: !appWindow.inEditMode ? "icon_edit_btn"
                                        : (config.currentTheme === 0 ? "edit_confirm" : "edit_confirm_back")
        onClicked: appWindow.editButtonClicked()
    }

    // The panels under the tab bar, one shown at a time.
    Item {
        id: panelAreaId
        x: 1
        y: tabBarId.y + tabBarId.height
        width: appWindow.width - 2
        height: Math.max(0, appWindow.height - 40 - recVideoId.height - tabBarId.height - 26 - 13)

        BasicInfo {
            id: basicInfoId
            objectName: "basicInfoId"
            mainAppid: appWindow
            anchors.fill: parent
        }
        BasicAudioInfo {
            id: basicAudioInfoId
            objectName: "basicAudioInfoId"
            mainAppid: appWindow
            anchors.fill: parent
            visible: false
        }
        BasicInfoImage {
            id: basicInfoImageId
            objectName: "basicInfoImageId"
            mainAppid: appWindow
            anchors.fill: parent
            visible: false
        }
        VoiceInfo {
            id: voiceInfoId
            objectName: "voiceInfoId"
            mMainWindow: appWindow
            anchors.fill: parent
            visible: false
        }
        FaceInfo {
            id: faceInfoId
            objectName: "faceInfoId"
            mMainWindow: appWindow
            anchors.fill: parent
            visible: false
        }
        OcrInfo {
            id: ocrInfoId
            objectName: "ocrInfoId"
            mMainWindow: appWindow
            anchors.fill: parent
            visible: false
        }
    }

    Alert {
        id: alertId
        objectName: "alertId"
        mainwindow: appWindow
        mWidth: 180
        height: 100
    }

    MyMessageDialog {
        id: myMessageDialog
        objectName: "myMessageDialog"
        mainwindow: appWindow
        width: 260
        height: 146
        onConfirm: appWindow.confirmDeletion()
    }
}
