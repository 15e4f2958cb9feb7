/*
 * Runs HTTP requests that each live in a self-deleting heap object and end in one callback. A
 * static entry point creates the helper, whose excute method builds the request, sends it and
 * starts the timer. The finished reply and the timer then compete: the first to arrive sets the
 * reported flag, calls back and schedules deletion. A shared set of live helpers lets an owner be
 * detached and pending requests be counted. The remaining functions shorten or mask text for the
 * log and percent-encode parts of URLs.
 */
#include "networkhelper.h"

#include "launcherglobal.h"
#include "secretmask.h"

#include <QDebug>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QVector>

#include <algorithm>

namespace {

// Requests in flight. Everything here runs on the GUI thread.
QSet<NetworkHelper *> &liveHelpers()
{
    static QSet<NetworkHelper *> helpers;
    return helpers;
}

// Milliseconds; 0 means no cap. A helper reads it once, in its constructor, so a later change
// leaves running requests alone.
int g_timeoutCap = 0;

const QByteArray kGetContentType = QByteArrayLiteral("text/html;charset=UTF-8");
const QByteArray kJsonContentType = QByteArrayLiteral("application/json; charset=utf-8");
const QByteArray kMultipartContentType =
    QByteArrayLiteral("multipart/form-data;boundary=--------------------------; charset=UTF-8");

} // namespace

NetworkHelper::NetworkHelper(HttpAction action, const QString &url, const QString &content, HttpCallback callback,
                             void *userData, void *owner, int timeoutMs)
    : QObject(nullptr)
    , manager(new QNetworkAccessManager())
    , timer(new QTimer())
    , action(action)
    , url(url)
    , content(content)
    , callback(callback)
    , userData(userData)
    , timeoutMs(effectiveTimeout(timeoutMs))
    , owner(owner)
{
    // Registered before anything is sent, so forgetOwner can find the request from its first
    // moment.
    liveHelpers().insert(this);
    connect(manager, &QNetworkAccessManager::finished, this, &NetworkHelper::OnReplyFinished);
    connect(timer, &QTimer::timeout, this, &NetworkHelper::OnTimer);
}

NetworkHelper::~NetworkHelper()
{
    // forgetOwner and pendingCount dereference every entry of the set, so a deleted helper must
    // not stay in it.
    liveHelpers().remove(this);
    // Deleting the manager aborts and frees a reply that is still pending.
    delete manager;
    delete timer;
}

// Nobody receives the helper: it frees itself through finish(). The outcome arrives through the
// event loop, so userData must stay valid until the callback has run.
void NetworkHelper::get(HttpAction action, const QString &url, HttpCallback callback, void *userData, void *owner,
                        int timeoutMs)
{
    auto *h = new NetworkHelper(action, url, QString(), callback, userData, owner, timeoutMs);
    h->excuteGet();
}

void NetworkHelper::postJson(HttpAction action, const QString &url, const QString &json, HttpCallback callback,
                             void *userData, void *owner, int timeoutMs)
{
    auto *h = new NetworkHelper(action, url, json, callback, userData, owner, timeoutMs);
    h->excutePostJson();
}

void NetworkHelper::putJson(HttpAction action, const QString &url, const QString &json, HttpCallback callback,
                            void *userData, void *owner, int timeoutMs)
{
    auto *h = new NetworkHelper(action, url, json, callback, userData, owner, timeoutMs);
    h->excutePutJson();
}

void NetworkHelper::post(HttpAction action, const QString &url, QHttpMultiPart *multiPart, HttpCallback callback,
                         void *userData, void *owner, int timeoutMs)
{
    auto *h = new NetworkHelper(action, url, QString(), callback, userData, owner, timeoutMs);
    h->excutePost(multiPart);
}

// Detaches every request of this owner without cancelling it. The callback still runs, because the
// context in userData has to be released there.
void NetworkHelper::forgetOwner(void *owner)
{
    if (!owner)
        return;
    for (NetworkHelper *h : qAsConst(liveHelpers())) {
        if (h->owner == owner)
            h->owner = nullptr;
    }
}

int NetworkHelper::pendingCount()
{
    int n = 0;
    // A reported helper stays in the set until its deferred deletion runs, so the size of the set
    // would count too many.
    for (NetworkHelper *h : qAsConst(liveHelpers())) {
        if (!h->reported)
            ++n;
    }
    return n;
}

void NetworkHelper::setTimeoutCapForTests(int ms)
{
    g_timeoutCap = ms > 0 ? ms : 0;
}

int NetworkHelper::effectiveTimeout(int timeoutMs)
{
    // With a cap of 200, 5000 becomes 200, 100 stays 100, and 0 or a negative value becomes 200.
    if (g_timeoutCap > 0 && (timeoutMs <= 0 || timeoutMs > g_timeoutCap))
        return g_timeoutCap;
    return timeoutMs;
}

void NetworkHelper::setCommonHeaders(QNetworkRequest &request)
{
    request.setRawHeader(QByteArrayLiteral("ZUBINGORE"), QByteArrayLiteral("ZUB"));
    // A null value would remove the header; an empty source is sent as an
    // empty value.
    QByteArray source = launcher::source.toUtf8();
    if (source.isNull())
        source = QByteArray("");
    request.setRawHeader(QByteArrayLiteral("SOURCE"), source);
}

QString NetworkHelper::maskSecrets(const QString &text)
{
    return maskSecretValues(text);
}

const QStringList &NetworkHelper::pictureMembers()
{
    static const QStringList members{QStringLiteral("queryVectorImageData"), QStringLiteral("imageData")};
    return members;
}

// Scans the text instead of parsing it, so malformed JSON is handled too. In
// {"imageData":"AAAA","k":1} the value is the range [14, 18), and the result is {"imageData":"<4
// characters>","k":1}.
QString NetworkHelper::redactPictureData(const QString &text)
{
    // The string values to replace, as [start, end) ranges of the text.
    QVector<QPair<int, int>> values;
    for (const QString &member : pictureMembers()) {
        const QString key = QLatin1Char('"') + member + QLatin1Char('"');
        for (int at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + key.size())) {
            int i = at + key.size();
            while (i < text.size() && text.at(i).isSpace())
                ++i;
            // Without a colon the match is a plain string value, as in "k":"imageData", and not a
            // member name.
            if (i >= text.size() || text.at(i) != QLatin1Char(':'))
                continue;
            ++i;
            while (i < text.size() && text.at(i).isSpace())
                ++i;
            // A null, a number or another value that is no string stays as it is.
            if (i >= text.size() || text.at(i) != QLatin1Char('"'))
                continue;
            const int valueStart = i + 1;
            int end = valueStart;
            // A backslash skips the character after it, so an escaped quote does not end the
            // value. The skip may overshoot a text that breaks off there, hence the qMin below; an
            // unterminated value reaches to the end of the text.
            while (end < text.size() && text.at(end) != QLatin1Char('"'))
                end += text.at(end) == QLatin1Char('\\') ? 2 : 1;
            values.append({valueStart, qMin(end, text.size())});
        }
    }
    if (values.isEmpty())
        return text;
    // The ranges were collected member by member; the copy loop needs them in text order.
    std::sort(values.begin(), values.end());
    QString out;
    int copied = 0;
    for (const auto &v : qAsConst(values)) {
        if (v.first < copied)
            continue; // inside a value already replaced
        out += text.midRef(copied, v.first - copied);
        out += QStringLiteral("<%1 characters>").arg(v.second - v.first);
        copied = v.second;
    }
    out += text.midRef(copied);
    return out;
}

QNetworkRequest NetworkHelper::buildRequest(const QByteArray &contentType) const
{
    QNetworkRequest request;
    setCommonHeaders(request);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setUrl(QUrl(url, QUrl::TolerantMode));
    return request;
}

void NetworkHelper::startTimer()
{
    // Nothing restarts the timer as data arrives, so the limit covers the whole request and not
    // just idle time.
    timer->start(timeoutMs);
}

void NetworkHelper::excuteGet()
{
    manager->get(buildRequest(kGetContentType));
    startTimer();
}

void NetworkHelper::excutePostJson()
{
    // Pictures are cut out first, so the masking has only the short text to search.
    qDebug().noquote() << "excutePostJson() url:" << maskSecrets(url)
                       << " content:" << maskSecrets(redactPictureData(content));
    manager->post(buildRequest(kJsonContentType), content.toUtf8());
    startTimer();
}

void NetworkHelper::excutePutJson()
{
    qDebug().noquote() << "excutePutJson() url:" << maskSecrets(url) << " content:" << maskSecrets(content);
    manager->put(buildRequest(kJsonContentType), content.toUtf8());
    startTimer();
}

void NetworkHelper::excutePost(QHttpMultiPart *multiPart)
{
    // Qt reads the parts while it uploads and does not take ownership of them. As a child of the
    // reply, multiPart lives as long as the upload and is freed with the reply, which the
    // manager's deletion covers.
    QNetworkReply *reply = manager->post(buildRequest(kMultipartContentType), multiPart);
    if (multiPart)
        multiPart->setParent(reply);
    startTimer();
}

void NetworkHelper::OnReplyFinished(QNetworkReply *reply)
{
    if (reported) {
        // A reply that completes after the time-out has been reported.
        reply->deleteLater();
        return;
    }
    // Set before the callback runs: should the callback spin an event loop, no second outcome can
    // be reported.
    reported = true;
    timer->stop();
    // Without an HTTP response, such as after a refused connection, the attribute is invalid and
    // this gives 0.
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qDebug() << "NetworkHelper reply httpStatus:" << httpStatus;
    if (reply->error() != QNetworkReply::NoError) {
        // The owner is read at this moment, so an earlier forgetOwner takes effect. The reply is
        // still used for logging afterwards, so the callback must not delete it directly.
        if (callback)
            callback(action, REPLY_NETWORK_ERROR, reply, userData, owner);
        qDebug("found error ....code: %d %d\n", httpStatus, int(reply->error()));
        qDebug().noquote() << "NetworkHelper reply error:" << reply->errorString();
    } else if (callback) {
        callback(action, REPLY_OK, reply, userData, owner);
    }
    reply->deleteLater();
    finish();
}

void NetworkHelper::OnTimer()
{
    // The timer repeats by default and would tick again before the deferred deletion.
    timer->stop();
    if (reported)
        return;
    reported = true;
    // The request is over: a reply that completes from now on is dropped.
    disconnect(manager, &QNetworkAccessManager::finished, this, &NetworkHelper::OnReplyFinished);
    if (callback)
        callback(action, REPLY_TIMEOUT, nullptr, userData, owner);
    finish();
}

void NetworkHelper::finish()
{
    // Both callers are slots invoked by the manager or the timer, which the destructor deletes. An
    // immediate delete would destroy the sender in the middle of its signal.
    deleteLater();
}

QString encodeQuery(const QList<QPair<QString, QString>> &items)
{
    QString out;
    for (const auto &item : items) {
        // Even an empty key and value add "=", so out is empty only before the first pair. The
        // pairs (a, x&y) and (b, empty) give a=x%26y&b=.
        if (!out.isEmpty())
            out += QLatin1Char('&');
        out += QString::fromLatin1(QUrl::toPercentEncoding(item.first));
        out += QLatin1Char('=');
        out += QString::fromLatin1(QUrl::toPercentEncoding(item.second));
    }
    return out;
}

QString encodePathSegment(const QString &segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}
