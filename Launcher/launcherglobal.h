#pragma once

#include "timecode.h" // unitFormat, frames2TimeCodeString: shared with the player

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QReadWriteLock>
#include <QString>

class database;
class WebNet;
struct RESOURCE_INFO;
typedef QList<RESOURCE_INFO *> SResInfoAry;
struct DOWNLOAD_TASK;
struct UPLOAD_TASK;

// The logged-in user's record. One instance, launcher::sLoginInfo.
struct LoginInfo
{
    QString userId;
    QString password;
    QString userName;
    QString showUserName;
    QString workNo;
    QString casUrl;
    QString oauthUrl;
    QString orgCode;
    QString tenantId;
    QString token;
    bool isRemember = false;
    bool isAutologin = false;
};

// The per-user preferences, as a value that a worker can copy in one go.
struct UserPreferences
{
    int currentTheme = 1;
    bool dragUseHightCodeFile = true;
    int maxUploadTaskCount = 12;
    int maxDownloadTaskCount = 12;
    int workMode = 0;
};

// Process-wide state of the client.
//
// Threads: every global here is written on the GUI thread only. The settings
// read from Launcher.ini are written once by main before any worker exists and
// are read freely afterwards. The login record and the per-user preferences
// can change while a transfer worker runs (login, logout, a settings save):
// the GUI thread changes them only while it holds launcher::stateLock for
// writing (LoginWriteLocker), and a worker never reads the globals directly
// but takes a copy under the read lock when it picks up a task
// (loginSnapshot, preferencesSnapshot) and works with that copy to the end of
// the task. The two work queues are guarded by their own mutexes.
namespace launcher {

// --- settings from Launcher.ini, written once by main -----------------------
extern QString hostAddres;
extern QString source;
extern QString plornUrl;
extern QString loginPageUrl;
extern int loginMode;
extern int sourceSystem;
extern QString mountPoint;
extern QString rcloneExePath;
extern QString cpuArch;
extern QString playerExePath;
extern int tabTo;
extern int needResetToResLibHome;
extern qint64 uploadChunkSize;
extern int showDownPathDialog;
extern qint64 downloadChunkSize;
extern int retryUploadMaxCount;
extern int configLoopWaitUploadTaskTimeInSec;
extern int loopWaitUploadTaskTimeInSec;
extern int configLoopWaitDownloadTaskTimeInSec;
extern int loopWaitDownloadTaskTimeInSec;
extern int loopDownTaskFileMaxCount;
extern int useStreamToDown;
extern QString downloadTargetName;
extern QString downloadAssetLibTargetName;
extern int currentUploadNum;
// Settings of the organisation login server and of the user-centre requests.
// loginServerUrl is the login server's origin (scheme and host, no trailing
// "/"); appZubTable the six characters of the appZub substitution table (three
// ordered pairs "from, to"); the user-centre values are handed to the shell.
extern QString loginServerUrl;
extern QString appZubTable;
extern QString userCenterSignSecret;
extern QString userCenterAppKey;
extern QString userCenterBasicAuth;
extern const QString defaultAppZubTable;
// The server's administrator account, which may always download and drag
// resources ("adminUserId"; empty: no such account).
extern QString adminUserId;

// --- per-user preferences (written under stateLock) -------------------------
extern int currentTheme;
extern bool dragUseHightCodeFile;
extern int maxUploadTaskCount;
extern int maxDownloadTaskCount;
extern int workMode;

// --- values from server replies, and local state -----------------------------
extern int securityMode;
extern QString projectId;
extern QString appKey;
extern QString appSecret;
extern int systemtype;
extern bool useKnn;
extern int knndebug;
extern QString domainIds;
extern QString mUploadToken; // written under LoginWriteLocker: upload workers copy it
extern QString downloadTargetId;
extern QString downloadAssetLibTargetId;
extern QJsonObject mountConfigJson;
extern QString mountName;
extern QString mountType;
extern QString mountFs;
extern QString access_key_id;
extern QString secret_access_key;
extern QString smb_user;
extern QString smb_host;
extern bool canMountRclone;
extern bool initConfigSuccess;
extern bool rCloneMount;
extern bool globalDragResPower;
extern bool downloadPower;
extern bool resourcesBasicOperation;
extern bool resourceAdmin;
extern bool resourcesOperater;
extern bool resourcesOperaternorPlus;
extern bool resourceCopy;
extern bool resourceMove;
extern QString zelkCookie;
extern QString strCurFolderID;
extern bool hasClearDownTask;
// Raised (never lowered) each time the user clears the download tasks, beside
// setting hasClearDownTask. A folder expansion carries the value it started
// under; a page that comes back under a newer value is dropped and ends its
// expansion, so one clear stops every expansion running at that moment and a
// folder download started afterwards does not revive them.
extern quint64 clearDownGeneration;
extern bool playerDetailInWindow;
extern QString mUserName;
extern QString mShowUserName;

// --- heap objects, created during static initialisation ----------------------
extern database *DB;
extern LoginInfo *sLoginInfo;
extern WebNet *webNet;
extern WebNet *uploadNet;
extern SResInfoAry *resList;

// --- guarded shared state ----------------------------------------------------
extern QReadWriteLock stateLock;

// Held by the GUI thread while it rewrites the login record or the per-user
// preferences.
class LoginWriteLocker
{
public:
    LoginWriteLocker() { stateLock.lockForWrite(); }
    ~LoginWriteLocker() { stateLock.unlock(); }
    LoginWriteLocker(const LoginWriteLocker &) = delete;
    LoginWriteLocker &operator=(const LoginWriteLocker &) = delete;
};

// Copies for worker threads, taken under the read lock. An empty record when
// the login record has been deleted at exit.
LoginInfo loginSnapshot();
UserPreferences preferencesSnapshot();
// The upload token (mUploadToken) as a worker copies it with its snapshot;
// the GUI thread writes mUploadToken only under LoginWriteLocker.
QString uploadTokenSnapshot();

extern QList<UPLOAD_TASK *> uploadTaskWorkQueue;
extern QMutex uploadTaskQueueMutex;
extern QList<DOWNLOAD_TASK *> downTaskWorkQueue;
extern QMutex downTaskQueueMutex;

// True when a task of the work queue has that row id; searched under the
// queue's mutex.
bool uploadTaskInWorkQueue(const QString &id);
bool downloadTaskInWorkQueue(const QString &id);

extern const QString VIDEO_POSTFIX;
extern const QString AUDIO_POSTFIX;
extern const QString PICTURE_POSTFIX;
extern const QString DOC_POSTFIX;

// --- utilities ---------------------------------------------------------------
QString createUuid();
QString filterPathName(QString text);
QString filterTargetName(QString text);
bool isMainFile(int isMain, int fileType);
int yieldTime(qint64 n);
qint64 computeChunkSize(qint64 size);
QString getSignature(const QString &a, const QString &b, const QString &c);
bool isMacOS();

// Local paths built from server or link data: the relative path is split into
// its components, empty, "." and ".." components are dropped, and the result
// must stay under root. Returns the absolute clean path, or an empty text when
// nothing usable is left or the path would leave root.
QString safeJoinUnder(const QString &root, const QString &relative);

// Lists the resources of a folder clicked in a tree: frees the rows of
// resList, makes folderId the awaited folder and asks launcher::webNet for
// its first page of 42 (type "全部", newest first). True when a request was
// sent or none is needed; the rows arrive with WebNet::LoadResFinished.
// GUI thread only.
bool toLoadResInfoByFolder(int domainType, QString folderId, QString folderName, QString linkResId,
                           bool isAssetLib);

} // namespace launcher
