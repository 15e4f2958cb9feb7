#pragma once

// Shared by the import crash suites: the import's source files, the fake
// server set up for it, and the checks after each kill and at the end.

#include "fakeserverprocess.h"
#include "uploadfixture.h"

#include <QDir>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace ImportCrashFixture {

using namespace UploadFixture;

const int kChunkDelayMs = 1000;

// The rows of the file: id -> status, read through a connection of its own.
inline QHash<QString, int> storedRows(const QString &dbPath)
{
    QHash<QString, int> rows;
    const QString name = QStringLiteral("crash-check");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dbPath);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("select ID, STATUS from TSK_UPLOAD"));
            while (q.next())
                rows.insert(q.value(0).toString(), q.value(1).toInt());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// A row is being uploaded or registered.
inline bool uploadRuns(const QString &dbPath)
{
    const QHash<QString, int> rows = storedRows(dbPath);
    for (int status : rows) {
        if (status == UPLOAD_STATUS_RUNNING || status == UPLOAD_STATUS_IMPORTING)
            return true;
    }
    return false;
}

// The remembered automatic login of the import's user, two uploads and two
// downloads at a time, so that a client started on the file logs in alone.
inline bool rememberLogin(const QString &dbPath)
{
    const QString name = QStringLiteral("remembered-login-setup");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dbPath);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.prepare(QStringLiteral("insert into CAM_LOGIN(ID,TENANTID,USERID,USERNAME,PASSWORD,LOGINTIME,"
                                          "TYPE,REMEMBER,AUTOLOGIN) values('r1',?,?,'Wei','','2026-01-01 00:00:00',"
                                          "'0','1','1')"));
            q.addBindValue(kTenant);
            q.addBindValue(kUser);
            ok = ok && q.exec();
            ok = ok && q.prepare(QStringLiteral("insert into COM_SETTING(TENANTID,USERID,CONTENT,UPDATE_TIME) "
                                                "values(?,?,?,'2026-01-01 00:00:00')"));
            q.addBindValue(kTenant);
            q.addBindValue(kUser);
            q.addBindValue(QStringLiteral("{\"workMode\":1,\"maxUploadTaskCount\":2,\"maxDownloadTaskCount\":2}"));
            ok = ok && q.exec();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

inline bool allRowsDone(const QString &dbPath)
{
    const QHash<QString, int> rows = storedRows(dbPath);
    for (int status : rows) {
        if (status != UPLOAD_STATUS_SUCCESS)
            return false;
    }
    return !rows.isEmpty();
}

// The import's source files (three chunks each) in dir; task id -> sha256.
inline QHash<QString, QByteArray> writeImport(const QString &dir, int count)
{
    QHash<QString, QByteArray> sumOf;
    QDir().mkpath(dir);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("clip%1").arg(i, 2, 10, QLatin1Char('0'));
        const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".mp4");
        if (!writeFile(path, 11 * MiB + i * 1000, 7 + i))
            return {};
        sumOf.insert(QStringLiteral("t-") + name, sha256Of(path));
    }
    return sumOf;
}

inline bool startServer(FakeServerProcess &server)
{
    return server.start()
        && server.setState({{"appointment", QJsonObject{{"isOss", false}, {"path", "/production/upload"},
                                                        {"relativePath", "upload/2024"}, {"storageType", 1},
                                                        {"uncPath", "\\\\nas01\\production"}}}})
        // Each chunk waits a while, so that kills land in running uploads.
        && server.addFault({{"path", "/plupload/plupload/upload2"}, {"delayMs", kChunkDelayMs}});
}

// Every row stored so far is still there, and no row is unknown.
inline void checkRowsKept(const QString &dbPath, const QHash<QString, QByteArray> &sumOf, QSet<QString> *seen, int run)
{
    const QHash<QString, int> rows = storedRows(dbPath);
    for (const QString &id : qAsConst(*seen))
        QVERIFY2(rows.contains(id), qPrintable(QStringLiteral("row %1 lost at run %2").arg(id).arg(run)));
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        QVERIFY2(sumOf.contains(it.key()), qPrintable(it.key()));
        seen->insert(it.key());
    }
}

// At the end: every stored row done, its file on the server equal to its
// source and registered exactly once. Every process has ended, so one look at
// the server's state serves all rows (a look takes half a second here).
inline void checkAllUploaded(FakeServerProcess &server, const QString &dbPath, const QHash<QString, QByteArray> &sumOf)
{
    const QHash<QString, int> rows = storedRows(dbPath);
    qInfo() << rows.size() << "of" << sumOf.size() << "rows stored before the first kill";
    const QJsonObject state = server.state();
    QVERIFY2(!state.isEmpty(), qPrintable(server.errorString()));
    const QJsonArray registered = state.value(QStringLiteral("registrations")).toArray();
    QHash<QString, int> registrations;
    for (const QJsonValue &r : qAsConst(registered))
        ++registrations[r.toObject().value("id").toString()];
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        QCOMPARE(it.value(), int(UPLOAD_STATUS_SUCCESS));
        QCOMPARE(registrations.value(QStringLiteral("res-") + it.key()), 1);
        QCOMPARE(sha256Of(uploadRecordIn(state, it.key()).value("dataPath").toString()), sumOf.value(it.key()));
    }
    QCOMPARE(registrations.size(), rows.size());
}

// The driver's output until now; true once it has said that it is done.
inline bool driverEnded(QProcess &driver, QByteArray *said)
{
    *said += driver.readAllStandardOutput();
    return said->contains("\nE\n") || said->startsWith("E\n");
}

} // namespace ImportCrashFixture
