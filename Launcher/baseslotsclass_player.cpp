// The client's end of the player link: window geometry, state and theme go
// to a docked player as UDP datagrams on 127.0.0.1; the player tells the
// client when it was closed.

#include "baseslotsclass.h"

#include "launcherglobal.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QNetworkDatagram>
#include <QScreen>
#include <QUdpSocket>

namespace {

quint16 testLauncherPort = 0;
quint16 testPlayerPort = 0;

QString stateName(Qt::WindowState state)
{
    const QMetaEnum e = QMetaEnum::fromType<Qt::WindowState>();
    const char *key = e.valueToKey(state);
    return key ? QString::fromLatin1(key) : QString::number(int(state));
}

} // namespace

void BaseSlotsClass::setPlayerLinkPortsForTests(quint16 launcherPort, quint16 playerPort)
{
    testLauncherPort = launcherPort;
    testPlayerPort = playerPort;
}

quint16 BaseSlotsClass::configuredPlayerUdpPort()
{
    return testPlayerPort != 0 ? testPlayerPort : kPlayerUdpPort;
}

QUdpSocket *BaseSlotsClass::createPlayerLinkReceiver()
{
    auto *socket = new QUdpSocket(this);
    const quint16 port = testLauncherPort != 0 ? testLauncherPort : kLauncherUdpPort;
    // Loopback only, so nothing outside this machine can undock the player,
    // and not shared: another local program cannot bind the port beside the
    // client and take the player's datagrams. The single instance is held by
    // now, so no second client competes for it.
    if (!socket->bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress)) {
        qWarning() << "udpSocket bind port fail";
    }
    connect(socket, &QUdpSocket::readyRead, this, &BaseSlotsClass::receiveBroadcast);
    return socket;
}

QUdpSocket *BaseSlotsClass::createPlayerLinkSender()
{
    auto *socket = new QUdpSocket(this);
    socket->bind(QHostAddress::LocalHost, 0);
    return socket;
}

void BaseSlotsClass::sendBroadcast(QString msg)
{
    if (!launcher::playerDetailInWindow || !udpSendSocket)
        return;
    udpSendSocket->writeDatagram(msg.toUtf8(), playerAddress, playerUdpPort);
}

void BaseSlotsClass::receiveBroadcast()
{
    // Every pending datagram is read: one notification can stand for several.
    while (udpReceiveSocket && udpReceiveSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = udpReceiveSocket->receiveDatagram();
        QByteArray bytes = datagram.data();
        const int zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        const QString text = QString::fromUtf8(bytes);
        qDebug().noquote() << QStringLiteral("Received IPv4 datagram: %1").arg(text);
        if (!datagram.senderAddress().isLoopback()) {
            qWarning() << "player link: datagram from a non-loopback sender ignored";
            continue;
        }
        if (text != QLatin1String("close"))
            continue;
        // The player is gone: undock even while no library page is loaded.
        launcher::playerDetailInWindow = false;
        if (panToolsBar)
            QMetaObject::invokeMethod(panToolsBar, "clearAllChecked", Qt::QueuedConnection);
    }
}

void BaseSlotsClass::sendDockPosition()
{
    if (!mainWindow)
        return;
    sendBroadcast(QStringLiteral("movedPostion:%1,%2").arg(mainWindow->x() + mainWindow->width()).arg(mainWindow->y()));
}

void BaseSlotsClass::positionChanged(int x, int y)
{
    const int width = mainWindow ? mainWindow->width() : 0;
    sendBroadcast(QStringLiteral("movedPostion:%1,%2").arg(x + width).arg(y));
}

void BaseSlotsClass::widthChanged(int width)
{
    sendBroadcast(QStringLiteral("widthChanged:%1").arg(width));
    sendDockPosition();
}

void BaseSlotsClass::heightChanged(int height)
{
    sendBroadcast(QStringLiteral("heightChanged:%1").arg(height));
    sendDockPosition();
}

void BaseSlotsClass::windowStateChanged(Qt::WindowState windowState)
{
    qDebug().noquote() << "windowStateChanged windowState:" << stateName(windowState);
    if (!launcher::playerDetailInWindow || !mainWindow)
        return;
    const Qt::WindowStates state = Qt::WindowStates(windowState) & ~Qt::WindowActive;
    if (state & Qt::WindowMaximized) {
        // The width change itself tells the player where to go.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            mainWindow->setWidth(screen->geometry().width() - kDockingMargin);
        return;
    }
    // Only the normal (restored) state: a minimise can report its state after
    // the shell's "minimized", which a "normal" would then undo.
    if (state == Qt::WindowNoState)
        sendBroadcast(QStringLiteral("normal"));
}

void BaseSlotsClass::resetWidth()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!mainWindow || !screen)
        return;
    const int screenWidth = screen->geometry().width();
    if (mainWindow->width() == screenWidth)
        mainWindow->setWidth(screenWidth - kDockingMargin);
}
