#pragma once

#include <QString>

// Start at log-in. On macOS a per-user launch agent names the bundle's
// executable; elsewhere an XDG autostart desktop entry under the user's
// configuration directory names the executable.
namespace autostart {

// The launch-agent property list for a bundle path that ends in a separator
// (".../Launcher.app/").
QString launchAgentText(const QString &bundlePath);

// The desktop entry that starts programPath. The path is quoted and escaped
// as the desktop-entry Exec rules require, so blanks, quotes, "$", "`", "\"
// and "%" in it start the right file.
QString desktopEntryText(const QString &programPath);

// Where the entry of this platform lives.
QString entryPath();

// True when the entry exists.
bool isEnabled();

// Writes the entry for programPath (on macOS: the bundle path), creating its
// directory when missing. False, with the reason in *error, when it could not
// be written completely.
bool enable(const QString &programPath, QString *error = nullptr);

// Removes the entry. True when it was removed; false when there was none or
// the removal failed.
bool disable();

} // namespace autostart
