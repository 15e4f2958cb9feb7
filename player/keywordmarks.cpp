#include "keywordmarks.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace launcher {

namespace {

const QString kContent = QStringLiteral("content");

// A member read as a whole number; 0 when missing, not a number, not whole
// or out of range.
int wholeOrZero(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    if (d != std::trunc(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return 0;
    return int(d);
}

// The entry's text with every match wrapped, or nothing when the keyword is
// not in it. Pieces between matches are escaped one by one, so a match
// never straddles an escape sequence and the marks stay the only markup.
struct Marked
{
    QString text;
    int count = 0;
};

Marked markText(const QString &text, const QString &keyword, const QString &mark)
{
    Marked out;
    qsizetype from = 0;
    qsizetype at = text.indexOf(keyword, from, Qt::CaseSensitive);
    if (at < 0)
        return out;
    out.text.reserve(text.size() + 32);
    while (at >= 0) {
        out.text += QStringView(text).mid(from, at - from).toString().toHtmlEscaped();
        out.text += mark;
        ++out.count;
        from = at + keyword.size();
        at = text.indexOf(keyword, from, Qt::CaseSensitive);
    }
    out.text += QStringView(text).mid(from).toString().toHtmlEscaped();
    return out;
}

// Marks one entry in place when its text holds the keyword; n counts the
// matches of the list so far.
bool markEntry(QJsonObject &entry, const QString &keyword, const QString &mark, int &n)
{
    const QString text = entry.value(kContent).toString();
    const Marked marked = markText(text, keyword, mark);
    if (marked.count == 0)
        return false;
    entry.insert(QStringLiteral("rawcontent"), text);
    entry.insert(kContent, marked.text);
    entry.insert(QStringLiteral("matchCount"), marked.count);
    entry.insert(QStringLiteral("startMatchIndex"), n + 1);
    n += marked.count;
    entry.insert(QStringLiteral("endMatchIndex"), n);
    return true;
}

} // namespace

QString yellowMark(const QString &keyword)
{
    return QStringLiteral("<font color='#A4A406'>%1</font>").arg(keyword.toHtmlEscaped());
}

QString redMark(const QString &keyword)
{
    return QStringLiteral("<font color='red'>%1</font>").arg(keyword.toHtmlEscaped());
}

QJsonObject markKeyword(const QString &keyword, const QJsonArray &items, bool ocrDetails)
{
    if (keyword.isEmpty())
        return { { QStringLiteral("matchedCount"), 0 }, { QStringLiteral("items"), items } };

    const QString mark = yellowMark(keyword);
    const QString detailsName = QStringLiteral("ocrDetails");
    int n = 0;
    QJsonArray out;
    for (const QJsonValue &value : items) {
        if (!value.isObject()) {
            out.append(value);
            continue;
        }
        QJsonObject item = value.toObject();
        if (!ocrDetails) {
            markEntry(item, keyword, mark, n);
            out.append(item);
            continue;
        }
        // Every detail in its order, marked or as it came.
        QJsonArray details;
        for (const QJsonValue &d : item.value(detailsName).toArray()) {
            if (!d.isObject()) {
                details.append(d);
                continue;
            }
            QJsonObject detail = d.toObject();
            markEntry(detail, keyword, mark, n);
            details.append(detail);
        }
        item.insert(detailsName, details);
        out.append(item);
    }
    return { { QStringLiteral("matchedCount"), n }, { QStringLiteral("items"), out } };
}

int entryHoldingMatch(int curNum, const QJsonArray &items)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject entry = items.at(i).toObject();
        if (wholeOrZero(entry.value(QLatin1String("startMatchIndex"))) <= curNum
            && curNum <= wholeOrZero(entry.value(QLatin1String("endMatchIndex"))))
            return int(i);
    }
    return 0;
}

QString highlightMatch(int curNum, const QString &keyword, const QJsonObject &item)
{
    const int start = wholeOrZero(item.value(QLatin1String("startMatchIndex")));
    const QString text = item.value(kContent).toString();
    const QString yellow = yellowMark(keyword);
    const QStringList pieces = text.split(yellow, Qt::KeepEmptyParts, Qt::CaseSensitive);
    const qint64 red = qint64(curNum) - start;
    QString out = pieces.first();
    for (qsizetype j = 0; j + 1 < pieces.size(); ++j) {
        out += j == red ? redMark(keyword) : yellow;
        out += pieces.at(j + 1);
    }
    return out;
}

} // namespace launcher
