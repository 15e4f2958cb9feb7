#pragma once

#include <QString>

// Where the player finds the client's configuration and its fallback log
// directory. The player runs as <root>/bin/Vistrel.app/Contents/MacOS/Vistrel,
// so the installation root lies four directory levels above the
// executable's directory (MacOS, Contents, Vistrel.app, bin).
struct PlayerPaths
{
    QString installRoot;    // clean absolute installation root
    QString iniFilePath;    // <root>/conf/Launcher.ini
    QString fallbackLogDir; // <root>/temp, used when no log directory is configured

    static PlayerPaths fromExecutableDir(const QString &applicationDirPath);
};
