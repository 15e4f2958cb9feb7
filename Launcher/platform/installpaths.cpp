#include "installpaths.h"

#include <QDir>
#include <QFileInfo>

InstallPaths InstallPaths::fromExecutableDir(const QString &applicationDirPath)
{
    InstallPaths p;
    QString app = applicationDirPath;
    app.remove(QStringLiteral("Contents/MacOS"));
    // Outside a bundle nothing is removed; the separator keeps "../../" a
    // relative step instead of gluing it to the directory name.
    if (!app.endsWith(QLatin1Char('/')))
        app += QLatin1Char('/');
    p.appPath = app;
    p.iniFilePath = app + QStringLiteral("../../conf/Launcher.ini");
    p.databasePath = app + QStringLiteral("../../db/quelme.sqlitedb");
    p.defaultLogDir = app + QStringLiteral("../../log");
    p.rootText = app + QStringLiteral("../../");
    p.playerExePath = app + QStringLiteral("../../bin/Vistrel.app/Contents/MacOS/Vistrel");
    p.installRoot = QDir::cleanPath(QDir(app + QStringLiteral("../..")).absolutePath());
    p.rcloneExeDir = QFileInfo(QDir::cleanPath(app)).absolutePath();
    return p;
}

QString InstallPaths::mountPoint(const QString &mountDisk) const
{
    return installRoot + QLatin1Char('/') + mountDisk;
}
