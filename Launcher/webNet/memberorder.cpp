#include "memberorder.h"

#include <QSet>

#include <algorithm>

#include <rapidjson/reader.h>

namespace {

// Qt's JSON reader refuses values nested deeper than this; an answer it
// refuses is dropped anyway, so nothing it accepts is refused here.
constexpr int kMaxDepth = 1024;

class TopLevelNames : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TopLevelNames>
{
public:
    QStringList names;
    bool rootIsObject = false;

    bool Default() { return true; }
    bool StartObject()
    {
        if (depth == 0)
            rootIsObject = true;
        return ++depth <= kMaxDepth;
    }
    bool Key(const char *name, rapidjson::SizeType length, bool)
    {
        if (depth == 1)
            names << QString::fromUtf8(name, int(length));
        return true;
    }
    bool EndObject(rapidjson::SizeType)
    {
        --depth;
        return true;
    }
    bool StartArray() { return ++depth <= kMaxDepth; }
    bool EndArray(rapidjson::SizeType)
    {
        --depth;
        return true;
    }

private:
    int depth = 0;
};

} // namespace

// RapidJSON's readers keep a work stack that starts as a null pointer, and
// its first push computes an offset from it: undefined behaviour (1.1.0).
// The recursive reader pushes onto that stack only to copy strings out of
// the text; decoding them in place (in a copy of the text) it never pushes.
// Its recursion is bounded by the handler's depth limit, which stops the
// reader before a hostile nesting can exhaust the stack.
bool memberNamesInOrder(const QByteArray &utf8, QStringList *names)
{
    QByteArray text = utf8; // decoded in place; QByteArray keeps a terminating NUL
    TopLevelNames handler;
    rapidjson::InsituStringStream stream(text.data());
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<rapidjson::kParseInsituFlag>(stream, handler);
    if (result.IsError() || !handler.rootIsObject)
        return false;
    // A name written more than once is one member of Qt's object, which
    // keeps its last value: the name stands once, where that value stands.
    QStringList once;
    QSet<QString> later;
    for (auto it = handler.names.crbegin(); it != handler.names.crend(); ++it) {
        if (!later.contains(*it)) {
            later.insert(*it);
            once.append(*it);
        }
    }
    std::reverse(once.begin(), once.end());
    *names = once;
    return true;
}
