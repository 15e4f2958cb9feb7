/*
 * Switches start at login on and off through one per-user file: a launchd property list on macOS,
 * a desktop entry in the autostart folder elsewhere. enable, disable and isEnabled all take its
 * location from entryPath, and the file's presence is the only state, with nothing cached between
 * calls. enable builds the platform's text and writes it over whatever entry was there.
 */
#include "autostart.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace autostart {

// bundlePath must end in a slash, because the template continues directly with Contents:
// "/Applications/Launcher.app/" gives "/Applications/Launcher.app/Contents/MacOS/Launcher".
QString launchAgentText(const QString &bundlePath)
{
    QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>Label</key>\n"
        "\t<string>com.norvel.app.Launcher</string>\n"
        "\t<key>ProgramArguments</key>\n"
        "\t<array>\n"
        "\t\t<string>{appPath}Contents/MacOS/Launcher</string>\n"
        "\t</array>\n"
        "\t<key>RunAtLoad</key>\n"
        "\t<true/>\n"
        "\t<key>KeepAlive</key>\n"
        "\t<false/>\n"
        "</dict>\n"
        "</plist>\n");
    // The path goes into XML text.
    return text.replace(QLatin1String("{appPath}"), bundlePath.toHtmlEscaped());
}

QString desktopEntryText(const QString &programPath)
{
    // Exec quoting: inside double quotes, '"', '`', '$' and '\' take a
    // backslash; '%' is doubled because it introduces field codes.
    QString quoted;
    for (const QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    // The value of a string key escapes its own backslashes once more, and a
    // line break would end the key.
    QString value = QLatin1Char('"') + quoted + QLatin1Char('"');
    // Backslashes go first, or those added for line breaks and tabs below would be doubled too. A
    // '$' in the path, already "\$" from the loop, ends up as "\\$".
    value.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    value.replace(QLatin1String("\n"), QLatin1String("\\n"));
    value.replace(QLatin1String("\r"), QLatin1String("\\r"));
    value.replace(QLatin1String("\t"), QLatin1String("\\t"));
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Launcher\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(value);
}

QString entryPath()
{
#ifdef Q_OS_MACOS
    return QDir::homePath() + QStringLiteral("/Library/LaunchAgents/com.norvel.app.Launcher.plist");
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/autostart/com.norvel.app.Launcher.desktop");
#endif
}

bool isEnabled()
{
    // Only presence counts: the content is not read, so an entry written for another program path
    // also gives true.
    return QFileInfo(entryPath()).isFile();
}

// programPath is the bundle folder on macOS and the executable elsewhere. error may be null and is
// set only on failure.
bool enable(const QString &programPath, QString *error)
{
    const QString path = entryPath();
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("cannot create ") + dir;
        return false;
    }
#ifdef Q_OS_MACOS
    const QString text = launchAgentText(programPath);
#else
    const QString text = desktopEntryText(programPath);
#endif
    // The text goes to a temporary file that commit renames into place, so a failure before that
    // leaves an earlier entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// False also when there was no entry to remove.
bool disable()
{
    QFile file(entryPath());
    return file.exists() && file.remove();
}

} // namespace autostart
