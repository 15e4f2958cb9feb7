// Resource operation requests of WebNet: rename, free folder names, delete,
// favourites, share links, copy and move, permission and file-type checks,
// video review; with their reply handlers.

#include "webnet.h"
#include "webnetcompletion_p.h"
#include "webnethelpers_p.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace {

using webnetcompletion::complete;
namespace wc = webnetcompletion;
using namespace webnethelpers;

constexpr int kDeleteWaitMs = 30000;

// The path is appended as it stands: a caller with a query must bring the "?" and an already
// encoded query.
QString resourceUrl(const QString &path)
{
    return launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/") + path;
}

// The move and copy answers reduced to one verdict: the first failed entry
// of "results" decides, with its Chinese explanation.
QJsonObject reduceResults(QJsonObject o)
{
    const QJsonArray results = o.value(QLatin1String("results")).toArray();
    // An answer without a "results" array, or with an empty one, passes through unchanged, so a
    // top-level "success" of its own still counts. The empty object of an unparsable body takes
    // this way too.
    if (results.isEmpty())
        return o;
    bool success = true;
    QString description;
    for (const QJsonValue &v : results) {
        const QJsonObject entry = v.toObject();
        // A missing or non-boolean "success" reads as false and so counts as a failure. With
        // entries true, false "A", false "B" the verdict is false with "A"; the third entry is not
        // looked at.
        if (!entry.value(QLatin1String("success")).toBool()) {
            success = false;
            description = entry.value(QLatin1String("description")).toObject().value(QLatin1String("zh")).toString();
            break;
        }
    }
    // Both members replace top-level ones of the same name; when all entries succeeded the
    // description becomes an empty string.
    o.insert(QStringLiteral("success"), success);
    o.insert(QStringLiteral("description"), description);
    return o;
}

// The caller's id text, "id=" + id + "&" for each resource, taken apart: each
// id must be a non-empty value without "=", and the text must end with "&".
// Anything else is refused, so that no caller text reaches the query as it
// stands.
bool parseDeleteIds(const QString &text, QStringList *ids)
{
    // Empty text fails here as well, so an accepted text holds at least one id.
    if (!text.endsWith(QLatin1Char('&')))
        return false;
    // The closing "&" is cut off first, since split would otherwise yield an empty last part that
    // the loop refuses. "id=5&id=7&" gives 5 and 7, while "id=5&&" leaves an empty second part and
    // is refused.
    const QStringList parts = text.left(text.size() - 1).split(QLatin1Char('&'));
    for (const QString &part : parts) {
        if (!part.startsWith(QLatin1String("id=")))
            return false;
        const QString id = part.mid(3);
        if (id.isEmpty() || id.contains(QLatin1Char('=')))
            return false;
        // Ids are appended as they are found, so a refusal further on leaves the earlier ones in
        // the list; it may be used only after a true result.
        ids->append(id);
    }
    return true;
}

} // namespace

// Hands nothing back to the caller: the outcome is the signal updateResourceSig, sent by
// handleResourceReply under the action UPDATE_RESOURCE.
void WebNet::updateResource(QString body)
{
    NetworkHelper::putJson(UPDATE_RESOURCE, resourceUrl(QStringLiteral("resource")), body,
                           &complete<wc::updateResource>, nullptr, this, 30000);
}

// Allowed 60 seconds, twice as long as updateResource. The per-entry results are folded into one
// verdict by reduceResults before copyResResultSig is sent.
void WebNet::copyResource(QString body)
{
    NetworkHelper::postJson(COPY_RESOURCE, resourceUrl(QStringLiteral("resource/copy")), body,
                            &complete<wc::copyResource>, nullptr, this, 60000);
}

void WebNet::moveResource(QString body)
{
    NetworkHelper::postJson(MOVE_RESOURCE, resourceUrl(QStringLiteral("resource/move")), body,
                            &complete<wc::moveResource>, nullptr, this, 60000);
}

// User and tenant are taken from the helpers at the time of the call, so the rule asked for is
// that of the current login.
void WebNet::getCensorRule()
{
    const QString url = resourceUrl(QStringLiteral("resource/censor?"))
                        + encodeQuery({{QStringLiteral("userId"), webnethelpers::userId()},
                                       {QStringLiteral("tenantId"), webnethelpers::tenantId()}});
    qDebug() << "getCensotRuleUrl:" << url;
    NetworkHelper::get(GET_CENSOR_RULE, url, &complete<wc::getCensorRule>, nullptr, this, 10000);
}

// Goes through sendBlocking, unlike the requests above, yet its outcome is still delivered by
// signal, as the bare boolean of submitCensorRetSig.
void WebNet::submitCensor(QString body)
{
    sendBlocking(Verb::Post, SUBMIT_CENSOR, resourceUrl(QStringLiteral("resource/censor")), body,
                 &complete<wc::submitCensor>, 30000);
}

// Returns the status that sendAwaited reports. 0 stands for three cases: a refused id list, a
// cleared alive flag and no answer. replyBody is left untouched in the first two, so a caller
// should initialise it and not take 0 as proof that it was written.
int WebNet::deleteResource(QString ids, QByteArray *replyBody)
{
    QStringList idList;
    if (!parseDeleteIds(ids, &idList)) {
        qWarning() << "deleteResource refused: the id list is not a sequence of \"id=<id>&\"";
        return 0;
    }
    QList<QPair<QString, QString>> query;
    // A list of pairs, not a map, because the key "id" repeats: ids 5 and 7 become two separate id
    // pairs ahead of userId.
    for (const QString &id : qAsConst(idList))
        query.append({QStringLiteral("id"), id});
    query.append({QStringLiteral("userId"), webnethelpers::userId()});
    query.append({QStringLiteral("sourceSystem"), QStringLiteral("ZUB")});
    query.append({QStringLiteral("syncMode"), QStringLiteral("1")});
    query.append({QStringLiteral("deleteQuote"), QStringLiteral("0")});
    const QString url = resourceUrl(QStringLiteral("resource?")) + encodeQuery(query);
    qDebug() << "deleteResource url:" << url;
    QByteArray body;
    bool alive = true;
    const int status = sendAwaited(Verb::Delete, jsonRequest(url), QByteArray(), &body, &alive, kDeleteWaitMs);
    // Leaves before the log and before replyBody is written, since the caller's pointer may be
    // used only while this is still alive.
    if (!alive)
        return 0;
    // No return here: a missing answer is logged and its body, whatever it holds, still goes to
    // replyBody along with status 0.
    if (status == 0)
        qWarning() << "deleteResource: no answer (time-out or network error)";
    qDebug().noquote() << "deleteResource status:" << status << "replystr:"
                       << NetworkHelper::maskSecrets(utf8UpToNul(body));
    if (replyBody)
        *replyBody = body;
    return status;
}

// The answer is returned as text without being parsed, so recognising a failed or empty reply is
// left to the caller.
QString WebNet::addSameResourceToNewName(QString body)
{
    const QString url = resourceUrl(QStringLiteral("resource/container/addSameResourceToNewName"));
    const QString reply = utf8UpToNul(sendSync(Verb::Post, jsonRequest(url), body.toUtf8(), 30000));
    qDebug().noquote() << "addSameResourceToNewName replystr:" << NetworkHelper::maskSecrets(reply);
    return reply;
}

QString WebNet::resourceLink(QString body)
{
    const QString url = resourceUrl(QStringLiteral("user/folder/resourceLink"));
    const QString reply = utf8UpToNul(sendSync(Verb::Post, jsonRequest(url), body.toUtf8(), 60000));
    // Masking applies to the log line only; the caller receives the reply unmasked.
    qDebug().noquote() << "resourceLink replystr:" << NetworkHelper::maskSecrets(reply);
    return reply;
}

QString WebNet::deleteResLink(QString body)
{
    const QString url = resourceUrl(QStringLiteral("user/folder/resourceLink/deleteResourceLinkByPost"));
    const QString reply = utf8UpToNul(sendSync(Verb::Post, jsonRequest(url), body.toUtf8(), 60000));
    qDebug().noquote() << "deleteResLink replystr:" << NetworkHelper::maskSecrets(reply);
    return reply;
}

QString WebNet::createShareResLink(QString resourceId, QString body)
{
    const QString tenant = webnethelpers::tenantId();
    const QString user = webnethelpers::userId();
    // The three ids become the last segments of the URL path, in the fixed order tenant, user,
    // resource: T, U and R end in "addShareFile/T/U/R". An empty id or one that spans segments
    // would shift the others out of place, so nothing is sent and a null string is returned.
    if (!usablePathSegment(tenant) || !usablePathSegment(user) || !usablePathSegment(resourceId)) {
        qWarning() << "createShareResLink refused: a tenant, user or resource id that is not one path segment";
        return QString();
    }
    const QString url = resourceUrl(QStringLiteral("resource/shareFile/addShareFile/")) + encodePathSegment(tenant)
                        + QLatin1Char('/') + encodePathSegment(user) + QLatin1Char('/') + encodePathSegment(resourceId);
    qDebug() << "createShareResLink url:" << url;
    const QString reply = utf8UpToNul(sendSync(Verb::Post, jsonRequest(url), body.toUtf8(), 60000));
    qDebug().noquote() << "createShareResLink replystr:" << NetworkHelper::maskSecrets(reply);
    return reply;
}

QString WebNet::userCanOpearte(QString body)
{
    // Without a login nothing is sent. The caller gets "{}", which still parses as an object but
    // has no members.
    if (!launcher::sLoginInfo) {
        qDebug() << "webnet userCanOpearte userCanOpearte sLoginInfo is null return";
        return QStringLiteral("{}");
    }
    const QString url = resourceUrl(QStringLiteral("resource/userCanOpearte"));
    const QString reply = utf8UpToNul(sendSync(Verb::Post, jsonRequest(url), body.toUtf8(), 30000));
    qDebug().noquote() << "userCanOpearte replystr:" << NetworkHelper::maskSecrets(reply);
    return reply;
}

bool WebNet::checkFileTypeCanSupport(QString extension)
{
    const QString url = launcher::hostAddres + QStringLiteral("/storagemanagerservice/api/storage/fileType?")
                        + encodeQuery({{QStringLiteral("extension"), extension}});
    qDebug() << "checkFileTypeCanSupport url:" << url;
    const QString reply = utf8UpToNul(sendSync(Verb::Get, plainRequest(url), QByteArray(), 30000));
    qDebug().noquote() << "checkFileTypeCanSupport replystr:" << NetworkHelper::maskSecrets(reply);
    bool ok = false;
    const QJsonObject o = parseObject(reply, &ok);
    if (!ok) {
        // Nobody said the type is supported: an upload of it would fail later.
        qWarning() << "checkFileTypeCanSupport: no answer object; extension" << extension << "refused";
        return false;
    }
    // A missing "fileTypeList", or one that is not an array, reads as empty and so also means not
    // supported.
    return !o.value(QLatin1String("fileTypeList")).toArray().isEmpty();
}

// --- reply handlers ------------------------------------------------------------

bool WebNet::handleResourceReply(HttpAction httpAction, const QString &text, QVariant * /*userData*/)
{
    bool ok = false;
    // The return value tells whether the action belongs here, not whether the reply was good: true
    // even for unusable text, false only for actions that another handler must take.
    switch (httpAction) {
    case UPDATE_RESOURCE: {
        // Only the first entry is signalled. With unparsable text or no results there is no signal
        // at all, so a listener cannot count on one for each request.
        const QJsonArray results = parseObject(text, &ok).value(QLatin1String("results")).toArray();
        if (ok && !results.isEmpty())
            emit updateResourceSig(results.at(0).toObject());
        return true;
    }
    case GET_CENSOR_RULE: {
        const QJsonObject o = parseObject(text, &ok);
        if (ok)
            emit getCensorRuleRetSig(o);
        return true;
    }
    case SUBMIT_CENSOR: {
        const QJsonObject o = parseObject(text, &ok);
        // A missing "success" is signalled as false; only text that is not an object stays without
        // a signal.
        if (ok)
            emit submitCensorRetSig(o.value(QLatin1String("success")).toBool());
        return true;
    }
    case MOVE_RESOURCE:
    case COPY_RESOURCE: {
        // A body that is not an object is signalled as an empty object, which
        // a listener reads as not successful.
        const QJsonObject o = reduceResults(parseObject(text, &ok));
        // Both actions share the reduction above and differ only in the signal, so a new action
        // with a "results" array could join them here.
        if (httpAction == MOVE_RESOURCE)
            emit moveResResultSig(o);
        else
            emit copyResResultSig(o);
        return true;
    }
    default:
        return false;
    }
}
