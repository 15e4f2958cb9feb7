#pragma once

#include "networkhelper.h"
#include "resrecords.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QVariant>

class QEventLoop;
class QNetworkReply;
class QNetworkRequest;

// The client of the resource server's REST services. Lives on the GUI thread;
// every request method, completion function and the reply dispatcher run
// there.
//
// Request styles:
//  - async: sent through NetworkHelper with a completion function; the result
//    arrives as a signal or as process-wide state written by the handler.
//  - blocking: an async request after which the method waits until that
//    request's completion has run (reply, time-out or network error).
//  - sync: sent with `manager`, the method waits for the reply or its
//    time-out and returns the body that arrived.
//  - awaited: sent with `manager`, the method waits for the reply's finish.
// Every blocking, sync and awaited call waits in an event loop of its own, so
// a second call started while the first waits neither re-enters nor ends the
// first one's wait, and a call returns at once, touching nothing, when the
// instance is deleted during its wait.
class WebNet : public QObject
{
    Q_OBJECT
public:
    explicit WebNet(QObject *parent = nullptr);
    ~WebNet() override;

    // --- session and configuration ------------------------------------------
    void loadSystemType();
    void loadDefaultEnvironment();
    void loadEnvironment();
    bool ReadApplicaton();
    bool GetUploadToken();
    void getUserSecurity();
    void GetResourceClassify();
    void GetOperationGroup();
    void loadScpInList(bool isAssetLib);
    void loadLimitedWordById(QString id);
    QJsonArray loadClassTagCategory(QString ccid);
    void sendHeart();

    // --- privileges, organisation and access control -------------------------
    void loadDomainByPid();
    // chain numbers the caller's privilege chain; it travels in the request's
    // context (never on the wire) and comes back with the answer.
    void getUserPrivilegeList(int domainType, int callDomainType, QString groupId, quint64 chain = 0);
    void tryGetOrganizationTree();
    QString getGroupList(QString name, int currentPage, int pageSize);
    QString getUserList(QString name, int currentPage, int pageSize);
    QString getRoleList(QString name, int currentPage, int pageSize);
    QString getOrganizationTree();
    QString updateAclContent(QString body);
    // ok, when given, tells whether an answer object arrived (an empty text
    // is then "no entries", not a failed read).
    QString getAclContentList(QString resourceId, bool needParent, bool *ok = nullptr);

    // --- folders -------------------------------------------------------------
    bool LoadChildFolderByParentID(SResFolderListAry &list, int domainType, QString parentId, QString parentName,
                                   QString userId, QString tenantId, bool shouldOpen);
    bool LoadChildFolderByFolderID(SResFolderListAry &list, QString parentId, QString parentName, QString userId,
                                   int domainType);
    bool LoadChildFolderByShareID(SResFolderListAry &list, QString parentId, QString parentName, QString userId,
                                  int domainType);
    bool ReadALLFolder(SResFolderListAry &list, QString userId, QString parentFolderId, QString tenantId);
    void createFolder(QString body);
    void eidtFolder(QString body);
    bool GetFolderSpace(QString folderId, QString spaceKind, QString tenantId);
    QString loadResTreeByParentId(int domainType, QString parentId);
    QString loadUserFolderList();
    QString getGroupShareResourceIds(QString folderId);
    QJsonObject getUserShareFolderIds(int shareType);
    void CreateShareRequest(QString userId, QString parentId, int, QString tenantId, QString &out);
    void CreateFolderSpaceRequest(QString folderId, QString spaceKind, QString tenantId, QString &out);

    // --- resource operations -------------------------------------------------
    void updateResource(QString body);
    void copyResource(QString body);
    void moveResource(QString body);
    void getCensorRule();
    void submitCensor(QString body);
    // replyBody, when given, receives the answer's body (empty without one).
    int deleteResource(QString ids, QByteArray *replyBody = nullptr);
    QString addSameResourceToNewName(QString body);
    QString resourceLink(QString body);
    QString deleteResLink(QString body);
    QString createShareResLink(QString resourceId, QString body);
    QString userCanOpearte(QString body);
    bool checkFileTypeCanSupport(QString extension);

    // --- transfers -----------------------------------------------------------
    void updateStatusToServer(QString url, QJsonObject status);
    void loadDownloadFilesByResourceId(QString taskId, QString body);
    void loadDownloadFilesByTskId(QString taskId, QString body);
    void loadDownloadTaskIdListByApplicationId(QString applicationId);
    bool addDownloadApplication(QString applicationId, QString taskId, QString resId, QString resName, double inpoint,
                                double outpoint, bool hiFile, bool isAssetLib);
    void loadDownLoadTargetId();
    void requestUploadPath(QString taskId, QString body);
    void ReadUploadPath(QString taskId, QString fileName, qint64 size, QString domainId, int domainType,
                        QString folderId);
    QString CreateReadUploadPathRequest(QString taskId, QString fileName, qint64 size, QString domainId,
                                        int domainType, QString folderId);

    // --- resource lists and searches -----------------------------------------
    bool LoadResInfo(QString picSearchBase64, bool useKeywordsSearch, QString searchResourceIds,
                     SResFolderList *folder, SResInfoAry *resList, QString resContent, QString resTypeLabel,
                     QString orderBy, int nCurPage, int pageSize);
    // True once for the newest listing of a library when it listed the whole
    // space before the user's domains were known (its body named no domain):
    // the caller lists again now that they are. Whatever road sent it (a tree
    // click, a search of the tool bar) and however late this is asked, a
    // listing that a newer one overtook is not listed again.
    bool takeWholeSpaceListedBeforeDomains(bool isAssetLib);
    void CreateResLinkInfoRequest(QString folderId, int domainType, QString resTypeLabel, QString userId,
                                  QString tenantId, QString &strRequest, int nCurPage, int pageSize);
    void CreateResInfoRequest(QString picSearchBase64, bool useKeywordsSearch, QString searchResourceIds,
                              QString groupShareIds, QString folderId, int domainType, QString resContent,
                              QString resTypeLabel, QString userId, QString tenantId, QString orderBy,
                              QString &strRequest, int nCurPage, int pageSize, bool isAssetLib);
    void createResShareSearchRequest(int domainType, QJsonObject shareIds, int nCurPage, int pageSize,
                                     QString &strRequest);
    void createSearchRequest(QString folderId, QString picSearchBase64, bool useKeywordsSearch,
                             QString searchResourceIds, QString &strRequest, QString resContent, QString resTypeLabel,
                             QString orderBy, int nCurPage, int pageSize);
    void createSearchFolderResRequest(QString folderId, QString &strRequest, int page, int pageSize);
    void doSearchFolderResForDown(bool isAssetLib, QString folderId, QString folderName, QString fullPathId,
                                  QString path, int page, int pageSize);
    void imageSearchResource(QString imageData, bool isAssetLib);
    void imageSearchKeyFrame(QString resIdList, QJsonObject imgSearchRetObj, bool isAssetLib);
    void faceSearchResource(QString imageData, bool isAssetLib);
    void faceFirstPoint(QString faceSearchResIds, QJsonObject faceSearchRetObj, bool isAssetLib);
    void faceSearchKeyFrame(QJsonObject firstPointAnswer, QJsonObject context, QString faceSearchResIds);

    // --- storage mount (local rclone daemon) ---------------------------------
    bool rCloneConfigCreate(QJsonObject config);
    bool rMount();
    bool rUnMount();
    QString listRcloneMounts();

    // --- organisation single sign-on -----------------------------------------
    QString zelkLogin(QString user, QString password);
    QString zelkUserInfo(QString cookie);

    // --- reply parsers ---------------------------------------------------------
    void ParseFolderList(QJsonArray array, QString parentId, QString parentName, SResFolderListAry &list);
    void ParsePFloderList(QJsonArray array, QString parentId, QString parentName, SResFolderListAry &list,
                          int domainType);
    void ParseResInfoList(QJsonArray array, SResInfoAry *list, QString folderId, int domainType, bool linkMode);
    bool ParseGetFileInfo(QJsonObject file, RESOURCE_INFO *row);

    // The common frame of the dispatcher on a reply body: decodes it as UTF-8
    // up to the first NUL, unwraps a body sent as a quoted JSON string, and
    // tells whether the reply is to be dropped (empty, "400 null", or an error
    // page or "400 Bad Request" text that is not itself JSON).
    static bool replyBodyText(const QByteArray &body, QString *text);

    // The application key and secret carried in the application load's
    // "appZub": the three substitutions of table (six characters, pairs
    // "from, to") one after the other, Base64, UTF-8 up to a NUL, then
    // "key|secret". False (nothing written) unless exactly two parts result.
    static bool decodeAppZub(const QString &appZub, const QString &table, QString *key, QString *secret);

public slots:
    void httpFinished(HttpAction httpAction, QNetworkReply *reply, QVariant *userData);
    void innerHttpFinished();
    void sendHeartHttpFinished();

signals:
    void Loopfinished();

    void loadApplicationInfoFinished();
    void loadEnviromentSig(QJsonArray enviroment);
    void getUserSecuritySig(QString);
    void loadLimitedWordSig(QString limitedWord);
    void loadScpInListSig(QString scpinListRes);
    void GetOperationGroupSig(QJsonObject jsonResult);
    void GetResourceClassifySig(QJsonObject jsonResult);

    void getUserPrivilegeListSig(QString callInfo, QJsonArray jsonArray, quint64 chain);
    void organizationTreeSig(QJsonObject jsonResult);
    void loadDomainByPidListSig(QJsonArray domainList);

    void createFolderRetSig(QJsonObject jsonResult);
    void LoadChildFolderFinished(SResFolderListAry &aryResFolderList, QString strParentId, bool shouldOpen);
    void GetFolderSpaceFinished(double nUsed, double nTol);

    void getCensorRuleRetSig(QJsonObject jsonResult);
    void submitCensorRetSig(bool success);
    void updateResourceSig(QJsonObject jsonResult);
    void moveResResultSig(QJsonObject jsonObjRet);
    void copyResResultSig(QJsonObject jsonObjRet);

    void loadDownTaskByAppIdSig(QJsonObject jsonResult);
    void addDownloadApplicationSig(QString taskId, bool success);
    void loadDownloadFileInfoByResIdRetSig(QString taskId, QJsonObject jsonResult);
    void loadDownloadFileInfoRetSig(QString taskId, QJsonObject jsonResult);
    void ReadFolderPathFinished(QJsonObject jsonResult);
    // A storage appointment ended without an answer to hand on (time-out,
    // network error, an empty or non-text error body): nothing was decided
    // for the tasks, taskIds joined by ",".
    void ReadFolderPathUnanswered(QString taskIds);

    void LoadResFinished(bool isQueryVectorTextSearch, bool isPicSearch, bool isAssetLib, SResInfoAry *aryResInfo,
                         int nPage, int nPageCount, int nTotalCount);
    // The newest listing of a library ended without rows to show: time-out,
    // network error, a dropped or non-object answer, or a failed share look-up.
    void loadResFailSig(bool isAssetLib);
    void searchFolderResForDownRet(QJsonArray resList, bool isAssetLib, QString folderId, QString folderName,
                                   QString fullPathId, QString path, int totalCount);
    // A folder expansion ended before its last page (time-out, network error,
    // a dropped or non-object answer): the pages signalled so far are all
    // there is. Not emitted for an expansion stopped by a clear.
    void searchFolderResForDownFailSig(QString folderId, QString folderName, bool isAssetLib);
    void imageResourceKeyFrameSig(QJsonArray resList, QJsonObject imageSearchDataJson);
    void faceResourceKeyFrameSig(QJsonArray resList, QJsonObject faceSearchDataJson);
    void imageSearchFailSig(QString ids, bool isAssetLib);

protected:
    enum class Verb { Get, Post, Put, Delete };

    // Blocking style: sends an async request whose completion function ends
    // this call's own wait (see webnetcompletion_p.h). Returns false when the
    // instance was deleted during the wait; the caller must then return at
    // once without touching the instance.
    bool sendBlocking(Verb verb, HttpAction action, const QString &url, const QString &body, HttpCallback callback,
                      int timeoutMs);

    // Sync style: sends with `manager` and waits for the finish or the
    // time-out. Returns the body that arrived (UTF-8 bytes), empty after a
    // time-out; *alive is false when the instance was deleted during the wait.
    QByteArray sendSync(Verb verb, QNetworkRequest request, const QByteArray &body, int timeoutMs,
                        bool *alive = nullptr);

    // Awaited style: sends with `manager` and waits for the finish. Returns
    // the HTTP status code (0 when none); the body goes to *body. *alive as
    // above. A timeoutMs above 0 bounds the wait (shortened by the test cap):
    // the reply is then aborted and 0 returned.
    int sendAwaited(Verb verb, QNetworkRequest request, const QByteArray &bodyToSend, QByteArray *body,
                    bool *alive = nullptr, int timeoutMs = 0);

public:
    // Called by the blocking completion functions after the dispatcher.
    void finishBlockingWait(quint64 ticket);

    // Called by the completion functions (time-out, network error) and by the
    // dispatcher (a dropped body) when a request whose caller waits for an
    // outcome ended without a usable answer: tells that caller, once. Kinds
    // without such a caller are ignored. userData is not freed here.
    void requestFailed(HttpAction httpAction, const QVariant *userData);

private:
    QNetworkReply *sendWithManager(Verb verb, const QNetworkRequest &request, const QByteArray &body);
    void handleReply(HttpAction httpAction, const QString &text, QVariant *userData);
    // Replies of the session, configuration, privilege and organisation
    // requests (webnet_session.cpp); false for any other action.
    bool handleSessionReply(HttpAction httpAction, const QString &text, QVariant *userData);
    // The other families, each in its own source file; false for an action
    // that is not theirs.
    bool handleFolderReply(HttpAction httpAction, const QString &text, QVariant *userData);
    bool handleResourceReply(HttpAction httpAction, const QString &text, QVariant *userData);
    bool handleTransferReply(HttpAction httpAction, const QString &text, QVariant *userData);
    bool handleListingReply(HttpAction httpAction, const QString &text, QVariant *userData);
    // Folder expansion pages and the picture and face search chains
    // (webnet_chains.cpp).
    bool handleChainReply(HttpAction httpAction, const QString &text, QVariant *userData);
    // Ends a chain whose step had no usable answer; false for any other action.
    bool chainRequestFailed(HttpAction httpAction, const QVariant *userData);

    // Listings are numbered per library (index 0 production, 1 asset
    // library); only the answer to the newest listing of its library is
    // shown, an overtaken one is dropped.
    quint64 nextListing(bool isAssetLib);
    bool isNewestListing(const SResData &ctx) const;
    void listingFailed(HttpAction httpAction, const SResData &ctx);
    quint64 listingSerial[2] = {0, 0};
    // The number of the last whole-space listing sent without the user's
    // domains, per library (0: none).
    quint64 wholeSpaceWithoutDomains[2] = {0, 0};

    // The picture and face searches are chains numbered per library (index as
    // for listings); a chain that a newer search of its library overtook ends
    // at its next step without a signal. Each step's context carries its
    // chain's number.
    quint64 nextSearchChain(bool isAssetLib);
    bool isNewestChain(const QJsonObject &ctx) const;
    quint64 newestChain(bool isAssetLib) const;
    void startSearchChain(HttpAction httpAction, const QString &path, const char *logLine, const QString &imageData,
                          bool isAssetLib);
    void sendImageKeyFrame(const QString &resIdList, const QJsonObject &imgSearchRetObj, bool isAssetLib,
                           quint64 chain);
    void sendFaceFirstPoint(const QString &faceSearchResIds, const QJsonObject &faceSearchRetObj, bool isAssetLib,
                            quint64 chain);
    // The ends of a chain: no hit known, or the hits with their key frames
    // (none after a failed key-frame step). Signalled for the newest chain only.
    void endChainWithoutHits(const QJsonObject &ctx);
    void endPictureChain(const QJsonArray &resList, QJsonObject ctx);
    void endFaceChain(const QJsonArray &resList, const QJsonObject &ctx);
    void folderExpansionFailed(const QJsonObject &ctx, const char *why);
    quint64 searchChainSerial[2] = {0, 0};

    QMutex mutex;
    QNetworkAccessManager manager;
    QNetworkReply *heartReply = nullptr;

    quint64 nextTicket = 0;
    QHash<quint64, QEventLoop *> blockingWaits;
    QHash<QNetworkReply *, QEventLoop *> replyWaits;
};
