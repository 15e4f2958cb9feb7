// Editing in the real player window with a real ResModel under the
// offscreen platform, against the fake resource server over HTTP: its
// request record and the state it keeps (the r-edit-* resources of
// tests/fixtures/player/resources.json). The edit button, the step that
// sends the pending changes when edit mode is left, the basic panels and
// their description save, and clicks made while a request waits. The face
// panel is tst_playerfaces'.
#include "editsuite.h"

using namespace PlayerTest;

// Each test loads a resource into the shared window, makes changes through clicks or the window's
// own functions, leaves edit mode or loads another resource, and then compares the server's
// request record, the notices and the window's signals with the expected ones. The steps come from
// EditSuite, and the data functions supply the rows. The window and the server process live across
// the tests, so a test must not rely on the state an earlier one left. QObject stands first among
// the bases because moc requires it there.
class TestPlayerEditing : public QObject, public EditSuite
{
    Q_OBJECT
private slots:
    // Qt Test finds these four slots by name in the meta-object. EditSuite is no QObject, so its
    // methods would not be called without these forwarders.
    void initTestCase() { startSuite(); }
    // Runs before each data row, not just once per test function, so the rows of one table do not
    // see each other's faults, requests or notices.
    void init() { initCase(); }
    // A warning still held at the end of a row fails it. A row that provokes warnings on purpose
    // has to take them itself first, as sendingStep and descriptionSave do.
    void cleanup() { cleanupCase(); }
    // The window goes here, while the server object still exists.
    void cleanupTestCase() { endSuite(); }

    void editButton_data();
    void editButton();
    void editButtonTheme();
    void sendingStep_data();
    void sendingStep();
    void refusedLeavingKeepsChanges();
    void newResourceSendsChangesFirst_data();
    void newResourceSendsChangesFirst();
    void clicksDuringWait_data();
    void clicksDuringWait();
    void basicPanels_data();
    void basicPanels();
    void descriptionSave_data();
    void descriptionSave();
};

// --- the edit button -------------------------------------------------------------------

void TestPlayerEditing::editButton_data()
{
    QTest::addColumn<bool>("productLib");
    QTest::addColumn<QString>("user"); // u1 may edit the video, u2 may only view it
    QTest::addColumn<bool>("rightGiven"); // setUserCanEdit(true) after the load
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("shown");

    // The button needs a production resource, a user who may edit it and a tab other than the face
    // tab. Each hidden row lacks at least one of these.
    QTest::newRow("production, may edit, info") << true << "u1" << false << 0 << true;
    QTest::newRow("production, may edit, voice") << true << "u1" << false << 1 << true;
    QTest::newRow("production, may edit, face") << true << "u1" << false << 2 << false;
    QTest::newRow("production, may edit, on-screen text") << true << "u1" << false << 3 << true;
    QTest::newRow("production, may not edit, info") << true << "u2" << false << 0 << false;
    QTest::newRow("production, may not edit, voice") << true << "u2" << false << 1 << false;
    QTest::newRow("asset library, info") << false << "u1" << false << 0 << false;
    // Giving the right after the load does not bring the button out for an asset library resource.
    QTest::newRow("asset library with the right, voice") << false << "u1" << true << 1 << false;
}

// The button belongs to the window and not to a resource, so it can be looked up before the load.
void TestPlayerEditing::editButton()
{
    QFETCH(bool, productLib);
    QFETCH(QString, user);
    QFETCH(bool, rightGiven);
    QFETCH(int, tab);
    QFETCH(bool, shown);

    QQuickItem *button = find(QStringLiteral("editBtnId"));
    start(kVideo, productLib, user);
    if (rightGiven)
        invoke("setUserCanEdit", { true });
    // The fetched column tab hides the method of the same name, hence this->.
    this->tab(tab);
    QCOMPARE(button->isVisible(), shown);
    if (!shown)
        return;
    // 18 from the right edge, 18 below the control bar.
    QQuickItem *bar = find(QStringLiteral("bar"));
    // The right edge has to be at scene x 440, which is 458 less the margin of 18.
    QCOMPARE(button->mapToScene(QPointF(button->width(), 0)).x(), 458.0 - 18);
    // Measured from the bar's lower edge in scene coordinates, so the check follows the bar's own
    // position and height.
    QCOMPARE(button->mapToScene(QPointF(0, 0)).y(), bar->mapToScene(QPointF(0, bar->height())).y() + 18);
}

// initCase compares the running function's name with "editButtonTheme" to choose theme 1. Under
// another name this test would begin with theme 0 and fail at its first comparison.
void TestPlayerEditing::editButtonTheme()
{
    QQuickItem *button = find(QStringLiteral("editBtnId"));
    start(kVideo);
    QCOMPARE(w->config()->property("currentTheme").toInt(), 1);
    tab(1);
    // Outside edit mode the icon is the same under both themes. In edit mode it is
    // edit_confirm_back under theme 1 and edit_confirm under theme 0.
    QCOMPARE(button->property("iconType").toString(), QStringLiteral("icon_edit_btn"));
    toggleEditMode();
    QVERIFY(inEditMode());
    QCOMPARE(button->property("iconType").toString(), QStringLiteral("edit_confirm_back"));
    // The icon name changes with the click, but the image may finish loading later, so its status
    // is polled.
    QTRY_COMPARE(button->property("status").toInt(), 1 /* Image.Ready */);

    // The theme change arrives as a datagram on the suite's player port and is handled only when
    // the event loop runs, so the icon is polled. It has to change while edit mode stays on.
    QUdpSocket sender;
    sender.writeDatagram("currentThemeChange:0", QHostAddress::LocalHost, playerPort);
    QTRY_COMPARE(button->property("iconType").toString(), QStringLiteral("edit_confirm"));
    toggleEditMode();
    QVERIFY(!inEditMode());
    QCOMPARE(button->property("iconType").toString(), QStringLiteral("icon_edit_btn"));
    // On the voice tab with nothing pending, leaving edit mode saves nothing and so shows no
    // notice.
    QCOMPARE(takeNotices(), QStringList());
}

// --- the step that sends the pending changes -----------------------------------------------

void TestPlayerEditing::sendingStep_data()
{
    QTest::addColumn<QJsonArray>("pending"); // what the panels record, in order
    QTest::addColumn<QJsonArray>("faults");
    QTest::addColumn<QJsonArray>("expected"); // the change requests, in order
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<int>("voiceUpdates");    // updateVoiceItem
    QTest::addColumn<int>("ocrUpdates");      // updateOcrItem
    QTest::addColumn<int>("reloads");         // metadata requests after the step

    // An action names its kind in "do", and the loop in sendingStep turns the other members into
    // the arguments of the matching window function.
    const QJsonObject removeV1{ { "do", "removeVoice" }, { "id", "v1" }, { "index", 0 } };
    const QJsonObject removeO1{ { "do", "removeOcr" }, { "itemIndex", 0 }, { "id", "o1" }, { "index", 1 } };
    const auto editVoice = [](const QString &text) {
        return QJsonObject{ { "do", "editVoice" }, { "id", "v1" }, { "inPoint", 0 }, { "outPoint", 2000 }, { "text", text } };
    };
    const auto editOcr = [](int index, const QString &text) {
        return QJsonObject{ { "do", "editOcr" }, { "id", "o1" }, { "inPoint", 0 }, { "outPoint", 3000 },
                            { "index", index }, { "text", text } };
    };
    // The server receives other member names than the panel records: inPoint becomes
    // inPointChange, outPoint becomes outPointChange and text becomes contentChange. The id stays
    // as it is.
    const auto voiceEntry = [](const QString &text) {
        return QJsonObject{ { "id", "v1" }, { "inPointChange", 0 }, { "outPointChange", 2000 }, { "contentChange", text } };
    };
    const auto ocrEntry = [](int index, const QString &text) {
        return QJsonObject{ { "id", "o1" }, { "inPointChange", 0 }, { "outPointChange", 3000 }, { "index", index },
                            { "contentChange", text } };
    };
    // With a count of 1 the refusal is spent on the first request to its path. Both corrections
    // share kChange, so the speech one, sent first, is refused and the on-screen-text one gets
    // through.
    const QJsonObject refuseOnce{ { "body", R"({"success":false,"message":"refused"})" }, { "count", 1 } };

    // The two kinds of removal go out as separate requests. Accepted removals show no notice, and
    // only the on-screen text is told to update.
    QTest::newRow("a speech and an on-screen-text removal")
        << QJsonArray{ removeV1, removeO1 } << QJsonArray()
        << QJsonArray{ requestOf("POST", kRemove, voiceRemoval(one(QJsonObject{ { "id", "v1" } }))),
                       requestOf("POST", kRemove, ocrRemoval(one(QJsonObject{ { "itemIndex", 0 }, { "id", "o1" }, { "index", 1 } }))) }
        << QStringList() << 0 << 1 << 0;
    QTest::newRow("nothing pending") << QJsonArray() << QJsonArray() << QJsonArray() << QStringList() << 0 << 0 << 0;
    // A refused correction does not stop the next one. The failure is the only notice although the
    // second request succeeds, and only the on-screen text updates.
    QTest::newRow("corrections, the first refused")
        << QJsonArray{ editVoice("各位观众晚上好"), editOcr(0, "晚间新闻") }
        << QJsonArray{ withPath(refuseOnce, kChange) }
        << QJsonArray{ requestOf("PUT", kChange, correction("ResourceInfoVoice", one(voiceEntry("各位观众晚上好")))),
                       requestOf("PUT", kChange, correction("ResourceInfoOcr", one(ocrEntry(0, "晚间新闻")))) }
        << QStringList{ "保存失败" } << 0 << 1 << 0;
    // A later text replaces the pending one with the same id, and for on-screen text with the same
    // id and index. The replacement goes to the end of the list: 甲 at index 0, 乙 at index 1, then
    // 丙 at index 0 leaves index 1 with 乙 followed by index 0 with 丙. Two accepted requests share
    // one success notice.
    QTest::newRow("a text changed twice; two details of one item")
        << QJsonArray{ editVoice("一"), editOcr(0, "甲"), editOcr(1, "乙"), editVoice("二"), editOcr(0, "丙") }
        << QJsonArray()
        << QJsonArray{ requestOf("PUT", kChange, correction("ResourceInfoVoice", one(voiceEntry("二")))),
                       requestOf("PUT", kChange, correction("ResourceInfoOcr", QJsonArray{ ocrEntry(1, "乙"), ocrEntry(0, "丙") })) }
        << QStringList{ "保存成功" } << 1 << 1 << 0;
    // The correction is still sent after the refused removal. The window then loads the metadata
    // once more, since the removed speech had already left the view, and the failure is the only
    // notice.
    QTest::newRow("a removal refused, a correction saved")
        << QJsonArray{ removeV1, editVoice("二") }
        << QJsonArray{ withPath(refuseOnce, kRemove) }
        << QJsonArray{ requestOf("POST", kRemove, voiceRemoval(one(QJsonObject{ { "id", "v1" } }))),
                       requestOf("PUT", kChange, correction("ResourceInfoVoice", one(voiceEntry("二")))) }
        << QStringList{ "删除失败" } << 1 << 0 << 1;
}

// Records the changes with edit mode on, proves that nothing has been sent, and only then leaves
// edit mode and compares requests, notices, signals and reloads.
void TestPlayerEditing::sendingStep()
{
    QFETCH(QJsonArray, pending);
    QFETCH(QJsonArray, faults);
    QFETCH(QJsonArray, expected);
    QFETCH(QStringList, notices);
    QFETCH(int, voiceUpdates);
    QFETCH(int, ocrUpdates);
    QFETCH(int, reloads);

    start(kVideo);
    // On the voice tab: the basic panels save nothing.
    tab(1);
    toggleEditMode();
    QVERIFY(inEditMode());
    // The spies are in place before the first change, because a confirmed removal signals at once
    // and not when it is sent.
    QSignalSpy voiceRemoved(w->window(), SIGNAL(removeVoiceItem(int)));
    QSignalSpy ocrRemoved(w->window(), SIGNAL(removeOcrItem(QVariant)));
    QSignalSpy voiceUpdated(w->window(), SIGNAL(updateVoiceItem(QVariant)));
    QSignalSpy ocrUpdated(w->window(), SIGNAL(updateOcrItem()));
    int voiceRemovals = 0;
    for (const QJsonValue &v : pending) {
        const QJsonObject a = v.toObject();
        const QString kind = a.value("do").toString();
        if (kind == "removeVoice") {
            ++voiceRemovals;
            // confirmDeletion picks the window function by the start of this title, so the text
            // decides the route. The content is there for the panel's data only; the expected
            // request carries just the id.
            confirmDeletion(QStringLiteral("删除语音数据"),
                            { { "itemData", QJsonObject{ { "id", a.value("id") }, { "content", "…" } } }, { "index", a.value("index") } });
        } else if (kind == "removeOcr") {
            confirmDeletion(QStringLiteral("删除OCR数据"), { { "itemIndex", a.value("itemIndex") }, { "id", a.value("id") },
                                                           { "index", a.value("index") } });
        } else if (kind == "editVoice") {
            // The edits go straight to the window function and need no confirmation.
            invoke("putEditVoiceItem", { QVariant(QJsonObject{ { "id", a.value("id") }, { "inPoint", a.value("inPoint") },
                                                               { "outPoint", a.value("outPoint") } }),
                                         a.value("text").toString() });
        } else {
            invoke("putEditOcrItem", { a.value("id").toString(), a.value("inPoint").toInt(), a.value("outPoint").toInt(),
                                       a.value("index").toInt(), a.value("text").toString() });
        }
    }
    // Nothing goes out while edit mode stays on; confirmed removals leave
    // the view at once.
    QCOMPARE(changes(), QJsonArray());
    // One signal for each confirmed speech removal, although the server has not been asked yet.
    QCOMPARE(voiceRemoved.size(), voiceRemovals);
    if (!voiceRemoved.isEmpty())
        QCOMPARE(voiceRemoved.first().first().toInt(), 0);
    // Faults are added just before leaving, so they can only meet the requests of the sending step
    // and not those of the load.
    for (const QJsonValue &fault : faults)
        QVERIFY(server->addFault(fault.toObject()));
    // The load has already asked for the metadata, so only the growth from here counts. In the
    // first row it is 0 reloads plus 1 on-screen-text update, so 1; with the refused removal it is
    // 1 plus 0.
    const int metadataLoads = int(server->requests(kMetadataPrefix + kVideo + "/u1").size());

    // The comparisons after this click do not wait, so the whole step, answers included, has to be
    // over when the click returns.
    toggleEditMode();
    QVERIFY(!inEditMode());
    QCOMPARE(changes(), expected);
    QCOMPARE(takeNotices(), notices);
    QCOMPARE(voiceUpdated.size(), voiceUpdates);
    QCOMPARE(ocrUpdated.size(), ocrUpdates);
    // Besides the window's own reloads, the on-screen-text panel loads its
    // page again after each updateOcrItem.
    QCOMPARE(int(server->requests(kMetadataPrefix + kVideo + "/u1").size()) - metadataLoads, reloads + ocrUpdates);
    // The lists are emptied after a refusal too: a refused change is dropped and not kept for the
    // next leaving.
    for (const char *list : { "shouldRemovedVoiceIdList", "shouldRemovedOcrIdList", "shouldEditVoiceList", "shouldEditOcrList" })
        QVERIFY2(listOf(w->window()->property(list)).isEmpty(), list);
    if (!ocrRemoved.isEmpty())
        QCOMPARE(mapOf(ocrRemoved.first().first()).value("id").toString(), QStringLiteral("o1"));
    // The signal carries the corrected entries. 一 and 二 for the same speech make one entry, not
    // two.
    if (voiceUpdates)
        QCOMPARE(listOf(voiceUpdated.first().first()).size(), 1);
    // No warning but the refusals'.
    for (const QString &warning : warningsBesidesMissingPictures())
        QVERIFY2(warning.contains(QLatin1String("not accepted by the server")), qPrintable(warning));
}

// A panel refuses to leave edit mode (no title): nothing is sent and the
// changes stay pending; they go out on the next leaving.
void TestPlayerEditing::refusedLeavingKeepsChanges()
{
    start(QStringLiteral("r-edit-untitled"));
    toggleEditMode();
    // This u1 is the id of a speech in the fixture; the user's id merely has the same text.
    confirmDeletion(QStringLiteral("删除语音数据"), { { "itemData", QJsonObject{ { "id", "u1" } } }, { "index", 0 } });
    toggleEditMode();
    QVERIFY(inEditMode());
    QCOMPARE(takeNotices(), QStringList{ "请输入素材名称" });
    QCOMPARE(changes(), QJsonArray());
    // The removal is still held by the window, which is what lets the second leaving send it.
    QCOMPARE(listOf(w->window()->property("shouldRemovedVoiceIdList")).size(), 1);
    // The notice is closed before the next click, so no pop-up is open when the tab is chosen.
    dismissNotice();

    // Left on another tab, where no description is checked.
    tab(1);
    toggleEditMode();
    QVERIFY(!inEditMode());
    // The resource is passed explicitly because voiceRemoval otherwise names kVideo.
    QCOMPARE(changes(), QJsonArray{ requestOf("POST", kRemove, voiceRemoval(one(QJsonObject{ { "id", "u1" } }),
                                                                            QStringLiteral("r-edit-untitled"))) });
    QCOMPARE(takeNotices(), QStringList());
    QVERIFY(listOf(w->window()->property("shouldRemovedVoiceIdList")).isEmpty());
}

// A second start while changes are pending, for another resource or for
// the same one loaded again: the description and the changes go out for
// the resource shown until then, before the new detail shows.
void TestPlayerEditing::newResourceSendsChangesFirst_data()
{
    QTest::addColumn<QString>("next");
    QTest::addColumn<QStringList>("order"); // after the change requests: the detail the window takes
    // The new detail is fetched first, but the old resource's description, removal and correction
    // go out before the new metadata is asked for. When another resource follows, the old detail
    // is not loaded again after the save.
    QTest::newRow("another resource")
        << "r-edit-audio"
        << QStringList{ "GET " + kPrivileges, "POST " + kEditRight, "POST " + kDetail, "POST " + kMetadataValue,
                        "POST " + kRemove, "PUT " + kChange, "GET " + kMetadataPrefix + QStringLiteral("r-edit-audio/u1") };
    // The save's own reload of the detail comes between.
    QTest::newRow("the same resource again")
        << kVideo
        << QStringList{ "GET " + kPrivileges, "POST " + kEditRight, "POST " + kDetail, "POST " + kMetadataValue,
                        "POST " + kDetail, "POST " + kRemove, "PUT " + kChange,
                        "GET " + kMetadataPrefix + kVideo + QStringLiteral("/u1") };
}

// Leaves one removal and one correction pending along with the description, starts the next
// resource without leaving edit mode, and checks both the order of the requests and the resource
// they name.
void TestPlayerEditing::newResourceSendsChangesFirst()
{
    QFETCH(QString, next);
    QFETCH(QStringList, order);
    start(kVideo);
    toggleEditMode();
    confirmDeletion(QStringLiteral("删除语音数据"), { { "itemData", QJsonObject{ { "id", "v2" } } }, { "index", 1 } });
    invoke("putEditVoiceItem", { QVariant(QJsonObject{ { "id", "v1" }, { "inPoint", 0 }, { "outPoint", 2000 } }),
                                 QStringLiteral("各位观众晚上好") });
    // The record keeps the requests of the first load, so the last sequence number marks where the
    // new ones begin. It is 0 for an empty record, which lets every later request count.
    const QJsonArray earlier = server->requests();
    const int before = earlier.isEmpty() ? 0 : earlier.last().toObject().value("seq").toInt();

    // start checks the window's resource as soon as the message has been handled, so the saving
    // and the new load both have to finish within this call.
    start(next);
    QVERIFY(!inEditMode());
    QStringList seen;
    // Requests for files are left out, so the comparison covers the service calls alone.
    for (const QJsonValue &r : server->requests()) {
        if (r.toObject().value("seq").toInt() > before && !r.toObject().value("path").toString().startsWith("/files/"))
            seen << r.toObject().value("method").toString() + ' ' + r.toObject().value("path").toString();
    }
    QCOMPARE(seen, order);
    // changes() keeps the record's order: the description save is at 0, the removal at 1 and the
    // correction at 2. Each must still name the old resource, even when the next one is the audio.
    const QJsonArray sent = changes();
    QCOMPARE(QJsonDocument::fromJson(sent.at(0).toObject().value("body").toString().toUtf8())
                 .object().value("resourceDynamicDataList").toArray().first().toObject().value("resourceIdList"),
             QJsonValue(QJsonArray{ kVideo }));
    QCOMPARE(sent.at(1).toObject(), requestOf("POST", kRemove, voiceRemoval(one(QJsonObject{ { "id", "v2" } }))));
    QCOMPARE(sent.at(2).toObject().value("body").toString(),
             compact(correction("ResourceInfoVoice", one(QJsonObject{ { "id", "v1" }, { "inPointChange", 0 },
                                                                      { "outPointChange", 2000 },
                                                                      { "contentChange", "各位观众晚上好" } }))));
    // One notice is for the description and one for the correction; the accepted removal adds
    // none.
    QCOMPARE(takeNotices(), (QStringList{ "保存成功", "保存成功" }));
    QCOMPARE(mapOf(w->window()->property("mResInfo")).value("id").toString(), next);
    QVERIFY(!invoke("hasPendingChanges", {}).toBool());
}

// A click on the edit button, "确定" or "保存" while its request waits
// sends nothing more.
void TestPlayerEditing::clicksDuringWait_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("path");
    QTest::newRow("edit button") << "edit" << kRemove;
    QTest::newRow("确定 of a face deletion") << "confirm" << kRemove;
    QTest::newRow("保存 of a face") << "save" << kChange;
}

// work makes the click that sends the request, and again repeats it once the server has seen that
// request and is still holding the answer.
void TestPlayerEditing::clicksDuringWait()
{
    QFETCH(QString, control);
    QFETCH(QString, path);
    start(kVideo);
    // The delay keeps the first request to the path open long enough for the second click. It
    // applies once, so later requests are not held up.
    QVERIFY(server->addFault({ { "path", path }, { "delayMs", 3000 }, { "count", 1 } }));

    std::function<void()> work;
    std::function<void()> again;
    // The removal is sent before the correction, so the second click falls while the correction
    // has not gone out yet. That click must neither turn edit mode on again nor send the
    // correction twice.
    if (control == "edit") {
        tab(1);
        toggleEditMode();
        invoke("putEditVoiceItem", { QVariant(QJsonObject{ { "id", "v1" }, { "inPoint", 0 }, { "outPoint", 2000 } }),
                                     QStringLiteral("一") });
        confirmDeletion(QStringLiteral("删除语音数据"), { { "itemData", QJsonObject{ { "id", "v2" } } }, { "index", 1 } });
        work = [this] { toggleEditMode(); };
        again = [this] { toggleEditMode(); };
    } else if (control == "confirm") {
        tab(2);
        // The confirmation is opened directly because confirmDeletion would also press "确定", and
        // that press is the click under test.
        invoke("confirmDelTimeCode", { QStringLiteral("删除人脸数据"),
                                       QVariantMap{ { "itemData", mapOf(face("f3")->property("itemData")) } },
                                       QStringLiteral("确认删除"),
                                       QStringLiteral("确定删除该条人脸数据?") });
        QTRY_VERIFY(w->object(QStringLiteral("myMessageDialog"))->property("opened").toBool());
        // The button is looked up at each click. click() insists on a visible item, so the dialog
        // has to stay open while its request waits.
        work = [this] { click(w->item(QStringLiteral("confirmBtnId"))); };
        again = work;
    } else {
        tab(2);
        // This puts the face into its editing state, in which a click on faceDeleteBtnId sends the
        // change request.
        click(inItem(face("f1"), QStringLiteral("faceReviseBtnId")));
        work = [this] { click(inItem(face("f1"), QStringLiteral("faceDeleteBtnId"))); };
        again = work;
    }
    QVERIFY(whenServerSees(*server, path, again, work));
    QCOMPARE(server->requests(path).size(), 1);
    // The first two controls have to log the ignored click. For the save the single request is the
    // proof.
    QVERIFY(logContains(QStringLiteral("click ignored")) || control == "save");
    if (control == "edit") {
        QVERIFY(!inEditMode());
        QCOMPARE(server->requests(kChange).size(), 1);
    }
    // f3 is gone once the delayed removal has been answered, and it is the only face that went.
    if (control == "confirm")
        QCOMPARE(shownFaces(), (QStringList{ "f1", "f2" }));
    // The hidden group box shows that the face has left its editing state after the save.
    if (control == "save")
        QVERIFY(!inItem(face("f1"), QStringLiteral("faceGroupBoxId"))->isVisible());
    QCOMPARE(takeNotices().size(), 1);
}

// --- the basic panels ---------------------------------------------------------------------

void TestPlayerEditing::basicPanels_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QJsonObject>("changed"); // members of the fixture's detail replaced
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QStringList>("values"); // label=value, top to bottom
    QTest::addColumn<QString>("title");

    // 23 characters is the longest title shown in full. With 四 added it has 24 and is shown as the
    // first 23 followed by "...".
    const QString title23 = QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三");
    // Guards the literal: a miscounted title would move both limit rows off the limit.
    QCOMPARE(title23.size(), 23);
    // These two entries replace the whole metadata array, so the description has to be given along
    // with the title.
    const auto titled = [](const QString &t) {
        return QJsonArray{ QJsonObject{ { "attributeId", "正题名" }, { "value", t } },
                           QJsonObject{ { "attributeId", "描述" }, { "value", "城市早间新闻片头" } } };
    };
    QTest::newRow("video") << kVideo << QJsonObject() << "basicInfoId"
                           << QStringList{ "资源类型:=新闻", "画质:=高清", "资源大小:=1.50K", "文件格式:=MP4",
                                           "创建时间:=2024-03-02 11:00:00", "时间长度:=00:00:10:00" }
                           << "早间新闻";
    QTest::newRow("audio") << "r-edit-audio" << QJsonObject() << "basicAudioInfoId"
                           << QStringList{ "资源类型:=录音", "资源大小:=2.00M", "文件格式:=AAC", "时间长度:=00:00:30:00",
                                           "创建时间:=2024-03-03 09:15:00" }
                           << "采访录音";
    QTest::newRow("picture") << "r-edit-picture" << QJsonObject() << "basicInfoImageId"
                             << QStringList{ "创建时间:=2024-03-04 08:00:00", "分辨率:=640*360", "资源大小:=512B",
                                             "内容来源:=通讯社", "创建人:=王芳", "文件格式:=PNG" }
                             << "江边日出";
    // An hdFlag of 2 gives 4K. With the metadata cut down to title and description, the file
    // format is empty.
    QTest::newRow("hdFlag 2, a title of 23") << kVideo << QJsonObject{ { "hdFlag", 2 }, { "metadata", titled(title23) } }
                                             << "basicInfoId" << QStringList{ "画质:=4K", "文件格式:=" } << title23;
    // An hdFlag outside the known values falls back to 标清, and a size of 0 shows as "0k" with a
    // small k, unlike the "1.50K" of the video row.
    QTest::newRow("hdFlag 7, a title of 24")
        << kVideo << QJsonObject{ { "hdFlag", 7 }, { "metadata", titled(title23 + "四") }, { "usedSpace", 0 } }
        << "basicInfoId" << QStringList{ "画质:=标清", "资源大小:=0k" } << title23 + "...";
    // The type counts as well as the value: the text "2" is not taken for the number 2 and gives
    // 标清. Without a title entry the title is empty and gets no dots.
    QTest::newRow("hdFlag as text, no title") << kVideo << QJsonObject{ { "hdFlag", "2" }, { "metadata", QJsonArray() } }
                                              << "basicInfoId" << QStringList{ "画质:=标清" } << "";
}

void TestPlayerEditing::basicPanels()
{
    QFETCH(QString, resource);
    QFETCH(QJsonObject, changed);
    QFETCH(QString, panel);
    QFETCH(QStringList, values);
    QFETCH(QString, title);

    // value() returns copies, so the changed detail is put back into its tenant and the tenant
    // into the details before the state is sent. This has to come before start, which loads the
    // detail.
    if (!changed.isEmpty()) {
        QJsonObject details = server->state().value("resourceDetails").toObject();
        QJsonObject tenant = details.value("t1").toObject();
        QJsonObject detail = tenant.value(resource).toObject();
        for (auto it = changed.begin(); it != changed.end(); ++it)
            detail.insert(it.key(), it.value());
        tenant.insert(resource, detail);
        details.insert("t1", tenant);
        QVERIFY(server->setState({ { "resourceDetails", details } }));
    }
    start(resource);
    QQuickItem *shown = find(panel);
    QVERIFY(shown->isVisible());
    // The label runs up to the first '=' and keeps its colon, because the item's name contains it.
    // The rest is the value, so "文件格式:=" expects an empty text.
    for (const QString &pair : values) {
        const QString label = pair.section('=', 0, 0);
        QCOMPARE(text(inItem(shown, "basicValue:" + label)), pair.section('=', 1));
    }
    // The dots are part of the text property itself and not just of the way it is painted.
    QCOMPARE(text(inItem(shown, QStringLiteral("basicTitleId"))), title);
    // Values are read-only; so is the description outside edit mode.
    QVERIFY(inItem(shown, QStringLiteral("basicTitleId"))->property("readOnly").toBool());
    QVERIFY(inItem(shown, QStringLiteral("basicDescriptionId"))->property("readOnly").toBool());
}

// Null and empty strings differ here: a null typed leaves the area alone and a null saved expects
// no request.
void TestPlayerEditing::descriptionSave_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("typed"); // null: left as it was
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("saved"); // the text sent; null: nothing sent
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<bool>("editModeAfter");
    QTest::addColumn<bool>("reloaded"); // the detail was loaded again

    const QJsonObject refused{ { "path", kMetadataValue }, { "body", R"({"results":[{"success":false}]})" } };
    QTest::newRow("video, changed") << kVideo << 0 << "晚间的描述" << QJsonObject() << "晚间的描述"
                                    << QStringList{ "保存成功" } << false << true;
    QTest::newRow("video, unchanged: saved all the same")
        << kVideo << 0 << QString() << QJsonObject() << "城市早间新闻片头" << QStringList{ "保存成功" } << false << true;
    QTest::newRow("audio, changed") << "r-edit-audio" << 0 << "晚间的描述" << QJsonObject() << "晚间的描述"
                                    << QStringList{ "保存成功" } << false << true;
    QTest::newRow("picture, changed: no reload") << "r-edit-picture" << 0 << "晚间的描述" << QJsonObject() << "晚间的描述"
                                                 << QStringList{ "保存成功" } << false << false;
    QTest::newRow("video, refused: the text stays") << kVideo << 0 << "晚间的描述" << refused << "晚间的描述"
                                                    << QStringList{ "保存失败" } << false << false;
    // The refusal comes from the detail the window holds. The title that the test puts on the
    // server before leaving does not help.
    QTest::newRow("no title: not sent, edit mode again")
        << "r-edit-untitled" << 0 << "晚间的描述" << QJsonObject() << QString() << QStringList{ "请输入素材名称" } << true
        << false;
    // The description is saved only when edit mode is left on the info tab. Text typed there and
    // left behind is not sent.
    QTest::newRow("another tab: nothing saved") << kVideo << 1 << "晚间的描述" << QJsonObject() << QString() << QStringList()
                                                << false << false;
}

void TestPlayerEditing::descriptionSave()
{
    QFETCH(QString, resource);
    QFETCH(int, tab);
    QFETCH(QString, typed);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, saved);
    QFETCH(QStringList, notices);
    QFETCH(bool, editModeAfter);
    QFETCH(bool, reloaded);

    start(resource);
    // The resource's type is the index into the list: 0 is video, 1 audio and 3 picture. Index 2
    // has no basic panel here.
    const QString panelName = QStringList{ "basicInfoId", "basicAudioInfoId", "", "basicInfoImageId" }.at(
        mapOf(w->window()->property("mResInfo")).value("type").toInt());
    QQuickItem *panel = find(panelName);
    QQuickItem *area = inItem(panel, QStringLiteral("basicDescriptionId"));
    QQuickItem *titleField = inItem(panel, QStringLiteral("basicTitleId"));
    // The texts before editing are kept for the rows where nothing may change or be reloaded.
    const QString oldTitle = text(titleField);
    const QString oldText = text(area);
    toggleEditMode();
    // The panel follows the window's edit mode: wait for it (bounded) rather
    // than read it at once.
    QTRY_VERIFY_WITH_TIMEOUT(!area->property("readOnly").toBool(), 10000);
    QVERIFY(inEditMode());
    if (!typed.isNull()) {
        // Typed as a user types, replacing the text.
        area->forceActiveFocus();
        // Typing goes to the item with the focus, and selecting everything first makes the first
        // character replace the old text.
        QTest::keyClick(w->window(), Qt::Key_A, Qt::ControlModifier);
        typeText(typed);
        QCOMPARE(text(area), typed);
    }
    // 0 means staying on the info tab, where leaving edit mode saves the description.
    if (tab)
        this->tab(tab);
    // Another title on the server: only a reload shows it.
    QJsonObject details = server->state().value("resourceDetails").toObject();
    QJsonObject tenant = details.value("t1").toObject();
    QJsonObject detail = tenant.value(resource).toObject();
    QJsonArray metadata = detail.value("metadata").toArray();
    metadata.append(QJsonObject{ { "attributeId", "正题名" }, { "value", "服务器的新题名" } });
    // The new title is last, so the loop starts one before it and removes the older ones. It runs
    // backwards so that a removal does not shift entries still to be visited. A title and a
    // description become three entries with the new title; index 1 stays, index 0 goes, leaving
    // the description and the new title.
    for (int i = int(metadata.size()) - 2; i >= 0; --i) {
        if (metadata.at(i).toObject().value("attributeId") == "正题名")
            metadata.removeAt(i);
    }
    detail.insert("metadata", metadata);
    tenant.insert(resource, detail);
    details.insert("t1", tenant);
    // Set after the load and before leaving, so the window can learn the new title only by loading
    // the detail again.
    QVERIFY(server->setState({ { "resourceDetails", details } }));
    if (!fault.isEmpty())
        QVERIFY(server->addFault(fault));
    const int detailLoads = int(server->requests(kDetail).size());

    toggleEditMode();
    QCOMPARE(inEditMode(), editModeAfter);
    QCOMPARE(area->property("readOnly").toBool(), !editModeAfter);
    QCOMPARE(takeNotices(), notices);
    // init reset the record for this row and nothing before the leaving saves a description, so
    // the full count is used without a baseline.
    const QJsonArray sent = server->requests(kMetadataValue);
    if (saved.isNull()) {
        QCOMPARE(sent.size(), 0);
    } else {
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(sent.first().toObject().value("body").toString().toUtf8()).object();
        const QJsonObject entry = body.value("resourceDynamicDataList").toArray().first().toObject();
        QCOMPARE(entry.value("resourceIdList").toArray(), QJsonArray{ resource });
        // The comparison is of the whole object: only the description is sent, never the title.
        QCOMPARE(entry.value("dynamicData").toObject(), (QJsonObject{ { "描述", saved } }));
    }
    QCOMPARE(int(server->requests(kDetail).size()) - detailLoads, reloaded ? 1 : 0);
    // The new title proves that a reload also reached the panel, and the old one that no reload
    // happened.
    QCOMPARE(text(titleField), reloaded ? QStringLiteral("服务器的新题名") : oldTitle);
    // The area shows what was typed: after a reload it is the server's.
    QCOMPARE(text(area), typed.isNull() ? oldText : typed);
    if (!fault.isEmpty()) {
        QVERIFY(logContains(QStringLiteral("updateMetaData fail")));
        // Reading the warnings also takes them, so cleanup does not fail the row for the one the
        // refusal is meant to cause.
        QCOMPARE(warningsBesidesMissingPictures().size(), 1);
    }
    // The window stays in edit mode here; the next initCase brings it out.
    if (editModeAfter)
        return;
    // A new detail shows the server's description, whatever was typed.
    dismissNotice();
    start(resource);
    // Refused or unsent text is gone after the new load, and the old description is back. Accepted
    // text comes back from the server, for the picture too, which was not reloaded after its save.
    QCOMPARE(text(area), saved.isNull() || !fault.isEmpty() ? oldText : saved);
}

// Supplies main with the application object the window needs. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPlayerEditing)
#include "tst_playerediting.moc"
