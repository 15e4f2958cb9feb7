/*
 * Turns one resource row into the flags, ids and local file name used for its file. The JSON
 * overload only reads fields and passes them to the struct overload, which makes the decisions, so
 * both give the same result for equal values. The flags are settled first because the file name
 * depends on them. No state is kept between calls.
 */
#include "resrowrules.h"

#include "launcherglobal.h"

#include <QStringList>
#include <cmath>

namespace {

QString timeCode(double frames, int rate, int scale)
{
    // Truncation drops a fractional frame instead of rounding it up: 25.9 becomes 25.
    return launcher::frames2TimeCodeString(qint64(std::trunc(frames)), rate, scale);
}

// The suffix of a file name from its last "." on (the dot included), when
// that dot is not its first character; else the row's extension. The row's
// extension is the bare suffix ("mp4"): it gets its dot, so that a clip
// file is never named "...-00:00:01:00mp4".
QString clipSuffix(const QString &fileName, const QString &extName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 1)
        return fileName.mid(dot);
    // An empty extension stays empty, so the name gets no lone dot at its end.
    if (extName.isEmpty() || extName.startsWith(QLatin1Char('.')))
        return extName;
    return QLatin1Char('.') + extName;
}

} // namespace

bool isClipClass(const QString &ccid)
{
    return ccid == QStringLiteral("片段") || ccid == QStringLiteral("场景") || ccid == QStringLiteral("镜头");
}

ResRowRules resRowRules(const QJsonObject &row, bool isAssetLib, bool preferHighRate)
{
    // A key that is missing or holds another JSON type leaves an empty string, 0 or false; a
    // numeric id therefore reads as empty.
    ResRowFields f;
    f.id = row.value(QLatin1String("id")).toString();
    f.linkResId = row.value(QLatin1String("linkResId")).toString();
    f.name = row.value(QLatin1String("name")).toString();
    f.ccid = row.value(QLatin1String("ccid")).toString();
    f.extName = row.value(QLatin1String("extName")).toString();
    f.hiFileName = row.value(QLatin1String("hiFileName")).toString();
    f.lowFileName = row.value(QLatin1String("lowFileName")).toString();
    f.inpoint = row.value(QLatin1String("inpoint")).toDouble();
    f.outpoint = row.value(QLatin1String("outpoint")).toDouble();
    f.resLength = row.value(QLatin1String("resLength")).toDouble();
    f.fileStatus = row.value(QLatin1String("fileStatus")).toInt();
    f.standardRate = row.value(QLatin1String("standardRate")).toInt();
    f.standardScale = row.value(QLatin1String("standardScale")).toInt();
    f.isFavoritesRes = row.value(QLatin1String("isFavoritesRes")).toBool();
    f.bVA = row.value(QLatin1String("bVA")).toBool();
    return resRowRules(f, isAssetLib, preferHighRate);
}

ResRowRules resRowRules(const ResRowFields &row, bool isAssetLib, bool preferHighRate)
{
    ResRowRules r;
    // With in 100 and out 300, a favourite of length 500 is a clip (500 > 200); one of length 200
    // is a clip only by its class.
    r.clip = row.isFavoritesRes
             && (row.resLength > row.outpoint - row.inpoint || isClipClass(row.ccid));
    r.assetPartial = isAssetLib && row.fileStatus > 2;
    r.highRate = !row.bVA && preferHighRate;

    r.effectiveId = row.linkResId.isEmpty() ? row.id : row.linkResId;
    r.favouriteId = row.linkResId.isEmpty() ? QString() : row.id;

    const QString &chosen = r.highRate ? row.hiFileName : row.lowFileName;
    QString target;
    // The clip test comes first, so a row that is also assetPartial is still named by its range.
    if (r.clip) {
        const QString range = timeCode(row.inpoint, row.standardRate, row.standardScale) + QLatin1Char('-')
                              + timeCode(row.outpoint, row.standardRate, row.standardScale);
        const QString suffix = clipSuffix(chosen, row.extName);
        // A name that already ends with this range does not get it twice.
        target = row.name.endsWith(range) ? row.name + suffix : row.name + QLatin1Char('-') + range + suffix;
    } else if (r.assetPartial) {
        target = chosen;
    } else {
        target = row.name + QLatin1Char('_') + chosen;
    }
    r.targetName = launcher::filterTargetName(target);
    return r;
}
