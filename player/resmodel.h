#pragma once

#include <QHostAddress>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUdpSocket>

class QQuickWindow;

// The player's one model object and the only object its QML sees (context
// property "ResModel"). It turns the escape, space and arrow keys of the
// whole process into signals, takes the parameters a second start forwards,
// and is the player's end of the datagram link with the client, which keeps
// the window docked beside the client's main window.
class ResModel : public QObject
{
    Q_OBJECT
public:
    explicit ResModel(QQuickWindow *window);
    ~ResModel() override;

    // Installed on the application object: sees every key press of the process.
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The reference position of the docked window: recorded once at
    // start-up, and again for every "movedPostion:" the client sends.
    void setWindowInitPosition(int x, int y);

signals:
    void currentTheme();
    void escPressed();
    void spacePressed();
    void leftPressed();
    void rightPressed();
    void upPressed();
    void downPressed();

public slots:
    void messageReceived(QString message);
    void receiveBroadcast();

public:
    Q_INVOKABLE QJsonArray getVersionInoList();
    Q_INVOKABLE QObject *model();
    Q_INVOKABLE int getTheme();
    Q_INVOKABLE void sendBroadcast(QString msg);
    Q_INVOKABLE bool inInitPosition();
    Q_INVOKABLE int getInitPositionX();
    Q_INVOKABLE int getInitPositionY();
    Q_INVOKABLE void setOnTop(bool onTop);
    Q_INVOKABLE QString getUserId();
    Q_INVOKABLE long frameToMs(long frame, int standardRate, int standardScale);
    Q_INVOKABLE QString frameToTimeCode(long frame, int standardRate, int standardScale);
    Q_INVOKABLE QString frameToTimeCode(long frame);
    Q_INVOKABLE QString msToTimeCode(long ms);
    Q_INVOKABLE bool isProductLib();

private:
    void applyMessage(const QString &text);

    QNetworkAccessManager networkManager;
    QHostAddress groupAddress { QHostAddress::LocalHost };
    QUdpSocket sendSocket;
    QUdpSocket receiveSocket;
    QPointer<QQuickWindow> window;
    int initPositionX = 0;
    int initPositionY = 0;
    int theme = 0;
    int type = -1;
    int standardRate = 25;
    int standardScale = 1;
    int lastHeight = 730;
    QJsonArray versionInfoList;
    quint16 launcherPort = 0;
};
