#pragma once

#include "scriptlists.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUdpSocket>
#include <QVariantList>

#include <optional>

class QQuickWindow;

// The player's one model object and the only object its QML sees (context
// property "ResModel"). It turns the escape, space and arrow keys of the
// whole process into signals, takes the parameters a second start forwards,
// and is the player's end of the datagram link with the client, which keeps
// the window docked beside the client's main window.
//
// Server requests block their caller: each waits for its own reply in an
// event loop local to the call, so the window keeps painting and taking input
// meanwhile, and a request started during the wait (a datagram, a forwarded
// parameter, the QML) runs and returns inside it. Results reach the window by
// calling its functions by name, directly on the GUI thread. Each wait is
// bounded (launcher::requestTimeoutMs): a reply that has not come by then is
// abandoned and read as an empty one.
//
// Every resource load runs as a numbered sequence (start-up, then one per
// forwarded parameter). A request whose sequence has been superseded while it
// waited hands nothing to the window, so the window never mixes two
// resources. Once the window has been closed no request is sent and every
// wait ends at once.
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

    // Starts a new load sequence and returns its number; every earlier one
    // is superseded from now on.
    quint64 beginLoad();
    // True while the sequence is the newest and the window is open: its next
    // step may run.
    bool isLoadCurrent(quint64 load) const;
    // True once the window that was shown has been closed (or destroyed).
    bool windowClosed() const;

    // Server requests that the interface does not call.
    void getUserPrivilegeList();
    void loadLimitedWord();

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
    // One debug line of the window's, `prefix` then `text`, logged as the
    // window's console.log would log it (category "qml"). The lists of a long
    // programme are logged whole, and the engine's console sends a text of
    // megabytes through UTF-8 and back before the handler sees it.
    Q_INVOKABLE void logLine(const QString &prefix, const QString &text) const;
    Q_INVOKABLE int getTheme();
    Q_INVOKABLE void sendBroadcast(QString msg);
    Q_INVOKABLE bool inInitPosition();
    Q_INVOKABLE int getInitPositionX();
    Q_INVOKABLE int getInitPositionY();
    Q_INVOKABLE void setOnTop(bool onTop);
    Q_INVOKABLE void loadResourceDetail();
    Q_INVOKABLE void loadIntelCatalogdata(bool logo);
    Q_INVOKABLE void loadIntelCatalogdata();
    Q_INVOKABLE QString getUserId();
    Q_INVOKABLE QJsonArray loadUserFolderList();
    Q_INVOKABLE QJsonArray loadResTreeByParentId(int domainType, QString parentId);
    Q_INVOKABLE long frameToMs(long frame, int standardRate, int standardScale);
    Q_INVOKABLE QString frameToTimeCode(long frame, int standardRate, int standardScale);
    Q_INVOKABLE QString frameToTimeCode(long frame);
    Q_INVOKABLE QString msToTimeCode(long ms);
    Q_INVOKABLE bool isProductLib();
    Q_INVOKABLE void userCanOpearte();
    Q_INVOKABLE QJsonObject getPrivilege();

    // Corrections and removals of the shown resource's metadata. Each sends
    // one request and returns whether the server accepted it: a request that
    // failed (network error, status outside 2xx, no reply within the bound)
    // never counts as accepted. The interface offers them only to users who
    // may edit; the server decides. They are not tied to a load sequence: a
    // change made for the resource shown until a second start still goes out
    // for that resource.
    Q_INVOKABLE bool updateFaceInfo(QJsonObject updateFaceJson);
    Q_INVOKABLE bool updateIntelMetadataBatch(QString resourceId, QJsonArray datalist);
    Q_INVOKABLE bool removeOcrDetailContent(QString resourceId, QJsonArray datalist);
    Q_INVOKABLE bool removeFaceCode(QString resourceId, QString rootId, QJsonArray datalist);
    Q_INVOKABLE bool updateMetaData(QString resId, QJsonObject metaData);

    // Keyword search over the speech and on-screen-text items and the
    // export files (resmodeltext.cpp). Pure of the model's state, the
    // exports apart, which read the shown resource's type and frame rate.
    Q_INVOKABLE QJsonObject markVoiceContentByKeyword(QString keyword, QJsonArray voiceArray);
    Q_INVOKABLE QJsonObject markOcrContentByKeyword(QString keyword, QJsonArray ocrArray);
    Q_INVOKABLE int findCurIndexByCurNum(int curNum, QJsonArray voiceInfoModelList);
    Q_INVOKABLE QString hightLightCurVoiceContentByCurNum(int curNum, QString keyword, QJsonObject contentJson);
    // Each writes one new file on the desktop; true when it was written whole.
    Q_INVOKABLE bool exportOcrInfoToDestop(QJsonArray jsonArray);
    Q_INVOKABLE bool exportVoiceContentToSrt(QJsonArray jsonArray);
    Q_INVOKABLE bool exportContentWithTimeCodeToDestop(QString fileName, QJsonArray jsonArray);
    Q_INVOKABLE bool exportContentToDestop(QString fileName, QJsonArray jsonArray);

private:
    // One server request: method, address, its content type (none when
    // empty), and its body, if any.
    struct ServerCall
    {
        enum Method { Get, Post, Put } method = Get;
        QString url;
        QByteArray contentType;
        std::optional<QJsonObject> body;
        // Whether send() reads the body as a JSON object (a caller reading a
        // long reply in parts sets it false and reads it itself).
        bool readObject = true;
    };
    // What a request brought back: the body as received (empty after a
    // failure or the time bound), the body read as a JSON object (empty when
    // it is none), whether the result may still reach the window, and
    // whether the request succeeded as HTTP (finished without a network
    // error, status 2xx).
    struct ServerReply
    {
        QByteArray body;
        QJsonObject object;
        bool current = false;
        bool delivered = false;
    };
    // The four intelligent-metadata changes: one request each, judged alike.
    bool sendMetadataChange(const char *label, ServerCall call);
    ServerReply send(const ServerCall &call);
    // A reply's body read as a JSON object; an empty one (logged unless the
    // body is empty) when it is none.
    static QJsonObject replyObject(const QByteArray &body, const QString &url);
    // Calls a window function by name with the arguments as script values;
    // false (and a warning, unless optional) when the window has none that
    // takes them.
    bool callWindow(const char *function, const QVariantList &args, bool optional = false);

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
    // The speech segments' list, and the faces' and on-screen texts' lists
    // (written on a second thread).
    ScriptListWriter scriptLists;
    ScriptListWriter moreScriptLists;
    quint16 launcherPort = 0;
    int requestTimeoutMs = 0;
    quint64 loadNumber = 0;
    bool hadWindow = false;
    bool windowShown = false;
};
