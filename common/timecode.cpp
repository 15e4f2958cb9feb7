#include "timecode.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace launcher {

namespace {

int effectiveRate(int rate)
{
    return rate > 0 ? rate : defaultRate;
}

int effectiveScale(int scale)
{
    return scale > 0 ? scale : defaultScale;
}

// Double to 64-bit integer without the undefined behaviour of an
// out-of-range cast: huge counts saturate.
qint64 saturated(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

} // namespace

qint64 frameToMs(qint64 frames, int rate, int scale)
{
    const double ms = double(frames) / effectiveRate(rate) * effectiveScale(scale) * 1000;
    return saturated(std::ceil(ms));
}

QString msToTimeCode(qint64 ms, int rate, int scale)
{
    rate = effectiveRate(rate);
    scale = effectiveScale(scale);
    const double frames = std::ceil(((double(rate) * double(ms)) / 1000) / scale);
    return frames2TimeCodeString(saturated(frames), rate, scale);
}

QString frames2TimeCodeString(qint64 frames, int rate, int scale)
{
    rate = effectiveRate(rate);
    scale = effectiveScale(scale);
    if (frames <= 0)
        return QStringLiteral("00:00:00:00");
    qint64 t = 0;
    if (qMulOverflow(frames, qint64(scale), &t))
        t = std::numeric_limits<qint64>::max();
    if (t < rate)
        return QStringLiteral("00:00:00:") + unitFormat(int(frames));

    const qint64 seconds = t / rate;
    const qint64 frame = (t % rate) / scale;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 secs = seconds % 60;
    // Hours may exceed what an int holds for absurd counts; format them as
    // the 64-bit number they are.
    const QString hourText = hours <= 9 ? unitFormat(int(hours)) : QString::number(hours);
    return hourText + QLatin1Char(':') + unitFormat(int(minutes)) + QLatin1Char(':')
        + unitFormat(int(secs)) + QLatin1Char(':') + unitFormat(int(frame));
}

QString unitFormat(int n)
{
    if (n >= 0 && n <= 9)
        return QLatin1Char('0') + QString::number(n);
    return QString::number(n);
}

QString msToSrtTime(int ms)
{
    if (ms < 0)
        ms = 0;
    const int hours = ms / 3600000;
    const int minutes = (ms % 3600000) / 60000;
    const int seconds = (ms % 60000) / 1000;
    const int millis = ms % 1000;
    return QStringLiteral("%1:%2:%3,%4")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(millis, 3, 10, QLatin1Char('0'));
}

QString formateOcrType(const QString &type)
{
    static const QHash<QString, QString> words = {
        { QStringLiteral("titles"), QStringLiteral("标题") },
        { QStringLiteral("subtitles"), QStringLiteral("内容") },
        { QStringLiteral("tv_logos"), QStringLiteral("频道") },
        { QStringLiteral("logos"), QStringLiteral("角标") },
        { QStringLiteral("introduce"), QStringLiteral("人物介绍") },
        { QStringLiteral("banner"), QStringLiteral("条幅") },
    };
    return words.value(type, type);
}

namespace {

// The n-th candidate name "dir/base(n).suffix".
QString candidateName(const QString &dir, const QString &base, int n, const QString &suffix)
{
    return QStringLiteral("%1/%2(%3)%4")
        .arg(dir, base, QString::number(n), suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

} // namespace

QString getUniqueFileName(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return path;

    const QString dir = info.path();
    QString base = info.completeBaseName();
    const QString suffix = info.suffix();

    static const QRegularExpression counter(QStringLiteral("\\(([0-9]+)\\)$"));
    int n = 1;
    const QRegularExpressionMatch match = counter.match(base);
    if (match.hasMatch()) {
        bool ok = false;
        const int found = match.captured(1).toInt(&ok);
        n = (ok && found < std::numeric_limits<int>::max()) ? found + 1 : 1;
        base.chop(match.capturedLength(0));
    }

    QString candidate = candidateName(dir, base, n, suffix);
    while (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink()) {
        if (n == std::numeric_limits<int>::max())
            break;
        candidate = candidateName(dir, base, ++n, suffix);
    }
    return candidate;
}

bool openUniqueFile(const QString &path, QFile &file)
{
    // A name that was free when asked may be taken before the open; then ask
    // again. The bound only stops a directory that keeps filling up forever.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString name = getUniqueFileName(path);
        file.setFileName(name);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return false; // not a lost race: the file cannot be created there
    }
    return false;
}

} // namespace launcher
