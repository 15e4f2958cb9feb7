#include "scriptlists.h"

#include <QByteArray>
#include <QDebug>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QThread>
#include <QVariantList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// What one entry of the value stream is; the bits above the tag carry the
// text's number, the name's number or the count of elements or members.
enum Tag { Null = 0, False = 1, True = 2, Number = 3, Text = 4, Array = 5, Object = 6, Undefined = 7 };

// Builds the values from the stream: `opsBuffer` the entries, `numbersBuffer`
// the numbers in order of use, `strings` and `names` the texts and member
// names by number, as arrays, `dataName` the number of the name "__proto__"
// (-2 if unused: -1 stands for an array element), `shapesBuffer` the member
// names of each shape (a count, then the names' numbers) and
// `objectShapesBuffer` each object's shape in stream order (-1 for none).
// - Scalars are taken in line: a call per value would cost more than the
//   value itself.
// - An object of a shape is made in one go by an object literal of its
//   member names, compiled once per shape, once its values are read: adding
//   the members one by one costs the engine several times as much. A shape
//   whose names are not all plain identifiers (or holds "__proto__") is
//   built member by member.
// - Nesting is followed with a stack of its own, not by recursion, so a
//   deeply nested reply cannot exhaust the script engine's call depth.
// - Members are assigned as the engine's own JSON conversion assigns them,
//   but for "__proto__": a member of that name is plain data, as in
//   JSON.parse, never the object's prototype (the engine's assignment would
//   take a server's object as prototype, and throws for a number or text).
const char kBuilderSource[] = R"JS(
(function (opsBuffer, numbersBuffer, strings, names, dataName, shapesBuffer, objectShapesBuffer) {
    const ops = opsBuffer ? new Int32Array(opsBuffer) : [];
    const numbers = numbersBuffer ? new Float64Array(numbersBuffer) : [];
    const shapeList = shapesBuffer ? new Int32Array(shapesBuffer) : [];
    const objectShapes = objectShapesBuffer ? new Int32Array(objectShapesBuffer) : [];
    const shapeStarts = [];
    for (let i = 0; i < shapeList.length; i += shapeList[i] + 1)
        shapeStarts.push(i);
    // By shape: the function making its objects from their values, null
    // where the names do not all fit in an object literal as they are.
    const makers = new Array(shapeStarts.length);
    const plainName = /^[A-Za-z_$][A-Za-z0-9_$]*$/;
    function maker(shape) {
        if (shape < 0 || shape >= makers.length)
            return null;
        let made = makers[shape];
        if (made !== undefined)
            return made;
        made = null;
        const start = shapeStarts[shape], count = shapeList[start];
        const members = [];
        for (let k = 0; k < count; ++k) {
            const index = shapeList[start + 1 + k];
            const name = names[index];
            if (index === dataName || name === "__proto__" || typeof name !== "string" || !plainName.test(name)) {
                members.length = 0;
                break;
            }
            members.push('"' + name + '":v[' + k + ']');
        }
        if (members.length === count && count > 0)
            made = new Function("v", "return {" + members.join(",") + "};");
        makers[shape] = made;
        return made;
    }
    let at = 0;
    let number = 0;
    let object = 0;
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
    // The containers open around the one being filled, by depth: what it
    // is (0 an array, 1 an object, 2 an object of a shape, made once its
    // values are all read), the value (the values read so far for a shape),
    // the count of elements or members, the next one's place, the maker, and
    // where the inner one goes when it is made (its name or index).
    const outerKinds = [], outerValues = [], outerCounts = [], outerIndexes = [], outerMakers = [],
          outerKeys = [], outerNames = [];
    // Per depth, the values of objects of a shape, kept for the next one.
    const shapeValues = [];
    function container(entry) {
        let depth = 0;
        let kind, current, made = null, count = entry >> 3, index = 0;
        if ((entry & 7) === 5) {
            kind = 0;
            current = new Array(count);
        } else {
            made = maker(objectShapes[object++]);
            kind = made ? 2 : 1;
            current = made ? (shapeValues[0] || (shapeValues[0] = [])) : {};
        }
        for (;;) {
            if (index === count) {
                const done = kind === 2 ? made(current) : current;
                if (depth === 0)
                    return done;
                const doneKind = kind;
                --depth;
                kind = outerKinds[depth];
                current = outerValues[depth];
                count = outerCounts[depth];
                index = outerIndexes[depth];
                made = outerMakers[depth];
                // Other containers went in when they were opened. (A shape
                // never holds "__proto__".)
                if (doneKind === 2) {
                    if (outerNames[depth] === dataName)
                        Object.defineProperty(current, outerKeys[depth], { value: done, writable: true, enumerable: true, configurable: true });
                    else
                        current[outerKeys[depth]] = done;
                }
                continue;
            }
            const name = kind === 0 ? -1 : ops[at++];
            // An object of a shape takes its values by place, as an array.
            const key = kind === 1 ? names[name] : index;
            ++index;
            const next = ops[at++];
            let value;
            let nextKind = -1, nextMade = null;
            switch (next & 7) {
            case 0: value = null; break;
            case 1: value = false; break;
            case 2: value = true; break;
            case 3: value = numbers[number++]; break;
            case 4: value = strings[next >> 3]; break;
            case 5:
                nextKind = 0;
                value = new Array(next >> 3);
                break;
            case 6:
                nextMade = maker(objectShapes[object++]);
                nextKind = nextMade ? 2 : 1;
                value = nextMade ? undefined : {};
                break;
            default: value = undefined;
            }
            if (nextKind !== 2) {
                if (name === dataName)
                    Object.defineProperty(current, key, { value: value, writable: true, enumerable: true, configurable: true });
                else
                    current[key] = value;
            }
            if (nextKind >= 0) {
                outerKinds[depth] = kind;
                outerValues[depth] = current;
                outerCounts[depth] = count;
                outerIndexes[depth] = index;
                outerMakers[depth] = made;
                outerKeys[depth] = key;
                outerNames[depth] = name;
                ++depth;
                kind = nextKind;
                made = nextMade;
                current = nextKind === 2 ? (shapeValues[depth] || (shapeValues[depth] = [])) : value;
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

// Gives each array or object among the built values its JSON text, as a
// member that is not enumerable.
const char kAttacherSource[] = R"JS(
(function (values, jsonTexts) {
    for (let i = 0; i < values.length; ++i) {
        if (values[i] !== null && typeof values[i] === "object")
            Object.defineProperty(values[i], "jsonText", { value: jsonTexts[i], writable: true, configurable: true });
    }
})
)JS";

// A number as ECMAScript's Number::toString writes it, which JSON.stringify
// uses: the shortest digits that read back the same, positional from 1e-6 to
// below 1e21, otherwise d.ddde+n; null for what JSON cannot hold.
void appendNumber(QString &out, double value)
{
    if (!qIsFinite(value)) {
        out += QLatin1String("null");
        return;
    }
    if (value == 0) {
        out += QLatin1Char('0');
        return;
    }
    if (value < 0) {
        out += QLatin1Char('-');
        value = -value;
    }
    // Whole numbers, most of a list's (frames, indexes), written directly.
    if (value < 9007199254740992.0 && value == std::floor(value)) {
        char16_t digits[20];
        int at = 20;
        for (quint64 whole = quint64(value); whole != 0 || at == 20; whole /= 10)
            digits[--at] = char16_t(u'0' + whole % 10);
        out.append(reinterpret_cast<const QChar *>(digits + at), 20 - at);
        return;
    }
    // "d.ddde+x": the shortest digits that read back the same and the
    // exponent of the first one (without making a text of them: a list has
    // many such numbers).
    char scientific[40];
    const char *const end = std::to_chars(scientific, scientific + sizeof scientific, value,
                                          std::chars_format::scientific).ptr;
    const char *const e = std::find(static_cast<const char *>(scientific), end, 'e');
    char digits[32];
    int k = 0;
    for (const char *at = scientific; at != e; ++at) {
        if (*at != '.')
            digits[k++] = *at;
    }
    int exponent = 0;
    const char *at = e + 1;
    const bool negativeExponent = at != end && *at == '-';
    if (at != end && (*at == '+' || *at == '-'))
        ++at;
    for (; at != end; ++at)
        exponent = exponent * 10 + (*at - '0');
    const int n = (negativeExponent ? -exponent : exponent) + 1;
    static const char zeros[] = "000000000000000000000";
    if (k <= n && n <= 21) {
        out += QLatin1String(digits, k);
        out += QLatin1String(zeros, n - k);
    } else if (0 < n && n <= 21) {
        out += QLatin1String(digits, n);
        out += QLatin1Char('.');
        out += QLatin1String(digits + n, k - n);
    } else if (-6 < n && n <= 0) {
        out += QLatin1String("0.");
        out += QLatin1String(zeros, -n);
        out += QLatin1String(digits, k);
    } else {
        out += QLatin1Char(digits[0]);
        if (k > 1) {
            out += QLatin1Char('.');
            out += QLatin1String(digits + 1, k - 1);
        }
        out += QLatin1Char('e');
        out += n - 1 > 0 ? QLatin1Char('+') : QLatin1Char('-');
        out += QString::number(std::abs(n - 1));
    }
}

// A text quoted as the engine's JSON.stringify quotes it: the two-letter
// escapes, other control characters as \u with four small hex digits,
// everything else (unpaired surrogates too) as it is.
void appendQuoted(QString &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    out += QLatin1Char('"');
    const QChar *begin = text.constData();
    const qsizetype size = text.size();
    qsizetype plain = 0; // start of the run not yet copied
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = begin[i].unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        out.append(begin + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            out += QLatin1String("\\u");
            for (int shift = 12; shift >= 0; shift -= 4)
                out += QLatin1Char(hex[(c >> shift) & 0xF]);
        }
    }
    out.append(begin + plain, size - plain);
    out += QLatin1Char('"');
}

// The number a member name stands for when it is an array index (the
// engine keeps those apart and lists them first, in numeric order), else -1.
qint64 arrayIndexOf(const QString &name)
{
    if (name.isEmpty() || name.size() > 10 || (name.size() > 1 && name.at(0) == QLatin1Char('0')))
        return -1;
    qint64 value = 0;
    for (const QChar c : name) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value < 0xFFFFFFFFLL ? value : -1;
}

} // namespace

// Reads the value stream as the building function does, writing text.
class ScriptListWriter::TextReader
{
public:
    explicit TextReader(const ScriptListWriter &writer)
        : w(writer)
    {
        nameIndexes.reserve(w.names.size());
        quotedNames.reserve(w.names.size());
        for (const QString &name : w.names) {
            nameIndexes.push_back(arrayIndexOf(name));
            // Each name is quoted once, not at every object.
            QString quoted;
            appendQuoted(quoted, name);
            quoted += QLatin1Char(':');
            quotedNames.push_back(quoted);
        }
    }

    bool atEnd() const { return at >= w.ops.size(); }

    // The next value; false when it is undefined, which writes nothing.
    bool value(QString &out)
    {
        const qint32 entry = w.ops[at++];
        const int count = entry >> 3;
        switch (entry & 7) {
        case Null: out += QLatin1String("null"); return true;
        case False: out += QLatin1String("false"); return true;
        case True: out += QLatin1String("true"); return true;
        case Number: appendNumber(out, w.numbers[number++]); return true;
        case Text: appendQuoted(out, w.strings.at(count)); return true;
        case Array:
            out += QLatin1Char('[');
            for (int i = 0; i < count; ++i) {
                if (i > 0)
                    out += QLatin1Char(',');
                if (!value(out))
                    out += QLatin1String("null");
            }
            out += QLatin1Char(']');
            return true;
        case Object: object(out, count); return true;
        default: return false;
        }
    }

private:
    void object(QString &out, int count)
    {
        out += QLatin1Char('{');
        const qsizetype start = out.size();
        bool first = true;
        const auto member = [&](int name, QString &into, bool &firstInto) {
            const qsizetype mark = into.size();
            if (!firstInto)
                into += QLatin1Char(',');
            into += quotedNames[name];
            if (value(into))
                firstInto = false;
            else
                into.truncate(mark);
        };
        // Most objects have no index-like names and are written in place.
        std::vector<std::pair<qint64, QString>> indexed;
        for (int i = 0; i < count; ++i) {
            const int name = w.ops[at++];
            if (nameIndexes[name] < 0) {
                member(name, out, first);
                continue;
            }
            QString text;
            bool none = true;
            member(name, text, none);
            if (!none)
                indexed.emplace_back(nameIndexes[name], text);
        }
        if (!indexed.empty()) {
            std::sort(indexed.begin(), indexed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
            QString front;
            for (const auto &entry : indexed) {
                if (!front.isEmpty())
                    front += QLatin1Char(',');
                front += entry.second;
            }
            if (!first)
                front += QLatin1Char(',');
            out.insert(start, front);
        }
        out += QLatin1Char('}');
    }

    const ScriptListWriter &w;
    std::vector<qint64> nameIndexes;
    std::vector<QString> quotedNames;
    size_t at = 0;
    size_t number = 0;
};

ScriptListWriter::ScriptListWriter() = default;
ScriptListWriter::~ScriptListWriter()
{
    if (textWriting)
        textWriting->wait();
}

int ScriptListWriter::indexOf(const QString &text, QHash<QString, int> &indexes, QStringList &list)
{
    // One look-up: a new entry starts at 0, and entries hold the number + 1.
    int &slot = indexes[text];
    if (slot > 0)
        return slot - 1;
    list.append(text);
    slot = int(list.size());
    return slot - 1;
}

void ScriptListWriter::beginArray(qsizetype count)
{
    op(Array, count);
}

void ScriptListWriter::beginObject(qsizetype count, int shape)
{
    op(Object, count);
    objectShapes.push_back(shape);
}

int ScriptListWriter::shapeIndex(const std::vector<int> &memberNames)
{
    const auto found = shapeIndexes.find(memberNames);
    if (found != shapeIndexes.end())
        return found->second;
    // A reply of endless shapes gets no more compiled for it.
    if (memberNames.empty() || shapeIndexes.size() >= size_t(kMaxShapes))
        return -1;
    const int index = int(shapeIndexes.size());
    shapeIndexes.emplace(memberNames, index);
    shapeList.push_back(qint32(memberNames.size()));
    shapeList.insert(shapeList.end(), memberNames.cbegin(), memberNames.cend());
    return index;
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
    op(Text, textIndex(text));
}

int ScriptListWriter::textIndex(const QString &text)
{
    strings.append(text);
    return int(strings.size() - 1);
}

void ScriptListWriter::text(int index)
{
    op(Text, index);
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
    const qsizetype count = object.size();
    if (count == 0 || count > kKeptShapeSize) {
        beginObject(count);
        for (auto member = object.constBegin(); member != object.constEnd(); ++member) {
            name(member.key());
            add(member.value());
        }
        return;
    }
    // The objects of a list mostly have the same members. Asking an object
    // for each member's name makes a new text of it every time, so the names
    // of the last object of each size are kept and checked by a search of the
    // object (which compares in place): where the search finds the same
    // member, the name is the kept one, and where all are, so is the shape.
    // The names are all taken before any value is written: the values' own
    // objects use the kept names too.
    if (keptShapes.empty()) {
        keptShapes.resize(size_t(kKeptShapeSize));
        keptShapeIndexes.assign(size_t(kKeptShapeSize), -1);
    }
    std::vector<std::pair<QString, int>> &kept = keptShapes[size_t(count - 1)];
    kept.resize(size_t(count));
    int memberNames[kKeptShapeSize];
    bool sameShape = true;
    const auto begin = object.constBegin();
    qsizetype i = 0;
    for (auto member = begin; member != object.constEnd(); ++member, ++i) {
        auto &[keptName, keptIndex] = kept[size_t(i)];
        if (keptName.isNull() || object.constFind(QStringView(keptName)) != member) {
            keptName = member.key();
            keptIndex = nameIndex(keptName);
            sameShape = false;
        }
        memberNames[i] = keptIndex;
    }
    int &shape = keptShapeIndexes[size_t(count - 1)];
    if (!sameShape)
        shape = shapeIndex(std::vector<int>(memberNames, memberNames + count));
    beginObject(count, shape);
    i = 0;
    for (auto member = begin; member != object.constEnd(); ++member, ++i) {
        name(memberNames[i]);
        add(member.value());
    }
}

QStringList ScriptListWriter::jsonTexts() const
{
    QStringList texts;
    TextReader reader(*this);
    while (!reader.atEnd()) {
        QString text;
        if (!reader.value(text))
            text = QStringLiteral("undefined");
        texts.append(text);
    }
    return texts;
}

void ScriptListWriter::clear()
{
    if (textWriting) {
        textWriting->wait();
        textWriting.reset();
        writtenTexts.clear();
    }
    ops.clear();
    numbers.clear();
    strings.clear();
    names.clear();
    nameIndexes.clear();
    keptShapes.clear();
    keptShapeIndexes.clear();
    shapeList.clear();
    shapeIndexes.clear();
    objectShapes.clear();
}

void ScriptListWriter::warmUp(QJSEngine *engine)
{
    // The engine compiles a function to machine code only once it has been
    // called a few times (three, unless configured otherwise), never in the
    // middle of a call, and the builder is called once per list: without
    // this the first three loads of an engine built their lists in its
    // interpreter, at about one and a half times the cost. A list of one
    // object of a shape passes through the builder's functions that run per
    // list and per object. What the calls give is dropped: a builder that
    // fails says so on its first real list.
    const qint32 ops[] = { qint32((1u << 3) | Array), qint32((1u << 3) | Object), 0, Number };
    const double numbers[] = { 0 };
    const qint32 shapes[] = { 1, 0 };
    const qint32 objectShapes[] = { 0 };
    const auto buffer = [engine](const auto &list) {
        return engine->toScriptValue(QByteArray(reinterpret_cast<const char *>(list), qsizetype(sizeof list)));
    };
    const QJSValueList arguments{ buffer(ops), buffer(numbers), engine->toScriptValue(QVariantList()),
                                  engine->toScriptValue(QVariantList{ QStringLiteral("a") }), QJSValue(-2),
                                  buffer(shapes), buffer(objectShapes) };
    for (int i = 0; i < kWarmUpCalls && builder.isCallable(); ++i)
        builder.call(arguments);
}

QJSValue ScriptListWriter::build(QJSEngine *engine)
{
    if (builderEngine != engine) {
        builder = engine->evaluate(QString::fromLatin1(kBuilderSource));
        attacher = engine->evaluate(QString::fromLatin1(kAttacherSource));
        builderEngine = engine;
        warmUp(engine);
    }
    // The engine makes each text a script string that shares the text's
    // characters: no copy, and nothing to free here. (Joining the texts for
    // one native split in the engine copied each of them twice and took
    // longer.)
    const auto texts = [engine](const QStringList &list) {
        return engine->toScriptValue(QVariantList(list.cbegin(), list.cend()));
    };
    // An empty buffer would reach the script as a detached one.
    const auto buffer = [engine](const auto &list) {
        return list.empty() ? QJSValue()
                            : engine->toScriptValue(QByteArray(reinterpret_cast<const char *>(list.data()),
                                                               qsizetype(list.size() * sizeof(list.front()))));
    };
    const auto dataName = nameIndexes.constFind(QStringLiteral("__proto__"));
    QJSValue result = builder.call({ buffer(ops), buffer(numbers), texts(strings), texts(names),
                                     QJSValue(dataName == nameIndexes.cend() ? -2 : *dataName - 1),
                                     buffer(shapeList), buffer(objectShapes) });
    if (!builder.isCallable() || result.isError()) {
        qWarning() << "building the lists in the script engine failed:"
                   << (builder.isCallable() ? result.toString() : builder.toString());
        result = QJSValue();
    }
    return result;
}

void ScriptListWriter::attach(QJSEngine *engine, QJSValue &values, const QStringList &jsonTexts)
{
    if (jsonTexts.isEmpty() || !values.isArray())
        return;
    const QJSValue attached = attacher.call({ values, engine->toScriptValue(jsonTexts) });
    if (!attacher.isCallable() || attached.isError()) {
        // The window writes the texts itself then.
        qWarning() << "giving the lists their JSON texts failed:"
                   << (attacher.isCallable() ? attached.toString() : attacher.toString());
    }
}

QJSValue ScriptListWriter::take(QJSEngine *engine, const QStringList &jsonTexts)
{
    QJSValue result;
    if (!engine) {
        qWarning() << "no script engine to build the lists in";
        clear();
        return result;
    }
    result = build(engine);
    attach(engine, result, jsonTexts);
    clear();
    return result;
}

QJSValue ScriptListWriter::takeWithJsonTexts(QJSEngine *engine)
{
    QJSValue result = buildWithJsonTexts(engine);
    finishJsonTexts(result);
    return result;
}

QJSValue ScriptListWriter::buildWithJsonTexts(QJSEngine *engine)
{
    if (!engine)
        return take(engine);
    // The writing thread only reads the buffers, as building does; they are
    // cleared once it is done.
    if (textWriting)
        textWriting->wait();
    writtenTexts.clear();
    textWriting.reset(QThread::create([this] { writtenTexts = jsonTexts(); }));
    textWriting->start();
    return build(engine);
}

void ScriptListWriter::finishJsonTexts(QJSValue &values)
{
    // Nothing to finish when there was no engine: take() emptied the writer.
    if (!textWriting)
        return;
    textWriting->wait();
    textWriting.reset();
    if (builderEngine)
        attach(builderEngine.data(), values, writtenTexts);
    writtenTexts.clear();
    clear();
}
