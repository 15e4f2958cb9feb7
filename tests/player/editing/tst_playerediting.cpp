// Editing in the real player window with a real ResModel under the
// offscreen platform, against the fake resource server over HTTP: its
// request record and the state it keeps (the r-edit-* resources of
// tests/fixtures/player/resources.json). The edit button, the step that
// sends the pending changes when edit mode is left, the basic panels and
// their description save, the face panel's filters, corrections and
// deletions, and clicks made while a request waits.
#include "fakeserverprocess.h"
#include "loadrecord.h"
#include "localprobes.h"
#include "playersettings.h"
#include "playerwindow.h"
#include "serverwait.h"

#include <QGuiApplication>
#include <QJSValue>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

using namespace PlayerTest;

namespace {

const QString kChange = QStringLiteral("/resourcemanagerservice/api/resource/intelcatalogdata/updateIntelMetadataBatch");
const QString kRemove = QStringLiteral("/resourcemanagerservice/api/resource/intelcatalogdata/remove");
const QString kMetadataValue = QStringLiteral("/resourcemanagerservice/api/metadata/value");
const QString kVideo = QStringLiteral("r-edit-video");

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonArray one(const QJsonValue &value)
{
    QJsonArray array;
    array.append(value);
    return array;
}

// The bodies the window's step sends, as the server receives them.
QJsonObject voiceRemoval(const QJsonArray &ids, const QString &resource = kVideo)
{
    return { { "datalist", one(QJsonObject{ { "type", "ResourceInfoVoice" }, { "datalist", ids } }) },
             { "tenantId", "t1" }, { "rootId", "" }, { "resourceId", resource }, { "operatorId", "u1" },
             { "userName", "zhangwei" } };
}

QJsonObject ocrRemoval(const QJsonArray &details)
{
    return { { "datalist", one(QJsonObject{ { "datalist", details }, { "type", "ResourceInfoOcr" } }) },
             { "resourceId", kVideo }, { "operatorId", "u1" } };
}

QJsonObject correction(const QString &type, const QJsonArray &entries, const QString &resource = kVideo)
{
    return { { "datalist", one(QJsonObject{ { "type", type }, { "datalist", entries } }) }, { "resourceId", resource },
             { "operatorId", "u1" } };
}

QJsonObject withPath(QJsonObject fault, const QString &path)
{
    fault.insert("path", path);
    return fault;
}

QJsonObject requestOf(const QString &method, const QString &path, const QJsonObject &body)
{
    return { { "method", method }, { "path", path }, { "body", compact(body) } };
}

QVariantList listOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant().toList();
    return value.toList();
}

QVariantMap mapOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant().toMap();
    return value.toMap();
}

} // namespace

class TestPlayerEditing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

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
    void faceFilters_data();
    void faceFilters();
    void faceItems_data();
    void faceItems();
    void faceSave_data();
    void faceSave();
    void faceDeletion_data();
    void faceDeletion();

private:
    // The real load sequence for one resource, as a second start runs it.
    void start(const QString &resource, bool productLib = true, const QString &user = QStringLiteral("u1"));
    QQuickItem *find(const QString &name) const { return w->visualItem(name); }
    QQuickItem *inItem(QQuickItem *root, const QString &name) const { return root ? w->visualItem(name, root) : nullptr; }
    QQuickItem *face(const QString &id) const { return find(QStringLiteral("faceItem:") + id); }
    void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton);
    void clickAt(QQuickItem *item, QPointF local);
    void tab(int index);
    void toggleEditMode() { click(find(QStringLiteral("editBtnId"))); }
    // Types into the item that has the focus, one key per character.
    void typeText(const QString &typed)
    {
        for (const QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, w->window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    bool inEditMode() const { return w->window()->property("inEditMode").toBool(); }
    QVariant invoke(const char *function, const QVariantList &args);
    // Opens the confirmation as a panel does and presses "确定".
    void confirmDeletion(const QString &id, const QJsonObject &data);
    QObject *menuOf(QQuickItem *box) const;
    QQuickItem *menuEntry(QObject *menu, int index) const;
    void chooseGroup(const QString &faceId, int entry);
    void chooseKnown(int entry);
    // The notices shown since the last call, in order.
    QStringList takeNotices();
    void dismissNotice();
    // The change requests of the record, in order: method, path, body.
    QJsonArray changes();
    QStringList shownFaces() const;
    QString text(QQuickItem *item) const { return item ? item->property("text").toString() : QStringLiteral("<none>"); }
    // Warnings, less the lines of face pictures that are not there (the
    // fixture's f4 has none, on purpose).
    QStringList warningsBesidesMissingPictures();

    QScopedPointer<FakeServerProcess> server;
    QScopedPointer<PlayerWindow> w;
    quint16 playerPort = 0;
    int noticeMark = 0;
};

// One window for the whole suite, as the player keeps one for every
// resource it is given: each test begins with a new load, after the window
// has been brought out of edit mode with nothing pending and no pop-up open.
void TestPlayerEditing::initTestCase()
{
    QString error;
    QVERIFY2(startSuiteServer(server, QStringLiteral(VISTREL_FIXTURE_DIR "/resources.json"), &error), qPrintable(error));
    // The suite's player port, moved before the first test.
    playerPort = quint16(qEnvironmentVariableIntValue("VISTREL_TEST_PLAYER_UDP_PORT"));
    QVERIFY(playerPort);

    w.reset(new PlayerWindow);
    // Tall enough for the whole face list of the fixture.
    QVERIFY2(w->open(QPoint(900, 0), 880), qPrintable(w->error()));
    // Until the first resource the edit button hides.
    QVERIFY(!find(QStringLiteral("editBtnId"))->isVisible());
}

void TestPlayerEditing::init()
{
    QVERIFY(server->clearFaults());
    QQuickWindow *window = w->window();
    // Out of edit mode without keeping edit mode on or reloading, as when
    // the window moves on to another resource.
    window->setProperty("takingNewResource", true);
    window->setProperty("inEditMode", false);
    window->setProperty("takingNewResource", false);
    for (const char *list : { "shouldRemovedVoiceIdList", "shouldRemovedOcrIdList", "shouldEditVoiceList", "shouldEditOcrList" })
        window->setProperty(list, QVariant(QVariantList()));
    for (const char *popup : { "alertId", "myMessageDialog", "faceKnownMenuId" })
        QMetaObject::invokeMethod(w->object(QLatin1String(popup)), "close");

    launcher::resetSettings();
    launcher::theme = QByteArray(QTest::currentTestFunction()) == "editButtonTheme" ? 1 : 0;
    QVERIFY(server->reset());
    clearLog();
    takeWarnings();
    noticeMark = 0;
}

void TestPlayerEditing::cleanup()
{
    QCOMPARE(warningsBesidesMissingPictures(), QStringList());
}

void TestPlayerEditing::cleanupTestCase()
{
    w.reset();
}

QStringList TestPlayerEditing::warningsBesidesMissingPictures()
{
    QStringList kept;
    for (const QString &warning : takeWarnings()) {
        if (!warning.contains(QLatin1String("no-such-face.jpg")))
            kept << warning;
    }
    return kept;
}

void TestPlayerEditing::start(const QString &resource, bool productLib, const QString &user)
{
    const QString base = QString::fromLatin1(QUrl::toPercentEncoding(server->baseUrl()));
    w->model()->messageReceived(QStringLiteral("url=%1&tenantId=t1&userId=%2&userName=zhangwei&resourceId=%3"
                                               "&isProductLib=%4&theme=%5")
                                    .arg(base, user, resource, productLib ? QStringLiteral("1") : QStringLiteral("0"),
                                         QString::number(launcher::theme)));
    const QVariantMap info = mapOf(w->window()->property("mResInfo"));
    QCOMPARE(info.value("id").toString(), resource);
}

void TestPlayerEditing::click(QQuickItem *item, Qt::MouseButton button)
{
    QVERIFY(item);
    QVERIFY2(item->isVisible(), qPrintable(item->objectName()));
    QTest::mouseClick(w->window(), button, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

void TestPlayerEditing::clickAt(QQuickItem *item, QPointF local)
{
    QVERIFY(item);
    QTest::mouseClick(w->window(), Qt::LeftButton, {}, item->mapToScene(local).toPoint());
}

void TestPlayerEditing::tab(int index)
{
    static const char *const tabs[] = { "tabBtnInfoId", "tabBtnVoiceId", "tabBtnFaceId", "tabBtnOcrId" };
    click(find(QLatin1String(tabs[index])));
    QCOMPARE(find(QStringLiteral("tabBarId"))->property("currentIndex").toInt(), index);
}

QVariant TestPlayerEditing::invoke(const char *function, const QVariantList &args)
{
    QVariant result;
    QVariantList a = args;
    while (a.size() < 5)
        a << QVariant();
    QGenericArgument g[5];
    for (int i = 0; i < 5; ++i)
        g[i] = i < args.size() ? Q_ARG(QVariant, a[i]) : QGenericArgument();
    if (!QMetaObject::invokeMethod(w->window(), function, Q_RETURN_ARG(QVariant, result), g[0], g[1], g[2], g[3], g[4]))
        qWarning() << "window function not called:" << function;
    return result;
}

void TestPlayerEditing::confirmDeletion(const QString &id, const QJsonObject &data)
{
    invoke(id.startsWith(QLatin1String("删除语音")) || id.startsWith(QLatin1String("删除OCR")) ? "confirmDeletVoice"
                                                                                             : "confirmDelTimeCode",
           { id, QVariant(data), QStringLiteral("确认删除"), QStringLiteral("确定删除?") });
    QObject *dialog = w->object(QStringLiteral("myMessageDialog"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    click(w->item(QStringLiteral("confirmBtnId")));
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

QObject *TestPlayerEditing::menuOf(QQuickItem *box) const
{
    return box ? box->findChild<QObject *>(QStringLiteral("comboPopMenuId")) : nullptr;
}

QQuickItem *TestPlayerEditing::menuEntry(QObject *menu, int index) const
{
    QQuickItem *entry = nullptr;
    if (menu)
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, index));
    return entry;
}

void TestPlayerEditing::chooseGroup(const QString &faceId, int entry)
{
    QQuickItem *box = inItem(face(faceId), QStringLiteral("faceGroupBoxId"));
    click(box);
    QObject *menu = menuOf(box);
    QTRY_VERIFY(menu && menu->property("opened").toBool());
    click(menuEntry(menu, entry));
    QTRY_VERIFY(!menu->property("visible").toBool());
}

void TestPlayerEditing::chooseKnown(int entry)
{
    // The arrow zone of the "已知" button opens the menu.
    clickAt(find(QStringLiteral("faceKnownBtnId")), QPointF(90, 13));
    QObject *menu = w->object(QStringLiteral("faceKnownMenuId"));
    QTRY_VERIFY(menu->property("opened").toBool());
    click(menuEntry(menu, entry));
    QTRY_VERIFY(!menu->property("visible").toBool());
}

QStringList TestPlayerEditing::takeNotices()
{
    const QStringList lines = log();
    QStringList notices;
    for (int i = noticeMark; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(QLatin1String("alert: ")))
            notices << lines.at(i).mid(7);
    }
    noticeMark = int(lines.size());
    return notices;
}

void TestPlayerEditing::dismissNotice()
{
    QObject *alert = w->object(QStringLiteral("alertId"));
    QMetaObject::invokeMethod(alert, "dissmiss");
    QTRY_VERIFY(!alert->property("visible").toBool());
}

QJsonArray TestPlayerEditing::changes()
{
    QJsonArray out;
    for (const QJsonValue &r : server->requests()) {
        const QJsonObject request = r.toObject();
        const QString path = request.value("path").toString();
        if (path != kChange && path != kRemove && path != kMetadataValue)
            continue;
        const QJsonObject body = QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object();
        out.append(requestOf(request.value("method").toString(), path, body));
    }
    return out;
}

QStringList TestPlayerEditing::shownFaces() const
{
    QStringList ids;
    for (const QVariant &record : listOf(find(QStringLiteral("faceInfoId"))->property("faceInfoList")))
        ids << mapOf(record).value("id").toString();
    return ids;
}

// --- the edit button -------------------------------------------------------------------

void TestPlayerEditing::editButton_data()
{
    QTest::addColumn<bool>("productLib");
    QTest::addColumn<QString>("user"); // u1 may edit the video, u2 may only view it
    QTest::addColumn<bool>("rightGiven"); // setUserCanEdit(true) after the load
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("shown");

    QTest::newRow("production, may edit, info") << true << "u1" << false << 0 << true;
    QTest::newRow("production, may edit, voice") << true << "u1" << false << 1 << true;
    QTest::newRow("production, may edit, face") << true << "u1" << false << 2 << false;
    QTest::newRow("production, may edit, on-screen text") << true << "u1" << false << 3 << true;
    QTest::newRow("production, may not edit, info") << true << "u2" << false << 0 << false;
    QTest::newRow("production, may not edit, voice") << true << "u2" << false << 1 << false;
    QTest::newRow("asset library, info") << false << "u1" << false << 0 << false;
    QTest::newRow("asset library with the right, voice") << false << "u1" << true << 1 << false;
}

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
    this->tab(tab);
    QCOMPARE(button->isVisible(), shown);
    if (!shown)
        return;
    // 18 from the right edge, 18 below the control bar.
    QQuickItem *bar = find(QStringLiteral("bar"));
    QCOMPARE(button->mapToScene(QPointF(button->width(), 0)).x(), 458.0 - 18);
    QCOMPARE(button->mapToScene(QPointF(0, 0)).y(), bar->mapToScene(QPointF(0, bar->height())).y() + 18);
}

void TestPlayerEditing::editButtonTheme()
{
    QQuickItem *button = find(QStringLiteral("editBtnId"));
    start(kVideo);
    QCOMPARE(w->config()->property("currentTheme").toInt(), 1);
    tab(1);
    QCOMPARE(button->property("iconType").toString(), QStringLiteral("icon_edit_btn"));
    toggleEditMode();
    QVERIFY(inEditMode());
    QCOMPARE(button->property("iconType").toString(), QStringLiteral("edit_confirm_back"));
    QTRY_COMPARE(button->property("status").toInt(), 1 /* Image.Ready */);

    QUdpSocket sender;
    sender.writeDatagram("currentThemeChange:0", QHostAddress::LocalHost, playerPort);
    QTRY_COMPARE(button->property("iconType").toString(), QStringLiteral("edit_confirm"));
    toggleEditMode();
    QVERIFY(!inEditMode());
    QCOMPARE(button->property("iconType").toString(), QStringLiteral("icon_edit_btn"));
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

    const QJsonObject removeV1{ { "do", "removeVoice" }, { "id", "v1" }, { "index", 0 } };
    const QJsonObject removeO1{ { "do", "removeOcr" }, { "itemIndex", 0 }, { "id", "o1" }, { "index", 1 } };
    const auto editVoice = [](const QString &text) {
        return QJsonObject{ { "do", "editVoice" }, { "id", "v1" }, { "inPoint", 0 }, { "outPoint", 2000 }, { "text", text } };
    };
    const auto editOcr = [](int index, const QString &text) {
        return QJsonObject{ { "do", "editOcr" }, { "id", "o1" }, { "inPoint", 0 }, { "outPoint", 3000 },
                            { "index", index }, { "text", text } };
    };
    const auto voiceEntry = [](const QString &text) {
        return QJsonObject{ { "id", "v1" }, { "inPointChange", 0 }, { "outPointChange", 2000 }, { "contentChange", text } };
    };
    const auto ocrEntry = [](int index, const QString &text) {
        return QJsonObject{ { "id", "o1" }, { "inPointChange", 0 }, { "outPointChange", 3000 }, { "index", index },
                            { "contentChange", text } };
    };
    const QJsonObject refuseOnce{ { "body", R"({"success":false,"message":"refused"})" }, { "count", 1 } };

    QTest::newRow("a speech and an on-screen-text removal")
        << QJsonArray{ removeV1, removeO1 } << QJsonArray()
        << QJsonArray{ requestOf("POST", kRemove, voiceRemoval(one(QJsonObject{ { "id", "v1" } }))),
                       requestOf("POST", kRemove, ocrRemoval(one(QJsonObject{ { "itemIndex", 0 }, { "id", "o1" }, { "index", 1 } }))) }
        << QStringList() << 0 << 1 << 0;
    QTest::newRow("nothing pending") << QJsonArray() << QJsonArray() << QJsonArray() << QStringList() << 0 << 0 << 0;
    QTest::newRow("corrections, the first refused")
        << QJsonArray{ editVoice("各位观众晚上好"), editOcr(0, "晚间新闻") }
        << QJsonArray{ withPath(refuseOnce, kChange) }
        << QJsonArray{ requestOf("PUT", kChange, correction("ResourceInfoVoice", one(voiceEntry("各位观众晚上好")))),
                       requestOf("PUT", kChange, correction("ResourceInfoOcr", one(ocrEntry(0, "晚间新闻")))) }
        << QStringList{ "保存失败" } << 0 << 1 << 0;
    QTest::newRow("a text changed twice; two details of one item")
        << QJsonArray{ editVoice("一"), editOcr(0, "甲"), editOcr(1, "乙"), editVoice("二"), editOcr(0, "丙") }
        << QJsonArray()
        << QJsonArray{ requestOf("PUT", kChange, correction("ResourceInfoVoice", one(voiceEntry("二")))),
                       requestOf("PUT", kChange, correction("ResourceInfoOcr", QJsonArray{ ocrEntry(1, "乙"), ocrEntry(0, "丙") })) }
        << QStringList{ "保存成功" } << 1 << 1 << 0;
    QTest::newRow("a removal refused, a correction saved")
        << QJsonArray{ removeV1, editVoice("二") }
        << QJsonArray{ withPath(refuseOnce, kRemove) }
        << QJsonArray{ requestOf("POST", kRemove, voiceRemoval(one(QJsonObject{ { "id", "v1" } }))),
                       requestOf("PUT", kChange, correction("ResourceInfoVoice", one(voiceEntry("二")))) }
        << QStringList{ "删除失败" } << 1 << 0 << 1;
}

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
            confirmDeletion(QStringLiteral("删除语音数据"),
                            { { "itemData", QJsonObject{ { "id", a.value("id") }, { "content", "…" } } }, { "index", a.value("index") } });
        } else if (kind == "removeOcr") {
            confirmDeletion(QStringLiteral("删除OCR数据"), { { "itemIndex", a.value("itemIndex") }, { "id", a.value("id") },
                                                           { "index", a.value("index") } });
        } else if (kind == "editVoice") {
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
    QCOMPARE(voiceRemoved.size(), voiceRemovals);
    if (!voiceRemoved.isEmpty())
        QCOMPARE(voiceRemoved.first().first().toInt(), 0);
    for (const QJsonValue &fault : faults)
        QVERIFY(server->addFault(fault.toObject()));
    const int metadataLoads = int(server->requests(kMetadataPrefix + kVideo + "/u1").size());

    toggleEditMode();
    QVERIFY(!inEditMode());
    QCOMPARE(changes(), expected);
    QCOMPARE(takeNotices(), notices);
    QCOMPARE(voiceUpdated.size(), voiceUpdates);
    QCOMPARE(ocrUpdated.size(), ocrUpdates);
    // Besides the window's own reloads, the on-screen-text panel loads its
    // page again after each updateOcrItem.
    QCOMPARE(int(server->requests(kMetadataPrefix + kVideo + "/u1").size()) - metadataLoads, reloads + ocrUpdates);
    for (const char *list : { "shouldRemovedVoiceIdList", "shouldRemovedOcrIdList", "shouldEditVoiceList", "shouldEditOcrList" })
        QVERIFY2(listOf(w->window()->property(list)).isEmpty(), list);
    if (!ocrRemoved.isEmpty())
        QCOMPARE(mapOf(ocrRemoved.first().first()).value("id").toString(), QStringLiteral("o1"));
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
    confirmDeletion(QStringLiteral("删除语音数据"), { { "itemData", QJsonObject{ { "id", "u1" } } }, { "index", 0 } });
    toggleEditMode();
    QVERIFY(inEditMode());
    QCOMPARE(takeNotices(), QStringList{ "请输入素材名称" });
    QCOMPARE(changes(), QJsonArray());
    QCOMPARE(listOf(w->window()->property("shouldRemovedVoiceIdList")).size(), 1);
    dismissNotice();

    // Left on another tab, where no description is checked.
    tab(1);
    toggleEditMode();
    QVERIFY(!inEditMode());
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

void TestPlayerEditing::newResourceSendsChangesFirst()
{
    QFETCH(QString, next);
    QFETCH(QStringList, order);
    start(kVideo);
    toggleEditMode();
    confirmDeletion(QStringLiteral("删除语音数据"), { { "itemData", QJsonObject{ { "id", "v2" } } }, { "index", 1 } });
    invoke("putEditVoiceItem", { QVariant(QJsonObject{ { "id", "v1" }, { "inPoint", 0 }, { "outPoint", 2000 } }),
                                 QStringLiteral("各位观众晚上好") });
    const QJsonArray earlier = server->requests();
    const int before = earlier.isEmpty() ? 0 : earlier.last().toObject().value("seq").toInt();

    start(next);
    QVERIFY(!inEditMode());
    QStringList seen;
    for (const QJsonValue &r : server->requests()) {
        if (r.toObject().value("seq").toInt() > before && !r.toObject().value("path").toString().startsWith("/files/"))
            seen << r.toObject().value("method").toString() + ' ' + r.toObject().value("path").toString();
    }
    QCOMPARE(seen, order);
    const QJsonArray sent = changes();
    QCOMPARE(QJsonDocument::fromJson(sent.at(0).toObject().value("body").toString().toUtf8())
                 .object().value("resourceDynamicDataList").toArray().first().toObject().value("resourceIdList"),
             QJsonValue(QJsonArray{ kVideo }));
    QCOMPARE(sent.at(1).toObject(), requestOf("POST", kRemove, voiceRemoval(one(QJsonObject{ { "id", "v2" } }))));
    QCOMPARE(sent.at(2).toObject().value("body").toString(),
             compact(correction("ResourceInfoVoice", one(QJsonObject{ { "id", "v1" }, { "inPointChange", 0 },
                                                                      { "outPointChange", 2000 },
                                                                      { "contentChange", "各位观众晚上好" } }))));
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

void TestPlayerEditing::clicksDuringWait()
{
    QFETCH(QString, control);
    QFETCH(QString, path);
    start(kVideo);
    QVERIFY(server->addFault({ { "path", path }, { "delayMs", 3000 }, { "count", 1 } }));

    std::function<void()> work;
    std::function<void()> again;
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
        invoke("confirmDelTimeCode", { QStringLiteral("删除人脸数据"),
                                       QVariantMap{ { "itemData", mapOf(face("f3")->property("itemData")) } },
                                       QStringLiteral("确认删除"),
                                       QStringLiteral("确定删除该条人脸数据?") });
        QTRY_VERIFY(w->object(QStringLiteral("myMessageDialog"))->property("opened").toBool());
        work = [this] { click(w->item(QStringLiteral("confirmBtnId"))); };
        again = work;
    } else {
        tab(2);
        click(inItem(face("f1"), QStringLiteral("faceReviseBtnId")));
        work = [this] { click(inItem(face("f1"), QStringLiteral("faceDeleteBtnId"))); };
        again = work;
    }
    QVERIFY(whenServerSees(*server, path, again, work));
    QCOMPARE(server->requests(path).size(), 1);
    QVERIFY(logContains(QStringLiteral("click ignored")) || control == "save");
    if (control == "edit") {
        QVERIFY(!inEditMode());
        QCOMPARE(server->requests(kChange).size(), 1);
    }
    if (control == "confirm")
        QCOMPARE(shownFaces(), (QStringList{ "f1", "f2" }));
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

    const QString title23 = QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三");
    QCOMPARE(title23.size(), 23);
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
    QTest::newRow("hdFlag 2, a title of 23") << kVideo << QJsonObject{ { "hdFlag", 2 }, { "metadata", titled(title23) } }
                                             << "basicInfoId" << QStringList{ "画质:=4K", "文件格式:=" } << title23;
    QTest::newRow("hdFlag 7, a title of 24")
        << kVideo << QJsonObject{ { "hdFlag", 7 }, { "metadata", titled(title23 + "四") }, { "usedSpace", 0 } }
        << "basicInfoId" << QStringList{ "画质:=标清", "资源大小:=0k" } << title23 + "...";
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
    for (const QString &pair : values) {
        const QString label = pair.section('=', 0, 0);
        QCOMPARE(text(inItem(shown, "basicValue:" + label)), pair.section('=', 1));
    }
    QCOMPARE(text(inItem(shown, QStringLiteral("basicTitleId"))), title);
    // Values are read-only; so is the description outside edit mode.
    QVERIFY(inItem(shown, QStringLiteral("basicTitleId"))->property("readOnly").toBool());
    QVERIFY(inItem(shown, QStringLiteral("basicDescriptionId"))->property("readOnly").toBool());
}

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
    QTest::newRow("no title: not sent, edit mode again")
        << "r-edit-untitled" << 0 << "晚间的描述" << QJsonObject() << QString() << QStringList{ "请输入素材名称" } << true
        << false;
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
    const QString panelName = QStringList{ "basicInfoId", "basicAudioInfoId", "", "basicInfoImageId" }.at(
        mapOf(w->window()->property("mResInfo")).value("type").toInt());
    QQuickItem *panel = find(panelName);
    QQuickItem *area = inItem(panel, QStringLiteral("basicDescriptionId"));
    QQuickItem *titleField = inItem(panel, QStringLiteral("basicTitleId"));
    const QString oldTitle = text(titleField);
    const QString oldText = text(area);
    toggleEditMode();
    QVERIFY(!area->property("readOnly").toBool());
    if (!typed.isNull()) {
        // Typed as a user types, replacing the text.
        area->forceActiveFocus();
        QTest::keyClick(w->window(), Qt::Key_A, Qt::ControlModifier);
        typeText(typed);
        QCOMPARE(text(area), typed);
    }
    if (tab)
        this->tab(tab);
    // Another title on the server: only a reload shows it.
    QJsonObject details = server->state().value("resourceDetails").toObject();
    QJsonObject tenant = details.value("t1").toObject();
    QJsonObject detail = tenant.value(resource).toObject();
    QJsonArray metadata = detail.value("metadata").toArray();
    metadata.append(QJsonObject{ { "attributeId", "正题名" }, { "value", "服务器的新题名" } });
    for (int i = int(metadata.size()) - 2; i >= 0; --i) {
        if (metadata.at(i).toObject().value("attributeId") == "正题名")
            metadata.removeAt(i);
    }
    detail.insert("metadata", metadata);
    tenant.insert(resource, detail);
    details.insert("t1", tenant);
    QVERIFY(server->setState({ { "resourceDetails", details } }));
    if (!fault.isEmpty())
        QVERIFY(server->addFault(fault));
    const int detailLoads = int(server->requests(kDetail).size());

    toggleEditMode();
    QCOMPARE(inEditMode(), editModeAfter);
    QCOMPARE(area->property("readOnly").toBool(), !editModeAfter);
    QCOMPARE(takeNotices(), notices);
    const QJsonArray sent = server->requests(kMetadataValue);
    if (saved.isNull()) {
        QCOMPARE(sent.size(), 0);
    } else {
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(sent.first().toObject().value("body").toString().toUtf8()).object();
        const QJsonObject entry = body.value("resourceDynamicDataList").toArray().first().toObject();
        QCOMPARE(entry.value("resourceIdList").toArray(), QJsonArray{ resource });
        QCOMPARE(entry.value("dynamicData").toObject(), (QJsonObject{ { "描述", saved } }));
    }
    QCOMPARE(int(server->requests(kDetail).size()) - detailLoads, reloaded ? 1 : 0);
    QCOMPARE(text(titleField), reloaded ? QStringLiteral("服务器的新题名") : oldTitle);
    // The area shows what was typed: after a reload it is the server's.
    QCOMPARE(text(area), typed.isNull() ? oldText : typed);
    if (!fault.isEmpty()) {
        QVERIFY(logContains(QStringLiteral("updateMetaData fail")));
        QCOMPARE(warningsBesidesMissingPictures().size(), 1);
    }
    if (editModeAfter)
        return;
    // A new detail shows the server's description, whatever was typed.
    dismissNotice();
    start(resource);
    QCOMPARE(text(area), saved.isNull() || !fault.isEmpty() ? oldText : saved);
}

// --- the face panel -----------------------------------------------------------------------

void TestPlayerEditing::faceFilters_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("faces");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("menuIndex");

    QTest::newRow("shown: known") << QStringList() << QStringList{ "f1", "f2", "f3" } << "已知" << 0;
    QTest::newRow("全部") << QStringList{ "all" } << QStringList{ "f1", "f2", "f3", "f4", "f5" } << "全部" << 0;
    QTest::newRow("未知") << QStringList{ "unknown" } << QStringList{ "f4" } << "未知" << 0;
    QTest::newRow("known: 重要") << QStringList{ "menu:1" } << QStringList{ "f1" } << "已知" << 1;
    QTest::newRow("known: 敏感") << QStringList{ "menu:2" } << QStringList{ "f2" } << "已知" << 2;
    QTest::newRow("known: 普通") << QStringList{ "all", "menu:3" } << QStringList{ "f3" } << "已知" << 3;
    QTest::newRow("from 未知, the current entry 全部") << QStringList{ "unknown", "menu:0" }
                                                    << QStringList{ "f1", "f2", "f3" } << "已知" << 0;
    QTest::newRow("a click beside the arrow selects known")
        << QStringList{ "menu:2", "known" } << QStringList{ "f1", "f2", "f3" } << "已知" << 0;
    QTest::newRow("the arrow zone only opens the menu")
        << QStringList{ "all", "arrow" } << QStringList{ "f1", "f2", "f3", "f4", "f5" } << "全部" << 0;
    QTest::newRow("back to the tab: known again") << QStringList{ "menu:3", "tab:0", "tab:2" }
                                                  << QStringList{ "f1", "f2", "f3" } << "已知" << 0;
}

void TestPlayerEditing::faceFilters()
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
            clickAt(find(QStringLiteral("faceKnownBtnId")), QPointF(40, 13));
        } else if (step == "arrow") {
            clickAt(find(QStringLiteral("faceKnownBtnId")), QPointF(90, 13));
            QTRY_VERIFY(menu->property("opened").toBool());
        } else if (step.startsWith("menu:")) {
            chooseKnown(step.mid(5).toInt());
        } else {
            this->tab(step.mid(4).toInt());
        }
    }
    QCOMPARE(shownFaces(), faces);
    QQuickItem *panel = find(QStringLiteral("faceInfoId"));
    QCOMPARE(panel->property("currentRadioButtonText").toString(), filter);
    QCOMPARE(menu->property("currentSelectIndex").toInt(), menuIndex);
    // The border marks the main filter alone.
    const QHash<QString, QString> buttons{ { "全部", "faceAllBtnId" }, { "已知", "faceKnownBtnId" }, { "未知", "faceUnknownBtnId" } };
    for (auto it = buttons.begin(); it != buttons.end(); ++it) {
        QObject *border = find(it.value())->property("border").value<QObject *>();
        QCOMPARE(border->property("width").toDouble(), it.key() == filter ? 1.0 : 0.0);
    }
    // The items are the list's, in its order.
    for (const QString &id : faces)
        QTRY_VERIFY2(face(id), qPrintable(id));
    if (steps.contains("arrow"))
        QMetaObject::invokeMethod(menu, "close");
}

void TestPlayerEditing::faceItems_data()
{
    QTest::addColumn<bool>("productLib");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QList<int>>("gaps"); // picture from the left, label and appearances from their neighbours
    QTest::addColumn<bool>("entitled");

    QTest::newRow("production library, may edit") << true << "u1" << QList<int>{ 19, 10, 28 } << true;
    QTest::newRow("production library, may not edit") << true << "u2" << QList<int>{ 19, 10, 28 } << false;
    QTest::newRow("asset library") << false << "u1" << QList<int>{ 30, 20, 38 } << false;
}

void TestPlayerEditing::faceItems()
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
    const QStringList colours{ "#005ad7", "#ff172a", "#68718c", "#68718c", "#68718c" };
    for (int i = 0; i < 5; ++i) {
        QQuickItem *item = face(QStringLiteral("f%1").arg(i + 1));
        QTRY_VERIFY(item);
        QCOMPARE(text(inItem(item, QStringLiteral("faceNameId"))), names.at(i));
        QQuickItem *group = inItem(item, QStringLiteral("faceGroupId"));
        QCOMPARE(text(group), groups.at(i));
        QCOMPARE(group->property("color").value<QColor>().name(), colours.at(i));
        QCOMPARE(inItem(item, QStringLiteral("faceDeleteBtnId"))->isVisible(), entitled);
    }

    QQuickItem *f1 = face("f1");
    QCOMPARE(f1->height(), 90.0);
    QQuickItem *picture = inItem(f1, QStringLiteral("facePictureId"));
    QQuickItem *name = inItem(f1, QStringLiteral("faceNameId"));
    QQuickItem *group = inItem(f1, QStringLiteral("faceGroupId"));
    QQuickItem *column = inItem(f1, QStringLiteral("faceAppearancesId"));
    QCOMPARE(picture->x(), qreal(gaps.at(0)));
    QCOMPARE(group->x() - (name->x() + name->width()), qreal(gaps.at(1)));
    QCOMPARE(column->x() - (group->x() + group->width()), qreal(gaps.at(2)));
    QTRY_COMPARE(picture->property("status").toInt(), 1 /* Image.Ready */);
    // A picture that is not there: the stand-in.
    QQuickItem *missing = inItem(face("f4"), QStringLiteral("facePictureId"));
    QTRY_COMPARE(missing->property("source").toUrl().toString(), QStringLiteral("qrc:/images/face-icon.png"));
    QVERIFY(logContains(QStringLiteral("Icon onStatusChanged status Error")));

    // Hovering an appearance shows its delete icon to entitled users only
    // (the seek of a click is the playback suite's: frames are drawn there).
    QQuickItem *row = inItem(f1, QStringLiteral("faceAppearance100"));
    QVERIFY(row);
    QCOMPARE(text(row->childItems().value(0)), QStringLiteral("00:00:04:00-00:00:06:00"));
    QTest::mouseMove(w->window(), row->mapToScene(QPointF(40, 15)).toPoint());
    QTRY_COMPARE(inItem(row, QStringLiteral("faceAppearanceDeleteId"))->isVisible(), entitled);

    if (!entitled)
        return;
    // In edit mode the whole name, or nothing for none; the group box
    // shows the stored group, "未知" for a code of 3.
    click(inItem(face("f3"), QStringLiteral("faceReviseBtnId")));
    QCOMPARE(text(inItem(face("f3"), QStringLiteral("faceNameId"))), QStringLiteral("欧阳中华民"));
    click(inItem(face("f4"), QStringLiteral("faceReviseBtnId")));
    QCOMPARE(text(inItem(face("f4"), QStringLiteral("faceNameId"))), QString());
    click(inItem(face("f5"), QStringLiteral("faceReviseBtnId")));
    QQuickItem *box = inItem(face("f5"), QStringLiteral("faceGroupBoxId"));
    QVERIFY(box->isVisible());
    QCOMPARE(box->property("currentText").toString(), QStringLiteral("未知"));
    QVERIFY(!inItem(face("f5"), QStringLiteral("faceGroupId"))->isVisible());
    QCOMPARE(text(inItem(face("f5"), QStringLiteral("faceDeleteBtnId"))), QStringLiteral("保存"));
    QCOMPARE(text(inItem(face("f5"), QStringLiteral("faceReviseBtnId"))), QStringLiteral("取消"));
}

void TestPlayerEditing::faceSave_data()
{
    QTest::addColumn<QStringList>("filter");    // steps before the edit, as in faceFilters
    QTest::addColumn<QString>("faceId");
    QTest::addColumn<QString>("name");          // typed; null: left as it was
    QTest::addColumn<int>("group");             // entry chosen; -1: left as it was
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QJsonObject>("sent");      // members of the sent face entry; empty: nothing sent
    QTest::addColumn<QStringList>("faces");     // the list after
    QTest::addColumn<QStringList>("shown");     // name and group the item shows after
    QTest::addColumn<QString>("notice");

    QTest::newRow("an unknown face saved unchanged")
        << QStringList{ "all" } << "f4" << QString() << -1 << false
        << QJsonObject{ { "faceName", "" }, { "groupType", -1 }, { "version", 1 } }
        << QStringList{ "f1", "f2", "f3", "f4", "f5" } << QStringList{ "未命名", "未知" } << "操作成功";
    QTest::newRow("under 未知, saved as 重要: leaves the list")
        << QStringList{ "unknown" } << "f4" << QString() << 0 << false
        << QJsonObject{ { "faceName", "" }, { "groupType", 0 }, { "version", 1 } } << QStringList() << QStringList()
        << "操作成功";
    QTest::newRow("under 全部, renamed and regrouped")
        << QStringList{ "all" } << "f3" << "欧阳" << 1 << false
        << QJsonObject{ { "faceName", "欧阳" }, { "groupType", 1 }, { "version", 1 } }
        << QStringList{ "f1", "f2", "f3", "f4", "f5" } << QStringList{ "欧阳", "敏感" } << "操作成功";
    QTest::newRow("under 重要: every known face after")
        << QStringList{ "menu:1" } << "f1" << QString() << -1 << false
        << QJsonObject{ { "faceName", "李明" }, { "groupType", 0 }, { "version", 1 } }
        << QStringList{ "f1", "f2", "f3" } << QStringList{ "李明", "重要" } << "操作成功";
    QTest::newRow("refused: as before the edit")
        << QStringList() << "f1" << "李明明" << 2 << true
        << QJsonObject{ { "faceName", "李明明" }, { "groupType", 2 }, { "version", 1 } }
        << QStringList{ "f1", "f2", "f3" } << QStringList{ "李明", "重要" } << "操作失败";
}

void TestPlayerEditing::faceSave()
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
    const int menuIndex = w->object(QStringLiteral("faceKnownMenuId"))->property("currentSelectIndex").toInt();
    if (refused)
        QVERIFY(server->addFault({ { "path", kChange }, { "body", R"({"success":false})" } }));

    click(inItem(face(faceId), QStringLiteral("faceReviseBtnId")));
    if (!name.isNull()) {
        QQuickItem *field = inItem(face(faceId), QStringLiteral("faceNameId"));
        field->forceActiveFocus();
        QTest::keyClick(w->window(), Qt::Key_A, Qt::ControlModifier);
        typeText(name);
    }
    if (group >= 0)
        chooseGroup(faceId, group);
    click(inItem(face(faceId), QStringLiteral("faceDeleteBtnId")));

    const QJsonArray record = server->requests(kChange);
    QCOMPARE(record.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(record.first().toObject().value("body").toString().toUtf8()).object();
    const QJsonObject entry = body.value("datalist").toArray().first().toObject().value("datalist").toArray().first().toObject();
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
        QVERIFY(inItem(item, QStringLiteral("faceNameId"))->property("readOnly").toBool());
        QCOMPARE(text(inItem(item, QStringLiteral("faceReviseBtnId"))), QStringLiteral("修订"));
        // A new edit starts from the group shown.
        click(inItem(item, QStringLiteral("faceReviseBtnId")));
        QCOMPARE(inItem(item, QStringLiteral("faceGroupBoxId"))->property("currentText").toString(), shown.at(1));
    }
    if (refused) {
        QCOMPARE(warningsBesidesMissingPictures().size(), 1);
        return;
    }
    // The server keeps it: the window's list matches.
    for (const QVariant &r : listOf(w->window()->property("faceInfoModelList"))) {
        const QVariantMap m = mapOf(r);
        if (m.value("id") == faceId)
            QCOMPARE(m.value("groupType").toInt(), sent.value("groupType").toInt());
    }
}

void TestPlayerEditing::faceDeletion_data()
{
    QTest::addColumn<QString>("faceId");
    QTest::addColumn<int>("startFrame"); // -1: the whole face
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("faces");     // the known faces after
    QTest::addColumn<QList<int>>("f1Frames");
    QTest::addColumn<QList<int>>("f2Frames");
    QTest::addColumn<QString>("notice");

    QTest::newRow("a whole face") << "f2" << -1 << true << false << QStringList{ "f1", "f3" } << QList<int>{ 0, 100 }
                                  << QList<int>() << "删除成功";
    QTest::newRow("one of two appearances; the other face's at that frame stays")
        << "f1" << 100 << true << false << QStringList{ "f1", "f2", "f3" } << QList<int>{ 0 } << QList<int>{ 100 }
        << "删除成功";
    QTest::newRow("the last appearance: the face goes")
        << "f3" << 200 << true << false << QStringList{ "f1", "f2" } << QList<int>{ 0, 100 } << QList<int>{ 100 }
        << "删除成功";
    QTest::newRow("refused: nothing changes") << "f1" << 100 << true << true << QStringList{ "f1", "f2", "f3" }
                                              << QList<int>{ 0, 100 } << QList<int>{ 100 } << "删除失败";
    QTest::newRow("cancelled after the seek") << "f1" << 100 << false << false << QStringList{ "f1", "f2", "f3" }
                                              << QList<int>{ 0, 100 } << QList<int>{ 100 } << QString();
}

void TestPlayerEditing::faceDeletion()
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
        click(inItem(face(faceId), QStringLiteral("faceDeleteBtnId")));
    } else {
        // The icon shows on hover.
        QQuickItem *row = inItem(face(faceId), QStringLiteral("faceAppearance%1").arg(startFrame));
        QTest::mouseMove(w->window(), row->mapToScene(QPointF(40, 15)).toPoint());
        QQuickItem *icon = inItem(row, QStringLiteral("faceAppearanceDeleteId"));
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
    QTRY_VERIFY(!dialog->property("visible").toBool());

    if (confirmed) {
        const QJsonArray record = server->requests(kRemove);
        QCOMPARE(record.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(record.first().toObject().value("body").toString().toUtf8()).object();
        QJsonObject entry{ { "id", faceId }, { "faceName", QStringList{ "李明", "王小丽丽", "欧阳中华民" }.at(faceId.mid(1).toInt() - 1) },
                           { "faceId", "p" + faceId.mid(1) } };
        if (startFrame >= 0)
            entry.insert("index", startFrame);
        QCOMPARE(compact(body), compact({ { "datalist", one(QJsonObject{ { "type", "ResourceInfoFace" }, { "datalist", one(entry) } }) },
                                          { "tenantId", "t1" }, { "rootId", "r-edit-root" }, { "resourceId", kVideo },
                                          { "operatorId", "u1" }, { "userName", "zhangwei" } }));
    }
    QCOMPARE(takeNotices(), notice.isEmpty() ? QStringList() : QStringList{ notice });
    if (!notice.isEmpty())
        dismissNotice();
    QCOMPARE(shownFaces(), faces);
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
    tab(2);
    QTRY_COMPARE(frames("f1"), f1Frames);
    QCOMPARE(shownFaces(), faces);
    if (refused)
        QCOMPARE(warningsBesidesMissingPictures().size(), 1);
}

QTEST_MAIN(TestPlayerEditing)
#include "tst_playerediting.moc"
