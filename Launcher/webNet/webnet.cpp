/*
 * Sends requests and brings their answers back, either as signals or by holding the calling method
 * in a local QEventLoop. An answer that enters at httpFinished() is decoded by replyBodyText() and
 * goes to the family handlers, or to requestFailed() when it is unusable. The waiting calls
 * register their loops in blockingWaits (by ticket) or replyWaits (by reply), where a completion
 * or the destructor finds them and ends the wait. Since the instance may be deleted while a loop
 * runs, each waiting call checks a QPointer before it touches a member again.
 */
#include "webnet.h"

#include "launcherglobal.h"
#include "webnetcompletion_p.h"

#include <QDebug>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace {

const QLatin1String kErrorPage("Error report</title>");
const QLatin1String kBadRequest("400 Bad Request");
const QLatin1String k400Null("400 null");

bool isJsonDocument(const QString &text)
{
    QJsonParseError err;
    QJsonDocument::fromJson(text.toUtf8(), &err);
    return err.error == QJsonParseError::NoError;
}

} // namespace

WebNet::WebNet(QObject *parent)
    : QObject(parent)
{
    // Nothing is started here: the process-wide instances are created before
    // the application object exists.
    registerResRecordTypes();
}

WebNet::~WebNet()
{
    qDebug() << "WebNet ~WebNet() be invoked";
    // Requests still in flight must not call back into this instance.
    NetworkHelper::forgetOwner(this);
    // End the waits of calls that are still on the stack; each returns at
    // once without touching this instance.
    for (QEventLoop *wait : qAsConst(blockingWaits))
        wait->quit();
    for (QEventLoop *wait : qAsConst(replyWaits))
        wait->quit();
    // quit() only marks a loop for leaving; its exec() returns after this destructor is done, when
    // the caller's QPointer is null. The loops live on those callers' stacks, so the tables drop
    // the pointers without deleting them.
    blockingWaits.clear();
    replyWaits.clear();
}

bool WebNet::replyBodyText(const QByteArray &body, QString *text)
{
    const int nul = body.indexOf('\0');
    QString t = QString::fromUtf8(body.constData(), nul >= 0 ? nul : body.size());
    if (t.isEmpty() || t == k400Null)
        return false;

    // Noted on the raw text but judged after unwrapping, because the JSON check must see the inner
    // document and not the quoted string around it.
    const bool suspicious = t.contains(kErrorPage) || t.contains(kBadRequest);

    // A body sent as a quoted JSON string.
    if (t.startsWith(QLatin1Char('"'))) {
        // Cuts the first and last character, after which the two replacements turn {\"a\":1} into
        // {"a":1}. A lone quote has size 1; qMax keeps its length at 0 instead of -1, which mid()
        // reads as "to the end".
        t = t.mid(1, qMax(0, t.size() - 2));
        t.replace(QLatin1String("\\\""), QLatin1String("\""));
        t.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    }

    // The error-page texts only drop a reply that is not JSON: a resource
    // name or description may hold those words.
    if (suspicious && !isJsonDocument(t))
        return false;
    if (text)
        *text = t;
    return true;
}

// Takes over the reply and its context. The context is freed as soon as the handler or
// requestFailed() has returned, so a pointer to it kept beyond this call would dangle.
void WebNet::httpFinished(HttpAction httpAction, QNetworkReply *reply, QVariant *userData)
{
    if (!reply) {
        qCritical() << "httpFinished reply is null";
        return;
    }
    const QByteArray body = reply->readAll();
    reply->deleteLater();

    QString text;
    if (replyBodyText(body, &text))
        handleReply(httpAction, text, userData);
    else
        requestFailed(httpAction, userData);
    // Common end. handleReply does not touch the instance after a signal, so
    // a listener may delete it.
    delete userData;
}

void WebNet::handleReply(HttpAction httpAction, const QString &text, QVariant *userData)
{
    // Each family's handler answers for its own actions.
    if (handleListingReply(httpAction, text, userData) || handleChainReply(httpAction, text, userData)
        || handleFolderReply(httpAction, text, userData)
        || handleResourceReply(httpAction, text, userData) || handleTransferReply(httpAction, text, userData)
        || handleSessionReply(httpAction, text, userData))
        return;
    // The other request families add their handlers here.
}

void WebNet::requestFailed(HttpAction httpAction, const QVariant *userData)
{
    switch (httpAction) {
    case MOX_RES_LINK_LOAD_API:
    case LOAD_RES_INFO:
        // Without a context there is no listing to report on, so nothing is signalled.
        if (userData)
            listingFailed(httpAction, userData->value<SResData>());
        return;
    case ADD_DOWNLOAD_APPLICATION:
        emit addDownloadApplicationSig(userData ? userData->toString() : QString(), false);
        return;
    case MOVE_RESOURCE:
    case COPY_RESOURCE: {
        // The same description covers a time-out, a network error and a dropped body, so the
        // receiver cannot tell them apart.
        QJsonObject o;
        o.insert(QStringLiteral("success"), false);
        o.insert(QStringLiteral("description"), QStringLiteral("net timeout"));
        if (httpAction == MOVE_RESOURCE)
            emit moveResResultSig(o);
        else
            emit copyResResultSig(o);
        return;
    }
    case UPDATE_RESOURCE:
        emit updateResourceSig(webnetcompletion::netTimeoutObject());
        return;
    case SAVE_FOLDER:
        emit createFolderRetSig(webnetcompletion::netTimeoutObject());
        return;
    case REQUEST_UPLOAD_PATH:
        emit ReadFolderPathUnanswered(userData ? userData->toString() : QString());
        return;
    default:
        // The request chains end in an outcome of their own; nobody waits
        // for one of the other kinds.
        chainRequestFailed(httpAction, userData);
        return;
    }
}

void WebNet::innerHttpFinished()
{
    qDebug() << "webnet innerHttpFinished";
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    // take() also removes the entry, so a reply that nobody waits for any longer yields null and
    // is ignored.
    if (QEventLoop *wait = replyWaits.take(reply))
        wait->quit();
}

void WebNet::sendHeartHttpFinished()
{
    if (!heartReply)
        return;
    const int httpStatus = heartReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qDebug() << "sendHeartHttpFinished httpStatus:" << httpStatus;
    const QByteArray body = heartReply->readAll();
    heartReply->deleteLater();
    // Cleared so that the check at the top stops a later call from reaching a reply that
    // deleteLater() has disposed of.
    heartReply = nullptr;
    qDebug().noquote() << "sendHeartHttpFinished replystr:" << NetworkHelper::maskSecrets(QString::fromUtf8(body));
}

void WebNet::finishBlockingWait(quint64 ticket)
{
    emit Loopfinished();
    if (QEventLoop *wait = blockingWaits.take(ticket))
        wait->quit();
}

// A true result only means that the instance survived the wait. The request itself may have
// failed; its outcome is delivered by the completion function.
bool WebNet::sendBlocking(Verb verb, HttpAction action, const QString &url, const QString &body,
                          HttpCallback callback, int timeoutMs)
{
    QPointer<WebNet> guard(this);
    // Tickets keep nested waits apart. If call 2 starts while call 1 waits and answer 1 comes
    // first, loop 1 is told to quit, but its exec() can return only after call 2 has left the
    // stack.
    const quint64 ticket = ++nextTicket;
    QEventLoop wait;
    blockingWaits.insert(ticket, &wait);
    // The ticket travels as the request context; the completion function
    // reads it before the dispatcher frees the context.
    auto *ctx = new QVariant(QVariant::fromValue<quint64>(ticket));
    switch (verb) {
    case Verb::Get:
        NetworkHelper::get(action, url, callback, ctx, this, timeoutMs);
        break;
    case Verb::Post:
        NetworkHelper::postJson(action, url, body, callback, ctx, this, timeoutMs);
        break;
    case Verb::Put:
        NetworkHelper::putJson(action, url, body, callback, ctx, this, timeoutMs);
        break;
    case Verb::Delete:
        qWarning() << "WebNet: a blocking request has no DELETE form";
        // Nothing was sent, so no completion will take the ticket or free the context; both are
        // undone here.
        blockingWaits.remove(ticket);
        delete ctx;
        return true;
    }
    // A completion that ran during the send has already taken the ticket. Its quit() came before
    // exec() and would have no effect, so entering the loop then would wait for an end that has
    // passed.
    if (blockingWaits.contains(ticket))
        wait.exec();
    if (!guard)
        return false;
    // exec() can also end because the application quits. The entry must then go before the loop
    // leaves the stack, or a late completion would quit a dead object.
    blockingWaits.remove(ticket);
    return true;
}

// The body is ignored for Get and Delete. The manager is the parent of the reply, so an undeleted
// reply dies with this instance.
QNetworkReply *WebNet::sendWithManager(Verb verb, const QNetworkRequest &request, const QByteArray &body)
{
    switch (verb) {
    case Verb::Get:
        return manager.get(request);
    case Verb::Post:
        return manager.post(request, body);
    case Verb::Put:
        return manager.put(request, body);
    case Verb::Delete:
        return manager.deleteResource(request);
    }
    return nullptr;
}

QByteArray WebNet::sendSync(Verb verb, QNetworkRequest request, const QByteArray &body, int timeoutMs, bool *alive)
{
    QPointer<WebNet> guard(this);
    QEventLoop wait;
    QTimer timer;
    timer.setSingleShot(true);
    QNetworkReply *reply = sendWithManager(verb, request, body);
    replyWaits.insert(reply, &wait);
    connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &wait, &QEventLoop::quit);
    timer.start(NetworkHelper::effectiveTimeout(timeoutMs));
    if (!reply->isFinished())
        wait.exec();
    // The reply went with the manager, so only the caller's own variable may be written here.
    if (!guard) {
        if (alive)
            *alive = false;
        return QByteArray();
    }
    if (alive)
        *alive = true;
    replyWaits.remove(reply);
    const QByteArray data = reply->readAll();
    // Still pending after a time-out: aborted when it is deleted.
    reply->deleteLater();
    return data;
}

// With timeoutMs at 0 no timer runs and the wait lasts until the reply finishes. The finish
// arrives through innerHttpFinished(), which finds this loop in replyWaits.
int WebNet::sendAwaited(Verb verb, QNetworkRequest request, const QByteArray &bodyToSend, QByteArray *body,
                        bool *alive, int timeoutMs)
{
    QPointer<WebNet> guard(this);
    QEventLoop wait;
    QTimer timer;
    timer.setSingleShot(true);
    QNetworkReply *reply = sendWithManager(verb, request, bodyToSend);
    replyWaits.insert(reply, &wait);
    connect(reply, &QNetworkReply::finished, this, &WebNet::innerHttpFinished);
    bool timedOut = false;
    if (timeoutMs > 0) {
        connect(&timer, &QTimer::timeout, &wait, [&wait, &timedOut] {
            timedOut = true;
            wait.quit();
        });
        timer.start(NetworkHelper::effectiveTimeout(timeoutMs));
    }
    // A finished reply does not signal again; without a timer, waiting for it would never end.
    if (!reply->isFinished())
        wait.exec();
    if (!guard) {
        if (alive)
            *alive = false;
        return 0;
    }
    if (alive)
        *alive = true;
    replyWaits.remove(reply);
    // The timer and the finish can both occur before exec() returns, for instance under a nested
    // wait. A reply that did finish is used despite the time-out.
    if (timedOut && !reply->isFinished()) {
        // abort() emits finished() at once, so the slot is disconnected first.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
        if (body)
            body->clear();
        return 0;
    }
    // Without an HTTP answer the attribute is invalid and toInt() gives 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray data = reply->readAll();
    if (body)
        *body = data;
    reply->deleteLater();
    return status;
}
