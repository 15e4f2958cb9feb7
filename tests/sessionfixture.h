#pragma once

// Shared by the session suites: the fake server with the client's server
// addresses pointed at it, a task database made from the shipped schema and
// opened as launcher::DB, the login record reset between tests, a stand-in
// for the shell's root window and header that records the calls the session
// object makes into them, a capture of log lines, and main() for the suites
// that open web views.

#include "baseslotsclass.h"
#include "database/database.h"
#include "fakeserverprocess.h"
#include "launcherglobal.h"
#include "testsupport.h"

#include <QApplication>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>
#include <QWindow>
#include <QtTest>

// Starts the fake server and points the login server, the resource server and
// the web login page (where the client puts it by default) at it. False, with
// server.errorString() saying why, when it does not start.
inline bool startSessionServer(FakeServerProcess &server)
{
    if (!server.start())
        return false;
    launcher::hostAddres = server.baseUrl();
    launcher::loginServerUrl = server.baseUrl();
    launcher::loginPageUrl = server.baseUrl() + QStringLiteral("/wcm/verifyids.jsp");
    return true;
}

// The shell's root window as the session object sees it: QML functions
// called by name with variant arguments.
class ShellWindow : public QWindow
{
    Q_OBJECT
public:
    QStringList calls;
    Q_INVOKABLE void show(const QVariant &tab) { calls << QStringLiteral("show:") + tab.toString(); }
    Q_INVOKABLE void resetToResLibHome() { calls << QStringLiteral("resetToResLibHome"); }
    Q_INVOKABLE void userSecurityName(const QVariant &name) { calls << QStringLiteral("userSecurityName:") + name.toString(); }
    Q_INVOKABLE void topWindow(bool on) { calls << QStringLiteral("topWindow:") + (on ? QStringLiteral("true") : QStringLiteral("false")); }
};

class ShellHeader : public QObject
{
    Q_OBJECT
public:
    QStringList calls;
    Q_INVOKABLE void showUserName(const QVariant &id, const QVariant &name)
    {
        calls << QStringLiteral("showUserName:") + id.toString() + QLatin1Char('/') + name.toString();
    }
};

// Opens the shell members that the main-window bridge sets.
class TestSession : public BaseSlotsClass
{
public:
    TestSession()
        : BaseSlotsClass(nullptr, nullptr)
    {
    }
    void attachShell(QWindow *root, QObject *header)
    {
        mainWindow = root;
        headerItem = header;
    }
};

class SessionDb
{
public:
    SessionDb()
    {
        path = dir.path() + QStringLiteral("/quelme.sqlitedb");
        created = TestSupport::createDatabaseFromSchema(path);
        if (!launcher::DB)
            launcher::DB = new database();
        launcher::DB->close();
        opened = created && launcher::DB->open(path);
        rawName = QStringLiteral("raw-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), rawName);
        raw.setDatabaseName(path);
        raw.open();
    }
    ~SessionDb()
    {
        launcher::DB->close();
        {
            QSqlDatabase raw = QSqlDatabase::database(rawName, false);
            raw.close();
        }
        QSqlDatabase::removeDatabase(rawName);
    }
    bool isValid() const { return opened; }

    bool exec(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q(QSqlDatabase::database(rawName, false));
        if (!q.prepare(sql))
            return false;
        for (const QVariant &v : values)
            q.addBindValue(v);
        return q.exec();
    }
    QList<QVariantList> rows(const QString &sql, const QVariantList &values = {}) const
    {
        QList<QVariantList> out;
        QSqlQuery q(QSqlDatabase::database(rawName, false));
        if (!q.prepare(sql))
            return out;
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            return out;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            out << row;
        }
        return out;
    }
    bool addLoginRow(const QString &tenant, const QString &user, const QString &name, const QString &remember,
                     const QString &autoLogin, const QString &type = QStringLiteral("0")) const
    {
        return exec(QStringLiteral("insert into CAM_LOGIN(ID,TENANTID,USERID,USERNAME,PASSWORD,LOGINTIME,TYPE,REMEMBER,"
                                   "AUTOLOGIN) values(?,?,?,?,'','2026-01-01 00:00:00',?,?,?)"),
                    {QUuid::createUuid().toString(QUuid::WithoutBraces), tenant, user, name, type, remember, autoLogin});
    }

private:
    QTemporaryDir dir;
    QString path;
    QString rawName;
    bool created = false;
    bool opened = false;
};

inline void resetLoginRecord(int loginMode = 2, const QString &orgTenant = QStringLiteral("T1"))
{
    launcher::LoginWriteLocker lock;
    *launcher::sLoginInfo = LoginInfo();
    launcher::loginMode = loginMode;
    if (loginMode == 2)
        launcher::sLoginInfo->tenantId = orgTenant;
    else
        launcher::sLoginInfo->orgCode = orgTenant;
    launcher::currentTheme = 1;
    launcher::dragUseHightCodeFile = true;
    launcher::maxUploadTaskCount = 12;
    launcher::maxDownloadTaskCount = 12;
    launcher::workMode = 0;
}

// Collects log lines while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        instance() = this;
        previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        instance() = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker locker(&mutex);
        return captured;
    }
    bool contains(const QString &text) const
    {
        for (const QString &l : lines()) {
            if (l.contains(text))
                return true;
        }
        return false;
    }

private:
    static LogCapture *&instance()
    {
        static LogCapture *current = nullptr;
        return current;
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (LogCapture *self = instance()) {
            QMutexLocker locker(&self->mutex);
            self->captured << message;
            if (self->previous)
                self->previous(type, context, message);
        }
    }
    mutable QMutex mutex;
    QStringList captured;
    QtMessageHandler previous = nullptr;
};

// main() of a suite that opens web views: the shared OpenGL context must be
// requested before the application object exists.
template <typename Suite>
int runWebViewSuite(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    Suite test;
    return QTest::qExec(&test, argc, argv);
}
