#pragma once

#include <QString>

namespace launcher {

// The name a user sees for a local folder, from the last part of its path.
// The macOS desktop writes a "/" of a shown name as ":" in a path, so there
// every ":" becomes "/" again. Elsewhere ":" is an ordinary character and a
// name cannot hold "/": the part stays as it is.
QString shownFolderName(const QString &pathPart);

} // namespace launcher
