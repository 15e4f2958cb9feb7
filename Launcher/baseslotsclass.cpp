/*
 * Takes a user from start-up to a finished login and out again. splash() and loginFromLink() reuse
 * the remembered row through getLoginedUserInfo(), while the web login window reports to
 * authSuccessSlot(); both roads fill the shared login record first and then run completeLogin(),
 * which reads it back, applies the user's settings, shows the main window and emits loginFinish().
 * The record, the transfer limits and the theme live in the launcher namespace and are written
 * here under LoginWriteLocker, which has to be released before code that reads them again.
 * logout() deletes the remembered row or, failing that, leaves a mark that getLoginedUserInfo()
 * checks before any automatic login.
 */
#include "baseslotsclass.h"

#include "database/database.h"
#include "launcherglobal.h"
#include "loginwindow.h"
#include "logoutmarks.h"
#include "platform/autostart.h"
#include "webNet/networkhelper.h"
#include "webNet/webnet.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QAbstractButton>
#include <QMessageBox>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QQmlApplicationEngine>
#include <QSharedPointer>
#include <QSqlRecord>
#include <QTimer>
#include <QtMath>

namespace {

// authSuccessSlot() empties this table before it adds a row, so it describes the latest login and
// is not a list of past ones.
const QString kLoginTable = QStringLiteral("CAM_LOGIN");
const QString kSettingTable = QStringLiteral("COM_SETTING");
// The theme sits in the settings table under this fixed pair instead of a real tenant and user, so
// it belongs to the database and does not change with the person logged in.
const QString kThemeTenant = QStringLiteral("DefaultTenant-Admin-Theme");
const QString kThemeUser = QStringLiteral("admin");

// Local time without a zone, for the LOGINTIME and UPDATE_TIME columns. With no AM/PM marker in
// the pattern, hh counts 24 hours.
QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// The logouts of users of the task database open now.
LogoutMarks logoutMarks()
{
    // Built anew at each call, so the marks follow the database that is open at that moment; with
    // none open the path is empty.
    return LogoutMarks(launcher::DB ? launcher::DB->path() : QString());
}

// The members of a login result that may reach the log.
QJsonObject loggableLoginResult(const QJsonObject &o)
{
    // A list of what is allowed, not of what is hidden: password, token and im_token are absent
    // and so stay out of the log, and a member added to the login result later stays out too until
    // it is named here.
    static const char *const allowed[] = {"userId",  "userName", "showUserName", "tenantId", "accountId",
                                          "name",    "workNo",   "work_no",      "org_code", "isRemember",
                                          "isAutologin"};
    QJsonObject out;
    for (const char *key : allowed) {
        if (o.contains(QLatin1String(key)))
            out.insert(QLatin1String(key), o.value(QLatin1String(key)));
    }
    return out;
}

// Calls a function written in QML, whose untyped parameters arrive as QVariant. With the default
// direct connection the function has finished when this returns, so the caller must be on the
// target's thread; a queued call only reports that it was posted. False when there is no target or
// it has no such function.
bool callQml(QObject *target, const char *function, const QVariant &arg,
             Qt::ConnectionType type = Qt::DirectConnection)
{
    if (!target)
        return false;
    return QMetaObject::invokeMethod(target, function, type, Q_ARG(QVariant, arg));
}

// A whole number in JSON (the settings page writes counts as numbers).
bool jsonInteger(const QJsonValue &v, int *out)
{
    if (!v.isDouble())
        return false;
    // A double holds every 32-bit whole number exactly, so nothing is lost by testing first, and
    // the range test has to precede the cast because casting an out-of-range double to int is
    // undefined. 5 passes, 5.5 fails since its floor is 5, and 3000000000 fails on the range. On
    // false, out keeps its old value.
    const double d = v.toDouble();
    if (d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0)
        return false;
    *out = int(d);
    return true;
}

} // namespace

// The object has no parent, so whoever creates it must delete it. A null app is accepted: the quit
// in openLoginWindow() and the message box in keepLogout() are then left out.
BaseSlotsClass::BaseSlotsClass(QApplication *app, QQmlApplicationEngine *engine)
    : QObject(nullptr)
    , app(app)
    , engine(engine)
{
    // The login window closes before the main window shows; the client ends
    // by the shell's exit command, or when the user closes the login window
    // without logging in (openLoginWindow).
    if (app)
        app->setQuitOnLastWindowClosed(false);
    // The player link's sockets come with the docking code.
}

// The window's signals are cut off before it is deleted. Otherwise its destroyed handler from
// openLoginWindow() would run in the middle of this teardown and could ask the application to
// quit.
BaseSlotsClass::~BaseSlotsClass()
{
    // A login window still open goes with the session (web views must be gone
    // before the application object).
    if (loginWindowObject)
        disconnect(loginWindowObject, nullptr, this, nullptr);
    delete loginWindow.data();
}

QObject *BaseSlotsClass::model()
{
    qDebug() << " BaseSlotsClass model  be called";
    return this;
}

// Names the page the main window opens on after a start-up or web login: "transfer" when tabTo is
// 0, "init" for any other value. A login by link does not ask here; it passes "download" itself.
QString BaseSlotsClass::tabAfterLogin()
{
    return launcher::tabTo != 0 ? QStringLiteral("init") : QStringLiteral("transfer");
}

// --- logins ------------------------------------------------------------------------

void BaseSlotsClass::splash(bool powerAutoLogin)
{
    qDebug().noquote() << "---BaseSlotsClass into splash---powerAutoLogin:" << boolText(powerAutoLogin);
    if (loginWindow) {
        qDebug() << "splash: the login window is already open";
        return;
    }

    // Stays empty without a database, which leads to the login window below just as an empty table
    // does.
    QList<QSqlRecord> rows;
    if (launcher::DB)
        launcher::DB->select(kLoginTable, {QStringLiteral("*")}, &rows);
    bool remember = false;
    bool autoLogin = false;
    QString tenantId, userId, userName;
    if (!rows.isEmpty()) {
        const QSqlRecord &row = rows.first();
        // The flags are stored as the texts "1" and "0"; anything else, a missing value included,
        // counts as off.
        remember = row.value(QStringLiteral("REMEMBER")).toString() == QLatin1String("1");
        autoLogin = row.value(QStringLiteral("AUTOLOGIN")).toString() == QLatin1String("1");
        // The ids are taken over only when something permits their use. A restart with
        // powerAutoLogin is enough by itself, even if the row has both flags at "0".
        if (remember || autoLogin || powerAutoLogin) {
            tenantId = row.value(QStringLiteral("TENANTID")).toString();
            userId = row.value(QStringLiteral("USERID")).toString();
            userName = row.value(QStringLiteral("USERNAME")).toString();
        }
    }
    const LoginInfo info = launcher::loginSnapshot();
    qDebug().noquote() << QStringLiteral("To login oauthUrl:%1 casUrl:%2 userID:%3 bRemember:%4")
                              .arg(info.oauthUrl, info.casUrl, userId)
                              .arg(remember ? 1 : 0);

    // No separate test for a missing row is needed: the ids are then empty, getLoginedUserInfo()
    // refuses them and control falls through to the login window. A user marked as logged out
    // takes the same way.
    if (autoLogin || powerAutoLogin) {
        if (getLoginedUserInfo(tenantId, userId, userName, tabAfterLogin())) {
            qDebug() << "to AUTO LOGIN";
            return;
        }
    }
    openLoginWindow();
}

// Opens at most one window and ties its end to the session: closed without a login it ends the
// client, closed after one it leaves the rest to authSuccessSlot(). It can return without having
// opened anything, so callers must test loginWindow before using it.
void BaseSlotsClass::openLoginWindow()
{
    if (loginWindow)
        return;
    // The embedded browser renders through the shared OpenGL context; without
    // one (a display without OpenGL) it would end the whole process.
    const QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    // The context is demanded only when sharing was switched on, because Qt creates the global one
    // only under that attribute; without it a null context is normal and says nothing about the
    // display.
    if (QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts) && (!shared || !shared->isValid())) {
        qCritical() << "the web login window needs OpenGL, which this display does not offer; no login window";
        return;
    }
    // fromUserInput() also accepts a configured address without a scheme, which the plain QUrl
    // constructor would take for a relative path.
    loginWindow = new LoginWindow(QUrl::fromUserInput(launcher::loginPageUrl));
    // The window reports a login and closes itself at once; the report is
    // handled from the event queue. Nothing orders that handling before the
    // window's own deletion (a flush of deferred deletions delivers it
    // first), so whether the window reported a login is noted the moment it
    // does, and a window that did is never one closed without a login.
    const auto reported = QSharedPointer<bool>::create(false);
    // Runs inside the emission itself, ahead of the queued slot connected next. The flag is held
    // by a shared pointer because both lambdas that use it outlive this function.
    connect(loginWindow.data(), &LoginWindow::loginSuccess, this, [reported] { *reported = true; });
    connect(loginWindow.data(), &LoginWindow::loginSuccess, this, &BaseSlotsClass::authSuccessSlot,
            Qt::QueuedConnection);
    loginWindowObject = loginWindow.data();
    // Passing this as the context drops the connection when the session object goes first, so the
    // lambda cannot run on a deleted object.
    connect(loginWindow.data(), &QObject::destroyed, this, [this, reported](QObject *gone) {
        // A widget announces its end before the tracking pointer lets go of
        // it: compare plain addresses and never look at it as a LoginWindow.
        const bool wasCurrent = gone == loginWindowObject;
        // Cleared only when the window that ended is the current one. authSuccessSlot() may
        // already have opened a replacement, whose address must survive the end of the old window.
        if (wasCurrent)
            loginWindowObject = nullptr;
        // Its login is still on its way to authSuccessSlot, which finishes it
        // or opens a new login window.
        if (*reported)
            return;
        const LoginInfo info = launcher::loginSnapshot();
        const bool loggedIn = !info.userId.isEmpty() && !info.tenantId.isEmpty();
        // The client ends only if nobody is logged in, no other login window has taken over and no
        // main window is on show. Since quitting on the last closed window is switched off in the
        // constructor, without this call the client would go on running with nothing visible.
        if (app && !loggedIn && !loginWindowObject && !(mainWindow && mainWindow->isVisible())) {
            qDebug() << "the login window was closed without a login; the client ends";
            app->quit();
        }
    });
    loginWindow->resize(1200, 796);
    loginWindow->show();
}

// The checks come before the first change: both ids given, no logout mark, and a row for exactly
// this tenant and user. A false return therefore leaves the login record as it was. userName only
// fills in when the row has no name of its own.
bool BaseSlotsClass::getLoginedUserInfo(QString tenantId, QString userId, QString userName, QString tab)
{
    if (tenantId.isEmpty() || userId.isEmpty()) {
        qDebug() << "getLoginedUserInfo  tenantId or userId is empty";
        return false;
    }
    // Checked before the row is read, because after a logout that the database refused the row is
    // still there and would otherwise log the user in again.
    if (logoutMarks().isMarked(tenantId, userId)) {
        // The remembered row outlived a logout the task database refused.
        qInfo() << "getLoginedUserInfo: this user logged out on this machine; only the login page logs them in";
        return false;
    }
    QSqlRecord row;
    if (launcher::DB) {
        // Asks for the exact pair instead of taking the first row as splash() does, since a link
        // can name someone other than the last user.
        launcher::DB->select(kLoginTable,
                             {QStringLiteral("ID"), QStringLiteral("TENANTID"), QStringLiteral("USERID"),
                              QStringLiteral("USERNAME"), QStringLiteral("PASSWORD")},
                             {{QStringLiteral("TENANTID"), tenantId}, {QStringLiteral("USERID"), userId}}, &row);
    }
    if (row.isEmpty()) {
        // Nobody has logged in as this user on this machine: no login
        // without a credential.
        qDebug() << "getLoginedUserInfo no remembered login for this user";
        return false;
    }
    const QString tenantDb = row.value(QStringLiteral("TENANTID")).toString();
    const QString userDb = row.value(QStringLiteral("USERID")).toString();
    QString userNameDb = row.value(QStringLiteral("USERNAME")).toString();
    if (userNameDb.isEmpty())
        userNameDb = userName;
    qDebug().noquote() << "getLoginedUserInfo tenantIdDb:" << tenantDb << " userIdDb" << userDb
                       << " userNameDb:" << userNameDb;
    if (tenantDb.isEmpty() || userDb.isEmpty()) {
        qDebug() << "getLoginedUserInfo tenantIdDb or  userIdDb isEmpty";
        return false;
    }
    {
        // The inner block ends the lock before completeLogin(), which takes a snapshot of the same
        // record and writes the settings under a lock of its own.
        launcher::LoginWriteLocker lock;
        launcher::sLoginInfo->tenantId = tenantDb;
        launcher::sLoginInfo->userId = userDb;
        launcher::sLoginInfo->userName = userNameDb;
        // The table never holds a password.
        launcher::sLoginInfo->password.clear();
    }
    completeLogin(tab, userNameDb);
    return true;
}

// Settles a link in one of three ways: it may act now (true), it is refused because someone else
// is logged in (false, forgotten), or it is kept while the login window is open (false, announced
// later by pendingLinkAccepted()).
bool BaseSlotsClass::loginFromLink(const QString &tenantId, const QString &userId, const QString &userName)
{
    if (tenantId.isEmpty() || userId.isEmpty()) {
        qDebug() << "getLoginedUserInfo  tenantId or userId is empty";
        return false;
    }
    // An existing login decides the matter here, so a link can neither switch users nor repeat the
    // login of the current one.
    const LoginInfo current = launcher::loginSnapshot();
    if (!current.userId.isEmpty() && !current.tenantId.isEmpty()) {
        if (current.userId == userId && current.tenantId == tenantId)
            return true;
        qWarning() << "quelm link names another user than the one logged in; it is ignored";
        return false;
    }
    // Not tried while a login window is open: the user would be logged in behind a window that
    // still asks for a login.
    if (!loginWindow && getLoginedUserInfo(tenantId, userId, userName, QStringLiteral("download")))
        return true;
    // Kept until someone logs in; carried out only when that is this user.
    qDebug() << "quelm link kept until the login";
    // There is room for one kept link; a later one replaces it.
    pendingLinkTenant = tenantId;
    pendingLinkUser = userId;
    openLoginWindow();
    return false;
}

// The user id alone tells whether a link is kept. That is enough because loginFromLink() refuses
// empty ids and sets both members together.
void BaseSlotsClass::settlePendingLink()
{
    if (pendingLinkUser.isEmpty())
        return;
    const LoginInfo info = launcher::loginSnapshot();
    const bool same = info.userId == pendingLinkUser && info.tenantId == pendingLinkTenant;
    // Forgotten before the signal goes out, so a slot run by it finds hasPendingLink() false, and
    // a link it stores is not wiped afterwards.
    pendingLinkTenant.clear();
    pendingLinkUser.clear();
    if (same) {
        emit pendingLinkAccepted();
    } else {
        qWarning() << "quelm link for another user than the one who logged in is dropped";
    }
}

// Expects the login record to be filled already and no LoginWriteLocker to be held. The settings
// are applied before the main window is told to show, so the page opens with this user's work mode
// and limits, and loginFinish() comes last, when all the other steps have been taken or requested.
void BaseSlotsClass::completeLogin(const QString &tab, const QString &showName)
{
    const LoginInfo info = launcher::loginSnapshot();
    if (headerItem) {
        QMetaObject::invokeMethod(headerItem, "showUserName", Qt::DirectConnection, Q_ARG(QVariant, info.userId),
                                  Q_ARG(QVariant, showName));
    }
    // Reading and at once storing the same text looks idle, but for a user without a row it stores
    // the default settings, and on success saveOrUpdateMySetting() also applies the text and emits
    // the change signal. The branch below does those two things itself when storing fails.
    const QString settings = getMySetting();
    if (!saveOrUpdateMySetting(settings)) {
        // The settings read are this user's, stored or not: they apply all
        // the same. Left unapplied, the transfer mode and limits of before
        // the login would hold (the share copy mode, which turned every
        // download of an unwritable database into a copy from a share).
        qWarning() << "login: the user's settings could not be stored; they apply all the same";
        initSetting(settings);
        emit notifySettingDataSetChanged();
    }
    // Comes before the call that shows the tab, so the reset cannot undo the page chosen there.
    if (launcher::needResetToResLibHome != 0 && mainWindow)
        QMetaObject::invokeMethod(mainWindow, "resetToResLibHome", Qt::DirectConnection);
    callQml(mainWindow, "show", tab);
    if (launcher::securityMode != 0 && launcher::webNet) {
        // Connected before the request is sent, so that the answer finds its slot. Each login
        // passes here again; without UniqueConnection a second login would deliver every answer
        // twice.
        connect(launcher::webNet, &WebNet::getUserSecuritySig, this, &BaseSlotsClass::getUserSecuritySlot,
                Qt::UniqueConnection);
        launcher::webNet->getUserSecurity();
    }
    // Placed ahead of loginFinish(), so pendingLinkAccepted() is emitted first when the kept link
    // belongs to this user.
    settlePendingLink();
    qDebug().noquote() << "loginFinish tenantId:" << info.tenantId << " userId:" << info.userId;
    emit loginFinish();
}

// Turns the answer of the login page into the login record. It runs from the event queue after the
// window has reported, so the window may be closing or already gone by now.
void BaseSlotsClass::authSuccessSlot(QJsonObject jsonObj)
{
    qDebug().noquote() << "Call the c++ authSuccessSlot:"
                       << QString::fromUtf8(QJsonDocument(loggableLoginResult(jsonObj)).toJson(QJsonDocument::Compact));

    auto text = [&jsonObj](const char *key) { return jsonObj.value(QLatin1String(key)).toString(); };
    // An empty text counts as missing: with accountId "" and userId "u7" the result is "u7".
    auto textOr = [&text](const char *key, const char *fallback) {
        const QString v = text(key);
        return v.isEmpty() ? text(fallback) : v;
    };

    // Starts from the present record, so members that the chosen mode does not set keep their
    // values.
    LoginInfo info = launcher::loginSnapshot();
    // In mode 2 the tenant is not read from the answer: it stays the one already in the record and
    // also serves as orgCode. Mode 1 takes both from the answer. Under any other mode only
    // showUserName changes, so with nobody logged in the check below sends the user back to the
    // login page.
    if (launcher::loginMode == 2) {
        info.userId = text("userId");
        info.userName = text("userName");
        info.password = text("password");
        info.isRemember = jsonObj.value(QLatin1String("isRemember")).toBool(false);
        info.isAutologin = jsonObj.value(QLatin1String("isAutologin")).toBool(false);
        info.workNo = text("workNo");
        info.orgCode = info.tenantId;
        info.token = text("token");
    } else if (launcher::loginMode == 1) {
        // The web login window names the user as userId/userName.
        info.userId = textOr("accountId", "userId");
        info.userName = textOr("name", "userName");
        info.password = text("password");
        info.isRemember = jsonObj.value(QLatin1String("isRemember")).toBool(false);
        info.isAutologin = jsonObj.value(QLatin1String("isAutologin")).toBool(false);
        info.workNo = text("work_no");
        info.orgCode = text("org_code");
        info.tenantId = text("tenantId");
        info.token = text("im_token");
    }
    info.showUserName = text("showUserName");

    if (info.userId.isEmpty() || info.tenantId.isEmpty()) {
        // Nobody to log in as: the login is not finished.
        qWarning() << "authSuccessSlot: the login result names no user or no tenant";
        // The window that reported it is closing; a new one takes its place.
        if (loginWindow && !loginWindow->isVisible())
            loginWindow.clear();
        // Does nothing if a visible window is still there, so the failure text appears in
        // whichever window is open now. The test that follows is needed because no window is made
        // on a display without OpenGL.
        openLoginWindow();
        if (loginWindow)
            loginWindow->showLoginFailure(QStringLiteral("获取用户信息失败"));
        return;
    }

    {
        // The record is replaced only after both ids were found present, so a failed login leaves
        // the earlier record untouched.
        launcher::LoginWriteLocker lock;
        *launcher::sLoginInfo = info;
    }
    // Logged in with the login page: a logout noted outside the task
    // database is over.
    if (!logoutMarks().clear(info.tenantId, info.userId))
        qWarning() << "authSuccessSlot: the mark of this user's last logout could not be removed; the next start"
                   << "asks for the login page again";

    if (launcher::DB) {
        // An empty condition addresses the whole table, not just this user, so that splash() finds
        // no older login in the first row.
        launcher::DB->del(kLoginTable, {});
        // The row is written even when the user ticked neither option. The two flags keep splash()
        // from using it on a normal start, while a link or a restart with powerAutoLogin can still
        // rely on it. The password column stays empty on purpose, see getLoginedUserInfo().
        const int stored = launcher::DB->add(kLoginTable, {{QStringLiteral("ID"), launcher::createUuid()},
                                                           {QStringLiteral("TENANTID"), info.tenantId},
                                                           {QStringLiteral("USERID"), info.userId},
                                                           {QStringLiteral("USERNAME"), info.userName},
                                                           {QStringLiteral("PASSWORD"), QLatin1String("")},
                                                           {QStringLiteral("LOGINTIME"), now()},
                                                           {QStringLiteral("TYPE"), QStringLiteral("0")},
                                                           {QStringLiteral("REMEMBER"), info.isRemember ? QStringLiteral("1") : QStringLiteral("0")},
                                                           {QStringLiteral("AUTOLOGIN"), info.isAutologin ? QStringLiteral("1") : QStringLiteral("0")}});
        // Not being remembered does not undo the login; this run continues with the record set
        // above.
        if (stored != 1)
            qWarning() << "authSuccessSlot: the login could not be remembered on this machine";
    }
    // The header gets showUserName here. That name is not stored in the row, so an automatic login
    // shows USERNAME instead.
    completeLogin(tabAfterLogin(), info.showUserName);
}

// Only logs the message; the login record and the login window stay as they are.
void BaseSlotsClass::authFailSlot(QString message)
{
    qDebug() << "Call the c++ authFailSlot with message:" << message;
}

void BaseSlotsClass::getUserSecuritySlot(QString userSecurityName)
{
    // Queued, so the QML function runs from the event loop once the code that emitted the signal
    // has returned. Without a main window the name is dropped.
    callQml(mainWindow, "userSecurityName", userSecurityName, Qt::QueuedConnection);
}

// Works from the outside in: first the remembered row, then the record in memory, then the
// heartbeat timer. The order matters because the ids needed to delete or mark the login are wiped
// in the second step.
void BaseSlotsClass::logout()
{
    qDebug() << "Call the c++ logout";
    if (launcher::sLoginInfo) {
        const LoginInfo info = launcher::loginSnapshot();
        // One deleted row is the expected outcome. Any other result, 0 included, counts as a
        // refusal, and the logout is then noted elsewhere.
        if (launcher::DB && !info.userId.isEmpty()
            && launcher::DB->del(kLoginTable, {{QStringLiteral("USERID"), info.userId}}) != 1)
            keepLogout(info.tenantId, info.userId);
        // Taken only after keepLogout(), which may show a message box: that box runs an event
        // loop, and handlers served by it may need the record while it is open.
        launcher::LoginWriteLocker lock;
        // Emptying the user id is enough to count as logged out, since the login checks in this
        // class require both ids. The tenant id stays, and a later login in mode 2 depends on it.
        launcher::sLoginInfo->userId.clear();
        launcher::sLoginInfo->password.clear();
        launcher::sLoginInfo->userName.clear();
    }
    if (heartTimer) {
        heartTimer->stop();
        // deleteLater() also permits a logout that was set off by the timer's own signal, where a
        // direct delete would destroy the sender during its emission. The pointer is cleared so
        // that a second logout skips this block.
        heartTimer->deleteLater();
        heartTimer = nullptr;
    }
}

// The outcome of mark() decides how loud this gets: noted for every start, a log line is enough;
// noted for this system user only, or not at all, the user also gets a message with the folders
// and reasons.
void BaseSlotsClass::keepLogout(const QString &tenantId, const QString &userId)
{
    qWarning() << "logout: the task database refused to forget this user's remembered login";
    // One object serves the whole method, so the folders named in the messages are the ones the
    // attempt was made on.
    const LogoutMarks marks = logoutMarks();
    QString sharedWhy;
    QString personalWhy;
    const LogoutMarks::Kept kept = marks.mark(tenantId, userId, &sharedWhy, &personalWhy);
    if (kept == LogoutMarks::Kept::ForEveryStart) {
        qInfo().noquote() << "logout: noted in" << QDir::toNativeSeparators(marks.folder())
                          << "; no start logs this user in by itself until they log in with the login page";
        return;
    }
    const QString dbPath = QDir::toNativeSeparators(launcher::DB ? launcher::DB->path() : QString());
    const QString shared = QDir::toNativeSeparators(marks.folder());
    const QString personal = QDir::toNativeSeparators(marks.personalFolder());
    QString text;
    if (kept == LogoutMarks::Kept::ForThisSystemUser) {
        // Held for the starts of this system user with this configuration
        // folder only: the user must know the others may still log them in.
        qCritical().noquote() << "logout: it could not be noted in" << shared << "; noted in" << personal
                              << "only, which other system users and other configuration folders do not read";
        // The four texts go into one arg() call, which replaces all markers in a single pass.
        // Chained calls would also replace a "%1" or "%2" that happens to occur in a path or an
        // error text.
        text = QStringLiteral("退出登录只保存在当前系统用户的文件夹 %1 中:任务数据库 %2 无法写入,"
                              "用于记下退出登录的文件夹 %3 也无法使用(%4)。其他系统用户或使用其他配置文件夹"
                              "启动协同客户端时,可能会自动登录当前用户。请检查磁盘空间,以及这两个位置能否由当前用户写入,"
                              "然后再次退出登录。")
                   .arg(personal, dbPath, shared, sharedWhy);
    } else {
        qCritical().noquote() << "logout: it could not be noted in" << shared << "nor in"
                              << (personal.isEmpty() ? QStringLiteral("a configuration folder") : personal)
                              << "; the next start may log this user in by itself";
        // With no personal folder there is neither a path nor a reason to show, so this half of
        // the sentence has its own wording. It is finished first and then inserted as %4 of the
        // full text.
        const QString personalPart = personal.isEmpty()
            ? QStringLiteral("当前系统用户也没有可用的配置文件夹")
            : QStringLiteral("当前系统用户的文件夹 %1 同样无法使用(%2)").arg(personal, personalWhy);
        text = QStringLiteral("退出登录未能保存:任务数据库 %1 无法写入,用于记下退出登录的文件夹 %2 也无法使用(%3),"
                              "%4。协同客户端下次启动时可能会自动登录当前用户。"
                              "请检查磁盘空间,以及这些位置能否由当前用户写入,然后再次退出登录。")
                   .arg(dbPath, shared, sharedWhy, personalPart);
    }
    // Logged as well as shown, because without an application object there is no message box and
    // the log is the only trace.
    qWarning().noquote() << "said to the user:" << text;
    // The shell restarts the client right after the logout: the user reads
    // this before that.
    if (app) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("协同客户端"), text);
        // Paths and system errors are inserted into the text; as plain text a "<" in them is shown
        // as it is and not read as markup.
        box.setTextFormat(Qt::PlainText);
        box.setStandardButtons(QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        // Blocks until the user answers, which holds back the rest of logout() and whatever its
        // caller does next.
        box.exec();
    }
}

// Acts on macOS only, where a client can be activated while none of its windows is visible.
void BaseSlotsClass::handleApplicationStateChanged(Qt::ApplicationState state)
{
    if (!launcher::isMacOS() || state != Qt::ApplicationActive || !mainWindow)
        return;
    qDebug() << "handleApplicationStateChanged state:" << state;
    // Before a login the empty main window must not cover the login window:
    // coming back to the client brings the login window forward instead.
    const LoginInfo info = launcher::loginSnapshot();
    // The same test of both ids as elsewhere in this class; after logout() the user id is empty,
    // so this branch also applies between a logout and the next login.
    if (info.userId.isEmpty() || info.tenantId.isEmpty()) {
        if (loginWindow) {
            loginWindow->raise();
            loginWindow->activateWindow();
        }
        return;
    }
    // Shown first, since a hidden window cannot be raised or given the focus.
    mainWindow->show();
    mainWindow->raise();
    mainWindow->requestActivate();
}

// Checks a name and password in two requests, the login itself and then the user data for the
// cookie. The answer holds "success" and "desc", with the reason in "desc" on failure. It does not
// touch the login record, so success here does not log anyone in.
QJsonObject BaseSlotsClass::zelkLogin(QString userName, QString password)
{
    QJsonObject result;
    if (!launcher::webNet) {
        result.insert(QStringLiteral("success"), false);
        result.insert(QStringLiteral("desc"), QString());
        return result;
    }
    const QString verify = launcher::webNet->zelkLogin(userName, password);
    // Exactly this text means accepted. Any other answer, an empty one included, is a failure and
    // is handed to the caller unchanged as "desc".
    if (verify != QLatin1String("NO|true")) {
        result.insert(QStringLiteral("success"), false);
        result.insert(QStringLiteral("desc"), verify);
        return result;
    }
    const QString answer = launcher::webNet ? launcher::webNet->zelkUserInfo(launcher::zelkCookie) : QString();
    // simplified() turns line breaks and runs of blanks into single blanks, inside string values
    // too. Text that is not a JSON object becomes an empty object, which fails the ID test below.
    const QJsonDocument doc = QJsonDocument::fromJson(answer.simplified().toUtf8());
    const QJsonObject user = doc.isObject() ? doc.object() : QJsonObject();
    QJsonObject logged;
    // Only these three members are copied for the log; the rest of the user data is left out of
    // it.
    for (const char *key : {"ID", "USERNAME", "TRUENAME"}) {
        if (user.contains(QLatin1String(key)))
            logged.insert(QLatin1String(key), user.value(QLatin1String(key)));
    }
    qDebug().noquote() << "userJsonObj:" << QString::fromUtf8(QJsonDocument(logged).toJson(QJsonDocument::Compact));
    // toString() gives an empty text for anything that is not a JSON string, so an ID sent as a
    // number counts as missing.
    if (user.value(QLatin1String("ID")).toString().isEmpty()) {
        result.insert(QStringLiteral("success"), false);
        result.insert(QStringLiteral("desc"), QStringLiteral("获取用户信息失败"));
        return result;
    }
    result.insert(QStringLiteral("success"), true);
    result.insert(QStringLiteral("desc"), QStringLiteral("success"));
    return result;
}

// Splits the basic credentials at the first colon, because a password may contain colons while a
// user name may not: "name:a:b" gives the user "name" and the password "a:b". Without a colon the
// whole text is the user and the password is empty.
QVariantMap BaseSlotsClass::userCenterCredentials() const
{
    const int colon = launcher::userCenterBasicAuth.indexOf(QLatin1Char(':'));
    QVariantMap m;
    m.insert(QStringLiteral("signSecret"), launcher::userCenterSignSecret);
    m.insert(QStringLiteral("appKey"), launcher::userCenterAppKey);
    m.insert(QStringLiteral("basicUser"),
             colon >= 0 ? launcher::userCenterBasicAuth.left(colon) : launcher::userCenterBasicAuth);
    m.insert(QStringLiteral("basicPassword"), colon >= 0 ? launcher::userCenterBasicAuth.mid(colon + 1) : QString());
    return m;
}

// --- per-user settings ----------------------------------------------------------------

QString BaseSlotsClass::defaultSettingText()
{
    // Must remain a JSON object: completeLogin() stores this text for a user without settings, and
    // saveOrUpdateMySetting() turns away anything else. initSetting() reads only some of the
    // members; the others are for whoever fetches the text with getMySetting().
    return QStringLiteral("{\"lastFolderRow\":0,\"selectFolderTreeIds\":\"\",\"lastFolderId\":\"_PUBLIC_DOMAIN_\","
                          "\"lastFolderName\":\"公共资源\",\"lastScpInIndex\":0,\"isTopMainWindow\":false,"
                          "\"dragUseHightCodeFile\":true,\"workMode\":1,\"maxUploadTaskCount\":5,"
                          "\"maxDownloadTaskCount\":5}");
}

QString BaseSlotsClass::themeChangeDatagram(int theme)
{
    // Theme 2, for instance, gives "currentThemeChange:2".
    return QStringLiteral("currentThemeChange:%1").arg(theme);
}

// A missing database, a missing row and an empty CONTENT end alike in the default text, so callers
// do not get an empty string. Stored text is returned unchecked.
QString BaseSlotsClass::getMySetting()
{
    const LoginInfo info = launcher::loginSnapshot();
    QString content;
    if (launcher::DB)
        content = launcher::DB->getStrValueByKey(kSettingTable, info.tenantId, info.userId, QStringLiteral("CONTENT"));
    return content.isEmpty() ? defaultSettingText() : content;
}

// Stores the text for the user in the login record and then makes it take effect. False means that
// nothing was applied and no signal was sent; a caller that wants the settings in force
// regardless, as completeLogin() does, has to call initSetting() itself.
bool BaseSlotsClass::saveOrUpdateMySetting(QString content)
{
    const LoginInfo info = launcher::loginSnapshot();
    if (info.tenantId.isEmpty() || info.userId.isEmpty()) {
        qWarning() << "saveOrUpdateMySetting: nobody is logged in";
        return false;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8());
    if (!doc.isObject()) {
        // Every reader parses the text as an object; anything else would
        // break them at the next read.
        qWarning().noquote() << "saveOrUpdateMySetting: not a JSON object, not stored:" << content;
        return false;
    }
    if (!launcher::DB)
        return false;
    const QMap<QString, QString> where{{QStringLiteral("TENANTID"), info.tenantId},
                                       {QStringLiteral("USERID"), info.userId}};
    const int existing = launcher::DB->queryRecordCountByCondition(kSettingTable, where);
    // A negative count is a failed query, not an absent row. Adding a row on that ground could
    // give the user a second one.
    if (existing < 0)
        return false;
    const QString time = now();
    int result = 0;
    if (existing > 0) {
        result = launcher::DB->update(kSettingTable, where,
                                      {{QStringLiteral("CONTENT"), content}, {QStringLiteral("UPDATE_TIME"), time}});
    } else {
        result = launcher::DB->add(kSettingTable, {{QStringLiteral("TENANTID"), info.tenantId},
                                                   {QStringLiteral("USERID"), info.userId},
                                                   {QStringLiteral("CONTENT"), content},
                                                   {QStringLiteral("UPDATE_TIME"), time}});
    }
    // Exactly one row must have been written; the settings in force stay as they are otherwise.
    if (result != 1) {
        qWarning() << "saveOrUpdateMySetting: the settings could not be stored";
        return false;
    }
    // Applied before the signal, so that receivers already read the new values.
    initSetting(content);
    qDebug() << "saveOrUpdateMySetting success notifySettingDataSetChanged";
    emit notifySettingDataSetChanged();
    return true;
}

// Puts a settings text into force without storing it. Each member is judged on its own, so one bad
// value does not keep the others from applying.
void BaseSlotsClass::initSetting(QString content)
{
    qDebug().noquote() << "initSetting content:" << content;
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8());
    if (!doc.isObject()) {
        qDebug().noquote() << "jsonDocument is NULL " << content;
    } else {
        qDebug() << "----------------------------initSetting start to set value--------------------";
        const QJsonObject o = doc.object();
        // Absent members and values of the wrong type leave the current value.
        const QJsonValue top = o.value(QLatin1String("isTopMainWindow"));
        // The function is called with a real bool, not with a QVariant as callQml() would pass.
        if (top.isBool() && mainWindow)
            QMetaObject::invokeMethod(mainWindow, "topWindow", Qt::DirectConnection, Q_ARG(bool, top.toBool()));
        int n = 0;
        // Records that the text named a work mode, not that the mode changed, so storing the same
        // mode again also reloads the list.
        bool workModeSet = false;
        {
            // One lock covers the whole group of values, so they change together.
            launcher::LoginWriteLocker lock;
            if (jsonInteger(o.value(QLatin1String("workMode")), &n)) {
                launcher::workMode = n;
                workModeSet = true;
            }
            const QJsonValue hi = o.value(QLatin1String("dragUseHightCodeFile"));
            if (hi.isBool())
                launcher::dragUseHightCodeFile = hi.toBool();
            // At least one transfer at a time, at most twelve.
            if (jsonInteger(o.value(QLatin1String("maxUploadTaskCount")), &n))
                launcher::maxUploadTaskCount = qBound(1, n, 12);
            // A count outside the range is moved to the nearest limit: 0 becomes 1 and 20 becomes
            // 12. A count such as 2.5 or "5" as text is not a whole number in JSON and leaves the
            // limit as it was.
            if (jsonInteger(o.value(QLatin1String("maxDownloadTaskCount")), &n))
                launcher::maxDownloadTaskCount = qBound(1, n, 12);
        }
        // The shown list depends on the work mode (which files a row offers);
        // reloaded once the lock is released, since the reload reads it.
        if (workModeSet)
            refreshCurrentResourceList(true);
    }
    qDebug().noquote() << "initSetting end content:" << content;
    // Read back after the lock has ended. The log thus shows the limits in force, which can differ
    // from the text because of the bounds.
    const UserPreferences p = launcher::preferencesSnapshot();
    qDebug() << "initSetting end maxUploadTaskCount:" << p.maxUploadTaskCount
             << " maxDownloadTaskCount:" << p.maxDownloadTaskCount;
}

// Besides returning the stored theme, this copies it into launcher::currentTheme, so a call
// replaces the value in memory with the one in the database.
int BaseSlotsClass::getTheme()
{
    QString content;
    if (launcher::DB)
        content = launcher::DB->getStrValueByKey(kSettingTable, kThemeTenant, kThemeUser, QStringLiteral("CONTENT"));
    qDebug() << "---getTheme---"
             << "content" << content;
    // toInt() gives 0 for empty or unreadable text, so 0 is also the theme when none was ever
    // stored.
    const int theme = content.trimmed().toInt();
    launcher::LoginWriteLocker lock;
    launcher::currentTheme = theme;
    return theme;
}

void BaseSlotsClass::updateTheme(int currentTheme)
{
    qDebug() << "---updateTheme---"
             << "currentTheme:" << currentTheme;
    // Remains -1 when there is no database or the count failed, which tells these cases apart in
    // the log from a write that was tried.
    int result = -1;
    if (launcher::DB) {
        const QMap<QString, QString> where{{QStringLiteral("TENANTID"), kThemeTenant},
                                           {QStringLiteral("USERID"), kThemeUser}};
        const QString value = QString::number(currentTheme);
        const int existing = launcher::DB->queryRecordCountByCondition(kSettingTable, where);
        // A negative count matches neither branch, so after a failed query nothing is written and
        // no second theme row can arise.
        if (existing > 0) {
            result = launcher::DB->update(kSettingTable, where,
                                          {{QStringLiteral("CONTENT"), value}, {QStringLiteral("UPDATE_TIME"), now()}});
        } else if (existing == 0) {
            result = launcher::DB->add(kSettingTable, {{QStringLiteral("TENANTID"), kThemeTenant},
                                                       {QStringLiteral("USERID"), kThemeUser},
                                                       {QStringLiteral("CONTENT"), value},
                                                       {QStringLiteral("UPDATE_TIME"), now()}});
        }
    }
    qDebug() << "---updateTheme to db---"
             << "result:" << result;
    {
        // Set whether or not the row was written, so the theme holds at least for this run. The
        // block releases the lock before the broadcast.
        launcher::LoginWriteLocker lock;
        launcher::currentTheme = currentTheme;
    }
    // A docked player follows the theme.
    sendBroadcast(themeChangeDatagram(currentTheme));
}

// --- start at log-in ----------------------------------------------------------------------

bool BaseSlotsClass::isStartOnPower()
{
    // Asks the platform each time and keeps no copy, so an entry removed outside the client is
    // noticed.
    return autostart::isEnabled();
}

// Switching off is a success when there is no entry to begin with. Switching on does not look for
// an existing entry first: it is set again with the program's present path, which helps after the
// client has been moved.
bool BaseSlotsClass::enableStartOnPower(bool startOnPower)
{
    qDebug() << "---enableStartOnPower---"
             << "startOnPower:" << boolText(startOnPower);
    if (!startOnPower) {
        if (!autostart::isEnabled())
            return true;
        if (autostart::disable()) {
            qDebug() << "delete com.norvel.app.Launcher.plist file success";
            return true;
        }
        qWarning() << "enableStartOnPower: the start entry could not be removed:" << autostart::entryPath();
        return false;
    }
#ifdef Q_OS_MACOS
    // On macOS the bundle is started, not the binary within it:
    // "/Applications/X.app/Contents/MacOS" becomes "/Applications/X.app/", with the slash at the
    // end remaining.
    const QString program = QCoreApplication::applicationDirPath().remove(QStringLiteral("Contents/MacOS"));
    qDebug().noquote() << "launcherAgentStr " << autostart::launchAgentText(program);
#else
    // Elsewhere the entry names the executable itself, with its full path.
    const QString program = QCoreApplication::applicationFilePath();
    qDebug().noquote() << "launcherAgentStr " << autostart::desktopEntryText(program);
#endif
    QString error;
    if (!autostart::enable(program, &error)) {
        qWarning().noquote() << "enableStartOnPower: the start entry could not be written:" << autostart::entryPath()
                             << error;
        return false;
    }
    return true;
}
