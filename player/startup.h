#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

struct PlayerPaths;

// The pieces of the player's start-up that do not need the window: the
// parameter text, the log switches and the file log handler.
namespace launcher {

// The arguments after the program path, joined without separator.
QString processArguments(const QList<QString> &arguments);

// The parameter proper: everything behind the last "?", or the whole text.
QString parameterProper(const QString &argStrParam);

// The decoded value of the "resourceId" item of a parameter proper (empty
// when it has none); used to name the resource a second start hands over.
QString resourceIdOf(const QString &param);

// The parameter used when the player starts without an argument. There is
// no built-in identity: the server address, tenant, user and resource come
// from the keys "playerUrl", "playerTenantId", "playerUserId",
// "playerUserName", "playerResourceId" and "playerIsProductLib" of
// Launcher.ini, each empty (0 for the flag) when missing. Values are
// percent-encoded, as the client writes them.
QString builtInParameter(const QString &iniFilePath);

// The log file the player writes for a start on the given day when
// Launcher.ini at paths.iniFilePath switches file logging on
// ("logRecordToFile" = 1): "<dir>/yyyy-MM-dd_video_log.txt" in the
// "logRecordFilePath" directory, or in the fallback directory when that is
// empty or does not exist. Empty when file logging is off.
QString logFileFor(const PlayerPaths &paths, const QDate &day);

// Reads the log switches and, when file logging is on, sets
// logRecordFilePath and installs myMessageHandle. Returns whether it did.
bool setupFileLogging(const PlayerPaths &paths);

// The message handler: appends the message text alone and a line feed to
// logRecordFilePath, opening and closing the file for every message under
// one mutex. A file that cannot be opened drops the message.
void myMessageHandle(QtMsgType type, const QMessageLogContext &context, const QString &message);

// The single-instance identity of a player executable: its path; the
// single-instance class adds the user.
QString playerInstanceId(const QString &applicationFilePath);

} // namespace launcher
