// The hand-off of resource rows to the download engine: single rows, batches
// with their rate limit, folders expanded page by page with the pending
// entries fed to the manager one per tick, and the clearing of that queue.

#include "qresmodel.h"

#include "database/database.h"
#include "download/downloadmanager.h"
#include "download/downloadnames.h"
#include "keptends.h"
#include "launcherglobal.h"
#include "resrowrules.h"
#include "webNet/webnet.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStringList>

namespace {

int gWaitDownloadIntervalForTests = 0;
constexpr qint64 kBatchWindowMs = 9;
qint64 gBatchWindowForTests = 0;

// A clock that only moves forward, started once per process; the reference
// time of the batch limit is a count of its milliseconds, 0 meaning "none yet".
qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    // Offset by one so that the first reading is never the "none yet" value.
    return clock.elapsed() + 1;
}

QString compact(const QJsonValue &v)
{
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

bool namesNothing(const QString &part)
{
    return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
}

// The relative folder of a folder child: "/" and the names from the
// downloaded folder's own name down to the resource's parent. Parts that
// name no folder ("", ".", "..") are left out, so the folder stays under the
// chosen root whatever the server sends.
QString relativeFolder(const QStringList &names, int from)
{
    QStringList kept;
    for (int i = from; i < names.size() - 1; ++i) {
        if (!namesNothing(names.at(i)))
            kept << names.at(i);
    }
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

// The task database refuses writes now (a full or failing disk, a
// read-only file): it says so until a write stores a change again.
bool writesRefused()
{
    return launcher::DB && launcher::DB->writesRefused();
}

// A write refused for the file (a spell, a busy or locked file) may pass at
// a later try; one refused for what its row says would be refused again.
bool refusalMayPass()
{
    return launcher::DB
           && (launcher::DB->writesRefused() || launcher::DB->lastRefusal() != RowWrite::RefusedForItself);
}

} // namespace

void QresModel::setWaitDownloadIntervalForTests(int ms)
{
    gWaitDownloadIntervalForTests = ms > 0 ? ms : 0;
}

void QresModel::setBatchDownloadWindowForTests(int ms)
{
    gBatchWindowForTests = ms > 0 ? ms : 0;
}

int QresModel::waitDownloadIntervalMs() const
{
    if (gWaitDownloadIntervalForTests > 0)
        return gWaitDownloadIntervalForTests;
    return launcher::configLoopWaitDownloadTaskTimeInSec * 1000;
}

int QresModel::toDownload(QJsonObject resObj, QString path, bool isAssetLib, QString folderId, bool fromUi)
{
    return handOff(resObj, path, isAssetLib, folderId, fromUi, nullptr);
}

int QresModel::handOff(const QJsonObject &resObj, const QString &path, bool isAssetLib, const QString &folderId,
                       bool fromUi, bool *writesWait, bool *refusedForGood)
{
    if (writesWait)
        *writesWait = false;
    if (refusedForGood)
        *refusedForGood = false;
    qDebug().noquote() << "toDownload resObj:" << compact(resObj) << " isAssetLib:" << isAssetLib
                       << " folderId:" << folderId;
    if (resObj.isEmpty())
        return HandOffNone;
    if (!mDownloadManager) {
        qWarning() << "toDownload: no download manager; nothing handed on";
        if (refusedForGood)
            *refusedForGood = true;
        return HandOffRefused;
    }
    const QString id = resObj.value(QLatin1String("id")).toString();
    const double inpoint = resObj.value(QLatin1String("inpoint")).toDouble();
    const double outpoint = resObj.value(QLatin1String("outpoint")).toDouble();
    const QString folderPath = resObj.value(QLatin1String("folderPath")).toString();

    if (resObj.value(QLatin1String("type")).toInt() == 7) {
        const QString name = resObj.value(QLatin1String("name")).toString();
        // A running folder download keeps the folder's id as its directory
        // name; a finished one is renamed to "<id>_<name>".
        // A folder that lost entries is listed again: what is there is kept,
        // what is missing is tried once more.
        if (!mIncompleteFolders.contains(id)
            && (mDownloadManager->downloadFolderExists(id) || mDownloadManager->downloadFileExists(id, name))) {
            showToast(QStringLiteral("该文件夹已下载"));
            return HandOffFolderPresent;
        }
        // No entry of the folder could be stored now: its search would
        // hand every one of them to a database that refuses it. Nothing is
        // asked, and the user is told the download has not started. In a
        // spell the database is asked whether it takes writes again: nothing
        // else may write after the disk recovers, and the button would
        // answer "held" for good.
        if (launcher::DB && !launcher::DB->probeWrites()) {
            qWarning() << "toDownload: the task database takes no writes; the folder" << id << "is not listed";
            if (writesWait)
                *writesWait = true;
            if (fromUi)
                showToast(keptends::heldTaskNotStartedText());
            return HandOffHeld;
        }
        launcher::hasClearDownTask = false;
        const QString fullPathId = resObj.value(QLatin1String("fullPathId")).toString();
        const QString key = fullPathId.split(QLatin1Char('/')).constLast();
        if (!launcher::webNet) {
            qWarning() << "toDownload: no server client; the folder" << id << "cannot be listed";
            showToast(QStringLiteral("文件夹%1下载不完整").arg(name));
            return HandOffRefused;
        }
        mIncompleteFolders.remove(id);
        launcher::webNet->doSearchFolderResForDown(isAssetLib, id, name, key, path, 0, 1000);
        if (fromUi)
            showToast(QStringLiteral("资源下载中，请稍候"));
        return HandOffFolderStarted;
    }

    const ResRowRules rules = resRowRules(resObj, isAssetLib, launcher::preferencesSnapshot().dragUseHightCodeFile);
    const bool part = rules.clip || rules.assetPartial;
    qDebug().noquote() << "===========toDownload bVA==============" << resObj.value(QLatin1String("bVA")).toBool()
                       << " hiFile:" << rules.highRate << " favId:" << rules.favouriteId;

    // Names from the server may not leave the chosen folder: a target that
    // names nothing, or a folder path that cannot be kept under a root, is
    // refused rather than written somewhere else.
    if (namesNothing(rules.targetName)
        || (!folderPath.isEmpty()
            && downloadnames::joinUnder(QStringLiteral("/"), folderPath + QLatin1Char('/') + rules.targetName)
                   .isEmpty())) {
        qWarning().noquote() << "toDownload: refused, the target name" << rules.targetName << "or the folder"
                             << folderPath << "of" << id << "names no file under the download folder";
        if (refusedForGood)
            *refusedForGood = true;
        return HandOffRefused;
    }

    // A folder download keeps its files in a directory named after the
    // folder's id under the chosen folder: the manager renames that directory
    // once the folder's last file ends, and the duplicate test of a folder
    // row looks for it. A child is present when its own file in that
    // directory exists, not a file of the same name elsewhere.
    QString taskPath = path;
    QString existing;
    if (folderId.isEmpty()) {
        existing = mDownloadManager->getDownloadFilePath(rules.targetName);
    } else {
        taskPath = downloadnames::joinUnder(path, folderId);
        existing = downloadnames::joinUnder(taskPath, folderPath + QLatin1Char('/') + rules.targetName);
        if (taskPath.isEmpty() || existing.isEmpty()) {
            qWarning().noquote() << "toDownload: refused, the folder id" << folderId << "of" << id
                                 << "names no directory under" << path;
            if (refusedForGood)
                *refusedForGood = true;
            return HandOffRefused;
        }
    }

    int result = HandOffRefused;
    bool owed = false;
    bool forGood = false;
    if (!existing.isEmpty() && QFileInfo::exists(existing)) {
        qDebug().noquote() << "toDownload: already downloaded:" << existing;
        return HandOffPresent;
    }
    // Only a task that would write this file where this download puts it is
    // resumed: a single file's paused task in another folder, or a task of
    // another folder download, leaves this folder without its file.
    const QString taskId = mDownloadManager->loadUnfinishedTaskIdByResIdAndName(
        rules.effectiveId, rules.targetName, rules.highRate, folderId, taskPath, folderPath);
    if (!taskId.isEmpty()) {
        // A task whose end is not stored yet, or whose start the task
        // database refuses, is not downloading: the user is told so.
        // A refused start leaves the earlier task as it was (paused, failed):
        // nothing else starts it, so the row is owed like a new one.
        bool held = false;
        const bool resumed = mDownloadManager->direcToDownload(taskId, &held);
        owed = !resumed && held && refusalMayPass();
        forGood = !resumed && !owed;
        result = resumed ? HandOffResumed : held ? HandOffHeld : HandOffRefused;
    } else {
        // The task database may take the row and still refuse its start:
        // the task then waits in its row and the user is told it did not start.
        bool held = false;
        const bool added = mDownloadManager->addDownloadTask(
            resObj.value(QLatin1String("filePath")).toString(), resObj.value(QLatin1String("lowFilePath")).toString(),
            resObj.value(QLatin1String("totalCount")).toInt(), folderPath, folderId, rules.effectiveId,
            rules.favouriteId, rules.targetName, taskPath, part, inpoint, outpoint, rules.highRate, isAssetLib, &held);
        if (!added)
            qWarning().noquote() << "toDownload: the download manager refused the task of" << rules.effectiveId;
        owed = !added && held && refusalMayPass();
        forGood = !added && !owed;
        result = held ? HandOffHeld : added ? HandOffAdded : HandOffRefused;
    }
    if (writesWait)
        *writesWait = owed;
    if (refusedForGood)
        *refusedForGood = forGood;
    // A refusal is not told as a download under way; the manager may have
    // named its cause already.
    if (fromUi)
        showToast(result == HandOffHeld      ? keptends::heldTaskNotStartedText()
                  : result == HandOffRefused ? QStringLiteral("资源未能加入下载")
                                             : QStringLiteral("资源下载中，请稍候"));
    return result;
}

bool QresModel::batchToDownload(QJsonArray resObjList, bool isAssetLib, QString path)
{
    qDebug().noquote() << "batchToDownload resObjList:" << compact(resObjList) << " isAssetLib:" << isAssetLib
                       << " path:" << path;
    if (resObjList.isEmpty()) {
        showToast(QStringLiteral("请选择资源发起下载"));
        return false;
    }
    const qint64 now = monotonicMs();
    if (resObjList.size() >= 11 && lastBatchDownloadTime != 0 && now - lastBatchDownloadTime <= (gBatchWindowForTests > 0 ? gBatchWindowForTests : kBatchWindowMs)) {
        lastBatchDownloadTime = now;
        showToast(QStringLiteral("您提交得太频繁了，过会吧!"));
        return false;
    }
    if (resObjList.size() >= 2)
        showToast(QStringLiteral("提交了多条下载任务"));
    bool held = false;
    for (const QJsonValue &entry : resObjList)
        held = toDownload(entry.toObject(), path, isAssetLib, QString(), false) == HandOffHeld || held;
    // Said once for the batch, like its other notices.
    if (held)
        showToast(keptends::heldTaskNotStartedText());
    lastBatchDownloadTime = now;
    return true;
}

void QresModel::clearDownloadTask()
{
    if (waitDownloadTimer.isActive())
        waitDownloadTimer.stop();
    launcher::hasClearDownTask = true;
    // Ends every expansion running now, not only the one whose page comes next.
    ++launcher::clearDownGeneration;
    qDebug() << "clearDownloadTask: pending folder entries dropped:" << waitDownloadList.size();
    waitDownloadList.clear();
    mPendingWaitTold = false;
    mRefusedEntries.clear();
}

void QresModel::appendPending(QJsonObject entry, bool isAssetLib, const QString &folderId, const QString &path)
{
    entry.insert(QStringLiteral("isAssetLib"), isAssetLib);
    entry.insert(QStringLiteral("submitFolderId"), folderId);
    entry.insert(QStringLiteral("downTargetPath"), path);
    waitDownloadList.append(entry);
}

void QresModel::tellPendingWaitForWrites()
{
    if (mPendingWaitTold)
        return;
    mPendingWaitTold = true;
    showToast(QStringLiteral("任务数据库暂时无法写入,文件夹中其余的资源将在恢复写入后自动加入下载"));
}

void QresModel::searchFolderResForDownRet(QJsonArray resList, bool isAssetLib, QString folderId, QString folderName,
                                          QString fullPathId, QString path, int totalCount)
{
    qDebug().noquote() << "searchFolderResForDownRet:" + QString::number(resList.size()) + QLatin1Char(':')
                              + (isAssetLib ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(':')
                              + folderId + QLatin1Char(':') + fullPathId;
    if (resList.isEmpty()) {
        showToast(QStringLiteral("空文件夹%1不能下载").arg(folderName));
        return;
    }
    bool queued = false;
    bool writesWait = false;
    int k = 0;
    for (const QJsonValue &value : resList) {
        QJsonObject entry = value.toObject();
        const QStringList ids = entry.value(QLatin1String("fullPathId")).toString().split(QLatin1Char('/'));
        const int level = ids.indexOf(fullPathId);
        const QStringList names = entry.value(QLatin1String("fullPathName")).toString().split(QLatin1Char('/'));
        if (level >= 1 && !names.isEmpty())
            entry.insert(QStringLiteral("folderPath"), relativeFolder(names, level));

        QString filePath, lowFilePath, hiFileName, lowFileName;
        int mainFiles = 0;
        const QJsonArray files = entry.value(QLatin1String("files")).toArray();
        for (const QJsonValue &f : files) {
            const QJsonObject file = f.toObject();
            const QString fileName = file.value(QLatin1String("fileName")).toString();
            const QString unc = file.value(QLatin1String("uncPath")).toString() + QLatin1Char('\\') + fileName;
            if (file.value(QLatin1String("fileType")).toInt() == 2) {
                lowFilePath = unc;
                lowFileName = fileName;
            }
            if (file.value(QLatin1String("isMain")).toInt() == 1 || file.value(QLatin1String("isMain")).toBool()) {
                filePath = unc;
                hiFileName = fileName;
                ++mainFiles;
            }
        }
        if (mainFiles > 1) {
            filePath.clear();
            entry.insert(QStringLiteral("bVA"), true);
        }
        entry.insert(QStringLiteral("filePath"), filePath);
        entry.insert(QStringLiteral("lowFilePath"), lowFilePath);
        entry.insert(QStringLiteral("hiFileName"), hiFileName);
        entry.insert(QStringLiteral("lowFileName"), lowFileName);
        entry.insert(QStringLiteral("totalCount"), totalCount);

        // An entry of the first ten whose row the database cannot take now
        // waits with the others, in the page's order, for a tick that finds
        // writes back; once the database refuses writes, the rest of the
        // ten are not tried one by one.
        bool waits = k >= 10;
        if (!waits) {
            bool refusedForGood = false;
            if (writesRefused())
                waits = true;
            else
                handOff(entry, path, isAssetLib, folderId, false, &waits, &refusedForGood);
            if (refusedForGood)
                noteRefusedEntry(entry, folderId, folderName);
            if (waits)
                writesWait = true;
            else
                mPendingWaitTold = false;
        }
        if (waits) {
            appendPending(entry, isAssetLib, folderId, path);
            queued = true;
        }
        ++k;
    }
    if (writesWait)
        tellPendingWaitForWrites();
    tellRefusedEntries(folderId);
    if (queued && !waitDownloadTimer.isActive())
        waitDownloadTimer.start(waitDownloadIntervalMs());
}

void QresModel::searchFolderResForDownFailSlot(QString folderId, QString folderName, bool isAssetLib)
{
    qWarning().noquote() << "searchFolderResForDownFail: the folder" << folderId << "of the"
                         << (isAssetLib ? "asset" : "production") << "library is downloaded incompletely";
    showToast(QStringLiteral("文件夹%1下载不完整").arg(folderName));
}

void QresModel::loopWaitDownloadTask()
{
    if (waitDownloadList.isEmpty()) {
        qDebug() << "loopWaitDownloadTask waitDownloadList isEmpty";
        waitDownloadTimer.stop();
        return;
    }
    const QJsonObject entry = waitDownloadList.takeFirst();
    const QString folderId = entry.value(QLatin1String("submitFolderId")).toString();
    bool writesWait = false;
    bool refusedForGood = false;
    handOff(entry, entry.value(QLatin1String("downTargetPath")).toString(),
            entry.value(QLatin1String("isAssetLib")).toBool(), folderId, false, &writesWait, &refusedForGood);
    if (refusedForGood)
        noteRefusedEntry(entry, folderId, QString());
    if (writesWait) {
        // Not stored: the entry keeps its place, and the next tick tries it
        // again, which is also how the list learns that writes are back.
        waitDownloadList.prepend(entry);
        tellPendingWaitForWrites();
        return;
    }
    mPendingWaitTold = false;
    tellRefusedEntries(folderId);
}

void QresModel::noteRefusedEntry(const QJsonObject &entry, const QString &folderId, const QString &folderName)
{
    qWarning().noquote() << "folder download" << folderId << ": the entry"
                         << entry.value(QLatin1String("id")).toString() << "is not added; its task was refused";
    RefusedEntries &refused = mRefusedEntries[folderId];
    if (refused.folderName.isEmpty()) {
        // An entry restored from a list kept at a logout has no page
        // around it: its folder path begins with the folder's own name.
        refused.folderName = !folderName.isEmpty()
                                 ? folderName
                                 : entry.value(QLatin1String("folderPath")).toString().section(QLatin1Char('/'), 1, 1);
    }
    ++refused.count;
    mIncompleteFolders.insert(folderId);
}

void QresModel::tellRefusedEntries(const QString &folderId)
{
    const auto it = mRefusedEntries.find(folderId);
    if (it == mRefusedEntries.end())
        return;
    for (const QJsonObject &pending : qAsConst(waitDownloadList)) {
        if (pending.value(QLatin1String("submitFolderId")).toString() == folderId)
            return;
    }
    showToast(QStringLiteral("文件夹%1中有%2个资源未能加入下载").arg(it->folderName).arg(it->count));
    mRefusedEntries.erase(it);
}
