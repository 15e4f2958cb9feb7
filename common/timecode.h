#pragma once

#include <QString>
#include <QtGlobal>

// Conversions between frame counts, milliseconds and time-code texts, one
// implementation for the client (Qt 5) and the player (Qt 6).
// A resource's frame rate is the pair rate/scale: rate frames per scale
// seconds (25/1, or 30000/1001 for 29.97). Servers sometimes omit the rate or
// send 0; a rate or scale that is not positive is taken as 25 or 1, so no
// conversion ever divides by zero.
namespace launcher {

inline constexpr int defaultRate = 25;
inline constexpr int defaultScale = 1;

// Milliseconds of a frame count, rounded up.
qint64 frameToMs(qint64 frames, int rate, int scale);
// "HH:MM:SS:FF" of the frame that a millisecond position falls into, rounded up.
QString msToTimeCode(qint64 ms, int rate, int scale);
// "HH:MM:SS:FF": real seconds with the frames inside the second (not drop-frame);
// hours grow past two digits; counts of 0 or less give "00:00:00:00".
QString frames2TimeCodeString(qint64 frames, int rate, int scale);
// Two digits for 0..9, the plain number otherwise.
QString unitFormat(int n);
// "HH:MM:SS,mmm" as subtitle files want it; negative times read as 0.
QString msToSrtTime(int ms);

} // namespace launcher
