// The metadata reply's lists read in parts: whatever ReplyLists accepts must
// be exactly what QJsonDocument::fromJson of the whole reply gives for the
// same members, and a reply the whole reading rejects must never be accepted
// (the caller then reads it whole and logs it, as before).
#include "replylists.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class TestReplyLists : public QObject
{
    Q_OBJECT

private slots:
    void sameAsWholeReading_data();
    void sameAsWholeReading();
    void everyTruncation();
    void everyChangedByte();
    void membersAndRanges();
};

namespace {

const QList<QLatin1String> kNames{ QLatin1String("voiceInfo"), QLatin1String("faceInfo"), QLatin1String("ocrInfo") };

// The lists as the whole reading gives them, or nothing when it gives no
// object.
std::optional<QList<QJsonArray>> wholeReading(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    QList<QJsonArray> lists;
    for (const QLatin1String &name : kNames)
        lists.append(document.object().value(name).toArray());
    return lists;
}

QByteArray text(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Values this long are read on threads of their own and arrays twice as
// long in halves: small enough that the samples are split everywhere.
constexpr qsizetype kSmallParts = 4;

// False (with the reason) when the reading in parts accepted the reply and
// differs from the whole reading.
bool sameAsWhole(const QByteArray &json, const std::optional<QList<QJsonArray>> &inParts, QByteArray *reason)
{
    if (!inParts)
        return true;
    const std::optional<QList<QJsonArray>> whole = wholeReading(json);
    if (!whole) {
        *reason = "accepted a reply the whole reading rejects: " + json.left(200).toPercentEncoding(" {}[]\":,");
        return false;
    }
    for (qsizetype k = 0; k < kNames.size(); ++k) {
        if (inParts->at(k) != whole->at(k) || text(inParts->at(k)) != text(whole->at(k))) {
            *reason = "list " + QByteArray(kNames.at(k).data()) + " differs: " + text(inParts->at(k)).left(200)
                + " against " + text(whole->at(k)).left(200);
            return false;
        }
    }
    return true;
}

QByteArray nested(int depth, const QByteArray &inner = "1")
{
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

// A reply with what the layout reading has to follow: texts holding brackets,
// quotes and backslashes, escapes, nesting, numbers of every form, members
// named twice, wide texts.
const QByteArray kSample = R"( {"voiceInfo":[{"id":"v\"1","content":"新闻]}\\","inPoint":-0,"outPoint":1e21},
  {"id":"v2","content":"\ud800 \u005c\"]","inPoint":0.0000001}],
 "faceInfo" : [ {"b":1,"a":[true,false,null],"a":{"x":"{"}} ] ,
 "other":{"voiceInfo":[9]},"n":-12.5E-3,"t":"\\\\","ocrInfo":[],"ocrInfo":[{"id":"o1","ocrDetails":[{"index":0,"content":"标题"}]}]}
)";

} // namespace

void TestReplyLists::sameAsWholeReading_data()
{
    QTest::addColumn<QByteArray>("json");
    // Whether the layout is one read here: then the reply is read in parts
    // exactly when the whole reading gives an object.
    QTest::addColumn<bool>("plainLayout");

    QTest::newRow("sample") << kSample << true;
    QTest::newRow("no lists") << QByteArray(R"({"x":1})") << true;
    QTest::newRow("empty object") << QByteArray(" {\n} ") << true;
    QTest::newRow("white space everywhere")
        << QByteArray(" \r\n{ \"voiceInfo\" :\t[ 1 , 2 ] ,\n\"ocrInfo\" : { } \r}\n ") << true;
    QTest::newRow("lists of other types")
        << QByteArray(R"({"voiceInfo":5,"faceInfo":"t","ocrInfo":null,"a":true,"b":false,"c":-0.0e+1})") << true;
    QTest::newRow("named twice, the last counts") << QByteArray(R"({"voiceInfo":[1],"faceInfo":[],"voiceInfo":[2]})") << true;
    QTest::newRow("named twice, the first invalid") << QByteArray(R"({"voiceInfo":[1,],"voiceInfo":[2]})") << true;
    QTest::newRow("another member invalid") << QByteArray(R"({"x":[1 2],"voiceInfo":[2]})") << true;
    QTest::newRow("texts with brackets and escapes")
        << QByteArray(R"({"voiceInfo":["]}\"\\","\\\\",{"a]":"{"}],"faceInfo":["\u005c\"]"]})") << true;
    QTest::newRow("escaped surrogates and nul")
        << QByteArray(R"({"ocrInfo":["\ud800","\udc00x","\ud83d\ude00","\u0000"]})") << true;
    // Long arrays are read in halves split at a comma between elements.
    QTest::newRow("halves") << QByteArray(R"({"voiceInfo":[ 1 ,"a,b", [2,3] ,{"c":[4]}, 5 , 6 ,7 ]})") << true;
    QTest::newRow("halves, comma at the end") << QByteArray(R"({"voiceInfo":[123456789, ]})") << true;
    QTest::newRow("halves, empty element") << QByteArray(R"({"voiceInfo":[1,2,3,4,5,,6,7,8,9]})") << true;
    QTest::newRow("halves, brackets mixed") << QByteArray(R"({"voiceInfo":[1,2,3,4,5,6,[7}]})") << true;
    QTest::newRow("halves, one long element") << QByteArray(R"({"voiceInfo":["abcdefghijklmnopqrstuvwxyz"]})") << true;
    QTest::newRow("members named twice inside") << QByteArray(R"({"faceInfo":[{"b":1,"a":2,"a":3,"":4}]})") << true;
    for (const int depth : { 1022, 1023, 1024, 1025, 1100 }) {
        QTest::addRow("nested %d deep", depth) << (R"({"voiceInfo":)" + nested(depth) + "}") << true;
        QTest::addRow("nested %d deep in another member", depth) << (R"({"x":)" + nested(depth) + R"(,"faceInfo":[]})") << true;
    }
    QTest::newRow("bad UTF-8 in a list") << QByteArray("{\"voiceInfo\":[\"\xff\"]}") << true;
    QTest::newRow("bad UTF-8 in another member") << QByteArray("{\"x\":\"\xc3\x28\",\"voiceInfo\":[]}") << true;
    QTest::newRow("overlong UTF-8") << QByteArray("{\"voiceInfo\":[\"\xc0\xaf\"]}") << true;
    QTest::newRow("surrogate as UTF-8") << QByteArray("{\"voiceInfo\":[\"\xed\xa0\x80\"]}") << true;
    QTest::newRow("UTF-8 cut short") << QByteArray("{\"voiceInfo\":[\"\xe6\x96\"]}") << true;
    QTest::newRow("raw control character in a text") << QByteArray("{\"voiceInfo\":[\"a\tb\x01\"]}") << true;
    const QByteArray nul(1, '\0');
    QTest::newRow("nul in a text") << (R"({"voiceInfo":["a)" + nul + R"(b"]})") << true;
    QTest::newRow("huge numbers")
        << QByteArray(R"({"voiceInfo":[1e400,-1e400,1e-400,123456789012345678901234567890,9223372036854775808,-9223372036854775809]})")
        << true;
    for (const char *number : { "01", "1.", ".5", "+1", "-", "1e", "1e+", "0x10", "Infinity", "NaN", "1 2", "--1",
                                "tru", "nulls", "true", "null", "-0", "1E5", "\"\"" }) {
        QTest::addRow("value %s", number) << (QByteArray(R"({"voiceInfo":[)") + number + "]}") << true;
        QTest::addRow("member %s", number) << (QByteArray(R"({"voiceInfo":)") + number + R"(,"ocrInfo":[1]})") << true;
    }
    // Layouts the reading in parts leaves to the whole reading.
    QTest::newRow("escape in a name") << QByteArray(R"({"voice\u0049nfo":[1]})") << false;
    QTest::newRow("wide name") << QByteArray(R"({"名":1,"voiceInfo":[1]})") << false;
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf{\"voiceInfo\":[1]}") << false;
    QTest::newRow("array reply") << QByteArray("[1]") << false;
    QTest::newRow("text reply") << QByteArray("\"voiceInfo\"") << false;
    QTest::newRow("empty reply") << QByteArray() << false;
    QTest::newRow("white space only") << QByteArray(" \n") << false;
    QTest::newRow("garbage after") << QByteArray(R"({"voiceInfo":[1]}x)") << false;
    QTest::newRow("second object after") << QByteArray(R"({"voiceInfo":[1]}{})") << false;
    QTest::newRow("nul after") << (R"({"voiceInfo":[1]})" + nul) << false;
    QTest::newRow("comma at the end") << QByteArray(R"({"voiceInfo":[1],})") << false;
    QTest::newRow("no colon") << QByteArray(R"({"voiceInfo" [1]})") << false;
    QTest::newRow("no comma") << QByteArray(R"({"voiceInfo":[1] "faceInfo":[]})") << false;
    QTest::newRow("name without quotes") << QByteArray(R"({voiceInfo:[1]})") << false;
    QTest::newRow("text not ended") << QByteArray(R"({"voiceInfo":["abc]})") << false;
    QTest::newRow("bracket not closed") << QByteArray(R"({"voiceInfo":[[1]})") << false;
    QTest::newRow("brackets mixed") << QByteArray(R"({"voiceInfo":[1}]})") << true;
    QTest::newRow("object not closed") << QByteArray(R"({"voiceInfo":[1])") << false;
    QTest::newRow("form feed as space") << QByteArray("{\f\"voiceInfo\":[1]}") << false;
}

void TestReplyLists::sameAsWholeReading()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, plainLayout);
    for (const qsizetype ownThreadSize : { ReplyLists::kOwnThreadSize, kSmallParts }) {
        const std::optional<QList<QJsonArray>> inParts = ReplyLists::read(json, kNames, ownThreadSize);
        QByteArray reason;
        QVERIFY2(sameAsWhole(json, inParts, &reason), reason.constData());
        // Read in parts whenever the layout is a plain one and the reply
        // valid: a reading that declined everything would pass the check
        // above.
        QCOMPARE(inParts.has_value(), plainLayout && wholeReading(json).has_value());
    }
}

// Every beginning of a valid reply is rejected by both readings (but where
// only white space is cut off).
void TestReplyLists::everyTruncation()
{
    for (qsizetype length = 0; length < kSample.size(); ++length) {
        const QByteArray json = kSample.left(length);
        for (const qsizetype ownThreadSize : { ReplyLists::kOwnThreadSize, kSmallParts }) {
            const std::optional<QList<QJsonArray>> inParts = ReplyLists::read(json, kNames, ownThreadSize);
            QByteArray reason;
            QVERIFY2(sameAsWhole(json, inParts, &reason), reason.constData());
            QCOMPARE(inParts.has_value(), wholeReading(json).has_value());
        }
    }
}

// Every byte of the sample changed to each of the bytes the layout reading
// looks at (and some it must leave to the whole reading): never accepted
// unless the whole reading agrees, with the same lists.
void TestReplyLists::everyChangedByte()
{
    int accepted = 0;
    for (qsizetype at = 0; at < kSample.size(); ++at) {
        for (const char byte : { '"', '\\', '[', ']', '{', '}', ',', ':', ' ', '\n', 'x', '0', '-', 'e', '\xff', '\0' }) {
            QByteArray json = kSample;
            if (json.at(at) == byte)
                continue;
            json[at] = byte;
            for (const qsizetype ownThreadSize : { ReplyLists::kOwnThreadSize, kSmallParts }) {
                const std::optional<QList<QJsonArray>> inParts = ReplyLists::read(json, kNames, ownThreadSize);
                QByteArray reason;
                QVERIFY2(sameAsWhole(json, inParts, &reason),
                         (reason + " (byte " + QByteArray::number(at) + ")").constData());
                accepted += inParts.has_value() ? 1 : 0;
            }
        }
    }
    // White space, digits and letters inside texts change nothing of the
    // layout: many of the changed replies are still read in parts.
    QVERIFY2(accepted > 1000, QByteArray::number(accepted).constData());
}

// The ranges found are the members' values as written.
void TestReplyLists::membersAndRanges()
{
    const QByteArray json = R"( { "a" : [ "]" , {"}":1} ] , "b":"x\"y" ,"c" :-1.5e3 , "a":{} } )";
    const std::optional<QList<ReplyLists::Member>> members = ReplyLists::members(json);
    QVERIFY(members);
    QStringList found;
    for (const ReplyLists::Member &member : *members)
        found << QString::fromLatin1(member.name + "=" + json.mid(member.begin, member.end - member.begin));
    QCOMPARE(found, QStringList({ R"(a=[ "]" , {"}":1} ])", R"(b="x\"y")", "c=-1.5e3", "a={}" }));
}

QTEST_GUILESS_MAIN(TestReplyLists)
#include "tst_replylists.moc"
