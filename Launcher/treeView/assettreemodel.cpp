/*
 * Shows the folders of the asset public space as a Qt item model and loads them from the server
 * one parent at a time. The nodes live in a FolderTree, which answers the item-model calls and the
 * lookups; the model around it adds the requests, the resets and the signals to the views. A login
 * builds the space's own node, and later clicks and expansions request the children of one folder.
 * Answers come back through LoadChildFolderFinished, which finds the parent by its id and merges
 * the records below it.
 */
#include "assettreemodel.h"

#include "baseslotsclass.h"
#include "launcherglobal.h"

#include <QDebug>
#include <QQmlEngine>

namespace {

// Serves as the parent id of the first request, as the key under which logout finds the space's
// node, and as the mark of a first-level folder in onTreeViewItemClick. These uses must keep the
// same value.
const QString kAssetSpace = QStringLiteral("LIBRARY_PUBLIC_DOMAIN_");
const QString kAssetSpaceName = QStringLiteral("公共空间");
const QString kPersonSpace = QStringLiteral("_PERSON_DOMAIN_");

} // namespace

AssetTreeModel::AssetTreeModel(BaseSlotsClass *baseSlots, QObject *parent)
    : QAbstractItemModel(parent)
    , baseSlots(baseSlots)
{
    // The views read the model through model(): an object without a parent
    // returned from an invokable would pass to the JavaScript engine, which
    // deletes it at its end. Whoever creates the model owns it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // Without a session object nothing here triggers loginFinish, so the tree stays unbuilt until
    // someone calls it.
    if (baseSlots)
        connect(baseSlots, &BaseSlotsClass::loginFinish, this, &AssetTreeModel::loginFinish);
    connect(&folderNet, &WebNet::LoadChildFolderFinished, this, &AssetTreeModel::LoadChildFolderFinished);
}

AssetTreeModel::~AssetTreeModel() = default;

// --- item-model answers -------------------------------------------------------------------

QModelIndex AssetTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    return tree.index(row, column, parent);
}

QModelIndex AssetTreeModel::parent(const QModelIndex &child) const
{
    return tree.parent(child);
}

int AssetTreeModel::rowCount(const QModelIndex &parent) const
{
    return tree.rowCount(parent);
}

int AssetTreeModel::columnCount(const QModelIndex &parent) const
{
    return tree.columnCount(parent);
}

bool AssetTreeModel::hasChildren(const QModelIndex &parent) const
{
    return tree.hasChildren(parent);
}

QVariant AssetTreeModel::data(const QModelIndex &index, int role) const
{
    return FolderTree::data(index, role);
}

Qt::ItemFlags AssetTreeModel::flags(const QModelIndex &index) const
{
    return FolderTree::flags(index);
}

QHash<int, QByteArray> AssetTreeModel::roleNames() const
{
    // loginFinish assigns this map inside a model reset, so that attached views read the role
    // names together with the new content.
    return roleNameMap;
}

QAbstractItemModel *AssetTreeModel::model()
{
    return this;
}

// --- login, loading and merge ---------------------------------------------------------------

void AssetTreeModel::loginFinish()
{
    qDebug() << "loginFinish be called";
    // A snapshot, so that the user and the tenant sent with the request belong to the same login.
    const LoginInfo login = launcher::loginSnapshot();
    SResFolderListAry list;
    // The list is not read after the call: the folders are taken from the LoadChildFolderFinished
    // signal.
    folderNet.LoadChildFolderByParentID(list, 0, kAssetSpace, kAssetSpaceName, login.userId, login.tenantId, true);

    // A login after a logout in the same run starts from the space alone.
    beginResetModel();
    // The reset around these steps tells the views about the whole change. Removing it would leave
    // them with indexes of deleted nodes.
    tree.clearAll();
    tree.appendQuietly(tree.root(), FolderTree::folderColumns(kAssetSpaceName, kAssetSpace, 4, true, kAssetSpace));
    roleNameMap = FolderTree::folderRoleNames();
    endResetModel();
    // Sent after the reset has ended, so receivers already find the space's node in the model.
    emit initTree();
}

void AssetTreeModel::refreshTreeByParentFolderId(QString parentFolderId, QString parentFolderName, bool shouldOpen)
{
    qDebug() << "AssetTreeModel refreshTreeByParentFolderId parentFolderId:" << parentFolderId
             << " parentFolderName:" << parentFolderName;
    // The personal space is not part of this tree, so a refresh for it is dropped without a
    // request.
    if (parentFolderId == kPersonSpace)
        return;
    const LoginInfo login = launcher::loginSnapshot();
    SResFolderListAry list;
    // shouldOpen travels with the request and comes back with the answer, where it decides whether
    // the folder is opened.
    folderNet.LoadChildFolderByParentID(list, 0, parentFolderId, parentFolderName, login.userId, login.tenantId,
                                        shouldOpen);
}

void AssetTreeModel::refreshTreeByParentFolderId(QString parentFolderId, QString parentFolderName)
{
    refreshTreeByParentFolderId(parentFolderId, parentFolderName, true);
}

void AssetTreeModel::LoadChildFolderFinished(SResFolderListAry &aryResFolderList, QString strParentId,
                                             bool shouldOpen)
{
    qDebug() << "CallBack LoadChildFolderFinished  ParentId:" << strParentId << "List.size" << aryResFolderList.size();
    // Made before the first return, so that it covers the records of an answer without a node too.
    const FolderRecordsOwner records(aryResFolderList);

    QTreeItem *node = tree.node(strParentId);
    // A folder can leave the tree through a logout or a new login while its request is under way.
    // Its answer then has no place and is dropped.
    if (!node) {
        qWarning() << "AssetTreeModel LoadChildFolderFinished QTreeItem is null for:" << strParentId;
        return;
    }
    // The merge has to stay on the left of &&: with the operands swapped, an answer with
    // shouldOpen false would never be merged. It also puts the children in place before the view
    // is told to open the folder.
    if (InsertFolderTreeItem(node, aryResFolderList) && shouldOpen)
        emit openFolder(folderIdToModelIndex(strParentId));
}

bool AssetTreeModel::InsertFolderTreeItem(QTreeItem *pParentItem, SResFolderListAry &aryFolderList)
{
    if (!pParentItem) {
        qWarning() << "AssetTreeModel InsertFolderTreeItem: no parent node";
        return false;
    }
    return tree.merge(pParentItem, aryFolderList, false);
}

void AssetTreeModel::logout()
{
    qDebug() << "AssetTreeModel logout: the asset public space's folders are dropped";
    beginResetModel();
    // Only what lies below the space goes; its own node stays, so later answers for it still find
    // their parent. The reset is begun and ended even when there is no such node.
    if (QTreeItem *space = tree.node(kAssetSpace))
        tree.clearBelow(space);
    endResetModel();
}

// --- navigation -----------------------------------------------------------------------------

void AssetTreeModel::onTreeViewItemClick(QString folderId)
{
    qDebug() << " onTreeViewItemClick be called"
             << "folderId:" << folderId;
    if (folderId.isEmpty())
        return;
    // The id is looked up anew on each click, so a view that still shows a removed folder gets a
    // warning and no action.
    QTreeItem *node = tree.node(folderId);
    if (!node) {
        qWarning() << "onTreeViewItemClick find item return null for folderId:" << folderId;
        return;
    }
    const int domainType = node->data(3).toInt();
    emit clickTreeDomainTypeSig(domainType, folderId, node->data(5).toString());
    launcher::toLoadResInfoByFolder(domainType, node->data(2).toString(), node->data(1).toString(), QString(), true);
    // Only a folder directly inside the space opens when its subfolders come.
    const QTreeItem *up = node->getParent();
    const bool firstLevel = up && up->data(2).toString() == kAssetSpace;
    // For a folder A directly inside the space the flag is true and A opens when its children
    // arrive. For a folder B inside A it is false: B's children are merged, but B stays closed.
    refreshTreeByParentFolderId(folderId, QString(), firstLevel);
    if (baseSlots)
        baseSlots->refreshFolderPath(tree.clickPath(node, false), true);
}

// Builds the new path entry from its arguments and not from the tree, so it works for a folder
// that has not been loaded as a node. It appends to the path, where a click in the tree sets it
// from the node's ancestors.
void AssetTreeModel::onFolderClick(int /*domainType*/, QString domainId, QString folderId, QString folderName,
                                   QString linkResId)
{
    qDebug() << "===onFolderClick====folderId:" << folderId << " domainId:" << domainId;
    if (baseSlots)
        baseSlots->appendFolderPath(FolderTree::listEntry(folderId, domainId, folderName, linkResId, true), true);
    refreshTreeByParentFolderId(folderId, QString(), true);
}

void AssetTreeModel::expandItem(QModelIndex modelIndex)
{
    qDebug() << " expandItem be called";
    // An index without a node requests nothing.
    if (QTreeItem *node = FolderTree::nodeOf(modelIndex))
        refreshTreeByParentFolderId(node->data(2).toString(), QString(), true);
}

void AssetTreeModel::onTreeViewItemExpanded(QString folderId)
{
    qDebug() << " onTreeViewItemExpanded be called"
             << "folderId:" << folderId;
}

void AssetTreeModel::onTreeViewItemPress()
{
    qDebug() << " onTreeViewItemPress be called";
}

QJsonObject AssetTreeModel::transeQModelIndexToJson(QModelIndex modelIndex)
{
    return tree.record(modelIndex, false);
}

QString AssetTreeModel::loadTreeIdsToRootByLeafId(QString leafFolderId)
{
    return tree.idPath(leafFolderId);
}

QModelIndex AssetTreeModel::folderIdToModelIndex(QString folderId)
{
    return tree.folderIndex(folderId);
}

void AssetTreeModel::setCurrentIndex(QModelIndex index)
{
    currentIndex = index;
}

QString AssetTreeModel::getGroupDomainId(QString groupFolderId)
{
    return tree.groupDomainId(groupFolderId);
}

void AssetTreeModel::clearUserInfo()
{
    // logout clears the folders first and leaves the space's node in place; the login user is
    // forgotten after that.
    logout();
    FolderTree::forgetLoginUser();
}

void AssetTreeModel::popLoginWindow()
{
    if (baseSlots)
        baseSlots->splash(false);
    else
        qWarning() << "AssetTreeModel popLoginWindow: no session object";
}
