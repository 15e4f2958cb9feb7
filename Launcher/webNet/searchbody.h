#pragma once

// The vocabulary shared by every body posted to the search service: the
// condition and its two spellings of "operator", condition groups, the
// standard exclusions, the resource type table, the picture prefix and the
// serialisation. Pure functions, no state, no network; safe on any thread.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace searchbody {

// How a condition writes its comparison. The server reads both forms; each
// builder keeps the form it has always sent.
enum class Operator {
    None,   // no "operator" member: the service's default comparison
    Number, // "operator": 1
    Text,   // "operator": "1"
};

enum Comparison {
    NotEqual = 1,
    InList = 5,
    AtLeast = 6,
    AtMost = 7,
};

// {"id": field, "value": value} and, unless form is None, "operator".
QJsonObject condition(const QString &field, const QJsonValue &value, Operator form = Operator::None,
                      int comparison = NotEqual);

// The n-th standard exclusion (1 to 9): clips, text segments, two resource
// kinds and two newspaper classes, each compared with "not equal".
QJsonObject standardExclusion(int n, Operator form);
// Exclusions 1 to 9 in that order.
void appendStandardExclusions(QJsonArray &conditions, Operator form);
// Drops the asset library's public space.
QJsonObject assetLibraryExclusion(Operator form);

// A group of conditions that must all hold; logic adds "logic": 1.
QJsonObject group(const QJsonArray &conditions, bool logic);
// A set of groups of which one must match.
QJsonObject groupSet(const QJsonArray &groups);

// The label that means "no type filter".
QString allTypesLabel();
// Code of a resource type label, compared exactly; false for "全部" and for
// any label outside the table.
bool typeCode(const QString &label, int *code);
// Every code of the table joined by ",": what a listing without a type asks for.
QString allTypeCodes();

// The picture without every "data:image/png;base64," (case-sensitive).
QString stripPicturePrefix(QString picture);

// The body as indented JSON text (members in ascending key order).
QString serialise(const QJsonObject &body);

// The key-frame search of the picture and face searches: one group per hit
// that selects the hit's shot and frame entries whose span holds the time
// (the time written as the answer gave it).
QJsonObject hitGroup(const QString &resourceId, double time);
// The whole body: the shot and frame entries matching any of hitGroups, one
// page of limit entries from the start.
QJsonObject keyFrameBody(const QJsonArray &hitGroups, int limit, const QString &tenantId, const QString &userId);

} // namespace searchbody
