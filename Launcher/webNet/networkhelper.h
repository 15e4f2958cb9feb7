#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

// The kinds of asynchronous request of the server client. The value travels
// with a request and selects the reply handler in WebNet::httpFinished.
// 2 and 37 are reserved and have no name.
enum HttpAction {
    HTTP_NONE = 0,
    GET_USER_SECURITY = 1,
    GET_CENSOR_RULE = 3,
    SUBMIT_CENSOR = 4,
    UPDATE_DOWNLOAD_STATUS = 5,
    LOAD_DOWNLOAD_FILES_BY_TASK_ID = 6,
    LOAD_SCP_IN_LIST = 7,
    LOAD_LIMITED_WORD = 8,
    SAVE_FOLDER = 9,
    UPDATE_RESOURCE = 10,
    RESOURCE_ADD = 11,
    APP_LOAD = 12,
    LOAD_DOWNLOAD_TARGET_LIST = 13,
    ADD_DOWNLOAD_APPLICATION = 14,
    LOAD_CHILD_FOLDER_BY_PARENT_ID = 15,
    LOAD_CHILD_FOLDER_BY_FOLDER_ID = 16,
    LOAD_CHILD_FOLDER_BY_SHARE_ID = 17,
    MOX_RES_LINK_LOAD_API = 18,
    LOAD_RES_INFO = 19,
    GET_FOLDER_SPACE = 20,
    SEARCH_FOLDER_RES_FOR_DOWN = 21,
    GET_UPLOAD_TOKEN = 22,
    REQUEST_UPLOAD_PATH = 23,
    GET_RESOURCE_CLASSIFY = 24,
    GET_OPERATION_GROUP = 25,
    GET_USER_PRIVILEGE_LIST = 26,
    GET_ORGANIZATION_TREE = 27,
    LOAD_DOMAIN_BY_PID = 28,
    LOAD_DEFAULT_ENVIRONMENT = 29,
    LOAD_ENVIRONMENT = 30,
    IMAGE_SEARCH_RESOURCE = 31,
    IMAGE_SEARCH_KEY_FRAME = 32,
    FACE_SEARCH_RESOURCE = 33,
    FACE_FIRST_POINT = 34,
    FACE_SEARCH_KEY_FRAME = 35,
    LOAD_DOWNLOAD_TASK_IDS_BY_APPLICATION = 36,
    LOAD_SYSTEM_TYPE = 38,
    LOAD_DOWNLOAD_FILES_BY_RESOURCE_ID = 39,
    MOVE_RESOURCE = 40,
    COPY_RESOURCE = 41,
};

// The three outcomes of one request.
enum {
    REPLY_OK = 0,            // the reply finished without a network error
    REPLY_TIMEOUT = 1,       // the time-out expired first; there is no reply
    REPLY_NETWORK_ERROR = 2, // the reply finished with a network error (4xx/5xx included)
};

// Completion function of one request: action, outcome, reply (null on a
// time-out), the request context and the object that started the request.
// The reply belongs to the NetworkHelper; the callback may read it only while
// it runs and must not keep or delete it (scheduling deleteLater is fine).
// owner is null when the owner went away while the request was in flight
// (see NetworkHelper::forgetOwner): the callback then only frees userData.
typedef void (*HttpCallback)(HttpAction action, int status, QNetworkReply *reply, void *userData, void *owner);

// One asynchronous HTTP request of the server client, from start to its single
// outcome. Created by the static entry points, deletes itself afterwards.
// Every request has its own network access manager and its own time-out.
class NetworkHelper : public QObject
{
    Q_OBJECT
public:
    static void get(HttpAction action, const QString &url, HttpCallback callback, void *userData, void *owner,
                    int timeoutMs);
    static void postJson(HttpAction action, const QString &url, const QString &json, HttpCallback callback,
                         void *userData, void *owner, int timeoutMs);
    static void putJson(HttpAction action, const QString &url, const QString &json, HttpCallback callback,
                        void *userData, void *owner, int timeoutMs);
    // Takes over multiPart.
    static void post(HttpAction action, const QString &url, QHttpMultiPart *multiPart, HttpCallback callback,
                     void *userData, void *owner, int timeoutMs);

    // Called by an owner that goes away while requests it started are still
    // in flight: their callbacks then receive a null owner, so that they free
    // their contexts and touch nothing else. GUI thread only.
    static void forgetOwner(void *owner);

    // Number of requests still in flight (sent and not yet reported).
    static int pendingCount();

    // Test seam, the one place where request time-outs can be shortened:
    // a cap of n > 0 milliseconds makes every request time-out (the
    // asynchronous ones here and the waits of WebNet) at most n ms. 0 (the
    // default, and what the program always uses) leaves them as given.
    static void setTimeoutCapForTests(int ms);
    static int effectiveTimeout(int timeoutMs);

    // The two raw headers that every request to the resource server carries:
    // "ZUBINGORE" = "ZUB" and "SOURCE" = launcher::source.
    static void setCommonHeaders(QNetworkRequest &request);

    // Log text with the values of credentials replaced by "***" (JSON
    // members at any depth, query and form pairs, headers): the rule set of
    // secretmask.h, the same one the log handler applies to every line.
    static QString maskSecrets(const QString &text);

    // Log text with the pictures a search body carries (megabytes of a
    // user's photo) replaced by their length: the string value of every
    // member named in pictureMembers() becomes "<N characters>". Any other
    // text passes unchanged.
    static QString redactPictureData(const QString &text);
    static const QStringList &pictureMembers();

    ~NetworkHelper() override;

private slots:
    void OnReplyFinished(QNetworkReply *reply);
    void OnTimer();

private:
    NetworkHelper(HttpAction action, const QString &url, const QString &content, HttpCallback callback,
                  void *userData, void *owner, int timeoutMs);

    void excuteGet();
    void excutePostJson();
    void excutePutJson();
    void excutePost(QHttpMultiPart *multiPart);
    QNetworkRequest buildRequest(const QByteArray &contentType) const;
    void startTimer();
    void finish();

    QNetworkAccessManager *manager;
    QTimer *timer;
    HttpAction action;
    QString url;
    QString content;
    HttpCallback callback;
    void *userData;
    int timeoutMs;
    void *owner;
    bool reported = false;
};

// Query text of key=value pairs joined by "&", every key and value
// percent-encoded, so that a value holding "&", "=", "#", "+" or a blank
// stays one value. The order of the pairs is kept.
QString encodeQuery(const QList<QPair<QString, QString>> &items);

// One path segment, percent-encoded ("/" included).
QString encodePathSegment(const QString &segment);
