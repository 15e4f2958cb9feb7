// The client's end of the player link over real UDP on 127.0.0.1: a stand-in
// for the player's socket receives what the client sends, and datagrams sent
// to the client's socket undock the player.

#include "testports.h"
#include "localprobes.h"
#include "baseslotsclass.h"
#include "launcherglobal.h"

#include <QGuiApplication>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QScreen>
#include <QUdpSocket>
#include <QWindow>
#include <QtTest>

// The production library's tool bar as the link sees it.
class ToolBar : public QObject
{
    Q_OBJECT
public:
    int cleared = 0;
    Q_INVOKABLE void clearAllChecked() { ++cleared; }
};

class LinkSession : public BaseSlotsClass
{
public:
    LinkSession()
        : BaseSlotsClass(nullptr, nullptr)
    {
    }
    void attach(QWindow *window, QObject *toolBar)
    {
        mainWindow = window;
        panToolsBar = toolBar;
    }
    bool receiverBound() const { return udpReceiveSocket->state() == QAbstractSocket::BoundState; }
};

class TstPlayerLinkClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void undockedSendsNothing();
    void dockedWindowMessages_data();
    void dockedWindowMessages();
    void maximisedWhileDockedNarrowsWithoutNormal();
    void resetWidth_data();
    void resetWidth();
    void receivedTexts_data();
    void receivedTexts();
    void closeUndocksWithoutLibraryPage();
    void nonLoopbackSenderIgnored();
    void occupiedPortWarnsAndKeepsSending();
    void nobodyBindsBesideTheClient_data();
    void nobodyBindsBesideTheClient();

private:
    // The next datagram the stand-in receives, or an empty text.
    QString nextAtPlayer();
    // Sends a marker as the client and expects it as the next datagram: proves
    // that nothing was sent before it.
    void expectNothingBefore();
    void sendToClient(const QByteArray &bytes);

    quint16 launcherPort = 0;
    quint16 playerPort = 0;
    // One socket for every datagram to the client, so they arrive in order.
    QUdpSocket sender;
    QUdpSocket *player = nullptr;
    LinkSession *session = nullptr;
    QWindow *window = nullptr;
    ToolBar *toolBar = nullptr;
};

void TstPlayerLinkClient::init()
{
    launcherPort = TestSupport::freeUdpPort();
    playerPort = TestSupport::freeUdpPort();
    QVERIFY(launcherPort != 0 && playerPort != 0 && launcherPort != playerPort);
    player = new QUdpSocket;
    QVERIFY(player->bind(QHostAddress::LocalHost, playerPort));
    BaseSlotsClass::setPlayerLinkPortsForTests(launcherPort, playerPort);
    session = new LinkSession;
    QVERIFY(session->receiverBound());
    window = new QWindow;
    window->setGeometry(100, 60, 900, 600);
    toolBar = new ToolBar;
    session->attach(window, toolBar);
    launcher::playerDetailInWindow = false;
}

void TstPlayerLinkClient::cleanup()
{
    delete session;
    delete window;
    delete toolBar;
    delete player;
    session = nullptr;
    TestPorts::restore();
    launcher::playerDetailInWindow = false;
}

QString TstPlayerLinkClient::nextAtPlayer()
{
    if (!player->hasPendingDatagrams() && !player->waitForReadyRead(3000))
        return QString();
    return QString::fromUtf8(player->receiveDatagram().data());
}

void TstPlayerLinkClient::expectNothingBefore()
{
    const bool docked = launcher::playerDetailInWindow;
    launcher::playerDetailInWindow = true;
    session->sendBroadcast(QStringLiteral("marker"));
    launcher::playerDetailInWindow = docked;
    QCOMPARE(nextAtPlayer(), QStringLiteral("marker"));
}

void TstPlayerLinkClient::sendToClient(const QByteArray &bytes)
{
    QCOMPARE(sender.writeDatagram(bytes, QHostAddress::LocalHost, launcherPort), qint64(bytes.size()));
}

void TstPlayerLinkClient::undockedSendsNothing()
{
    window->setGeometry(200, 80, 1000, 700);
    session->positionChanged(200, 80);
    session->widthChanged(1000);
    session->heightChanged(700);
    session->windowStateChanged(Qt::WindowMinimized);
    session->windowStateChanged(Qt::WindowNoState);
    session->sendBroadcast(QStringLiteral("currentThemeChange:0"));
    session->sendBroadcast(QStringLiteral("closeWindow"));
    expectNothingBefore();
}

void TstPlayerLinkClient::dockedWindowMessages_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("move") << "move" << QStringList{"movedPostion:1000,60"};
    QTest::newRow("width") << "width" << QStringList{"widthChanged:1000", "movedPostion:1100,60"};
    QTest::newRow("height") << "height" << QStringList{"heightChanged:700", "movedPostion:1000,60"};
    QTest::newRow("restored") << "normal" << QStringList{"normal"};
    QTest::newRow("restored and active") << "active" << QStringList{"normal"};
    // A minimise reports its state after the shell's "minimized"; "normal"
    // must not follow it.
    QTest::newRow("minimised") << "minimised" << QStringList{};
    QTest::newRow("full screen") << "fullscreen" << QStringList{};
    QTest::newRow("theme change") << "theme" << QStringList{"currentThemeChange:0"};
}

void TstPlayerLinkClient::dockedWindowMessages()
{
    QFETCH(QString, event);
    QFETCH(QStringList, expected);
    launcher::playerDetailInWindow = true;
    if (event == "move") {
        session->positionChanged(100, 60);
    } else if (event == "width") {
        window->setWidth(1000);
        session->widthChanged(1000);
    } else if (event == "height") {
        window->setHeight(700);
        session->heightChanged(700);
    } else if (event == "normal") {
        session->windowStateChanged(Qt::WindowNoState);
    } else if (event == "active") {
        session->windowStateChanged(Qt::WindowActive);
    } else if (event == "minimised") {
        session->windowStateChanged(Qt::WindowMinimized);
    } else if (event == "fullscreen") {
        session->windowStateChanged(Qt::WindowFullScreen);
    } else if (event == "theme") {
        session->updateTheme(0);
    }
    for (const QString &message : expected)
        QCOMPARE(nextAtPlayer(), message);
    expectNothingBefore();
}

void TstPlayerLinkClient::maximisedWhileDockedNarrowsWithoutNormal()
{
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    launcher::playerDetailInWindow = true;
    session->windowStateChanged(Qt::WindowMaximized);
    QCOMPARE(window->width(), screenWidth - BaseSlotsClass::kDockingMargin);
    expectNothingBefore();

    // Undocked, a maximised window keeps its width.
    launcher::playerDetailInWindow = false;
    window->setWidth(screenWidth);
    session->windowStateChanged(Qt::WindowMaximized);
    QCOMPARE(window->width(), screenWidth);
}

void TstPlayerLinkClient::resetWidth_data()
{
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("after");
    QTest::newRow("as wide as the screen") << screenWidth << screenWidth - 458;
    QTest::newRow("narrower") << screenWidth - 100 << screenWidth - 100;
}

void TstPlayerLinkClient::resetWidth()
{
    QFETCH(int, width);
    QFETCH(int, after);
    window->setWidth(width);
    session->resetWidth();
    QCOMPARE(window->width(), after);
}

void TstPlayerLinkClient::receivedTexts_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("undocks");
    QTest::newRow("close") << QByteArray("close") << true;
    QTest::newRow("close up to a zero byte") << QByteArray("close\0junk", 10) << true;
    QTest::newRow("close with a line break") << QByteArray("close\n") << false;
    QTest::newRow("other case") << QByteArray("Close") << false;
    QTest::newRow("moved") << QByteArray("moved") << false;
    QTest::newRow("movable") << QByteArray("movable") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TstPlayerLinkClient::receivedTexts()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, undocks);
    launcher::playerDetailInWindow = true;
    sendToClient(datagram);
    // A "close" after it shows that the first one was handled.
    sendToClient("close");
    QTRY_COMPARE_WITH_TIMEOUT(toolBar->cleared, undocks ? 2 : 1, 3000);
    QVERIFY(!launcher::playerDetailInWindow);
}

void TstPlayerLinkClient::closeUndocksWithoutLibraryPage()
{
    session->attach(window, nullptr);
    launcher::playerDetailInWindow = true;
    sendToClient("close");
    QTRY_VERIFY_WITH_TIMEOUT(!launcher::playerDetailInWindow, 3000);
}

void TstPlayerLinkClient::nonLoopbackSenderIgnored()
{
    QHostAddress local;
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) {
            local = a;
            break;
        }
    }
    if (local.isNull())
        QSKIP("no non-loopback IPv4 address on this machine");
    QUdpSocket outsider;
    if (!outsider.bind(local, 0))
        QSKIP("cannot bind to the machine's own address");
    launcher::playerDetailInWindow = true;
    if (outsider.writeDatagram(QByteArray("close"), QHostAddress::LocalHost, launcherPort) != 5)
        QSKIP("this network does not route its own address to the loopback");
    // A loopback "close" after it: handled after the outsider's, and the only
    // one that undocks.
    QTest::ignoreMessage(QtWarningMsg, "player link: datagram from a non-loopback sender ignored");
    sendToClient("close");
    QTRY_VERIFY_WITH_TIMEOUT(!launcher::playerDetailInWindow, 3000);
    // The tool bar is cleared through the event queue.
    QTRY_COMPARE_WITH_TIMEOUT(toolBar->cleared, 1, 3000);
}

void TstPlayerLinkClient::occupiedPortWarnsAndKeepsSending()
{
    // Another program holds the client's port without sharing it.
    QUdpSocket holder;
    const quint16 held = TestSupport::freeUdpPort();
    QVERIFY(holder.bind(QHostAddress::LocalHost, held, QAbstractSocket::DontShareAddress));
    BaseSlotsClass::setPlayerLinkPortsForTests(held, playerPort);
    QTest::ignoreMessage(QtWarningMsg, "udpSocket bind port fail");
    LinkSession second;
    QVERIFY(!second.receiverBound());
    launcher::playerDetailInWindow = true;
    second.sendBroadcast(QStringLiteral("normal"));
    QCOMPARE(nextAtPlayer(), QStringLiteral("normal"));
}

void TstPlayerLinkClient::nobodyBindsBesideTheClient_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("loopback, sharing") << "127.0.0.1";
    QTest::newRow("every address, sharing") << "0.0.0.0";
}

void TstPlayerLinkClient::nobodyBindsBesideTheClient()
{
    // Another local program asking to share the client's port would receive
    // the player's "close" in its place.
    QFETCH(QString, address);
    QUdpSocket intruder;
    QVERIFY(!intruder.bind(QHostAddress(address), launcherPort,
                           QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    // The client still hears the player.
    launcher::playerDetailInWindow = true;
    sendToClient("close");
    QTRY_COMPARE_WITH_TIMEOUT(toolBar->cleared, 1, 5000);
    QVERIFY(!launcher::playerDetailInWindow);
}

QTEST_MAIN(TstPlayerLinkClient)
#include "tst_playerlinkclient.moc"
