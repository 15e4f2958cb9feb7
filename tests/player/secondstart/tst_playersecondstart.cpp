// The real player window with a real ResModel under the offscreen platform,
// started as the program starts it (the same start-up load), against the
// fake resource server over HTTP. A second start arrives at each moment of
// the start-up: before the window exists (a real second Vistrel process
// handing its parameter to this process's single instance) and inside each
// of the start-up's waits. An edited description of each resource kind must
// reach the server when a second start makes the window leave edit mode,
// and a third start arriving during that save must decide what the window
// shows. Face appearances whose frames are not numbers, and basic values
// wider than their fields, must show without a script error or a silent cut.
#include "fakeserverprocess.h"
#include "loadrecord.h"
#include "playerprocess.h"
#include "playersettings.h"
#include "playerwindow.h"
#include "serverwait.h"
#include "singleinstance.h"
#include "startup.h"
#include "startupload.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QJSValue>
#include <QQmlContext>
#include <QtTest>

using namespace PlayerTest;

namespace {

const QString kMetadataValue = QStringLiteral("/resourcemanagerservice/api/metadata/value");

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

// The description the server keeps for a resource of tenant t1.
QString storedDescription(const QJsonObject &state, const QString &resource)
{
    const QJsonArray metadata = state.value("resourceDetails").toObject().value("t1").toObject().value(resource)
                                    .toObject().value("metadata").toArray();
    for (const QJsonValue &entry : metadata) {
        if (entry.toObject().value("attributeId").toString() == QStringLiteral("描述"))
            return entry.toObject().value("value").toString();
    }
    return QString();
}

} // namespace

class TestPlayerSecondStart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void secondStartDuringStartUp_data();
    void secondStartDuringStartUp();
    void editedDescriptionSavedOnSecondStart_data();
    void editedDescriptionSavedOnSecondStart();
    void thirdStartDuringSave();
    void faceFramesNotNumbers_data();
    void faceFramesNotNumbers();
    void wideValuesElided_data();
    void wideValuesElided();

private:
    // A start parameter of user u1 as the client writes it, without the "?".
    QString param(const QString &resource, const QString &more = QString()) const;
    // Parses the first start's parameter and makes the window and the model
    // object as the program does, without loading anything yet.
    void makePlayer(const QString &firstParam);
    // The program's start-up load.
    void startUpLoad() { launcher::runStartUpLoad(*model, *w->window(), *w->engine().rootContext()); }
    void startPlayer(const QString &resource)
    {
        makePlayer(param(resource));
        startUpLoad();
    }
    QQuickItem *find(const QString &name, QQuickItem *under = nullptr) const { return w->visualItem(name, under); }
    void click(QQuickItem *item);
    void typeInto(QQuickItem *area, const QString &typed);
    QString shownId() const { return mapOf(w->window()->property("mResInfo")).value("id").toString(); }
    // The window shows r-edit-video as the second start gave it: its in and
    // out point, the edit right, its tabs and its lists.
    void verifyShowsEditVideo(bool marked);
    QStringList warningsBesidesMissingPictures();

    QScopedPointer<FakeServerProcess> server;
    // The window goes before the model object, whose context property its
    // bindings read.
    QScopedPointer<ResModel> model;
    QScopedPointer<PlayerWindow> w;
};

void TestPlayerSecondStart::initTestCase()
{
    QString error;
    QVERIFY2(startSuiteServer(server, QStringLiteral(VISTREL_FIXTURE_DIR "/resources.json"), &error), qPrintable(error));
}

void TestPlayerSecondStart::init()
{
    QVERIFY(server->reset());
    clearLog();
    takeWarnings();
}

void TestPlayerSecondStart::cleanup()
{
    w.reset();
    model.reset();
    QCOMPARE(warningsBesidesMissingPictures(), QStringList());
}

QStringList TestPlayerSecondStart::warningsBesidesMissingPictures()
{
    QStringList kept;
    for (const QString &warning : takeWarnings()) {
        if (!warning.contains(QLatin1String("no-such-face.jpg")))
            kept << warning;
    }
    return kept;
}

QString TestPlayerSecondStart::param(const QString &resource, const QString &more) const
{
    return QStringLiteral("pos=900|0&height=880&tenantId=t1&userId=u1&userName=zhangwei&url=%1&resourceId=%2"
                          "&isProductLib=1%3&theme=0")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(server->baseUrl())), resource, more);
}

void TestPlayerSecondStart::makePlayer(const QString &firstParam)
{
    launcher::resetSettings();
    launcher::parseParam(firstParam);
    w.reset(new PlayerWindow);
    QVERIFY2(w->open(QPoint(launcher::initPostionX, launcher::initPostionY), launcher::height, false),
             qPrintable(w->error()));
    model.reset(new ResModel(w->window()));
}

void TestPlayerSecondStart::click(QQuickItem *item)
{
    QVERIFY(item);
    QVERIFY2(item->isVisible(), qPrintable(item->objectName()));
    QTest::mouseClick(w->window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

void TestPlayerSecondStart::typeInto(QQuickItem *area, const QString &typed)
{
    QVERIFY(area);
    QVERIFY(!area->property("readOnly").toBool());
    area->forceActiveFocus();
    QTest::keyClick(w->window(), Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : typed)
        QTest::sendKeyEvent(QTest::Click, w->window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    QCOMPARE(area->property("text").toString(), typed);
}

void TestPlayerSecondStart::verifyShowsEditVideo(bool marked)
{
    QQuickWindow *win = w->window();
    QCOMPARE(shownId(), QStringLiteral("r-edit-video"));
    QCOMPARE(win->property("startMsTime").toDouble(), marked ? 1000.0 : 0.0);
    QCOMPARE(win->property("endMsTime").toDouble(), marked ? 8000.0 : 0.0);
    QCOMPARE(find("markInId")->isVisible(), marked);
    QVERIFY(win->property("isProductLib").toBool());
    QVERIFY(win->property("userCanEdit").toBool());
    QVERIFY(find("editBtnId")->isVisible());
    QVERIFY(find("basicInfoId")->isVisible());
    QVERIFY(!find("basicAudioInfoId")->isVisible());
    QVERIFY(!find("basicInfoImageId")->isVisible());
    QVERIFY(find("tabBtnFaceId")->isEnabled());
    QVERIFY(find("videoOutput")->isVisible());
    QCOMPARE(listOf(win->property("voiceInfoModelList")).size(), 2);
    QCOMPARE(listOf(win->property("faceInfoModelList")).size(), 5);
    QCOMPARE(listOf(win->property("ocrInfoModelList")).size(), 2);
}

// --- a second start during the start-up --------------------------------------

void TestPlayerSecondStart::secondStartDuringStartUp_data()
{
    QTest::addColumn<QString>("path"); // the wait the second start arrives in; empty: before the window
    QTest::newRow("before the window exists") << QString();
    QTest::newRow("during the privileges") << kPrivileges;
    QTest::newRow("during the edit right") << kEditRight;
    QTest::newRow("during the version words") << kWords;
    QTest::newRow("during the detail") << kDetail;
    QTest::newRow("during the metadata") << QString(kMetadataPrefix + "r-edit-audio/u1");
}

void TestPlayerSecondStart::secondStartDuringStartUp()
{
    QFETCH(QString, path);
    const QString second = param(QStringLiteral("r-edit-video"), QStringLiteral("&inpoint=25&outpoint=200"));
    if (path.isEmpty()) {
        // A second Vistrel finds this process holding the single instance
        // and hands over its parameter before the window has been made.
        // The instance's socket lies in the runtime directory: a short one,
        // since the suite's own is too deep for a socket's name.
        QTemporaryDir runtime(QStringLiteral("/tmp/vistrel-rt-XXXXXX"));
        QVERIFY(runtime.isValid());
        const QByteArray suiteRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", suiteRuntime); });
        PlayerRoot root(QByteArray("logRecordToFile=0\n"));
        SingleInstance instance(launcher::playerInstanceId(QFileInfo(root.exe).canonicalFilePath()));
        QVERIFY(!instance.isRunning());
        QProcess secondStart;
        QProcessEnvironment env;
        env.insert("VISTREL_TEST_FORWARD_TIMEOUT_MS", "60000");
        root.start(secondStart, { QLatin1Char('?') + second }, env);
        QByteArray seen;
        QVERIFY2(waitForOutput(secondStart, seen, "app isRunning resourceId:"), seen.constData());

        makePlayer(param(QStringLiteral("r-edit-audio")));
        connect(&instance, &SingleInstance::messageReceived, model.data(), &ResModel::messageReceived,
                Qt::QueuedConnection);
        startUpLoad();
        QTRY_COMPARE_WITH_TIMEOUT(secondStart.state(), QProcess::NotRunning, 60000);
        QCOMPARE(secondStart.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(listOf(w->window()->property("faceInfoModelList")).size(), 5, 30000);
    } else {
        // The first start's request is slow enough for the second start to
        // arrive inside its wait.
        QVERIFY(server->addFault({ { "path", path }, { "delayMs", 1500 }, { "count", 1 } }));
        makePlayer(param(QStringLiteral("r-edit-audio")));
        QVERIFY(whenServerSees(*server, path, [&] { model->messageReceived(second); }, [&] { startUpLoad(); }));
    }
    verifyShowsEditVideo(true);
    QCOMPARE(server->requests(kMetadataPrefix + "r-edit-video/u1").size(), 1);
}

// --- edits and a second start ------------------------------------------------

void TestPlayerSecondStart::editedDescriptionSavedOnSecondStart_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("next");
    QTest::newRow("video") << "r-edit-video" << "basicInfoId" << "r-edit-audio";
    QTest::newRow("audio") << "r-edit-audio" << "basicAudioInfoId" << "r-edit-video";
    QTest::newRow("picture") << "r-edit-picture" << "basicInfoImageId" << "r-edit-video";
}

void TestPlayerSecondStart::editedDescriptionSavedOnSecondStart()
{
    QFETCH(QString, resource);
    QFETCH(QString, panel);
    QFETCH(QString, next);
    const QString typed = QStringLiteral("用户改过的描述");

    startPlayer(resource);
    QCOMPARE(shownId(), resource);
    click(find("editBtnId"));
    QVERIFY(w->window()->property("inEditMode").toBool());
    typeInto(find("basicDescriptionId", find(panel)), typed);

    model->messageReceived(param(next));
    QCOMPARE(shownId(), next);
    QVERIFY(!w->window()->property("inEditMode").toBool());

    // One save, of the typed text, for the resource it was typed for.
    const QJsonArray sent = server->requests(kMetadataValue);
    QCOMPARE(sent.size(), 1);
    const QJsonObject entry = QJsonDocument::fromJson(sent.first().toObject().value("body").toString().toUtf8())
                                  .object().value("resourceDynamicDataList").toArray().first().toObject();
    QCOMPARE(entry.value("resourceIdList").toArray(), QJsonArray{ resource });
    QCOMPARE(entry.value("dynamicData").toObject(), (QJsonObject{ { QStringLiteral("描述"), typed } }));
    QCOMPARE(storedDescription(server->state(), resource), typed);
    QVERIFY(logContains(QStringLiteral("alert: 保存成功")));
    QVERIFY(!logContains(QStringLiteral("alert: 保存失败")));
}

void TestPlayerSecondStart::thirdStartDuringSave()
{
    const QString typed = QStringLiteral("用户改过的描述");
    startPlayer(QStringLiteral("r-edit-audio"));
    click(find("editBtnId"));
    typeInto(find("basicDescriptionId", find("basicAudioInfoId")), typed);

    // A second start (a picture) makes the window leave edit mode, which
    // saves the description; a third (a video) arrives while the save waits.
    QVERIFY(server->addFault({ { "path", kMetadataValue }, { "delayMs", 1500 }, { "count", 1 } }));
    QVERIFY(whenServerSees(
        *server, kMetadataValue,
        [&] { model->messageReceived(param(QStringLiteral("r-edit-video"), QStringLiteral("&inpoint=25&outpoint=200"))); },
        [&] { model->messageReceived(param(QStringLiteral("r-edit-picture"))); }));

    // The newest start decides everything the window shows.
    verifyShowsEditVideo(true);
    QVERIFY(!find("imageViewId")->isVisible());
    QCOMPARE(storedDescription(server->state(), QStringLiteral("r-edit-audio")), typed);
    QVERIFY(logContains(QStringLiteral("alert: 保存成功")));
    // The picture's metadata was never asked for, and the window holds no
    // trace of it.
    QCOMPARE(server->requests(kMetadataPrefix + "r-edit-picture/u1").size(), 0);
    QCOMPARE(w->window()->property("mediaWidth").toDouble(), 320.0);
}

// --- face frames that are not numbers ---------------------------------------

void TestPlayerSecondStart::faceFramesNotNumbers_data()
{
    QTest::addColumn<QJsonObject>("appearance");
    QTest::addColumn<QString>("shown");
    QTest::newRow("texts") << QJsonObject{ { "startFrame", "a" }, { "endFrame", "b" } } << "00:00:00:00-00:00:00:00";
    QTest::newRow("nulls") << QJsonObject{ { "startFrame", QJsonValue() }, { "endFrame", QJsonValue() } }
                           << "00:00:00:00-00:00:00:00";
    QTest::newRow("missing, and a number") << QJsonObject{ { "endFrame", 50 } } << "00:00:00:00-00:00:02:00";
    QTest::newRow("an object and a fraction") << QJsonObject{ { "startFrame", QJsonObject() }, { "endFrame", 25.9 } }
                                              << "00:00:00:00-00:00:01:00";
}

void TestPlayerSecondStart::faceFramesNotNumbers()
{
    QFETCH(QJsonObject, appearance);
    QFETCH(QString, shown);
    QJsonObject catalog = server->state().value("intelCatalog").toObject();
    QJsonObject video = catalog.value("r-edit-video").toObject();
    QJsonArray faces = video.value("faceInfo").toArray();
    QJsonObject first = faces.first().toObject();
    first.insert("faceDetails", QJsonArray{ appearance });
    faces.replace(0, first);
    video.insert("faceInfo", faces);
    catalog.insert("r-edit-video", video);
    QVERIFY(server->setState({ { "intelCatalog", catalog } }));

    startPlayer(QStringLiteral("r-edit-video"));
    click(find("tabBtnFaceId"));
    QQuickItem *face = nullptr;
    QTRY_VERIFY((face = find("faceItem:f1")));
    QQuickItem *appearances = find("faceAppearancesId", face);
    QVERIFY(appearances);
    QList<QQuickItem *> rows;
    for (QQuickItem *child : appearances->childItems()) {
        if (child->objectName().startsWith(QLatin1String("faceAppearance")))
            rows << child;
    }
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first()->childItems().first()->property("text").toString(), shown);
    // A click seeks to the appearance's start, read the same way.
    click(rows.first());
    QCOMPARE(warningsBesidesMissingPictures(), QStringList());
}

// --- values wider than their fields -----------------------------------------

void TestPlayerSecondStart::wideValuesElided_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("wideField"); // a field whose value is too wide
    QTest::newRow("video") << "r-edit-video" << "basicInfoId" << "basicValue:创建时间:";
    QTest::newRow("audio") << "r-edit-audio" << "basicAudioInfoId" << "basicValue:资源类型:";
    QTest::newRow("picture") << "r-edit-picture" << "basicInfoImageId" << "basicValue:内容来源:";
}

void TestPlayerSecondStart::wideValuesElided()
{
    QFETCH(QString, resource);
    QFETCH(QString, panel);
    QFETCH(QString, wideField);
    QJsonObject details = server->state().value("resourceDetails").toObject();
    QJsonObject tenant = details.value("t1").toObject();
    QJsonObject detail = tenant.value(resource).toObject();
    detail.insert("created", "2024-03-06 09:30:00");
    detail.insert("ccid", "新闻资讯类节目素材（国际新闻版）");
    detail.insert("sourceName", "新华通讯社国际部亚太总分社");
    tenant.insert(resource, detail);
    details.insert("t1", tenant);
    QVERIFY(server->setState({ { "resourceDetails", details } }));

    startPlayer(resource);
    QQuickItem *shownPanel = find(panel);
    QVERIFY(shownPanel && shownPanel->isVisible());
    int checked = 0;
    bool wideSeen = false;
    QList<QQuickItem *> fields;
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->objectName().startsWith(QLatin1String("basicValue:")) && item->isVisible())
            fields << item;
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(shownPanel);
    QVERIFY(fields.size() >= 5);
    for (QQuickItem *field : fields) {
        const QString value = field->property("text").toString();
        const qreal room = field->property("room").toReal();
        const bool wide = QFontMetricsF(field->property("font").value<QFont>()).horizontalAdvance(value) > room;
        QQuickItem *elided = find("elidedValue", field);
        QVERIFY2(elided, qPrintable(field->objectName()));
        // Either the value fits whole, or it shows elided and says so.
        QCOMPARE(elided->isVisible(), wide);
        if (wide) {
            QVERIFY(elided->property("truncated").toBool());
            QCOMPARE(elided->property("text").toString(), value);
            QCOMPARE(elided->property("elide").toInt(), int(Qt::ElideRight));
        }
        if (field->objectName() == wideField) {
            wideSeen = wide;
            QVERIFY2(wide, qPrintable(value));
            // Its whole text in a tooltip while the pointer is over it.
            QTest::mouseMove(w->window(), field->mapToScene(QPointF(field->width() / 2, field->height() / 2)).toPoint());
            QObject *tip = field->findChild<QObject *>(QStringLiteral("valueTip"));
            QVERIFY(tip);
            QTRY_VERIFY(tip->property("visible").toBool());
            QCOMPARE(tip->property("text").toString(), value);
        }
        ++checked;
    }
    QVERIFY(wideSeen);
    QVERIFY(checked > 0);
}

QTEST_MAIN(TestPlayerSecondStart)
#include "tst_playersecondstart.moc"
