// The library's edits: new and renamed folders, renamed and deleted
// resources, the free root-folder name of an import, the target-folder reads
// and their name filter, move and copy with their verdicts, favourites links,
// share links, and the access entries with the principal lists behind the
// access-rights dialogs.

#include "qresmodel.h"

#include "baseslotsclass.h"
#include "launcherglobal.h"
#include "platform/localnames.h"
#include "webNet/webnet.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMetaObject>
#include <QTimer>

namespace {

constexpr int kMoveRefreshDelayMs = 1000;

QString compact(const QJsonObject &o)
{
    // QJsonObject keeps its keys sorted, so the order of the inserts in the callers has no effect
    // on the text sent.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The reply as an object; ok false when it is none.
QJsonObject replyObject(const QString &text, bool *ok)
{
    // Text that does not parse and a top-level array both give ok false and an empty object. The
    // flag is written without a test, so ok must not be null.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    *ok = doc.isObject();
    return doc.object();
}

// success of the first "results" entry; false without one.
bool firstResultSucceeded(const QString &reply, const char *what)
{
    bool ok = false;
    // Only the first entry decides, also for requests that named several resources. An entry
    // without "success" reads as false, and what names the request in the log.
    const QJsonArray results = replyObject(reply, &ok).value(QLatin1String("results")).toArray();
    if (!ok || results.isEmpty()) {
        qWarning() << what << ": no result entry in the answer";
        return false;
    }
    return results.first().toObject().value(QLatin1String("success")).toBool();
}

QJsonObject identity(bool withUserName)
{
    // The login is read at each call, so a request carries the user logged in when it is built.
    // The folder requests ask for userName as well; the other callers send only the tenant and
    // user ids.
    const LoginInfo login = launcher::loginSnapshot();
    QJsonObject body{{QStringLiteral("tenantId"), login.tenantId}, {QStringLiteral("userId"), login.userId}};
    if (withUserName)
        body.insert(QStringLiteral("userName"), login.userName);
    return body;
}

QJsonObject withContainer(QJsonObject body, const QJsonObject &entry)
{
    // The folder requests take a list even for a single folder, so the entry is wrapped in an
    // array of one. The body is passed by value and the caller's object stays unchanged.
    body.insert(QStringLiteral("containerList"), QJsonArray{entry});
    return body;
}

} // namespace

QJsonObject filterNode(const QJsonObject &node, const QString &searchText, QSet<QString> &keptIds)
{
    // Keeps a node when its name contains the text or when a descendant is kept, so every hit
    // comes with its path from the root. For "cat" in A > B > cat, the leaf matches, B and A are
    // kept because of it, and their other branches go. An empty object means that the node was
    // dropped. The id goes through a variant so that numeric ids work as well as strings.
    const QString id = node.value(QLatin1String("id")).toVariant().toString();
    // An id that was already kept is not shown twice. Nodes without an id all share the empty key,
    // so the tree needs ids for each of its nodes.
    if (keptIds.contains(id))
        return QJsonObject();
    // The match is case-sensitive, and an empty search text matches every name.
    const bool matches = node.value(QLatin1String("name")).toString().contains(searchText, Qt::CaseSensitive);
    QJsonArray keptChildren;
    const QJsonValue children = node.value(QLatin1String("children"));
    if (children.isArray()) {
        const QJsonArray list = children.toArray();
        for (const QJsonValue &child : list) {
            const QJsonObject kept = filterNode(child.toObject(), searchText, keptIds);
            if (!kept.isEmpty())
                keptChildren.append(kept);
        }
    }
    // The children are filtered before this test, because a node that does not match itself may be
    // needed as the path to one that does.
    if (!matches && keptChildren.isEmpty())
        return QJsonObject();
    // A matching folder gets the filtered children too, not its full list. When none are left the
    // key is removed, so the node looks like a leaf instead of carrying an empty array.
    QJsonObject copy = node;
    if (keptChildren.isEmpty())
        copy.remove(QStringLiteral("children"));
    else
        copy.insert(QStringLiteral("children"), keptChildren);
    // Recorded only for kept nodes: a dropped one must not block a later node with the same id.
    keptIds.insert(id);
    return copy;
}

QJsonArray QresModel::findNodeWithPathByName(const QJsonArray &tree, const QString &searchText)
{
    QJsonArray result;
    // One set serves all roots, so a folder kept under the first root is not repeated under a
    // later one. The order of the tree is preserved.
    QSet<QString> keptIds;
    for (const QJsonValue &v : tree) {
        const QJsonObject kept = filterNode(v.toObject(), searchText, keptIds);
        if (!kept.isEmpty())
            result.append(kept);
    }
    return result;
}

// --- folders and resources ---------------------------------------------------------

void QresModel::createFolder(QString id, QString parentFolderId, QString folderName)
{
    // The caller chooses the new folder's id; it is not generated here as in
    // addSameResourceToNewName.
    const QJsonObject entry{{QStringLiteral("id"), id},
                            {QStringLiteral("parentId"), parentFolderId},
                            {QStringLiteral("name"), folderName},
                            {QStringLiteral("source"), launcher::source}};
    const QString text = compact(withContainer(identity(true), entry));
    qDebug().noquote() << "createFolder requestParamStr:" << text;
    // The request is logged before this test, so a "requestParamStr" line in the log does not
    // prove that anything was sent. Without a client there is a warning but no createFolderRetSig.
    if (!launcher::webNet) {
        qWarning() << "createFolder: no server client";
        return;
    }
    launcher::webNet->createFolder(text);
}

void QresModel::editFolder(QString id, QString folderName)
{
    // Names only the id and the new name; the parent is not part of the request, so this call
    // carries no move.
    const QJsonObject entry{{QStringLiteral("id"), id}, {QStringLiteral("name"), folderName}};
    const QString text = compact(withContainer(identity(true), entry));
    qDebug().noquote() << "editFolder requestParamStr:" << text;
    if (!launcher::webNet) {
        qWarning() << "editFolder: no server client";
        return;
    }
    launcher::webNet->eidtFolder(text);
}

void QresModel::renameResource(QString id, QString name)
{
    // Unlike the folder edits this sends a "resourceList" and no userName, and the user sees a
    // toast when there is no server client.
    QJsonObject body = identity(false);
    body.insert(QStringLiteral("syncMode"), 1);
    body.insert(QStringLiteral("resourceList"),
                QJsonArray{QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}}});
    const QString text = compact(body);
    qDebug().noquote() << "renameResource requestParamStr:" << text;
    if (!launcher::webNet) {
        qWarning() << "renameResource: no server client";
        showToast(QStringLiteral("网络超时"));
        return;
    }
    launcher::webNet->updateResource(text);
}

void QresModel::updateResourceSlot(QJsonObject jsonObj)
{
    // Success is shown only by reading the list again. On failure the text is taken from
    // "description", here an object with a "zh" member; the copy and move answers have it as a
    // plain value.
    if (jsonObj.value(QLatin1String("success")).toBool()) {
        if (mBaseSlotsClass)
            mBaseSlotsClass->refreshCurrentResourceList(true);
        return;
    }
    const QString text = jsonObj.value(QLatin1String("description")).toObject().value(QLatin1String("zh")).toString();
    qWarning().noquote() << "updateResource failed:" << text;
    showToast(text);
}

void QresModel::createFolderRetSlot(QJsonObject jsonObj)
{
    // Passed on without looking at "success", so a receiver of the signal must test it.
    emit createFolderRetSig(jsonObj);
}

bool QresModel::deleteResource(QString idsParam)
{
    if (!launcher::webNet) {
        qWarning() << "deleteResource: no server client";
        return false;
    }
    // True needs status 200 and no entry reported as failed. False does not mean that nothing was
    // deleted: with three ids, the first may be gone while the second is refused.
    QByteArray body;
    const int status = launcher::webNet->deleteResource(idsParam, &body);
    if (status != 200)
        return false;
    // A 200 may still report entries the server could not delete.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    // A 200 whose body is no JSON object, or has no "results" array, counts as a full success.
    const QJsonValue results = doc.object().value(QLatin1String("results"));
    if (!results.isArray())
        return true;
    for (const QJsonValue &v : results.toArray()) {
        const QJsonObject entry = v.toObject();
        // The first failed entry ends the loop, so later failures are not logged.
        if (!entry.value(QLatin1String("success")).toBool()) {
            qWarning().noquote() << "deleteResource: the server did not delete"
                                 << entry.value(QLatin1String("id")).toVariant().toString() << ":"
                                 << entry.value(QLatin1String("description")).toObject().value(QLatin1String("zh")).toString();
            return false;
        }
    }
    return true;
}

QString QresModel::addSameResourceToNewName(QString currentFolder, QString targetFolderId)
{
    // Takes the last part of the path: "a/b/New" gives "New", which shownFolderName then turns
    // into the name that is sent. A path that ends in "/" would give an empty part.
    const QString name = launcher::shownFolderName(currentFolder.split(QLatin1Char('/')).last());
    const QJsonObject entry{{QStringLiteral("id"), launcher::createUuid()},
                            {QStringLiteral("parentId"), targetFolderId},
                            {QStringLiteral("name"), name},
                            {QStringLiteral("source"), launcher::source}};
    const QString text = compact(withContainer(identity(true), entry));
    qDebug().noquote() << "addSameResourceToNewName requestParamStr:" << text;
    QString result;
    if (launcher::webNet) {
        bool ok = false;
        const QJsonObject reply = replyObject(launcher::webNet->addSameResourceToNewName(text), &ok);
        const QJsonArray results = reply.value(QLatin1String("results")).toArray();
        if (ok && !results.isEmpty()) {
            const QString given = results.first().toObject().value(QLatin1String("name")).toString();
            // Only a differing name is returned. If "New" is sent and the server answers "New(1)",
            // the result is "New(1)"; if it answers "New", the result is empty. Empty also stands
            // for no client or no usable answer, so the caller keeps its local name in all these
            // cases.
            if (given != name)
                result = given;
        } else {
            qWarning() << "addSameResourceToNewName: no result entry; the local name stays";
        }
    }
    qWarning().noquote() << "addSameResourceToNewName return retRootFolderName:" << result;
    return result;
}

QJsonArray QresModel::loadResTreeByParentId(int domainType, QString parentId)
{
    // An empty array can mean no client, an unreadable answer or a folder without children; the
    // result does not tell them apart.
    if (!launcher::webNet)
        return QJsonArray();
    bool ok = false;
    const QJsonObject reply = replyObject(launcher::webNet->loadResTreeByParentId(domainType, parentId), &ok);
    if (!ok) {
        qWarning().noquote() << "loadResTreeByParentId: no folder list for" << parentId;
        return QJsonArray();
    }
    const QJsonArray containers = reply.value(QLatin1String("containerList")).toArray();
    if (containers.isEmpty())
        return QJsonArray();
    // One parent was asked for, so only the first container is read and its children are returned
    // without the container itself.
    return containers.first().toObject().value(QLatin1String("children")).toArray();
}

QJsonArray QresModel::loadUserFolderList()
{
    if (!launcher::webNet)
        return QJsonArray();
    bool ok = false;
    const QJsonObject reply = replyObject(launcher::webNet->loadUserFolderList(), &ok);
    if (!ok) {
        qWarning() << "loadUserFolderList: no folder list";
        return QJsonArray();
    }
    // An answer without this key gives an empty list, the same as a failed read; only an
    // unreadable answer is logged.
    return reply.value(QLatin1String("userFolderList")).toArray();
}

// --- move and copy -----------------------------------------------------------------

namespace {

// A move or copy parameter with the user's identity, sent by send.
void sendWithIdentity(QJsonObject jsonParam, const char *logPrefix, void (WebNet::*send)(QString))
{
    // Inserting replaces existing keys, so the tenantId and userId of the login win over any the
    // caller put into the parameter.
    const QJsonObject id = identity(false);
    for (auto it = id.begin(); it != id.end(); ++it)
        jsonParam.insert(it.key(), it.value());
    const QString text = compact(jsonParam);
    qDebug().noquote() << logPrefix << text;
    // Without a client there is only this log line: no toast is shown and neither result slot is
    // called from here.
    if (!launcher::webNet) {
        qWarning() << logPrefix << "no server client";
        return;
    }
    (launcher::webNet->*send)(text);
}

} // namespace

void QresModel::copyResource(QJsonObject jsonParam)
{
    // The member pointer is the only difference from moveResource besides the log text; the checks
    // and the identity stay in one place.
    sendWithIdentity(jsonParam, "copyResource req:", &WebNet::copyResource);
}

void QresModel::moveResource(QJsonObject jsonParam)
{
    sendWithIdentity(jsonParam, "moveResource req:", &WebNet::moveResource);
}

void QresModel::copyResResultSlot(QJsonObject jsonObjRet)
{
    // A copy shows a toast and leaves the list alone, whereas a move refreshes it. Through the
    // variant a text or a number becomes the message; an object would give an empty one.
    if (jsonObjRet.value(QLatin1String("success")).toBool()) {
        showToast(QStringLiteral("复制资源成功"));
        return;
    }
    const QString text = jsonObjRet.value(QLatin1String("description")).toVariant().toString();
    qWarning().noquote() << "copyResource failed:" << text;
    showToast(text);
}

void QresModel::moveResResultSlot(QJsonObject jsonObjRet)
{
    if (jsonObjRet.value(QLatin1String("success")).toBool()) {
        // The server finishes the move in the background: the list is read
        // again a moment later.
        QTimer::singleShot(kMoveRefreshDelayMs, this, [this] {
            // Tested when the timer fires, since the pointer may have changed during the delay.
            // With this as the timer's context, the call is dropped if the model is destroyed
            // first.
            if (mBaseSlotsClass)
                mBaseSlotsClass->refreshCurrentResourceList(true);
        });
        return;
    }
    const QString text = jsonObjRet.value(QLatin1String("description")).toVariant().toString();
    qWarning().noquote() << "moveResource failed:" << text;
    // On failure the list is read again at once, without the delay used after a success.
    showToast(text);
    if (mBaseSlotsClass)
        mBaseSlotsClass->refreshCurrentResourceList(true);
}

// --- favourites and share links ------------------------------------------------------

bool QresModel::resourceLink(QString folderId, QString ids)
{
    // Needed before the split: an empty string splits into one empty part and would send a link
    // without a resource id.
    if (ids.isEmpty()) {
        qWarning() << "resourceLink ids isEmpty";
        return false;
    }
    QJsonArray links;
    // "5,8" becomes two entries with the resourceIds "5" and "8". Empty parts are kept, so the
    // caller must pass the ids without stray commas.
    for (const QString &id : ids.split(QLatin1Char(',')))
        links.append(QJsonObject{{QStringLiteral("resourceId"), id}});
    QJsonObject body = identity(false);
    body.insert(QStringLiteral("type"), 1);
    body.insert(QStringLiteral("folderId"), folderId);
    body.insert(QStringLiteral("resourceLinkList"), links);
    const QString text = compact(body);
    qDebug().noquote() << "resourceLink requestParam:" << text;
    if (!launcher::webNet)
        return false;
    return firstResultSucceeded(launcher::webNet->resourceLink(text), "resourceLink");
}

bool QresModel::deleteResLink(QJsonArray ids, bool inFavirate)
{
    if (ids.isEmpty()) {
        qWarning() << "deleteResLink ids isEmpty";
        return false;
    }
    QJsonObject body = identity(false);
    body.insert(QStringLiteral("type"), 1);
    // The same array goes under "id" or "resourceIds" depending on the flag, so the caller must
    // pass the kind of id that fits it.
    body.insert(inFavirate ? QStringLiteral("id") : QStringLiteral("resourceIds"), ids);
    const QString text = compact(body);
    qDebug().noquote() << "deleteResLink requestParam:" << text;
    if (!launcher::webNet)
        return false;
    return firstResultSucceeded(launcher::webNet->deleteResLink(text), "deleteResLink");
}

QString QresModel::createShareResLink(QString id, QString name, int fileType, int expireValue)
{
    QString result;
    // This body does not use identity: it has no tenantId, and its "userName" key carries the user
    // id.
    const QJsonObject body{{QStringLiteral("expireValue"), expireValue},
                           {QStringLiteral("fileType"), fileType},
                           {QStringLiteral("resourceName"), name},
                           {QStringLiteral("userName"), launcher::loginSnapshot().userId},
                           {QStringLiteral("requestUrl"), launcher::hostAddres}};
    // simplified() folds runs of blanks into one, inside the values too: a name "a  b" is sent as
    // "a b".
    const QString text = compact(body).simplified();
    qDebug().noquote() << "createShareResLink requestParamStr:" << text;
    if (!launcher::webNet)
        return result;
    bool ok = false;
    const QJsonObject reply = replyObject(launcher::webNet->createShareResLink(id, text).simplified(), &ok);
    if (ok && reply.value(QLatin1String("success")).toBool())
        result = reply.value(QLatin1String("shareUrl")).toString();
    else
        qWarning().noquote() << "createShareResLink: no share link for" << id;
    // Empty when there is no client, no readable answer, or an answer without success; a caller
    // tests the text itself.
    return result;
}

void QresModel::saveShareResLink(QString shareUrl)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(shareUrl);
    else
        qWarning() << "saveShareResLink: no clipboard";
}

// --- access entries and principals -----------------------------------------------------

QString QresModel::getAclContentList(QString resourceId, bool needParent)
{
    // Starts as false so that a missing client also counts as a failed read. mAclReadFailed
    // separates a failure from a resource with an empty list, and each call overwrites it, so it
    // has to be read before the next one.
    bool ok = false;
    const QString text = launcher::webNet ? launcher::webNet->getAclContentList(resourceId, needParent, &ok) : QString();
    mAclReadFailed = !ok;
    return text;
}

bool QresModel::updateAclContent(QString resourceId, bool isFolder, QString aclContent, QString wholeAcl,
                                 bool inheritAclFlag)
{
    QJsonObject body = identity(false);
    // A folder is marked 0 and a resource 2. aclContent and wholeAcl go in as ready-made text, so
    // they are sent as JSON strings and not as nested objects; the inherit flag is sent as 1 or 0,
    // not as a boolean.
    body.insert(QStringLiteral("objectMark"), isFolder ? 0 : 2);
    body.insert(QStringLiteral("wholeAcl"), wholeAcl);
    body.insert(QStringLiteral("resourceList"),
                QJsonArray{QJsonObject{{QStringLiteral("id"), resourceId},
                                       {QStringLiteral("aclContent"), aclContent},
                                       {QStringLiteral("inheritAclFlag"), inheritAclFlag ? 1 : 0}}});
    const QString text = compact(body);
    qDebug().noquote() << "updateAclContent requestParamStr:" << text;
    if (!launcher::webNet)
        return false;
    return firstResultSucceeded(launcher::webNet->updateAclContent(text), "updateAclContent");
}

namespace {

QJsonObject pageItem(const QString &reply, const char *what)
{
    bool ok = false;
    const QJsonObject o = replyObject(reply, &ok);
    if (!ok) {
        qWarning() << what << ": no list in the answer";
        return QJsonObject();
    }
    // An object without "item" gives an empty result with no warning; only an answer that is no
    // object is logged.
    return o.value(QLatin1String("item")).toObject();
}

} // namespace

QJsonObject QresModel::getRoleList(QString name, int currentPage, int pageSize)
{
    // The page values are handed on unchanged. An empty object stands for no client, an unreadable
    // answer or a missing page, here as in the user and group lists.
    return launcher::webNet ? pageItem(launcher::webNet->getRoleList(name, currentPage, pageSize), "getRoleList")
                            : QJsonObject();
}

QJsonObject QresModel::getUserList(QString name, int currentPage, int pageSize)
{
    return launcher::webNet ? pageItem(launcher::webNet->getUserList(name, currentPage, pageSize), "getUserList")
                            : QJsonObject();
}

QJsonObject QresModel::getGroupList(QString name, int currentPage, int pageSize)
{
    return launcher::webNet ? pageItem(launcher::webNet->getGroupList(name, currentPage, pageSize), "getGroupList")
                            : QJsonObject();
}

void QresModel::tryGetOrganizationTree()
{
    if (launcher::webNet)
        launcher::webNet->tryGetOrganizationTree();
    else
        qWarning() << "tryGetOrganizationTree: no server client";
}

void QresModel::organizationTreeSlot(QJsonObject jsonObj)
{
    // The method is found by name at run time and must take one QVariant, or invokeMethod returns
    // false. The queued call copies the tree and runs later in the event loop of root's thread, so
    // success here means only that it was posted.
    QObject *root = mBaseSlotsClass ? mBaseSlotsClass->shellRoot() : nullptr;
    if (!root || !QMetaObject::invokeMethod(root, "setOrganizationTree", Qt::QueuedConnection,
                                            Q_ARG(QVariant, QVariant(jsonObj))))
        qWarning() << "organizationTreeSlot: the shell has no setOrganizationTree; the tree is dropped";
}
