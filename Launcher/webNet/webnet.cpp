#include "webnet.h"

#include "launcherglobal.h"

#include <QDebug>
#include <QEventLoop>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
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

QJsonObject jsonObject(const QString &text, bool *ok)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    *ok = err.error == QJsonParseError::NoError && doc.isObject();
    return *ok ? doc.object() : QJsonObject();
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
    blockingWaits.clear();
    replyWaits.clear();
}

bool WebNet::replyBodyText(const QByteArray &body, QString *text)
{
    const int nul = body.indexOf('\0');
    QString t = QString::fromUtf8(body.constData(), nul >= 0 ? nul : body.size());
    if (t.isEmpty() || t == k400Null)
        return false;

    const bool suspicious = t.contains(kErrorPage) || t.contains(kBadRequest);

    // A body sent as a quoted JSON string.
    if (t.startsWith(QLatin1Char('"'))) {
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
    // Common end. handleReply does not touch the instance after a signal, so
    // a listener may delete it.
    delete userData;
}

void WebNet::handleReply(HttpAction httpAction, const QString &text, QVariant *userData)
{
    switch (httpAction) {
    case LOAD_CHILD_FOLDER_BY_PARENT_ID:
    case LOAD_CHILD_FOLDER_BY_FOLDER_ID:
    case LOAD_CHILD_FOLDER_BY_SHARE_ID: {
        bool ok = false;
        const QJsonObject o = jsonObject(text, &ok);
        if (!ok || !userData)
            return;
        SResFolderData ctx = userData->value<SResFolderData>();
        const QSet<SResFolderList *> before(ctx.folderList.cbegin(), ctx.folderList.cend());
        bool shouldOpen = true;
        if (httpAction == LOAD_CHILD_FOLDER_BY_PARENT_ID) {
            const QJsonArray containers = o.value(QLatin1String("containerList")).toArray();
            if (!containers.isEmpty()) {
                ParseFolderList(containers.at(0).toObject().value(QLatin1String("children")).toArray(),
                                ctx.parentId, ctx.parentName, ctx.folderList);
            }
            shouldOpen = ctx.shouldOpen;
        } else if (httpAction == LOAD_CHILD_FOLDER_BY_FOLDER_ID) {
            const QJsonArray folders = o.value(QLatin1String("userFolderList")).toArray();
            if (!folders.isEmpty())
                ParsePFloderList(folders, ctx.parentId, ctx.parentName, ctx.folderList, ctx.domainType);
        } else {
            QJsonArray folders;
            if (ctx.domainType == 15)
                folders = o.value(QLatin1String("share2Me")).toArray();
            else if (ctx.domainType == 14)
                folders = o.value(QLatin1String("myShare")).toArray();
            if (!folders.isEmpty())
                ParsePFloderList(folders, ctx.parentId, ctx.parentName, ctx.folderList, ctx.domainType);
        }
        // The listener takes the new nodes. With nobody listening nobody
        // would ever free them.
        if (!isSignalConnected(QMetaMethod::fromSignal(&WebNet::LoadChildFolderFinished))) {
            for (SResFolderList *node : qAsConst(ctx.folderList)) {
                if (!before.contains(node))
                    delete node;
            }
            return;
        }
        emit LoadChildFolderFinished(ctx.folderList, ctx.parentId, shouldOpen);
        return;
    }
    case MOX_RES_LINK_LOAD_API: {
        if (!userData)
            return;
        const SResData ctx = userData->value<SResData>();
        // A reply for a folder that is no longer awaited.
        if (ctx.folderId != launcher::strCurFolderID)
            return;
        qDebug().noquote() << "---MOX_RES_LINK_LOAD_API Result---" << text;
        bool ok = false;
        const QJsonObject o = jsonObject(text, &ok);
        if (!ok)
            return;
        const QJsonArray links = o.value(QLatin1String("resourceLinkList")).toArray();
        if (!links.isEmpty() && ctx.resInfoList)
            ParseResInfoList(links, ctx.resInfoList, ctx.folderId, ctx.domainType, true);
        emit LoadResFinished(false, false, false, ctx.resInfoList, o.value(QLatin1String("currentPage")).toInt(),
                             o.value(QLatin1String("totalPage")).toInt(),
                             o.value(QLatin1String("totalCount")).toInt());
        return;
    }
    case LOAD_RES_INFO: {
        if (!userData)
            return;
        const SResData ctx = userData->value<SResData>();
        bool ok = false;
        const QJsonObject o = jsonObject(text, &ok);
        if (!ok)
            return;
        const bool success =
            o.value(QLatin1String("commonResponse")).toObject().value(QLatin1String("success")).toBool();
        const QJsonArray items = o.value(QLatin1String("itemList")).toArray();
        if (success && !items.isEmpty() && ctx.resInfoList)
            ParseResInfoList(items, ctx.resInfoList, ctx.folderId, ctx.domainType, false);
        emit LoadResFinished(ctx.isQueryVectorTextSearch, ctx.isPicSearch, ctx.isAssetLib, ctx.resInfoList,
                             o.value(QLatin1String("currentPage")).toInt(),
                             o.value(QLatin1String("totalPage")).toInt(),
                             o.value(QLatin1String("totalCount")).toInt());
        return;
    }
    default:
        if (handleSessionReply(httpAction, text, userData))
            return;
        // The other request families add their handlers here.
        return;
    }
}

void WebNet::innerHttpFinished()
{
    qDebug() << "webnet innerHttpFinished";
    auto *reply = qobject_cast<QNetworkReply *>(sender());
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
    heartReply = nullptr;
    qDebug().noquote() << "sendHeartHttpFinished replystr:" << NetworkHelper::maskSecrets(QString::fromUtf8(body));
}

void WebNet::finishBlockingWait(quint64 ticket)
{
    emit Loopfinished();
    if (QEventLoop *wait = blockingWaits.take(ticket))
        wait->quit();
}

bool WebNet::sendBlocking(Verb verb, HttpAction action, const QString &url, const QString &body,
                          HttpCallback callback, int timeoutMs)
{
    QPointer<WebNet> guard(this);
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
        blockingWaits.remove(ticket);
        delete ctx;
        return true;
    }
    if (blockingWaits.contains(ticket))
        wait.exec();
    if (!guard)
        return false;
    blockingWaits.remove(ticket);
    return true;
}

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

int WebNet::sendAwaited(Verb verb, QNetworkRequest request, const QByteArray &bodyToSend, QByteArray *body,
                        bool *alive)
{
    QPointer<WebNet> guard(this);
    QEventLoop wait;
    QNetworkReply *reply = sendWithManager(verb, request, bodyToSend);
    replyWaits.insert(reply, &wait);
    connect(reply, &QNetworkReply::finished, this, &WebNet::innerHttpFinished);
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
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray data = reply->readAll();
    if (body)
        *body = data;
    reply->deleteLater();
    return status;
}
