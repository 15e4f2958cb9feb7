// The face panel in the real player window with a real ResModel under the
// offscreen platform, against the fake resource server over HTTP (the
// r-edit-* resources of tests/fixtures/player/resources.json): its filters,
// its items, names and groups corrected and saved, faces and single
// appearances deleted.
#include "editsuite.h"

using namespace PlayerTest;

// Drives a face list in a running window through data-driven cases and compares what the user sees
// with what the server received. Each test opens the video, goes to tab 2 and plays its clicks,
// then checks the list; the save and deletion tests also check the recorded request, the notice
// and the warnings after a refusal. The tests rely on the same five faces, f1 to f5, whose names,
// groups and appearance frames are repeated as literals in the tables and bodies, so a change to
// that fixture has to be carried through them.
class TestPlayerFaces : public QObject, public EditSuite
{
    Q_OBJECT
private slots:
    // Qt Test finds these four slots by name: initTestCase and endSuite's slot run once around the
    // whole class, init and cleanup around every data row.
    void initTestCase() { startSuite(); }
    void init() { initCase(); }
    void cleanup() { cleanupCase(); }
    void cleanupTestCase() { endSuite(); }

    // Qt Test pairs a test with its rows through the _data suffix, so the two have to be renamed
    // together.
    void faceFilters_data();
    void faceFilters();
    void faceItems_data();
    void faceItems();
    void faceSave_data();
    void faceSave();
    void faceDeletion_data();
    void faceDeletion();
};

// --- the face panel -----------------------------------------------------------------------

void TestPlayerFaces::faceFilters_data()
{
    // Steps are small commands decoded in faceFilters: "all", "unknown", "known" and "arrow" are
    // clicks, while "menu:N" and "tab:N" carry an index after the colon.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("faces");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("menuIndex");

    QTest::newRow("shown: known") << QStringList() << QStringList{ "f1", "f2", "f3" } << "已知" << 0;
    QTest::newRow("全部") << QStringList{ "all" } << QStringList{ "f1", "f2", "f3", "f4", "f5" } << "全部" << 0;
    QTest::newRow("未知") << QStringList{ "unknown" } << QStringList{ "f4" } << "未知" << 0;
    QTest::newRow("known: 重要") << QStringList{ "menu:1" } << QStringList{ "f1" } << "已知" << 1;
    QTest::newRow("known: 敏感") << QStringList{ "menu:2" } << QStringList{ "f2" } << "已知" << 2;
    // Picking a menu entry while 全部 is active also moves the main filter to 已知, so f3 is left out
    // of five faces.
    QTest::newRow("known: 普通") << QStringList{ "all", "menu:3" } << QStringList{ "f3" } << "已知" << 3;
    // Entry 0 is already the current one here, so this row proves that choosing it again still
    // leaves 未知, although the menu index does not change.
    QTest::newRow("from 未知, the current entry 全部") << QStringList{ "unknown", "menu:0" }
                                                    << QStringList{ "f1", "f2", "f3" } << "已知" << 0;
    // After entry 2 has narrowed the list to f2, the click on the button itself puts the index
    // back to 0 and all three known faces return.
    QTest::newRow("a click beside the arrow selects known")
        << QStringList{ "menu:2", "known" } << QStringList{ "f1", "f2", "f3" } << "已知" << 0;
    QTest::newRow("the arrow zone only opens the menu")
        << QStringList{ "all", "arrow" } << QStringList{ "f1", "f2", "f3", "f4", "f5" } << "全部" << 0;
    // Leaving the panel drops the sub-filter: entry 3 was chosen, yet the index is 0 after the
    // return.
    QTest::newRow("back to the tab: known again") << QStringList{ "menu:3", "tab:0", "tab:2" }
                                                  << QStringList{ "f1", "f2", "f3" } << "已知" << 0;
}

void TestPlayerFaces::faceFilters()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, faces);
    QFETCH(QString, filter);
    QFETCH(int, menuIndex);

    start(kVideo);
    tab(2);
    QObject *menu = w->object(QStringLiteral("faceKnownMenuId"));
    for (const QString &step : steps) {
        if (step == "all") {
            click(find(QStringLiteral("faceAllBtnId")));
        } else if (step == "unknown") {
            click(find(QStringLiteral("faceUnknownBtnId")));
        } else if (step == "known") {
            // The known button has two zones, told apart by where the click lands: x 40 is the
            // label, x 90 below is the arrow.
            clickAt(find(QStringLiteral("faceKnownBtnId")), QPointF(40, 13));
        } else if (step == "arrow") {
            clickAt(find(QStringLiteral("faceKnownBtnId")), QPointF(90, 13));
            // The opening is waited for here because the row ends with the menu open and the
            // checks that follow read its state.
            QTRY_VERIFY(menu->property("opened").toBool());
        } else if (step.startsWith("menu:")) {
            // Cuts off the five characters of "menu:", so "menu:3" chooses entry 3.
            chooseKnown(step.mid(5).toInt());
        } else {
            // Whatever matched nothing above is read as "tab:N". A misspelt step ends up here too
            // and, having no number at position 4, goes to tab 0.
            this->tab(step.mid(4).toInt());
        }
    }
    // The order counts as well as the content, since two string lists are compared.
    QCOMPARE(shownFaces(), faces);
    QQuickItem *panel = find(QStringLiteral("faceInfoId"));
    QCOMPARE(panel->property("currentRadioButtonText").toString(), filter);
    QCOMPARE(menu->property("currentSelectIndex").toInt(), menuIndex);
    // The border marks the main filter alone.
    const QHash<QString, QString> buttons{ { "全部", "faceAllBtnId" }, { "已知", "faceKnownBtnId" }, { "未知", "faceUnknownBtnId" } };
    for (auto it = buttons.begin(); it != buttons.end(); ++it) {
        // The border is a grouped property of the QML item, so it is fetched as an object of its
        // own before its width can be read.
        QObject *border = find(it.value())->property("border").value<QObject *>();
        QCOMPARE(border->property("width").toDouble(), it.key() == filter ? 1.0 : 0.0);
    }
    // The items are the list's, in its order.
    for (const QString &id : faces)
        QTRY_VERIFY2(face(id), qPrintable(id));
    // The arrow row leaves the menu open, and it is closed here so that it does not outlast the
    // row.
    if (steps.contains("arrow"))
        QMetaObject::invokeMethod(menu, "close");
}

void TestPlayerFaces::faceItems_data()
{
    QTest::addColumn<bool>("productLib");
    QTest::addColumn<QString>("user");
    // The first number is the picture's x, the other two are free space between right and left
    // edges.
    QTest::addColumn<QList<int>>("gaps"); // picture from the left, label and appearances from their neighbours
    QTest::addColumn<bool>("entitled");

    QTest::newRow("production library, may edit") << true << "u1" << QList<int>{ 19, 10, 28 } << true;
    QTest::newRow("production library, may not edit") << true << "u2" << QList<int>{ 19, 10, 28 } << false;
    // The user is u1, who may edit in the first row, so it is the library that takes the right
    // away here. The spacing is wider too.
    QTest::newRow("asset library") << false << "u1" << QList<int>{ 30, 20, 38 } << false;
}

void TestPlayerFaces::faceItems()
{
    QFETCH(bool, productLib);
    QFETCH(QString, user);
    QFETCH(QList<int>, gaps);
    QFETCH(bool, entitled);

    start(kVideo, productLib, user);
    tab(2);
    click(find(QStringLiteral("faceAllBtnId")));

    // Names while read-only: 4 characters whole, 5 cut, none "未命名";
    // groups by their exact code.
    const QStringList names{ "李明", "王小丽丽", "欧阳中华...", "未命名", "张三" };
    const QStringList groups{ "重要", "敏感", "普通", "未知", "" };
    // Two groups have a colour of their own; 普通, 未知 and the empty label share the third.
    const QStringList colours{ "#005ad7", "#ff172a", "#68718c", "#68718c", "#68718c" };
    for (int i = 0; i < 5; ++i) {
        // The ids count from 1 and the lists from 0, so i = 2 checks f3 against 欧阳中华..., 普通 and
        // #68718c.
        QQuickItem *item = face(QStringLiteral("f%1").arg(i + 1));
        QTRY_VERIFY(item);
        QCOMPARE(text(inItem(item, QStringLiteral("faceNameId"))), names.at(i));
        QQuickItem *group = inItem(item, QStringLiteral("faceGroupId"));
        QCOMPARE(text(group), groups.at(i));
        QCOMPARE(group->property("color").value<QColor>().name(), colours.at(i));
        QCOMPARE(inItem(item, QStringLiteral("faceDeleteBtnId"))->isVisible(), entitled);
    }

    QQuickItem *f1 = face("f1");
    // f1 has two appearances, at frames 0 and 100. With 30 for each and 30 more for the item this
    // makes 90, the same sum faceDeletion uses.
    QCOMPARE(f1->height(), 90.0);
    QQuickItem *picture = inItem(f1, QStringLiteral("facePictureId"));
    QQuickItem *name = inItem(f1, QStringLiteral("faceNameId"));
    QQuickItem *group = inItem(f1, QStringLiteral("faceGroupId"));
    QQuickItem *column = inItem(f1, QStringLiteral("faceAppearancesId"));
    QCOMPARE(picture->x(), qreal(gaps.at(0)));
    // Measured from the right edge of the name to the left edge of the group, so the check holds
    // whatever width the name has.
    QCOMPARE(group->x() - (name->x() + name->width()), qreal(gaps.at(1)));
    QCOMPARE(column->x() - (group->x() + group->width()), qreal(gaps.at(2)));
    // Pictures load asynchronously, hence the wait for the status.
    QTRY_COMPARE(picture->property("status").toInt(), 1 /* Image.Ready */);
    // A picture that is not there: the stand-in.
    QQuickItem *missing = inItem(face("f4"), QStringLiteral("facePictureId"));
    // The source itself is replaced once loading has failed, so the check waits for the new
    // address and then looks for the logged error.
    QTRY_COMPARE(missing->property("source").toUrl().toString(), QStringLiteral("qrc:/images/face-icon.png"));
    QVERIFY(logContains(QStringLiteral("Icon onStatusChanged status Error")));

    // Hovering an appearance shows its delete icon to entitled users only
    // (the seek of a click is the playback suite's: frames are drawn there).
    QQuickItem *row = inItem(f1, QStringLiteral("faceAppearance100"));
    // Rows are named after the start frame of their appearance, 100 here. The time code below
    // shows that frame as four seconds, which is 25 frames a second.
    QVERIFY(row);
    QCOMPARE(text(row->childItems().value(0)), QStringLiteral("00:00:04:00-00:00:06:00"));
    // Hovering needs a real mouse move in window coordinates, so the point inside the row is
    // mapped to the scene first.
    QTest::mouseMove(w->window(), row->mapToScene(QPointF(40, 15)).toPoint());
    QTRY_COMPARE(inItem(row, QStringLiteral("faceAppearanceDeleteId"))->isVisible(), entitled);

    if (!entitled)
        return;
    // In edit mode the whole name, or nothing for none; the group box
    // shows the stored group, "未知" for a code of 3.
    click(inItem(face("f3"), QStringLiteral("faceReviseBtnId")));
    // The same name read 欧阳中华... before the edit. The field has to hold all five characters now,
    // or saving would store the shortened form.
    QCOMPARE(text(inItem(face("f3"), QStringLiteral("faceNameId"))), QStringLiteral("欧阳中华民"));
    click(inItem(face("f4"), QStringLiteral("faceReviseBtnId")));
    QCOMPARE(text(inItem(face("f4"), QStringLiteral("faceNameId"))), QString());
    click(inItem(face("f5"), QStringLiteral("faceReviseBtnId")));
    QQuickItem *box = inItem(face("f5"), QStringLiteral("faceGroupBoxId"));
    QVERIFY(box->isVisible());
    QCOMPARE(box->property("currentText").toString(), QStringLiteral("未知"));
    // The box takes the place of the label, so the two must not be visible together.
    QVERIFY(!inItem(face("f5"), QStringLiteral("faceGroupId"))->isVisible());
    // Editing reuses the two buttons under new captions: the delete button saves and the revise
    // button cancels. This is why faceSave clicks faceDeleteBtnId to save.
    QCOMPARE(text(inItem(face("f5"), QStringLiteral("faceDeleteBtnId"))), QStringLiteral("保存"));
    QCOMPARE(text(inItem(face("f5"), QStringLiteral("faceReviseBtnId"))), QStringLiteral("取消"));
}

void TestPlayerFaces::faceSave_data()
{
    QTest::addColumn<QStringList>("filter");    // steps before the edit, as in faceFilters
    QTest::addColumn<QString>("faceId");
    // Null and empty differ here: the test asks isNull(), so an empty but non-null string would
    // clear the name.
    QTest::addColumn<QString>("name");          // typed; null: left as it was
    QTest::addColumn<int>("group");             // entry chosen; -1: left as it was
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QJsonObject>("sent");      // members of the sent face entry; empty: nothing sent
    QTest::addColumn<QStringList>("faces");     // the list after
    QTest::addColumn<QStringList>("shown");     // name and group the item shows after
    QTest::addColumn<QString>("notice");

    // f4 has neither name nor group. It goes out with an empty name and group -1, and the 未命名 on
    // display must not be sent as a name.
    QTest::newRow("an unknown face saved unchanged")
        << QStringList{ "all" } << "f4" << QString() << -1 << false
        << QJsonObject{ { "faceName", "" }, { "groupType", -1 }, { "version", 1 } }
        << QStringList{ "f1", "f2", "f3", "f4", "f5" } << QStringList{ "未命名", "未知" } << "操作成功";
    // With group 0 the face no longer belongs under 未知, where it was the single entry. The list
    // ends up empty, and an empty "shown" skips the item checks.
    QTest::newRow("under 未知, saved as 重要: leaves the list")
        << QStringList{ "unknown" } << "f4" << QString() << 0 << false
        << QJsonObject{ { "faceName", "" }, { "groupType", 0 }, { "version", 1 } } << QStringList() << QStringList()
        << "操作成功";
    // The index of the chosen entry is also the group code sent: entry 1 is 敏感 and goes out as
    // groupType 1.
    QTest::newRow("under 全部, renamed and regrouped")
        << QStringList{ "all" } << "f3" << "欧阳" << 1 << false
        << QJsonObject{ { "faceName", "欧阳" }, { "groupType", 1 }, { "version", 1 } }
        << QStringList{ "f1", "f2", "f3", "f4", "f5" } << QStringList{ "欧阳", "敏感" } << "操作成功";
    // Entry 1 had narrowed the list to f1, but after the save f2 and f3 are back although the menu
    // still stands at 1.
    QTest::newRow("under 重要: every known face after")
        << QStringList{ "menu:1" } << "f1" << QString() << -1 << false
        << QJsonObject{ { "faceName", "李明" }, { "groupType", 0 }, { "version", 1 } }
        << QStringList{ "f1", "f2", "f3" } << QStringList{ "李明", "重要" } << "操作成功";
    // The new name and group do reach the server, so "sent" holds the edited values while "shown"
    // holds the old ones.
    QTest::newRow("refused: as before the edit")
        << QStringList() << "f1" << "李明明" << 2 << true
        << QJsonObject{ { "faceName", "李明明" }, { "groupType", 2 }, { "version", 1 } }
        << QStringList{ "f1", "f2", "f3" } << QStringList{ "李明", "重要" } << "操作失败";
}

void TestPlayerFaces::faceSave()
{
    QFETCH(QStringList, filter);
    QFETCH(QString, faceId);
    QFETCH(QString, name);
    QFETCH(int, group);
    QFETCH(bool, refused);
    QFETCH(QJsonObject, sent);
    QFETCH(QStringList, faces);
    QFETCH(QStringList, shown);
    QFETCH(QString, notice);

    start(kVideo);
    tab(2);
    for (const QString &step : filter) {
        if (step == "all")
            click(find(QStringLiteral("faceAllBtnId")));
        else if (step == "unknown")
            click(find(QStringLiteral("faceUnknownBtnId")));
        else
            chooseKnown(step.mid(5).toInt());
    }
    // Remembered before the edit, because the save rebuilds the list and the index is compared
    // with this value afterwards.
    const int menuIndex = w->object(QStringLiteral("faceKnownMenuId"))->property("currentSelectIndex").toInt();
    if (refused)
        QVERIFY(server->addFault({ { "path", kChange }, { "body", R"({"success":false})" } }));

    click(inItem(face(faceId), QStringLiteral("faceReviseBtnId")));
    if (!name.isNull()) {
        QQuickItem *field = inItem(face(faceId), QStringLiteral("faceNameId"));
        field->forceActiveFocus();
        // Selects the old name so that the typing replaces it; otherwise the new text would be
        // added to what the field already holds.
        QTest::keyClick(w->window(), Qt::Key_A, Qt::ControlModifier);
        typeText(name);
    }
    if (group >= 0)
        chooseGroup(faceId, group);
    // In edit mode this button saves, and this click sends the request.
    click(inItem(face(faceId), QStringLiteral("faceDeleteBtnId")));

    const QJsonArray record = server->requests(kChange);
    QCOMPARE(record.size(), 1);
    // The server records the body as a string, so it has to be parsed a second time.
    const QJsonObject body = QJsonDocument::fromJson(record.first().toObject().value("body").toString().toUtf8()).object();
    // Faces sit two levels deep: the outer datalist holds one entry per kind of data, and the
    // datalist inside that entry holds the faces.
    const QJsonObject entry = body.value("datalist").toArray().first().toObject().value("datalist").toArray().first().toObject();
    // Compares just the members named in the row; other members of the entry may differ without
    // failing the test.
    for (auto it = sent.begin(); it != sent.end(); ++it)
        QCOMPARE(entry.value(it.key()), it.value());
    QCOMPARE(entry.value("id").toString(), faceId);
    QCOMPARE(body.value("rootId").toString(), QStringLiteral("r-edit-root"));
    QCOMPARE(takeNotices(), QStringList{ notice });
    dismissNotice();
    QCOMPARE(shownFaces(), faces);
    // The known sub-filter is not applied again, but the menu keeps it.
    QCOMPARE(w->object(QStringLiteral("faceKnownMenuId"))->property("currentSelectIndex").toInt(), menuIndex);
    if (!shown.isEmpty()) {
        QQuickItem *item = face(faceId);
        QTRY_VERIFY(item);
        QCOMPARE(text(inItem(item, QStringLiteral("faceNameId"))), shown.at(0));
        QCOMPARE(text(inItem(item, QStringLiteral("faceGroupId"))), shown.at(1));
        // Both a successful and a refused save must end edit mode, so the field is read-only again
        // and the button offers 修订.
        QVERIFY(inItem(item, QStringLiteral("faceNameId"))->property("readOnly").toBool());
        QCOMPARE(text(inItem(item, QStringLiteral("faceReviseBtnId"))), QStringLiteral("修订"));
        // A new edit starts from the group shown.
        click(inItem(item, QStringLiteral("faceReviseBtnId")));
        QCOMPARE(inItem(item, QStringLiteral("faceGroupBoxId"))->property("currentText").toString(), shown.at(1));
    }
    // A refused edit leaves the old group in the window's list while "sent" has the new one, so
    // the comparison below would not hold and the test stops here.
    if (refused) {
        QCOMPARE(warningsBesidesMissingPictures().size(), 1);
        return;
    }
    // The server keeps it: the window's list matches.
    for (const QVariant &r : listOf(w->window()->property("faceInfoModelList"))) {
        // For f3 regrouped with entry 1, for example, the stored groupType must now be 1, not
        // merely the label in the item.
        const QVariantMap m = mapOf(r);
        if (m.value("id") == faceId)
            QCOMPARE(m.value("groupType").toInt(), sent.value("groupType").toInt());
    }
}

void TestPlayerFaces::faceDeletion_data()
{
    QTest::addColumn<QString>("faceId");
    QTest::addColumn<int>("startFrame"); // -1: the whole face
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("faces");     // the known faces after
    QTest::addColumn<QList<int>>("f1Frames");
    QTest::addColumn<QList<int>>("f2Frames");
    QTest::addColumn<QString>("notice");

    // f2 is gone afterwards, and its expected frames are empty because the frames helper answers
    // an empty list for a missing face.
    QTest::newRow("a whole face") << "f2" << -1 << true << false << QStringList{ "f1", "f3" } << QList<int>{ 0, 100 }
                                  << QList<int>() << "删除成功";
    // f1 and f2 both have an appearance at frame 100, so a deletion that went by the frame alone
    // would also empty f2.
    QTest::newRow("one of two appearances; the other face's at that frame stays")
        << "f1" << 100 << true << false << QStringList{ "f1", "f2", "f3" } << QList<int>{ 0 } << QList<int>{ 100 }
        << "删除成功";
    // Frame 200 is the one appearance of f3, and a face without appearances must not stay behind
    // as an empty item.
    QTest::newRow("the last appearance: the face goes")
        << "f3" << 200 << true << false << QStringList{ "f1", "f2" } << QList<int>{ 0, 100 } << QList<int>{ 100 }
        << "删除成功";
    QTest::newRow("refused: nothing changes") << "f1" << 100 << true << true << QStringList{ "f1", "f2", "f3" }
                                              << QList<int>{ 0, 100 } << QList<int>{ 100 } << "删除失败";
    // An empty notice means that none may appear, and the test also checks that no request was
    // sent.
    QTest::newRow("cancelled after the seek") << "f1" << 100 << false << false << QStringList{ "f1", "f2", "f3" }
                                              << QList<int>{ 0, 100 } << QList<int>{ 100 } << QString();
}

void TestPlayerFaces::faceDeletion()
{
    QFETCH(QString, faceId);
    QFETCH(int, startFrame);
    QFETCH(bool, confirmed);
    QFETCH(bool, refused);
    QFETCH(QStringList, faces);
    QFETCH(QList<int>, f1Frames);
    QFETCH(QList<int>, f2Frames);
    QFETCH(QString, notice);

    start(kVideo);
    tab(2);
    if (refused)
        QVERIFY(server->addFault({ { "path", kRemove }, { "body", R"({"success":false})" } }));
    QObject *dialog = w->object(QStringLiteral("myMessageDialog"));
    if (startFrame < 0) {
        // Outside edit mode the same button deletes the whole face.
        click(inItem(face(faceId), QStringLiteral("faceDeleteBtnId")));
    } else {
        // The icon shows on hover.
        QQuickItem *row = inItem(face(faceId), QStringLiteral("faceAppearance%1").arg(startFrame));
        QTest::mouseMove(w->window(), row->mapToScene(QPointF(40, 15)).toPoint());
        QQuickItem *icon = inItem(row, QStringLiteral("faceAppearanceDeleteId"));
        // The icon is hidden until the hover takes effect, so the click has to wait for it.
        QTRY_VERIFY(icon->isVisible());
        click(icon);
    }
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("message").toString(),
             startFrame < 0 ? QStringLiteral("确定删除该条人脸数据?") : QStringLiteral("确定删除该时码段?"));
    if (confirmed) {
        click(w->item(QStringLiteral("confirmBtnId")));
    } else {
        click(w->item(QStringLiteral("cancelBtnId")));
        QCOMPARE(server->requests(kRemove).size(), 0);
    }
    // Waits for the dialog to disappear so that it cannot cover the clicks that follow.
    QTRY_VERIFY(!dialog->property("visible").toBool());

    if (confirmed) {
        const QJsonArray record = server->requests(kRemove);
        QCOMPARE(record.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(record.first().toObject().value("body").toString().toUtf8()).object();
        // The digit in the id picks the name and the person: f3 gives index 2 and "p3". The full
        // stored name is expected, not the shortened one on display. The list covers f1 to f3, so
        // a row for f4 would need a longer one.
        QJsonObject entry{ { "id", faceId }, { "faceName", QStringList{ "李明", "王小丽丽", "欧阳中华民" }.at(faceId.mid(1).toInt() - 1) },
                           { "faceId", "p" + faceId.mid(1) } };
        // The index is what limits the request to one appearance; for a whole face the member is
        // absent.
        if (startFrame >= 0)
            entry.insert("index", startFrame);
        // Unlike in faceSave the whole body is compared here, with the ids of tenant, resource and
        // user around the face entry.
        QCOMPARE(compact(body), compact({ { "datalist", one(QJsonObject{ { "type", "ResourceInfoFace" }, { "datalist", one(entry) } }) },
                                          { "tenantId", "t1" }, { "rootId", "r-edit-root" }, { "resourceId", kVideo },
                                          { "operatorId", "u1" }, { "userName", "zhangwei" } }));
    }
    QCOMPARE(takeNotices(), notice.isEmpty() ? QStringList() : QStringList{ notice });
    if (!notice.isEmpty())
        dismissNotice();
    QCOMPARE(shownFaces(), faces);
    // Reads the start frames from the item on display, not from the window's list.
    const auto frames = [this](const QString &id) {
        QList<int> out;
        QQuickItem *item = face(id);
        if (!item)
            return out;
        for (const QVariant &d : listOf(item->property("details")))
            out << mapOf(d).value("startFrame").toInt();
        return out;
    };
    QTRY_COMPARE(frames("f1"), f1Frames);
    QCOMPARE(frames("f2"), f2Frames);
    if (!f1Frames.isEmpty())
        QCOMPARE(face("f1")->height(), 30.0 * f1Frames.size() + 30);
    // The window's list holds the same: a new showing does not bring an
    // appearance back.
    tab(0);
    // Coming back to the tab shows the faces anew, which would reveal a deletion made in the
    // displayed item alone.
    tab(2);
    QTRY_COMPARE(frames("f1"), f1Frames);
    QCOMPARE(shownFaces(), faces);
    if (refused)
        QCOMPARE(warningsBesidesMissingPictures().size(), 1);
}

// Supplies main() with an application object. The moc file has to be included after it because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestPlayerFaces)
#include "tst_playerfaces.moc"
