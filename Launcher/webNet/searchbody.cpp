/*
 * Assembles search request bodies from plain QJsonObject values, from the inside out: condition()
 * makes one comparison, group() bundles comparisons and groupSet() bundles groups. hitGroup() and
 * keyFrameBody() stack these pieces into a complete key-frame request, and serialise() turns a
 * finished body into text. Labels and exclusions come from constant tables, so calls share no
 * changing state and need no order.
 */
#include "searchbody.h"

#include <QJsonDocument>
#include <QStringList>

namespace searchbody {

namespace {

struct Exclusion
{
    const char *field;
    const char *value;
};

// The position is the public number less one: exclusion 6 is entry 5, RESOURCETYPE "6". Reordering
// the entries renumbers what standardExclusion() returns.
const Exclusion kStandardExclusions[9] = {
    {"CCTYPE", "片段"}, {"CCTYPE", "场景"},       {"CCTYPE", "镜头"},
    {"CCTYPE", "画面"}, {"CCTYPE", "文本分段"},   {"RESOURCETYPE", "6"},
    {"RESOURCETYPE", "17"}, {"CCID", "电子报稿件"}, {"CCID", "版面"},
};

struct TypeEntry
{
    const char *label;
    int code;
};

const TypeEntry kTypes[] = {
    {"视音频", 0}, {"音频", 1}, {"图片", 3}, {"文档", 4}, {"文件夹", 7}, {"图书", 17}, {"其他", 100},
};

} // namespace

QJsonObject condition(const QString &field, const QJsonValue &value, Operator form, int comparison)
{
    QJsonObject c;
    c.insert(QStringLiteral("id"), field);
    c.insert(QStringLiteral("value"), value);
    // None ignores the comparison argument. AtMost becomes the JSON number 7 under Number and the
    // string "7" under Text.
    if (form == Operator::Number)
        c.insert(QStringLiteral("operator"), comparison);
    else if (form == Operator::Text)
        c.insert(QStringLiteral("operator"), QString::number(comparison));
    return c;
}

QJsonObject standardExclusion(int n, Operator form)
{
    Q_ASSERT(n >= 1 && n <= 9);
    // The assertion is absent from release builds, so n is clamped as well: 0 yields the first
    // entry and 12 the ninth.
    const Exclusion &e = kStandardExclusions[qBound(1, n, 9) - 1];
    return condition(QString::fromUtf8(e.field), QString::fromUtf8(e.value), form, NotEqual);
}

void appendStandardExclusions(QJsonArray &conditions, Operator form)
{
    for (int n = 1; n <= 9; ++n)
        conditions.append(standardExclusion(n, form));
}

QJsonObject assetLibraryExclusion(Operator form)
{
    return condition(QStringLiteral("DOMAINID"), QStringLiteral("LIBRARY_PUBLIC_DOMAIN_"), form, NotEqual);
}

QJsonObject group(const QJsonArray &conditions, bool logic)
{
    QJsonObject g;
    g.insert(QStringLiteral("conditions"), conditions);
    if (logic)
        g.insert(QStringLiteral("logic"), 1);
    return g;
}

QJsonObject groupSet(const QJsonArray &groups)
{
    QJsonObject s;
    s.insert(QStringLiteral("conditionGroups"), groups);
    return s;
}

QString allTypesLabel()
{
    return QStringLiteral("全部");
}

// *code is written only on a match, so a caller's preset value survives an unknown label. A null
// code just tests the label.
bool typeCode(const QString &label, int *code)
{
    for (const TypeEntry &t : kTypes) {
        if (label == QString::fromUtf8(t.label)) {
            if (code)
                *code = t.code;
            return true;
        }
    }
    return false;
}

QString allTypeCodes()
{
    QStringList codes;
    // Table order is kept, which gives "0,1,3,4,7,17,100".
    for (const TypeEntry &t : kTypes)
        codes << QString::number(t.code);
    return codes.join(QLatin1Char(','));
}

QString stripPicturePrefix(QString picture)
{
    picture.remove(QStringLiteral("data:image/png;base64,"), Qt::CaseSensitive);
    return picture;
}

QString serialise(const QJsonObject &body)
{
    return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Indented));
}

QJsonObject hitGroup(const QString &resourceId, double time)
{
    // At time 12.5 an entry from 10 to 15 passes: its INPOINT is at most 12.5 and its OUTPOINT at
    // least 12.5. Both bounds are inclusive, so a time on a cut can match the entries on both
    // sides.
    return group(QJsonArray{condition(QStringLiteral("ROOTID"), resourceId, Operator::Number, InList),
                            condition(QStringLiteral("INPOINT"), time, Operator::Number, AtMost),
                            condition(QStringLiteral("OUTPOINT"), time, Operator::Number, AtLeast)},
                 true);
}

QJsonObject keyFrameBody(const QJsonArray &hitGroups, int limit, const QString &tenantId, const QString &userId)
{
    QJsonObject body;
    body.insert(QStringLiteral("tenantId"), tenantId);
    body.insert(QStringLiteral("userId"), userId);
    body.insert(QStringLiteral("start"), 0);
    body.insert(QStringLiteral("limit"), limit);
    body.insert(QStringLiteral("logRecord"), false);
    body.insert(QStringLiteral("needAllBasicInfo"), false);
    body.insert(QStringLiteral("onlySearchPublishObject"), false);
    body.insert(QStringLiteral("orderBy"), QStringLiteral("created desc"));
    body.insert(QStringLiteral("conditions"), QJsonArray{condition(QStringLiteral("CCTYPE"), QStringLiteral("镜头,画面"),
                                                                   Operator::Number, InList)});
    // The groups travel as one set inside an outer array. Without hits the set is still written,
    // holding an empty list.
    body.insert(QStringLiteral("conditionGroups"), QJsonArray{groupSet(hitGroups)});
    return body;
}

} // namespace searchbody
