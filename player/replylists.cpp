#include "replylists.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QThread>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace ReplyLists {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void skipSpace(const char *data, qsizetype size, qsizetype &at)
{
    while (at < size && isSpace(data[at]))
        ++at;
}

// From the opening quote to after the closing one. A quote preceded by an
// odd run of backslashes is escaped: inside a text a backslash always opens
// a pair of two bytes, and a run of them starts a pair.
bool skipText(const char *data, qsizetype size, qsizetype &at)
{
    const qsizetype open = at;
    qsizetype from = open + 1;
    for (;;) {
        if (from >= size)
            return false;
        const void *found = std::memchr(data + from, '"', size_t(size - from));
        if (!found)
            return false;
        const qsizetype quote = static_cast<const char *>(found) - data;
        qsizetype backslashes = 0;
        while (quote - 1 - backslashes > open && data[quote - 1 - backslashes] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0) {
            at = quote + 1;
            return true;
        }
        from = quote + 1;
    }
}

// Past one value: a text, an array or object up to its matching bracket, or
// anything else up to the next comma, closing bracket or white space. Only
// the extent is found; the value is checked when it is read.
bool skipValue(const char *data, qsizetype size, qsizetype &at)
{
    if (at >= size)
        return false;
    const char first = data[at];
    if (first == '"')
        return skipText(data, size, at);
    if (first == '[' || first == '{') {
        qsizetype depth = 0;
        while (at < size) {
            const char c = data[at];
            if (c == '"') {
                if (!skipText(data, size, at))
                    return false;
                continue;
            }
            if (c == '[' || c == '{') {
                ++depth;
            } else if (c == ']' || c == '}') {
                if (--depth == 0) {
                    ++at;
                    return true;
                }
            }
            ++at;
        }
        return false;
    }
    const qsizetype begin = at;
    while (at < size) {
        const char c = data[at];
        if (c == ',' || c == '}' || c == ']' || isSpace(c))
            break;
        ++at;
    }
    return at > begin;
}

// The values of members read as the elements of one array, as deep as in
// the reply; false when that is not valid JSON.
bool readValues(QByteArrayView json, const std::vector<const Member *> &values, QJsonArray *into)
{
    qsizetype length = 2;
    for (const Member *member : values)
        length += member->end - member->begin + 1;
    QByteArray text;
    text.reserve(length);
    text += '[';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ',';
        text += json.sliced(values[i]->begin, values[i]->end - values[i]->begin);
    }
    text += ']';
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()
        || document.array().size() != qsizetype(values.size()))
        return false;
    if (into)
        *into = document.array();
    return true;
}

// Where a long array's elements are split in two, to be read at the same
// time: the comma between two elements nearest past the middle, or -1 when
// there is none or the elements are not laid out plainly.
qsizetype middleComma(const char *data, qsizetype begin, qsizetype end)
{
    if (end - begin < 2 || data[begin] != '[' || data[end - 1] != ']')
        return -1;
    const qsizetype middle = begin + (end - begin) / 2;
    qsizetype at = begin + 1;
    for (;;) {
        skipSpace(data, end - 1, at);
        if (!skipValue(data, end - 1, at))
            return -1;
        skipSpace(data, end - 1, at);
        if (at >= end - 1 || data[at] != ',')
            return -1;
        if (at >= middle) {
            // Not a comma at the end: each half must hold elements, as an
            // empty second half would read as an empty array.
            qsizetype next = at + 1;
            skipSpace(data, end - 1, next);
            return next < end - 1 ? at : -1;
        }
        ++at;
    }
}

// A part of a list read on its own: a member's whole value, or a run of the
// elements of a long array (read inside two brackets, as deep as in the
// reply).
struct Part
{
    qsizetype begin = 0;
    qsizetype end = 0;
    bool elements = false;
    QJsonArray values; // the elements, or the value as the only element
    bool valid = false;
    bool done = false;
    std::unique_ptr<QThread> thread;

    void read(QByteArrayView json)
    {
        const QByteArrayView range = json.sliced(begin, end - begin);
        QByteArray text;
        text.reserve(range.size() + 4);
        text += elements ? "[[" : "[";
        text += range;
        text += elements ? "]]" : "]";
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        valid = error.error == QJsonParseError::NoError && document.isArray() && document.array().size() == 1;
        if (valid)
            values = elements ? document.array().at(0).toArray() : document.array();
        done = true;
    }
};

} // namespace

std::optional<QList<Member>> members(QByteArrayView json)
{
    const char *const data = json.data();
    const qsizetype size = json.size();
    qsizetype at = 0;
    skipSpace(data, size, at);
    if (at >= size || data[at] != '{')
        return std::nullopt;
    ++at;
    skipSpace(data, size, at);
    QList<Member> found;
    if (at < size && data[at] == '}') {
        ++at;
        skipSpace(data, size, at);
        return at == size ? std::optional(found) : std::nullopt;
    }
    for (;;) {
        if (at >= size || data[at] != '"')
            return std::nullopt;
        const qsizetype nameBegin = ++at;
        while (at < size && data[at] != '"') {
            const uchar c = uchar(data[at]);
            if (c < 0x20 || c >= 0x80 || c == '\\')
                return std::nullopt;
            ++at;
        }
        if (at >= size)
            return std::nullopt;
        Member member;
        member.name = QByteArray(data + nameBegin, at - nameBegin);
        ++at;
        skipSpace(data, size, at);
        if (at >= size || data[at] != ':')
            return std::nullopt;
        ++at;
        skipSpace(data, size, at);
        member.begin = at;
        if (!skipValue(data, size, at))
            return std::nullopt;
        member.end = at;
        found.append(member);
        skipSpace(data, size, at);
        if (at >= size)
            return std::nullopt;
        if (data[at] == ',') {
            ++at;
            skipSpace(data, size, at);
            continue;
        }
        if (data[at] != '}')
            return std::nullopt;
        ++at;
        skipSpace(data, size, at);
        return at == size ? std::optional(found) : std::nullopt;
    }
}

std::optional<QList<QJsonArray>> read(QByteArrayView json, const QList<QLatin1String> &names, qsizetype ownThreadSize)
{
    const std::optional<QList<Member>> found = members(json);
    if (!found)
        return std::nullopt;
    // Each name's last member; the others are only checked, all together.
    std::vector<const Member *> chosen(size_t(names.size()), nullptr);
    std::vector<const Member *> others;
    for (const Member &member : *found) {
        bool named = false;
        for (qsizetype k = 0; k < names.size(); ++k) {
            if (QLatin1String(member.name) == names.at(k)) {
                if (chosen[size_t(k)])
                    others.push_back(chosen[size_t(k)]);
                chosen[size_t(k)] = &member;
                named = true;
                break;
            }
        }
        if (!named)
            others.push_back(&member);
    }

    // Long values on threads of their own, the first one here with the
    // others; a long array is read in two halves at the same time.
    std::vector<std::unique_ptr<Part>> parts;
    std::vector<std::pair<size_t, size_t>> partsOfName(chosen.size(), { 0, 0 });
    for (size_t k = 0; k < chosen.size(); ++k) {
        partsOfName[k].first = parts.size();
        if (const Member *member = chosen[k]) {
            const qsizetype comma = member->end - member->begin >= 2 * ownThreadSize
                ? middleComma(json.data(), member->begin, member->end)
                : -1;
            const auto add = [&parts](qsizetype begin, qsizetype end, bool elements) {
                auto part = std::make_unique<Part>();
                part->begin = begin;
                part->end = end;
                part->elements = elements;
                parts.push_back(std::move(part));
            };
            if (comma < 0) {
                add(member->begin, member->end, false);
            } else {
                add(member->begin + 1, comma, true);
                add(comma + 1, member->end - 1, true);
            }
        }
        partsOfName[k].second = parts.size();
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        Part *part = parts[i].get();
        if (part->end - part->begin < ownThreadSize)
            continue;
        part->thread.reset(QThread::create([json, part] { part->read(json); }));
        part->thread->start();
    }
    bool valid = others.empty() || readValues(json, others, nullptr);
    for (const std::unique_ptr<Part> &part : parts) {
        if (part->thread)
            part->thread->wait();
        // Read here when it had no thread, or its thread did not start
        // (logged by Qt).
        if (!part->done)
            part->read(json);
        valid = valid && part->valid;
    }
    if (!valid)
        return std::nullopt;
    QList<QJsonArray> lists;
    lists.reserve(names.size());
    for (const auto &[first, last] : partsOfName) {
        if (first == last) {
            lists.append(QJsonArray());
        } else if (!parts[first]->elements) {
            lists.append(parts[first]->values.at(0).toArray());
        } else {
            QJsonArray list = parts[first]->values;
            for (size_t i = first + 1; i < last; ++i) {
                for (const QJsonValue &value : std::as_const(parts[i]->values))
                    list.append(value);
            }
            lists.append(list);
        }
    }
    return lists;
}

} // namespace ReplyLists
