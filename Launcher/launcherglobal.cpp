/*
 * Holds the state shared across the client (settings, session, server clients, task queues) and
 * small helpers for names, paths, sizes and signatures. The snapshot functions copy login data,
 * preferences and the upload token under stateLock, so a caller works on its own copy without
 * holding the lock. Each task queue has a mutex of its own, taken by its lookup function. The
 * remaining helpers mostly compute from their arguments; toLoadResInfoByFolder() instead replaces
 * the shared resource list and current folder.
 */
#include "launcherglobal.h"

#include "database/database.h"
#include "database/downloadtask.h"
#include "database/uploadtask.h"
#include "webNet/webnet.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QUuid>

#include <algorithm>

namespace launcher {

QString hostAddres;
QString source;
QString plornUrl;
QString loginPageUrl;
int loginMode = 0;
int sourceSystem = 1;
QString mountPoint;
QString rcloneExePath;
QString cpuArch;
QString playerExePath;
int tabTo = 0;
int needResetToResLibHome = 0;
qint64 uploadChunkSize = 10485760;
int showDownPathDialog = 0;
qint64 downloadChunkSize = 1073741824;
int retryUploadMaxCount = 3;
int configLoopWaitUploadTaskTimeInSec = 10;
int loopWaitUploadTaskTimeInSec = 10;
int configLoopWaitDownloadTaskTimeInSec = 1;
int loopWaitDownloadTaskTimeInSec = 1;
int loopDownTaskFileMaxCount = 30;
int useStreamToDown = 1;
QString downloadTargetName;
QString downloadAssetLibTargetName;
int currentUploadNum = 5;
QString loginServerUrl;
QString appZubTable;
QString userCenterSignSecret;
QString userCenterAppKey;
QString userCenterBasicAuth;
QString adminUserId;
// The server writes appZub with the same table, inverted.
const QString defaultAppZubTable = QStringLiteral("-+_/$=");

int currentTheme = 1;
bool dragUseHightCodeFile = true;
int maxUploadTaskCount = 12;
int maxDownloadTaskCount = 12;
int workMode = 0;

int securityMode = 0;
QString projectId;
QString appKey;
QString appSecret;
int systemtype = 0;
bool useKnn = false;
int knndebug = 0;
QString domainIds;
QString mUploadToken;
QString downloadTargetId;
QString downloadAssetLibTargetId;
QJsonObject mountConfigJson;
QString mountName;
QString mountType;
QString mountFs;
QString access_key_id;
QString secret_access_key;
QString smb_user;
QString smb_host;
bool canMountRclone = false;
bool initConfigSuccess = false;
bool rCloneMount = false;
bool globalDragResPower = false;
bool downloadPower = false;
bool resourcesBasicOperation = false;
bool resourceAdmin = false;
bool resourcesOperater = false;
bool resourcesOperaternorPlus = false;
bool resourceCopy = false;
bool resourceMove = false;
QString zelkCookie;
QString strCurFolderID;
bool hasClearDownTask = false;
quint64 clearDownGeneration = 0;
bool playerDetailInWindow = false;
QString mUserName;
QString mShowUserName;

// These objects are built during static initialisation, top to bottom within this source file.
// Static initialisers in other source files have no guaranteed order relative to them and must not
// rely on them.
database *DB = new database();
LoginInfo *sLoginInfo = new LoginInfo();
// Created without a parent; WebNet starts nothing in its constructor, so it
// may exist before the application object.
WebNet *webNet = new WebNet(nullptr);
WebNet *uploadNet = new WebNet(nullptr);
SResInfoAry *resList = new SResInfoAry();

// Writers of the login data, the upload token and the five preferences must hold this for writing,
// or a snapshot can mix old and new values. It is not recursive: calling a snapshot function while
// holding it for writing deadlocks.
QReadWriteLock stateLock;

QList<UPLOAD_TASK *> uploadTaskWorkQueue;
QMutex uploadTaskQueueMutex;
QList<DOWNLOAD_TASK *> downTaskWorkQueue;
QMutex downTaskQueueMutex;

// Adjacent literals are joined as they stand, so each piece but the last ends in a space; without
// it .mp2v and .mpe would fuse into one entry.
const QString VIDEO_POSTFIX = QStringLiteral(
    ".ts .flv .asf .avi .wm .wmp .wmv .ram .rm .rmvb .rp .rpm .rt .smi .smil .m1v .m2p .m2t .m2ts .m2v .mp2v "
    ".mpe .mpeg .mpg .mpv2 .pss .pva .tp .tpr .m4b .m4p .m4v .mp4 .mpeg4 .3g2 .3gp .3gp2 .3gpp .mov .qt .f4v "
    ".hlv .ifo .vob .amv .bik .csf .divx .evo .ivm .mkv .mod .mts .ogm .pmp .scm .tod .vp6 .webm .xlmv .mkv "
    ".mxf .gxf .dat .dv .dav");
const QString AUDIO_POSTFIX = QStringLiteral(".mp3 .s48 .wav .m4a .flac");
const QString PICTURE_POSTFIX = QStringLiteral(
    ".gif .jpg .png .jpeg .bmp .tif .nef .raf .cr2 .dng .pef .orf .x3f .mrw .crw .mef .raw .orf .x3f .sr2 "
    ".arw .psd");
const QString DOC_POSTFIX = QStringLiteral(
    ".doc .docx .ppt .pptx .xls .xlsx .pdf .vsd .pot .pps .rtf .wps .et .dps .epub .txt .log .xml");

LoginInfo loginSnapshot()
{
    QReadLocker locker(&stateLock);
    return sLoginInfo ? *sLoginInfo : LoginInfo();
}

UserPreferences preferencesSnapshot()
{
    QReadLocker locker(&stateLock);
    UserPreferences p;
    p.currentTheme = currentTheme;
    p.dragUseHightCodeFile = dragUseHightCodeFile;
    p.maxUploadTaskCount = maxUploadTaskCount;
    p.maxDownloadTaskCount = maxDownloadTaskCount;
    p.workMode = workMode;
    return p;
}

QString uploadTokenSnapshot()
{
    QReadLocker locker(&stateLock);
    return mUploadToken;
}

// The answer holds only for the moment of the call, as the queue may change once the mutex is
// released. The mutex is not recursive, so do not call this while holding it.
bool uploadTaskInWorkQueue(const QString &id)
{
    QMutexLocker locker(&uploadTaskQueueMutex);
    for (const UPLOAD_TASK *task : qAsConst(uploadTaskWorkQueue)) {
        if (task && task->id == id)
            return true;
    }
    return false;
}

bool downloadTaskInWorkQueue(const QString &id)
{
    QMutexLocker locker(&downTaskQueueMutex);
    for (const DOWNLOAD_TASK *task : qAsConst(downTaskWorkQueue)) {
        if (task && task->id == id)
            return true;
    }
    return false;
}

QString createUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

namespace {

// Control characters (a NUL above all, which would cut the name where the
// system reads it) are never part of a local name.
void removeControlCharacters(QString &text)
{
    const auto control = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; };
    if (!std::any_of(text.cbegin(), text.cend(), control))
        return;
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : qAsConst(text)) {
        if (!control(c))
            kept += c;
    }
    text = kept;
}

} // namespace

// Keeps slashes, so the text may be a path with several parts: "a/b:c?.mp4" becomes "a/bc.mp4".
// Backslashes are removed, not turned into separators.
QString filterPathName(QString text)
{
    removeControlCharacters(text);
    for (const QChar c : {QChar(':'), QChar('"'), QChar('*'), QChar('<'), QChar('>'), QChar('?'), QChar('\\'), QChar('|')})
        text.remove(c);
    return text;
}

QString filterTargetName(QString text)
{
    removeControlCharacters(text);
    text.replace(QChar(':'), QChar(0xFF1A));
    for (const QChar c : {QChar('"'), QChar('*'), QChar('<'), QChar('>'), QChar('?'), QChar('\\'), QChar('/'), QChar('|')})
        text.remove(c);
    return text;
}

bool isMainFile(int isMain, int fileType)
{
    return isMain == 1 || (fileType != 1 && fileType != 2);
}

int yieldTime(qint64 n)
{
    // Only the low 32 bits count, read as signed. 5000 rounds to 4096, 500 to 0, and 100000 to
    // 99328, which is then capped at 30000. There is no lower bound: -1500 gives -1024.
    const qint32 low = qint32(quint32(quint64(n) & 0xffffffffu));
    const qint32 rounded = low - low % 1024; // % truncates toward zero, as the rounding must
    return qMin(rounded, 30000);
}

// The limits belong to the upper tier: 104857599 gives 5242880, 104857600 gives 10485760. From
// 10737418240 on the adjustable uploadChunkSize applies, which starts out equal to the middle
// tier.
qint64 computeChunkSize(qint64 size)
{
    if (size < 104857600LL)
        return 5242880;
    if (size < 10737418240LL)
        return 10485760;
    return uploadChunkSize;
}

QString getSignature(const QString &a, const QString &b, const QString &c)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((a + b + c).toUtf8(), QCryptographicHash::Md5).toHex());
}

bool isMacOS()
{
    return true;
}

// Parent steps are dropped, not resolved: under "/data", "a/../b" gives "/data/a/b", and a leading
// slash is ignored, so "/x" gives "/data/x". An empty result means the root was empty, no usable
// part was left or the prefix check failed; callers must test for it.
QString safeJoinUnder(const QString &root, const QString &relative)
{
    if (root.isEmpty())
        return QString();
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    QStringList kept;
    const QStringList parts = QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            continue;
        kept << part;
    }
    if (kept.isEmpty())
        return QString();
    const QString joined = QDir::cleanPath(cleanRoot + QLatin1Char('/') + kept.join(QLatin1Char('/')));
    // The closing slash keeps "/data2/x" from passing as a path under "/data"; a root of "/"
    // already has one.
    const QString prefix = cleanRoot.endsWith(QLatin1Char('/')) ? cleanRoot : cleanRoot + QLatin1Char('/');
    if (!joined.startsWith(prefix))
        return QString();
    return joined;
}

bool toLoadResInfoByFolder(int domainType, QString folderId, QString folderName, QString linkResId, bool isAssetLib)
{
    if (!webNet || !resList) {
        qWarning() << "toLoadResInfoByFolder: the server client is gone; nothing listed";
        return false;
    }
    // A descriptor for this one call only; LoadResInfo keeps no pointer to it.
    SResFolderList folder;
    folder.domainType = domainType;
    folder.id = folderId;
    folder.name = folderName;
    folder.linkResId = linkResId;
    folder.isAssetLib = isAssetLib;
    deleteResRows(*resList);
    // Set before the request and not restored here if LoadResInfo returns false.
    strCurFolderID = folderId;
    return webNet->LoadResInfo(QString(), false, QString(), &folder, resList, QString(), QStringLiteral("全部"),
                               QStringLiteral("created desc"), 0, 42);
}

} // namespace launcher
