// The request chains of WebNet: the expansion of a folder into its resources
// for a download, page by page, and the picture and face searches, which
// find the resources where a picture or a face is seen and then fetch the key
// frame of each. A chain keeps no state in WebNet: what the next step needs
// travels in the request context (a JSON object).
//
// Every chain ends in exactly one outcome, also when a step times out, fails,
// is dropped by the dispatcher or answers something that is not an object:
//  - folder expansion: a searchFolderResForDownRet per page, and
//    searchFolderResForDownFailSig when it ends before its last page;
//  - picture and face search: imageSearchFailSig("", isAssetLib) while no hit
//    is known, else the key-frame signal with the hit ids (and an empty list
//    when no key frame could be fetched).
// A folder expansion stopped by a clear of the download tasks, and a search
// overtaken by a newer search of its library, end without a signal.

#include "webnet.h"
#include "memberorder.h"
#include "searchbody.h"
#include "webnetcompletion_p.h"
#include "webnethelpers_p.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <climits>

namespace {

using webnetcompletion::complete;
namespace wc = webnetcompletion;
using namespace webnethelpers;

// Time limits in milliseconds: each page of a folder expansion is posted with 90 seconds, each
// step of a search with 60. They apply to one request, so an expansion of three pages gets a new
// 90 seconds for every page.
constexpr int kFolderPageMs = 90000;
constexpr int kChainStepMs = 60000;
// The size of every page after the first, and of the paging test.
constexpr int kFolderPageSize = 1000;

// Context members of our own, beside those the steps hand on.
const QLatin1String kChainMember("searchChain");
// Holds the value of launcher::clearDownGeneration at the moment a page is requested. clearedSince
// compares it with the current value when the reply or the failure arrives. It is kept as a double
// because JSON numbers are doubles, which hold whole numbers exactly up to 2^53.
const QLatin1String kGenerationMember("clearGeneration");

// Put together anew on every call, so a change of launcher::hostAddres reaches the next request
// without a restart. The folder pages and the key-frame steps of both searches post to this same
// address.
QString searchUrl()
{
    return launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/search");
}

// A context without the member, such as the empty one used when a request has no user data, reads
// as false.
bool libraryOf(const QJsonObject &ctx)
{
    return ctx.value(QLatin1String("isAssetLib")).toBool();
}

// Gate for both reply entry points. An action added to a chain must be listed here and also get
// its own case in chainRequestFailed and handleChainReply. If it is listed only here, the default
// of the former returns false, and that of the latter swallows the reply without a signal.
bool isChainAction(HttpAction httpAction)
{
    switch (httpAction) {
    case SEARCH_FOLDER_RES_FOR_DOWN:
    case IMAGE_SEARCH_RESOURCE:
    case IMAGE_SEARCH_KEY_FRAME:
    case FACE_SEARCH_RESOURCE:
    case FACE_FIRST_POINT:
    case FACE_SEARCH_KEY_FRAME:
        return true;
    default:
        return false;
    }
}

// The last step of both searches: the shot and frame entries of every hit
// group, all in one request. False (nothing sent) when no hit had a usable
// moment.
bool postKeyFrameSearch(WebNet *owner, HttpAction httpAction, const QJsonArray &groups, int limit,
                        const QJsonObject &ctx)
{
    // The caller has to end the chain itself when this returns false, because no request is under
    // way whose reply could do it.
    if (groups.isEmpty()) {
        qWarning() << "imageSearchKeyFrame conditionGroupsList isEmpty";
        return false;
    }
    // The action decides the callback as well as the log text; anything other than
    // IMAGE_SEARCH_KEY_FRAME is treated as the face search.
    const bool picture = httpAction == IMAGE_SEARCH_KEY_FRAME;
    const QString body = searchbody::serialise(
        searchbody::keyFrameBody(groups, limit, webnethelpers::tenantId(), webnethelpers::userId()));
    qDebug().noquote() << (picture ? "imageSearchKeyFrame param:" : "faceSearchKeyFrame param:") << body;
    // The context is a fresh heap copy for this one request. The reply handlers get it back as
    // userData, only read it and do not delete it.
    NetworkHelper::postJson(httpAction, searchUrl(), body,
                            picture ? &complete<wc::imageSearchKeyFrame> : &complete<wc::faceSearchKeyFrame>,
                            new QVariant(ctx), owner, kChainStepMs);
    return true;
}

const char *flagText(bool assetLib)
{
    return assetLib ? "true" : "false";
}

} // namespace

// --- folder expansion for a download --------------------------------------------

void WebNet::createSearchFolderResRequest(QString folderId, QString &strRequest, int page, int pageSize)
{
    // The two conditions work together: the first selects by the folder id on FULLPATH, the second
    // drops rows of type 7. The standard exclusions are then appended to the same array, so they
    // have to come before the array is inserted into the body, which takes a copy.
    QJsonArray conditions{searchbody::condition(QStringLiteral("FULLPATH"), folderId),
                          // Folders themselves are not downloaded.
                          searchbody::condition(QStringLiteral("type"), QStringLiteral("7"),
                                                searchbody::Operator::Text, searchbody::NotEqual)};
    searchbody::appendStandardExclusions(conditions, searchbody::Operator::Text);
    QJsonObject body;
    body.insert(QStringLiteral("conditions"), conditions);
    body.insert(QStringLiteral("getSubResource"), false);
    body.insert(QStringLiteral("limit"), pageSize);
    body.insert(QStringLiteral("needAllBasicInfo"), true);
    body.insert(QStringLiteral("needFileInfo"), true);
    body.insert(QStringLiteral("needFileStreamMediaInfo"), false);
    body.insert(QStringLiteral("onlySearchPublishObject"), false);
    body.insert(QStringLiteral("orderBy"), QStringLiteral("created desc"));
    body.insert(QStringLiteral("searchAclType"), QStringLiteral("download"));
    // The service counts in rows, the chain in pages: page 2 with 1000 rows starts at row 2000.
    // The page is widened to 64 bits before the multiplication, since page 3000000 with 1000 rows
    // gives 3000000000, which does not fit an int.
    body.insert(QStringLiteral("start"), double(qint64(page) * pageSize));
    body.insert(QStringLiteral("tenantId"), webnethelpers::tenantId());
    body.insert(QStringLiteral("userId"), webnethelpers::userId());
    qDebug().noquote() << "doSearchFolderResForDown req:" << compact(body);
    strRequest = searchbody::serialise(body);
}

void WebNet::doSearchFolderResForDown(bool isAssetLib, QString folderId, QString folderName, QString fullPathId,
                                      QString path, int page, int pageSize)
{
    // Sends one page and returns; handleChainReply calls this again for the page after it. The
    // page size is not put in the context, so the following pages use kFolderPageSize.
    QString body;
    createSearchFolderResRequest(folderId, body, page, pageSize);
    QJsonObject ctx;
    ctx.insert(QStringLiteral("isAssetLib"), isAssetLib);
    ctx.insert(QStringLiteral("folderId"), folderId);
    ctx.insert(QStringLiteral("folderName"), folderName);
    ctx.insert(QStringLiteral("fullPathId"), fullPathId);
    ctx.insert(QStringLiteral("path"), path);
    // The page number, not the row offset that the request body carries under the same name. The
    // reply handler adds one to it to get the next page.
    ctx.insert(QStringLiteral("start"), page);
    // Stamped anew for each page. This does not hide a clear, because handleChainReply requests a
    // further page only after it has found the generation of the current one unchanged.
    ctx.insert(kGenerationMember, double(launcher::clearDownGeneration));
    NetworkHelper::postJson(SEARCH_FOLDER_RES_FOR_DOWN, searchUrl(), body, &complete<wc::searchFolderResForDown>,
                            new QVariant(ctx), this, kFolderPageMs);
}

namespace {

// The download tasks were cleared since this expansion started.
bool clearedSince(const QJsonObject &ctx)
{
    // Tests for inequality, not for a greater value: a page sent at generation 4 counts as cleared
    // once the counter reads 5. A context without the member reads as generation 0.
    return ctx.value(kGenerationMember).toDouble() != double(launcher::clearDownGeneration);
}

} // namespace

// Reached from chainRequestFailed when a page brought no usable answer, and from handleChainReply
// when the answer was not an object. No further page is requested afterwards, so the signal is the
// last one of this expansion. Pages handed on earlier are not taken back.
void WebNet::folderExpansionFailed(const QJsonObject &ctx, const char *why)
{
    const QString folderId = ctx.value(QLatin1String("folderId")).toString();
    // Must be tested before the signal: the tasks this expansion was filling are gone, so its
    // failure is logged but not reported to listeners.
    if (clearedSince(ctx)) {
        qDebug() << "doSearchFolderResForDown: a cleared expansion of" << folderId << "ended:" << why;
        return;
    }
    qWarning() << "doSearchFolderResForDown: the expansion of" << folderId << "ended at page"
               << ctx.value(QLatin1String("start")).toInt() << "before its last page:" << why;
    emit searchFolderResForDownFailSig(folderId, ctx.value(QLatin1String("folderName")).toString(), libraryOf(ctx));
}

// --- picture and face searches ------------------------------------------------------

quint64 WebNet::nextSearchChain(bool isAssetLib)
{
    // Index 1 counts the searches of the asset library, index 0 those of the other one, so a
    // search in one never overtakes a search in the other. Picture and face searches of the same
    // library share a counter, so each overtakes the other. The increment comes first, which makes
    // the returned serial equal to newestChain until the next search starts.
    return ++searchChainSerial[isAssetLib ? 1 : 0];
}

// Only reads the counter, so asking for the newest serial overtakes nothing.
quint64 WebNet::newestChain(bool isAssetLib) const
{
    return searchChainSerial[isAssetLib ? 1 : 0];
}

bool WebNet::isNewestChain(const QJsonObject &ctx) const
{
    // If a search carries serial 5 and a second one in the same library raises the counter to 6,
    // every later reply of the first compares 5 with 6 and is dropped. Both sides are converted to
    // double so that they compare in the form the JSON context stores. A context without a serial
    // reads as 0.
    return ctx.value(kChainMember).toDouble() == double(newestChain(libraryOf(ctx)));
}

void WebNet::startSearchChain(HttpAction httpAction, const QString &path, const char *logLine,
                              const QString &imageData, bool isAssetLib)
{
    // Common first step of both searches. They differ in action, path, log text and callback,
    // while the body and the context have the same form.
    QJsonObject body;
    body.insert(QStringLiteral("tenantId"), webnethelpers::tenantId());
    body.insert(QStringLiteral("userId"), webnethelpers::userId());
    body.insert(QStringLiteral("imageData"), imageData);
    const QString text = searchbody::serialise(body);
    // The picture is a user's photo: logged as its length.
    qDebug().noquote() << logLine << NetworkHelper::redactPictureData(text);
    QJsonObject ctx;
    ctx.insert(QStringLiteral("isAssetLib"), isAssetLib);
    // Taking the serial is what overtakes the earlier searches of this library. It happens before
    // the request goes out, so a reply of an older search that arrives from here on already finds
    // itself out of date.
    ctx.insert(kChainMember, double(nextSearchChain(isAssetLib)));
    // Any action other than IMAGE_SEARCH_RESOURCE gets the face callback, so a third kind of
    // search would need its own branch here.
    const HttpCallback callback = httpAction == IMAGE_SEARCH_RESOURCE ? &complete<wc::imageSearchResource>
                                                                      : &complete<wc::faceSearchResource>;
    NetworkHelper::postJson(httpAction, launcher::hostAddres + path, text, callback, new QVariant(ctx), this,
                            kChainStepMs);
}

void WebNet::imageSearchResource(QString imageData, bool isAssetLib)
{
    startSearchChain(IMAGE_SEARCH_RESOURCE, QStringLiteral("/apiagentservice/image/searchResource"),
                     "searchResource param:", imageData, isAssetLib);
}

void WebNet::faceSearchResource(QString imageData, bool isAssetLib)
{
    startSearchChain(FACE_SEARCH_RESOURCE, QStringLiteral("/apiagentservice/image/search"),
                     "faceSearchResource param:", imageData, isAssetLib);
}

// A step handed on from outside the dispatcher continues the newest search of
// its library.
void WebNet::imageSearchKeyFrame(QString resIdList, QJsonObject imgSearchRetObj, bool isAssetLib)
{
    // The chain parameter exists for the reply handler, which passes the serial its context
    // carried. Here there is no context, so the current serial is taken without raising it.
    sendImageKeyFrame(resIdList, imgSearchRetObj, isAssetLib, newestChain(isAssetLib));
}

void WebNet::faceFirstPoint(QString faceSearchResIds, QJsonObject faceSearchRetObj, bool isAssetLib)
{
    sendFaceFirstPoint(faceSearchResIds, faceSearchRetObj, isAssetLib, newestChain(isAssetLib));
}

void WebNet::sendImageKeyFrame(const QString &resIdList, const QJsonObject &imgSearchRetObj, bool isAssetLib,
                               quint64 chain)
{
    // The library and the serial go in before the test for an empty answer, because
    // endChainWithoutHits reads both to decide whether to emit and for which library.
    QJsonObject ctx;
    ctx.insert(QStringLiteral("isAssetLib"), isAssetLib);
    ctx.insert(kChainMember, double(chain));
    if (imgSearchRetObj.isEmpty()) {
        qWarning() << "imageSearchKeyFrame imgSearchRetObj isEmpty";
        endChainWithoutHits(ctx);
        return;
    }
    // These two members are not needed by the request itself. They travel with it so that
    // endPictureChain can hand the hits to the listener together with the key frames.
    ctx.insert(QStringLiteral("resIdList"), resIdList);
    ctx.insert(QStringLiteral("imgSearchRetObj"), imgSearchRetObj);
    // The groups follow the ascending order of the ids; the id list keeps the
    // answer's order.
    QJsonArray groups;
    for (auto it = imgSearchRetObj.begin(); it != imgSearchRetObj.end(); ++it) {
        // The id appears twice in the answer: as the hit's name and again inside its keyframe
        // object. From {"r1": {"keyframe": {"r1": [12.5, 40]}}} the group becomes r1 at 12.5. A
        // missing or wrongly typed level turns into an empty object or array and is caught by the
        // next test.
        const QJsonObject keyframe = it.value().toObject().value(QLatin1String("keyframe")).toObject();
        const QJsonArray times = keyframe.value(it.key()).toArray();
        if (times.isEmpty())
            continue;
        // Only the first moment of a hit is used; later ones in the array are ignored. A negative
        // value drops the hit from the request but not from resIdList, so it still reaches the
        // listener as a hit.
        const double time = times.at(0).toDouble(); // a non-number counts as 0
        if (time < 0)
            continue;
        groups.append(searchbody::hitGroup(it.key(), time));
    }
    // The limit is the number of hits in the answer, including those that were skipped: three hits
    // with one usable moment give one group and a limit of 3. When nothing was sent, the chain
    // ends here with an empty list, just as it does after a failed key-frame request.
    if (!postKeyFrameSearch(this, IMAGE_SEARCH_KEY_FRAME, groups, imgSearchRetObj.size(), ctx))
        endPictureChain(QJsonArray(), ctx);
}

void WebNet::sendFaceFirstPoint(const QString &faceSearchResIds, const QJsonObject &faceSearchRetObj,
                                bool isAssetLib, quint64 chain)
{
    // The service receives the face answer itself, written anew.
    const QString body = searchbody::serialise(faceSearchRetObj);
    qDebug().noquote() << "faceFirstPoint param:" << body;
    QJsonObject ctx;
    ctx.insert(QStringLiteral("isAssetLib"), isAssetLib);
    // Read again when the first points arrive: handleChainReply passes it to faceSearchKeyFrame or
    // endFaceChain, where it becomes resIdList.
    ctx.insert(QStringLiteral("faceSearchResIds"), faceSearchResIds);
    ctx.insert(QStringLiteral("faceSearchRetObj"), faceSearchRetObj);
    ctx.insert(kChainMember, double(chain));
    NetworkHelper::postJson(FACE_FIRST_POINT,
                            launcher::hostAddres
                                + QStringLiteral(
                                    "/resourcemanagerservice/api/resource/intelcatalogdata/getResourceFaceFirstPoint"),
                            body, &complete<wc::faceFirstPoint>, new QVariant(ctx), this, kChainStepMs);
}

void WebNet::faceSearchKeyFrame(QJsonObject firstPointAnswer, QJsonObject context, QString faceSearchResIds)
{
    const bool isAssetLib = libraryOf(context);
    QJsonObject ctx;
    ctx.insert(QStringLiteral("isAssetLib"), isAssetLib);
    ctx.insert(QStringLiteral("resIdList"), faceSearchResIds);
    // Inside a chain the serial comes from the context, so the step stays tied to the search that
    // began it. A context without one, as from a direct call, joins the newest search of its
    // library. Taking the newest serial in every case would make an overtaken search look current.
    ctx.insert(kChainMember, context.contains(kChainMember) ? context.value(kChainMember)
                                                            : QJsonValue(double(newestChain(isAssetLib))));
    QJsonArray groups;
    // The answer maps each id straight to its moment. From {"r1": 3.2, "r2": -1} only r1 becomes a
    // group, while the limit is still 2.
    for (auto it = firstPointAnswer.begin(); it != firstPointAnswer.end(); ++it) {
        const double time = it.value().toDouble(); // a non-number counts as 0
        if (time >= 0)
            groups.append(searchbody::hitGroup(it.key(), time));
    }
    if (!postKeyFrameSearch(this, FACE_SEARCH_KEY_FRAME, groups, firstPointAnswer.size(), ctx))
        endFaceChain(QJsonArray(), ctx);
}

void WebNet::endChainWithoutHits(const QJsonObject &ctx)
{
    const bool isAssetLib = libraryOf(ctx);
    // An overtaken search must stay silent: its failure signal carries only the library, so a
    // listener could not tell it from a failure of the newer search.
    if (!isNewestChain(ctx)) {
        qDebug() << "search chain overtaken by a newer search; ends without hits, isAssetLib:" << isAssetLib;
        return;
    }
    emit imageSearchFailSig(QString(), isAssetLib);
}

void WebNet::endPictureChain(const QJsonArray &resList, QJsonObject ctx)
{
    // The serial is tested again at the end, since sendImageKeyFrame can come here directly with a
    // serial supplied by its caller.
    if (!isNewestChain(ctx)) {
        qDebug() << "picture search overtaken by a newer search; its key frames are not shown";
        return;
    }
    // The serial is internal to the chain. The context was taken by value so that it can be
    // removed here; the listener receives the rest, which includes isAssetLib and, after
    // sendImageKeyFrame, resIdList and imgSearchRetObj.
    ctx.remove(kChainMember);
    emit imageResourceKeyFrameSig(resList, ctx);
}

void WebNet::endFaceChain(const QJsonArray &resList, const QJsonObject &ctx)
{
    if (!isNewestChain(ctx)) {
        qDebug() << "face search overtaken by a newer search; its key frames are not shown";
        return;
    }
    // Unlike the picture search, the face search hands on a new object with just the hit ids and
    // the library, so the serial is left out without being removed.
    QJsonObject data;
    data.insert(QStringLiteral("resIdList"), ctx.value(QLatin1String("resIdList")).toString());
    data.insert(QStringLiteral("isAssetLib"), libraryOf(ctx));
    emit faceResourceKeyFrameSig(resList, data);
}

// --- replies ------------------------------------------------------------------------

bool WebNet::chainRequestFailed(HttpAction httpAction, const QVariant *userData)
{
    // The result tells the caller whether the action belonged to a chain, not whether a signal
    // went out: an overtaken or cleared chain also returns true.
    if (!isChainAction(httpAction))
        return false;
    const QJsonObject ctx = userData ? userData->toJsonObject() : QJsonObject();
    switch (httpAction) {
    case SEARCH_FOLDER_RES_FOR_DOWN:
        folderExpansionFailed(ctx, "no usable answer");
        return true;
    case IMAGE_SEARCH_RESOURCE:
    case FACE_SEARCH_RESOURCE:
    case FACE_FIRST_POINT:
        qWarning() << "search step" << int(httpAction) << "ended without a usable answer; isAssetLib:"
                   << flagText(libraryOf(ctx));
        endChainWithoutHits(ctx);
        return true;
    // Losing the key frames does not lose the hits. The context still holds their ids, so the
    // chain ends with the usual signal and an empty list instead of the failure signal.
    case IMAGE_SEARCH_KEY_FRAME:
        qWarning() << "picture search: no key frames fetched; the hits are shown without them";
        endPictureChain(QJsonArray(), ctx);
        return true;
    case FACE_SEARCH_KEY_FRAME:
        qWarning() << "face search: no key frames fetched; the hits are shown without them";
        endFaceChain(QJsonArray(), ctx);
        return true;
    default:
        return false;
    }
}

bool WebNet::handleChainReply(HttpAction httpAction, const QString &text, QVariant *userData)
{
    if (!isChainAction(httpAction))
        return false;
    // Copied out of userData at the start, so the steps below no longer depend on that object.
    const QJsonObject ctx = userData ? userData->toJsonObject() : QJsonObject();

    if (httpAction == SEARCH_FOLDER_RES_FOR_DOWN) {
        // Comes before parsing and before the next page is requested, so a clear stops the whole
        // expansion at the first reply that follows it.
        if (clearedSince(ctx)) {
            // Not read: the user cleared the download tasks meanwhile.
            qDebug() << "doSearchFolderResForDown hasClearDownTask";
            launcher::hasClearDownTask = false;
            return true;
        }
        bool ok = false;
        const QJsonObject page = parseObject(text, &ok);
        if (!ok) {
            folderExpansionFailed(ctx, "the answer is not a JSON object");
            return true;
        }
        const bool isAssetLib = libraryOf(ctx);
        const QString folderId = ctx.value(QLatin1String("folderId")).toString();
        const QString folderName = ctx.value(QLatin1String("folderName")).toString();
        const QString fullPathId = ctx.value(QLatin1String("fullPathId")).toString();
        const QString path = ctx.value(QLatin1String("path")).toString();
        const int start = ctx.value(QLatin1String("start")).toInt();
        // A missing or non-numeric count reads as 0, which makes this the last page. With a count
        // of 2500, page 0 compares 1000 and page 1 compares 2000, so both ask for another, and
        // page 2 compares 3000 and stops. With exactly 2000, page 1 is the last and no empty page
        // is requested.
        const double totalCount = page.value(QLatin1String("totalCount")).toDouble();
        // The next page goes out before this one is handed on.
        if (double(start + 1) * kFolderPageSize < totalCount) {
            // The next page is requested through the shared WebNet when there is one, which then
            // becomes the owner of that request and later emits its page. The current page is
            // still emitted by this object.
            WebNet *general = launcher::webNet ? launcher::webNet : this;
            general->doSearchFolderResForDown(isAssetLib, folderId, folderName, fullPathId, path, start + 1,
                                              kFolderPageSize);
        }
        // Pages go out in order, because each request is made only when the reply before it is
        // handled. The count is bounded before the cast, since converting a double outside the int
        // range is undefined: a negative count becomes 0 and one above INT_MAX becomes INT_MAX.
        emit searchFolderResForDownRet(page.value(QLatin1String("itemList")).toArray(), isAssetLib, folderId,
                                       folderName, fullPathId, path, int(qBound(0.0, totalCount, double(INT_MAX))));
        return true;
    }

    // Dropping the reply here saves the remaining requests of an overtaken search. The end methods
    // repeat the test for callers that do not pass through this one.
    if (!isNewestChain(ctx)) {
        qDebug() << "search step" << int(httpAction) << "of an overtaken search: the chain ends here";
        return true;
    }
    bool ok = false;
    switch (httpAction) {
    case IMAGE_SEARCH_RESOURCE:
    case FACE_SEARCH_RESOURCE: {
        const bool picture = httpAction == IMAGE_SEARCH_RESOURCE;
        QStringList names;
        // The names are read from the raw text because QJsonObject sorts its keys: an answer
        // naming b before a would otherwise give the ids as a,b. Both this reading and the parse
        // below have to succeed before the ids are used.
        const bool inOrder = memberNamesInOrder(text.toUtf8(), &names);
        const QString ids = names.join(QLatin1Char(','));
        if (picture)
            qDebug().noquote() << "IMAGE_SEARCH_RESOURCE imageSearchResIds:" << ids;
        const QJsonObject answer = parseObject(text, &ok);
        if (!inOrder || !ok) {
            qWarning() << "search step" << int(httpAction) << "answered something that is not a JSON object";
            endChainWithoutHits(ctx);
            return true;
        }
        if (picture)
            qDebug() << "IMAGE_SEARCH_RESOURCE resId count:" << answer.size();
        const bool isAssetLib = libraryOf(ctx);
        // The serial of this chain is passed on, not the newest one, so that a search started
        // later can still overtake the steps that follow.
        const quint64 chain = quint64(ctx.value(kChainMember).toDouble());
        if (answer.isEmpty())
            endChainWithoutHits(ctx);
        else if (picture)
            sendImageKeyFrame(ids, answer, isAssetLib, chain);
        else
            sendFaceFirstPoint(ids, answer, isAssetLib, chain);
        return true;
    }
    case FACE_FIRST_POINT: {
        const QJsonObject answer = parseObject(text, &ok);
        if (!ok) {
            qWarning() << "faceFirstPoint: the answer is not a JSON object";
            endChainWithoutHits(ctx);
            return true;
        }
        const QString ids = ctx.value(QLatin1String("faceSearchResIds")).toString();
        if (answer.isEmpty()) {
            // Hits, but none with a moment where the face is seen.
            QJsonObject end;
            end.insert(QStringLiteral("isAssetLib"), libraryOf(ctx));
            end.insert(QStringLiteral("resIdList"), ids);
            // endFaceChain drops a context whose serial is not the newest, so the serial has to be
            // copied into this new object or the hits would not be shown.
            end.insert(kChainMember, ctx.value(kChainMember));
            endFaceChain(QJsonArray(), end);
        } else {
            faceSearchKeyFrame(answer, ctx, ids);
        }
        return true;
    }
    case IMAGE_SEARCH_KEY_FRAME:
    case FACE_SEARCH_KEY_FRAME: {
        const QJsonObject answer = parseObject(text, &ok);
        if (!ok)
            qWarning() << "key-frame search: the answer is not a JSON object; the hits are shown without key frames";
        // An answer without itemList gives an empty array, so the chain still ends with its hits
        // and no key frames.
        const QJsonArray rows = answer.value(QLatin1String("itemList")).toArray();
        if (httpAction == IMAGE_SEARCH_KEY_FRAME)
            endPictureChain(rows, ctx);
        else
            endFaceChain(rows, ctx);
        return true;
    }
    default:
        return true;
    }
}
