// Folder requests of WebNet: the folder-tree loads of both libraries, the
// dialog folder lists, the share look-ups, creating and renaming a folder and
// the folder space; with their reply handlers.

#include "webnet.h"
#include "webnetcompletion_p.h"
#include "webnethelpers_p.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaMethod>
#include <QSet>

namespace {

using webnetcompletion::complete;
namespace wc = webnetcompletion;
using namespace webnethelpers;

// Limit in milliseconds for the folder-tree loads, both those answered by signal and the waiting
// loadResTreeByParentId.
constexpr int kFolderLoadMs = 30000;
// Limit in milliseconds for the look-ups that wait for their reply and return it to the caller.
constexpr int kLookupMs = 60000;

// Packs what handleFolderReply needs to attach the children to the right parent. The list is
// copied, but its elements are pointers, so the copy refers to the caller's own nodes. New nodes
// are added to a copy and reach the listener by signal; the caller's list does not grow.
QVariant *folderContext(const SResFolderListAry &list, const QString &parentId, const QString &parentName,
                        int domainType, bool shouldOpen)
{
    SResFolderData data;
    data.folderList = list;
    data.parentId = parentId;
    data.parentName = parentName;
    data.domainType = domainType;
    data.shouldOpen = shouldOpen;
    return new QVariant(QVariant::fromValue(data));
}

QString containerUrl()
{
    return launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/resource/container");
}

} // namespace

bool WebNet::LoadChildFolderByParentID(SResFolderListAry &list, int /*domainType*/, QString parentId,
                                       QString parentName, QString userId, QString tenantId, bool shouldOpen)
{
    // The result comes later through LoadChildFolderFinished; the returned true only says that the
    // request was handed over. The context stores -1 as domain type, which the reply branch for
    // this action does not read.
    const QString url = containerUrl() + QStringLiteral("/get");
    QJsonObject body;
    body.insert(QStringLiteral("parentId"), parentId);
    body.insert(QStringLiteral("recursively"), false);
    body.insert(QStringLiteral("tenantId"), tenantId);
    body.insert(QStringLiteral("userId"), userId);
    const QString text = indented(body);
    qDebug() << "LoadChildFolderByParentID url:" << url;
    qDebug().noquote() << "LoadChildFolderByParentID strRequest:" << text;
    NetworkHelper::postJson(LOAD_CHILD_FOLDER_BY_PARENT_ID, url, text, &complete<wc::loadChildFolderByParentID>,
                            folderContext(list, parentId, parentName, -1, shouldOpen), this, kFolderLoadMs);
    return true;
}

bool WebNet::LoadChildFolderByFolderID(SResFolderListAry &list, QString parentId, QString parentName,
                                       QString userId, int domainType)
{
    // The values go through encodeQuery, so an id containing & or = cannot break into another
    // parameter of the address.
    const QString url = launcher::hostAddres + QStringLiteral("/mox/api/user/folder?")
                        + encodeQuery({{QStringLiteral("userId"), userId},
                                       {QStringLiteral("parentId"), parentId},
                                       {QStringLiteral("tenantId"), webnethelpers::tenantId()}});
    qDebug() << "LoadChildFolderByFolderID url:" << url;
    // The false stored for shouldOpen has no effect for this action: handleFolderReply uses the
    // stored value only for loads by parent id and reports true for the others.
    NetworkHelper::get(LOAD_CHILD_FOLDER_BY_FOLDER_ID, url, &complete<wc::loadChildFolderByFolderID>,
                       folderContext(list, parentId, parentName, domainType, false), this, kFolderLoadMs);
    return true;
}

bool WebNet::LoadChildFolderByShareID(SResFolderListAry &list, QString parentId, QString parentName,
                                      QString userId, int domainType)
{
    QString body;
    // The parent id and the domain type do not reach the server. They come back through the
    // context, where the domain type selects which of the two share lists of the answer is used.
    CreateShareRequest(userId, parentId, domainType, webnethelpers::tenantId(), body);
    NetworkHelper::postJson(LOAD_CHILD_FOLDER_BY_SHARE_ID,
                            launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/resource/getUserShareFolder"),
                            body, &complete<wc::loadChildFolderByShareID>,
                            folderContext(list, parentId, parentName, domainType, false), this, kFolderLoadMs);
    return true;
}

void WebNet::CreateShareRequest(QString userId, QString /*parentId*/, int, QString tenantId, QString &out)
{
    QJsonObject body;
    body.insert(QStringLiteral("userId"), userId);
    // An empty tenant leaves the member out altogether, which is different from sending an empty
    // string.
    if (!tenantId.isEmpty())
        body.insert(QStringLiteral("tenantId"), tenantId);
    // The server lists every share of the user, whatever parent is asked for.
    body.insert(QStringLiteral("parentId"), QString());
    body.insert(QStringLiteral("start"), 0);
    // Everything is asked for in one request from row 0. There is no follow-up page, so 10000 is
    // also the largest number of shares that can be shown.
    body.insert(QStringLiteral("limit"), 10000);
    out = indented(body);
}

bool WebNet::ReadALLFolder(SResFolderListAry &list, QString userId, QString parentFolderId, QString tenantId)
{
    // The server expects this compact text with the members in this order;
    // built as an object so that no value can end its string early.
    QJsonObject request;
    // QJsonObject writes its members sorted by key, so the order in the text comes from the names
    // and not from the order of these inserts. A new member would land at its alphabetical place,
    // for example between operation and parentFolderId.
    request.insert(QStringLiteral("metadataFilter"),
                   QJsonArray{QJsonObject{{QStringLiteral("选题状态"), QStringLiteral("进行中")}}});
    request.insert(QStringLiteral("operation"), QStringLiteral("list"));
    request.insert(QStringLiteral("parentFolderId"), parentFolderId);
    request.insert(QStringLiteral("recursively"), true);
    request.insert(QStringLiteral("tenantId"), tenantId);
    request.insert(QStringLiteral("token"), QString());
    request.insert(QStringLiteral("userId"), userId);
    const QString body = compact(QJsonObject{{QStringLiteral("request"), request}});
    // Uses the action of the load by parent id, so the reply takes that branch of
    // handleFolderReply: the children of the first entry in containerList are read, and the stored
    // false is reported as shouldOpen.
    NetworkHelper::postJson(LOAD_CHILD_FOLDER_BY_PARENT_ID,
                            launcher::hostAddres + QStringLiteral("/mox/api/resource/folder/load"), body,
                            &complete<wc::readALLFolder>, folderContext(list, parentFolderId, QString(), -1, false),
                            this, kFolderLoadMs);
    return true;
}

void WebNet::createFolder(QString body)
{
    // The body is sent as given, so the caller has to supply finished JSON. No context is needed,
    // because the reply handler works from the answer alone.
    NetworkHelper::postJson(SAVE_FOLDER, containerUrl(), body, &complete<wc::saveFolder>, nullptr, this, 30000);
}

void WebNet::eidtFolder(QString body)
{
    // Differs from createFolder only in using PUT. Both share the action SAVE_FOLDER, so a
    // successful rename is also reported through createFolderRetSig, and the listener cannot tell
    // the two apart by the signal.
    NetworkHelper::putJson(SAVE_FOLDER, containerUrl(), body, &complete<wc::saveFolder>, nullptr, this, 30000);
}

void WebNet::CreateFolderSpaceRequest(QString folderId, QString spaceKind, QString tenantId, QString &out)
{
    // The space kind comes before the folder in the path, the reverse of the parameter order.
    // Folder f1, kind k and tenant t give storagemanagerservice/api/storage/space/k/f1/t; with an
    // empty tenant the path ends at f1. There is no leading slash, so the caller adds it after the
    // host.
    out = QStringLiteral("storagemanagerservice/api/storage/space/") + encodePathSegment(spaceKind)
          + QLatin1Char('/') + encodePathSegment(folderId);
    if (!tenantId.isEmpty())
        out += QLatin1Char('/') + encodePathSegment(tenantId);
}

bool WebNet::GetFolderSpace(QString folderId, QString spaceKind, QString tenantId)
{
    // Each value becomes exactly one segment of the path, so it is tested before the path is
    // built. An empty tenant is allowed because its segment is then left out. On false no request
    // was sent, so no GetFolderSpaceFinished will follow.
    if (!usablePathSegment(folderId) || !usablePathSegment(spaceKind)
        || (!tenantId.isEmpty() && !usablePathSegment(tenantId))) {
        qWarning() << "GetFolderSpace refused: a folder id, space kind or tenant that is not one path segment";
        return false;
    }
    QString path;
    CreateFolderSpaceRequest(folderId, spaceKind, tenantId, path);
    qDebug() << "GetFolderSpace" << path;
    NetworkHelper::get(GET_FOLDER_SPACE, launcher::hostAddres + QLatin1Char('/') + path, &complete<wc::getFolderSpace>,
                       nullptr, this, 10000);
    return true;
}

QString WebNet::loadResTreeByParentId(int /*domainType*/, QString parentId)
{
    QJsonObject body;
    body.insert(QStringLiteral("operation"), QStringLiteral("new"));
    body.insert(QStringLiteral("parentId"), parentId);
    body.insert(QStringLiteral("recursively"), false);
    body.insert(QStringLiteral("tenantId"), webnethelpers::tenantId());
    body.insert(QStringLiteral("userId"), webnethelpers::userId());
    const QString url = containerUrl() + QStringLiteral("/get");
    qDebug() << "loadResTreeByParentId url:" << url;
    // Waits for the reply instead of using a callback, so the text goes back to the caller and no
    // signal is emitted. It is returned as received, without being parsed.
    const QString reply =
        utf8UpToNul(sendSync(Verb::Post, jsonRequest(url), indented(body).toUtf8(), kFolderLoadMs));
    // Only the logged copy is masked; the caller gets the reply with its values intact.
    qDebug().noquote() << "loadResTreeByParentId replystr:" << NetworkHelper::maskSecrets(reply);
    return reply;
}

QString WebNet::loadUserFolderList()
{
    const QString url = launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/user/folder?")
                        + encodeQuery({{QStringLiteral("type"), QStringLiteral("1")},
                                       {QStringLiteral("recursively"), QStringLiteral("true")},
                                       {QStringLiteral("tenantId"), webnethelpers::tenantId()},
                                       {QStringLiteral("userId"), webnethelpers::userId()}});
    qDebug() << "loadUserFolderList url:" << url;
    const QString reply = utf8UpToNul(sendSync(Verb::Get, jsonRequest(url), QByteArray(), kLookupMs));
    qDebug().noquote() << "loadUserFolderList replystr:" << NetworkHelper::maskSecrets(reply);
    return reply;
}

QString WebNet::getGroupShareResourceIds(QString folderId)
{
    // The ending of the id decides three things together: what is cut off, the share type sent and
    // the member read from the answer. g7_MYSHARE gives group g7, type 1 and groupShareResourceId;
    // g7_SHARE2Me gives g7, type 0 and share2GroupResourceId. An id with neither ending is sent
    // unchanged as type 0.
    const bool mine = folderId.contains(QLatin1String("_MYSHARE"));
    QString groupId = folderId;
    groupId.remove(mine ? QStringLiteral("_MYSHARE") : QStringLiteral("_SHARE2Me"));
    QJsonObject body;
    body.insert(QStringLiteral("tenantId"), webnethelpers::tenantId());
    body.insert(QStringLiteral("userId"), webnethelpers::userId());
    body.insert(QStringLiteral("parentId"), QString());
    body.insert(QStringLiteral("groupId"), groupId);
    body.insert(QStringLiteral("shareType"), mine ? 1 : 0);
    body.insert(QStringLiteral("start"), 0);
    body.insert(QStringLiteral("limit"), 100);
    const QString url = launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/resource/getGroupShareFolder");
    bool alive = true;
    const QString reply = utf8UpToNul(sendSync(Verb::Post, jsonRequest(url), indented(body).toUtf8(), kLookupMs, &alive));
    // When the call reports alive as false, the method leaves at once with an empty string, before
    // it logs or parses anything.
    if (!alive)
        return QString();
    qDebug().noquote() << "getGroupShareResourceIds replystr:" << NetworkHelper::maskSecrets(reply);
    bool ok = false;
    const QJsonObject o = parseObject(reply, &ok);
    if (!ok) {
        qWarning() << "getGroupShareResourceIds: no answer object for" << folderId;
        return QString();
    }
    // An answer without the member also gives an empty string, so the caller sees the same result
    // as after a failed request; only the log tells them apart.
    return o.value(mine ? QLatin1String("groupShareResourceId") : QLatin1String("share2GroupResourceId")).toString();
}

QJsonObject WebNet::getUserShareFolderIds(int shareType)
{
    QJsonObject body;
    body.insert(QStringLiteral("tenantId"), webnethelpers::tenantId());
    body.insert(QStringLiteral("userId"), webnethelpers::userId());
    body.insert(QStringLiteral("parentId"), QString());
    body.insert(QStringLiteral("start"), -1);
    body.insert(QStringLiteral("limit"), -1);
    body.insert(QStringLiteral("shareType"), shareType);
    const QString url = launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/resource/getAllShareByUser");
    bool alive = true;
    const QString reply = utf8UpToNul(sendSync(Verb::Post, jsonRequest(url), indented(body).toUtf8(), kLookupMs, &alive));
    // The same early exit as in getGroupShareResourceIds, here with an empty object.
    if (!alive)
        return QJsonObject();
    qDebug().noquote() << "getUserShareFolderIds replystr:" << NetworkHelper::maskSecrets(reply);
    bool ok = false;
    const QJsonObject o = parseObject(reply, &ok);
    if (!ok)
        qWarning() << "getUserShareFolderIds: no answer object for share type" << shareType;
    // The answer is handed over whole, so picking out the ids is left to the caller.
    return o;
}

// --- reply handlers ------------------------------------------------------------

bool WebNet::handleFolderReply(HttpAction httpAction, const QString &text, QVariant *userData)
{
    // The return value says whether the action is a folder action, not whether the reply was
    // usable: an answer that is not an object still returns true, but emits nothing.
    bool ok = false;
    switch (httpAction) {
    case LOAD_CHILD_FOLDER_BY_PARENT_ID:
    case LOAD_CHILD_FOLDER_BY_FOLDER_ID:
    case LOAD_CHILD_FOLDER_BY_SHARE_ID: {
        const QJsonObject o = parseObject(text, &ok);
        if (!ok || !userData)
            return true;
        SResFolderData ctx = userData->value<SResFolderData>();
        // Remembers which nodes were there before parsing. It has to be taken before the Parse
        // calls add to the list, since afterwards old and new pointers look alike.
        const QSet<SResFolderList *> before(ctx.folderList.cbegin(), ctx.folderList.cend());
        // Stays true for loads by folder id and by share id; only the load by parent id replaces
        // it with the value the caller asked for.
        bool shouldOpen = true;
        if (httpAction == LOAD_CHILD_FOLDER_BY_PARENT_ID) {
            // Only the first container is read, and from it only its children. An empty list is
            // not an error: the signal still goes out with the nodes that were already there.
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
            // Type 15 takes the shares given to the user, type 14 the user's own. For any other
            // type the array stays empty, and the signal carries the list unchanged.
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
            // Frees only what this reply created. If the list came with nodes A and B and parsing
            // added C, only C is deleted, because A and B are still referred to by the caller's
            // list. Deleting them as well would leave dangling pointers there.
            for (SResFolderList *node : qAsConst(ctx.folderList)) {
                if (!before.contains(node))
                    delete node;
            }
            return true;
        }
        emit LoadChildFolderFinished(ctx.folderList, ctx.parentId, shouldOpen);
        return true;
    }
    case SAVE_FOLDER: {
        // parseObject sets ok in this statement, so the test of ok has to come after it. Only the
        // first result is handed on; an empty results array emits nothing.
        const QJsonArray results = parseObject(text, &ok).value(QLatin1String("results")).toArray();
        if (ok && !results.isEmpty())
            emit createFolderRetSig(results.at(0).toObject());
        return true;
    }
    case GET_FOLDER_SPACE: {
        const QJsonObject o = parseObject(text, &ok);
        if (!ok)
            return true;
        // No storage entry: no space to show.
        double used = -1;
        double total = -1;
        // Each entry overwrites the one before it, so the last one counts and nothing is added up:
        // entries with totals of 100 and 200 report 200.
        for (const QJsonValue &v : o.value(QLatin1String("storageList")).toArray()) {
            const QJsonObject entry = v.toObject();
            total = entry.value(QLatin1String("totalSpace")).toDouble();
            used = entry.value(QLatin1String("usedSpace")).toDouble();
        }
        // The used space comes first and the total second. Both are doubles, so swapping them
        // would compile without a warning.
        emit GetFolderSpaceFinished(used, total);
        return true;
    }
    default:
        return false;
    }
}
