#pragma once

#include "foldertree.h"
#include "webNet/webnet.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QJsonObject>
#include <QPersistentModelIndex>
#include <QString>

class BaseSlotsClass;

// The asset library's folder tree for the QML tree view: the asset public
// space "公共空间" and the folders the server lists below it. A tree click
// lists the folder in the asset library, reloads its subfolders and replaces
// the asset library's path bar. No video review, no folder space (its
// folderSpaceSig is declared only), no personal, share or project spaces.
//
// main creates one instance after the production tree model; it lives until
// the event loop has ended. GUI thread only.
class AssetTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    AssetTreeModel(BaseSlotsClass *baseSlots, QObject *parent);
    ~AssetTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void initTree();
    void clickTreeDomainTypeSig(int domainType, QString folderId, QString domainId);
    void openFolder(QModelIndex index);
    void folderSpaceSig(double used, double total);

public slots:
    // A folder list for parentId: merged, then the records are freed.
    void LoadChildFolderFinished(SResFolderListAry &aryResFolderList, QString strParentId, bool shouldOpen);
    bool InsertFolderTreeItem(QTreeItem *pParentItem, SResFolderListAry &aryFolderList);
    void loginFinish();

public:
    Q_INVOKABLE void logout();
    Q_INVOKABLE QAbstractItemModel *model();
    Q_INVOKABLE void clearUserInfo();
    Q_INVOKABLE void popLoginWindow();
    Q_INVOKABLE void onFolderClick(int domainType, QString domainId, QString folderId, QString folderName,
                                   QString linkResId);
    Q_INVOKABLE void onTreeViewItemClick(QString folderId);
    Q_INVOKABLE void expandItem(QModelIndex modelIndex);
    Q_INVOKABLE void onTreeViewItemExpanded(QString folderId);
    Q_INVOKABLE void onTreeViewItemPress();
    Q_INVOKABLE QJsonObject transeQModelIndexToJson(QModelIndex modelIndex);
    Q_INVOKABLE void refreshTreeByParentFolderId(QString parentFolderId, QString parentFolderName, bool shouldOpen);
    Q_INVOKABLE void refreshTreeByParentFolderId(QString parentFolderId, QString parentFolderName);
    Q_INVOKABLE QString loadTreeIdsToRootByLeafId(QString leafFolderId);
    Q_INVOKABLE QModelIndex folderIdToModelIndex(QString folderId);
    Q_INVOKABLE void setCurrentIndex(QModelIndex index);
    Q_INVOKABLE QString getGroupDomainId(QString groupFolderId);

protected:
    BaseSlotsClass *baseSlots = nullptr;
    QHash<int, QByteArray> roleNameMap;
    WebNet folderNet;
    QPersistentModelIndex currentIndex;

private:
    friend class FolderTreeNotices<AssetTreeModel>;

    FolderTreeNotices<AssetTreeModel> notices{this};
    FolderTree tree{notices};
};
