/*
 * Turns login, clicks and server replies into changes of one FolderTree and signals for the view.
 * A login rebuilds the fixed nodes under a model reset; folders below them come later, when a
 * refresh asks folderNet for a list and LoadChildFolderFinished merges the reply into the node
 * with the matching id. Storage figures take a second path through spaceNet, where two remembered
 * folder ids decide whether an answer still counts. The video review goes through the shared
 * launcher::webNet, which is connected only at login. Without a session object, tree and requests
 * still work, but toasts go to the log and the file list and path bar are left alone.
 */
#include "qtreemodel.h"

#include "baseslotsclass.h"
#include "launcherglobal.h"

#include <QDebug>
#include <QQmlEngine>
#include <QJsonDocument>

namespace {

// Each of these serves as the folder id and the domain id of its top node, so tree lookups and
// server requests use the same text.
const QString kGlobalSpace = QStringLiteral("_GLOBAL_DOMAIN_");
const QString kPersonSpace = QStringLiteral("_PERSON_DOMAIN_");
const QString kPublicSpace = QStringLiteral("_PUBLIC_DOMAIN_");
const QString kProjectSpace = QStringLiteral("_GROUP_DOMAIN_");
const QString kPublicName = QStringLiteral("公共空间");
const QString kProjectName = QStringLiteral("项目空间");

// Kept as plain bytes, so it has to pass through QString::fromUtf8 before it is shown.
const char *kRulesFailed = "获取视频审核规则失败，将影响视频审核功能";

// These are the types buildFixedTree gives to the shares node (13) and its two children (14 and
// 15). No folder list is requested for them.
bool isShareType(int domainType)
{
    return domainType == 13 || domainType == 14 || domainType == 15;
}

} // namespace

QTreeModel::QTreeModel(BaseSlotsClass *baseSlots, QObject *parent)
    : QAbstractItemModel(parent)
    , baseSlots(baseSlots)
{
    // The views read the model through model(): an object without a parent
    // returned from an invokable would pass to the JavaScript engine, which
    // deletes it at its end. Whoever creates the model owns it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    if (baseSlots)
        connect(baseSlots, &BaseSlotsClass::loginFinish, this, &QTreeModel::loginFinish);
    // Two separate clients keep folder lists and space answers apart: each one's finished signal
    // has a single handler here.
    connect(&folderNet, &WebNet::LoadChildFolderFinished, this, &QTreeModel::LoadChildFolderFinished);
    connect(&spaceNet, &WebNet::GetFolderSpaceFinished, this, &QTreeModel::GetFolderSpaceFinished);
}

QTreeModel::~QTreeModel() = default;

// --- item-model answers -------------------------------------------------------------------

QModelIndex QTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    return tree.index(row, column, parent);
}

QModelIndex QTreeModel::parent(const QModelIndex &child) const
{
    return tree.parent(child);
}

int QTreeModel::rowCount(const QModelIndex &parent) const
{
    return tree.rowCount(parent);
}

int QTreeModel::columnCount(const QModelIndex &parent) const
{
    return tree.columnCount(parent);
}

bool QTreeModel::hasChildren(const QModelIndex &parent) const
{
    return tree.hasChildren(parent);
}

QVariant QTreeModel::data(const QModelIndex &index, int role) const
{
    return FolderTree::data(index, role);
}

Qt::ItemFlags QTreeModel::flags(const QModelIndex &index) const
{
    return FolderTree::flags(index);
}

QHash<int, QByteArray> QTreeModel::roleNames() const
{
    // Empty until the first loginFinish, which fills the map inside its model reset so that the
    // view finds the names when the reset ends.
    return roleNameMap;
}

QAbstractItemModel *QTreeModel::model()
{
    return this;
}

// --- login, loading and merge ---------------------------------------------------------------

void QTreeModel::buildFixedTree()
{
    // Must run inside a model reset and after loginUserId is set, because the personal ids are
    // built from it: user "u7" gets the folder root "u7", the shares "u7_MY_SHARE", "u7_share2Me"
    // and "u7_share", and the favourites "u7_MY_FAVORITE". The project space is not made here;
    // LoadChildFolderFinished adds it when a list with at least one project arrives.
    const QString user = loginUserId;
    const QString person = kPersonSpace;
    QTreeItem *root = tree.root();
    tree.appendQuietly(root, FolderTree::folderColumns(QStringLiteral("全部空间"), kGlobalSpace, 3, false, kGlobalSpace));
    QTreeItem *personal =
        tree.appendQuietly(root, FolderTree::folderColumns(QStringLiteral("个人空间"), person, 100, true, person));
    // The bare user id is this node's folder id. logout relies on that to find the personal
    // folders it drops.
    tree.appendQuietly(personal, FolderTree::folderColumns(QStringLiteral("目录树"), user, 2, true, person));
    QTreeItem *shares = tree.appendQuietly(
        personal, FolderTree::folderColumns(QStringLiteral("共享"), QStringLiteral("%1_MY_SHARE").arg(user), 13, true, person));
    tree.appendQuietly(shares, FolderTree::folderColumns(QStringLiteral("共享给我"),
                                                         QStringLiteral("%1_share2Me").arg(user), 15, false, person));
    tree.appendQuietly(shares, FolderTree::folderColumns(QStringLiteral("我的共享"), QStringLiteral("%1_share").arg(user),
                                                         14, false, person));
    tree.appendQuietly(personal, FolderTree::folderColumns(QStringLiteral("收藏"),
                                                           QStringLiteral("%1_MY_FAVORITE").arg(user), 17, true, person));
    tree.appendQuietly(root, FolderTree::folderColumns(kPublicName, kPublicSpace, 0, true, kPublicSpace));
}

void QTreeModel::loginFinish()
{
    qDebug() << "loginFinish be called";
    // One snapshot serves both requests and the new tree, so all three belong to the same user and
    // tenant. The lists are asked for before the tree is rebuilt, and their replies find their
    // nodes by id, so they have to be handled after the reset below.
    const LoginInfo login = launcher::loginSnapshot();
    SResFolderListAry publicList;
    folderNet.LoadChildFolderByParentID(publicList, 0, kPublicSpace, kPublicName, login.userId, login.tenantId, true);
    SResFolderListAry projectList;
    folderNet.LoadChildFolderByParentID(projectList, 1, kProjectSpace, kProjectName, login.userId, login.tenantId,
                                        true);

    // A login after a logout in the same run builds the tree anew, for
    // whoever logged in now.
    beginResetModel();
    // The order matters: the old nodes go first, then the user id changes, then the fixed nodes
    // are built from the new id.
    tree.clearAll();
    loginUserId = login.userId;
    buildFixedTree();
    roleNameMap = FolderTree::folderRoleNames();
    endResetModel();
    // Sent after the reset has ended, so that a receiver reading the model finds the finished
    // tree.
    emit initTree();

    // Only the video review depends on this client; the tree is already complete when the method
    // stops here.
    if (!launcher::webNet) {
        qWarning() << "QTreeModel loginFinish: no server client for the video review";
        return;
    }
    if (launcher::sourceSystem == 0) {
        // loginFinish runs again at each login. Without the unique connection a second login would
        // add a second one, and each reply would then be handled twice.
        connect(launcher::webNet, &WebNet::getCensorRuleRetSig, this, &QTreeModel::getCensorRuleRetSig,
                Qt::UniqueConnection);
    }
    connect(launcher::webNet, &WebNet::submitCensorRetSig, this, &QTreeModel::submitCensorRetSig,
            Qt::UniqueConnection);
    // The rules reply is handled only in this configuration: ask for the
    // rules once per login then.
    if (launcher::sourceSystem == 0)
        launcher::webNet->getCensorRule();
}

void QTreeModel::LoadChildFolderFinished(SResFolderListAry &aryResFolderList, QString strParentId, bool shouldOpen)
{
    qDebug() << "CallBack LoadChildFolderFinished  ParentId:" << strParentId << "List.size" << aryResFolderList.size();
    // Declared ahead of the first return, so the records are freed on the early exits too, and not
    // before the merge has read them.
    const FolderRecordsOwner records(aryResFolderList);

    // The whole space is a node without children, so a list that arrives for it is dropped.
    if (strParentId == kGlobalSpace)
        return;
    QTreeItem *node = tree.node(strParentId);
    if (!node) {
        // A list for an unknown node is normally stale or not wanted. The exception is a non-empty
        // project list, whose node is created on demand, so a user without projects sees no
        // project space.
        if (strParentId != kProjectSpace || aryResFolderList.isEmpty())
            return;
        node = tree.append(tree.root(),
                           FolderTree::folderColumns(kProjectName, kProjectSpace, 1, true, kProjectSpace));
    }
    const bool changed = InsertFolderTreeItem(node, aryResFolderList);
    // A list that changes nothing neither opens the folder nor marks it. The isOpened mark is what
    // refreshTreeByDomainTypeAndId checks later.
    if (changed && shouldOpen) {
        emit openFolder(folderIdToModelIndex(strParentId));
        node->isOpened = true;
    }
}

bool QTreeModel::InsertFolderTreeItem(QTreeItem *pParentItem, SResFolderListAry &aryFolderList)
{
    if (!pParentItem) {
        qWarning() << "QTreeModel InsertFolderTreeItem: no parent node";
        return false;
    }
    // The result tells the caller whether the merge changed the tree, which decides if the folder
    // is opened.
    return tree.merge(pParentItem, aryFolderList, true);
}

void QTreeModel::refreshTreeByParentFolderId(QString parentFolderId, QString parentFolderName, bool shouldOpen)
{
    qDebug() << "refreshTreeByParentFolderId parentFolderId:" << parentFolderId << " parentFolderName:"
             << parentFolderName << " shouldOpen:" << (shouldOpen ? "true" : "false");
    // The children of the personal space are fixed nodes, so there is nothing to ask the server
    // for.
    if (parentFolderId == kPersonSpace)
        return;
    QTreeItem *node = tree.node(parentFolderId);
    if (!node) {
        qDebug() << "refreshTreeByParentFolderId not find QTreeItem return";
        return;
    }
    const int type = node->data(3).toInt();
    const LoginInfo login = launcher::loginSnapshot();
    SResFolderListAry list;
    // The domain type picks the request. The personal folder root (2) and public or project
    // folders (0, 1) are listed by parent id, favourites (17) by folder id, and other types, such
    // as the shares at 13 to 15, send nothing. The whole space (3) passes this test as well, but
    // LoadChildFolderFinished discards its list.
    if (type < 13) {
        folderNet.LoadChildFolderByParentID(list, type, parentFolderId, parentFolderName, login.userId,
                                            login.tenantId, shouldOpen);
    } else if (type == 17) {
        folderNet.LoadChildFolderByFolderID(list, parentFolderId, parentFolderName, login.userId, 17);
    }
}

void QTreeModel::refreshTreeByParentFolderId(QString parentFolderId, QString parentFolderName)
{
    refreshTreeByParentFolderId(parentFolderId, parentFolderName, true);
}

void QTreeModel::refreshTreeByDomainTypeAndId(int domainType, QString domainId)
{
    if (domainType == 1) {
        QTreeItem *project = tree.node(domainId);
        if (!project) {
            qWarning() << "refreshTreeByDomainTypeAndId get groupItem is null:" << domainId;
            return;
        }
        // Only a folder opened before is refreshed, and with shouldOpen false, so that an update
        // from elsewhere does not unfold anything in the view. A folder never opened gets its list
        // when it is first clicked or expanded.
        if (project->isOpened)
            refreshTreeByParentFolderId(domainId, QString(), false);
    } else if (domainType == 0) {
        QTreeItem *space = tree.node(kPublicSpace);
        if (!space) {
            qWarning() << "refreshTreeByDomainTypeAndId get pubItem is null";
            return;
        }
        if (space->isOpened)
            refreshTreeByParentFolderId(kPublicSpace, QString(), false);
    }
}

void QTreeModel::logout()
{
    qDebug() << "QTreeModel logout: the loaded folders are dropped";
    // Read while the login data is still there: the personal folder root can only be found by this
    // id.
    const QString user = launcher::loginSnapshot().userId;
    // The view still indexes the nodes that go: it is told to start afresh.
    beginResetModel();
    // The fixed nodes themselves stay until the next login rebuilds the tree. The project space
    // may be missing, hence the check on each lookup.
    for (const QString &id : {kPublicSpace, kProjectSpace, user}) {
        if (QTreeItem *node = tree.node(id))
            tree.clearBelow(node);
    }
    endResetModel();
}

// --- navigation -----------------------------------------------------------------------------

void QTreeModel::onTreeViewItemClick(QString folderId)
{
    qDebug() << " onTreeViewItemClick be called"
             << "folderId:" << folderId;
    if (folderId.isEmpty()) {
        qDebug() << "QTreeModel onTreeViewItemClick folderId is null";
        return;
    }
    QTreeItem *node = tree.node(folderId);
    if (!node) {
        qWarning() << "onTreeViewItemClick find item return null for folderId:" << folderId;
        return;
    }
    const int domainType = node->data(3).toInt();
    // Sent for every node found, before the branches below, so receivers also hear of clicks that
    // list nothing.
    emit clickTreeDomainTypeSig(domainType, folderId, node->data(5).toString());

    const QString myShares = QStringLiteral("%1_MY_SHARE").arg(launcher::loginSnapshot().userId);
    // Both nodes only group other fixed nodes. This method then leaves the file list, the space
    // line and the path bar as they were.
    if (folderId == kPersonSpace || folderId == myShares)
        return;

    // The project space holds projects, not files: its projects are loaded into the tree and the
    // file list is emptied.
    if (folderId == kProjectSpace) {
        refreshTreeByParentFolderId(kProjectSpace, QString(), true);
        if (baseSlots)
            baseSlots->emptyResourceFileList();
        showNoSpace(folderId);
    } else {
        const bool listed = launcher::toLoadResInfoByFolder(domainType, node->data(2).toString(),
                                                            node->data(1).toString(), QString(), false);
        // For these two types a false result empties the file list, so the previous folder's files
        // do not remain; for the others the result is not used. They also have no storage figures
        // to show.
        if (domainType == 18 || domainType == 19) {
            if (!listed && baseSlots)
                baseSlots->emptyResourceFileList();
            showNoSpace(folderId);
        } else {
            requestFolderSpace(domainType, folderId);
        }
    }
    if (baseSlots)
        baseSlots->refreshFolderPath(tree.clickPath(node, true), false);
}

void QTreeModel::onFolderClick(int domainType, QString domainId, QString folderId, QString folderName,
                               QString linkResId)
{
    qDebug() << "===onFolderClick====folderId:" << folderId << " domainId:" << domainId << " domainType:" << domainType;
    // A folder inside the favourites: its rows belong to this library's page.
    if (domainType == 17)
        launcher::toLoadResInfoByFolder(17, folderId, folderName, linkResId, false);
    if (baseSlots) {
        // Adds one step to the path, whereas a tree click hands over the whole path from the tree.
        // The last argument of listEntry records whether this domain type accepts uploads.
        baseSlots->appendFolderPath(
            FolderTree::listEntry(folderId, domainId, folderName, linkResId, FolderTree::canUploadTo(domainType)),
            false);
    }
    // Shares and the personal space have fixed children, and a favourite was already listed above.
    // For the rest, a folder the tree does not hold ends the refresh at its node lookup.
    if (folderId != kPersonSpace && !isShareType(domainType) && domainType != 17)
        refreshTreeByParentFolderId(folderId, QString(), true);
}

void QTreeModel::expandItem(QModelIndex modelIndex)
{
    qDebug() << " expandItem be called";
    QTreeItem *node = FolderTree::nodeOf(modelIndex);
    if (!node)
        return;
    // Fixed children can be shown at once. Otherwise the view is told to open the folder only when
    // the requested list has arrived and changed the tree, so nothing unfolds while the request is
    // under way.
    const QString folderId = node->data(2).toString();
    // Their children, where they have any, are the fixed nodes of the login.
    if (isShareType(node->data(3).toInt()) || folderId == kPersonSpace)
        emit openFolder(modelIndex);
    else
        refreshTreeByParentFolderId(folderId, QString(), true);
}

void QTreeModel::onTreeViewItemExpanded(QString folderId)
{
    qDebug() << " onTreeViewItemExpanded be called"
             << "folderId:" << folderId;
}

void QTreeModel::onTreeViewItemPress()
{
    qDebug() << " onTreeViewItemPress be called";
}

QJsonObject QTreeModel::transeQModelIndexToJson(QModelIndex modelIndex)
{
    return tree.record(modelIndex, true);
}

QString QTreeModel::loadTreeIdsToRootByLeafId(QString leafFolderId)
{
    return tree.idPath(leafFolderId);
}

QModelIndex QTreeModel::folderIdToModelIndex(QString folderId)
{
    return tree.folderIndex(folderId);
}

void QTreeModel::setCurrentIndex(QModelIndex index)
{
    // Stored as a persistent index: Qt moves it along with announced row changes, and the model
    // resets in loginFinish and logout make it invalid.
    currentIndex = index;
}

QString QTreeModel::getGroupDomainId(QString groupFolderId)
{
    return tree.groupDomainId(groupFolderId);
}

void QTreeModel::clearUserInfo()
{
    // logout comes first because it needs the user id that the next call forgets.
    logout();
    FolderTree::forgetLoginUser();
}

void QTreeModel::popLoginWindow()
{
    if (baseSlots)
        baseSlots->splash(false);
    else
        qWarning() << "QTreeModel popLoginWindow: no session object";
}

// --- folder space ------------------------------------------------------------------------------

void QTreeModel::showNoSpace(const QString &folderId)
{
    // Answers still on their way belong to folders no longer shown.
    spaceAskedFolderId.clear();
    // A repeated click need not clear the line again, but the pending request above is cancelled
    // even then.
    if (folderId == lastSpaceFolderId)
        return;
    lastSpaceFolderId = folderId;
    emit folderSpaceSig(-1, -1);
}

void QTreeModel::requestFolderSpace(int domainType, QString folderId)
{
    // The line already shows this folder. Dropping the pending id still matters: with A shown and
    // B asked for, a click back on A must keep B's late answer from replacing A's figures.
    if (folderId == lastSpaceFolderId) {
        spaceAskedFolderId.clear();
        return;
    }
    QString kind;
    if (domainType == 0)
        kind = QStringLiteral("public");
    else if (domainType == 1 && folderId != kProjectSpace)
        kind = QStringLiteral("group");
    // Only public folders and single projects or their folders have a kind. Personal, share and
    // favourite nodes, and the project space as a whole, end here with a cleared line.
    if (kind.isEmpty() || folderId == kGlobalSpace) {
        showNoSpace(folderId);
        return;
    }
    // The folder becomes the shown one when its answer arrives: after a
    // time-out a click on it asks again.
    spaceAskedFolderId = folderId;
    // False means that no request went out, so no answer would ever update the line; it is cleared
    // right away.
    if (!spaceNet.GetFolderSpace(folderId, kind, launcher::loginSnapshot().tenantId)) {
        qWarning() << "requestFolderSpace: no space request for" << folderId;
        showNoSpace(folderId);
    }
}

void QTreeModel::GetFolderSpaceFinished(double nUsed, double nTol)
{
    // The answer names no folder, so spaceAskedFolderId tells whose figures these are. Empty means
    // that a later click has made them obsolete.
    if (spaceAskedFolderId.isEmpty()) {
        qDebug() << "GetFolderSpaceFinished: an answer for a folder no longer shown is dropped";
        return;
    }
    lastSpaceFolderId = spaceAskedFolderId;
    emit folderSpaceSig(nUsed, nTol);
}

// --- video review --------------------------------------------------------------------------------

void QTreeModel::toast(const QString &text)
{
    if (baseSlots)
        baseSlots->callQmlFunc("showToast", text);
    else
        qWarning().noquote() << "QTreeModel: no session object for the toast" << text;
}

void QTreeModel::getCensorRuleRetSig(QJsonObject jsonResult)
{
    qDebug().noquote() << "getCensorRuleRetSig jsonResultStr:"
                       << QString::fromUtf8(QJsonDocument(jsonResult).toJson(QJsonDocument::Compact));
    const bool success = jsonResult.value(QLatin1String("success")).toBool(false);
    const QJsonArray rules = jsonResult.value(QLatin1String("rules")).toArray();
    // A missing or non-boolean "success" reads as false and a missing "rules" as an empty array,
    // so a malformed reply ends in the same toast as a refusal.
    if (!success || rules.isEmpty()) {
        toast(QString::fromUtf8(kRulesFailed));
        return;
    }
    if (baseSlots)
        baseSlots->initCensorRules(rules);
}

// The submitter comes from the current login and the rest from the caller. The outcome arrives
// later in submitCensorRetSig, which is connected only once loginFinish has run with a server
// client present.
void QTreeModel::submitCensor(QString ruleCode, QString columnCode, QString columnName, QString resourceId)
{
    const LoginInfo login = launcher::loginSnapshot();
    QJsonObject body;
    body.insert(QStringLiteral("submitUserId"), login.userId);
    body.insert(QStringLiteral("submitUserName"), login.userName);
    body.insert(QStringLiteral("ruleCode"), ruleCode);
    body.insert(QStringLiteral("columnCode"), columnCode);
    body.insert(QStringLiteral("columnName"), columnName);
    body.insert(QStringLiteral("resourceId"), resourceId);
    const QString text = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Indented));
    qDebug().noquote() << "submitCensor requestParamStr:" << text;
    // Without a client the user gets no toast, only this warning in the log.
    if (!launcher::webNet) {
        qWarning() << "submitCensor: no server client; nothing submitted";
        return;
    }
    launcher::webNet->submitCensor(text);
}

void QTreeModel::submitCensorRetSig(bool success)
{
    qDebug() << "submitCensorRetSig " << (success ? "true" : "false");
    toast(success ? QStringLiteral("提交视频审核成功") : QStringLiteral("提交视频审核失败"));
}
