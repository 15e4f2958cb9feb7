#pragma once

#include <QJsonArray>
#include <QString>

// The export files of the player: speech as plain text, as text with time
// codes and as SRT subtitles, and on-screen text, written to the user's
// desktop. The texts are built by the pure functions below; writeExportFile
// puts one on the desktop under a name that is still free.
namespace launcher {

// The user's desktop directory: the platform's desktop location, or the
// home directory and "/Desktop" when the platform reports none. Not created
// when missing.
QString desktopDirectory();

// Writes text as UTF-8 with the byte-order mark to a new file named
// fileName (or its first free "(n)" variant) in the desktop directory. False
// when the file cannot be created or a write fails; a partly written file is
// removed. fileName must be a plain file name: one naming another directory
// is refused.
bool writeExportFile(const QString &fileName, const QString &text);

// On-screen text: for a video (resourceType 0) each item's time-code line
// and, per detail, the type and content lines (further details indented);
// for any other type the detail texts alone, one per line.
QString ocrExportText(const QJsonArray &items, int resourceType, int rate, int scale);
// One numbered cue per speech object (other elements are skipped): number,
// "start --> end", content, empty line.
QString srtExportText(const QJsonArray &items);
// Per element its timeCodeRange line and its rawcontent line.
QString timeCodeExportText(const QJsonArray &items);
// The rawcontent of every element run together.
QString plainExportText(const QJsonArray &items);

} // namespace launcher
