// The real player window's title bar, theme and error dialog under the
// offscreen platform (one 1440x900 screen), over real UDP with a stand-in
// for the client's socket: the theme datagram, the move button, the drag
// thresholds, the close button and the media error dialog, with what the
// player tells the client.
#include "windowsuite.h"

#include <QColor>
#include <QMediaPlayer>
#include <QQmlProperty>

using namespace PlayerTest;

class TestPlayerTitleBar : public QObject, public WindowSuite
{
    Q_OBJECT
public:
    // The drag thresholds share a window, which each row drags from its
    // place; a window given another theme, unlocked by its move button or
    // one that closes is new for each.
    TestPlayerTitleBar() : WindowSuite({ { "dragThresholds", "drag" } }) {}

private slots:
    void initTestCase() { startSuite(); }
    void init() { initWindow(); }
    void cleanup() { cleanupWindow(); }
    void cleanupTestCase() { endSuite(); }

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
};

void TestPlayerTitleBar::themeDatagramRecolours()
{
    // The window starts in the white theme, the settings' own.
    QCOMPARE(launcher::theme, 0);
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

void TestPlayerTitleBar::moveButton()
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

void TestPlayerTitleBar::dragThresholds_data()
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

void TestPlayerTitleBar::dragThresholds()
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

void TestPlayerTitleBar::closeButton_data()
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

void TestPlayerTitleBar::closeButton()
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

void TestPlayerTitleBar::errorDialog_data()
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

void TestPlayerTitleBar::errorDialog()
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

void TestPlayerTitleBar::errorKinds_data()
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
void TestPlayerTitleBar::errorKinds()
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
    return WindowSuite::run<TestPlayerTitleBar>(argc, argv);
}

#include "tst_playertitlebar.moc"
