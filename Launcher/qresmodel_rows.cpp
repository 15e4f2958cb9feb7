// Search dispatch, the rows and pages of the file lists, and the key frames
// and scores of the last picture or face search.

#include "qresmodel.h"

#include "baseslotsclass.h"
#include "download/downloadmanager.h"
#include "launcherglobal.h"
#include "resrowrules.h"
#include "webNet/webnet.h"

#include <QDebug>
#include <QJsonDocument>
#include <QLoggingCategory>

namespace {

constexpr int kPageSize = 42;
constexpr int kLoopRefreshMs = 10000;
constexpr int kFolderType = 7;

QString typeLabel(int resType)
{
    switch (resType) {
    case 0:
        return QStringLiteral("视音频");
    case 1:
        return QStringLiteral("音频");
    case 3:
        return QStringLiteral("图片");
    case 4:
        return QStringLiteral("文档");
    case 7:
        return QStringLiteral("文件夹");
    case 17:
        return QStringLiteral("图书");
    case 100:
        return QStringLiteral("其他");
    default:
        return QStringLiteral("全部");
    }
}

// The position of the last path separator: "/", or "\" when there is no "/".
int lastSeparator(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? slash : path.lastIndexOf(QLatin1Char('\\'));
}

// The file name of a stored path; empty when the only separator is its
// first character.
QString fileNameOf(const QString &path)
{
    const int sep = lastSeparator(path);
    return sep >= 1 ? path.mid(sep + 1) : QString();
}

// The lower-case suffix of a stored path's file name; a dot in a folder name
// ("my.clips\README") is no suffix.
QString suffixOf(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const int sep = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return dot >= 1 && dot > sep ? path.mid(dot + 1).toLower() : QString();
}

bool extractionUnderWay(int status)
{
    return status == 0 || status == 2 || status == 4 || status == 6;
}

} // namespace

// --- search dispatch -------------------------------------------------------------------

void QresModel::onResSearch(int domainType, QString picSearchBase64, bool useKeywordsSearch,
                            QString searchResourceIds, QString resId, QString resParentFolderId, int resType,
                            QString resContent, QString orderBy, int nCurPage, bool isAssetLib)
{
    qDebug().noquote() << "onResSearch domainType:" << domainType
                       << " useKeywordsSearch:" << (useKeywordsSearch ? "true" : "false")
                       << " searchResourceIds:" << searchResourceIds << " resId:" << resId
                       << " resParentFolderId:" << resParentFolderId << " resType:" << resType << " resContent"
                       << resContent << " orderBy:" << orderBy << " nCurPage:" << nCurPage;
    const QString userId = launcher::loginSnapshot().userId;
    const QString myShareRoot = QStringLiteral("%1_share").arg(userId);
    const QString share2MeRoot = QStringLiteral("%1_share2Me").arg(userId);

    SResFolderList folder;
    folder.id = resId.isEmpty() ? resParentFolderId : resId;
    folder.isAssetLib = isAssetLib;
    // Inside a shared folder the listing is that of a plain folder.
    const bool insideShare = (domainType == 14 || domainType == 15) && resParentFolderId != myShareRoot
                             && resParentFolderId != share2MeRoot;
    folder.domainType = insideShare ? 2 : domainType;

    // The rows of the page on screen go now; an answer of an earlier request
    // that is overtaken by this one is dropped by the server client.
    if (launcher::resList)
        deleteResRows(*launcher::resList);
    if (!launcher::webNet) {
        qWarning() << "onResSearch: no server client";
        return;
    }
    launcher::webNet->LoadResInfo(picSearchBase64, useKeywordsSearch, searchResourceIds, &folder, launcher::resList,
                                  resContent, typeLabel(resType), orderBy, nCurPage, kPageSize);
}

QString QresModel::getCaptureIconSavePath()
{
    qDebug().noquote() << "---QresModel getCaptureIconSavePath mTempDirPath:" << mTempDirPath;
    const QString path = mTempDirPath + QStringLiteral("/captureIcon.png");
    qDebug().noquote() << "---QresModel getCaptureIconSavePath:" << path;
    return path;
}

// --- result rows --------------------------------------------------------------------------

namespace {

// Every key a row always has, each with a value of its type: a row starts as
// a copy of it, so that filling it replaces values in place instead of
// inserting some forty keys one by one.
const QJsonObject &rowTemplate()
{
    static const QJsonObject row = [] {
        QJsonObject o;
        for (const char *key : {"rootId", "id", "linkResId", "created", "name", "fullPathId", "fullPathName", "ccid",
                                "ccType", "creatorId", "creatorName", "source", "iconUrl", "scoreIconUrl", "folderId",
                                "domainId", "extName", "lowFileName", "hiFileName", "lowFilePath", "filePath"})
            o.insert(QLatin1String(key), QString());
        for (const char *key : {"realDomainType", "domainType", "status", "fileStatus", "standardRate",
                                "standardScale", "type", "downStatus"})
            o.insert(QLatin1String(key), 0);
        for (const char *key : {"score", "inpoint", "outpoint", "resLength", "fileSize"})
            o.insert(QLatin1String(key), 0.0);
        for (const char *key : {"hasResourceLink", "itemChecked", "isQueryVectorTextSearch", "isFavoritesRes",
                                "horizontally", "bVA"})
            o.insert(QLatin1String(key), false);
        return o;
    }();
    return row;
}

} // namespace

QJsonObject QresModel::resourceRow(const RESOURCE_INFO &r, bool isQueryVectorTextSearch, bool isAssetLib,
                                   bool replaceImageIcons, bool replaceFaceIcons, bool preferHighRate)
{
    // itemChecked stays false, the template's value.
    QJsonObject row = rowTemplate();
    row.insert(QLatin1String("rootId"), r.rootId);
    row.insert(QLatin1String("id"), r.id);
    row.insert(QLatin1String("realDomainType"), r.realDomainType);
    row.insert(QLatin1String("domainType"), r.domainType);
    row.insert(QLatin1String("hasResourceLink"), r.hasResourceLink);
    row.insert(QLatin1String("linkResId"), r.linkResId);
    row.insert(QLatin1String("created"), r.created.isEmpty() ? r.addTime : r.created);
    row.insert(QLatin1String("name"), r.name);
    row.insert(QLatin1String("fullPathId"), r.fullPathId);
    row.insert(QLatin1String("fullPathName"), r.fullPathName);
    row.insert(QLatin1String("ccid"), r.ccid);
    row.insert(QLatin1String("ccType"), r.ccType);
    row.insert(QLatin1String("creatorId"), r.creatorId);
    row.insert(QLatin1String("creatorName"), r.creatorName);
    row.insert(QLatin1String("source"), r.source);

    QString icon = r.iconUrl;
    if (replaceImageIcons) {
        const QString keyFrame = mImageKeyFrameIconMap.value(r.id);
        if (!keyFrame.isEmpty()) {
            qDebug().noquote() << "LoadResFinished willReplaceImgIcon id:" << r.id << " iconUrl:" << keyFrame;
            icon = keyFrame;
        }
    } else if (replaceFaceIcons) {
        const QString keyFrame = mFaceKeyFrameIconMap.value(r.id);
        if (!keyFrame.isEmpty()) {
            qDebug().noquote() << "LoadResFinished willReplaceFaceIcon id:" << r.id << " iconUrl:" << keyFrame;
            icon = keyFrame;
        }
    }
    row.insert(QLatin1String("iconUrl"), icon);
    row.insert(QLatin1String("scoreIconUrl"), r.scoreIconUrl);
    row.insert(QLatin1String("isQueryVectorTextSearch"), isQueryVectorTextSearch);

    double score = r.score;
    if (launcher::knndebug == 0 && isQueryVectorTextSearch)
        score = 0;
    else if (score == 0 && !mKeyFrameScoreMap.isEmpty())
        score = mKeyFrameScoreMap.value(r.id);
    row.insert(QLatin1String("score"), score);

    row.insert(QLatin1String("status"), r.status);
    row.insert(QLatin1String("fileStatus"), r.fileStatus);
    row.insert(QLatin1String("standardRate"), r.standardRate);
    row.insert(QLatin1String("standardScale"), r.standardScale);
    row.insert(QLatin1String("inpoint"), r.inpoint);
    row.insert(QLatin1String("outpoint"), r.outpoint);
    row.insert(QLatin1String("resLength"), r.resLength);
    row.insert(QLatin1String("isFavoritesRes"), r.isFavoritesRes);
    row.insert(QLatin1String("fileSize"), r.fileSize);
    row.insert(QLatin1String("type"), r.type);
    row.insert(QLatin1String("folderId"), r.folderId);
    row.insert(QLatin1String("domainId"), r.domainId);

    // The files: the low-rate proxy, and the main file (with several main
    // files only the picture-and-sound kinds 0 and 5 count as high-rate).
    QString highPath;
    QString lowPath;
    bool horizontally = false;
    const int files = r.files.size();
    for (const QJsonObject &file : r.files) {
        const int fileType = file.value(QLatin1String("fileType")).toInt();
        const QString uncPath = file.value(QLatin1String("uncPath")).toString();
        if (fileType == 2) {
            lowPath = uncPath;
            row.insert(QLatin1String("streamMediaPath"), file.value(QLatin1String("streamMediaPath")).toString());
        }
        if (files == 1 || file.value(QLatin1String("isMain")).toBool()) {
            horizontally = file.value(QLatin1String("width")).toInt() > file.value(QLatin1String("height")).toInt();
            row.insert(QLatin1String("fileType"), fileType);
            if (!r.bVA || fileType == 0 || fileType == 5)
                highPath = uncPath;
        }
    }
    row.insert(QLatin1String("horizontally"), horizontally);
    row.insert(QLatin1String("extName"), suffixOf(highPath));
    row.insert(QLatin1String("lowFileName"), fileNameOf(lowPath));
    row.insert(QLatin1String("hiFileName"), fileNameOf(highPath));
    row.insert(QLatin1String("bVA"), r.bVA);
    row.insert(QLatin1String("lowFilePath"), lowPath);
    row.insert(QLatin1String("filePath"), highPath);

    int downStatus = 0;
    if (mDownloadManager) {
        const ResRowRules rules = resRowRules(row, isAssetLib, preferHighRate);
        const bool present = r.type == kFolderType ? mDownloadManager->downloadFileExists(rules.effectiveId, r.name)
                                                   : mDownloadManager->downloadFileExists(rules.targetName);
        downStatus = present ? 2 : 0;
    }
    row.insert(QLatin1String("downStatus"), downStatus);

    if (r.domainType <= 3 && extractionUnderWay(r.status))
        mNeedLoopRefresh = true;
    return row;
}

void QresModel::LoadResFinished(bool isQueryVectorTextSearch, bool isPicSearch, bool isAssetLib,
                                SResInfoAry *aryResInfo, int nPage, int nPageCount, int nTotalCount)
{
    mNeedLoopRefresh = false;
    const bool replaceImageIcons = !mImageKeyFrameIconMap.isEmpty();
    const bool replaceFaceIcons = !replaceImageIcons && !mFaceKeyFrameIconMap.isEmpty();
    const bool preferHighRate = launcher::preferencesSnapshot().dragUseHightCodeFile;

    QJsonArray rows;
    if (aryResInfo) {
        for (const RESOURCE_INFO *r : qAsConst(*aryResInfo)) {
            if (r)
                rows.append(resourceRow(*r, isQueryVectorTextSearch, isAssetLib, replaceImageIcons, replaceFaceIcons,
                                        preferHighRate));
        }
    }
    QJsonObject page;
    page.insert(QStringLiteral("currentPage"), nPage);
    page.insert(QStringLiteral("totalPage"), nPageCount);
    page.insert(QStringLiteral("totalCount"), nTotalCount);
    page.insert(QStringLiteral("resourceList"), rows);
    // One text serves the log and the list (whose parser takes any layout);
    // the log line, as long as the page, is made only when debug messages go
    // anywhere.
    const QString text = QString::fromUtf8(QJsonDocument(page).toJson(QJsonDocument::Compact));
    if (QLoggingCategory::defaultCategory()->isDebugEnabled())
        qDebug().noquote() << "LoadResFinished refreshResourceFileList:" << text;
    if (mBaseSlotsClass)
        mBaseSlotsClass->refreshResourceFileList(isPicSearch, text, isAssetLib);
    else
        qWarning() << "LoadResFinished: no session object; the page is not shown";
    if (mNeedLoopRefresh)
        mRefreshTimer.start(kLoopRefreshMs);
}

// --- key frames ------------------------------------------------------------------------------

void QresModel::faceResourceKeyFrameSlot(QJsonArray resList, QJsonObject faceSearchDataJson)
{
    qDebug().noquote() << "faceResourceKeyFrameSlot resList:" << QJsonDocument(resList).toJson(QJsonDocument::Compact);
    qDebug().noquote() << "faceResourceKeyFrameSlot faceSearchDataJson:"
                       << QJsonDocument(faceSearchDataJson).toJson(QJsonDocument::Compact);
    mFaceKeyFrameIconMap.clear();
    mImageKeyFrameIconMap.clear();
    for (const QJsonValue &v : resList) {
        const QJsonObject o = v.toObject();
        const QString icon = o.value(QLatin1String("iconUrl")).toString();
        if (!icon.isEmpty())
            mFaceKeyFrameIconMap.insert(o.value(QLatin1String("rootId")).toString(), icon);
    }
    if (mBaseSlotsClass)
        mBaseSlotsClass->imageSearchResourceNotify(faceSearchDataJson.value(QLatin1String("resIdList")).toString(),
                                                   faceSearchDataJson.value(QLatin1String("isAssetLib")).toBool());
}

void QresModel::imageResourceKeyFrameSlot(QJsonArray resList, QJsonObject imageSearchDataJson)
{
    qDebug().noquote() << "imageResourceKeyFrameSlot resList:" << QJsonDocument(resList).toJson(QJsonDocument::Compact);
    qDebug().noquote() << "imageResourceKeyFrameSlot imageSearchDataJson:"
                       << QJsonDocument(imageSearchDataJson).toJson(QJsonDocument::Compact);
    clearSearchKeyFrameIconUrl();
    for (const QJsonValue &v : resList) {
        const QJsonObject o = v.toObject();
        const QString icon = o.value(QLatin1String("iconUrl")).toString();
        if (!icon.isEmpty())
            mImageKeyFrameIconMap.insert(o.value(QLatin1String("rootId")).toString(), icon);
    }
    const QJsonObject scores = imageSearchDataJson.value(QLatin1String("imgSearchRetObj")).toObject();
    const QString resIdList = imageSearchDataJson.value(QLatin1String("resIdList")).toString();
    const QStringList ids = resIdList.split(QLatin1Char(','));
    for (const QString &id : ids) {
        QString text = scores.value(id).toObject().value(QLatin1String("score")).toVariant().toString();
        if (!text.contains(QLatin1Char('%')))
            continue;
        text.remove(QLatin1Char('%'));
        mKeyFrameScoreMap.insert(id, text.trimmed().toDouble() / 100.0);
    }
    if (mBaseSlotsClass)
        mBaseSlotsClass->imageSearchResourceNotify(resIdList,
                                                   imageSearchDataJson.value(QLatin1String("isAssetLib")).toBool());
}

void QresModel::clearSearchKeyFrameIconUrl()
{
    mImageKeyFrameIconMap.clear();
    mFaceKeyFrameIconMap.clear();
    mKeyFrameScoreMap.clear();
}
