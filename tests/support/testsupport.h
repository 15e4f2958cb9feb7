#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

namespace TestSupport {

// Creates a SQLite file at path from the shipped schema. False on any error.
bool createDatabaseFromSchema(const QString &path);

// The environment for a program that a suite always ends with SIGKILL. Such a
// program never reaches the leak check at its exit, which is what the suites'
// full unwinding of every allocation is for (the suppressions match by
// library); its allocations are unwound the fast way instead, which makes a
// start of the client about three times quicker under the sanitizers. The
// sanitizers' checks themselves are the same.
QProcessEnvironment killedProgramEnvironment();

// A temporary installation root laid out as the installer lays it out, with
// the client's binary copied to bin/Launcher.app/Contents/MacOS/Launcher.
class InstallRoot
{
public:
    explicit InstallRoot(bool withDatabase = true);
    bool isValid() const;
    QString path() const;
    QString launcherBinary() const;
    QString iniPath() const;
    QString databasePath() const;
    QString logDir() const;

    // Writes conf/Launcher.ini with the given keys (the general section).
    bool writeIni(const QVariantMap &values) const;
    // The smallest set of keys with which the client starts.
    static QVariantMap minimalIni(const QString &serverUrl = QStringLiteral("http://127.0.0.1:9"));

    // All text of the log files of the given day-stamped directory, joined.
    QString readLogs() const;

private:
    std::unique_ptr<QTemporaryDir> dir;
};

} // namespace TestSupport
