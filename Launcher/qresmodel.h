#pragma once

#include "webNet/resrecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

class AssetTreeModel;
class BaseSlotsClass;
class DownloadManager;
class QTreeModel;

// The model behind every resource-library page of the shell, exposed to QML
// as "QresModel": it starts after each login (init), keeps the user's rights
// for the open domain, dispatches listings and searches and turns their
// answers into the rows of the file lists, decides which local files may be
// imported, and keeps the pending folder-download queue across a logout.
//
// main creates one instance after the tree models and the download manager;
// it lives until the event loop has ended. The four pointers are not owned.
// Everything runs on the GUI thread: the slots are direct or queued
// connections from launcher::webNet, which lives there.
//
// The destructor writes nothing and calls no other object.
class QresModel : public QObject
{
    Q_OBJECT
public:
    QresModel(BaseSlotsClass *baseSlotsClass, QTreeModel *treeModel, AssetTreeModel *assetTreeModel,
              QString appParentPath, DownloadManager *downloadManager, QObject *parent = nullptr);
    ~QresModel() override;

    // The administrator account that may always download and drag (the
    // "adminUserId" setting). An empty id matches nobody.
    static bool isAdministrator(const QString &userId);

    // The pending-download file of a user: one file per user in the
    // temporary directory, so that one user's queue is never restored for,
    // or deleted by, another user's login.
    QString pendingDownloadFilePath(const QString &tenantId, const QString &userId) const;

    // Test seams: the privilege chain now current (0 before the first), and
    // the state of the list refresh.
    quint64 currentPrivilegeChain() const { return mPrivilegeChain; }
    bool loopRefreshActive() const { return mRefreshTimer.isActive(); }
    int loopRefreshIntervalMs() const { return mRefreshTimer.interval(); }
    QList<QJsonObject> &pendingDownloads() { return waitDownloadList; }
    bool waitDownloadTimerActive() const { return waitDownloadTimer.isActive(); }
    int lastPrivilegeDomainType() const { return mLastDomainType; }
    QString lastPrivilegeGroupId() const { return mLastGroupId; }

signals:
    void createFolderRetSig(QJsonObject jsonRet);
    void folderSpaceSig(double used, double total);

public slots:
    void init();
    void faceResourceKeyFrameSlot(QJsonArray resList, QJsonObject faceSearchDataJson);
    void imageResourceKeyFrameSlot(QJsonArray resList, QJsonObject imageSearchDataJson);
    void loadEnviromentSlot(QJsonArray enviroment);
    void loadDomainByPidListSlot(QJsonArray domainList);
    // chain: the privilege chain the answer belongs to (carried in the
    // request's context); an answer of an older chain is dropped.
    void getUserPrivilegeListSlot(QString callInfo, QJsonArray jsonArray, quint64 chain);
    void GetFolderSpaceFinished(double nUsed, double nTol);
    void GetOperationGroupSlot(QJsonObject jsonObj);
    void GetResourceClassifySlot(QJsonObject jsonObj);
    void LoadResFinished(bool isQueryVectorTextSearch, bool isPicSearch, bool isAssetLib, SResInfoAry *aryResInfo,
                         int nPage, int nPageCount, int nTotalCount);
    // A listing of a library ended without rows: the user is told, and that
    // library's file list leaves its loading state.
    void loadResFailSlot(bool isAssetLib);

public:
    Q_INVOKABLE void resetAutoLogin();
    Q_INVOKABLE void stopLoopRefreshCurrentResLib();
    Q_INVOKABLE void hasTabToTask();
    Q_INVOKABLE QString getUserId();
    Q_INVOKABLE QJsonObject getSystemTabShowInfo();
    Q_INVOKABLE void logout();
    Q_INVOKABLE void clearSearchKeyFrameIconUrl();
    Q_INVOKABLE void onResSearch(int domainType, QString picSearchBase64, bool useKeywordsSearch,
                                 QString searchResourceIds, QString resId, QString resParentFolderId,
                                 int resType = -1, QString resContent = QString(),
                                 QString orderBy = QStringLiteral("created desc"), int nCurPage = 0,
                                 bool isAssetLib = false);
    Q_INVOKABLE QObject *model();
    Q_INVOKABLE void showInformationNotice(QString noticeMsg);
    Q_INVOKABLE void getFolderSpace(int domainType, QString folderId);
    Q_INVOKABLE bool isSingleDir(QList<QUrl> list);
    Q_INVOKABLE QJsonObject filesExtensionFilter(QJsonArray files);
    Q_INVOKABLE QJsonObject urlListToLocalFileJsonListWithExtensionFilter(QList<QUrl> list);
    Q_INVOKABLE bool canDownloadFile(int currentDomainType);
    Q_INVOKABLE QString getCaptureIconSavePath();
    Q_INVOKABLE void tryToGetUserPrivilege(int domainType, QString groupId = QString(), bool refresh = false);
    Q_INVOKABLE QJsonObject userCanOpearte(QString operation, QString resourceId);

    // --- folder and resource edits, move and copy, favourites, share links,
    // access entries (qresmodel_edit.cpp) ------------------------------------
public slots:
    // Copy and move verdicts (queued from launcher::webNet).
    void copyResResultSlot(QJsonObject jsonObjRet);
    void moveResResultSlot(QJsonObject jsonObjRet);
    // The organisation tree: handed to the shell's setOrganizationTree.
    void organizationTreeSlot(QJsonObject jsonObj);
    void updateResourceSlot(QJsonObject jsonObj);
    void createFolderRetSlot(QJsonObject jsonObj);

public:
    Q_INVOKABLE QString addSameResourceToNewName(QString currentFolder, QString targetFolderId);
    Q_INVOKABLE QJsonArray loadUserFolderList();
    Q_INVOKABLE bool resourceLink(QString folderId, QString ids);
    Q_INVOKABLE bool deleteResLink(QJsonArray ids, bool inFavirate);
    // True only for a 200 whose "results" (when present) all succeeded.
    Q_INVOKABLE bool deleteResource(QString idsParam);
    Q_INVOKABLE QString createShareResLink(QString id, QString name, int fileType, int expireValue);
    Q_INVOKABLE void saveShareResLink(QString shareUrl);
    Q_INVOKABLE void renameResource(QString id, QString name);
    Q_INVOKABLE void editFolder(QString id, QString folderName);
    Q_INVOKABLE void copyResource(QJsonObject jsonParam);
    Q_INVOKABLE void moveResource(QJsonObject jsonParam);
    Q_INVOKABLE void createFolder(QString id, QString parentFolderId, QString folderName);
    // The entries in read form joined by ";"; empty for none and for a failed
    // read, which aclReadFailed() then tells apart.
    Q_INVOKABLE QString getAclContentList(QString resourceId, bool needParent);
    // Whether the last getAclContentList got no answer it could read.
    Q_INVOKABLE bool aclReadFailed() const { return mAclReadFailed; }
    Q_INVOKABLE bool updateAclContent(QString resourceId, bool isFolder, QString aclContent, QString wholeAcl,
                                      bool inheritAclFlag);
    Q_INVOKABLE QJsonArray loadResTreeByParentId(int domainType, QString parentId);
    Q_INVOKABLE QJsonObject getRoleList(QString name, int currentPage, int pageSize = 10);
    Q_INVOKABLE QJsonObject getUserList(QString name, int currentPage, int pageSize = 10);
    Q_INVOKABLE void tryGetOrganizationTree();
    Q_INVOKABLE QJsonObject getGroupList(QString name, int currentPage, int pageSize = 10);
    // The folders of tree whose name holds searchText (case-sensitive), with
    // the chain of their ancestors; each id once, the first kept one wins.
    Q_INVOKABLE QJsonArray findNodeWithPathByName(const QJsonArray &tree, const QString &searchText);

private:
    bool mAclReadFailed = false;
    // --- end: edits ------------------------------------------------------------

    // --- download hand-off (qresmodel_download.cpp) ---------------------------
public:
    // What toDownload did with a row.
    enum HandOff {
        HandOffNone = 0,      // empty row
        HandOffAdded,         // a new task was added
        HandOffResumed,       // an unfinished task for the same file was resumed
        HandOffPresent,       // the target file is already in the download path
        HandOffRefused,       // the manager refused the task, or its name or folder leaves the root
        HandOffFolderStarted, // a folder expansion was started
        HandOffFolderPresent, // the folder is already downloaded or downloading
        HandOffHeld,          // the task database refused its row or its start (a folder: it takes no
                              // writes now, so nothing was asked): it does not run now
    };
    Q_ENUM(HandOff)

    Q_INVOKABLE int toDownload(QJsonObject resObj, QString path, bool isAssetLib = false,
                               QString folderId = QString(), bool fromUi = false);
    Q_INVOKABLE bool batchToDownload(QJsonArray resObjList, bool isAssetLib, QString path);
    Q_INVOKABLE void clearDownloadTask();
    // Test seam: the tick of the pending folder entries in ms; 0 restores
    // the configured interval.
    static void setWaitDownloadIntervalForTests(int ms);
    // Test seam: how close (in ms) a batch of 11 or more may follow the
    // previous one before it is refused; 0 restores the production 9 ms.
    static void setBatchDownloadWindowForTests(int ms);
    int waitDownloadIntervalMs() const;

public slots:
    void searchFolderResForDownRet(QJsonArray resList, bool isAssetLib, QString folderId, QString folderName,
                                   QString fullPathId, QString path, int totalCount);
    void searchFolderResForDownFailSlot(QString folderId, QString folderName, bool isAssetLib);

private:
    void loopWaitDownloadTask();
    // toDownload; writesWait (when given) is set when nothing of the row was
    // stored because the task database takes no writes now (its row, or for
    // a folder its search, is owed until it does). refusedForGood (when
    // given) is set when the row's task neither runs nor waits in its row
    // and a later try would be refused the same way (the manager refused it,
    // or the database refused its row or its start for what it says).
    int handOff(const QJsonObject &resObj, const QString &path, bool isAssetLib, const QString &folderId,
                bool fromUi, bool *writesWait, bool *refusedForGood = nullptr);
    // A folder entry joins the end of the pending list with what its tick needs.
    void appendPending(QJsonObject entry, bool isAssetLib, const QString &folderId, const QString &path);
    // The user hears once, until an entry is stored again, that folder
    // entries wait for the task database.
    void tellPendingWaitForWrites();
    bool mPendingWaitTold = false;
    // A folder entry whose task is refused for good is dropped and counted;
    // the user hears of the folder's count once none of its entries is
    // pending any more.
    void noteRefusedEntry(const QJsonObject &entry, const QString &folderId, const QString &folderName);
    void tellRefusedEntries(const QString &folderId);
    struct RefusedEntries
    {
        QString folderName;
        int count = 0;
    };
    QMap<QString, RefusedEntries> mRefusedEntries;
    // Folders that lost entries this way: their directory does not mean the
    // folder is downloaded, so the button on them lists them again.
    QSet<QString> mIncompleteFolders;
    // --- end: download hand-off ----------------------------------------------

    // --- player start (qresmodel_player.cpp) ---------------------------------
public:
    Q_INVOKABLE void onPlayResObj(QJsonObject resObj, bool isAssetLib = false);
    Q_INVOKABLE void onPlayRes(int type, QString filePath);
    // The player's start parameter for a row; geometry: the main window's
    // (an invalid rectangle when there is none).
    static QString playerStartParameter(const QJsonObject &resObj, bool isAssetLib, const QRect &geometry);

private:
    // Hands a local file or a web address to the desktop's default
    // application; refuses what is not safe to open. False with a toast.
    bool openWithDesktop(const QString &localPathOrUrl, bool webAddress, const QString &invalidToast);
    // --- end: player start ---------------------------------------------------

    // --- drag-out (qresmodel_drag.cpp) ---------------------------------------
public:
    Q_INVOKABLE bool onDrapOut(QJsonArray dragResList, QObject *dragObj, bool isAssetLib = false);
    Q_INVOKABLE bool canDragResFile(int currentDomainType);
    Q_INVOKABLE bool useHightCodeFileDrag();
    Q_INVOKABLE QString getDragIconSavePath();

private:
    // Appends the local-file URL of row when it resolves to one; false ends
    // the whole drag.
    bool dragUrlOfRow(const QJsonObject &row, bool isAssetLib, QList<QUrl> &urls);
    // --- end: drag-out -------------------------------------------------------

public:
    // Whether the local import may take a file of this extension (with its
    // dot): a whole token of the local lists, else the storage service's
    // answer (an unanswered question refuses).
    bool extensionCanUpload(const QString &ext);

private:
    void showToast(const QString &text);
    void pushUserPrivilegeList(const QJsonObject &privileges);
    void loopRefreshCurrentResLibTask();
    // Appends the resource row of one listed resource (the file lists'
    // format) to a page's text, as QJsonDocument's compact text of the row.
    void appendResourceRow(QString &page, const RESOURCE_INFO &row, bool isQueryVectorTextSearch, bool isAssetLib,
                           bool replaceImageIcons, bool replaceFaceIcons, bool preferHighRate);
    // Starts a new privilege chain: answers of every earlier one are dropped.
    quint64 startPrivilegeChain();
    void restorePendingDownloads(const QString &path);

    BaseSlotsClass *mBaseSlotsClass = nullptr;
    DownloadManager *mDownloadManager = nullptr;
    QTreeModel *mTreeModel = nullptr;
    AssetTreeModel *mAssetTreeModel = nullptr;
    QString mTempDirPath;
    int mLastDomainType = -1;
    QString mLastGroupId;
    bool mNeedLoopRefresh = false;
    QTimer mRefreshTimer;
    QMap<QString, QString> mFaceKeyFrameIconMap;
    QMap<QString, QString> mImageKeyFrameIconMap;
    QMap<QString, double> mKeyFrameScoreMap;
    QTimer waitDownloadTimer;
    QList<QJsonObject> waitDownloadList;
    qint64 lastBatchDownloadTime = 0;
    // The newest privilege chain (0: none yet).
    quint64 mPrivilegeChain = 0;
};

// One folder node of a name filter: the node with the children in whose
// sub-tree something matches, or an empty object; keptIds holds the ids kept
// so far in the walk (a node already kept is not kept again).
QJsonObject filterNode(const QJsonObject &node, const QString &searchText, QSet<QString> &keptIds);
