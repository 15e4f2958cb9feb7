/*
 * Prepares the disk surroundings of a client process and reads back what it logged. Constructing
 * an InstallRoot makes the folders, copies the binary in and, if wanted, runs the schema file into
 * a new database; the settings are written separately by writeIni(). All paths derive from the one
 * temporary directory, which is deleted with the object, so a process using it must end first.
 */
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace TestSupport {

QProcessEnvironment killedProgramEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asan = QStringLiteral("ASAN_OPTIONS");
    // Without ASAN_OPTIONS in the environment nothing is added, and a value that lacks the slow
    // setting passes through unchanged.
    if (environment.contains(asan)) {
        environment.insert(asan, environment.value(asan).replace(QStringLiteral("fast_unwind_on_malloc=0"),
                                                                 QStringLiteral("fast_unwind_on_malloc=1")));
    }
    return environment;
}

bool createDatabaseFromSchema(const QString &path)
{
    QFile schema(QStringLiteral(QUELME_SCHEMA_FILE));
    if (!schema.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(schema.readAll());
    // A fresh connection name per call, because addDatabase() replaces an existing connection of
    // the same name.
    const QString name = QStringLiteral("schema-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = true;
    {
        // The handle and the query live in this inner block so that both are gone before
        // removeDatabase(), which must not find the connection in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            ok = false;
        // One transaction: a file synchronised once, not once per table
        // (a third of a second per database under the sanitizers).
        if (ok && !db.transaction())
            ok = false;
        QSqlQuery q(db);
        // Statements are separated by ";" at the end of a line; comments are whole lines.
        QString statement;
        // Lines gather until one ends in ";": "CREATE TABLE a (", "id INTEGER", ");" run as one
        // statement at the third line. After a failure the rest is still split but no longer
        // executed, and the commit is skipped.
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            if (line.trimmed().startsWith(QLatin1String("--")))
                continue;
            statement += line + QLatin1Char('\n');
            if (line.trimmed().endsWith(QLatin1Char(';'))) {
                if (ok && !q.exec(statement))
                    ok = false;
                statement.clear();
            }
        }
        // Resets the last statement so that it is not still active at the commit and the close.
        q.finish();
        if (ok && !db.commit())
            ok = false;
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

InstallRoot::InstallRoot(bool withDatabase)
    : dir(std::make_unique<QTemporaryDir>())
{
    if (!dir->isValid())
        return;
    QDir root(dir->path());
    // The folders come before the copy, since QFile::copy() creates none.
    for (const char *sub : {"bin/Launcher.app/Contents/MacOS", "bin/html", "conf", "db", "log", "temp", "logo"})
        root.mkpath(QLatin1String(sub));
    QFile::copy(QStringLiteral(QUELME_LAUNCHER_BINARY), launcherBinary());
    QFile::setPermissions(launcherBinary(), QFile::permissions(launcherBinary()) | QFile::ExeOwner);
    if (withDatabase)
        createDatabaseFromSchema(databasePath());
}

bool InstallRoot::isValid() const { return dir->isValid() && QFile::exists(launcherBinary()); }
QString InstallRoot::path() const { return dir->path(); }
QString InstallRoot::launcherBinary() const { return dir->path() + QStringLiteral("/bin/Launcher.app/Contents/MacOS/Launcher"); }
QString InstallRoot::iniPath() const { return dir->path() + QStringLiteral("/conf/Launcher.ini"); }
QString InstallRoot::databasePath() const { return dir->path() + QStringLiteral("/db/quelme.sqlitedb"); }
QString InstallRoot::logDir() const { return dir->path() + QStringLiteral("/log"); }

bool InstallRoot::writeIni(const QVariantMap &values) const
{
    // QSettings merges into an existing file, so keys of an earlier call would otherwise survive.
    QFile::remove(iniPath());
    QSettings ini(iniPath(), QSettings::IniFormat);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        ini.setValue(it.key(), it.value());
    // Writes now, so that status() covers the write itself.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

QVariantMap InstallRoot::minimalIni(const QString &serverUrl)
{
    return {
        {QStringLiteral("URL"), serverUrl},
        {QStringLiteral("PLORNUrl"), serverUrl},
        {QStringLiteral("loginMode"), 1},
        {QStringLiteral("OrgCode"), QStringLiteral("ORG1")},
        {QStringLiteral("logRecordToFile"), 1},
    };
}

QString InstallRoot::readLogs() const
{
    QString all;
    const QDir logs(logDir());
    // Joined in file name order; with no matching file the result is empty.
    for (const QString &name : logs.entryList({QStringLiteral("log_*.txt")}, QDir::Files, QDir::Name)) {
        QFile f(logs.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(f.readAll());
    }
    return all;
}

} // namespace TestSupport
