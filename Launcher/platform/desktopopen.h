#pragma once

#include <QUrl>

namespace launcher {

// Hands url to the desktop's default application for it. On Linux that is
// xdg-open, started detached with the URL as its one argument (no shell), so
// it works on every Qt platform plugin, also the offscreen one, which opens
// nothing; elsewhere QDesktopServices::openUrl. True when the hand-over
// started.
bool openWithDefaultApplication(const QUrl &url);

} // namespace launcher
