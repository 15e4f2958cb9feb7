// The search bodies and the resource-link query, built without a network:
// each row compares the builder's text, parsed, with the body the search
// service must receive; one check pins the text form itself. Also the log
// redaction of pictures.

#include "launcherglobal.h"
#include "webNet/searchbody.h"
#include "webNet/webnet.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// Text that does not parse, or whose top level is not an array, yields an empty array without any
// error. A typo in one of the literals below therefore surfaces as a failed comparison, or as a
// missing condition, and not as a parse message.
QJsonArray array(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// Same rule as array(): a broken literal turns into an empty object. As an expected body that
// would check no members at all, so edit these literals with care.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Joins the parts one level deep, keeping their order. The order matters because QJsonArray
// equality compares element by element, so rows built with this also pin where each condition
// stands in the body.
QJsonArray concat(std::initializer_list<QJsonArray> parts)
{
    QJsonArray out;
    for (const QJsonArray &p : parts) {
        for (const QJsonValue &v : p)
            out.append(v);
    }
    return out;
}

// The nine standard exclusions as the listing and share bodies write them.
const QJsonArray kStandardText = array(R"([
    {"id": "CCTYPE", "operator": "1", "value": "片段"}, {"id": "CCTYPE", "operator": "1", "value": "场景"},
    {"id": "CCTYPE", "operator": "1", "value": "镜头"}, {"id": "CCTYPE", "operator": "1", "value": "画面"},
    {"id": "CCTYPE", "operator": "1", "value": "文本分段"}, {"id": "RESOURCETYPE", "operator": "1", "value": "6"},
    {"id": "RESOURCETYPE", "operator": "1", "value": "17"}, {"id": "CCID", "operator": "1", "value": "电子报稿件"},
    {"id": "CCID", "operator": "1", "value": "版面"}])");
// Kept apart from the standard rows because its operator is the number 1, not the text "1", and
// because the asset library and share bodies leave it out. QJsonValue equality tells 1 from "1",
// so the two spellings cannot be swapped.
const QJsonArray kAssetExclusion = array(R"([{"id": "DOMAINID", "operator": 1, "value": "LIBRARY_PUBLIC_DOMAIN_"}])");

// The whole-space search's exclusions around its optional rows.
QJsonArray wholeSpaceConditions(const QJsonArray &middle = QJsonArray())
{
    // Here each operator is a number, unlike kStandardText, although many of the excluded values
    // are the same.
    const QJsonArray head = array(R"([
        {"id": "DOMAINID", "operator": 1, "value": "LIBRARY_PUBLIC_DOMAIN_"},
        {"id": "CCTYPE", "operator": 1, "value": "片段"}, {"id": "CCTYPE", "operator": 1, "value": "场景"},
        {"id": "CCTYPE", "operator": 1, "value": "镜头"}, {"id": "CCTYPE", "operator": 1, "value": "画面"}])");
    // RESOURCETYPE 6 stands twice, first and last. The comparison is by position and length, so
    // dropping the apparent duplicate makes the rows that check conditions fail.
    const QJsonArray tail = array(R"([
        {"id": "RESOURCETYPE", "operator": 1, "value": "6"}, {"id": "CCID", "operator": 1, "value": "版面"},
        {"id": "RESOURCETYPE", "operator": 1, "value": "17"}, {"id": "CCID", "operator": 1, "value": "电子报稿件"},
        {"id": "CCTYPE", "operator": 1, "value": "文本分段"}, {"id": "RESOURCETYPE", "operator": 1, "value": "6"}])");
    // The middle holds what a row adds, such as the ID exclusion of a folder or a RESOURCEID list.
    // With the default empty array, head and tail simply meet.
    return concat({head, middle, tail});
}

// Unparsable text becomes an object with the single member "unparsable". The members a row expects
// are then missing from it, so the row fails in compareBody instead of passing on an empty result.
QJsonObject parsed(const QString &text)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    return err.error == QJsonParseError::NoError ? doc.object() : QJsonObject{{"unparsable", text}};
}

// Every member of expected as it stands, no member of absent; with whole, no
// member beyond expected either.
void compareBody(const QJsonObject &body, const QJsonObject &expected, const QStringList &absent, bool whole)
{
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QByteArray what = it.key().toUtf8();
        // A missing member reads as Undefined, which equals neither null nor an empty string. An
        // expected "" therefore demands that the member is present and empty. The value is wrapped
        // in an array for the message because a QJsonDocument holds an array or an object, not a
        // bare value.
        QVERIFY2(body.value(it.key()) == it.value(),
                 qPrintable(QString::fromUtf8(what + ": "
                                              + QJsonDocument(QJsonArray{body.value(it.key())}).toJson(QJsonDocument::Compact))));
    }
    for (const QString &key : absent)
        QVERIFY2(!body.contains(key), qPrintable(key));
    // QJsonObject::keys() is sorted, so the lists can be compared directly. The values were
    // already matched above, so equal key lists mean the two bodies are equal.
    if (whole)
        QCOMPARE(QStringList(body.keys()), QStringList(expected.keys()));
}

// Base64 text without a data prefix. Rows either put "data:image/png;base64," before it or pass it
// bare, and the body is expected to carry exactly this text.
const QString kPng = QStringLiteral("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

} // namespace

// The tests come in pairs: a function ending in _data declares columns and streams one value per
// column in that order, and its partner fetches them by column name. Renaming, reordering or
// retyping a column means changing the addColumn call, each row and the QFETCH together. The
// partner calls one builder with the row's inputs and compares the result.
class TstSearchBodies : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and again before each data row, so a login
    // value changed by one row, as shareBody does with the tenant, is back in place for the next.
    void init()
    {
        launcher::LoginWriteLocker lock;
        launcher::sLoginInfo->userId = QStringLiteral("u-1");
        launcher::sLoginInfo->tenantId = QStringLiteral("t-1");
    }

    void typeTableAndPrefix()
    {
        const QList<QPair<QString, int>> table{{"视音频", 0}, {"音频", 1}, {"图片", 3}, {"文档", 4},
                                               {"文件夹", 7}, {"图书", 17}, {"其他", 100}};
        for (const auto &entry : table) {
            // Starts at -1 because 0 is a real code, that of the first entry. A lookup that
            // returned true without writing the result would otherwise pass there.
            int code = -1;
            QVERIFY(searchbody::typeCode(entry.first, &code));
            QCOMPARE(code, entry.second);
        }
        // The match is exact: a trailing space, an empty label or an English name finds nothing.
        // "全部" is no entry either, as it stands for no type filter. These misses also pass a null
        // result pointer, which typeCode must accept.
        for (const QString &label : {QStringLiteral("全部"), QString(), QStringLiteral("图片 "), QStringLiteral("Audio")})
            QVERIFY(!searchbody::typeCode(label, nullptr));
        // The codes come in the order of the table, joined with commas. resourceLinkQuery expects
        // the same list in its query, with the commas percent-encoded.
        QCOMPARE(searchbody::allTypeCodes(), QStringLiteral("0,1,3,4,7,17,100"));
        // The prefix is removed wherever it occurs, not just at the start: AA and BB on either
        // side of the second one end up joined as AABB.
        QCOMPARE(searchbody::stripPicturePrefix("data:image/png;base64,AAdata:image/png;base64,BB"), QStringLiteral("AABB"));
        // The prefix is matched by case, so an upper-case DATA stays and the text comes back
        // unchanged.
        QCOMPARE(searchbody::stripPicturePrefix("DATA:image/png;base64,AA"), QStringLiteral("DATA:image/png;base64,AA"));
    }

    // The text form: indented, members sorted, each operator as written.
    void textForm()
    {
        // The members go in as start, conditions, limit and must come out as conditions, limit,
        // start, since QJsonObject keeps its keys sorted. The elements of the conditions array
        // keep the order they were given.
        QJsonObject body;
        body.insert("start", 0);
        // The three forms of a condition: Operator::Text with 5 writes "5" in quotes,
        // Operator::Number with 1 writes a bare 1, and the call with two arguments writes no
        // operator member at all.
        body.insert("conditions", QJsonArray{searchbody::condition("ID", "a", searchbody::Operator::Text, 5),
                                             searchbody::condition("DOMAINID", "b", searchbody::Operator::Number, 1),
                                             searchbody::condition("TYPE", "3")});
        body.insert("limit", 42);
        QCOMPARE(searchbody::serialise(body), QStringLiteral(R"({
    "conditions": [
        {
            "id": "ID",
            "operator": "5",
            "value": "a"
        },
        {
            "id": "DOMAINID",
            "operator": 1,
            "value": "b"
        },
        {
            "id": "TYPE",
            "value": "3"
        }
    ],
    "limit": 42,
    "start": 0
}
)"));
        // What the builders hand on is that form.
        WebNet net;
        QString text;
        net.CreateResInfoRequest(QString(), false, QString(), QString(), "F", 0, QString(), "全部", "u-1", "t-1",
                                 "created desc", text, 0, 42, false);
        // Parsing the text and writing it again as indented JSON must give the same characters,
        // which shows that the builder's output has the same layout as serialise() without
        // spelling out the whole body.
        QCOMPARE(text, QString::fromUtf8(QJsonDocument(parsed(text)).toJson(QJsonDocument::Indented)));
        // Both spellings must survive in one body: the quoted one comes from the standard
        // exclusions, the bare number from the DOMAINID exclusion. The second search text cannot
        // match the quoted form, because there a quote mark follows the space.
        QVERIFY(text.contains(QStringLiteral("\"operator\": \"1\"")));
        QVERIFY(text.contains(QStringLiteral("\"operator\": 1")));
    }

    // Folder listings and searches inside a folder.
    void listingBody_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("keywords");
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("groupIds");
        QTest::addColumn<int>("domainType");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tenant");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("assetLib");
        QTest::addColumn<QJsonObject>("expected");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<bool>("whole");

        // The folder condition has two shapes. A plain listing uses FOLDERID; once there is text,
        // a known type, a picture or result ids, the rows expect FULLPATH together with notF,
        // which keeps the folder itself out of its own results.
        const QJsonArray folderF = array(R"([{"id": "FOLDERID", "value": "F"}])");
        const QJsonArray fullPathF = array(R"([{"id": "FULLPATH", "value": "F"}])");
        const QJsonArray notF = array(R"([{"id": "ID", "operator": "1", "value": "F"}])");
        QJsonObject treeClick = object(R"({"limit": 42, "logRecord": true, "needFileInfo": true,
            "needHightLight": false, "needMetadataInfo": false, "needResourceLink": true, "needSummary": false,
            "onlySearchPublishObject": false, "orderBy": "created desc", "queryVectorSort": "knn",
            "queryVectorTextValue": "", "searchAclType": "list", "searchInFile": false, "start": 0,
            "tenantId": "t-1", "userId": "u-1"})");
        // Inserted afterwards because the array is assembled from shared parts. This is the one
        // listing row with whole set, so a member newly added to the builder's body shows up here
        // and must be added to this literal.
        treeClick.insert("conditions", concat({folderF, kAssetExclusion, kStandardText}));
        QTest::newRow("tree click") << "" << false << "" << "" << 0 << "" << "全部" << "t-1" << "created desc" << 0
                                    << false << treeClick << QStringList() << true;

        // Keyword mode without text is still a plain listing: FOLDERID and no conditionGroups.
        // What changes from the tree click is that both queryVector members disappear.
        QTest::newRow("keyword mode, nothing typed")
            << "" << true << "" << "" << 2 << "" << "全部" << "t-1" << "NAME asc" << 0 << false
            << QJsonObject{{"conditions", concat({folderF, kAssetExclusion, kStandardText})}, {"orderBy", "NAME asc"}}
            << QStringList{"queryVectorSort", "queryVectorTextValue", "conditionGroups"} << false;

        // Typed text becomes two alternatives, CONTENT and TAGUNION, nested in one outer group,
        // with the logic member on the first alone. The ID exclusion stands between the asset
        // exclusion and the standard rows.
        QTest::newRow("keyword search")
            << "" << true << "" << "" << 0 << "春运" << "全部" << "t-1" << "created desc" << 0 << false
            << QJsonObject{{"conditions", concat({fullPathF, kAssetExclusion, notF, kStandardText})},
                           {"conditionGroups", array(R"([{"conditionGroups": [
                                {"conditions": [{"id": "CONTENT", "value": "春运"}], "logic": 1},
                                {"conditions": [{"id": "TAGUNION", "value": "春运"}]}]}])")}}
            << QStringList{"queryVectorSort", "queryVectorTextValue"} << false;

        // The label 图片 maps to code 3, written here as the text "3" and placed before the ID
        // exclusion. The whole-space search writes the same code as a number.
        QTest::newRow("type filter")
            << "" << true << "" << "" << 1 << "" << "图片" << "t-1" << "created desc" << 0 << false
            << QJsonObject{{"conditions", concat({fullPathF, kAssetExclusion, array(R"([{"id": "TYPE", "value": "3"}])"),
                                                  notF, kStandardText})}}
            << QStringList{"conditionGroups"} << false;

        // With keywords false the typed text goes into queryVectorTextValue instead of
        // conditionGroups, while the conditions are the same as for a keyword search.
        QTest::newRow("search by meaning")
            << "" << false << "" << "" << 0 << "暴雨" << "全部" << "t-1" << "created desc" << 0 << false
            << QJsonObject{{"conditions", concat({fullPathF, kAssetExclusion, notF, kStandardText})},
                           {"queryVectorSort", "knn"}, {"queryVectorTextValue", "暴雨"}}
            << QStringList{"conditionGroups"} << false;

        // With assetLib set, the DOMAINID exclusion is left out; the rest of the listing
        // conditions stay.
        QTest::newRow("asset library")
            << "" << true << "" << "" << 4 << "" << "全部" << "t-1" << "created desc" << 0 << true
            << QJsonObject{{"conditions", concat({folderF, kStandardText})}} << QStringList() << false;

        // Domain type 18 replaces the folder by one ID condition holding the comma-separated list
        // as a single string. The folder F, the asset exclusion and the chosen type 图片 all have no
        // effect on the conditions.
        QTest::newRow("group share ignores the type")
            << "" << true << "" << "g1,g2" << 18 << "" << "图片" << "t-1" << "created desc" << 0 << false
            << QJsonObject{{"conditions", concat({array(R"([{"id": "ID", "operator": "5", "value": "g1,g2"}])"),
                                                  kStandardText})}}
            << QStringList() << false;

        // When a picture and result ids arrive together the picture wins: no RESOURCEID condition
        // is written and the caller's order, NAME asc, is kept. The picture is sent without its
        // data prefix.
        QTest::newRow("picture drops the ids")
            << "data:image/png;base64," + kPng << false << "r1,r2" << "" << 0 << "" << "全部" << "t-1" << "NAME asc"
            << 0 << false
            << QJsonObject{{"conditions", concat({fullPathF, kAssetExclusion, notF, kStandardText})},
                           {"queryVectorImageData", kPng}, {"queryVectorSort", "knn"}, {"orderBy", "NAME asc"}}
            << QStringList{"queryVectorTextValue"} << false;

        // Without a picture the ids are appended after the standard rows, with a numeric operator
        // 5, and the requested NAME asc gives way to created desc.
        QTest::newRow("result ids force the order")
            << "" << true << "r1,r2" << "" << 0 << "" << "全部" << "t-1" << "NAME asc" << 0 << false
            << QJsonObject{{"conditions",
                            concat({fullPathF, kAssetExclusion, notF, kStandardText,
                                    array(R"([{"id": "RESOURCEID", "operator": 5, "value": "r1,r2"}])")})},
                           {"orderBy", "created desc"}}
            << QStringList() << false;

        // Whether there is a picture is decided after the prefix is stripped. Nothing is left
        // here, so the body falls back to the plain FOLDERID listing with an empty
        // queryVectorTextValue.
        QTest::newRow("prefix alone is no picture")
            << "data:image/png;base64," << false << "" << "" << 0 << "" << "全部" << "t-1" << "created desc" << 0
            << false
            << QJsonObject{{"conditions", concat({folderF, kAssetExclusion, kStandardText})},
                           {"queryVectorTextValue", ""}}
            << QStringList{"queryVectorImageData"} << false;

        // An empty tenant drops the tenantId member, an empty order becomes created desc, and
        // start is page times page size: 3 * 42 = 126.
        QTest::newRow("no tenant, no order, page 3")
            << "" << true << "" << "" << 0 << "" << "全部" << "" << "" << 3 << false
            << QJsonObject{{"orderBy", "created desc"}, {"start", 126}, {"limit", 42}} << QStringList{"tenantId"}
            << false;

        // A label that typeCode does not know acts like 全部: no TYPE condition, and the folder
        // condition stays FOLDERID.
        QTest::newRow("label outside the table")
            << "" << true << "" << "" << 0 << "" << "杂项" << "t-1" << "created desc" << 0 << false
            << QJsonObject{{"conditions", concat({folderF, kAssetExclusion, kStandardText})}} << QStringList()
            << false;
    }

    void listingBody()
    {
        QFETCH(QString, picture);
        QFETCH(bool, keywords);
        QFETCH(QString, ids);
        QFETCH(QString, groupIds);
        QFETCH(int, domainType);
        QFETCH(QString, content);
        QFETCH(QString, label);
        QFETCH(QString, tenant);
        QFETCH(QString, orderBy);
        QFETCH(int, page);
        QFETCH(bool, assetLib);
        QFETCH(QJsonObject, expected);
        QFETCH(QStringList, absent);
        QFETCH(bool, whole);
        WebNet net;
        // Starts out filled so that a builder which appended to the text, or left it alone, would
        // produce something that does not parse.
        QString text = QStringLiteral("left over");
        net.CreateResInfoRequest(picture, keywords, ids, groupIds, "F", domainType, content, label, "u-1", tenant,
                                 orderBy, text, page, 42, assetLib);
        compareBody(parsed(text), expected, absent, whole);
    }

    void shareBody_data()
    {
        QTest::addColumn<int>("domainType");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("tenant");
        QTest::addColumn<QJsonObject>("expected");
        QTest::addColumn<bool>("whole");

        QJsonObject mine = object(R"({"limit": 42, "logRecord": true, "needAllBasicInfo": true,
            "needFileInfo": true, "needResourceLink": true, "onlySearchPublishObject": false,
            "orderBy": "created desc", "start": 0, "tenantId": "t-1", "userId": "u-1"})");
        // For domain type 14 the ids come from myShareResourceId. The answer also carries
        // share2MeResourceId, which must not reach the body.
        mine.insert("conditions", concat({array(R"([{"id": "ID", "operator": "5", "value": "s1,s2"}])"), kStandardText}));
        QTest::newRow("my shares") << 14 << object(R"({"myShareResourceId": "s1,s2", "share2MeResourceId": "x"})")
                                   << 0 << "t-1" << mine << true;

        // Two further exclusions for domain type 15, placed before the standard ones. The value
        // u-1 is the user id that init() stores in the login data.
        const QJsonArray toMe = array(R"([{"id": "DOMAINID", "operator": "1", "value": "u-1"},
                                          {"id": "DOMAINID", "operator": "1", "value": "PUBLIC_DOMAIN"}])");
        // Id lists missing from the answer are written as "123" in both alternatives, so the
        // RESOURCEID and FOLDERID conditions are present even for an empty answer.
        QTest::newRow("shared with me, empty answer")
            << 15 << QJsonObject() << 0 << "t-1"
            << QJsonObject{{"conditions", concat({toMe, kStandardText})},
                           {"conditionGroups", array(R"([{"conditionGroups": [
                                {"conditions": [{"id": "RESOURCEID", "operator": "5", "value": "123"}], "logic": 1},
                                {"conditions": [{"id": "FOLDERID", "operator": "5", "value": "123"}]}]}])")}}
            << false;
        // Each list goes to its own alternative, r1 to RESOURCEID and f1,f2 to FOLDERID, and
        // myShareResourceId is ignored for this domain type.
        QTest::newRow("shared with me, ids")
            << 15 << object(R"({"share2MeResourceId": "r1", "share2MeFolderId": "f1,f2", "myShareResourceId": "m"})")
            << 0 << "t-1"
            << QJsonObject{{"conditionGroups", array(R"([{"conditionGroups": [
                                {"conditions": [{"id": "RESOURCEID", "operator": "5", "value": "r1"}], "logic": 1},
                                {"conditions": [{"id": "FOLDERID", "operator": "5", "value": "f1,f2"}]}]}])")}}
            << false;
        // The number 5 is not converted to text; it counts as missing and gives "123". Unlike the
        // folder listing, this body keeps tenantId when it is empty. Page 1 starts at 1 * 42 = 42.
        QTest::newRow("member that is no text, page 1, no tenant")
            << 14 << object(R"({"myShareResourceId": 5})") << 1 << ""
            << QJsonObject{{"conditions", concat({array(R"([{"id": "ID", "operator": "5", "value": "123"}])"), kStandardText})},
                           {"start", 42}, {"tenantId", ""}}
            << false;
    }

    void shareBody()
    {
        QFETCH(int, domainType);
        QFETCH(QJsonObject, answer);
        QFETCH(int, page);
        QFETCH(QString, tenant);
        QFETCH(QJsonObject, expected);
        QFETCH(bool, whole);
        {
            // createResShareSearchRequest has no tenant parameter, so the row's tenant has to
            // reach it through the login data. The inner block releases the write lock before the
            // builder runs.
            launcher::LoginWriteLocker lock;
            launcher::sLoginInfo->tenantId = tenant;
        }
        WebNet net;
        QString text;
        net.createResShareSearchRequest(domainType, answer, page, 42, text);
        compareBody(parsed(text), expected, {}, whole);
    }

    // The whole-space search.
    void spaceSearchBody_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("keywords");
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("domainIds");
        QTest::addColumn<QJsonObject>("expected");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<bool>("whole");

        // Builds the group that limits where the search looks: one condition with a numeric
        // operator 5. The field varies by row: FOLDERID when nothing is searched for, FULLPATH
        // with text, a picture or a type inside a folder, and DOMAINID for a type filter alone
        // over the whole space.
        auto scope = [](const char *field, const char *value) {
            return QJsonObject{{"conditionGroups", QJsonArray{QJsonObject{{"conditions",
                QJsonArray{QJsonObject{{"id", field}, {"operator", 5}, {"value", value}}}}}}}};
        };
        // The type code is a number here, 3 and not "3", and it sits in a group of its own instead
        // of among the conditions.
        const QJsonObject typeSet = object(R"({"conditionGroups": [{"conditions": [{"id": "TYPE", "value": 3}], "logic": 1}]})");
        const QJsonObject keywordSet = object(R"({"conditionGroups": [
            {"conditions": [{"id": "CONTENT", "value": "abc"}], "logic": 1},
            {"conditions": [{"id": "TAGUNION", "value": "abc"}]}]})");
        const QJsonArray notF = array(R"([{"id": "ID", "operator": "1", "value": "F"}])");

        QJsonObject nothing = object(R"({"limit": 42, "logRecord": true, "needAllBasicInfo": true,
            "needFileInfo": true, "needResourceLink": true, "onlySearchPublishObject": false,
            "orderBy": "created desc", "queryVectorSort": "knn", "queryVectorTextValue": "", "resultShow": 1,
            "start": 0, "tenantId": "t-1", "userId": "u-1"})");
        // For the whole space, the ids come from launcher::domainIds, which the test sets from the
        // domainIds column.
        nothing.insert("conditionGroups", QJsonArray{scope("FOLDERID", "d1,d2")});
        nothing.insert("conditions", wholeSpaceConditions());
        QTest::newRow("whole space") << "_GLOBAL_DOMAIN_" << "" << false << "" << "" << "全部" << "created desc" << 0
                                     << "d1,d2" << nothing << QStringList() << true;
        // An empty folder id must give the very same body as _GLOBAL_DOMAIN_, hence the shared
        // expectation.
        QTest::newRow("empty folder id") << "" << "" << false << "" << "" << "全部" << "created desc" << 0 << "d1,d2"
                                         << nothing << QStringList() << true;
        QTest::newRow("keyword")
            << "_GLOBAL_DOMAIN_" << "" << true << "" << "abc" << "全部" << "created desc" << 0 << "d1,d2"
            << QJsonObject{{"conditionGroups", QJsonArray{scope("FULLPATH", "d1,d2"), keywordSet}},
                           {"conditions", wholeSpaceConditions()}}
            << QStringList{"queryVectorSort", "queryVectorTextValue"} << false;
        // With a real folder the scope is F and the domain id d1 is ignored. The type filter makes
        // this a search, so the folder's own ID exclusion appears between head and tail.
        QTest::newRow("folder, pictures")
            << "F" << "" << false << "" << "" << "图片" << "created desc" << 0 << "d1"
            << QJsonObject{{"conditionGroups", QJsonArray{scope("FULLPATH", "F"), typeSet}},
                           {"conditions", wholeSpaceConditions(notF)}}
            << QStringList() << false;
        QTest::newRow("folder, nothing typed")
            << "F" << "" << false << "" << "" << "全部" << "created desc" << 0 << "d1"
            << QJsonObject{{"conditionGroups", QJsonArray{scope("FOLDERID", "F")}}, {"conditions", wholeSpaceConditions()}}
            << QStringList() << false;
        // An empty label is not the same as 全部: it filters by 100, the code of 其他, although
        // typeCode itself rejects an empty label.
        QTest::newRow("empty label is other")
            << "_GLOBAL_DOMAIN_" << "" << true << "" << "" << "" << "created desc" << 0 << "d1"
            << QJsonObject{{"conditionGroups",
                            QJsonArray{scope("DOMAINID", "d1"),
                                       object(R"({"conditionGroups": [{"conditions": [{"id": "TYPE", "value": 100}], "logic": 1}]})")}}}
            << QStringList() << false;
        QTest::newRow("by meaning")
            << "_GLOBAL_DOMAIN_" << "" << false << "" << "abc" << "全部" << "created desc" << 0 << "d1"
            << QJsonObject{{"conditionGroups", QJsonArray{scope("FULLPATH", "d1")}}, {"queryVectorTextValue", "abc"},
                           {"queryVectorSort", "knn"}}
            << QStringList() << false;
        QTest::newRow("picture")
            << "_GLOBAL_DOMAIN_" << "data:image/png;base64," + kPng << false << "" << "" << "全部" << "created desc" << 0
            << "d1"
            << QJsonObject{{"conditionGroups", QJsonArray{scope("FULLPATH", "d1")}}, {"queryVectorImageData", kPng},
                           {"queryVectorSort", "knn"}}
            << QStringList{"queryVectorTextValue"} << false;
        QTest::newRow("prefix alone")
            << "_GLOBAL_DOMAIN_" << "data:image/png;base64," << false << "" << "" << "全部" << "created desc" << 0
            << "d1"
            << QJsonObject{{"conditionGroups", QJsonArray{scope("FOLDERID", "d1")}}, {"queryVectorTextValue", ""}}
            << QStringList{"queryVectorImageData"} << false;
        // Here the RESOURCEID condition stands in the middle of the exclusions, not at the end as
        // in a folder listing. The order is again forced to created desc.
        QTest::newRow("result ids")
            << "_GLOBAL_DOMAIN_" << "" << true << "r1,r2" << "" << "全部" << "NAME asc" << 0 << "d1"
            << QJsonObject{{"conditions",
                            wholeSpaceConditions(array(R"([{"id": "RESOURCEID", "operator": 5, "value": "r1,r2"}])"))},
                           {"orderBy", "created desc"}}
            << QStringList() << false;
        // The picture is passed without a prefix and in keyword mode, and still displaces the ids:
        // no RESOURCEID condition, and NAME asc is kept.
        QTest::newRow("result ids with a picture")
            << "_GLOBAL_DOMAIN_" << kPng << true << "r1,r2" << "" << "全部" << "NAME asc" << 0 << "d1"
            << QJsonObject{{"conditions", wholeSpaceConditions()}, {"orderBy", "NAME asc"}} << QStringList() << false;
        // With no domain ids the scope group is still written, holding an empty value. Page 2
        // starts at 2 * 42 = 84.
        QTest::newRow("page 2, no domains yet")
            << "_GLOBAL_DOMAIN_" << "" << true << "" << "" << "全部" << "created desc" << 2 << ""
            << QJsonObject{{"conditionGroups", QJsonArray{scope("FOLDERID", "")}}, {"start", 84}, {"limit", 42}}
            << QStringList() << false;
    }

    void spaceSearchBody()
    {
        QFETCH(QString, folder);
        QFETCH(QString, picture);
        QFETCH(bool, keywords);
        QFETCH(QString, ids);
        QFETCH(QString, content);
        QFETCH(QString, label);
        QFETCH(QString, orderBy);
        QFETCH(int, page);
        QFETCH(QString, domainIds);
        QFETCH(QJsonObject, expected);
        QFETCH(QStringList, absent);
        QFETCH(bool, whole);
        // This global is not reset by init(), so it has to be set for each row before the builder
        // runs. User and tenant, which createSearchRequest does not take as arguments either, come
        // from the login data.
        launcher::domainIds = domainIds;
        WebNet net;
        QString text;
        net.createSearchRequest(folder, picture, keywords, ids, text, content, label, orderBy, page, 42);
        compareBody(parsed(text), expected, absent, whole);
    }

    void resourceLinkQuery_data()
    {
        QTest::addColumn<int>("domainType");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("expected");
        const QString head = QStringLiteral("mox/api/user/folder/resourceLink?userId=u-1&folderId=F&");
        // The type parameter depends on domain type and label: 17 adds type=1 and 16 adds type=2
        // when the label is 全部. The text is compared as a whole, so the order of the parameters
        // and the %2C for each comma are pinned too.
        QTest::newRow("favourites") << 17 << "全部" << 0
                                    << head + "start=0&limit=42&needFileInfo=1&needResourceInfo=1&tenantId=t-1"
                                              "&resourceType=0%2C1%2C3%2C4%2C7%2C17%2C100&type=1";
        QTest::newRow("resource-link folder") << 16 << "全部" << 0
                                              << head + "start=0&limit=42&needFileInfo=1&needResourceInfo=1&tenantId=t-1"
                                                        "&resourceType=0%2C1%2C3%2C4%2C7%2C17%2C100&type=2";
        // Choosing a type leaves just its code in resourceType and drops the type parameter, even
        // for domain type 17.
        QTest::newRow("pictures, no type") << 17 << "图片" << 0
                                           << head + "start=0&limit=42&needFileInfo=1&needResourceInfo=1&tenantId=t-1"
                                                     "&resourceType=3";
        // Domain type 4 gets no type parameter although the label is 全部. Page 2 gives start=84.
        QTest::newRow("other domain, page 2") << 4 << "全部" << 2
                                              << head + "start=84&limit=42&needFileInfo=1&needResourceInfo=1&tenantId=t-1"
                                                        "&resourceType=0%2C1%2C3%2C4%2C7%2C17%2C100";
    }

    void resourceLinkQuery()
    {
        QFETCH(int, domainType);
        QFETCH(QString, label);
        QFETCH(int, page);
        QFETCH(QString, expected);
        WebNet net;
        QString query;
        net.CreateResLinkInfoRequest("F", domainType, label, "u-1", "t-1", query, page, 42);
        QCOMPARE(query, expected);
    }

    // A picture in a log line is written as its length, wherever the member
    // stands and however the text is laid out.
    void pictureRedaction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString big(200000, QLatin1Char('A'));
        QTest::newRow("indented body") << "{\n    \"queryVectorImageData\": \"" + big + "\",\n    \"start\": 0\n}"
                                       << "{\n    \"queryVectorImageData\": \"<200000 characters>\",\n    \"start\": 0\n}";
        // Both occurrences are replaced, the nested one included, with lengths 3 and 2. The space
        // before the second colon must survive, so the text cannot simply be parsed and written
        // out again.
        QTest::newRow("compact, twice") << "{\"queryVectorImageData\":\"abc\",\"x\":{\"queryVectorImageData\" : \"de\"}}"
                                        << "{\"queryVectorImageData\":\"<3 characters>\",\"x\":{\"queryVectorImageData\" : \"<2 characters>\"}}";
        // The escaped quote does not end the value. The length counts the characters as they stand
        // in the text, backslash included: a, \, " and b make 4, not the 3 of the decoded string.
        QTest::newRow("escaped quote inside") << "{\"queryVectorImageData\":\"a\\\"b\",\"n\":1}"
                                              << "{\"queryVectorImageData\":\"<4 characters>\",\"n\":1}";
        // A value cut off before its closing quote is still replaced, counted up to the end of the
        // text, and no closing quote is added.
        QTest::newRow("unterminated") << "{\"queryVectorImageData\":\"abcd" << "{\"queryVectorImageData\":\"<4 characters>";
        QTest::newRow("other members kept") << "{\"queryVectorTextValue\":\"abc\",\"imageName\":\"p\"}"
                                            << "{\"queryVectorTextValue\":\"abc\",\"imageName\":\"p\"}";
        // A value that is not a string has no length to report, so null is passed through
        // unchanged.
        QTest::newRow("not a string value") << "{\"queryVectorImageData\": null}" << "{\"queryVectorImageData\": null}";
    }

    void pictureRedaction()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(NetworkHelper::redactPictureData(text), expected);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstSearchBodies)
#include "tst_searchbodies.moc"
