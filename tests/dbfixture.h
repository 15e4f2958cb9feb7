#pragma once

// Shared by the task database suites: a fresh database file made from the
// shipped schema per test, and raw access to that file through a connection
// of its own, to check what the database class really wrote.

#include "database/database.h"
#include "testsupport.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariantList>

#include <memory>

class RawDb
{
public:
    explicit RawDb(const QString &path)
        : name(QStringLiteral("raw-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
    }
    ~RawDb()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;

    QSqlDatabase connection() const { return QSqlDatabase::database(name, false); }
    void close() const { connection().close(); }

    bool exec(const QString &sql, const QVariantList &values = {}, QString *errorText = nullptr) const
    {
        QSqlQuery q(connection());
        bool ok = q.prepare(sql);
        if (ok) {
            for (const QVariant &v : values)
                q.addBindValue(v);
            ok = q.exec();
        }
        if (!ok && errorText)
            *errorText = q.lastError().text();
        return ok;
    }

    // Every row's first column.
    QVariantList column(const QString &sql, const QVariantList &values = {}) const
    {
        QVariantList result;
        QSqlQuery q(connection());
        if (!q.prepare(sql))
            return result;
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            return result;
        while (q.next())
            result << q.value(0);
        return result;
    }

    QStringList texts(const QString &sql, const QVariantList &values = {}) const
    {
        QStringList result;
        for (const QVariant &v : column(sql, values))
            result << v.toString();
        return result;
    }

    QVariant value(const QString &sql, const QVariantList &values = {}) const
    {
        const QVariantList all = column(sql, values);
        return all.isEmpty() ? QVariant() : all.first();
    }

    qint64 count(const QString &table) const
    {
        return value(QStringLiteral("select count(*) from ") + table).toLongLong();
    }

private:
    QString name;
};

// A temporary directory with a database file made from the schema, and the
// client's database class opened on it.
struct TaskDbFile
{
    TaskDbFile()
    {
        path = dir.path() + QStringLiteral("/quelme.sqlitedb");
        created = TestSupport::createDatabaseFromSchema(path);
        if (created)
            opened = db.open(path);
    }
    bool ok() const { return dir.isValid() && created && opened; }

    QTemporaryDir dir;
    QString path;
    bool created = false;
    bool opened = false;
    database db;
};
