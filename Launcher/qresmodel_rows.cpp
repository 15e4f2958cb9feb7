// Search dispatch, the rows and pages of the file lists, and the key frames
// and scores of the last picture or face search.

#include "qresmodel.h"

#include "baseslotsclass.h"
#include "download/downloadmanager.h"
#include "jsontext.h"
#include "launcherglobal.h"
#include "resrowrules.h"
#include "webNet/webnet.h"

#include <QDebug>
#include <QJsonDocument>
#include <QLoggingCategory>

namespace {

constexpr int kPageSize = 42;
// The wait before a page that still has unfinished rows is refreshed: ten seconds.
constexpr int kLoopRefreshMs = 10000;
constexpr int kFolderType = 7;

// The label is passed to LoadResInfo as the type filter, so these texts are request data and not
// just display. A type without a case falls back to the label for "all".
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
    // A "/" wins even when a "\" stands further right; the result is -1 when the path has neither.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? slash : path.lastIndexOf(QLatin1Char('\\'));
}

// The file name of a stored path; empty when the only separator is its
// first character.
QString fileNameOf(const QString &path)
{
    // "/a/clip.mov" gives "clip.mov". "/clip.mov" (separator at 0) and "clip.mov" (-1) both give
    // an empty name, as does a path ending in a separator.
    const int sep = lastSeparator(path);
    return sep >= 1 ? path.mid(sep + 1) : QString();
}

// The lower-case suffix of a stored path's file name; a dot in a folder name
// ("my.clips\README") is no suffix.
QString suffixOf(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // Unlike lastSeparator, this takes whichever separator stands furthest right: in
    // "a/b.c\README" the dot at 3 lies before the "\" at 5, so there is no suffix. "CLIP.MOV"
    // gives "mov".
    const int sep = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return dot >= 1 && dot > sep ? path.mid(dot + 1).toLower() : QString();
}

// Rows in one of these states make LoadResFinished start the refresh timer; other values count as
// settled.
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
    // For user "u1" the two share roots are "u1_share" and "u1_share2Me". They are listings of
    // their own and keep domain type 14 or 15.
    const QString myShareRoot = QStringLiteral("%1_share").arg(userId);
    const QString share2MeRoot = QStringLiteral("%1_share2Me").arg(userId);

    // Lives on the stack and is passed by address, so the pointer is valid only until this method
    // returns.
    SResFolderList folder;
    folder.id = resId.isEmpty() ? resParentFolderId : resId;
    folder.isAssetLib = isAssetLib;
    // Inside a shared folder the listing is that of a plain folder.
    const bool insideShare = (domainType == 14 || domainType == 15) && resParentFolderId != myShareRoot
                             && resParentFolderId != share2MeRoot;
    // The parent folder decides, not resId: type 14 under folder "F9" is sent as 2, type 14 under
    // "u1_share" stays 14.
    folder.domainType = insideShare ? 2 : domainType;

    // The rows of the page on screen go now; an answer of an earlier request
    // that is overtaken by this one is dropped by the server client.
    if (launcher::resList)
        deleteResRows(*launcher::resList);
    // Tested after the rows were deleted, so without a client the old page is gone and no new one
    // is requested.
    if (!launcher::webNet) {
        qWarning() << "onResSearch: no server client";
        return;
    }
    launcher::webNet->LoadResInfo(picSearchBase64, useKeywordsSearch, searchResourceIds, &folder, launcher::resList,
                                  resContent, typeLabel(resType), orderBy, nCurPage, kPageSize);
}

// Only composes the path; nothing is created or checked. The name is fixed, so each capture saved
// there takes the place of the previous one.
QString QresModel::getCaptureIconSavePath()
{
    qDebug().noquote() << "---QresModel getCaptureIconSavePath mTempDirPath:" << mTempDirPath;
    const QString path = mTempDirPath + QStringLiteral("/captureIcon.png");
    qDebug().noquote() << "---QresModel getCaptureIconSavePath:" << path;
    return path;
}

// --- result rows --------------------------------------------------------------------------

namespace {

// The members of a row are written in the order QJsonObject keeps them (by
// key), so the page is the text QJsonDocument would make of the same rows.
void appendKey(QString &out, QLatin1String key, bool first = false)
{
    if (!first)
        out += QLatin1Char(',');
    // The key is written without escaping, so it must be a plain literal with no quote or
    // backslash; values go through jsontext.
    out += QLatin1Char('"');
    out += key;
    out += QLatin1String("\":");
}

void appendMember(QString &out, QLatin1String key, const QString &value, bool first = false)
{
    appendKey(out, key, first);
    jsontext::appendString(out, value);
}

void appendIntMember(QString &out, QLatin1String key, int value)
{
    appendKey(out, key);
    jsontext::appendInt(out, value);
}

void appendDoubleMember(QString &out, QLatin1String key, double value)
{
    appendKey(out, key);
    jsontext::appendDouble(out, value);
}

// Takes "first" because the opening member of a row, "bVA", is a bool. The number helpers lack it
// and can only follow another member.
void appendBoolMember(QString &out, QLatin1String key, bool value, bool first = false)
{
    appendKey(out, key, first);
    jsontext::appendBool(out, value);
}

} // namespace

// Appends one JSON object to page, without the comma between rows, which LoadResFinished writes.
// As a side effect it may set mNeedLoopRefresh. The icon and rate switches are worked out once per
// page by the caller, so all rows follow the same choice.
void QresModel::appendResourceRow(QString &page, const RESOURCE_INFO &r, bool isQueryVectorTextSearch, bool isAssetLib,
                                  bool replaceImageIcons, bool replaceFaceIcons, bool preferHighRate)
{
    QString icon = r.iconUrl;
    if (replaceImageIcons) {
        // The maps are filled by rootId and looked up by the row's id. A row without an entry gets
        // an empty string and keeps its own icon.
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

    // For a vector text search the score is forced to 0 unless knndebug is on, even if the score
    // map knows the row. Otherwise a row without a score of its own takes the one from the last
    // picture search, or stays 0 if there is none.
    double score = r.score;
    if (launcher::knndebug == 0 && isQueryVectorTextSearch)
        score = 0;
    else if (score == 0 && !mKeyFrameScoreMap.isEmpty())
        score = mKeyFrameScoreMap.value(r.id);

    // The files: the low-rate proxy, and the main file (with several main
    // files only the picture-and-sound kinds 0 and 5 count as high-rate).
    // A later file of a kind replaces an earlier one.
    QString highPath;
    QString lowPath;
    QString streamMediaPath;
    // Tells "no proxy file" from "proxy file with an empty path": in the first case the key is
    // left out of the row, in the second it is written empty.
    bool hasStreamMediaPath = false;
    int fileType = 0;
    bool hasFileType = false;
    bool horizontally = false;
    const int files = r.files.size();
    for (const QJsonObject &file : r.files) {
        const int type = file.value(QLatin1String("fileType")).toInt();
        const QString uncPath = file.value(QLatin1String("uncPath")).toString();
        if (type == 2) {
            lowPath = uncPath;
            streamMediaPath = file.value(QLatin1String("streamMediaPath")).toString();
            hasStreamMediaPath = true;
        }
        // Not an "else": a single file of type 2 is both proxy and main file. Without bVA it then
        // fills lowPath and highPath alike; with bVA, highPath stays empty because 2 is neither 0
        // nor 5.
        if (files == 1 || file.value(QLatin1String("isMain")).toBool()) {
            // Strictly wider than high: a square picture, or one whose sizes are missing (0 > 0),
            // counts as not horizontal.
            horizontally = file.value(QLatin1String("width")).toInt() > file.value(QLatin1String("height")).toInt();
            fileType = type;
            hasFileType = true;
            if (!r.bVA || type == 0 || type == 5)
                highPath = uncPath;
        }
    }
    // Derived only after the loop, when the last matching file has settled both paths. The suffix
    // comes from the main file alone and is empty when only a proxy was found.
    const QString extName = suffixOf(highPath);
    const QString lowFileName = fileNameOf(lowPath);
    const QString hiFileName = fileNameOf(highPath);

    // 0 means not downloaded and 2 present on disk; without a download manager each row reports 0.
    int downStatus = 0;
    if (mDownloadManager) {
        ResRowFields fields;
        fields.id = r.id;
        fields.linkResId = r.linkResId;
        fields.name = r.name;
        fields.ccid = r.ccid;
        fields.extName = extName;
        fields.hiFileName = hiFileName;
        fields.lowFileName = lowFileName;
        fields.inpoint = r.inpoint;
        fields.outpoint = r.outpoint;
        fields.resLength = r.resLength;
        fields.fileStatus = r.fileStatus;
        fields.standardRate = r.standardRate;
        fields.standardScale = r.standardScale;
        fields.isFavoritesRes = r.isFavoritesRes;
        fields.bVA = r.bVA;
        // The rules turn the row into the name its download would have, which depends on the
        // library and the preferred rate. The existence test must use that name and not r.name.
        const ResRowRules rules = resRowRules(fields, isAssetLib, preferHighRate);
        // A folder is looked up by its effective id and name, anything else by its target file
        // name.
        const bool present = r.type == kFolderType ? mDownloadManager->downloadFileExists(rules.effectiveId, r.name)
                                                   : mDownloadManager->downloadFileExists(rules.targetName);
        downStatus = present ? 2 : 0;
    }

    page += QLatin1Char('{');
    // The members from here on must stay sorted by key, and only this one may pass true for
    // "first". A new member belongs at its sorted place; elsewhere the text would no longer match
    // what QJsonDocument writes.
    appendBoolMember(page, QLatin1String("bVA"), r.bVA, true);
    appendMember(page, QLatin1String("ccType"), r.ccType);
    appendMember(page, QLatin1String("ccid"), r.ccid);
    appendMember(page, QLatin1String("created"), r.created.isEmpty() ? r.addTime : r.created);
    appendMember(page, QLatin1String("creatorId"), r.creatorId);
    appendMember(page, QLatin1String("creatorName"), r.creatorName);
    appendMember(page, QLatin1String("domainId"), r.domainId);
    appendIntMember(page, QLatin1String("domainType"), r.domainType);
    appendIntMember(page, QLatin1String("downStatus"), downStatus);
    appendMember(page, QLatin1String("extName"), extName);
    appendMember(page, QLatin1String("filePath"), highPath);
    appendDoubleMember(page, QLatin1String("fileSize"), r.fileSize);
    appendIntMember(page, QLatin1String("fileStatus"), r.fileStatus);
    // Left out when no file qualified as main, since a written 0 would read as a real file type.
    if (hasFileType)
        appendIntMember(page, QLatin1String("fileType"), fileType);
    appendMember(page, QLatin1String("folderId"), r.folderId);
    appendMember(page, QLatin1String("fullPathId"), r.fullPathId);
    appendMember(page, QLatin1String("fullPathName"), r.fullPathName);
    appendBoolMember(page, QLatin1String("hasResourceLink"), r.hasResourceLink);
    appendMember(page, QLatin1String("hiFileName"), hiFileName);
    appendBoolMember(page, QLatin1String("horizontally"), horizontally);
    appendMember(page, QLatin1String("iconUrl"), icon);
    appendMember(page, QLatin1String("id"), r.id);
    appendDoubleMember(page, QLatin1String("inpoint"), r.inpoint);
    appendBoolMember(page, QLatin1String("isFavoritesRes"), r.isFavoritesRes);
    appendBoolMember(page, QLatin1String("isQueryVectorTextSearch"), isQueryVectorTextSearch);
    appendBoolMember(page, QLatin1String("itemChecked"), false);
    appendMember(page, QLatin1String("linkResId"), r.linkResId);
    appendMember(page, QLatin1String("lowFileName"), lowFileName);
    appendMember(page, QLatin1String("lowFilePath"), lowPath);
    appendMember(page, QLatin1String("name"), r.name);
    appendDoubleMember(page, QLatin1String("outpoint"), r.outpoint);
    appendIntMember(page, QLatin1String("realDomainType"), r.realDomainType);
    appendDoubleMember(page, QLatin1String("resLength"), r.resLength);
    appendMember(page, QLatin1String("rootId"), r.rootId);
    appendDoubleMember(page, QLatin1String("score"), score);
    appendMember(page, QLatin1String("scoreIconUrl"), r.scoreIconUrl);
    appendMember(page, QLatin1String("source"), r.source);
    appendIntMember(page, QLatin1String("standardRate"), r.standardRate);
    appendIntMember(page, QLatin1String("standardScale"), r.standardScale);
    appendIntMember(page, QLatin1String("status"), r.status);
    if (hasStreamMediaPath)
        appendMember(page, QLatin1String("streamMediaPath"), streamMediaPath);
    appendIntMember(page, QLatin1String("type"), r.type);
    page += QLatin1Char('}');

    // Only ever sets the flag, so one unfinished row is enough for the whole page. Domain types
    // above 3 do not trigger a refresh, whatever their status.
    if (r.domainType <= 3 && extractionUnderWay(r.status))
        mNeedLoopRefresh = true;
}

// Turns the result rows into one JSON text, hands it to the session object and, if a row was
// unfinished, schedules a refresh. A null aryResInfo still produces a complete page with an empty
// resourceList, so the list on screen is emptied and not left stale.
void QresModel::LoadResFinished(bool isQueryVectorTextSearch, bool isPicSearch, bool isAssetLib,
                                SResInfoAry *aryResInfo, int nPage, int nPageCount, int nTotalCount)
{
    // Has to be cleared before the rows are written, because appendResourceRow only sets it;
    // otherwise one unfinished page would keep the refresh going for good.
    mNeedLoopRefresh = false;
    // Picture-search frames take precedence: face frames are used only while the image map is
    // empty.
    const bool replaceImageIcons = !mImageKeyFrameIconMap.isEmpty();
    const bool replaceFaceIcons = !replaceImageIcons && !mFaceKeyFrameIconMap.isEmpty();
    const bool preferHighRate = launcher::preferencesSnapshot().dragUseHightCodeFile;

    // The page is written as text in one pass, the members of each object by
    // key as QJsonDocument's compact text has them. One text serves the log
    // and the list (whose parser takes any layout).
    QString text;
    const int rowCount = aryResInfo ? aryResInfo->size() : 0;
    // Room for 128 + 42 * 1536 = 64640 characters with a full page, which avoids repeated copying
    // while the text grows. It is no limit; longer rows still fit.
    text.reserve(128 + rowCount * 1536);
    // append() returns text itself, so the brace is written before the key.
    appendKey(text.append(QLatin1Char('{')), QLatin1String("currentPage"), true);
    jsontext::appendInt(text, nPage);
    appendKey(text, QLatin1String("resourceList"));
    text += QLatin1Char('[');
    // The row index cannot serve here: null entries are skipped, so the first row written may have
    // an index above 0, and a comma before it would break the JSON.
    bool firstRow = true;
    for (int i = 0; i < rowCount; ++i) {
        const RESOURCE_INFO *r = aryResInfo->at(i);
        if (!r)
            continue;
        if (!firstRow)
            text += QLatin1Char(',');
        firstRow = false;
        appendResourceRow(text, *r, isQueryVectorTextSearch, isAssetLib, replaceImageIcons, replaceFaceIcons,
                          preferHighRate);
    }
    text += QLatin1Char(']');
    appendIntMember(text, QLatin1String("totalCount"), nTotalCount);
    appendIntMember(text, QLatin1String("totalPage"), nPageCount);
    text += QLatin1Char('}');
    // The log line, as long as the page, is made only when debug messages go
    // anywhere.
    if (QLoggingCategory::defaultCategory()->isDebugEnabled())
        qDebug().noquote() << "LoadResFinished refreshResourceFileList:" << text;
    if (mBaseSlotsClass)
        mBaseSlotsClass->refreshResourceFileList(isPicSearch, text, isAssetLib);
    else
        qWarning() << "LoadResFinished: no session object; the page is not shown";
    // Started only after the page was handed over.
    if (mNeedLoopRefresh)
        mRefreshTimer.start(kLoopRefreshMs);
}

// --- key frames ------------------------------------------------------------------------------

void QresModel::faceResourceKeyFrameSlot(QJsonArray resList, QJsonObject faceSearchDataJson)
{
    qDebug().noquote() << "faceResourceKeyFrameSlot resList:" << QJsonDocument(resList).toJson(QJsonDocument::Compact);
    qDebug().noquote() << "faceResourceKeyFrameSlot faceSearchDataJson:"
                       << QJsonDocument(faceSearchDataJson).toJson(QJsonDocument::Compact);
    // The image map must go too: LoadResFinished ignores face frames as long as it holds anything.
    mFaceKeyFrameIconMap.clear();
    mImageKeyFrameIconMap.clear();
    for (const QJsonValue &v : resList) {
        const QJsonObject o = v.toObject();
        const QString icon = o.value(QLatin1String("iconUrl")).toString();
        // A result without an icon gets no entry, so its row keeps its own picture. When a rootId
        // occurs more than once, the last icon stays.
        if (!icon.isEmpty())
            mFaceKeyFrameIconMap.insert(o.value(QLatin1String("rootId")).toString(), icon);
    }
    // Notified only once the map is complete, so a listing started by this call finds the new
    // frames.
    if (mBaseSlotsClass)
        mBaseSlotsClass->imageSearchResourceNotify(faceSearchDataJson.value(QLatin1String("resIdList")).toString(),
                                                   faceSearchDataJson.value(QLatin1String("isAssetLib")).toBool());
}

void QresModel::imageResourceKeyFrameSlot(QJsonArray resList, QJsonObject imageSearchDataJson)
{
    qDebug().noquote() << "imageResourceKeyFrameSlot resList:" << QJsonDocument(resList).toJson(QJsonDocument::Compact);
    qDebug().noquote() << "imageResourceKeyFrameSlot imageSearchDataJson:"
                       << QJsonDocument(imageSearchDataJson).toJson(QJsonDocument::Compact);
    // Frames and scores of the previous search go together, so none of them can show up on a row
    // of the new one.
    clearSearchKeyFrameIconUrl();
    for (const QJsonValue &v : resList) {
        const QJsonObject o = v.toObject();
        const QString icon = o.value(QLatin1String("iconUrl")).toString();
        if (!icon.isEmpty())
            mImageKeyFrameIconMap.insert(o.value(QLatin1String("rootId")).toString(), icon);
    }
    // Keyed by resource id, each entry an object with a "score" member. Only ids that also stand
    // in resIdList are looked up.
    const QJsonObject scores = imageSearchDataJson.value(QLatin1String("imgSearchRetObj")).toObject();
    const QString resIdList = imageSearchDataJson.value(QLatin1String("resIdList")).toString();
    const QStringList ids = resIdList.split(QLatin1Char(','));
    for (const QString &id : ids) {
        // Only percent texts are taken. A plain number turns into text without "%" and is skipped,
        // as is a missing entry, which gives an empty text.
        QString text = scores.value(id).toObject().value(QLatin1String("score")).toVariant().toString();
        if (!text.contains(QLatin1Char('%')))
            continue;
        text.remove(QLatin1Char('%'));
        // "87.5 %" loses its sign and the space and is stored as 0.875. Text that is no number is
        // stored as 0, which a row shows just like a missing score.
        mKeyFrameScoreMap.insert(id, text.trimmed().toDouble() / 100.0);
    }
    if (mBaseSlotsClass)
        mBaseSlotsClass->imageSearchResourceNotify(resIdList,
                                                   imageSearchDataJson.value(QLatin1String("isAssetLib")).toBool());
}

// After this, rows are shown with their own icons and scores until another picture or face search
// fills the maps.
void QresModel::clearSearchKeyFrameIconUrl()
{
    mImageKeyFrameIconMap.clear();
    mFaceKeyFrameIconMap.clear();
    mKeyFrameScoreMap.clear();
}
