#include "timecode.h"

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
    // Qt 5 has no public overflow helper; GCC and Clang share this builtin.
    if (__builtin_mul_overflow(frames, qint64(scale), &t))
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

} // namespace launcher
