#pragma once

#include "foldertree.h"
#include "webNet/webnet.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QJsonObject>
#include <QPersistentModelIndex>
#include <QString>

class BaseSlotsClass;

// The production library's folder tree for the QML tree view: the whole,
// personal (folders, shares, favourites), public and project spaces and the
// folders loaded below them from the server. A tree click lists the folder,
// rebuilds the path bar and shows the folder's storage space; a resource can
// be submitted for video review.
//
// main creates one instance after the session object; it lives until the
// event loop has ended. GUI thread only: its request clients deliver their
// replies on that thread, inside their reply dispatch.
class QTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    QTreeModel(BaseSlotsClass *baseSlots, QObject *parent);
    ~QTreeModel() override;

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
    // Used and total bytes of the clicked folder's storage; (-1, -1): no
    // space to show.
    void folderSpaceSig(double used, double total);

public slots:
    void getCensorRuleRetSig(QJsonObject jsonResult);
    void submitCensorRetSig(bool success);
    // A folder list for parentId: merged, then the records are freed.
    void LoadChildFolderFinished(SResFolderListAry &aryResFolderList, QString strParentId, bool shouldOpen);
    bool InsertFolderTreeItem(QTreeItem *pParentItem, SResFolderListAry &aryFolderList);
    void GetFolderSpaceFinished(double nUsed, double nTol);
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
    Q_INVOKABLE void refreshTreeByDomainTypeAndId(int domainType, QString domainId);
    Q_INVOKABLE void refreshTreeByParentFolderId(QString parentFolderId, QString parentFolderName, bool shouldOpen);
    Q_INVOKABLE void refreshTreeByParentFolderId(QString parentFolderId, QString parentFolderName);
    Q_INVOKABLE void submitCensor(QString ruleCode, QString columnCode, QString columnName, QString resourceId);
    Q_INVOKABLE QString loadTreeIdsToRootByLeafId(QString leafFolderId);
    Q_INVOKABLE QModelIndex folderIdToModelIndex(QString folderId);
    Q_INVOKABLE void setCurrentIndex(QModelIndex index);
    Q_INVOKABLE QString getGroupDomainId(QString groupFolderId);

protected:
    // The space line of a tree click: asks the storage service for public and
    // project folders, clears the line for every other node.
    void requestFolderSpace(int domainType, QString folderId);
    // Clears the space line for a node without space to show.
    void showNoSpace(const QString &folderId);

    BaseSlotsClass *baseSlots = nullptr;
    // The folder whose space the line shows (or that has none to show).
    QString lastSpaceFolderId;
    // The folder of the newest space request; empty once a click has made
    // answers still on their way obsolete.
    QString spaceAskedFolderId;
    QString loginUserId;
    QHash<int, QByteArray> roleNameMap;
    WebNet folderNet;
    WebNet spaceNet;
    QPersistentModelIndex currentIndex;

private:
    friend class FolderTreeNotices<QTreeModel>;
    void buildFixedTree();
    void toast(const QString &text);

    FolderTreeNotices<QTreeModel> notices{this};
    FolderTree tree{notices};
};
