// The library model object: construction, the start after a login, the
// logout with the pending-download file, the periodic list refresh and the
// small invokables and forwarding slots.

#include "qresmodel.h"

#include "baseslotsclass.h"
#include "launcherglobal.h"
#include "webNet/webnet.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUrl>

namespace {

// A name part that cannot leave the directory or run into the next part.
QString fileNamePart(const QString &text)
{
    // Letters, digits and "-" stay; "_", "." and "~", which the encoding leaves alone by default,
    // are listed so that they are encoded too. "../a" becomes "%2E%2E%2Fa", and a "_" between two
    // parts can only be the separator: "a_b" with "c" gives "a%5Fb_c", "a" with "b_c" gives
    // "a_b%5Fc".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArray(), QByteArrayLiteral("_.~")));
}

} // namespace

// launcher::webNet has to be set before this runs: the reply signals are connected only here, so a
// client created later would never reach these slots. Loading itself waits for loginFinish, which
// calls init().
QresModel::QresModel(BaseSlotsClass *baseSlotsClass, QTreeModel *treeModel, AssetTreeModel *assetTreeModel,
                     QString appParentPath, DownloadManager *downloadManager, QObject *parent)
    : QObject(parent)
    , mBaseSlotsClass(baseSlotsClass)
    , mDownloadManager(downloadManager)
    , mTreeModel(treeModel)
    , mAssetTreeModel(assetTreeModel)
{
    qDebug().noquote() << "QresModel appParentPath: " << appParentPath;
    QDir root(appParentPath);
    // mkpath also creates a missing appParentPath. A failure is only logged; the path is set all
    // the same, and a later save then fails at its own open.
    if (!root.exists(QStringLiteral("temp")) && !root.mkpath(QStringLiteral("temp")))
        qWarning().noquote() << "QresModel: the temporary directory could not be created under" << appParentPath;
    // Made absolute once, so a later change of the working directory does not move the
    // pending-download files.
    mTempDirPath = QDir::cleanPath(root.absoluteFilePath(QStringLiteral("temp")));
    qDebug().noquote() << "QresModel tempDirPath: " << mTempDirPath;

    if (WebNet *net = launcher::webNet) {
        connect(net, &WebNet::faceResourceKeyFrameSig, this, &QresModel::faceResourceKeyFrameSlot);
        connect(net, &WebNet::imageResourceKeyFrameSig, this, &QresModel::imageResourceKeyFrameSlot);
        connect(net, &WebNet::loadEnviromentSig, this, &QresModel::loadEnviromentSlot);
        connect(net, &WebNet::loadDomainByPidListSig, this, &QresModel::loadDomainByPidListSlot);
        connect(net, &WebNet::getUserPrivilegeListSig, this, &QresModel::getUserPrivilegeListSlot);
        connect(net, &WebNet::GetOperationGroupSig, this, &QresModel::GetOperationGroupSlot);
        connect(net, &WebNet::GetResourceClassifySig, this, &QresModel::GetResourceClassifySlot);
        connect(net, &WebNet::LoadResFinished, this, &QresModel::LoadResFinished);
        // Queued, so folderSpaceSig is emitted from the event loop and not inside the client's own
        // emission.
        connect(net, &WebNet::GetFolderSpaceFinished, this, &QresModel::GetFolderSpaceFinished, Qt::QueuedConnection);
        connect(net, &WebNet::loadResFailSig, this, &QresModel::loadResFailSlot);
        connect(net, &WebNet::searchFolderResForDownRet, this, &QresModel::searchFolderResForDownRet);
        connect(net, &WebNet::searchFolderResForDownFailSig, this, &QresModel::searchFolderResForDownFailSlot);
        // Edits (qresmodel_edit.cpp): queued, so that a handler never runs
        // inside the invokable that started the request.
        connect(net, &WebNet::updateResourceSig, this, &QresModel::updateResourceSlot, Qt::QueuedConnection);
        connect(net, &WebNet::createFolderRetSig, this, &QresModel::createFolderRetSlot, Qt::QueuedConnection);
        connect(net, &WebNet::copyResResultSig, this, &QresModel::copyResResultSlot, Qt::QueuedConnection);
        connect(net, &WebNet::moveResResultSig, this, &QresModel::moveResResultSlot, Qt::QueuedConnection);
        connect(net, &WebNet::organizationTreeSig, this, &QresModel::organizationTreeSlot);
    } else {
        qWarning() << "QresModel: no server client; the library stays empty";
    }
    connect(&mRefreshTimer, &QTimer::timeout, this, &QresModel::loopRefreshCurrentResLibTask);
    connect(&waitDownloadTimer, &QTimer::timeout, this, &QresModel::loopWaitDownloadTask);
    if (mBaseSlotsClass)
        connect(mBaseSlotsClass, &BaseSlotsClass::loginFinish, this, &QresModel::init);
}

QresModel::~QresModel()
{
    qDebug() << " ~QresModel model  be called";
}

QObject *QresModel::model()
{
    qDebug() << " QresModel model  be called";
    return this;
}

// With no administrator id set nobody is one; without the first test an empty userId would equal
// the empty id and pass.
bool QresModel::isAdministrator(const QString &userId)
{
    return !launcher::adminUserId.isEmpty() && userId == launcher::adminUserId;
}

// logout() writes this file and init() looks for it, so both must build the name here. One file
// per tenant and user keeps a list with the account that queued it: tenant "t1" and user "u7" give
// "waitDownloadList_t1_u7.json" in the temporary directory.
QString QresModel::pendingDownloadFilePath(const QString &tenantId, const QString &userId) const
{
    return mTempDirPath + QStringLiteral("/waitDownloadList_") + fileNamePart(tenantId) + QLatin1Char('_')
           + fileNamePart(userId) + QStringLiteral(".json");
}

// Runs on each loginFinish. The requests go out whether or not a user id is known; the restore
// needs the id, since it is part of the file's name.
void QresModel::init()
{
    qDebug() << "QresModel init  be called";
    if (WebNet *net = launcher::webNet) {
        net->loadEnvironment();
        net->loadDomainByPid();
        net->GetResourceClassify();
        net->GetOperationGroup();
    }
    const LoginInfo login = launcher::loginSnapshot();
    if (login.userId.isEmpty())
        return;
    const QString path = pendingDownloadFilePath(login.tenantId, login.userId);
    if (QFileInfo::exists(path))
        restorePendingDownloads(path);
}

// The file is used once: after it has been opened it is removed, whether its content was a list or
// not. One that cannot be opened stays for a later login.
void QresModel::restorePendingDownloads(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "init open saveDownListFilefile fail" << path << file.errorString();
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (doc.isArray()) {
        const QJsonArray entries = doc.array();
        for (const QJsonValue &entry : entries)
            waitDownloadList.append(entry.toObject());
        qDebug() << "init waitDownloadList size:" << waitDownloadList.size();
        // The entries are only queued above; the timer's ticks call loopWaitDownloadTask.
        waitDownloadTimer.start(waitDownloadIntervalMs());
    } else {
        // Valid JSON of another kind, such as {"a":1}, leaves the parse error at NoError, so that
        // case gets a text of its own.
        qWarning().noquote() << "init: the pending downloads are not a list and are dropped:"
                             << (error.error != QJsonParseError::NoError ? error.errorString()
                                                                         : QStringLiteral("not an array"));
    }
    file.close();
    if (!file.remove())
        qWarning().noquote() << "init: the pending-download file could not be deleted:" << file.errorString();
}

// Must run while the login data is still there, because the snapshot's tenant and user name the
// file. The timer is stopped first, even when there is nothing to save.
void QresModel::logout()
{
    qDebug() << "QresModel logout be invoked";
    if (waitDownloadTimer.isActive())
        waitDownloadTimer.stop();
    if (waitDownloadList.isEmpty())
        return;
    qWarning() << "logout waitDownloadList is not empty " << waitDownloadList.size();
    const LoginInfo login = launcher::loginSnapshot();
    if (login.userId.isEmpty()) {
        qWarning() << "logout: nobody is logged in; the pending downloads cannot be kept";
        return;
    }
    QJsonArray entries;
    // qAsConst keeps the loop from detaching the implicitly shared list, which could copy it.
    for (const QJsonObject &entry : qAsConst(waitDownloadList))
        entries.append(entry);
    // Compact text, written whole or not at all: the values (names, target
    // directories) come back exactly as they were queued.
    QSaveFile file(pendingDownloadFilePath(login.tenantId, login.userId));
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "logout open saveDownListFile fail" << file.errorString();
        return;
    }
    const QByteArray text = QJsonDocument(entries).toJson(QJsonDocument::Compact);
    // After a short write commit() is not reached; the QSaveFile is then destroyed uncommitted,
    // which discards its temporary file and leaves an earlier list at that path as it was.
    if (file.write(text) != text.size() || !file.commit())
        qWarning().noquote() << "logout open saveDownListFile fail" << file.errorString();
}

// The flag is looked at on each tick, so clearing it is enough to end the refresh: the next tick
// refreshes nothing and stops the timer.
void QresModel::loopRefreshCurrentResLibTask()
{
    if (mNeedLoopRefresh) {
        if (mBaseSlotsClass)
            mBaseSlotsClass->refreshCurrentResourceList(false);
        return;
    }
    qDebug() << "loopRefreshCurrentResLibTask stoped";
    mRefreshTimer.stop();
}

// Stops the timer at once instead of at the next tick, and clears the flag so that a tick after a
// later start of the timer would not refresh either.
void QresModel::stopLoopRefreshCurrentResLib()
{
    mNeedLoopRefresh = false;
    if (mRefreshTimer.isActive())
        mRefreshTimer.stop();
}

void QresModel::hasTabToTask()
{
    stopLoopRefreshCurrentResLib();
}

void QresModel::showInformationNotice(QString noticeMsg)
{
    showToast(noticeMsg);
}

// Without a session object the text goes to the log, so the notice still leaves a trace.
void QresModel::showToast(const QString &text)
{
    if (mBaseSlotsClass)
        mBaseSlotsClass->callQmlFunc("showToast", text);
    else
        qWarning().noquote() << "QresModel: no session object for the notice" << text;
}

// Takes a new snapshot on each call, so the answer follows a change of login; empty when nobody is
// logged in.
QString QresModel::getUserId()
{
    return launcher::loginSnapshot().userId;
}

// Answer to the request that init() sends; dropped when there is no session object.
void QresModel::GetOperationGroupSlot(QJsonObject jsonObj)
{
    if (mBaseSlotsClass)
        mBaseSlotsClass->loadOperationGroup(jsonObj);
}

void QresModel::GetResourceClassifySlot(QJsonObject jsonObj)
{
    if (mBaseSlotsClass)
        mBaseSlotsClass->loadResourceClassify(jsonObj);
}

void QresModel::GetFolderSpaceFinished(double nUsed, double nTol)
{
    emit folderSpaceSig(nUsed, nTol);
}

// The user gets the notice for either library; isAssetLib only tells the session object which list
// failed.
void QresModel::loadResFailSlot(bool isAssetLib)
{
    qWarning() << "loadResFailSlot isAssetLib:" << isAssetLib;
    showToast(QStringLiteral("资源列表加载失败，请稍后重试"));
    if (mBaseSlotsClass)
        mBaseSlotsClass->resourceFileListFailed(isAssetLib);
}
