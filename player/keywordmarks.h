#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Keyword search over the speech and on-screen-text items: every match is
// wrapped in a yellow font tag, the current one can be turned red. Pure
// functions of their arguments; ResModel offers them to the QML.
//
// The marked text is rich text built from escaped pieces: the texts and the
// keyword are matched as the user sees them ("&" and "<" are found as
// typed), and everything but the marks is escaped, so a "<" in a segment or
// a tag in the keyword never becomes markup. rawcontent keeps the unchanged
// text, which exports and corrections use.
namespace launcher {

// The yellow mark around a keyword as it stands in a marked text.
QString yellowMark(const QString &keyword);
QString redMark(const QString &keyword);

// Marks every occurrence of keyword (case-sensitive, non-overlapping, left
// to right) in the "content" of each entry and numbers the matches across
// the list from 1. Entries are the array's elements, or with ocrDetails the
// details of each element's "ocrDetails". Returns {matchedCount, items}. An
// empty keyword marks nothing: the list comes back unchanged, matchedCount 0.
QJsonObject markKeyword(const QString &keyword, const QJsonArray &items, bool ocrDetails);

// Index of the first entry whose startMatchIndex..endMatchIndex holds
// curNum; 0 when none does.
int entryHoldingMatch(int curNum, const QJsonArray &items);

// The item's marked content with match curNum (of the whole list) in red.
QString highlightMatch(int curNum, const QString &keyword, const QJsonObject &item);

} // namespace launcher
