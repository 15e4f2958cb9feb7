#pragma once

#include <QString>
#include <QtGlobal>

class QFile;

// Conversions between frame counts, milliseconds and time-code texts.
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
// The display word of an on-screen-text type code, or the code itself.
QString formateOcrType(const QString &type);

// A path that does not exist yet: the path itself, or its name with "(n)"
// before the suffix ("a.txt" -> "a(1).txt", "a(3).txt" -> "a(4).txt").
// Only a suggestion: another writer may take the name before the caller does,
// so whoever writes the file opens it with openUniqueFile.
QString getUniqueFileName(const QString &path);

// Opens a new file under the first free name that getUniqueFileName gives,
// create-exclusive, so an existing file is never overwritten even when
// another writer takes a name between the check and the open. Returns false
// when no file can be created (the directory is missing or not writable);
// on success file is open for writing and file.fileName() is the name taken.
bool openUniqueFile(const QString &path, QFile &file);

} // namespace launcher
