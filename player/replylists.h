#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QLatin1String>
#include <QList>

#include <optional>

// Reads chosen members of a long JSON object reply, each value on a thread
// of its own where it is long, with the same results as reading the whole
// reply with QJsonDocument::fromJson and asking the object for them.
//
// The reply is first split into its members: only the object's own layout
// is read here (its braces, member names, colons, commas and white space),
// and each member's value is left as a range of bytes, found by following
// strings and brackets. Every value is then read by QJsonDocument as the only
// element of an array (so that it sits as deep as in the object and may be a
// number, text, true, false or null), the chosen ones and all the others
// alike: the reply is accepted only when every value and the layout are
// valid, as the whole reply would be. A member named twice counts with its
// last value, as in a QJsonObject.
//
// Whatever the layout reading does not take as plain (a name with an escape
// or a byte beyond ASCII, anything but JSON white space between the parts,
// a text that does not end) gives no answer: the caller then reads the whole
// reply with QJsonDocument, as it always did. So a reply that is not a valid
// JSON object always ends up read the old way, and logged as such.
namespace ReplyLists {

// The byte range of one member's value in the reply.
struct Member
{
    QByteArray name;
    qsizetype begin = 0;
    qsizetype end = 0;
};

// The members of the JSON object reply, in order, or nothing when its layout
// is not read here (see above). The values are not checked.
std::optional<QList<Member>> members(QByteArrayView json);

// Values of at least this many bytes are read on a thread of their own, and
// arrays of twice as many in two halves at the same time.
constexpr qsizetype kOwnThreadSize = 64 * 1024;

// The values of the members named (as arrays: a missing member or one of
// another type gives an empty array, as QJsonValue::toArray() does), or
// nothing when the reply has to be read whole: its layout is not read here,
// or one of its values is not valid JSON. An array is split between two of
// its elements, each half read inside two brackets (as deep as in the reply),
// so the halves are valid exactly when the array is.
std::optional<QList<QJsonArray>> read(QByteArrayView json, const QList<QLatin1String> &names,
                                      qsizetype ownThreadSize = kOwnThreadSize);

} // namespace ReplyLists
