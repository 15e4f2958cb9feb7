// The real player window with a real ResModel under the offscreen platform
// (one 1440x900 screen), driven through the functions ResModel calls by
// name with resource details whose files the fake resource server serves
// over HTTP: tabs by media type, output sizes, full screen, pictures, the
// control bar's marks, labels and volume, the title bar and the error dialog
// over real UDP with a stand-in for the client's socket, and the theme.
#include "fakeserverprocess.h"
#include "localprobes.h"
#include "playersettings.h"
#include "playerwindow.h"

#include <dlfcn.h>

#include <QApplication>
#include <QJSValue>
#include <QColor>
#include <QMediaPlayer>
#include <QNetworkDatagram>
#include <QQmlProperty>
#include <QTemporaryFile>
#include <QUdpSocket>
#include <QtTest>

#include <tuple>

using namespace PlayerTest;

namespace {

constexpr QPoint kStart(1000, 200);
constexpr int kHeight = 730;

QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

class TestPlayerWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void loadsBeforeTheModelArrives();
    void everyFunctionTheModelCalls();
    void modelListsLoggedAsScriptWritesThem();
    void modelLogsLineAsConsole_data();
    void modelLogsLineAsConsole();
    void modelLogsUndefinedAsConsole();
    void tabsByType_data();
    void tabsByType();
    void tabClicksAndInit();
    void outputSize_data();
    void outputSize();
    void fullScreen_data();
    void fullScreen();
    void fullScreenByDoubleTapAndNewResource();
    void pictureAfterVideo();
    void streamsOverLibsoup2();
    void videoWithoutStreamFile();
    void getAttributeValue_data();
    void getAttributeValue();
    void marks();
    void positionLabel_data();
    void positionLabel();
    void totalLabel_data();
    void totalLabel();
    void volume();
    void themeDatagramRecolours();
    void moveButton();
    void dragThresholds_data();
    void dragThresholds();
    void closeButton_data();
    void closeButton();
    void errorDialog_data();
    void errorDialog();
    void errorKinds_data();
    void errorKinds();

private:
    // The group of the running test: one after the other, the rows and
    // test functions of one group share a window, which init puts back
    // (place, size, log) before each. Those that load resources and read the
    // window's layout and labels, or drag it from its place, share one; a
    // window as it starts, one given another volume or theme, one unlocked
    // by its move button, or one that closes, is new for each (empty group).
    static QByteArray windowGroup();
    void dropWindow();
    QString url(const QString &file) const { return server->baseUrl() + QStringLiteral("/files/") + file; }
    Detail video(int w = 1920, int h = 1080) const;
    void load(const Detail &d);
    void click(QQuickItem *item);
    QString source(const QString &objectName) const;
    // Presses the title bar at grab, moves by each step in turn (each from
    // where the window now is, as a real pointer would) and releases.
    void drag(QPoint grab, const QList<QPoint> &steps);
    // What the player sent the client, up to a marker sent after it.
    QStringList sentToClient();
    void sendToPlayer(const QByteArray &message);

    QScopedPointer<FakeServerProcess> server;
    QScopedPointer<PlayerWindow> w;
    QByteArray windowGroupOfW; // the group w was made for
    QUdpSocket client;
    quint16 playerPort = 0;
    int marker = 0;
};

QByteArray TestPlayerWindow::windowGroup()
{
    static const QHash<QByteArray, QByteArray> groups{
        { "tabsByType", "tabs" },
        { "outputSize", "layout" },
        { "fullScreen", "layout" },
        { "getAttributeValue", "labels" },
        { "marks", "labels" },
        { "positionLabel", "labels" },
        { "totalLabel", "labels" },
        { "dragThresholds", "drag" },
    };
    return groups.value(QByteArray(QTest::currentTestFunction()));
}

void TestPlayerWindow::dropWindow()
{
    w.reset();
    windowGroupOfW.clear();
    client.close();
    // Nothing is said while the window goes.
    QCOMPARE(takeWarnings(), QStringList());
}

Detail TestPlayerWindow::video(int width, int height) const
{
    Detail d;
    d.streamUrl = url(QStringLiteral("seg25.mp4"));
    d.width = width;
    d.height = height;
    return d;
}

void TestPlayerWindow::load(const Detail &d)
{
    w->setResource(detail(d));
}

void TestPlayerWindow::click(QQuickItem *item)
{
    QVERIFY(item);
    QTest::mouseClick(w->window(), Qt::LeftButton, {}, centreOf(item));
}

void TestPlayerWindow::drag(QPoint grab, const QList<QPoint> &steps)
{
    QTest::mousePress(w->window(), Qt::LeftButton, {}, grab);
    for (const QPoint &step : steps)
        QTest::mouseMove(w->window(), grab + step);
    // Released where it was grabbed: the window has followed the pointer.
    QTest::mouseRelease(w->window(), Qt::LeftButton, {}, grab);
}

QString TestPlayerWindow::source(const QString &objectName) const
{
    QObject *o = w->object(objectName);
    return o ? o->property("source").toUrl().toString() : QStringLiteral("<no %1>").arg(objectName);
}

QStringList TestPlayerWindow::sentToClient()
{
    const QString end = QStringLiteral("marker-%1").arg(++marker);
    w->model()->sendBroadcast(end);
    QStringList seen;
    // Loopback datagrams arrive at once; the bound is for a loaded machine.
    QDeadlineTimer deadline(5000);
    QSignalSpy arrived(&client, &QUdpSocket::readyRead);
    for (;;) {
        while (client.hasPendingDatagrams()) {
            const QString text = QString::fromUtf8(client.receiveDatagram().data());
            if (text == end)
                return seen;
            seen.append(text);
        }
        if (deadline.hasExpired() || !arrived.wait(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
    }
    seen.append(QStringLiteral("<marker never arrived>"));
    return seen;
}

void TestPlayerWindow::sendToPlayer(const QByteArray &message)
{
    QUdpSocket sender;
    sender.writeDatagram(message, QHostAddress::LocalHost, playerPort);
    const QString logged = QStringLiteral("player Received IPv4 datagram: ") + QString::fromUtf8(message);
    QTRY_VERIFY_WITH_TIMEOUT(logContains(logged), 5000);
}

void TestPlayerWindow::initTestCase()
{
    QString error;
    QVERIFY2(startSuiteServer(server, QString(), &error), qPrintable(error));
    QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1440, 900));
}

void TestPlayerWindow::init()
{
    launcher::resetSettings();
    QVERIFY(server->reset());
    if (w && !windowGroup().isEmpty() && windowGroupOfW == windowGroup()) {
        // The test before left a normal window (each full screen test leaves
        // it): back at its place and height, nothing logged.
        QCOMPARE(w->window()->property("isFullScreen").toBool(), false);
        w->window()->setPosition(kStart);
        w->window()->setHeight(kHeight);
        QTRY_COMPARE(w->window()->size(), QSize(458, kHeight));
        // What the test before sent the client is not this one's.
        sentToClient();
        clearLog();
        takeWarnings();
        return;
    }
    if (w)
        dropWindow();
    clearLog();
    takeWarnings();
    playerPort = TestSupport::freeUdpPort();
    QVERIFY(playerPort);
    QVERIFY(client.bind(QHostAddress::LocalHost, 0));
    qputenv("VISTREL_TEST_PLAYER_UDP_PORT", QByteArray::number(playerPort));
    qputenv("VISTREL_TEST_LAUNCHER_UDP_PORT", QByteArray::number(client.localPort()));

    w.reset(new PlayerWindow);
    windowGroupOfW = windowGroup();
    // As start-up places it before the model object exists.
    QVERIFY2(w->open(kStart, kHeight, QByteArray(QTest::currentTestFunction()) != "loadsBeforeTheModelArrives"),
             qPrintable(w->error()));
}

void TestPlayerWindow::cleanup()
{
    // Every test ends without a warning it did not take itself.
    QCOMPARE(takeWarnings(), QStringList());
    if (windowGroup().isEmpty() || QTest::currentTestFailed())
        dropWindow();
}

void TestPlayerWindow::cleanupTestCase()
{
    if (w)
        dropWindow();
}

void TestPlayerWindow::loadsBeforeTheModelArrives()
{
    launcher::theme = 1;
    QCOMPARE(w->window()->property("resModel").value<QObject *>(), nullptr);
    QCOMPARE(w->config()->property("currentTheme").toInt(), -1);
    QCOMPARE(w->item("lablePosTimeId")->property("text").toString(), QStringLiteral("00:00:00:00"));
    QCOMPARE(takeWarnings(), QStringList());

    w->attachModel();
    QCOMPARE(w->window()->property("resModel").value<QObject *>(), w->model());
    QCOMPARE(w->config()->property("currentTheme").toInt(), 1);
    QCOMPARE(w->window()->property("width").toInt(), 458);
    QVERIFY(w->window()->flags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(w->window()->title(), QString());
    // Until the first resource the tabs other than the info tab show no text.
    QCOMPARE(w->item("tabBtnInfoId")->property("text").toString(), QStringLiteral("基本信息"));
    for (const char *tab : {"tabBtnVoiceId", "tabBtnFaceId", "tabBtnOcrId"})
        QCOMPARE(w->item(tab)->property("text").toString(), QString());
}

void TestPlayerWindow::everyFunctionTheModelCalls()
{
    // ResModel and the panels call these by name: a renamed one would fail
    // silently, so each is called here as its callers call it.
    const QJsonArray voice{QJsonObject{{"id", "v1"}, {"content", "一"}}};
    const QJsonArray faces{QJsonObject{{"id", "f1"}}};
    const QJsonArray ocr{QJsonObject{{"id", "o1"}}};
    QVERIFY(QMetaObject::invokeMethod(w->window(), "setUserCanEdit", Q_ARG(QVariant, true)));
    QCOMPARE(w->window()->property("userCanEdit").toBool(), true);
    QVERIFY(QMetaObject::invokeMethod(w->window(), "setVoiceInfo", Q_ARG(QVariant, voice),
                                      Q_ARG(QVariant, QStringLiteral("粤语"))));
    QVERIFY(QMetaObject::invokeMethod(w->window(), "setFaceInfo", Q_ARG(QVariant, faces)));
    QVERIFY(QMetaObject::invokeMethod(w->window(), "setOcrInfo", Q_ARG(QVariant, ocr)));
    QVERIFY(QMetaObject::invokeMethod(w->window(), "setOcrLogoInfo", Q_ARG(QVariant, ocr)));
    QCOMPARE(w->window()->property("language").toString(), QStringLiteral("粤语"));
    QCOMPARE(w->window()->property("voiceInfoModelList").toList().size(), 1);
    QVERIFY(logContains(QStringLiteral("setVoiceInfo be called:[{\"content\":\"一\",\"id\":\"v1\"}]")));
    QVERIFY(logContains(QStringLiteral("setFaceInfo be called:[{\"id\":\"f1\"}]")));
    QVERIFY(logContains(QStringLiteral("setOcrInfo be called:")));
    QVERIFY(logContains(QStringLiteral("setOcrLogoInfo be called:")));
    // The version notes have no window function: that call does nothing.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No such method .*setVersionInoList"));
    QVERIFY(!QMetaObject::invokeMethod(w->window(), "setVersionInoList", Q_ARG(QVariant, QJsonArray())));
    takeWarnings();

    // A forwarded start parameter begins with init: it empties speech and
    // faces and keeps the on-screen text until the new resource's arrive.
    QVERIFY(QMetaObject::invokeMethod(w->window(), "init"));
    QCOMPARE(w->window()->property("voiceInfoModelList").toList().size(), 0);
    QCOMPARE(w->window()->property("faceInfoModelList").toList().size(), 0);
    QCOMPARE(w->window()->property("ocrInfoModelList").toList().size(), 1);
    QCOMPARE(w->window()->property("ocrLogoInfoModelList").toList().size(), 1);

    // The helpers the panels call.
    Detail d = video();
    d.standardRate = 30000;
    d.standardScale = 1001;
    load(d);
    QCOMPARE(w->call("frameToTimeCode", 30).toString(), QStringLiteral("00:00:01:00"));
    QCOMPARE(w->call("msToTimeCode", 2000).toString(), QStringLiteral("00:00:02:00"));
    QCOMPARE(w->call0("getLowStreamUrl").toString(), url(QStringLiteral("seg25.mp4")));
    QCOMPARE(w->call0("getIconStreamUrl").toString(), QString());
}

// The lists the model loads reach the log as the window's script would
// write them with JSON.stringify, once each, and the window keeps plain lists.
void TestPlayerWindow::modelListsLoggedAsScriptWritesThem()
{
    const QString path = QStringLiteral("/resourcemanagerservice/api/resource/intelcatalogdata/res-log/u-log");
    const QByteArray body = R"({"voiceInfo":[{"id":"v\"1","inPoint":0.0000001,"outPoint":1e21,"content":"新闻\n\t\\ \u0001","language":"hk"},
                                              {"id":"v2","inPoint":-0,"outPoint":3200.4,"content":"\ud800 😀"}],
                                "faceInfo":[{"id":"f1","10":1,"2":[true,null],"a":{"01":1,"9":2},"score":123456789012345680000,
                                             "faceDetails":[{"startFrame":1.5e-7,"endFrame":-2.5e30}]}],
                                "ocrInfo":[{"id":"o1","ocrDetails":[{"index":0,"type":"titles","content":"标题 \"引号\""}]},{}]})";
    QVERIFY(server->addFault({ { "path", path }, { "body", QString::fromUtf8(body) } }));
    launcher::hostAddres = server->baseUrl();
    launcher::resourceId = QStringLiteral("res-log");
    launcher::userId = QStringLiteral("u-log");
    w->model()->loadIntelCatalogdata(false);
    QCOMPARE(server->requests(path).size(), 1);

    const QJSValue stringify = w->engine().evaluate(QStringLiteral("(function (value) { return JSON.stringify(value) })"));
    const QJSValue ownNames = w->engine().evaluate(QStringLiteral("(function (value) { return Object.getOwnPropertyNames(value).join() })"));
    const QStringList lines = log();
    for (const auto &[function, list, length] : { std::make_tuple("setVoiceInfo", "voiceInfoModelList", 2),
                                                  std::make_tuple("setFaceInfo", "faceInfoModelList", 1),
                                                  std::make_tuple("setOcrInfo", "ocrInfoModelList", 2) }) {
        const QJSValue held = w->window()->property(list).value<QJSValue>();
        QCOMPARE(held.property(QStringLiteral("length")).toInt(), length);
        // The console passes the line through UTF-8, which turns the unpaired
        // surrogate into a question mark.
        const QString text = QString::fromUtf8(
            (QLatin1String(function) + QStringLiteral(" be called:") + stringify.call({ held }).toString()).toUtf8());
        QVERIFY2(lines.count(text) == 1, qPrintable(text));
        QVERIFY2(!ownNames.call({ held }).toString().contains(QStringLiteral("jsonText")), function);
    }
    // The emptying calls before the load.
    QCOMPARE(lines.count(QStringLiteral("setVoiceInfo be called:[]")), 1);
    QCOMPARE(lines.count(QStringLiteral("setFaceInfo be called:[]")), 1);
    QCOMPARE(w->window()->property("language").toString(), QStringLiteral("粤语"));
}

// The window logs the lists' lines through the model, which must write them
// as the window's console.log writes the same text.
void TestPlayerWindow::modelLogsLineAsConsole_data()
{
    QTest::addColumn<QString>("text");
    const QChar high(0xD800), low(0xDC00), nul(0);
    QTest::newRow("plain") << QStringLiteral("[{\"id\":\"v1\"}]");
    QTest::newRow("empty") << QString();
    QTest::newRow("wide and paired") << QStringLiteral("新闻 😀 \\n");
    QTest::newRow("unpaired high") << (QStringLiteral("a") + high + QStringLiteral("b"));
    QTest::newRow("unpaired low") << (QStringLiteral("a") + low);
    QTest::newRow("high at end") << (QStringLiteral("新") + high);
    QTest::newRow("reversed pair") << (QString(low) + high);
    QTest::newRow("nul inside") << (QStringLiteral("ab") + nul + QStringLiteral("cd"));
    // Long lines are checked eight characters at a time: pairs and strays
    // at the edges of such groups.
    const QString block(63, QLatin1Char('a'));
    QTest::newRow("pair across groups") << (block + QStringLiteral("😀") + block);
    QTest::newRow("pair opening a group") << (block + QLatin1Char('a') + QStringLiteral("😀"));
    QTest::newRow("unpaired low opening a group") << (block + QLatin1Char('a') + low + block);
    QTest::newRow("unpaired high closing a group") << (block + high + block);
    QTest::newRow("nul in a later group") << (block + block + nul + block);
}

void TestPlayerWindow::modelLogsLineAsConsole()
{
    QFETCH(QString, text);
    const QString prefix = QStringLiteral("setVoiceInfo be called:");
    const QJSValue console = w->engine().evaluate(QStringLiteral("(function (prefix, text) { console.log(prefix + text) })"));
    clearLog();
    console.call({ QJSValue(prefix), QJSValue(text) });
    QVERIFY(QMetaObject::invokeMethod(w->model(), "logLine", Q_ARG(QString, prefix), Q_ARG(QString, text)));
    const QStringList lines = log();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(1), lines.at(0));
}

// A value without JSON text is logged as the console writes undefined.
void TestPlayerWindow::modelLogsUndefinedAsConsole()
{
    clearLog();
    QVERIFY(QMetaObject::invokeMethod(w->window(), "logList", Q_ARG(QVariant, QStringLiteral("setFaceInfo be called:")),
                                      Q_ARG(QVariant, QVariant())));
    QCOMPARE(log(), QStringList{ QStringLiteral("setFaceInfo be called:undefined") });
}

void TestPlayerWindow::tabsByType_data()
{
    QTest::addColumn<QList<int>>("types");        // loaded one after the other
    QTest::addColumn<QString>("basicPanel");
    QTest::addColumn<QStringList>("voice");       // enabled, icon, text
    QTest::addColumn<QStringList>("face");
    QTest::addColumn<QStringList>("ocr");
    QTest::addColumn<int>("ocrPlace");            // in tab places from the left
    QTest::addColumn<bool>("barShown");

    const QString voiceIcon = QStringLiteral("qrc:/images/voice_tab_icon.png");
    const QString faceIcon = QStringLiteral("qrc:/images/face_tab_icon.png");
    const QString ocrIcon = QStringLiteral("qrc:/images/basic_tab_icon");
    const QStringList off{"false", "", ""};
    const QStringList voiceOn{"true", voiceIcon, "语音内容"};
    const QStringList ocrOn{"true", ocrIcon, "OCR"};
    QTest::newRow("video") << QList<int>{0} << "basicInfoId" << voiceOn
                           << QStringList{"true", faceIcon, "人物识别"} << ocrOn << 3 << true;
    QTest::newRow("audio") << QList<int>{1} << "basicAudioInfoId" << voiceOn << off << off << 3 << true;
    QTest::newRow("picture") << QList<int>{3} << "basicInfoImageId" << off << off << ocrOn << 1 << false;
    QTest::newRow("picture after audio") << QList<int>{1, 3} << "basicInfoImageId" << off << off << ocrOn << 1 << false;
    QTest::newRow("video after picture") << QList<int>{3, 0} << "basicInfoId" << voiceOn
                                         << QStringList{"true", faceIcon, "人物识别"} << ocrOn << 3 << true;
    // Another type plays, and leaves the tabs as the audio resource set them.
    QTest::newRow("7 after audio") << QList<int>{1, 7} << "basicAudioInfoId" << voiceOn << off << off << 3 << true;
}

void TestPlayerWindow::tabsByType()
{
    QFETCH(QList<int>, types);
    QFETCH(QString, basicPanel);
    QFETCH(QStringList, voice);
    QFETCH(QStringList, face);
    QFETCH(QStringList, ocr);
    QFETCH(int, ocrPlace);
    QFETCH(bool, barShown);

    for (int type : types) {
        Detail d = video();
        d.type = type;
        d.streamUrl = url(type == 1 ? QStringLiteral("audio.m4a") : QStringLiteral("seg25.mp4"));
        d.iconUrl = url(QStringLiteral("landscape.png"));
        load(d);
    }
    for (const char *panel : {"basicInfoId", "basicAudioInfoId", "basicInfoImageId"})
        QCOMPARE(w->item(panel)->isVisible(), basicPanel == QLatin1String(panel));
    QQuickItem *info = w->item("tabBtnInfoId");
    QVERIFY(info->isEnabled());
    QCOMPARE(info->property("text").toString(), QStringLiteral("基本信息"));
    const auto check = [&](const char *name, const QStringList &expected) {
        QQuickItem *tab = w->item(name);
        const QVariant iconSource = QQmlProperty::read(tab, QStringLiteral("icon.source"));
        return QStringList{tab->isEnabled() ? "true" : "false", iconSource.toUrl().toString(),
                           tab->property("text").toString()} == expected;
    };
    QVERIFY(check("tabBtnVoiceId", voice));
    QVERIFY(check("tabBtnFaceId", face));
    QVERIFY(check("tabBtnOcrId", ocr));
    QQuickItem *tabBar = w->item("tabBarId");
    const qreal place = tabBar->width() / 4;

    QTRY_COMPARE(w->item("tabBtnOcrId")->mapToItem(tabBar, QPointF(0, 0)).x(), ocrPlace * place);
    QCOMPARE(w->item("tabBtnOcrId")->width(), place);
    QCOMPARE(w->item("bar")->isVisible(), barShown);
    QCOMPARE(w->item("videoOutput")->isVisible(), barShown);
    // The icons, the one named without suffix included, all load.
    for (const char *name : {"tabBtnInfoId", "tabBtnVoiceId", "tabBtnFaceId", "tabBtnOcrId"}) {
        for (QQuickItem *child : w->item(name)->findChildren<QQuickItem *>()) {
            if (child->inherits("QQuickImage") && !child->property("source").toUrl().isEmpty())
                QTRY_COMPARE(child->property("status").toInt(), 1 /* Image.Ready */);
        }
    }
}

void TestPlayerWindow::tabClicksAndInit()
{
    Detail d = video();
    d.type = 1;
    d.streamUrl = url(QStringLiteral("audio.m4a"));
    load(d);
    QVERIFY(w->item("basicAudioInfoId")->isVisible());

    click(w->item("tabBtnVoiceId"));
    QVERIFY(w->item("voiceInfoId")->isVisible());
    QVERIFY(!w->item("basicAudioInfoId")->isVisible());
    QCOMPARE(w->item("tabBarId")->property("currentIndex").toInt(), 1);
    // The face tab of an audio resource is empty and takes no click.
    click(w->item("tabBtnFaceId"));
    QCOMPARE(w->item("tabBarId")->property("currentIndex").toInt(), 1);
    QVERIFY(!w->item("faceInfoId")->isVisible());

    click(w->item("tabBtnInfoId"));
    QVERIFY(w->item("basicAudioInfoId")->isVisible());
    QVERIFY(!w->item("basicInfoId")->isVisible());
    QVERIFY(!w->item("voiceInfoId")->isVisible());

    // A forwarded parameter: back to the info tab with the video panel, every
    // other panel hidden, until the next resource says its type.
    click(w->item("tabBtnVoiceId"));
    QVERIFY(QMetaObject::invokeMethod(w->window(), "init"));
    QCOMPARE(w->item("tabBarId")->property("currentIndex").toInt(), 0);
    for (const char *panel : {"basicAudioInfoId", "basicInfoImageId", "voiceInfoId", "faceInfoId", "ocrInfoId"})
        QVERIFY2(!w->item(panel)->isVisible(), panel);
    QVERIFY(w->item("basicInfoId")->isVisible());
}

void TestPlayerWindow::outputSize_data()
{
    QTest::addColumn<QVariant>("width");
    QTest::addColumn<QVariant>("height");
    QTest::addColumn<QSizeF>("output");

    QTest::newRow("1920x1080") << QVariant(1920) << QVariant(1080) << QSizeF(450, 253);
    QTest::newRow("1080x1920") << QVariant(1080) << QVariant(1920) << QSizeF(142.3125, 253);
    QTest::newRow("500x500") << QVariant(500) << QVariant(500) << QSizeF(253, 253);
    QTest::newRow("no size") << QVariant() << QVariant() << QSizeF(450, 253);
    QTest::newRow("width 0") << QVariant(0) << QVariant(1080) << QSizeF(450, 253);
}

void TestPlayerWindow::outputSize()
{
    QFETCH(QVariant, width);
    QFETCH(QVariant, height);
    QFETCH(QSizeF, output);

    Detail d = video();
    d.width = width;
    d.height = height;
    load(d);
    QQuickItem *area = w->item("recVideoId");
    QCOMPARE(area->size(), QSizeF(450, 253));
    QCOMPARE(area->position(), QPointF(4, 40));
    for (const char *name : {"videoOutput", "imageViewId"}) {
        QQuickItem *out = w->item(name);
        QCOMPARE(out->size(), output);
        // Centred across the area.
        QCOMPARE(out->x(), (450 - output.width()) / 2);
    }
    // The layout below the area: bar, tab bar, panels.
    QQuickItem *bar = w->item("bar");
    QCOMPARE(QRectF(bar->position(), bar->size()), QRectF(4, 293, 450, 26));
    QQuickItem *tabBar = w->item("tabBarId");
    QCOMPARE(tabBar->position(), QPointF(12, 329));
    QCOMPARE(tabBar->width(), 0.89 * 458);
    QQuickItem *panel = w->item("basicInfoId");
    QCOMPARE(panel->mapToScene(QPointF(0, 0)), QPointF(1, 329 + tabBar->height()));
    QCOMPARE(panel->size(), QSizeF(456, kHeight - 40 - 253 - tabBar->height() - 26 - 13));
}

void TestPlayerWindow::fullScreen_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("mediaWidth");
    QTest::addColumn<int>("mediaHeight");
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<QSizeF>("output");

    QTest::newRow("16:9 video") << 0 << 1920 << 1080 << QSizeF(1440, 874) << QSizeF(1536, 864);
    QTest::newRow("upright video") << 0 << 1080 << 1920 << QSizeF(1440, 874) << QSizeF(486, 864);
    QTest::newRow("16:9 picture") << 3 << 1920 << 1080 << QSizeF(1440, 900) << QSizeF(16.0 * 890 / 9, 890);
}

void TestPlayerWindow::fullScreen()
{
    QFETCH(int, type);
    QFETCH(int, mediaWidth);
    QFETCH(int, mediaHeight);
    QFETCH(QSizeF, area);
    QFETCH(QSizeF, output);

    Detail d = video(mediaWidth, mediaHeight);
    d.type = type;
    d.iconUrl = url(QStringLiteral("landscape.png"));
    d.markPoint = true;
    d.inpoint = 25;
    d.outpoint = 500;
    load(d);
    QQuickItem *areaItem = w->item("recVideoId");
    QQuickItem *out = w->item(type == 3 ? "imageViewId" : "videoOutput");
    QQuickItem *slider = w->item("sliderBarId");
    QQuickItem *markOut = w->item("markOutId");
    QCOMPARE(markOut->x(), slider->width() + 1);

    QCOMPARE(w->call0("fullPlayer").toBool(), true);
    // The platform applies full screen after the call; the area follows the
    // window's size when it arrives.
    QTRY_COMPARE(w->window()->size(), QSize(1440, 900));
    QCOMPARE(areaItem->size(), area);
    QCOMPARE(areaItem->position(), QPointF(0, 0)); // over the title bar
    QCOMPARE(out->size(), output);
    QCOMPARE(out->x(), (area.width() - output.width()) / 2); // cut at both sides
    QQuickItem *scale = w->item("biggerBtnId");
    if (type != 3) {
        QQuickItem *bar = w->item("bar");
        QCOMPARE(bar->y() + bar->height(), 900.0);
        QCOMPARE(bar->width(), 1440.0);
        QCOMPARE(slider->width(), 1440.0 - 276);
        // The out mark stays at the axis's right end.
        QCOMPARE(markOut->x(), slider->width() + 1);
        QVERIFY(markOut->isVisible());
        QCOMPARE(source("biggerBtnId"), QStringLiteral("qrc:/images/btn/smaller-normal.png"));
    }

    // Escape returns to the normal window.
    QTest::keyClick(w->window(), Qt::Key_Escape);
    QTRY_COMPARE(w->window()->size(), QSize(458, kHeight));
    QCOMPARE(w->window()->position(), kStart);
    QCOMPARE(areaItem->size(), QSizeF(450, 253));
    QCOMPARE(areaItem->position(), QPointF(4, 40));
    QCOMPARE(scale->property("bigger").toBool(), false);
    QCOMPARE(source("biggerBtnId"), QStringLiteral("qrc:/images/btn/bigger-normal.png"));
    QCOMPARE(markOut->x(), slider->width() + 1);
    // Escape in the normal window does nothing.
    QTest::keyClick(w->window(), Qt::Key_Escape);
    QCOMPARE(w->window()->property("isFullScreen").toBool(), false);
    QCOMPARE(w->window()->size(), QSize(458, kHeight));
}

void TestPlayerWindow::fullScreenByDoubleTapAndNewResource()
{
    load(video());
    QQuickItem *area = w->item("recVideoId");
    QTest::mouseDClick(w->window(), Qt::LeftButton, {}, centreOf(area));
    QTRY_COMPARE(w->window()->size(), QSize(1440, 900));
    QCOMPARE(source("biggerBtnId"), QStringLiteral("qrc:/images/btn/smaller-normal.png"));

    // The scale button leaves full screen and shows the normal picture.
    click(w->item("biggerBtnId"));
    QTRY_COMPARE(w->window()->size(), QSize(458, kHeight));
    QCOMPARE(source("biggerBtnId"), QStringLiteral("qrc:/images/btn/bigger-normal.png"));

    // A new resource leaves full screen too.
    click(w->item("biggerBtnId"));
    QTRY_COMPARE(w->window()->size(), QSize(1440, 900));
    load(video());
    QTRY_COMPARE(w->window()->size(), QSize(458, kHeight));
    QCOMPARE(area->size(), QSizeF(450, 253));
    QCOMPARE(source("biggerBtnId"), QStringLiteral("qrc:/images/btn/bigger-normal.png"));
}

void TestPlayerWindow::pictureAfterVideo()
{
    load(video());
    QTRY_COMPARE(w->playbackState(), int(QMediaPlayer::PlayingState));

    Detail d;
    d.type = 3;
    d.iconUrl = url(QStringLiteral("portrait.png"));
    d.width = 360;
    d.height = 640;
    load(d);
    QCOMPARE(w->playbackState(), int(QMediaPlayer::StoppedState));
    QCOMPARE(w->player()->property("source").toUrl(), QUrl());
    QVERIFY(!w->item("bar")->isVisible());
    QVERIFY(!w->item("videoOutput")->isVisible());
    QQuickItem *image = w->item("imageViewId");
    QVERIFY(image->isVisible());
    QCOMPARE(source("imageViewId"), url(QStringLiteral("portrait.png")));
    QTRY_COMPARE(image->property("status").toInt(), 1 /* Image.Ready */);
    QCOMPARE(image->size(), QSizeF(360.0 * 253 / 640, 253));
    QCOMPARE(image->property("fillMode").toInt(), 2 /* Image.PreserveAspectCrop */);

    // Space and taps play nothing.
    QTest::keyClick(w->window(), Qt::Key_Space);
    click(w->item("recVideoId"));
    QCOMPARE(w->playbackState(), int(QMediaPlayer::StoppedState));
    QCOMPARE(w->player()->property("source").toUrl(), QUrl());
    const qsizetype streamReads = server->requests(QStringLiteral("/files/seg25.mp4")).size();
    QVERIFY(streamReads > 0);
    QTest::keyClick(w->window(), Qt::Key_Space);
    QCOMPARE(server->requests(QStringLiteral("/files/seg25.mp4")).size(), streamReads);
    // A picture whose file is missing leaves the area black and says so.
    d.iconUrl = url(QStringLiteral("no-such.png"));
    load(d);
    QTRY_VERIFY(logContains(QStringLiteral("---imageViewId onStatusChanged---status Error ")));
    QVERIFY(logContains(QStringLiteral("Error transferring"))); // the image loader's own warning
    takeWarnings();
}

// GStreamer 1.22.0's HTTP source over libsoup 3.2 can crash in its session
// thread when a stream is torn down in the middle of a read; the player has
// it stream over libsoup 2, chosen before the first stream opens.
void TestPlayerWindow::streamsOverLibsoup2()
{
    const auto inProcess = [](const char *library) {
        void *handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    };
    load(video());
    QTRY_COMPARE(w->playbackState(), int(QMediaPlayer::PlayingState));
    QVERIFY(inProcess("libsoup-2.4.so.1"));
    QVERIFY(!inProcess("libsoup-3.0.so.0"));
}

void TestPlayerWindow::videoWithoutStreamFile()
{
    Detail d = video();
    d.streamUrl.clear();
    d.type = 0;
    load(d);
    // The rest of the resource is taken: tabs and panel.
    QCOMPARE(w->item("tabBtnFaceId")->property("text").toString(), QStringLiteral("人物识别"));
    QVERIFY(w->item("basicInfoId")->isVisible());
    QVERIFY(w->item("videoOutput")->isVisible());
    QCOMPARE(w->player()->property("source").toUrl(), QUrl());
    QTest::keyClick(w->window(), Qt::Key_Space);
    QCOMPARE(w->playbackState(), int(QMediaPlayer::StoppedState));
    // Said in the log, and no error dialog (which would close the player).
    QCOMPARE(takeWarnings(), QStringList{"play: the resource has no low-resolution stream file; nothing plays"});
    QVERIFY(!w->object("errorDialogId")->property("visible").toBool());
    QVERIFY(w->window()->isVisible());
}

void TestPlayerWindow::getAttributeValue_data()
{
    QTest::addColumn<QJsonArray>("metadata");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("value");

    const QJsonArray twice{QJsonObject{{"attributeId", "描述"}, {"value", "first"}},
                           QJsonObject{{"attributeId", "正题名"}, {"value", "title"}},
                           QJsonObject{{"attributeId", "描述"}, {"value", "second"}}};
    QTest::newRow("first of two") << twice << "描述" << "first";
    QTest::newRow("absent") << twice << "文件格式" << "";
    QTest::newRow("no metadata") << QJsonArray() << "描述" << "";
}

void TestPlayerWindow::getAttributeValue()
{
    QFETCH(QJsonArray, metadata);
    QFETCH(QString, id);
    QFETCH(QString, value);

    // A picture without its file: nothing to load or play.
    Detail d;
    d.type = 3;
    QJsonObject o = detail(d);
    o.insert(QStringLiteral("metadata"), metadata);
    w->setResource(o);
    QCOMPARE(w->call("getAttributeValue", id).toString(), value);
}

void TestPlayerWindow::marks()
{
    Detail d = video();
    d.markPoint = true;
    d.inpoint = 250;
    d.outpoint = 500;
    load(d);
    QQuickItem *slider = w->item("sliderBarId");
    QCOMPARE(slider->width(), 174.0);
    QQuickItem *in = w->item("markInId");
    QQuickItem *out = w->item("markOutId");
    QVERIFY(in->isVisible());
    QVERIFY(out->isVisible());
    QCOMPARE(in->x(), -1.0);
    QCOMPARE(out->x(), slider->width() + 1);
    QCOMPARE(in->property("color").value<QColor>(), QColor("red"));
    QCOMPARE(in->size(), QSizeF(1, 10));
    QCOMPARE(w->window()->property("startMsTime").toDouble(), 10000.0);
    QCOMPARE(w->window()->property("endMsTime").toDouble(), 20000.0);
    QVERIFY(logContains(QStringLiteral("setResoureInfo startMsTime:10000 endMsTime:20000")));

    // The next resource without a mark hides them.
    load(video());
    QVERIFY(!in->isVisible());
    QVERIFY(!out->isVisible());
    QCOMPARE(w->item("bar")->property("showMarkPoint").toBool(), false);
}

void TestPlayerWindow::positionLabel_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << qint64(0) << "00:00:00:00";
    QTest::newRow("15 s") << qint64(15000) << "00:00:15:00";
    QTest::newRow("last frame of the day") << qint64(86399960) << "23:59:59:24";
    QTest::newRow("24 h") << qint64(86400000) << "00:00:00:00";
    QTest::newRow("100 h") << qint64(360000000) << "00:00:00:00";
}

void TestPlayerWindow::positionLabel()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QVariant result;
    QVERIFY(QMetaObject::invokeMethod(w->item("bar"), "getTime", Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, QVariant(ms))));
    QCOMPARE(result.toString(), text);
}

void TestPlayerWindow::totalLabel_data()
{
    QTest::addColumn<qint64>("inpoint");
    QTest::addColumn<qint64>("outpoint");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("total");

    QTest::newRow("out point 20 s") << qint64(0) << qint64(500) << 25 << 1 << "00:00:20:00";
    QTest::newRow("29.97") << qint64(0) << qint64(600) << 30000 << 1001 << "00:00:20:00";
    // Without an out point after the in point the media's end counts.
    QTest::newRow("no out point") << qint64(250) << qint64(0) << 25 << 1 << "00:00:30:00";
    QTest::newRow("out before in") << qint64(500) << qint64(250) << 25 << 1 << "00:00:30:00";
}

void TestPlayerWindow::totalLabel()
{
    QFETCH(qint64, inpoint);
    QFETCH(qint64, outpoint);
    QFETCH(int, rate);
    QFETCH(int, scale);
    QFETCH(QString, total);

    Detail d = video();
    d.inpoint = inpoint;
    d.outpoint = outpoint;
    d.markPoint = true;
    d.standardRate = rate;
    d.standardScale = scale;
    load(d);
    QVERIFY(w->waitLoaded());
    QTRY_COMPARE(w->item("totalTimeLabelId")->property("text").toString(), total);
}

void TestPlayerWindow::volume()
{
    load(video());
    QObject *audio = w->audio();
    QQuickItem *button = w->item("volumeBtnId");
    const auto volume = [&] { return audio->property("volume").toDouble(); };

    // Up at full volume changes nothing.
    QTest::keyClick(w->window(), Qt::Key_Up);
    QCOMPARE(volume(), 1.0);
    // Seven steps down: 0.3, with the sound-on picture.
    for (int i = 0; i < 7; ++i)
        QTest::keyClick(w->window(), Qt::Key_Down);
    QCOMPARE(volume(), qreal(float(0.3)));
    QCOMPARE(source("volumeBtnId"), QStringLiteral("qrc:/images/btn/sound_.png"));
    // A click mutes, the next one gives 0.5, not the level before.
    click(button);
    QCOMPARE(volume(), 0.0);
    QCOMPARE(source("volumeBtnId"), QStringLiteral("qrc:/images/btn/sound.png"));
    click(button);
    QCOMPARE(volume(), 0.5);
    QCOMPARE(source("volumeBtnId"), QStringLiteral("qrc:/images/btn/sound_.png"));
    // Up from muted: 0.1 and the sound-on picture.
    click(button);
    QTest::keyClick(w->window(), Qt::Key_Up);
    QCOMPARE(volume(), qreal(float(0.1)));
    QCOMPARE(source("volumeBtnId"), QStringLiteral("qrc:/images/btn/sound_.png"));
    // Ten Downs from 1 reach exactly 0 with the muted picture; more stay there.
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(w->window(), Qt::Key_Up);
    QCOMPARE(volume(), 1.0);
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(w->window(), Qt::Key_Down);
    QCOMPARE(volume(), 0.0);
    QCOMPARE(source("volumeBtnId"), QStringLiteral("qrc:/images/btn/sound.png"));
    QTest::keyClick(w->window(), Qt::Key_Down);
    QCOMPARE(volume(), 0.0);
}

void TestPlayerWindow::themeDatagramRecolours()
{
    launcher::theme = 0;
    w.reset(new PlayerWindow);
    QVERIFY(w->create());
    w->attachModel();
    QVERIFY(QTest::qWaitForWindowExposed(w->window()));
    load(video());
    const auto colour = [&](const char *name, const char *property = "color") {
        return w->item(name)->property(property).value<QColor>();
    };
    QQuickItem *background = qobject_cast<QQuickItem *>(
        w->window()->property("background").value<QObject *>());
    QVERIFY(background);
    const auto tabText = [&] {
        return QQmlProperty::read(w->item("tabBtnVoiceId"), QStringLiteral("contentItem.color")).value<QColor>();
    };
    QCOMPARE(background->property("color").value<QColor>(), QColor("#FFFFFF"));
    QCOMPARE(colour("titleBarId"), QColor("#FFFFFF"));
    QCOMPARE(tabText(), QColor("#333333"));

    sendToPlayer("currentThemeChange:1");
    QCOMPARE(w->config()->property("currentTheme").toInt(), 1);
    QCOMPARE(background->property("color").value<QColor>(), QColor("#101112"));
    QCOMPARE(QQmlProperty::read(background, QStringLiteral("border.color")).value<QColor>(), QColor("#151517"));
    QCOMPARE(colour("titleBarId"), QColor("#232426"));
    QCOMPARE(QQmlProperty::read(w->item("tabBarId"), QStringLiteral("background.color")).value<QColor>(),
             QColor("#101112"));
    QCOMPARE(tabText(), QColor("#899199"));
    // The current tab stays blue whatever the theme.
    QCOMPARE(QQmlProperty::read(w->item("tabBtnInfoId"), QStringLiteral("contentItem.color")).value<QColor>(),
             QColor("#2D7FF0"));

    // Back to white; then a number without a theme keeps the colours and is
    // logged.
    sendToPlayer("currentThemeChange:0");
    QCOMPARE(background->property("color").value<QColor>(), QColor("#FFFFFF"));
    sendToPlayer("currentThemeChange:2");
    QVERIFY(logContains(QStringLiteral("onCurrentThemeChanged currentTheme:2")));
    QCOMPARE(w->config()->property("currentTheme").toInt(), 2);
    QCOMPARE(background->property("color").value<QColor>(), QColor("#FFFFFF"));
    QCOMPARE(colour("titleBarId"), QColor("#FFFFFF"));
    QCOMPARE(tabText(), QColor("#333333"));
}

void TestPlayerWindow::moveButton()
{
    QQuickItem *move = w->item("canMoveBtnId");
    QCOMPARE(move->size(), QSizeF(13, 12.97));
    // Before the move button is clicked, the title bar does not drag.
    drag(QPoint(100, 20), {QPoint(200, 5)});
    QCOMPARE(w->window()->position(), kStart);
    QCOMPARE(sentToClient(), QStringList());

    // Each click at the docked position says "movable".
    click(move);
    click(move);
    QCOMPARE(sentToClient(), (QStringList{"movable", "movable"}));
    QCOMPARE(source("canMoveBtnId"), QStringLiteral("qrc:/images/btn/movable-click"));

    // Away from it, the click says nothing but dragging stays unlocked.
    w->window()->setPosition(kStart + QPoint(1, 0));
    click(move);
    QCOMPARE(sentToClient(), QStringList());
    drag(QPoint(100, 20), {QPoint(10, 5)});
    QCOMPARE(w->window()->position(), kStart + QPoint(11, 5));
}

void TestPlayerWindow::dragThresholds_data()
{
    QTest::addColumn<QPoint>("step");
    QTest::addColumn<bool>("moved");
    // The window is 458 x 730 at (1000, 200): "moved" only strictly beyond
    // its own width or height from there.
    QTest::newRow("x 1458") << QPoint(458, 0) << false;
    QTest::newRow("x 1459") << QPoint(459, 0) << true;
    QTest::newRow("x 542") << QPoint(-458, 0) << false;
    QTest::newRow("x 541") << QPoint(-459, 0) << true;
    QTest::newRow("y 930") << QPoint(0, 730) << false;
    QTest::newRow("y 931") << QPoint(0, 731) << true;
    QTest::newRow("y -530") << QPoint(0, -730) << false;
    QTest::newRow("y -531") << QPoint(0, -731) << true;
}

void TestPlayerWindow::dragThresholds()
{
    QFETCH(QPoint, step);
    QFETCH(bool, moved);

    click(w->item("canMoveBtnId"));
    QCOMPARE(sentToClient(), QStringList{"movable"});
    const QPoint grab(100, 20);
    const QPoint further(step.x() > 0 ? 1 : step.x() < 0 ? -1 : 0, step.y() > 0 ? 1 : step.y() < 0 ? -1 : 0);
    QTest::mousePress(w->window(), Qt::LeftButton, {}, grab);
    QTest::mouseMove(w->window(), grab + step);
    QCOMPARE(w->window()->position(), kStart + step);
    QCOMPARE(sentToClient(), moved ? QStringList{"moved"} : QStringList());
    // Every further step beyond the distance says it again; a step back
    // inside says nothing.
    QTest::mouseMove(w->window(), grab + further);
    QCOMPARE(sentToClient(), QStringList{"moved"});
    QTest::mouseMove(w->window(), grab - further * 100);
    QCOMPARE(sentToClient(), QStringList());
    QTest::mouseRelease(w->window(), Qt::LeftButton, {}, grab);
    QCOMPARE(w->window()->position(), kStart + step + further - further * 100);
    // A real pointer stays on the bar while the window follows it; the test's
    // pointer jumps, and the test tool says so.
    const QStringList warnings = takeWarnings().filter(QRegularExpression("^(?!Mouse event at .* occurs outside)"));
    QCOMPARE(warnings, QStringList());
}

void TestPlayerWindow::closeButton_data()
{
    QTest::addColumn<QByteArray>("clientMove"); // a "movedPostion:" datagram first, or empty
    QTest::addColumn<bool>("drag");             // then a drag by the user
    QTest::addColumn<QPoint>("userMove");       // where the drag leaves the window
    QTest::addColumn<QStringList>("sent");

    const QByteArray none;
    const QByteArray clientMove("movedPostion:1200,300");
    QTest::newRow("docked") << none << false << QPoint() << QStringList{"close"};
    // The client moves the docked player along with its own window: still
    // docked, so the client must hear "close".
    QTest::newRow("after the client moved it") << clientMove << false << QPoint() << QStringList{"close"};
    QTest::newRow("dragged away by the user") << none << true << QPoint(30, 0) << QStringList();
    QTest::newRow("moved by the client, then dragged") << clientMove << true << QPoint(0, 5) << QStringList();
    QTest::newRow("dragged and brought back") << none << true << QPoint(0, 0) << QStringList{"close"};
}

void TestPlayerWindow::closeButton()
{
    QFETCH(QByteArray, clientMove);
    QFETCH(bool, drag);
    QFETCH(QPoint, userMove);
    QFETCH(QStringList, sent);

    if (!clientMove.isEmpty()) {
        sendToPlayer(clientMove);
        QCOMPARE(w->window()->position(), QPoint(1200, 300));
        QVERIFY(w->model()->inInitPosition());
    }
    if (drag) {
        click(w->item("canMoveBtnId"));
        sentToClient();
        this->drag(QPoint(100, 20), {QPoint(40, 0), userMove - QPoint(40, 0)});
    }
    click(w->item("closeBtnId"));
    QVERIFY(!w->window()->isVisible());
    QCOMPARE(sentToClient(), sent);
}

void TestPlayerWindow::errorDialog_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("address");

    // The GStreamer backend reports every failed stream as a resource error.
    const QJsonObject notMedia{{"path", "/files/seg25.mp4"}, {"body", "this is no media file"},
                               {"headers", QJsonObject{{"Content-Type", "text/plain"}}}};
    QTest::newRow("404") << QJsonObject{{"path", "/files/seg25.mp4"}, {"status", 404}, {"body", "no"}} << "";
    QTest::newRow("403") << QJsonObject{{"path", "/files/seg25.mp4"}, {"status", 403}} << "";
    QTest::newRow("not media") << notMedia << "";
    QTest::newRow("dropped before the answer") << QJsonObject{{"path", "/files/seg25.mp4"}, {"drop", true}} << "";
    QTest::newRow("nobody listens") << QJsonObject()
                                    << QStringLiteral("http://127.0.0.1:%1/seg25.mp4").arg(TestSupport::freeTcpPort());
}

void TestPlayerWindow::errorDialog()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, address);

    if (!fault.isEmpty())
        QVERIFY(server->addFault(fault));
    Detail d = video();
    if (!address.isEmpty())
        d.streamUrl = address;
    load(d);
    QObject *dialog = w->object("errorDialogId");
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), 15000);
    QCOMPARE(dialog->property("mTitle").toString(), QStringLiteral("Resource Error"));
    QCOMPARE(dialog->property("mText").toString(),
             QStringLiteral("The audio cannot be played due to a problem allocating resources."));
    QVERIFY(logContains(QStringLiteral("onErrorOccurred: ")));
    // Placed at (100, 60) in the video area and moved in only as far as the
    // window needs to show it whole.
    QCOMPARE(dialog->property("width").toDouble(), 440.0);
    QQuickItem *ok = w->item("errorConfirmBtnId");
    QVERIFY(ok);
    const QPointF okInWindow = ok->mapToScene(QPointF(0, 0));
    QVERIFY(okInWindow.x() >= 0 && okInWindow.x() + ok->width() <= 458);
    QCOMPARE(dialog->property("y").toDouble(), 60.0);
    // Modal: a press on the window behind it reaches nothing, and it stays.
    QTest::keyClick(w->window(), Qt::Key_Escape);
    click(w->item("tabBtnVoiceId"));
    QVERIFY(dialog->property("visible").toBool());
    QCOMPARE(w->item("tabBarId")->property("currentIndex").toInt(), 0);

    // "确定" closes the dialog and the window, and tells the client.
    click(ok);
    QTRY_VERIFY(!w->window()->isVisible());
    QCOMPARE(sentToClient(), QStringList{"close"});
    takeWarnings(); // the media backend's own lines about the failed stream
}

void TestPlayerWindow::errorKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("resource") << int(QMediaPlayer::ResourceError) << "Resource Error"
                              << "The audio cannot be played due to a problem allocating resources.";
    QTest::newRow("format") << int(QMediaPlayer::FormatError) << "Format Error" << "The audio format is not supported.";
    QTest::newRow("network") << int(QMediaPlayer::NetworkError) << "Network Error"
                             << "The audio cannot be played due to network issues.";
    QTest::newRow("access") << int(QMediaPlayer::AccessDeniedError) << "Access Denied"
                            << "The audio cannot be played due to insufficient permissions.";
    QTest::newRow("no error") << int(QMediaPlayer::NoError) << "" << "";
}

// The backend here raises resource errors only; the other kinds are
// reported through the player's own signal, as another backend would.
void TestPlayerWindow::errorKinds()
{
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, text);

    QVERIFY(QMetaObject::invokeMethod(w->player(), "errorOccurred", Q_ARG(QMediaPlayer::Error, QMediaPlayer::Error(kind)),
                                      Q_ARG(QString, QStringLiteral("reported"))));
    QObject *dialog = w->object("errorDialogId");
    QCOMPARE(dialog->property("visible").toBool(), !title.isEmpty());
    QCOMPARE(dialog->property("mTitle").toString(), title);
    QCOMPARE(dialog->property("mText").toString(), text);
    QVERIFY(logContains(QStringLiteral("onErrorOccurred: reported")));
}

int main(int argc, char **argv)
{
    // One 1440 x 900 screen for the offscreen platform.
    QTemporaryFile screens;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screens.open()) {
        screens.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1440, "height": 900,
                         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    }
    QApplication app(argc, argv);
    TestPlayerWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playerwindow.moc"
