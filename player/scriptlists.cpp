#include "scriptlists.h"

#include <QByteArray>
#include <QDebug>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariantList>

namespace {

// What one entry of the value stream is; the bits above the tag carry the
// text's number, the name's number or the count of elements or members.
enum Tag { Null = 0, False = 1, True = 2, Number = 3, Text = 4, Array = 5, Object = 6, Undefined = 7 };

// Joins the texts for the trip into the engine, which splits them apart
// again in one native call. A noncharacter, absent from ordinary text; texts
// that hold it travel as a list instead.
const QChar kSeparator(0xFFFF);

// Builds the values from the stream: `opsBuffer` the entries, `numbersBuffer`
// the numbers in order of use, `texts` and `memberNames` the texts and member
// names by number, each either joined by `separator` or an array, and
// `dataName` the number of the name "__proto__" (-2 if unused: -1 stands for
// an array element).
// - Scalars are taken in line: a call per value would cost more than the
//   value itself.
// - Nesting is followed with a stack of its own, not by recursion, so a
//   deeply nested reply cannot exhaust the script engine's call depth.
// - Members are assigned as the engine's own JSON conversion assigns them,
//   but for "__proto__": a member of that name is plain data, as in
//   JSON.parse, never the object's prototype (the engine's assignment would
//   take a server's object as prototype, and throws for a number or text).
const char kBuilderSource[] = R"JS(
(function (opsBuffer, numbersBuffer, texts, memberNames, separator, dataName) {
    const ops = opsBuffer ? new Int32Array(opsBuffer) : [];
    const numbers = numbersBuffer ? new Float64Array(numbersBuffer) : [];
    const strings = typeof texts === "string" ? texts.split(separator) : texts;
    const names = typeof memberNames === "string" ? memberNames.split(separator) : memberNames;
    let at = 0;
    let number = 0;
    const outerValues = [], outerIsArray = [], outerCounts = [], outerIndexes = [];
    function scalar(entry) {
        switch (entry & 7) {
        case 0: return null;
        case 1: return false;
        case 2: return true;
        case 3: return numbers[number++];
        case 4: return strings[entry >> 3];
        default: return undefined;
        }
    }
    function container(entry) {
        const root = (entry & 7) === 5 ? new Array(entry >> 3) : {};
        let current = root, isArray = (entry & 7) === 5, count = entry >> 3, index = 0, depth = 0;
        for (;;) {
            if (index === count) {
                if (depth === 0)
                    return root;
                --depth;
                current = outerValues[depth];
                isArray = outerIsArray[depth];
                count = outerCounts[depth];
                index = outerIndexes[depth];
                continue;
            }
            const name = isArray ? -1 : ops[at++];
            const key = isArray ? index : names[name];
            ++index;
            const next = ops[at++];
            let value;
            switch (next & 7) {
            case 0: value = null; break;
            case 1: value = false; break;
            case 2: value = true; break;
            case 3: value = numbers[number++]; break;
            case 4: value = strings[next >> 3]; break;
            case 5: case 6:
                value = (next & 7) === 5 ? new Array(next >> 3) : {};
                outerValues[depth] = current;
                outerIsArray[depth] = isArray;
                outerCounts[depth] = count;
                outerIndexes[depth] = index;
                break;
            default: value = undefined;
            }
            if (name === dataName)
                Object.defineProperty(current, key, { value: value, writable: true, enumerable: true, configurable: true });
            else
                current[key] = value;
            if ((next & 7) === 5 || (next & 7) === 6) {
                ++depth;
                current = value;
                isArray = (next & 7) === 5;
                count = next >> 3;
                index = 0;
            }
        }
    }
    const values = [];
    while (at < ops.length) {
        const entry = ops[at++];
        values.push((entry & 7) === 5 || (entry & 7) === 6 ? container(entry) : scalar(entry));
    }
    return values;
})
)JS";

} // namespace

ScriptListWriter::ScriptListWriter() = default;
ScriptListWriter::~ScriptListWriter() = default;

int ScriptListWriter::indexOf(const QString &text, QHash<QString, int> &indexes, QStringList &list)
{
    // One look-up: a new entry starts at 0, and entries hold the number + 1.
    int &slot = indexes[text];
    if (slot > 0)
        return slot - 1;
    if (text.contains(kSeparator))
        separatorUsed = true;
    list.append(text);
    slot = int(list.size());
    return slot - 1;
}

void ScriptListWriter::beginArray(qsizetype count)
{
    op(Array, count);
}

void ScriptListWriter::beginObject(qsizetype count)
{
    op(Object, count);
}

int ScriptListWriter::nameIndex(const QString &member)
{
    return indexOf(member, nameIndexes, names);
}

void ScriptListWriter::name(const QString &member)
{
    ops.push_back(nameIndex(member));
}

void ScriptListWriter::name(int index)
{
    ops.push_back(index);
}

void ScriptListWriter::add(double number)
{
    op(Number);
    numbers.push_back(number);
}

void ScriptListWriter::add(const QString &text)
{
    op(Text, indexOf(text, stringIndexes, strings));
}

void ScriptListWriter::add(bool value)
{
    op(value ? True : False);
}

void ScriptListWriter::add(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: op(Null); break;
    case QJsonValue::Bool: add(value.toBool()); break;
    case QJsonValue::Double: add(value.toDouble()); break;
    case QJsonValue::String: add(value.toString()); break;
    case QJsonValue::Array: add(value.toArray()); break;
    case QJsonValue::Object: add(value.toObject()); break;
    case QJsonValue::Undefined: op(Undefined); break;
    }
}

void ScriptListWriter::add(const QJsonArray &array)
{
    beginArray(array.size());
    for (const QJsonValue &element : array)
        add(element);
}

void ScriptListWriter::add(const QJsonObject &object)
{
    beginObject(object.size());
    for (auto member = object.begin(); member != object.end(); ++member) {
        name(member.key());
        add(member.value());
    }
}

void ScriptListWriter::clear()
{
    ops.clear();
    numbers.clear();
    strings.clear();
    stringIndexes.clear();
    names.clear();
    nameIndexes.clear();
    separatorUsed = false;
}

QJSValue ScriptListWriter::take(QJSEngine *engine)
{
    QJSValue result;
    if (!engine) {
        qWarning() << "no script engine to build the lists in";
        clear();
        return result;
    }
    if (builderEngine != engine) {
        builder = engine->evaluate(QString::fromLatin1(kBuilderSource));
        builderEngine = engine;
    }
    const auto texts = [&](const QStringList &list) {
        return separatorUsed ? engine->toScriptValue(QVariantList(list.cbegin(), list.cend()))
                             : QJSValue(list.join(kSeparator));
    };
    // An empty buffer would reach the script as a detached one.
    const auto buffer = [engine](const auto &list) {
        return list.empty() ? QJSValue()
                            : engine->toScriptValue(QByteArray(reinterpret_cast<const char *>(list.data()),
                                                               qsizetype(list.size() * sizeof(list.front()))));
    };
    const auto dataName = nameIndexes.constFind(QStringLiteral("__proto__"));
    result = builder.call({ buffer(ops), buffer(numbers), texts(strings), texts(names), QJSValue(QString(kSeparator)),
                            QJSValue(dataName == nameIndexes.cend() ? -2 : *dataName - 1) });
    if (!builder.isCallable() || result.isError()) {
        qWarning() << "building the lists in the script engine failed:"
                   << (builder.isCallable() ? result.toString() : builder.toString());
        result = QJSValue();
    }
    clear();
    return result;
}
