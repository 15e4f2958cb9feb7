// Resource lists of WebNet: the listing dispatcher LoadResInfo, the
// resource-link query, the search bodies of a folder listing, a share list
// and a whole-space search; with the listing reply handlers.

#include "webnet.h"
#include "searchbody.h"
#include "webnetcompletion_p.h"
#include "webnethelpers_p.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace {

using webnetcompletion::complete;
namespace wc = webnetcompletion;
using namespace webnethelpers;
using searchbody::condition;
using searchbody::Operator;

// Milliseconds: 30 seconds for a resource-link listing, 90 for a search.
constexpr int kLinkListingMs = 30000;
constexpr int kSearchMs = 90000;

// The user's domain types of the share and favourite nodes.
enum {
    // An unscoped enum, so that the constants compare directly with the plain int domainType of a
    // folder. That field is filled elsewhere with the same numbers, so the values must not be
    // renumbered.
    kGlobalDomain = 3,
    kShareNode = 13,
    kMyShare = 14,
    kShare2Me = 15,
    kResLinkFolder = 16,
    kFavorite = 17,
    kGroupMyShare = 18,
    kGroupShare2Me = 19,
};

// Keeps the InList conditions built from the result from ever having an empty value: a missing,
// non-text or empty member gives "123" instead.
QString shareIdsOr123(const QJsonObject &answer, const char *member)
{
    const QString ids = answer.value(QLatin1String(member)).toString();
    return ids.isEmpty() ? QStringLiteral("123") : ids;
}

} // namespace

// --- request bodies --------------------------------------------------------------

void WebNet::CreateResLinkInfoRequest(QString folderId, int domainType, QString resTypeLabel, QString userId,
                                      QString tenantId, QString &strRequest, int nCurPage, int pageSize)
{
    int code = 0;
    // False means that the label has no code of its own; the query then names all type codes, and
    // for two domain types the link type as well.
    const bool typed = searchbody::typeCode(resTypeLabel, &code);
    // "start" is a row offset counted from page 0: page 2 with 50 rows a page starts at 100.
    // Widening to 64 bits before the multiplication keeps large pages from overflowing int.
    QList<QPair<QString, QString>> query{
        {QStringLiteral("userId"), userId},
        {QStringLiteral("folderId"), folderId},
        {QStringLiteral("start"), QString::number(qint64(nCurPage) * pageSize)},
        {QStringLiteral("limit"), QString::number(pageSize)},
        {QStringLiteral("needFileInfo"), QStringLiteral("1")},
        {QStringLiteral("needResourceInfo"), QStringLiteral("1")},
        {QStringLiteral("tenantId"), tenantId},
        {QStringLiteral("resourceType"), typed ? QString::number(code) : searchbody::allTypeCodes()},
    };
    // Favourites are links of type 1, resource-link folders of type 2.
    if (!typed && (domainType == kFavorite || domainType == kResLinkFolder))
        query.append({QStringLiteral("type"), domainType == kFavorite ? QStringLiteral("1") : QStringLiteral("2")});
    // Relative, without host or leading slash; LoadResInfo puts both in front.
    strRequest = QStringLiteral("mox/api/user/folder/resourceLink?") + encodeQuery(query);
}

// Builds the search body of a folder or group share listing. The order of the steps counts: a
// picture first clears the resource ids, then the type filter is settled, and only then can the
// scope be chosen, because it depends on both.
void WebNet::CreateResInfoRequest(QString picSearchBase64, bool useKeywordsSearch, QString searchResourceIds,
                                  QString groupShareIds, QString folderId, int domainType, QString resContent,
                                  QString resTypeLabel, QString userId, QString tenantId, QString orderBy,
                                  QString &strRequest, int nCurPage, int pageSize, bool isAssetLib)
{
    qDebug() << "CreateResInfoRequest nDomainType:" << domainType << " isAssetLib:" << isAssetLib
             << " strResourcType:" << resTypeLabel;
    const QString picture = searchbody::stripPicturePrefix(picSearchBase64);
    // A group share is described by its list of ids alone, so it gets neither a folder scope nor
    // the asset library exclusion.
    const bool groupShare = domainType == kGroupMyShare || domainType == kGroupShare2Me;
    QJsonObject body;
    QJsonArray conditions;

    // Inside the asset library the exclusion would remove the very resources being listed.
    if (!groupShare && !isAssetLib)
        conditions.append(searchbody::assetLibraryExclusion(Operator::Number));
    if (!picture.isEmpty()) {
        // A picture search ignores resource ids.
        searchResourceIds.clear();
        body.insert(QStringLiteral("queryVectorSort"), QStringLiteral("knn"));
        body.insert(QStringLiteral("queryVectorImageData"), picture);
    }

    bool typeFiltered = false;
    // Group share ids take the place of the type filter: when they are given, the type label is
    // not looked at and typeFiltered stays false. A label without a code adds no TYPE condition
    // either.
    if (groupShareIds.isEmpty()) {
        int code = 0;
        if (searchbody::typeCode(resTypeLabel, &code)) {
            conditions.append(condition(QStringLiteral("TYPE"), QString::number(code)));
            typeFiltered = true;
        }
    } else {
        conditions.append(condition(QStringLiteral("ID"), groupShareIds, Operator::Text, searchbody::InList));
    }
    qDebug() << "notResTypeCondition:" << (typeFiltered ? "false" : "true");

    // A plain listing asks for FOLDERID. A picture, a text, resource ids or a known type switches
    // to FULLPATH. For folder F and the text "cat", the body gets FULLPATH F as its first
    // condition and ID not equal F further on.
    if (!groupShare) {
        const bool fullPath =
            !picture.isEmpty() || !resContent.isEmpty() || !searchResourceIds.isEmpty() || typeFiltered;
        if (fullPath) {
            // The folder is not a hit of its own search.
            conditions.append(condition(QStringLiteral("ID"), folderId, Operator::Text, searchbody::NotEqual));
        }
        // Prepended because the scope is to be the first condition but is known only after others
        // have been added.
        conditions.prepend(condition(fullPath ? QStringLiteral("FULLPATH") : QStringLiteral("FOLDERID"), folderId));
    }
    searchbody::appendStandardExclusions(conditions, Operator::Text);

    // Given ids also override the caller's sort order. After a picture search this is skipped,
    // since the ids were cleared above.
    if (!searchResourceIds.isEmpty()) {
        qDebug() << "searchResIdSize:" << searchResourceIds.split(QLatin1Char(',')).size();
        conditions.append(condition(QStringLiteral("RESOURCEID"), searchResourceIds, Operator::Number,
                                    searchbody::InList));
        orderBy = QStringLiteral("created desc");
    }
    // Keywords are matched against content and tags as two groups of one set. This does not depend
    // on the picture, so a body can carry both.
    if (useKeywordsSearch && !resContent.isEmpty()) {
        const QJsonArray groups{searchbody::group(QJsonArray{condition(QStringLiteral("CONTENT"), resContent)}, true),
                                searchbody::group(QJsonArray{condition(QStringLiteral("TAGUNION"), resContent)}, false)};
        body.insert(QStringLiteral("conditionGroups"), QJsonArray{searchbody::groupSet(groups)});
    }

    body.insert(QStringLiteral("conditions"), conditions);
    body.insert(QStringLiteral("userId"), userId);
    // An empty tenant is left out here; the other two search bodies write the member in any case.
    if (!tenantId.isEmpty())
        body.insert(QStringLiteral("tenantId"), tenantId);
    body.insert(QStringLiteral("logRecord"), true);
    body.insert(QStringLiteral("needFileInfo"), true);
    body.insert(QStringLiteral("searchInFile"), false);
    body.insert(QStringLiteral("needSummary"), false);
    body.insert(QStringLiteral("needHightLight"), false);
    body.insert(QStringLiteral("needResourceLink"), true);
    body.insert(QStringLiteral("needMetadataInfo"), false);
    body.insert(QStringLiteral("onlySearchPublishObject"), false);
    // Text goes into the vector query only when there is neither a picture nor a keyword search,
    // so the picture's vector members are not overwritten. An empty text is sent too, which is the
    // case of a plain listing.
    if (picture.isEmpty() && !useKeywordsSearch) {
        body.insert(QStringLiteral("queryVectorSort"), QStringLiteral("knn"));
        body.insert(QStringLiteral("queryVectorTextValue"), resContent);
    }
    body.insert(QStringLiteral("orderBy"), orderBy.isEmpty() ? QStringLiteral("created desc") : orderBy);
    body.insert(QStringLiteral("searchAclType"), QStringLiteral("list"));
    // Multiplied in 64 bits and then stored as a double, as JSON numbers are: page 50000 of 50000
    // rows gives 2500000000, which is beyond int but exact in a double.
    body.insert(QStringLiteral("start"), double(qint64(nCurPage) * pageSize));
    body.insert(QStringLiteral("limit"), pageSize);
    strRequest = searchbody::serialise(body);
}

// Any domain type other than kShare2Me is treated as the user's own shares; LoadResInfo calls it
// for these two kinds only. shareIds must hold the members read here, otherwise "123" is searched
// for.
void WebNet::createResShareSearchRequest(int domainType, QJsonObject shareIds, int nCurPage, int pageSize,
                                         QString &strRequest)
{
    const QString user = webnethelpers::userId();
    QJsonObject body;
    QJsonArray conditions;
    if (domainType == kShare2Me) {
        // Shared itself, or inside a shared folder.
        const QJsonArray groups{
            searchbody::group(QJsonArray{condition(QStringLiteral("RESOURCEID"), shareIdsOr123(shareIds, "share2MeResourceId"),
                                                   Operator::Text, searchbody::InList)},
                              true),
            searchbody::group(QJsonArray{condition(QStringLiteral("FOLDERID"), shareIdsOr123(shareIds, "share2MeFolderId"),
                                                   Operator::Text, searchbody::InList)},
                              false)};
        body.insert(QStringLiteral("conditionGroups"), QJsonArray{searchbody::groupSet(groups)});
        // What lies in the user's own domain or in the public one is not listed as shared by
        // others, even if its id is among the looked-up ones.
        conditions.append(condition(QStringLiteral("DOMAINID"), user, Operator::Text, searchbody::NotEqual));
        conditions.append(condition(QStringLiteral("DOMAINID"), QStringLiteral("PUBLIC_DOMAIN"), Operator::Text,
                                    searchbody::NotEqual));
    } else {
        conditions.append(condition(QStringLiteral("ID"), shareIdsOr123(shareIds, "myShareResourceId"), Operator::Text,
                                    searchbody::InList));
    }
    searchbody::appendStandardExclusions(conditions, Operator::Text);
    body.insert(QStringLiteral("conditions"), conditions);
    body.insert(QStringLiteral("tenantId"), webnethelpers::tenantId());
    body.insert(QStringLiteral("userId"), user);
    body.insert(QStringLiteral("logRecord"), true);
    body.insert(QStringLiteral("needFileInfo"), true);
    body.insert(QStringLiteral("needAllBasicInfo"), true);
    body.insert(QStringLiteral("needResourceLink"), true);
    body.insert(QStringLiteral("onlySearchPublishObject"), false);
    body.insert(QStringLiteral("orderBy"), QStringLiteral("created desc"));
    body.insert(QStringLiteral("start"), double(qint64(nCurPage) * pageSize));
    body.insert(QStringLiteral("limit"), pageSize);
    strRequest = searchbody::serialise(body);
}

// Builds the search body for a folder of type kGlobalDomain or for the whole space. Unlike
// CreateResInfoRequest it carries the scope, the type and the keywords as condition groups, and
// passes orderBy on as given, even when empty.
void WebNet::createSearchRequest(QString folderId, QString picSearchBase64, bool useKeywordsSearch,
                                 QString searchResourceIds, QString &strRequest, QString resContent,
                                 QString resTypeLabel, QString orderBy, int nCurPage, int pageSize)
{
    const QString picture = searchbody::stripPicturePrefix(picSearchBase64);
    // An empty id and "_GLOBAL_DOMAIN_" both stand for the whole space. LoadResInfo repeats this
    // test, so the two must change together.
    const bool folderBound = !folderId.isEmpty() && folderId != QLatin1String("_GLOBAL_DOMAIN_");
    const bool allTypes = resTypeLabel == searchbody::allTypesLabel();
    QString scopeField;
    // With all types, the field depends on whether something is searched for: FULLPATH if so,
    // otherwise FOLDERID. With one type, it depends on the folder: FULLPATH inside one, DOMAINID
    // for the whole space. Browsing one type in the whole space with domains "a,b" thus asks for
    // DOMAINID in "a,b".
    if (allTypes) {
        const bool searching = !resContent.isEmpty() || !searchResourceIds.isEmpty() || !picture.isEmpty();
        scopeField = searching ? QStringLiteral("FULLPATH") : QStringLiteral("FOLDERID");
    } else {
        scopeField = folderBound ? QStringLiteral("FULLPATH") : QStringLiteral("DOMAINID");
    }
    // domainIds is still empty until the user's domains are known; LoadResInfo notes such a
    // listing so that it can be repeated.
    const QString scopeValue = folderBound ? folderId : launcher::domainIds;

    QJsonArray groupSets{searchbody::groupSet(QJsonArray{searchbody::group(
        QJsonArray{condition(scopeField, scopeValue, Operator::Number, searchbody::InList)}, false)})};
    // An unknown label still filters here, by code 100, whereas CreateResInfoRequest adds no type
    // condition for it. The result of typeCode can therefore be ignored.
    if (!allTypes) {
        int code = 100; // every label outside the table counts as "other" here
        searchbody::typeCode(resTypeLabel, &code);
        groupSets.append(searchbody::groupSet(
            QJsonArray{searchbody::group(QJsonArray{condition(QStringLiteral("TYPE"), code)}, true)}));
    }
    if (useKeywordsSearch && !resContent.isEmpty()) {
        groupSets.append(searchbody::groupSet(
            QJsonArray{searchbody::group(QJsonArray{condition(QStringLiteral("CONTENT"), resContent)}, true),
                       searchbody::group(QJsonArray{condition(QStringLiteral("TAGUNION"), resContent)}, false)}));
    }

    // The whole-space search writes the exclusions in an order of its own,
    // with RESOURCETYPE "6" twice, as the service has always received it.
    QJsonArray conditions{searchbody::assetLibraryExclusion(Operator::Number)};
    for (int n : {1, 2, 3, 4})
        conditions.append(searchbody::standardExclusion(n, Operator::Number));
    // Only FULLPATH needs the folder taken out of its own hits; a FOLDERID listing goes without
    // this condition.
    if (folderBound && scopeField == QLatin1String("FULLPATH"))
        conditions.append(condition(QStringLiteral("ID"), folderId, Operator::Text, searchbody::NotEqual));
    // The ids are not cleared for a picture search as in CreateResInfoRequest, only skipped here.
    // The choice of scope is not affected, since the picture alone already counts as searching.
    if (picture.isEmpty() && !searchResourceIds.isEmpty()) {
        conditions.append(condition(QStringLiteral("RESOURCEID"), searchResourceIds, Operator::Number,
                                    searchbody::InList));
        orderBy = QStringLiteral("created desc");
    }
    for (int n : {6, 9, 7, 8, 5, 6})
        conditions.append(searchbody::standardExclusion(n, Operator::Number));

    QJsonObject body;
    body.insert(QStringLiteral("conditionGroups"), groupSets);
    body.insert(QStringLiteral("conditions"), conditions);
    body.insert(QStringLiteral("limit"), pageSize);
    body.insert(QStringLiteral("logRecord"), true);
    body.insert(QStringLiteral("needAllBasicInfo"), true);
    body.insert(QStringLiteral("needFileInfo"), true);
    body.insert(QStringLiteral("needResourceLink"), true);
    body.insert(QStringLiteral("onlySearchPublishObject"), false);
    body.insert(QStringLiteral("orderBy"), orderBy);
    body.insert(QStringLiteral("resultShow"), 1);
    body.insert(QStringLiteral("start"), double(qint64(nCurPage) * pageSize));
    body.insert(QStringLiteral("tenantId"), webnethelpers::tenantId());
    body.insert(QStringLiteral("userId"), webnethelpers::userId());
    // A picture takes precedence over the text. A keyword search without a picture gets no vector
    // members at all, because its text is already in the groups.
    if (!picture.isEmpty()) {
        body.insert(QStringLiteral("queryVectorSort"), QStringLiteral("knn"));
        body.insert(QStringLiteral("queryVectorImageData"), picture);
    } else if (!useKeywordsSearch) {
        body.insert(QStringLiteral("queryVectorSort"), QStringLiteral("knn"));
        body.insert(QStringLiteral("queryVectorTextValue"), resContent);
    }
    strRequest = searchbody::serialise(body);
}

// --- the listing dispatcher --------------------------------------------------------

quint64 WebNet::nextListing(bool isAssetLib)
{
    // The asset library and the rest are counted apart, so a new listing in one does not make the
    // other's pending answer stale. Counting up before returning keeps the first number off 0,
    // which isNewestListing reads as not numbered.
    return ++listingSerial[isAssetLib ? 1 : 0];
}

// After listings 7 and 8 of the same library, the answer to 7 fails this test, whichever of the
// two arrives first. A context numbered 0 passes, being outside the count.
bool WebNet::isNewestListing(const SResData &ctx) const
{
    return ctx.listingNumber == 0 || ctx.listingNumber == listingSerial[ctx.listingOfAssetLib ? 1 : 0];
}

// Reads the note left by LoadResInfo and clears it, so a second call gives false. With listing 4
// noted, the result is true while 4 is the newest; once listing 5 has started it is false, and the
// user's newer view is not replaced.
bool WebNet::takeWholeSpaceListedBeforeDomains(bool isAssetLib)
{
    const int at = isAssetLib ? 1 : 0;
    const bool newest = wholeSpaceWithoutDomains[at] != 0 && wholeSpaceWithoutDomains[at] == listingSerial[at];
    wholeSpaceWithoutDomains[at] = 0;
    return newest;
}

// True means that there is nothing to report, not that a request went out: a share node and an
// overtaken look-up return true as well. Rows arrive later through LoadResFinished. For a
// favourite that links a folder, the caller's folder object is rewritten.
bool WebNet::LoadResInfo(QString picSearchBase64, bool useKeywordsSearch, QString searchResourceIds,
                         SResFolderList *folder, SResInfoAry *resList, QString resContent, QString resTypeLabel,
                         QString orderBy, int nCurPage, int pageSize)
{
    if (!folder) {
        qWarning() << "LoadResInfo: no folder to list";
        return false;
    }
    // Every call is numbered, also one that sends nothing: an answer to an
    // earlier listing of the library is no longer shown.
    const bool assetLib = folder->isAssetLib;
    const quint64 number = nextListing(assetLib);
    // The context travels with the request and comes back to handleListingReply. It holds resList
    // as a bare pointer, so the list must still exist when the answer is handled.
    SResData ctx;
    ctx.resInfoList = resList;
    ctx.listingNumber = number;
    ctx.listingOfAssetLib = assetLib;

    const int domainType = folder->domainType;
    if (domainType == kShareNode)
        return true;
    // A favourite without a linked resource is listed through the link query; one that has a link
    // is treated further down as the folder it points to.
    if (domainType == kResLinkFolder || (domainType == kFavorite && folder->linkResId.isEmpty())) {
        if (folder->id.contains(QLatin1String("_MY_SHARE")))
            return false;
        QString query;
        CreateResLinkInfoRequest(folder->id, domainType, resTypeLabel, webnethelpers::userId(),
                                 webnethelpers::tenantId(), query, nCurPage, pageSize);
        qDebug().noquote() << "LoadResInfo" << query;
        // The reply handler compares this id with launcher::strCurFolderID and drops the answer if
        // they differ, so that global must name this folder by the time the answer comes.
        ctx.folderId = folder->id;
        ctx.domainType = domainType;
        NetworkHelper::get(MOX_RES_LINK_LOAD_API, launcher::hostAddres + QLatin1Char('/') + query,
                           &complete<wc::loadResInfo>, new QVariant(QVariant::fromValue(ctx)), this, kLinkListingMs);
        return true;
    }
    if (folder->id == QLatin1String("_GROUP_DOMAIN_"))
        return false;

    QString body;
    bool shareList = false;
    QString groupShareIds;
    if (domainType == kMyShare || domainType == kShare2Me || domainType == kGroupMyShare
        || domainType == kGroupShare2Me) {
        // The look-ups wait up to a minute in a nested event loop: the
        // instance may go away, or a newer listing may start, meanwhile.
        QPointer<WebNet> guard(this);
        const bool userShares = domainType == kMyShare || domainType == kShare2Me;
        const QJsonObject shareIds = userShares ? getUserShareFolderIds(domainType == kMyShare ? 1 : 0) : QJsonObject();
        if (!userShares)
            groupShareIds = getGroupShareResourceIds(folder->id);
        // This test has to come first: isNewestListing reads members, which are gone if the
        // instance was destroyed during the look-up.
        if (!guard)
            return false;
        if (!isNewestListing(ctx)) {
            qDebug() << "LoadResInfo: a newer listing started while the share ids were looked up; nothing sent";
            return true;
        }
        if (userShares) {
            // An object without members means that the look-up failed, and the failure is
            // signalled. An object whose id lists are merely empty goes on, and shareIdsOr123
            // fills the gaps.
            if (shareIds.isEmpty()) {
                qWarning() << "LoadResInfo: the share ids could not be looked up; nothing listed";
                emit loadResFailSig(assetLib);
                return false;
            }
            createResShareSearchRequest(domainType, shareIds, nCurPage, pageSize, body);
            // Keeps the general body builders below from overwriting the share body.
            shareList = true;
        } else if (groupShareIds.isEmpty()) {
            qDebug() << "LoadResInfo: no group share ids for" << folder->id;
            return false;
        }
    } else if (domainType == kFavorite) {
        // A favourite that links a folder lists that folder.
        launcher::strCurFolderID = folder->linkResId;
        // The id and type are changed in the caller's folder itself. -1 matches none of the
        // special types, so from here on, and in later calls with the same object, it is listed as
        // an ordinary folder.
        folder->id = folder->linkResId;
        folder->domainType = -1;
    }
    // The type is read again from the folder, not from domainType, because the favourite case has
    // just changed it.
    if (!shareList) {
        if (folder->domainType == kGlobalDomain) {
            const bool folderBound = !folder->id.isEmpty() && folder->id != QLatin1String("_GLOBAL_DOMAIN_");
            if (!folderBound && launcher::domainIds.isEmpty()) {
                qDebug() << "LoadResInfo: the whole space is listed before the user's domains are known;"
                            " it is listed again when they arrive";
                // The number is stored rather than a flag, so that
                // takeWholeSpaceListedBeforeDomains can tell whether another listing has started
                // since.
                wholeSpaceWithoutDomains[assetLib ? 1 : 0] = number;
            }
            createSearchRequest(folder->id, picSearchBase64, useKeywordsSearch, searchResourceIds, body, resContent,
                                resTypeLabel, orderBy, nCurPage, pageSize);
        } else {
            // groupShareIds is empty here except for a group share, and a group share without ids
            // has already returned.
            CreateResInfoRequest(picSearchBase64, useKeywordsSearch, searchResourceIds, groupShareIds, folder->id,
                                 folder->domainType, resContent, resTypeLabel, webnethelpers::userId(),
                                 webnethelpers::tenantId(), orderBy, body, nCurPage, pageSize, folder->isAssetLib);
        }
    }
    qDebug().noquote() << "---LoadResInfo strRequest---" << NetworkHelper::redactPictureData(body);
    // Filled only now, after a favourite may have been redirected, so the rows are parsed for the
    // linked folder.
    ctx.folderId = folder->id;
    ctx.domainType = folder->domainType;
    ctx.isAssetLib = folder->isAssetLib;
    // Both flags describe the query for the listener of LoadResFinished; for a keyword search
    // without a picture both are false.
    ctx.isPicSearch = !picSearchBase64.isEmpty();
    ctx.isQueryVectorTextSearch = !useKeywordsSearch && picSearchBase64.isEmpty();
    NetworkHelper::postJson(LOAD_RES_INFO, launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/search"),
                            body, &complete<wc::loadResInfo>, new QVariant(QVariant::fromValue(ctx)), this, kSearchMs);
    return true;
}

// --- reply handlers ------------------------------------------------------------

void WebNet::listingFailed(HttpAction httpAction, const SResData &ctx)
{
    // Only the listing that the library waits for is reported; a
    // resource-link listing waits only while its folder is the current one.
    if (!isNewestListing(ctx) || (httpAction == MOX_RES_LINK_LOAD_API && ctx.folderId != launcher::strCurFolderID))
        return;
    qWarning() << "LoadResInfo: the listing failed; isAssetLib:" << ctx.listingOfAssetLib;
    // listingOfAssetLib is set for each listing, while isAssetLib is filled in only on the search
    // path and so says nothing about a link listing.
    emit loadResFailSig(ctx.listingOfAssetLib);
}

// Returns true for the two listing actions even when the answer is dropped, so that no other
// handler is tried for them; false means that the action is not a listing.
bool WebNet::handleListingReply(HttpAction httpAction, const QString &text, QVariant *userData)
{
    if (httpAction != MOX_RES_LINK_LOAD_API && httpAction != LOAD_RES_INFO)
        return false;
    // Without its context an answer can be matched neither to a listing nor to a row list, so it
    // ends here without a signal.
    if (!userData)
        return true;
    const SResData ctx = userData->value<SResData>();
    // A resource-link answer for a folder that is no longer awaited.
    if (httpAction == MOX_RES_LINK_LOAD_API && ctx.folderId != launcher::strCurFolderID)
        return true;
    // This stands before the parsing and before the rows are freed: an overtaken answer may
    // neither report a failure nor destroy rows that a newer one has put into the same list.
    if (!isNewestListing(ctx)) {
        qDebug() << "LoadResInfo: an answer overtaken by a newer listing is dropped";
        return true;
    }
    if (httpAction == MOX_RES_LINK_LOAD_API)
        qDebug().noquote() << "---MOX_RES_LINK_LOAD_API Result---" << text;
    bool ok = false;
    const QJsonObject o = parseObject(text, &ok);
    // Leaves before the rows are freed, so after an unreadable answer the list keeps what it held.
    if (!ok) {
        listingFailed(httpAction, ctx);
        return true;
    }
    // The rows this answer replaces (an earlier answer's) are freed here,
    // once; the caller has already freed the rows it saw.
    if (ctx.resInfoList)
        deleteResRows(*ctx.resInfoList);
    // Missing paging members read as 0.
    const int page = o.value(QLatin1String("currentPage")).toInt();
    const int pageCount = o.value(QLatin1String("totalPage")).toInt();
    const int total = o.value(QLatin1String("totalCount")).toInt();
    if (httpAction == MOX_RES_LINK_LOAD_API) {
        // An empty link list still ends in LoadResFinished, so the listener learns that the folder
        // has no entries.
        const QJsonArray links = o.value(QLatin1String("resourceLinkList")).toArray();
        if (!links.isEmpty() && ctx.resInfoList)
            ParseResInfoList(links, ctx.resInfoList, ctx.folderId, ctx.domainType, true);
        emit LoadResFinished(false, false, false, ctx.resInfoList, page, pageCount, total);
        return true;
    }
    // An answer that reports no success, or lacks "commonResponse", adds no rows but is still
    // signalled through LoadResFinished; loadResFailSig is kept for text that cannot be parsed and
    // requests that fail.
    const bool success =
        o.value(QLatin1String("commonResponse")).toObject().value(QLatin1String("success")).toBool();
    const QJsonArray items = o.value(QLatin1String("itemList")).toArray();
    if (success && !items.isEmpty() && ctx.resInfoList)
        ParseResInfoList(items, ctx.resInfoList, ctx.folderId, ctx.domainType, false);
    emit LoadResFinished(ctx.isQueryVectorTextSearch, ctx.isPicSearch, ctx.isAssetLib, ctx.resInfoList, page,
                         pageCount, total);
    return true;
}
