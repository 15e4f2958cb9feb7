#include "replylists.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QThread>

#include <cstring>
#include <memory>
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

// Values read as the elements of one array, as deep as members of the
// reply; false when that is not valid JSON.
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

// Values of at least this many bytes are read on a thread of their own.
constexpr qsizetype kOwnThreadSize = 64 * 1024;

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

std::optional<QList<QJsonArray>> read(QByteArrayView json, const QList<QLatin1String> &names)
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

    // Long values on threads of their own, the rest here.
    struct Reading
    {
        const Member *member = nullptr;
        QJsonArray value; // as the only element
        bool valid = false;
        bool done = false;
        std::unique_ptr<QThread> thread;
    };
    std::vector<Reading> readings(chosen.size());
    for (size_t k = 0; k < chosen.size(); ++k) {
        Reading &reading = readings[k];
        reading.member = chosen[k];
        if (!reading.member || k == 0 || reading.member->end - reading.member->begin < kOwnThreadSize)
            continue;
        reading.thread.reset(QThread::create([json, &reading] {
            reading.valid = readValues(json, { reading.member }, &reading.value);
            reading.done = true;
        }));
        reading.thread->start();
    }
    bool valid = others.empty() || readValues(json, others, nullptr);
    for (Reading &reading : readings) {
        if (reading.thread)
            reading.thread->wait();
        // Read here when there was no thread, or it did not start (logged
        // by Qt).
        if (reading.member && !reading.done)
            reading.valid = readValues(json, { reading.member }, &reading.value);
        valid = valid && (!reading.member || reading.valid);
    }
    if (!valid)
        return std::nullopt;
    QList<QJsonArray> lists;
    lists.reserve(names.size());
    for (const Reading &reading : readings)
        lists.append(reading.member ? reading.value.at(0).toArray() : QJsonArray());
    return lists;
}

} // namespace ReplyLists
