#include "resmodel.h"

#include "playersettings.h"
#include "startup.h"
#include "testseam.h"
#include "timecode.h"

#include <QDebug>
#include <QKeyEvent>
#include <QNetworkDatagram>
#include <QQuickWindow>
#include <QStringList>
#include <QWindow>

namespace {

int intOrZero(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

ResModel::ResModel(QQuickWindow *window)
    : window(window)
    , theme(launcher::theme)
{
    const launcher::TestSeam seam = launcher::testSeam();
    launcherPort = seam.launcherUdpPort;

    sendSocket.bind(QHostAddress::LocalHost, 0);
    // Loopback only, and not shared: another local program cannot bind the
    // same port beside us and take the client's datagrams.
    if (!receiveSocket.bind(QHostAddress::LocalHost, seam.playerUdpPort, QUdpSocket::DontShareAddress))
        qWarning() << "player udpSocket bind port fail";
    connect(&receiveSocket, &QUdpSocket::readyRead, this, &ResModel::receiveBroadcast);
}

ResModel::~ResModel() = default;

bool ResModel::eventFilter(QObject *watched, QEvent *event)
{
    // A key press travels from the window to the focus item and on to its
    // parents, and a filter on the application sees every one of those
    // deliveries. Counting only the delivery to the window gives one signal
    // per press, whichever item has the focus.
    if (event->type() == QEvent::KeyPress && qobject_cast<QWindow *>(watched)) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Escape: emit escPressed(); break;
        case Qt::Key_Space: emit spacePressed(); break;
        case Qt::Key_Left: emit leftPressed(); break;
        case Qt::Key_Right: emit rightPressed(); break;
        case Qt::Key_Up: emit upPressed(); break;
        case Qt::Key_Down: emit downPressed(); break;
        default: break;
        }
    }
    // Never consumed: text fields still get the same keys.
    return QObject::eventFilter(watched, event);
}

void ResModel::setWindowInitPosition(int x, int y)
{
    initPositionX = x;
    initPositionY = y;
}

void ResModel::messageReceived(QString message)
{
    qDebug() << "---messageReceived---message:" << message;
    // A start without a resource (the built-in parameter of a plain second
    // start) must not take the playing resource away: it only brings the
    // running player forward.
    if (launcher::resourceIdOf(launcher::parameterProper(message)).isEmpty()) {
        qDebug() << "the forwarded parameter names no resource; the player is only raised";
        if (window) {
            window->showNormal();
            window->raise();
            window->requestActivate();
        }
        return;
    }
    launcher::parseParam(message);
    if (launcher::theme != theme)
        emit currentTheme();
    theme = launcher::theme;
    if (window)
        QMetaObject::invokeMethod(window, "init", Qt::DirectConnection);
}

void ResModel::receiveBroadcast()
{
    // Every pending datagram is read: one left unread would not announce
    // itself again until the next one arrives.
    while (receiveSocket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = receiveSocket.receiveDatagram();
        QByteArray bytes = datagram.data();
        const int zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        const QString text = QString::fromUtf8(bytes);
        if (!datagram.senderAddress().isLoopback()) {
            qWarning() << "player ignores datagram from" << datagram.senderAddress().toString();
            continue;
        }
        qDebug().noquote() << QStringLiteral("player Received IPv4 datagram: %1").arg(text);
        applyMessage(text);
    }
}

void ResModel::applyMessage(const QString &text)
{
    if (text.startsWith(QLatin1String("closeWindow"))) {
        if (window)
            window->close();
    } else if (text.startsWith(QLatin1String("minimized"))) {
        if (window)
            window->showMinimized();
    } else if (text.startsWith(QLatin1String("normal"))) {
        if (window) {
            window->setFlag(Qt::WindowStaysOnTopHint, true);
            window->showNormal();
            window->raise();
            window->requestActivate();
        }
    } else if (text.startsWith(QLatin1String("movedPostion:"))) {
        QString rest = text;
        rest.remove(QStringLiteral("movedPostion:"));
        const QStringList parts = rest.split(QLatin1Char(','));
        if (parts.size() == 2 && window)
            window->setPosition(intOrZero(parts.at(0)), intOrZero(parts.at(1)));
    } else if (text.startsWith(QLatin1String("widthChanged:"))) {
        // The player keeps its own width.
    } else if (text.startsWith(QLatin1String("heightChanged:"))) {
        QString rest = text;
        rest.remove(QStringLiteral("heightChanged:"));
        const int h = intOrZero(rest);
        if (h != lastHeight && window)
            window->setHeight(h);
        lastHeight = h;
    } else if (text.startsWith(QLatin1String("currentThemeChange:"))) {
        QString rest = text;
        rest.remove(QStringLiteral("currentThemeChange:"));
        launcher::theme = intOrZero(rest);
        // Kept in step, so that a forwarded parameter compares with the
        // theme the window shows now.
        theme = launcher::theme;
        emit currentTheme();
    }
}

QJsonArray ResModel::getVersionInoList()
{
    return versionInfoList;
}

QObject *ResModel::model()
{
    return this;
}

int ResModel::getTheme()
{
    return launcher::theme;
}

void ResModel::sendBroadcast(QString msg)
{
    sendSocket.writeDatagram(msg.toUtf8(), groupAddress, launcherPort);
}

bool ResModel::inInitPosition()
{
    if (!window)
        return false;
    return window->x() == initPositionX && window->y() == initPositionY;
}

int ResModel::getInitPositionX()
{
    return initPositionX;
}

int ResModel::getInitPositionY()
{
    return initPositionY;
}

void ResModel::setOnTop(bool onTop)
{
    if (window)
        window->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

QString ResModel::getUserId()
{
    return launcher::userId;
}

long ResModel::frameToMs(long frame, int standardRate, int standardScale)
{
    return long(launcher::frameToMs(frame, standardRate, standardScale));
}

QString ResModel::frameToTimeCode(long frame, int standardRate, int standardScale)
{
    return launcher::frames2TimeCodeString(frame, standardRate, standardScale);
}

QString ResModel::frameToTimeCode(long frame)
{
    return launcher::frames2TimeCodeString(frame, standardRate, standardScale);
}

QString ResModel::msToTimeCode(long ms)
{
    return launcher::msToTimeCode(ms, standardRate, standardScale);
}

bool ResModel::isProductLib()
{
    return launcher::isProductLib == 1;
}
