// ResModel against a real window document: the datagram link with the client
// over real UDP on 127.0.0.1 (a plain socket stands in for the client), the
// key filter, a forwarded parameter and the window-position operations.
#include "localprobes.h"
#include "messagelog.h"
#include "playersettings.h"
#include "resmodel.h"

#include <QKeyEvent>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopedPointer>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

namespace {

// Everything logged, so a test can wait until the player has handled a
// datagram that changes nothing visible.
QStringList &g_log = loggedMessages();

// A window with the functions ResModel calls, a text field and a nested
// item, enough to watch what ResModel does to its window.
const char *windowDocument = R"(
import QtQuick
import QtQuick.Controls
Window {
    width: 458
    height: 600
    visible: true
    flags: Qt.FramelessWindowHint | Qt.Dialog
    property int initCalls: 0
    function init() { initCalls++ }
    Column {
        TextField { objectName: "field"; width: 200 }
        Item {
            objectName: "outer"
            width: 100; height: 20
            Keys.onPressed: (event) => { event.accepted = false }
            Item { objectName: "inner"; width: 50; height: 20 }
        }
    }
}
)";

} // namespace

class TestPlayerLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void followsClientMessages_data();
    void followsClientMessages();
    void heightOnlyWhenChanged();
    void themeDatagram_data();
    void themeDatagram();
    void sendsToClient_data();
    void sendsToClient();
    void ignoresDatagramsFromOtherHosts();
    void receivePortIsNotShared();
    void bindFailureWarnsAndGoesOn();
    void keyPressGivesOneSignal_data();
    void keyPressGivesOneSignal();
    void forwardedParameter();
    void windowPosition();
    void clientMoveIsTheNewReference_data();
    void clientMoveIsTheNewReference();

private:
    void makeWindow();
    void sendAndWait(const QList<QByteArray> &messages);

    QQmlEngine *engine = nullptr;
    QScopedPointer<QQuickWindow> window;
    QScopedPointer<ResModel> model;
    QUdpSocket client; // the client's end: receives what the player sends
    quint16 playerPort = 0;
    quint16 launcherPort = 0;
    int sentinel = 0;
};

void TestPlayerLink::initTestCase()
{
    installMessageRecorder();
    engine = new QQmlEngine(this);
}

void TestPlayerLink::init()
{
    launcher::resetSettings();
    g_log.clear();
    playerPort = TestSupport::freeUdpPort();
    QVERIFY(playerPort);
    QVERIFY(client.bind(QHostAddress::LocalHost, 0));
    launcherPort = client.localPort();
    // The test seam: each test gets its own ports, so parallel suites and a
    // real client on this machine never meet.
    qputenv("VISTREL_TEST_PLAYER_UDP_PORT", QByteArray::number(playerPort));
    qputenv("VISTREL_TEST_LAUNCHER_UDP_PORT", QByteArray::number(launcherPort));
    makeWindow();
}

void TestPlayerLink::cleanup()
{
    if (model)
        qApp->removeEventFilter(model.data());
    model.reset();
    window.reset();
    client.close();
}

void TestPlayerLink::makeWindow()
{
    QQmlComponent component(engine);
    component.setData(windowDocument, QUrl());
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    window.reset(qobject_cast<QQuickWindow *>(component.create()));
    QVERIFY(window);
    window->setPosition(100, 50);
    window->setHeight(800);
    QVERIFY(QTest::qWaitForWindowExposed(window.data()));
    model.reset(new ResModel(window.data()));
    model->setWindowInitPosition(window->x(), window->y());
}

// Sends the messages, then a marker that matches nothing, and waits until
// the player has logged the marker: datagrams on loopback keep their order,
// so every message before it has been applied.
void TestPlayerLink::sendAndWait(const QList<QByteArray> &messages)
{
    QUdpSocket sender;
    QVERIFY(sender.bind(QHostAddress::LocalHost, 0));
    for (const QByteArray &m : messages)
        QCOMPARE(sender.writeDatagram(m, QHostAddress::LocalHost, playerPort), qint64(m.size()));
    const QByteArray marker = "marker-" + QByteArray::number(++sentinel);
    sender.writeDatagram(marker, QHostAddress::LocalHost, playerPort);
    const QString expected = QStringLiteral("player Received IPv4 datagram: ") + QString::fromLatin1(marker);
    QTRY_VERIFY_WITH_TIMEOUT(g_log.contains(expected), 5000);
}

void TestPlayerLink::followsClientMessages_data()
{
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("onTop");
    QTest::addColumn<int>("state"); // Qt::WindowState, or -1 for "closed"

    const QPoint start(100, 50);
    const int normal = Qt::WindowNoState;
    QTest::newRow("move") << QList<QByteArray>{ "movedPostion:1800,120" } << QPoint(1800, 120) << 800 << false << normal;
    QTest::newRow("move, one part") << QList<QByteArray>{ "movedPostion:1800" } << start << 800 << false << normal;
    QTest::newRow("move, three parts") << QList<QByteArray>{ "movedPostion:1,2,3" } << start << 800 << false << normal;
    QTest::newRow("move, x not a number") << QList<QByteArray>{ "movedPostion:abc,120" } << QPoint(0, 120) << 800 << false << normal;
    QTest::newRow("height") << QList<QByteArray>{ "heightChanged:900" } << start << 900 << false << normal;
    QTest::newRow("730 right after start changes nothing")
        << QList<QByteArray>{ "heightChanged:730" } << start << 800 << false << normal;
    QTest::newRow("width is ignored") << QList<QByteArray>{ "widthChanged:1200" } << start << 800 << false << normal;
    QTest::newRow("text ends at a zero byte")
        << QList<QByteArray>{ QByteArray("heightChanged:900\0" "123", 21) } << start << 900 << false << normal;
    QTest::newRow("minimized") << QList<QByteArray>{ "minimized" } << start << 800 << false << int(Qt::WindowMinimized);
    QTest::newRow("normal after minimized")
        << QList<QByteArray>{ "minimized", "normal" } << start << 800 << true << normal;
    QTest::newRow("normalize is taken for normal")
        << QList<QByteArray>{ "minimized", "normalize" } << start << 800 << true << normal;
    QTest::newRow("Normal matches nothing")
        << QList<QByteArray>{ "minimized", "Normal" } << start << 800 << false << int(Qt::WindowMinimized);
    QTest::newRow("unknown text") << QList<QByteArray>{ "hello", "" } << start << 800 << false << normal;
    QTest::newRow("closeWindow") << QList<QByteArray>{ "closeWindow" } << start << 800 << false << -1;
}

void TestPlayerLink::followsClientMessages()
{
    QFETCH(QList<QByteArray>, messages);
    QFETCH(QPoint, position);
    QFETCH(int, height);
    QFETCH(bool, onTop);
    QFETCH(int, state);

    sendAndWait(messages);
    QCOMPARE(window->position(), position);
    QCOMPARE(window->height(), height);
    QCOMPARE(window->width(), 458);
    QCOMPARE(window->flags().testFlag(Qt::WindowStaysOnTopHint), onTop);
    if (state < 0) {
        QVERIFY(!window->isVisible());
    } else {
        QVERIFY(window->isVisible());
        QCOMPARE(int(window->windowState()), state);
    }
}

void TestPlayerLink::heightOnlyWhenChanged()
{
    sendAndWait({ "heightChanged:900" });
    QCOMPARE(window->height(), 900);
    // The user shrinks the window; the same height again is no change.
    window->setHeight(500);
    sendAndWait({ "heightChanged:900" });
    QCOMPARE(window->height(), 500);
    sendAndWait({ "heightChanged:901" });
    QCOMPARE(window->height(), 901);
}

void TestPlayerLink::themeDatagram_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("after");
    QTest::newRow("to black") << 0 << QByteArray("currentThemeChange:1") << 1;
    QTest::newRow("to white") << 1 << QByteArray("currentThemeChange:0") << 0;
    QTest::newRow("not a number is white") << 1 << QByteArray("currentThemeChange:x") << 0;
    QTest::newRow("same theme still signals") << 1 << QByteArray("currentThemeChange:1") << 1;
}

void TestPlayerLink::themeDatagram()
{
    QFETCH(int, before);
    QFETCH(QByteArray, message);
    QFETCH(int, after);

    launcher::theme = before;
    QSignalSpy spy(model.data(), &ResModel::currentTheme);
    sendAndWait({ message });
    QCOMPARE(spy.count(), 1);
    QCOMPARE(model->getTheme(), after);
}

void TestPlayerLink::sendsToClient_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("close") << "close";
    QTest::newRow("moved") << "moved";
    QTest::newRow("movable") << "movable";
}

void TestPlayerLink::sendsToClient()
{
    QFETCH(QString, message);
    model->sendBroadcast(message);
    QTRY_VERIFY_WITH_TIMEOUT(client.hasPendingDatagrams(), 5000);
    const QNetworkDatagram d = client.receiveDatagram();
    QCOMPARE(d.data(), message.toUtf8()); // no terminator
    QVERIFY(d.senderAddress().isLoopback());
    QVERIFY(d.senderPort() != playerPort); // from the send socket, not the receive one
    QVERIFY(!client.hasPendingDatagrams());
}

void TestPlayerLink::ignoresDatagramsFromOtherHosts()
{
    // A sender on one of this machine's own non-loopback addresses stands in
    // for anything that is not the client on loopback.
    QHostAddress outside;
    const auto addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &a : addresses) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) {
            outside = a;
            break;
        }
    }
    if (outside.isNull())
        QSKIP("no non-loopback IPv4 address on this machine");
    QUdpSocket stranger;
    QVERIFY(stranger.bind(outside, 0));
    if (stranger.writeDatagram("heightChanged:999", QHostAddress::LocalHost, playerPort) < 0)
        QSKIP("this machine does not route a non-loopback source to 127.0.0.1");
    QTRY_VERIFY_WITH_TIMEOUT(g_log.filter("player ignores datagram from").size() == 1, 5000);
    sendAndWait({});
    QCOMPARE(window->height(), 800);
}

void TestPlayerLink::receivePortIsNotShared()
{
    QUdpSocket thief;
    QVERIFY(!thief.bind(QHostAddress::LocalHost, playerPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    QUdpSocket thiefAny;
    QVERIFY(!thiefAny.bind(QHostAddress::AnyIPv4, playerPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    // And the player still gets the client's datagrams.
    sendAndWait({ "heightChanged:900" });
    QCOMPARE(window->height(), 900);
}

void TestPlayerLink::bindFailureWarnsAndGoesOn()
{
    // Another player already holds the port.
    QTest::ignoreMessage(QtWarningMsg, "player udpSocket bind port fail");
    ResModel second(window.data());
    second.sendBroadcast(QStringLiteral("close"));
    QTRY_VERIFY_WITH_TIMEOUT(client.hasPendingDatagrams(), 5000);
    QCOMPARE(client.receiveDatagram().data(), QByteArray("close"));
}

void TestPlayerLink::keyPressGivesOneSignal_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("signalName");

    const QList<QPair<int, QString>> keys = {
        { Qt::Key_Escape, "escPressed" }, { Qt::Key_Space, "spacePressed" },
        { Qt::Key_Left, "leftPressed" },  { Qt::Key_Right, "rightPressed" },
        { Qt::Key_Up, "upPressed" },      { Qt::Key_Down, "downPressed" },
    };
    for (const QString &focus : { QStringLiteral("field"), QStringLiteral("inner"), QString() }) {
        for (const auto &k : keys) {
            const QString row = (focus.isEmpty() ? QStringLiteral("no focus") : focus) + QLatin1Char(' ') + k.second;
            QTest::newRow(qPrintable(row)) << focus << k.first << k.second;
        }
    }
}

void TestPlayerLink::keyPressGivesOneSignal()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, signalName);

    qApp->installEventFilter(model.data());
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window.data()));
    QQuickItem *field = window->findChild<QQuickItem *>("field");
    QVERIFY(field);
    if (!focus.isEmpty()) {
        QQuickItem *item = window->findChild<QQuickItem *>(focus);
        QVERIFY(item);
        item->forceActiveFocus();
        QVERIFY(item->hasActiveFocus());
    }

    const QStringList names = { "escPressed", "spacePressed", "leftPressed", "rightPressed", "upPressed", "downPressed" };
    QList<QSharedPointer<QSignalSpy>> spies;
    for (const QString &name : names) {
        const QByteArray signature = QByteArray("2") + name.toLatin1() + "()";
        spies.append(QSharedPointer<QSignalSpy>::create(model.data(), signature.constData()));
    }

    QTest::keyClick(window.data(), Qt::Key(key));
    QTest::keyClick(window.data(), Qt::Key(key));

    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(spies.at(i)->count(), names.at(i) == signalName ? 2 : 0);
    // The filter hands the key on: a focused text field still types it.
    if (focus == QLatin1String("field") && key == Qt::Key_Space)
        QCOMPARE(field->property("text").toString(), QStringLiteral("  "));
}

void TestPlayerLink::forwardedParameter()
{
    launcher::parseParam(QStringLiteral("pos=100|50&tenantId=t1&resourceId=r1&inpoint=10&outpoint=20&theme=0"));
    model.reset(); // frees the port for the new one
    model.reset(new ResModel(window.data())); // takes the start theme
    QSignalSpy themeSpy(model.data(), &ResModel::currentTheme);

    // Same theme: no signal; the window is re-initialised; points reset;
    // missing keys keep their values; the window neither moves nor resizes.
    model->messageReceived(QStringLiteral("pos=5|6&height=300&resourceId=r2&theme=0"));
    QCOMPARE(themeSpy.count(), 0);
    QCOMPARE(window->property("initCalls").toInt(), 1);
    QCOMPARE(launcher::resourceId, QStringLiteral("r2"));
    QCOMPARE(launcher::tenantId, QStringLiteral("t1"));
    QCOMPARE(launcher::inpoint, qint64(0));
    QCOMPARE(launcher::outpoint, qint64(0));
    QCOMPARE(window->position(), QPoint(100, 50));
    QCOMPARE(window->height(), 800);
    QVERIFY(g_log.contains(QStringLiteral("---messageReceived---message: \"pos=5|6&height=300&resourceId=r2&theme=0\"")));

    // Another theme: one signal.
    model->messageReceived(QStringLiteral("resourceId=r3&theme=1"));
    QCOMPARE(themeSpy.count(), 1);
    QCOMPARE(model->getTheme(), 1);
    QCOMPARE(window->property("initCalls").toInt(), 2);

    // After a theme datagram the window shows that theme; a parameter that
    // brings back the earlier theme must change it again.
    sendAndWait({ "currentThemeChange:0" });
    QCOMPARE(themeSpy.count(), 2);
    model->messageReceived(QStringLiteral("resourceId=r4&theme=1"));
    QCOMPARE(themeSpy.count(), 3);
    QCOMPARE(model->getTheme(), 1);

    // A parameter without a resource (a plain second start) leaves the
    // playing resource, its settings and the theme alone.
    model->messageReceived(QStringLiteral("pos=0|0&tenantId=&userId=&userName=&url=&resourceId=&isProductLib=0"));
    QCOMPARE(launcher::resourceId, QStringLiteral("r4"));
    QCOMPARE(launcher::tenantId, QStringLiteral("t1"));
    QCOMPARE(window->property("initCalls").toInt(), 3);
    QCOMPARE(themeSpy.count(), 3);
}

void TestPlayerLink::windowPosition()
{
    QVERIFY(model->inInitPosition());
    QCOMPARE(model->getInitPositionX(), 100);
    QCOMPARE(model->getInitPositionY(), 50);
    window->setPosition(101, 50);
    QVERIFY(!model->inInitPosition());
    window->setPosition(100, 50);
    QVERIFY(model->inInitPosition());

    model->setOnTop(true);
    QVERIFY(window->flags().testFlag(Qt::WindowStaysOnTopHint));
    model->setOnTop(false);
    QVERIFY(!window->flags().testFlag(Qt::WindowStaysOnTopHint));

    launcher::isProductLib = 2;
    QVERIFY(!model->isProductLib());
    launcher::isProductLib = 1;
    QVERIFY(model->isProductLib());
    QCOMPARE(model->model(), model.data());

    // Until a resource is loaded the rate is 25/1.
    QCOMPARE(model->frameToTimeCode(26L), QStringLiteral("00:00:01:01"));
    QCOMPARE(model->msToTimeCode(1000L), QStringLiteral("00:00:01:00"));
    QCOMPARE(model->frameToTimeCode(30L, 30000, 1001), QStringLiteral("00:00:01:00"));
    QCOMPARE(model->frameToMs(1L, 3, 1), 334L);

    // Without a window: nothing to place, and never at the initial position.
    QTest::ignoreMessage(QtWarningMsg, "player udpSocket bind port fail");
    ResModel lonely(nullptr);
    lonely.setWindowInitPosition(0, 0);
    QVERIFY(!lonely.inInitPosition());
    lonely.setOnTop(true);
}

void TestPlayerLink::clientMoveIsTheNewReference_data()
{
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<QPoint>("reference");

    QTest::newRow("one move") << QList<QByteArray>{"movedPostion:1800,120"} << QPoint(1800, 120);
    QTest::newRow("two moves") << QList<QByteArray>{"movedPostion:1800,120", "movedPostion:900,80"} << QPoint(900, 80);
    QTest::newRow("x not a number") << QList<QByteArray>{"movedPostion:abc,120"} << QPoint(0, 120);
    // Not obeyed: the window stays, and so does the reference.
    QTest::newRow("one part") << QList<QByteArray>{"movedPostion:1800"} << QPoint(100, 50);
    QTest::newRow("three parts") << QList<QByteArray>{"movedPostion:1,2,3"} << QPoint(100, 50);
}

// The client moves the docked player along with its own window. Where it
// puts the player is where the player is docked, so the window still stands
// at its reference position afterwards; a drag by the user leaves it.
void TestPlayerLink::clientMoveIsTheNewReference()
{
    QFETCH(QList<QByteArray>, messages);
    QFETCH(QPoint, reference);

    sendAndWait(messages);
    QCOMPARE(window->position(), reference);
    QCOMPARE(QPoint(model->getInitPositionX(), model->getInitPositionY()), reference);
    QVERIFY(model->inInitPosition());
    window->setPosition(reference + QPoint(0, 1));
    QVERIFY(!model->inInitPosition());
    // The next move by the client docks it again.
    sendAndWait({"movedPostion:700,60"});
    QVERIFY(model->inInitPosition());
    QCOMPARE(model->getInitPositionX(), 700);
}

QTEST_MAIN(TestPlayerLink)
#include "tst_playerlink.moc"
