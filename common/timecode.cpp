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

namespace {

// Writes n (not negative) with at least two digits, as unitFormat does, and
// moves the write position past it.
void appendTwoDigits(char *&at, qint64 n)
{
    if (n < 10)
        *at++ = '0';
    char digits[20];
    int count = 0;
    do {
        digits[count++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (count > 0)
        *at++ = digits[--count];
}

} // namespace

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
    // Hours may exceed what an int holds for absurd counts; they are written
    // as the 64-bit number they are. Written into one buffer: a speech list
    // formats two of these per segment, tens of thousands at a time.
    char text[64];
    char *at = text;
    appendTwoDigits(at, seconds / 3600);
    *at++ = ':';
    appendTwoDigits(at, (seconds % 3600) / 60);
    *at++ = ':';
    appendTwoDigits(at, seconds % 60);
    *at++ = ':';
    appendTwoDigits(at, frame);
    return QString::fromLatin1(text, at - text);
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
