/*
 * Keeps the folder nodes twice over: as a parent-child tree under a hidden root, and in a hash
 * from folder id to node that lets look-ups skip the walk. A server list enters through merge,
 * which stamps each folder it places, descends into nested lists and then prunes direct children
 * without the current stamp. Row changes made there are announced through Notices before the tree
 * is touched and closed afterwards, so the view's indexes stay right. The hash must follow each
 * structural change, and a node leaves it before being deleted. The remaining functions read the
 * tree to answer the view or to build JSON.
 */
#include "foldertree.h"

#include "launcherglobal.h"

#include <QDateTime>
#include <QDebug>
#include <QStringList>

#include <algorithm>

namespace {

// Column positions inside a node, in the order folderColumns fills them. The root is built with
// the first three only, which idPath uses to recognise it.
enum Column { Selected = 0, Name = 1, Id = 2, DomainType = 3, HasChildren = 4, DomainId = 5 };

// Both roles lie just above Qt::UserRole (256), and data() gives the same string for either.
constexpr int kNodeSelectStateRole = 257;
constexpr int kNodeNameRole = 258;
// Group shares made and received: entries of a project that no folder
// listing names, so a listing never prunes them.
constexpr int kGroupMyShare = 18;
constexpr int kGroupShareToMe = 19;

// Ids with a special meaning: folders listed directly under the first can be marked as projects by
// merge, and record() compares with the second for "isRootDomain".
const QString kProjectSpace = QStringLiteral("_GROUP_DOMAIN_");
const QString kPublicSpace = QStringLiteral("_PUBLIC_DOMAIN_");

QString idOf(const QTreeItem *node)
{
    return node->data(Id).toString();
}

QString nameOf(const QTreeItem *node)
{
    return node->data(Name).toString();
}

int typeOf(const QTreeItem *node)
{
    return node->data(DomainType).toInt();
}

// "Art" becomes " Art ". Only path-bar entries use this form; record() and data() give the bare
// name.
QString padded(const QString &name)
{
    return QLatin1Char(' ') + name + QLatin1Char(' ');
}

// The row where a listed folder at list position i lands: the first row for
// position 0, otherwise where insertTo puts it.
int landingRow(const QTreeItem *parent, int i)
{
    return i == 0 ? 0 : parent->insertionRow(i);
}

// Must choose its branch exactly as landingRow does: the row is announced to the view before the
// node is placed, and a different landing place would leave the view's rows out of step with the
// tree.
void place(QTreeItem *parent, QTreeItem *node, int i)
{
    if (i == 0)
        parent->prependChild(node);
    else
        parent->insertTo(i, node);
}

} // namespace

FolderTree::FolderTree(Notices &notices)
    : notices(notices)
    , rootItem(new QTreeItem({false, QStringLiteral("root"), QStringLiteral("root")}, nullptr))
{
}

FolderTree::~FolderTree()
{
    delete rootItem;
}

// The root is missing from the hash because indexing starts at its children.
QTreeItem *FolderTree::node(const QString &folderId) const
{
    return folderId.isEmpty() ? nullptr : byId.value(folderId, nullptr);
}

QTreeItem *FolderTree::nodeOf(const QModelIndex &index)
{
    return index.isValid() ? static_cast<QTreeItem *>(index.internalPointer()) : nullptr;
}

QModelIndex FolderTree::indexOf(QTreeItem *node) const
{
    if (!node || node == rootItem)
        return QModelIndex();
    // The index carries the node pointer itself, which nodeOf casts back. An index kept after its
    // node is deleted would therefore dangle.
    return notices.index(node->getRows(), 0, node);
}

// --- item-model answers ---------------------------------------------------------------

QModelIndex FolderTree::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || row >= rowCount(parent) || column >= columnCount(parent))
        return QModelIndex();
    QTreeItem *holder = parent.isValid() ? nodeOf(parent) : rootItem;
    QTreeItem *child = holder ? holder->getChild(row) : nullptr;
    return child ? notices.index(row, column, child) : QModelIndex();
}

QModelIndex FolderTree::parent(const QModelIndex &child) const
{
    QTreeItem *node = nodeOf(child);
    QTreeItem *holder = node ? node->getParent() : nullptr;
    if (!holder || holder == rootItem)
        return QModelIndex();
    // A parent index is given in column 0 whatever column the child's index has, as Qt expects for
    // trees.
    return notices.index(holder->getRows(), 0, holder);
}

int FolderTree::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, so index() also refuses a parent from another column through
    // this count.
    if (parent.column() > 0)
        return 0;
    const QTreeItem *holder = parent.isValid() ? nodeOf(parent) : rootItem;
    return holder ? holder->getChildCount() : 0;
}

int FolderTree::columnCount(const QModelIndex &parent) const
{
    const QTreeItem *holder = parent.isValid() ? nodeOf(parent) : rootItem;
    return holder ? holder->getColumnCount() : 0;
}

// Answers from the stored flag and not from the child count, so a folder can show as expandable
// before its children are loaded.
bool FolderTree::hasChildren(const QModelIndex &parent) const
{
    const QTreeItem *node = nodeOf(parent);
    if (!node) {
        qDebug() << "---hasChildren---item is null";
        return false;
    }
    return node->getColumnCount() > HasChildren && node->data(HasChildren).toBool();
}

QVariant FolderTree::data(const QModelIndex &index, int role)
{
    const QTreeItem *node = nodeOf(index);
    if (!node || (role != kNodeSelectStateRole && role != kNodeNameRole))
        return QVariant();
    // A folder with id "42" and name "Art" gives "42;Art".
    return idOf(node) + QLatin1Char(';') + nameOf(node);
}

Qt::ItemFlags FolderTree::flags(const QModelIndex &index)
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QHash<int, QByteArray> FolderTree::folderRoleNames()
{
    return {{kNodeSelectStateRole, QByteArrayLiteral("nodeSelectState")},
            {kNodeNameRole, QByteArrayLiteral("nodeName")}};
}

// --- building ----------------------------------------------------------------------------

QVector<QVariant> FolderTree::folderColumns(const QString &name, const QString &id, int domainType,
                                            bool hasChildren, const QString &domainId)
{
    // Built in place: a list initialiser would copy every value once more.
    QVector<QVariant> columns;
    columns.reserve(6);
    // The order must match Column, since its values are used as positions when nodes are read and
    // written.
    columns.append(QVariant(false));
    columns.append(QVariant(name));
    columns.append(QVariant(id));
    columns.append(QVariant(domainType));
    columns.append(QVariant(hasChildren));
    columns.append(QVariant(domainId));
    return columns;
}

QTreeItem *FolderTree::appendQuietly(QTreeItem *parent, const QVector<QVariant> &columns)
{
    auto *node = new QTreeItem(columns, parent);
    parent->appendChild(node);
    indexSubtree(node);
    return node;
}

QTreeItem *FolderTree::append(QTreeItem *parent, const QVector<QVariant> &columns)
{
    // The count before the append is the new node's row: with three children present, row 3 is
    // announced.
    notices.beginInsert(indexOf(parent), parent->getChildCount());
    QTreeItem *node = appendQuietly(parent, columns);
    notices.endInsert();
    return node;
}

void FolderTree::clearAll()
{
    // Each child is detached before it is deleted, so the next pass finds a new first child. The
    // hash holds stale pointers until it is emptied below, so nothing may look up an id in
    // between.
    while (QTreeItem *child = rootItem->getChild(0)) {
        rootItem->removeOne(child);
        delete child;
    }
    byId.clear();
}

void FolderTree::clearBelow(QTreeItem *node)
{
    // The ids below must be read while the nodes still exist. Whatever clearData leaves is indexed
    // again afterwards; the node's own entry is not touched.
    unindexBelow(node);
    node->clearData();
    indexBelow(node);
}

void FolderTree::indexSubtree(QTreeItem *node)
{
    const QString id = idOf(node);
    // A node with an empty id stays out of the hash and can be reached only through the tree. A
    // later node with the same id would take over the entry.
    if (!id.isEmpty())
        byId.insert(id, node);
    indexBelow(node);
}

void FolderTree::indexBelow(QTreeItem *node)
{
    for (int i = 0; i < node->getChildCount(); ++i)
        indexSubtree(node->getChild(i));
}

void FolderTree::unindexSubtree(QTreeItem *node)
{
    const auto it = byId.find(idOf(node));
    // The entry is erased only when it points to this very node, so that another node registered
    // under the same id keeps its own.
    if (it != byId.end() && it.value() == node)
        byId.erase(it);
    unindexBelow(node);
}

void FolderTree::unindexBelow(QTreeItem *node)
{
    for (int i = 0; i < node->getChildCount(); ++i)
        unindexSubtree(node->getChild(i));
}

// --- merge -----------------------------------------------------------------------------------

qint64 FolderTree::nextStamp()
{
    // Strictly increasing: two loads in the same millisecond must not take
    // each other's folders for listed ones.
    lastStamp = std::max(QDateTime::currentMSecsSinceEpoch(), lastStamp + 1);
    // With lastStamp 1000 and the clock still at 1000 the stamp is 1001; if the clock is then set
    // back to 900, the next is 1002. A stamp is thus never 0, the value adopt takes as the mark of
    // a fixed node.
    return lastStamp;
}

void FolderTree::writeRecord(QTreeItem *node, const SResFolderList &record, bool project, qint64 stamp)
{
    // This stamp is what spares the node when merge prunes. The id is not written, because the
    // node was found by it.
    node->setUpdateTime(stamp);
    node->setData(Selected, false);
    node->setData(Name, record.name);
    node->setData(DomainType, record.domainType);
    // Loaded children keep the flag until a load of this folder prunes them.
    node->setData(HasChildren, record.hasChildren || node->getChildCount() > 0);
    node->setData(DomainId, record.domainId);
    node->isGroupDomain = project;
}

// Puts the node of record at list position i under the merge's parent: the
// node of that id when the parent already holds it, the node moved here when
// it stands elsewhere, or a new one. Null when the record cannot go there.
QTreeItem *FolderTree::adopt(Merge &merge, const SResFolderList &record, int i)
{
    QTreeItem *parent = merge.parent;
    // One hash look-up: a new folder's entry is the one made here.
    QTreeItem *&entry = byId[record.id];
    // The look-up above adds a null entry for an unknown id. Each return of nullptr below needs an
    // existing node, so no null entry is left behind.
    QTreeItem *node = entry;
    if (node && node->getParent() != parent) {
        // Moving a folder under itself or its own descendant would cut the branch off in a loop.
        // If A holds B and the list for B names A, the climb from B meets A and the record is
        // dropped.
        for (const QTreeItem *up = parent; up; up = up->getParent()) {
            if (up == node) {
                qWarning() << "InsertFolderTreeItem: folder" << record.id << "is listed below itself; left where it is";
                return nullptr;
            }
        }
        // A node that merge has never stamped keeps its place and cannot be pulled under another
        // parent.
        if (node->getUpdateTime() == 0) {
            qWarning() << "InsertFolderTreeItem: a listed folder has the id of the fixed node" << record.id
                       << "; left out";
            return nullptr;
        }
        QTreeItem *from = node->getParent();
        // Both rows are worked out before anything is detached. Qt can refuse the move, and then
        // no endMove may follow, so the tree must still be unchanged at this point.
        if (!notices.beginMove(indexOf(from), node->getRows(), merge.parentIndex, landingRow(parent, i))) {
            qWarning() << "InsertFolderTreeItem: folder" << record.id << "cannot move here";
            return nullptr;
        }
        from->removeOne(node);
        place(parent, node, i);
        notices.endMove();
        // Tells the merges still running further up that their parent index may be stale. If P
        // stands at row 3 and its sibling at row 1 moves into P, P is now at row 2.
        ++moves;
        qDebug() << "InsertFolderTreeItem moved fId:" << record.id << "from" << idOf(from) << "to" << idOf(parent);
    }
    if (node) {
        // Without markProjects a known node keeps the project flag it had; with it, the flag is
        // set or cleared according to the parent.
        writeRecord(node, record, merge.markProjects ? merge.projects : node->isGroupDomain, merge.stamp);
        return node;
    }
    node = new QTreeItem(folderColumns(record.name, record.id, record.domainType, record.hasChildren, record.domainId),
                         parent);
    entry = node;
    node->isGroupDomain = merge.projects;
    node->setUpdateTime(merge.stamp);
    // The node is already complete and in the hash here, so a view that asks about it on endInsert
    // gets full answers.
    notices.beginInsert(merge.parentIndex, landingRow(parent, i));
    place(parent, node, i);
    notices.endInsert();
    return node;
}

bool FolderTree::merge(QTreeItem *parent, const SResFolderListAry &list, bool markProjects)
{
    Merge merge;
    merge.parent = parent;
    merge.markProjects = markProjects;
    merge.projects = markProjects && idOf(parent) == kProjectSpace;
    // Nested merges draw their own stamps. That does not disturb this level, since a merge stamps
    // only the folders it places directly under its own parent.
    merge.stamp = nextStamp();
    qDebug() << "CallBack InsertFolderTreeItem curUpdateTime:" << merge.stamp;
    // Read before the flag is overwritten, to tell at the end whether the parent's row needs a
    // change notice.
    const bool hadChildren = parent->data(HasChildren).toBool();
    parent->setData(HasChildren, !list.isEmpty());
    // The parent's index stays right until a folder moves somewhere.
    merge.parentIndex = indexOf(parent);
    int movesSeen = moves;
    int nextRow = 0;
    for (int i = 0; i < list.size(); ++i) {
        const SResFolderList *record = list.at(i);
        if (!record || record->id.isEmpty()) {
            qWarning() << "InsertFolderTreeItem: a folder record without an id under" << idOf(parent) << "left out";
            continue;
        }
        // The position counts skipped records too: when record 0 has no id, the next one is still
        // placed as position 1.
        QTreeItem *node = adopt(merge, *record, i);
        if (!node)
            continue;
        // An empty nested list is not merged, because that would prune children loaded earlier.
        if (record->hasChildren && !record->children.isEmpty())
            this->merge(node, record->children, markProjects);
        // Checked after the nested merge as well as after adopt, since either may have moved
        // folders and shifted the parent's row.
        if (moves != movesSeen) {
            movesSeen = moves;
            merge.parentIndex = indexOf(parent);
        }
        // Listed folders mostly stand in list order: try the next row first.
        const int row = parent->getChild(nextRow) == node ? nextRow : node->getRows();
        // The guess for the next record. Rows the list does not name, such as the kept shares,
        // make it miss, and getRows then finds the row.
        nextRow = row + 1;
        notices.changed(notices.index(row, 0, node));
    }
    // Must wait until the loop has stamped all listed folders, or those not yet reached would be
    // deleted.
    pruneUnstamped(parent, merge.stamp);
    // The final flag comes from the real children: after an empty list it is still true when a
    // share entry was kept.
    const bool hasChildrenNow = parent->getChildCount() > 0;
    parent->setData(HasChildren, hasChildrenNow);
    if (hasChildrenNow != hadChildren && parent != rootItem)
        notices.changed(indexOf(parent));
    return hasChildrenNow;
}

void FolderTree::pruneUnstamped(QTreeItem *parent, qint64 stamp)
{
    int row = 0;
    // The row advances only past a kept child, because a removal pulls the next one into the same
    // row. With A listed and B and C not, row 0 is kept and row 1 is removed twice. An update time
    // of 0 gives no protection here.
    while (QTreeItem *child = parent->getChild(row)) {
        const int type = typeOf(child);
        if (type == kGroupMyShare || type == kGroupShareToMe || child->getUpdateTime() == stamp) {
            ++row;
            continue;
        }
        notices.beginRemove(indexOf(parent), row);
        qDebug() << "InsertFolderTreeItem removeOne fId:" << idOf(child) << " fName:" << nameOf(child);
        parent->removeOne(child);
        // Drops the ids of the whole branch while its nodes can still be read; after the delete
        // they would be dangling pointers in the hash.
        unindexSubtree(child);
        delete child;
        notices.endRemove();
    }
}

// --- look-ups --------------------------------------------------------------------------------

QModelIndex FolderTree::folderIndex(const QString &folderId) const
{
    QTreeItem *found = node(folderId);
    if (!found)
        return QModelIndex();
    const int row = found->getRows();
    qDebug() << " folderIdToModelIndex folderId:" << folderId << " row:" << row;
    return notices.index(row, 0, found);
}

QString FolderTree::idPath(const QString &leafFolderId) const
{
    const QTreeItem *found = node(leafFolderId);
    if (!found)
        return QString();
    QStringList ids{idOf(found)};
    // The column test ends the climb at the root, which has only three. Leaf 40 in folder 12 of
    // space S gives "S,12,40".
    for (const QTreeItem *up = found->getParent(); up && up->getColumnCount() >= 4; up = up->getParent())
        ids.prepend(idOf(up));
    return ids.join(QLatin1Char(','));
}

QString FolderTree::groupDomainId(const QString &groupFolderId) const
{
    qWarning() << "getGroupDomainId groupFolderId:" << groupFolderId;
    const QTreeItem *found = node(groupFolderId);
    if (!found) {
        qWarning() << "getGroupDomainId by groupFolderId:" << groupFolderId << " fail";
        return groupFolderId;
    }
    // Climbing by parent ends at the root whatever ids the tree holds.
    for (const QTreeItem *up = found; up && up != rootItem; up = up->getParent()) {
        // The climb starts at the folder itself, so a project answers with its own id.
        if (up->isGroupDomain)
            return idOf(up);
    }
    return idOf(rootItem);
}

// --- records and path-bar entries ------------------------------------------------------------

bool FolderTree::canUploadTo(int domainType)
{
    return domainType != 13 && domainType != 14 && domainType != 15 && domainType != 17;
}

QJsonObject FolderTree::record(const QModelIndex &index, bool production) const
{
    qDebug() << " transeQModelIndexToFolderId be called";
    const QTreeItem *found = nodeOf(index);
    if (!found)
        return QJsonObject();
    bool canUpload = true;
    QStringList names;
    for (const QTreeItem *up = found; up && up != rootItem; up = up->getParent()) {
        names.prepend(nameOf(up));
        // One blocked type anywhere up the path turns uploads off for the whole branch, while
        // clickPath judges each node by its own type alone.
        if (production && !canUploadTo(typeOf(up)))
            canUpload = false;
    }
    QJsonObject o;
    o.insert(QStringLiteral("selected"), found->data(Selected).toBool());
    o.insert(QStringLiteral("folderName"), nameOf(found));
    o.insert(QStringLiteral("folderId"), idOf(found));
    o.insert(QStringLiteral("domainType"), typeOf(found));
    o.insert(QStringLiteral("canUpload"), canUpload);
    if (production) {
        const QTreeItem *up = found->getParent();
        const bool secondLevel = up && up != rootItem && up->getParent() == rootItem;
        const int type = typeOf(found);
        // Type 0 is decided by id alone; type 1 counts only when its parent is a top-level node;
        // other types give false.
        o.insert(QStringLiteral("isRootDomain"), type == 0 ? idOf(found) == kPublicSpace : type == 1 && secondLevel);
    }
    // Names run from the top-level node down: Art inside Space gives Space\Art.
    o.insert(QStringLiteral("path"), names.join(QLatin1Char('\\')));
    return o;
}

QJsonArray FolderTree::clickPath(QTreeItem *node, bool byDomainType) const
{
    QJsonArray path;
    // Climbs from the clicked node and prepends, so the top-level space comes first. Null or the
    // root gives an empty array.
    for (const QTreeItem *at = node; at && at != rootItem; at = at->getParent()) {
        const int type = typeOf(at);
        QJsonObject entry;
        entry.insert(QStringLiteral("id"), idOf(at));
        entry.insert(QStringLiteral("folderId"), idOf(at));
        entry.insert(QStringLiteral("originName"), padded(nameOf(at)));
        entry.insert(QStringLiteral("folderName"), padded(nameOf(at)));
        entry.insert(QStringLiteral("domainType"), type);
        entry.insert(QStringLiteral("domainId"), at->data(DomainId).toString());
        entry.insert(QStringLiteral("canUpload"), !byDomainType || canUploadTo(type));
        path.prepend(entry);
    }
    return path;
}

// Differs in shape from a clickPath entry: it carries "linkResId" but no "folderId" or
// "domainType", and the caller decides "canUpload".
QJsonObject FolderTree::listEntry(const QString &folderId, const QString &domainId, const QString &folderName,
                                  const QString &linkResId, bool canUpload)
{
    QJsonObject entry;
    entry.insert(QStringLiteral("id"), folderId);
    entry.insert(QStringLiteral("domainId"), domainId);
    entry.insert(QStringLiteral("originName"), padded(folderName));
    entry.insert(QStringLiteral("folderName"), padded(folderName));
    entry.insert(QStringLiteral("linkResId"), linkResId);
    entry.insert(QStringLiteral("canUpload"), canUpload);
    return entry;
}

void FolderTree::forgetLoginUser()
{
    if (!launcher::sLoginInfo)
        return;
    // Held until the function returns, so code that takes the same lock sees the three fields
    // either all filled or all emptied.
    launcher::LoginWriteLocker lock;
    launcher::sLoginInfo->userId.clear();
    launcher::sLoginInfo->password.clear();
    launcher::sLoginInfo->userName.clear();
}
