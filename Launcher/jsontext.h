#pragma once

#include <QString>

// Appends JSON values to a text exactly as QJsonDocument::toJson(Compact)
// writes them, read back with QString::fromUtf8: a page of the file lists can
// thus be written in one pass, without building a QJsonObject by key inserts
// and serialising it afterwards, and still be the same text to the letter.
namespace jsontext {

// A string value, quoted and escaped: '"', '\\' and the control characters
// below 0x20 escaped, a lone surrogate as \uXXXX, everything else as it is.
void appendString(QString &out, const QString &value);
// An integer value (beyond 2^53 in Qt's double form).
void appendInt(QString &out, qint64 value);
// A number stored as a double: integral values as integers, others in the
// shortest form that reads back the same, non-finite ones as null.
void appendDouble(QString &out, double value);
void appendBool(QString &out, bool value);

} // namespace jsontext
