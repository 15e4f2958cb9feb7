#pragma once

#include "qtreeitem.h"
#include "webNet/resrecords.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The node tree behind both folder-tree models (production and asset
// library), with what the two share: the item-model answers, the merge of a
// server folder list, the look-ups by folder id and the path-bar entries. It
// has no signals or slots of its own, so each model declares exactly its own
// meta-object interface.
//
// Folder ids are unique in the tree: the merge moves a folder that the server
// now lists under another parent instead of keeping a second node. So a
// look-up by id is a hash look-up, and it finds what a depth-first search
// from the root (QTreeItem::find) would find.
//
// GUI thread only, like the models.
class FolderTree
{
public:
    // How the tree reaches its model: indexes and the change notices, which
    // are protected members of the model (FolderTreeNotices below).
    class Notices
    {
    public:
        virtual QModelIndex index(int row, int column, QTreeItem *node) const = 0;
        virtual void beginInsert(const QModelIndex &parent, int row) = 0;
        virtual void endInsert() = 0;
        virtual bool beginMove(const QModelIndex &from, int row, const QModelIndex &to, int toRow) = 0;
        virtual void endMove() = 0;
        virtual void beginRemove(const QModelIndex &parent, int row) = 0;
        virtual void endRemove() = 0;
        virtual void changed(const QModelIndex &index) = 0;

    protected:
        ~Notices() = default;
    };

    explicit FolderTree(Notices &notices);
    ~FolderTree();
    FolderTree(const FolderTree &) = delete;
    FolderTree &operator=(const FolderTree &) = delete;

    // The invisible root (false, "root", "root"); it has no index.
    QTreeItem *root() const { return rootItem; }
    // The node with this folder id; null when the tree holds none. The root
    // is never found.
    QTreeItem *node(const QString &folderId) const;
    // The node an index stands for; null for an invalid index.
    static QTreeItem *nodeOf(const QModelIndex &index);
    // The node's index (row, column 0); invalid for the root and for null.
    QModelIndex indexOf(QTreeItem *node) const;

    // --- item-model answers (an invalid index stands for the root) ---------------
    QModelIndex index(int row, int column, const QModelIndex &parent) const;
    QModelIndex parent(const QModelIndex &child) const;
    int rowCount(const QModelIndex &parent) const;
    int columnCount(const QModelIndex &parent) const;
    bool hasChildren(const QModelIndex &parent) const;
    static QVariant data(const QModelIndex &index, int role);
    static Qt::ItemFlags flags(const QModelIndex &index);
    static QHash<int, QByteArray> folderRoleNames();

    // --- building ------------------------------------------------------------------
    // The six columns of a folder node.
    static QVector<QVariant> folderColumns(const QString &name, const QString &id, int domainType,
                                           bool hasChildren, const QString &domainId);
    // Appends a node without a notice: only inside beginReset/endReset, or
    // before the view has the model.
    QTreeItem *appendQuietly(QTreeItem *parent, const QVector<QVariant> &columns);
    // Appends a node with its insertion notice.
    QTreeItem *append(QTreeItem *parent, const QVector<QVariant> &columns);
    // Destroys every node below the root. Sends no notice: the caller wraps
    // it in a model reset.
    void clearAll();
    // QTreeItem::clearData on the node, keeping the look-up current. Sends no
    // notice: the caller wraps it in a reset.
    void clearBelow(QTreeItem *node);

    // Merges one server folder list into parent's children and returns
    // whether parent has children afterwards (its column 4). Records are
    // matched by id against parent's direct children: a match is updated
    // where it stands; an id held elsewhere in the tree (the folder moved on
    // the server) moves here with its loaded children; others are inserted at
    // their list position. Nested lists are merged into their node. Every
    // direct child that this list did not name is pruned, except those of
    // domain type 18 and 19. markProjects: the listed nodes become projects
    // (isGroupDomain) exactly when parent is the project space. Reads the
    // records during the call and keeps no pointer to them.
    bool merge(QTreeItem *parent, const SResFolderListAry &list, bool markProjects);

    // --- look-ups --------------------------------------------------------------------
    // folderIdToModelIndex: the node's index, invalid when there is none.
    QModelIndex folderIndex(const QString &folderId) const;
    // loadTreeIdsToRootByLeafId: the ids from the top-level space down to the
    // node, joined by ","; empty when there is no such node.
    QString idPath(const QString &leafFolderId) const;
    // getGroupDomainId: the id of the nearest project at or above the node,
    // climbing by parent; "root" when there is none; the given id when the
    // tree does not hold it.
    QString groupDomainId(const QString &groupFolderId) const;

    // --- records and path-bar entries ---------------------------------------------
    // Whether a folder of this domain type takes uploads: not the shares node,
    // my shares, shared with me and the favourites.
    static bool canUploadTo(int domainType);
    // The folder record of an index (transeQModelIndexToJson). production
    // adds "isRootDomain" and decides "canUpload" by the domain types up the
    // path; otherwise "canUpload" is always true. Empty for the root.
    QJsonObject record(const QModelIndex &index, bool production) const;
    // The path bar of a tree click: one tree-shape entry per node from the
    // top-level space down to node. byDomainType: "canUpload" by each node's
    // own domain type, otherwise true.
    QJsonArray clickPath(QTreeItem *node, bool byDomainType) const;
    // The entry of a folder opened from the resource list.
    static QJsonObject listEntry(const QString &folderId, const QString &domainId, const QString &folderName,
                                 const QString &linkResId, bool canUpload);

    // clearUserInfo's part beyond the tree: the user id, password and user
    // name of the login record emptied, under the login write lock.
    static void forgetLoginUser();

private:
    // One merge into one parent.
    struct Merge
    {
        QTreeItem *parent = nullptr;
        QModelIndex parentIndex;
        bool markProjects = false;
        bool projects = false; // the listed folders are projects
        qint64 stamp = 0;
    };
    QTreeItem *adopt(Merge &merge, const SResFolderList &record, int position);
    void writeRecord(QTreeItem *node, const SResFolderList &record, bool project, qint64 stamp);
    void pruneUnstamped(QTreeItem *parent, qint64 stamp);
    void indexSubtree(QTreeItem *node);
    void unindexSubtree(QTreeItem *node);
    void unindexBelow(QTreeItem *node);
    void indexBelow(QTreeItem *node);
    qint64 nextStamp();

    Notices &notices;
    QTreeItem *rootItem;
    QHash<QString, QTreeItem *> byId;
    qint64 lastStamp = 0;
    // Folders moved so far: a move can shift the rows of a merge's parent.
    int moves = 0;
};

// Frees the folder records of a reply when the handler returns: the tree
// models take them over from the request client and keep no pointer.
class FolderRecordsOwner
{
public:
    explicit FolderRecordsOwner(SResFolderListAry &list)
        : list(list)
    {
    }
    ~FolderRecordsOwner() { deleteFolderNodes(list); }
    FolderRecordsOwner(const FolderRecordsOwner &) = delete;
    FolderRecordsOwner &operator=(const FolderRecordsOwner &) = delete;

private:
    SResFolderListAry &list;
};

// The Notices of a model class Model, which befriends this template so that
// it may call the model's protected notices.
template <class Model>
class FolderTreeNotices final : public FolderTree::Notices
{
public:
    explicit FolderTreeNotices(Model *model)
        : m(model)
    {
    }
    QModelIndex index(int row, int column, QTreeItem *node) const override { return m->createIndex(row, column, node); }
    void beginInsert(const QModelIndex &parent, int row) override { m->beginInsertRows(parent, row, row); }
    void endInsert() override { m->endInsertRows(); }
    bool beginMove(const QModelIndex &from, int row, const QModelIndex &to, int toRow) override
    {
        return m->beginMoveRows(from, row, row, to, toRow);
    }
    void endMove() override { m->endMoveRows(); }
    void beginRemove(const QModelIndex &parent, int row) override { m->beginRemoveRows(parent, row, row); }
    void endRemove() override { m->endRemoveRows(); }
    void changed(const QModelIndex &index) override { emit m->dataChanged(index, index, QVector<int>()); }

private:
    Model *m;
};
