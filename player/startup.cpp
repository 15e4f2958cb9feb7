/*
 * Turns the start-up text and the settings of Launcher.ini into values the player can use.
 * resourceIdOf expects the text that parameterProper leaves, and builtInParameter makes a text of
 * the same item form. For logging, setupFileLogging gets a path from logFileFor and hands it to
 * myMessageHandle through logRecordFilePath.
 */
#include "startup.h"

#include "platform/playerpaths.h"
#include "playersettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStringList>
#include <QTextStream>
#include <QUrl>

namespace launcher {

QString processArguments(const QList<QString> &arguments)
{
    QString text;
    for (int i = 1; i < arguments.size(); ++i)
        text += arguments.at(i);
    return text;
}

QString parameterProper(const QString &argStrParam)
{
    const int mark = argStrParam.lastIndexOf(QLatin1Char('?'));
    return mark < 0 ? argStrParam : argStrParam.mid(mark + 1);
}

QString resourceIdOf(const QString &param)
{
    QString id;
    const QStringList items = param.split(QLatin1Char('&'));
    for (const QString &item : items) {
        // The text is split before decoding, so an encoded "&" stays in its value:
        // "pos=0&resourceId=a%26b" gives "a&b". The 11 is the length of "resourceId="; of repeated
        // items the last wins.
        if (item.startsWith(QLatin1String("resourceId=")))
            id = QUrl::fromPercentEncoding(item.mid(11).toUtf8());
    }
    return id;
}

QString builtInParameter(const QString &iniFilePath)
{
    QSettings ini(iniFilePath, QSettings::IniFormat);
    const auto text = [&ini](const char *key) {
        const QString value = ini.value(QLatin1String(key)).toString();
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    // One arg call fills all six markers in a single pass, so the "%40" of an encoded "@" is not
    // taken for a marker, as it could be in chained calls.
    return QStringLiteral("?pos=0|0&tenantId=%1&userId=%2&userName=%3&url=%4&resourceId=%5&isProductLib=%6")
        .arg(text("playerTenantId"), text("playerUserId"), text("playerUserName"), text("playerUrl"),
             text("playerResourceId"), QString::number(ini.value(QStringLiteral("playerIsProductLib")).toInt()));
}

QString logFileFor(const PlayerPaths &paths, const QDate &day)
{
    if (!QFileInfo::exists(paths.iniFilePath))
        return QString();
    QSettings ini(paths.iniFilePath, QSettings::IniFormat);
    // A missing or non-numeric value converts to 0 and leaves logging off.
    if (ini.value(QStringLiteral("logRecordToFile")).toInt() != 1)
        return QString();
    QString dir = ini.value(QStringLiteral("logRecordFilePath")).toString();
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = paths.fallbackLogDir;
    return dir + QLatin1Char('/') + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("_video_log.txt");
}

bool setupFileLogging(const PlayerPaths &paths)
{
    // The date is taken once: a player running past midnight stays with the
    // file of its start day.
    const QString file = logFileFor(paths, QDate::currentDate());
    if (file.isEmpty())
        return false;
    // Set before the handler is installed, which opens this path from its first message on.
    logRecordFilePath = file;
    qInstallMessageHandler(myMessageHandle);
    return true;
}

void myMessageHandle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Q_UNUSED(type)
    Q_UNUSED(context)
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    QFile file(logRecordFilePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // Destroyed in reverse order: the stream flushes, the file closes, then the mutex is released.
    QTextStream out(&file);
    out << message << '\n';
}

QString playerInstanceId(const QString &applicationFilePath)
{
    return QStringLiteral("Vistrel:") + QDir::cleanPath(applicationFilePath);
}

} // namespace launcher
