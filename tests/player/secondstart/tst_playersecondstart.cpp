// The real player window with a real ResModel under the offscreen platform,
// started as the program starts it (the same start-up load), against the
// fake resource server over HTTP. A second start arrives at each moment of
// the start-up: before the window exists (a real second Vistrel process
// handing its parameter to this process's single instance) and inside each
// of the start-up's waits. An edited description of each resource kind must
// reach the server when a second start makes the window leave edit mode,
// and a third start arriving during that save must decide what the window
// shows.
#include "loadrecord.h"
#include "playerprocess.h"
#include "serverwait.h"
#include "singleinstance.h"
#include "startsuite.h"
#include "startup.h"

#include <QGuiApplication>
#include <QJSValue>
#include <QtTest>

using namespace PlayerTest;

namespace {

const QString kMetadataValue = QStringLiteral("/resourcemanagerservice/api/metadata/value");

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

class TestPlayerSecondStart : public QObject, public StartSuite
{
    Q_OBJECT
private slots:
    void initTestCase() { startSuite(); }
    void init() { initCase(); }
    void cleanup() { cleanupCase(); }

    void secondStartDuringStartUp_data();
    void secondStartDuringStartUp();
    void editedDescriptionSavedOnSecondStart_data();
    void editedDescriptionSavedOnSecondStart();
    void thirdStartDuringSave();

private:
    void typeInto(QQuickItem *area, const QString &typed);
    QString shownId() const { return mapOf(w->window()->property("mResInfo")).value("id").toString(); }
    // The window shows r-edit-video as the second start gave it: its in and
    // out point, the edit right, its tabs and its lists.
    void verifyShowsEditVideo(bool marked);
};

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

QTEST_MAIN(TestPlayerSecondStart)
#include "tst_playersecondstart.moc"
