// The real player window with a real ResModel under the offscreen platform
// (one 1440x900 screen), driven through the functions ResModel calls by
// name with resource details whose files the fake resource server serves
// over HTTP: the functions and lists the model hands the window, tabs by
// media type, output sizes, full screen, pictures, the control bar's marks,
// labels and volume. The title bar, the theme and the error dialog, which
// talk to the client, are tst_playertitlebar's.
#include "windowsuite.h"

#include <dlfcn.h>

#include <QJSValue>
#include <QColor>
#include <QMediaPlayer>
#include <QQmlProperty>

#include <tuple>

using namespace PlayerTest;

class TestPlayerWindow : public QObject, public WindowSuite
{
    Q_OBJECT
public:
    // Those that load resources and read the window's tabs, layout, media
    // and labels, and those that read only what the model logs, share a
    // window by group; the volume test, which leaves another volume, comes
    // last in its group. A window as it starts is new for each.
    TestPlayerWindow()
        : WindowSuite({ { "modelListsLoggedAsScriptWritesThem", "console" },
                        { "modelLogsLineAsConsole", "console" },
                        { "modelLogsUndefinedAsConsole", "console" },
                        { "tabsByType", "tabs" },
                        { "tabClicksAndInit", "tabs" },
                        { "outputSize", "layout" },
                        { "fullScreen", "layout" },
                        { "fullScreenByDoubleTapAndNewResource", "layout" },
                        { "pictureAfterVideo", "media" },
                        { "streamsOverLibsoup2", "media" },
                        { "videoWithoutStreamFile", "media" },
                        { "getAttributeValue", "labels" },
                        { "marks", "labels" },
                        { "positionLabel", "labels" },
                        { "totalLabel", "labels" },
                        { "volume", "labels" } },
                      "loadsBeforeTheModelArrives")
    {
    }

private slots:
    void initTestCase() { startSuite(); }
    void init() { initWindow(); }
    void cleanup() { cleanupWindow(); }
    void cleanupTestCase() { endSuite(); }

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
};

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

int main(int argc, char **argv)
{
    return WindowSuite::run<TestPlayerWindow>(argc, argv);
}

#include "tst_playerwindow.moc"
