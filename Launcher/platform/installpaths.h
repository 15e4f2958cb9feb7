#pragma once

#include <QString>

// Every path of the installation, derived in one place from the directory of
// the running executable, which lies in bin/Launcher.app/Contents/MacOS under
// the installation root (an ordinary executable takes the bundle's place
// here). Nothing else strips "Contents/MacOS".
struct InstallPaths
{
    QString appPath;        // the bundle directory with a trailing separator
    QString iniFilePath;    // conf/Launcher.ini
    QString databasePath;   // db/quelme.sqlitedb
    QString defaultLogDir;  // log
    QString rootText;       // the installation root as the library model gets it
    QString playerExePath;  // bin/Vistrel.app/Contents/MacOS/Vistrel
    QString rcloneExeDir;   // bin, where the mount programs lie
    QString installRoot;    // the clean absolute installation root

    static InstallPaths fromExecutableDir(const QString &applicationDirPath);
    // The mount directory: the installation root, "/", and the "mountDisk" value.
    QString mountPoint(const QString &mountDisk) const;
};
