#include "playerpaths.h"

#include <QDir>

PlayerPaths PlayerPaths::fromExecutableDir(const QString &applicationDirPath)
{
    PlayerPaths p;
    // Path arithmetic with a separator on every step; cleanPath then folds
    // the ".." parts into the root itself.
    const QString macOsDir = QDir(applicationDirPath).absolutePath();
    p.installRoot = QDir::cleanPath(macOsDir + QStringLiteral("/../../../.."));
    p.iniFilePath = p.installRoot + QStringLiteral("/conf/Launcher.ini");
    p.fallbackLogDir = p.installRoot + QStringLiteral("/temp");
    return p;
}
