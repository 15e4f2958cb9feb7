#include "resrowrules.h"

#include "launcherglobal.h"

#include <QStringList>
#include <cmath>

namespace {

QString timeCode(double frames, int rate, int scale)
{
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
    ResRowRules r;
    const double inpoint = row.value(QLatin1String("inpoint")).toDouble();
    const double outpoint = row.value(QLatin1String("outpoint")).toDouble();
    r.clip = row.value(QLatin1String("isFavoritesRes")).toBool()
             && (row.value(QLatin1String("resLength")).toDouble() > outpoint - inpoint
                 || isClipClass(row.value(QLatin1String("ccid")).toString()));
    r.assetPartial = isAssetLib && row.value(QLatin1String("fileStatus")).toInt() > 2;
    r.highRate = !row.value(QLatin1String("bVA")).toBool() && preferHighRate;

    const QString id = row.value(QLatin1String("id")).toString();
    const QString linkResId = row.value(QLatin1String("linkResId")).toString();
    r.effectiveId = linkResId.isEmpty() ? id : linkResId;
    r.favouriteId = linkResId.isEmpty() ? QString() : id;

    const QString name = row.value(QLatin1String("name")).toString();
    const QString chosen = row.value(r.highRate ? QLatin1String("hiFileName") : QLatin1String("lowFileName")).toString();
    QString target;
    if (r.clip) {
        const int rate = row.value(QLatin1String("standardRate")).toInt();
        const int scale = row.value(QLatin1String("standardScale")).toInt();
        const QString range = timeCode(inpoint, rate, scale) + QLatin1Char('-') + timeCode(outpoint, rate, scale);
        const QString suffix = clipSuffix(chosen, row.value(QLatin1String("extName")).toString());
        target = name.endsWith(range) ? name + suffix : name + QLatin1Char('-') + range + suffix;
    } else if (r.assetPartial) {
        target = chosen;
    } else {
        target = name + QLatin1Char('_') + chosen;
    }
    r.targetName = launcher::filterTargetName(target);
    return r;
}
