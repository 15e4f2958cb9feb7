#pragma once

#include <QHash>
#include <QJSValue>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class QJSEngine;
class QThread;
class QJsonArray;
class QJsonObject;
class QJsonValue;

// Builds long JSON lists as script values of one engine, fast.
//
// The engine's own conversion of a JSON array makes a new script string of
// every member name of every object and looks it up again, and the garbage
// this leaves makes the collector run again and again while the list grows:
// for a metadata reply of tens of thousands of items the engine takes several
// times as long as reading the reply did. Here the values are written into
// flat buffers instead (each member name once, texts as they come unless
// written by number), and one script function of the engine builds the
// arrays and objects from them: the texts reach it as script strings sharing
// their characters, and objects of one set of member names (a shape) are
// made in one go by an object literal compiled once per shape.
// The result has the same values, with the members in the same order, as the
// engine's own conversion gives, with one exception: a member named
// "__proto__" is plain data, as JSON.parse makes it, where the engine's
// conversion would take the server's value as the object's prototype (or
// throw half-way through the list for a number or a text).
//
// Values are written at top level one after the other (each usually an
// array); take() turns them into one script array holding them in order.
class ScriptListWriter
{
public:
    ScriptListWriter();
    ~ScriptListWriter();

    void beginArray(qsizetype count);
    // Followed by count pairs of a name and one value each; the names must
    // differ, and an object converted from JSON has them in its own order.
    // With a shape, the names must be the shape's, in its order: the engine
    // then makes the object in one go.
    void beginObject(qsizetype count, int shape = -1);
    // The number of the shape of objects with these member names (numbers
    // from nameIndex), in this order; -1 when no more shapes are taken.
    int shapeIndex(const std::vector<int> &memberNames);
    void name(const QString &member);
    // A name's number, for writing the same member of many objects.
    int nameIndex(const QString &member);
    void name(int index);
    void add(double number);
    void add(const QString &text);
    // A text's number, for writing the same text more than once without
    // the engine making it twice.
    int textIndex(const QString &text);
    void text(int index);
    void add(bool value);
    // Any JSON value, arrays and objects with all their content.
    void add(const QJsonValue &value);
    void add(const QJsonArray &array);
    void add(const QJsonObject &object);

    // The JSON text of each top-level value written so far, exactly as the
    // engine's JSON.stringify writes the value take() builds: members whose
    // names are array indexes first, in numeric order, then the others in
    // written order; undefined members left out and undefined elements as
    // null. For logging a long list, which costs the engine far more.
    QStringList jsonTexts() const;

    // The top-level values written so far, as one script array of engine;
    // the writer is empty afterwards. An undefined value when engine is null
    // or building fails (logged). With jsonTexts (one per value, as jsonTexts()
    // gives them), each array or object among the values carries its own
    // as a member "jsonText" that is not enumerable: JSON, for-in, copies
    // and conversions to C++ do not see it.
    QJSValue take(QJSEngine *engine, const QStringList &jsonTexts = {});
    // As take(engine, jsonTexts()), but the texts are written on a second
    // thread while the engine builds the values: for a long list each takes
    // about as long as the other.
    QJSValue takeWithJsonTexts(QJSEngine *engine);
    // takeWithJsonTexts in two halves, so that more can be done while the
    // texts are written: the values, as take() gives them, while the texts
    // are being written on a second thread; then finishJsonTexts waits for
    // the texts, gives them to the values and empties the writer. Nothing is
    // written in between.
    QJSValue buildWithJsonTexts(QJSEngine *engine);
    void finishJsonTexts(QJSValue &values);
    // Drops what was written so far.
    void clear();

private:
    class TextReader;

    // A tag of 3 bits; the rest of the 32 bits holds a count or a number
    // well beyond any list that fits in memory as JSON.
    void op(int tag, qsizetype payload = 0)
    {
        Q_ASSERT(payload >= 0 && payload < (qsizetype(1) << 28));
        ops.push_back(qint32((quint32(payload) << 3) | quint32(tag)));
    }
    int indexOf(const QString &text, QHash<QString, int> &indexes, QStringList &list);
    // The values in engine (not yet cleared), undefined when building fails
    // (logged); the builder compiled first if engine is a new one.
    QJSValue build(QJSEngine *engine);
    // Runs the builder of a new engine a few times on a small list, so that
    // the engine compiles it before the first long list.
    void warmUp(QJSEngine *engine);
    static constexpr int kWarmUpCalls = 4;
    // Gives each array or object among values its JSON text.
    void attach(QJSEngine *engine, QJSValue &values, const QStringList &jsonTexts);

    // Kept between lists: a long list's buffers are not grown again.
    std::vector<qint32> ops;
    std::vector<double> numbers;
    // Texts are not looked up: hashing every text of a long list costs more
    // than the engine making the few repeated ones twice.
    QStringList strings;
    QStringList names;
    QHash<QString, int> nameIndexes;
    // The member names (and their numbers) of the last object written of
    // each size up to kKeptShapeSize, by size - 1.
    static constexpr qsizetype kKeptShapeSize = 32;
    std::vector<std::vector<std::pair<QString, int>>> keptShapes;
    // The shape of the kept names of each size, -1 for none.
    std::vector<int> keptShapeIndexes;
    // Each shape's count of names, then their numbers.
    static constexpr int kMaxShapes = 256;
    std::vector<qint32> shapeList;
    std::map<std::vector<int>, int> shapeIndexes;
    // The shape of each object, in the order written.
    std::vector<qint32> objectShapes;

    // The texts being written by buildWithJsonTexts, and the thread writing
    // them (waited for before the buffers change).
    std::unique_ptr<QThread> textWriting;
    QStringList writtenTexts;

    // The building function, compiled once per engine.
    QPointer<QJSEngine> builderEngine;
    QJSValue builder;
    QJSValue attacher;
};
