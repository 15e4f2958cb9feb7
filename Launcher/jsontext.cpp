#include "jsontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>

#include <cmath>

namespace jsontext {

namespace {

inline QChar hexDigit(uint v)
{
    return QLatin1Char(v < 10 ? char('0' + v) : char('a' + v - 10));
}

void appendEscape(QString &out, ushort c)
{
    out += QLatin1Char('\\');
    switch (c) {
    case '"':
        out += QLatin1Char('"');
        return;
    case '\\':
        out += QLatin1Char('\\');
        return;
    case '\b':
        out += QLatin1Char('b');
        return;
    case '\f':
        out += QLatin1Char('f');
        return;
    case '\n':
        out += QLatin1Char('n');
        return;
    case '\r':
        out += QLatin1Char('r');
        return;
    case '\t':
        out += QLatin1Char('t');
        return;
    default:
        out += QLatin1Char('u');
        out += hexDigit((c >> 12) & 0xf);
        out += hexDigit((c >> 8) & 0xf);
        out += hexDigit((c >> 4) & 0xf);
        out += hexDigit(c & 0xf);
        return;
    }
}

// Qt's own text of a number that the fast forms below do not cover, taken
// from a one-element array ("[...]").
void appendQtText(QString &out, const QJsonValue &value)
{
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out += QLatin1String(text.constData() + 1, text.size() - 2);
}

// Integers up to this magnitude are written with all their digits; Qt
// writes larger ones as doubles.
constexpr qint64 kExactIntegers = qint64(1) << 53;

} // namespace

void appendString(QString &out, const QString &value)
{
    out += QLatin1Char('"');
    const QChar *const begin = value.constData();
    const int size = value.size();
    // Runs of characters that need no escape are copied whole.
    int run = 0;
    for (int i = 0; i < size; ++i) {
        const ushort c = begin[i].unicode();
        bool escape = c < 0x20 || c == '"' || c == '\\';
        if (!escape && QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(begin[i + 1].unicode())) {
                ++i;
                continue;
            }
            escape = true;
        }
        if (!escape)
            continue;
        out.append(begin + run, i - run);
        appendEscape(out, c);
        run = i + 1;
    }
    out.append(begin + run, size - run);
    out += QLatin1Char('"');
}

void appendInt(QString &out, qint64 value)
{
    if (value > kExactIntegers || value < -kExactIntegers) {
        appendQtText(out, QJsonValue(value));
        return;
    }
    char digits[24];
    char *end = digits + sizeof digits;
    char *p = end;
    quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--p = '-';
    out += QLatin1String(p, int(end - p));
}

void appendDouble(QString &out, double value)
{
    // A QJsonValue keeps an integral double below 2^53 as an integer; the
    // rest (fractions, larger magnitudes, -0, non-finite values) is written
    // the way Qt writes it.
    if (!std::isfinite(value) || std::fabs(value) >= double(kExactIntegers) || (value == 0 && std::signbit(value))) {
        appendQtText(out, QJsonValue(value));
        return;
    }
    if (value == std::trunc(value)) {
        appendInt(out, qint64(value));
        return;
    }
    // A fraction: the shortest text that reads back as the same double.
    const QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    out += QLatin1String(text.constData(), text.size());
}

void appendBool(QString &out, bool value)
{
    out += value ? QLatin1String("true") : QLatin1String("false");
}

} // namespace jsontext
