/*
 * Turns a path part into its displayed name; only macOS changes anything.
 */
#include "localnames.h"

namespace launcher {

QString shownFolderName(const QString &pathPart)
{
#ifdef Q_OS_MACOS
    QString name = pathPart;
    return name.replace(QLatin1Char(':'), QLatin1Char('/'));
#else
    return pathPart;
#endif
}

} // namespace launcher
