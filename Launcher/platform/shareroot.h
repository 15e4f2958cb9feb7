#pragma once

#include <QString>

// The directory under which the organisation's storage shares are mounted: a
// share named S appears as the directory <root>/S. On macOS that is always
// "/Volumes". Other platforms have no such fixed place, so the directory comes
// from Launcher.ini "shareMountRoot" ("/Volumes" when the key is empty).
//
// Threads: set once at start-up, before any transfer worker exists; read on
// any thread afterwards.
namespace launcher {

QString shareMountRoot();

// Start-up: the value of Launcher.ini "shareMountRoot". Ignored on macOS.
void setShareMountRoot(const QString &configured);

// Test seam: makes dir the share root on every platform until it is called
// again with an empty text.
void setShareMountRootForTests(const QString &dir);

} // namespace launcher
