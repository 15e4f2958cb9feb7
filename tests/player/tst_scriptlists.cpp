// JSON lists built straight into a script engine: the values, member order
// and prototypes must be exactly what the engine's own conversion of the same
// JSON gives, since the window cannot tell which way its lists came.
#include "scriptlists.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// A text that tells apart what JSON.stringify hides: undefined members,
// negative zero, own member order, holes and an object's prototype.
const char kDescribe[] = R"JS(
(function describe(value) {
    if (value === undefined) return "undefined";
    if (value === null) return "null";
    if (typeof value === "number") return Object.is(value, -0) ? "-0" : "n:" + value;
    if (typeof value === "string") return "s:" + JSON.stringify(value);
    if (typeof value === "boolean") return "b:" + value;
    if (Array.isArray(value)) {
        let text = "[" + value.length + ":";
        for (let i = 0; i < value.length; ++i)
            text += (i in value ? describe(value[i]) : "hole") + ",";
        return text + "]";
    }
    const prototype = Object.getPrototypeOf(value);
    let text = "{" + (prototype === Object.prototype ? "" : "proto=" + (prototype === null ? "null" : describe(prototype)) + ";");
    for (const name of Object.getOwnPropertyNames(value))
        text += JSON.stringify(name) + "=" + describe(value[name]) + ",";
    return text + "}";
})
)JS";

QJsonArray parsed(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (!document.isArray())
        qWarning() << "fixture is not a JSON array:" << error.errorString();
    return document.array();
}

} // namespace

class TestScriptLists : public QObject
{
    Q_OBJECT
private slots:
    void sameAsEngineConversion_data();
    void sameAsEngineConversion();
    void protoMemberIsData_data();
    void protoMemberIsData();
    void membersWrittenByHand();
    void jsonTextsWrittenWhileBuilding();
    void jsonTextAsStringify_data();
    void jsonTextAsStringify();
    void severalListsAndEngines();
    void deepNesting();
    void noEngine();
};

void TestScriptLists::sameAsEngineConversion_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("empty list") << QByteArray("[]");
    QTest::newRow("scalars") << QByteArray(R"([null, true, false, 0, -0.0, 1.5, -3, 1e300, 9007199254740993,
                                               12345678901234567890, "", "text", "汉字"])");
    QTest::newRow("objects and arrays in any nesting")
        << QByteArray(R"([{"id":"f1","groupType":-1,"faceName":"","score":0.9,"empty":{},"none":[],
                           "faceDetails":[{"startFrame":0,"endFrame":50},{"startFrame":75,"endFrame":90,"x":null}]},
                          [[1,[2,[3]]],{"a":{"b":{"c":[true]}}}], {}])");
    QTest::newRow("members in server order come out in the JSON object's order")
        << QByteArray(R"([{"z":1,"id":"a","Z":2,"_":3,"inPoint":4,"a":5,"b":6,"c":7,"d":8,"e":9,"f":10}])");
    QTest::newRow("member names with meaning to the script")
        << QByteArray(R"([{"0":"zero","length":3,"":"empty","constructor":"c","toString":{"a":1},"1e3":[]}])");
    // Names are taken over from the last object of the same size where they
    // match: objects that share some names, at the same or other places, one
    // nested in another of its size, and objects too large to be kept.
    QString wide = QStringLiteral("{");
    for (int i = 0; i < 40; ++i)
        wide += QStringLiteral("\"m%1\":%1,").arg(i);
    wide += QStringLiteral("\"last\":0},{");
    for (int i = 0; i < 40; ++i)
        wide += QStringLiteral("\"m%1\":%1,").arg(i);
    wide += QStringLiteral("\"lest\":1}]");
    QTest::newRow("objects of one size with other members")
        << QByteArray(QByteArray(R"([{"a":1,"b":2,"c":3},{"a":1,"b":2,"d":3},{"a":1,"c":2,"d":3},{"b":1,"c":2,"d":3},
                          {"a":{"a":1,"b":2,"c":3},"b":{"x":1,"y":2,"z":3},"c":[{"a":0,"b":0,"c":0}]},
                          {"a":1,"b":2,"c":3},{"c":1},{"d":1},{"":1},{"c":1},{"ab":1,"b":2,"c":3},)")
           + wide.toUtf8());
    // Objects of one set of names are made in one go; past a few hundred
    // such shapes, member by member; both in the same list.
    QByteArray shapes = "[";
    for (int i = 0; i < 300; ++i)
        shapes += QStringLiteral(R"({"s%1":%1,"t":{"u%1":[%1,{"s%1":"v"}]}},)").arg(i).toUtf8();
    shapes += R"({"s0":0,"t":{"u0":[0,{"s0":"v"}]}},{"s299":1,"t":{"u299":[]}}])";
    QTest::newRow("more shapes of objects than are compiled") << shapes;
    QTest::newRow("repeated texts and texts equal to names")
        << QByteArray(R"([{"type":"titles","content":"type"},{"type":"titles","content":"titles"},"titles","type"])");
    QTest::newRow("text holding the joining character")
        << QByteArray("[\"a\xef\xbf\xbf" "b\", \"\xef\xbf\xbf\", {\"k\":\"\xef\xbf\xbf\"}]");
    QTest::newRow("member name holding the joining character")
        << QByteArray("[{\"a\xef\xbf\xbf" "b\":1,\"c\":\"d\"}]");
    QTest::newRow("control characters and unpaired surrogates")
        << QByteArray(R"(["\u0000", "a\u0001b", "\ud800", "x\udc00y", "\ud83d\ude00", {"\u0000":"\u0000"}])");
}

void TestScriptLists::sameAsEngineConversion()
{
    QFETCH(QByteArray, json);
    const QJsonArray array = parsed(json);
    QJSEngine engine;
    const QJSValue describe = engine.evaluate(QString::fromLatin1(kDescribe));

    ScriptListWriter writer;
    writer.add(array);
    const QJSValue built = writer.take(&engine);
    QVERIFY(built.isArray());
    QCOMPARE(built.property(QStringLiteral("length")).toInt(), 1);
    QCOMPARE(describe.call({ built.property(0) }).toString(), describe.call({ engine.toScriptValue(array) }).toString());
}

// A member named "__proto__" is data, as JSON.parse makes it: the server's
// value neither becomes the object's prototype nor (a number or text) makes
// the engine throw half-way through the list.
void TestScriptLists::protoMemberIsData_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("described");
    QTest::newRow("an object")
        << QByteArray(R"([{"__proto__":{"faceName":"x"},"a":1}])")
        << QStringLiteral(R"([1:{"__proto__"={"faceName"=s:"x",},"a"=n:1,},])");
    QTest::newRow("a number") << QByteArray(R"([{"__proto__":5,"z":[{"__proto__":"t"}]},{"b":true}])")
                              << QStringLiteral(R"([2:{"__proto__"=n:5,"z"=[1:{"__proto__"=s:"t",},],},{"b"=b:true,},])");
    QTest::newRow("null") << QByteArray(R"([{"__proto__":null}])") << QStringLiteral(R"([1:{"__proto__"=null,},])");
}

void TestScriptLists::protoMemberIsData()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, described);
    QJSEngine engine;
    const QJSValue describe = engine.evaluate(QString::fromLatin1(kDescribe));
    ScriptListWriter writer;
    writer.add(parsed(json));
    const QJSValue built = writer.take(&engine);
    QVERIFY2(built.isArray(), qPrintable(built.toString()));
    QCOMPARE(describe.call({ built.property(0) }).toString(), described);
}

// The text logged for a list is the one JSON.stringify gives for the value
// built from it, whatever the numbers, texts and member names.
void TestScriptLists::jsonTextAsStringify_data()
{
    sameAsEngineConversion_data();
    QTest::newRow("numbers around the notation bounds")
        << QByteArray(R"([0.000001, 0.0000001, 1.5e-7, 123e-20, 1e20, 1e21, 1.5e21, 123456789012345680000, -1e-7,
                          -2.5e30, 0.1, 0.30000000000000004, 5e-324, 1.7976931348623157e308, 3200.4, 100, 4.35, -0])");
    QTest::newRow("member names that are array indexes come first, in numeric order")
        << QByteArray(R"([{"b":1,"10":2,"9":3,"a":[{"2":0,"01":1,"-1":2,"4294967294":3,"4294967295":4,"1.5":5}],
                           "0":{"x":1}}, {"7":"only"}])");
    QTest::newRow("quotes, backslashes and escapes")
        << QByteArray(R"(["a\"b\\c\/d", "\b\f\n\r\t\u001f\u007f", "\u2028\u2029", {"\"k\\":"v"}])");
}

void TestScriptLists::jsonTextAsStringify()
{
    QFETCH(QByteArray, json);
    const QJsonArray array = parsed(json);
    QJSEngine engine;
    const QJSValue stringify = engine.evaluate(QStringLiteral("(function (value) { return JSON.stringify(value) })"));
    ScriptListWriter writer;
    writer.add(array);
    writer.add(QJsonArray());
    writer.beginObject(3);
    writer.name(QStringLiteral("kept"));
    writer.add(1.0);
    writer.name(QStringLiteral("dropped"));
    writer.add(QJsonValue(QJsonValue::Undefined));
    writer.name(QStringLiteral("list"));
    writer.beginArray(2);
    writer.add(QJsonValue(QJsonValue::Undefined));
    writer.add(QStringLiteral("x"));
    const QStringList texts = writer.jsonTexts();
    const QJSValue built = writer.take(&engine);
    QCOMPARE(texts.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(texts.at(i), stringify.call({ built.property(i) }).toString());
}

// The speech items are written member by member: numbers by name index,
// the same text twice, and a list that a second take starts afresh.
void TestScriptLists::membersWrittenByHand()
{
    QJSEngine engine;
    const QJSValue describe = engine.evaluate(QString::fromLatin1(kDescribe));
    ScriptListWriter writer;
    const int id = writer.nameIndex(QStringLiteral("id"));
    const int inPoint = writer.nameIndex(QStringLiteral("inPoint"));
    writer.beginArray(2);
    for (int i = 0; i < 2; ++i) {
        writer.beginObject(4);
        writer.name(QStringLiteral("content"));
        writer.add(QStringLiteral("同一句"));
        writer.name(id);
        writer.add(QStringLiteral("s%1").arg(i));
        writer.name(inPoint);
        writer.add(1000.9 * i);
        writer.name(QStringLiteral("marked"));
        writer.add(i == 1);
    }
    const QJsonArray expected{ QJsonObject{ { "content", "同一句" }, { "id", "s0" }, { "inPoint", 0 }, { "marked", false } },
                               QJsonObject{ { "content", "同一句" }, { "id", "s1" }, { "inPoint", 1000.9 }, { "marked", true } } };
    QCOMPARE(describe.call({ writer.take(&engine).property(0) }).toString(),
             describe.call({ engine.toScriptValue(expected) }).toString());

    // Nothing of the first list is left behind: names and texts start again.
    writer.add(QJsonArray{ QJsonObject{ { "other", "s1" } } });
    QCOMPARE(describe.call({ writer.take(&engine) }).toString(),
             describe.call({ engine.toScriptValue(QJsonArray{ QJsonArray{ QJsonObject{ { "other", "s1" } } } }) }).toString());
}

// The texts written on a second thread are the ones jsonTexts() gives, each
// on its value as a member the window's JSON, for-in and copies do not see;
// a text written by number twice is the same text in both places.
void TestScriptLists::jsonTextsWrittenWhileBuilding()
{
    QJSEngine engine;
    const QJSValue describe = engine.evaluate(QString::fromLatin1(kDescribe));
    const QJSValue visible = engine.evaluate(QStringLiteral(
        "(function (value) { let names = []; for (const name in value) names.push(name);"
        " return JSON.stringify(value) + '|' + names.join(',') + '|' + Object.keys(Object.assign({}, value)).join(',') })"));
    const QJsonArray faces = parsed(R"([{"id":"f1","faceDetails":[{"startFrame":0,"t":"00:01"}],"score":0.5}])");
    ScriptListWriter writer;
    for (int round = 0; round < 2; ++round) {
        writer.beginArray(1);
        writer.beginObject(2);
        const int text = writer.textIndex(QStringLiteral("同一句\n\"第二\""));
        writer.name(QStringLiteral("content"));
        writer.text(text);
        writer.name(QStringLiteral("rawcontent"));
        writer.text(text);
        writer.add(faces);
        writer.add(QStringLiteral("plain"));
        const QStringList texts = writer.jsonTexts();
        const QJSValue built = writer.takeWithJsonTexts(&engine);
        QVERIFY2(built.isArray(), qPrintable(built.toString()));
        const QJsonArray speech{ QJsonObject{ { "content", "同一句\n\"第二\"" }, { "rawcontent", "同一句\n\"第二\"" } } };
        QCOMPARE(describe.call({ built }).toString(),
                 describe.call({ engine.toScriptValue(QJsonArray{ speech, faces, "plain" }) }).toString());
        QCOMPARE(texts.size(), 3);
        for (int i = 0; i < 2; ++i) {
            const QJSValue value = built.property(quint32(i));
            QCOMPARE(value.property(QStringLiteral("jsonText")).toString(), texts.at(i));
            QCOMPARE(visible.call({ value }).toString(),
                     visible.call({ engine.toScriptValue(i == 0 ? speech : faces) }).toString());
        }
    }
    QTest::ignoreMessage(QtWarningMsg, "no script engine to build the lists in");
    writer.add(faces);
    QVERIFY(writer.takeWithJsonTexts(nullptr).isUndefined());
}

// Several values in one take keep their order, and one writer serves a
// second engine with values of that engine.
void TestScriptLists::severalListsAndEngines()
{
    const QJsonArray speech = parsed(R"([{"id":"s1","content":"大家好"}])");
    const QJsonArray faces = parsed(R"([{"id":"f1","faceDetails":[{"startFrame":0}]}])");
    ScriptListWriter writer;
    for (int round = 0; round < 2; ++round) {
        QJSEngine engine;
        const QJSValue describe = engine.evaluate(QString::fromLatin1(kDescribe));
        writer.add(speech);
        writer.add(QJsonArray());
        writer.add(faces);
        const QJSValue built = writer.take(&engine);
        QCOMPARE(describe.call({ built }).toString(),
                 describe.call({ engine.toScriptValue(QJsonArray{ speech, QJsonArray(), faces }) }).toString());
        // A value of this engine: the window's script can store it.
        QVERIFY(engine.globalObject().property(QStringLiteral("Array")).property(QStringLiteral("isArray"))
                    .call({ built.property(2) }).toBool());
    }
}

// The parser's own limit on nesting is deeper than a script's call depth.
void TestScriptLists::deepNesting()
{
    const int depth = 1000;
    const QByteArray json = "[" + QByteArray(depth, '[') + "\"deep\"" + QByteArray(depth, ']') + "]";
    const QJsonArray array = parsed(json);
    QCOMPARE(array.size(), 1);
    QJSEngine engine;
    const QJSValue describe = engine.evaluate(QString::fromLatin1(kDescribe));
    ScriptListWriter writer;
    writer.add(array);
    const QJSValue built = writer.take(&engine);
    QVERIFY2(built.isArray(), qPrintable(built.toString()));
    QJSValue inner = built.property(0);
    for (int i = 0; i < depth; ++i)
        inner = inner.property(0);
    QCOMPARE(inner.toString(), QStringLiteral("deep"));
}

void TestScriptLists::noEngine()
{
    ScriptListWriter writer;
    writer.add(parsed("[1]"));
    QTest::ignoreMessage(QtWarningMsg, "no script engine to build the lists in");
    QVERIFY(writer.take(nullptr).isUndefined());
    // Nothing carries over to the next take.
    QJSEngine engine;
    writer.add(parsed("[2]"));
    const QJSValue built = writer.take(&engine);
    QCOMPARE(built.property(QStringLiteral("length")).toInt(), 1);
    QCOMPARE(built.property(0).property(0).toInt(), 2);
}

QTEST_GUILESS_MAIN(TestScriptLists)
#include "tst_scriptlists.moc"
