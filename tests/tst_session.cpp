// The session object's logins: automatic login from the remembered row, the
// restart marker, quelm:// link logins under the link rule, the completion of
// a web login in both login modes, the steps every login road takes, the
// loginFinish order, and the logout. Runs under Xvfb: a road that opens the
// login window opens a real one (on the fake server's login page).

#include "fakeserverprocess.h"
#include "logoutmarks.h"
#include "sessionfixture.h"
#include "webNet/networkhelper.h"
#include "webNet/webnet.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest>

namespace {

// Stand-ins for the model objects, connected the way they connect themselves.
class Receiver : public QObject
{
    Q_OBJECT
public:
    Receiver(QString name, QStringList *order)
        : name(std::move(name))
        , order(order)
    {
    }
public slots:
    void run() { *order << name; }

private:
    QString name;
    QStringList *order;
};

} // namespace

class TstSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(startSessionServer(server), qPrintable(server.errorString())); }

    void init()
    {
        QVERIFY(server.reset());
        db = std::make_unique<SessionDb>();
        QVERIFY(db->isValid());
        resetLoginRecord(2, QStringLiteral("T1"));
        launcher::tabTo = 0;
        launcher::needResetToResLibHome = 0;
        launcher::securityMode = 0;
        // Logouts noted outside the task database go to a folder of the test.
        marksDir = std::make_unique<QTemporaryDir>();
        QVERIFY(marksDir->isValid());
        LogoutMarks::setFolderForTests(marksDir->path() + QStringLiteral("/marks"));
        // And the configuration folder, the second place of those notes.
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(marksDir->path() + QStringLiteral("/config")));
        session = std::make_unique<TestSession>();
        session->attachShell(&root, &header);
        root.calls.clear();
        header.calls.clear();
    }

    void cleanup()
    {
        session.reset();
        db.reset();
        LogoutMarks::setFolderForTests(QString());
        qputenv("XDG_CONFIG_HOME", savedConfigHome);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
    }

    void autoLoginFromRow_data()
    {
        QTest::addColumn<int>("tabTo");
        QTest::addColumn<QString>("tab");
        QTest::newRow("transfer") << 0 << QString("transfer");
        QTest::newRow("init") << 1 << QString("init");
    }
    void autoLoginFromRow()
    {
        QFETCH(int, tabTo);
        QFETCH(QString, tab);
        launcher::tabTo = tabTo;
        QVERIFY(db->addLoginRow("T1", "U1", "zhang", "1", "1"));
        QSignalSpy finished(session.get(), &BaseSlotsClass::loginFinish);
        session->splash(false);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!session->currentLoginWindow());
        const LoginInfo info = launcher::loginSnapshot();
        QCOMPARE(info.tenantId, QString("T1"));
        QCOMPARE(info.userId, QString("U1"));
        QCOMPARE(info.userName, QString("zhang"));
        // The stored default keeps the window off top.
        QCOMPARE(root.calls, (QStringList{"topWindow:false", "show:" + tab}));
        QCOMPARE(header.calls, QStringList{"showUserName:U1/zhang"});
        // The login stored the user's settings, with the default on a first login.
        QCOMPARE(db->rows("select CONTENT from COM_SETTING where USERID='U1'").at(0).at(0).toString(),
                 BaseSlotsClass::defaultSettingText());
        QCOMPARE(launcher::maxUploadTaskCount, 5);
    }

    void restartMarker_data()
    {
        QTest::addColumn<bool>("withRow");
        QTest::addColumn<bool>("powerAutoLogin");
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("restart with row") << true << true << true;
        QTest::newRow("restart without row") << false << true << false;
        QTest::newRow("plain start, row not auto") << true << false << false;
    }
    void restartMarker()
    {
        QFETCH(bool, withRow);
        QFETCH(bool, powerAutoLogin);
        QFETCH(bool, loggedIn);
        if (withRow)
            QVERIFY(db->addLoginRow("T1", "U1", "zhang", "1", "0"));
        QSignalSpy finished(session.get(), &BaseSlotsClass::loginFinish);
        session->splash(powerAutoLogin);
        QCOMPARE(finished.count(), loggedIn ? 1 : 0);
        QCOMPARE(session->currentLoginWindow() != nullptr, !loggedIn);
        QCOMPARE(launcher::loginSnapshot().userId, loggedIn ? QString("U1") : QString());
        // A second start-up login while the window is open opens no second one.
        if (!loggedIn) {
            LoginWindow *window = session->currentLoginWindow();
            session->splash(powerAutoLogin);
            QCOMPARE(session->currentLoginWindow(), window);
        }
    }

    void linkForRememberedUser()
    {
        QVERIFY(db->addLoginRow("T1", "U2", "li", "0", "0", "1"));
        QSignalSpy finished(session.get(), &BaseSlotsClass::loginFinish);
        QVERIFY(session->loginFromLink("T1", "U2", "li"));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(root.calls, (QStringList{"topWindow:false", "show:download"}));
        QCOMPARE(db->rows("select * from CAM_LOGIN").size(), 1);
        QVERIFY(!session->hasPendingLink());
        // Now logged in: the same user's link acts at once, another user's not at all.
        QVERIFY(session->loginFromLink("T1", "U2", "li"));
        QVERIFY(!session->loginFromLink("T1", "U3", "wang"));
        QVERIFY(!session->currentLoginWindow());
        QCOMPARE(finished.count(), 1);
    }

    void linkForAnotherUser_data()
    {
        QTest::addColumn<QString>("loginAs");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("same user logs in") << QString("U9") << true;
        QTest::newRow("another user logs in") << QString("U8") << false;
    }
    void linkForAnotherUser()
    {
        QFETCH(QString, loginAs);
        QFETCH(bool, accepted);
        // Remembered with automatic login, but the link names someone else.
        QVERIFY(db->addLoginRow("T1", "U1", "zhang", "1", "1"));
        QSignalSpy finished(session.get(), &BaseSlotsClass::loginFinish);
        QSignalSpy released(session.get(), &BaseSlotsClass::pendingLinkAccepted);
        QVERIFY(!session->loginFromLink("T1", "U9", "intruder"));
        QVERIFY(session->currentLoginWindow());
        QVERIFY(session->hasPendingLink());
        QCOMPARE(finished.count(), 0);
        // No row was made for the named user.
        QCOMPARE(db->rows("select * from CAM_LOGIN where USERID='U9'").size(), 0);
        // main's start-up login does not log the remembered user in over it.
        session->splash(false);
        QCOMPARE(finished.count(), 0);

        session->authSuccessSlot({{"userId", loginAs}, {"userName", "n"}, {"showUserName", "N"}});
        QCOMPARE(finished.count(), 1);
        QCOMPARE(released.count(), accepted ? 1 : 0);
        QVERIFY(!session->hasPendingLink());
    }

    void linkWhileLoginWindowOpen()
    {
        session->splash(false);
        LoginWindow *window = session->currentLoginWindow();
        QVERIFY(window);
        QSignalSpy released(session.get(), &BaseSlotsClass::pendingLinkAccepted);
        QVERIFY(!session->loginFromLink("T1", "U3", "wang"));
        QCOMPARE(session->currentLoginWindow(), window);
        QVERIFY(session->hasPendingLink());
        session->authSuccessSlot({{"userId", "U3"}, {"userName", "wang"}, {"showUserName", "王"}});
        QCOMPARE(released.count(), 1);
    }

    void webLoginMode2()
    {
        // A link login's row and another user's row go; one TYPE "0" row stays.
        QVERIFY(db->addLoginRow("T1", "U2", "li", "0", "0", "1"));
        QVERIFY(db->addLoginRow("T1", "U1", "zhang", "1", "1"));
        QSignalSpy finished(session.get(), &BaseSlotsClass::loginFinish);
        LogCapture log;
        session->authSuccessSlot({{"userId", "U5"}, {"userName", "zhao"}, {"showUserName", "赵"},
                                  {"password", "pw-secret-1"}, {"isRemember", true}, {"isAutologin", true},
                                  {"token", "tok-secret-2"}});
        QCOMPARE(finished.count(), 1);
        const auto rows = db->rows("select TENANTID, USERID, USERNAME, PASSWORD, TYPE, REMEMBER, AUTOLOGIN from CAM_LOGIN");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0), (QVariantList{"T1", "U5", "zhao", "", "0", "1", "1"}));
        QCOMPARE(header.calls, QStringList{"showUserName:U5/赵"});
        QCOMPARE(root.calls, (QStringList{"topWindow:false", "show:transfer"}));
        const LoginInfo info = launcher::loginSnapshot();
        QCOMPARE(info.orgCode, QString("T1"));
        QCOMPARE(info.showUserName, QString("赵"));
        for (const QString &line : log.lines()) {
            QVERIFY2(!line.contains("pw-secret-1"), qPrintable(line));
            QVERIFY2(!line.contains("tok-secret-2"), qPrintable(line));
        }
    }

    void webLoginMode1()
    {
        resetLoginRecord(1, QStringLiteral("ORG"));
        QSignalSpy finished(session.get(), &BaseSlotsClass::loginFinish);
        // What the login window sends.
        session->authSuccessSlot({{"userId", "u-1001"}, {"userName", "zhangwei"}, {"showUserName", "张伟"},
                                  {"tenantId", "demo-tenant"}});
        QCOMPARE(finished.count(), 1);
        const LoginInfo info = launcher::loginSnapshot();
        QCOMPARE(info.userId, QString("u-1001"));
        QCOMPARE(info.userName, QString("zhangwei"));
        QCOMPARE(info.tenantId, QString("demo-tenant"));
        QCOMPARE(db->rows("select USERID from CAM_LOGIN").size(), 1);
    }

    void refusedLoginRowIsLogged()
    {
        // The file refuses new login rows, as a read-only database would (file
        // modes do not stop root): the login goes on, the loss is logged.
        resetLoginRecord(1, QStringLiteral("ORG"));
        QVERIFY(db->exec("create trigger refuse before insert on CAM_LOGIN begin "
                         "select raise(abort, 'attempt to write a readonly database'); end"));
        QSignalSpy finished(session.get(), &BaseSlotsClass::loginFinish);
        LogCapture log;
        session->authSuccessSlot({{"userId", "u-1001"}, {"userName", "zhangwei"}, {"showUserName", "张伟"},
                                  {"tenantId", "demo-tenant"}});
        QCOMPARE(finished.count(), 1);
        QVERIFY(db->rows("select * from CAM_LOGIN").isEmpty());
        QVERIFY(log.contains("task database: statement failed: insert into CAM_LOGIN("));
        QVERIFY(log.contains("attempt to write a readonly database"));
        QVERIFY(log.contains("authSuccessSlot: the login could not be remembered on this machine"));
        for (const QString &line : log.lines()) {
            if (line.contains("statement failed"))
                QVERIFY2(!line.contains("u-1001") && !line.contains("zhangwei"), qPrintable(line));
        }
    }

    void loginWithoutTenantIsNotFinished()
    {
        resetLoginRecord(1, QStringLiteral("ORG"));
        QSignalSpy finished(session.get(), &BaseSlotsClass::loginFinish);
        session->authSuccessSlot({{"userId", "u-1001"}, {"userName", "zhangwei"}, {"showUserName", "张伟"}});
        QCOMPARE(finished.count(), 0);
        QVERIFY(launcher::loginSnapshot().userId.isEmpty());
        QVERIFY(db->rows("select * from CAM_LOGIN").isEmpty());
        QVERIFY(session->currentLoginWindow());
        QCOMPARE(session->currentLoginWindow()->statusBar()->currentMessage(), QString("获取用户信息失败"));
    }

    void postLoginStepsOnEveryRoad_data()
    {
        QTest::addColumn<bool>("autoLogin");
        QTest::newRow("remembered row") << true;
        QTest::newRow("web login") << false;
    }
    void postLoginStepsOnEveryRoad()
    {
        QFETCH(bool, autoLogin);
        launcher::needResetToResLibHome = 1;
        launcher::securityMode = 1;
        QVERIFY(server.setState({{"userSecurity", QJsonObject{{"U1", "内部"}}}}));
        if (autoLogin) {
            QVERIFY(db->addLoginRow("T1", "U1", "zhang", "1", "1"));
            session->splash(false);
        } else {
            session->authSuccessSlot({{"userId", "U1"}, {"userName", "zhang"}, {"showUserName", "Z"}});
        }
        QVERIFY(root.calls.contains("resetToResLibHome"));
        QTRY_VERIFY_WITH_TIMEOUT(root.calls.contains("userSecurityName:内部"), 5000);
        const QJsonArray seen = server.requests("/authorizeservice/api/security/getUserSecurity");
        QCOMPARE(seen.size(), 1);
    }

    void loginFinishOrder()
    {
        QStringList order;
        // Created and connected in the order of main: trees and library model
        // directly, the transfer managers queued, upload manager first.
        Receiver tree("QTreeModel", &order), asset("AssetTreeModel", &order), library("QresModel", &order),
            upload("UploadManager", &order), download("DownloadManager", &order);
        connect(session.get(), &BaseSlotsClass::loginFinish, &tree, &Receiver::run);
        connect(session.get(), &BaseSlotsClass::loginFinish, &asset, &Receiver::run);
        connect(session.get(), &BaseSlotsClass::loginFinish, &library, &Receiver::run);
        connect(session.get(), &BaseSlotsClass::loginFinish, &upload, &Receiver::run, Qt::QueuedConnection);
        connect(session.get(), &BaseSlotsClass::loginFinish, &download, &Receiver::run, Qt::QueuedConnection);
        QVERIFY(db->addLoginRow("T1", "U1", "zhang", "1", "1"));
        session->splash(false);
        QCOMPARE(order, (QStringList{"QTreeModel", "AssetTreeModel", "QresModel"}));
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 5, 2000);
        QCOMPARE(order.mid(3), (QStringList{"UploadManager", "DownloadManager"}));
    }

    void logout()
    {
        QVERIFY(db->addLoginRow("T1", "U1", "zhang", "1", "1"));
        QVERIFY(db->addLoginRow("T1", "U2", "li", "0", "0", "1"));
        session->splash(false);
        session->logout();
        const LoginInfo info = launcher::loginSnapshot();
        QVERIFY(info.userId.isEmpty());
        QVERIFY(info.userName.isEmpty());
        QVERIFY(info.password.isEmpty());
        QCOMPARE(info.tenantId, QString("T1"));
        const auto rows = db->rows("select USERID from CAM_LOGIN");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).at(0).toString(), QString("U2"));
    }

    void logoutHolds_data()
    {
        // The task database refuses to forget the remembered login (a
        // trigger on its delete); the folder of the logout marks beside the
        // database cannot be made, and so may the one in the configuration
        // folder (a file stands in the way of each).
        QTest::addColumn<bool>("deleteRefused");
        QTest::addColumn<bool>("sharedRefused");
        QTest::addColumn<bool>("personalRefused");
        QTest::newRow("delete taken") << false << false << false;
        QTest::newRow("delete refused, logout noted") << true << false << false;
        QTest::newRow("delete refused, noted for this system user only") << true << true << false;
        QTest::newRow("delete refused, nowhere to note it") << true << true << true;
    }
    void logoutHolds()
    {
        // After a logout no start logs the user in by itself: not the
        // start-up's automatic login, not a restart with automatic login,
        // not a link naming them; only the login page does, and after it the
        // remembered row works again. When the logout cannot be stored where
        // every start looks, the user is told.
        QFETCH(bool, deleteRefused);
        QFETCH(bool, sharedRefused);
        QFETCH(bool, personalRefused);
        QVERIFY(db->addLoginRow("T1", "U1", "zhang", "1", "1"));
        session->splash(false);
        QCOMPARE(launcher::loginSnapshot().userId, QString("U1"));
        if (deleteRefused)
            QVERIFY(db->exec("create trigger refuse before delete on CAM_LOGIN begin "
                             "select raise(abort, 'attempt to write a readonly database'); end"));
        QFile blocker(marksDir->path() + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString blockedMarksFolder = blocker.fileName() + QStringLiteral("/marks");
        if (sharedRefused)
            LogoutMarks::setFolderForTests(blockedMarksFolder);
        if (personalRefused)
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker.fileName() + QStringLiteral("/config")));
        const LogoutMarks marks(launcher::DB->path());
        LogCapture log;
        session->logout();
        QVERIFY(launcher::loginSnapshot().userId.isEmpty());
        QCOMPARE(db->rows("select USERID from CAM_LOGIN").size(), deleteRefused ? 1 : 0);
        // A mark that cannot be looked for (a file where its folder should
        // be) counts as one all the same.
        QCOMPARE(marks.isMarked("T1", "U1"), deleteRefused || personalRefused);
        if (deleteRefused && sharedRefused && !personalRefused) {
            // The next starts of this system user hold the logout; the user
            // hears that other starts of the installation may not.
            QCOMPARE(QDir(marks.personalFolder()).entryList(QDir::Files).size(), 1);
            QVERIFY(log.contains(QStringLiteral("said to the user: 退出登录只保存在当前系统用户的文件夹 %1 中:任务数据库 %2 "
                                                "无法写入,用于记下退出登录的文件夹 %3 也无法使用(无法创建该文件夹)。")
                                     .arg(marks.personalFolder(), launcher::DB->path(), blockedMarksFolder)));
        } else if (deleteRefused && !sharedRefused) {
            // Beside the database only: the configuration folder is not
            // needed, and the user is not troubled.
            QVERIFY(!QDir(marks.personalFolder()).exists());
            QVERIFY(!log.contains("said to the user:"));
        }
        QCOMPARE(log.contains("said to the user: 退出登录未能保存"), deleteRefused && sharedRefused && personalRefused);
        if (personalRefused) {
            QVERIFY(log.contains(launcher::DB->path()));
            // Told in Chinese, naming both folders that could not be made.
            QVERIFY(log.contains(QStringLiteral("用于记下退出登录的文件夹 %1 也无法使用(无法创建该文件夹),"
                                                "当前系统用户的文件夹 %2 同样无法使用(无法创建该文件夹)。")
                                     .arg(blockedMarksFolder, marks.personalFolder())));
            QVERIFY(!log.contains("cannot create the folder"));
            return;
        }
        if (sharedRefused) {
            // A folder that refuses writes holds no mark, and the next starts
            // can tell: they find it readable and empty.
            LogoutMarks::setFolderForTests(marksDir->path() + QStringLiteral("/marks"));
        }
        const LogoutMarks later(launcher::DB->path());
        QCOMPARE(later.isMarked("T1", "U1"), deleteRefused);

        // The next starts, each a new session object.
        for (bool powerAutoLogin : {false, true}) {
            session = std::make_unique<TestSession>();
            session->attachShell(&root, &header);
            resetLoginRecord(2, QStringLiteral("T1"));
            QSignalSpy loggedIn(session.get(), &BaseSlotsClass::loginFinish);
            session->splash(powerAutoLogin);
            QCOMPARE(loggedIn.count(), 0);
            QVERIFY(session->currentLoginWindow());
        }
        session = std::make_unique<TestSession>();
        session->attachShell(&root, &header);
        resetLoginRecord(2, QStringLiteral("T1"));
        QVERIFY(!session->loginFromLink("T1", "U1", "zhang"));
        QVERIFY(launcher::loginSnapshot().userId.isEmpty());

        // The login page clears the mark, and the row is honoured again.
        session->authSuccessSlot({{"userId", "U1"}, {"userName", "zhang"}, {"showUserName", "Z"},
                                  {"isRemember", true}, {"isAutologin", true}});
        QCOMPARE(launcher::loginSnapshot().userId, QString("U1"));
        QVERIFY(!later.isMarked("T1", "U1"));
        QVERIFY(QDir(later.personalFolder()).entryList(QDir::Files).isEmpty());
        session = std::make_unique<TestSession>();
        session->attachShell(&root, &header);
        resetLoginRecord(2, QStringLiteral("T1"));
        session->splash(false);
        QCOMPARE(launcher::loginSnapshot().userId, QString("U1"));
    }

    void applicationActivation()
    {
        // Inactive: nothing happens. Active before a login: the empty main
        // window stays hidden (it would cover the login window). Active with
        // a user logged in: the hidden main window comes back.
        session->handleApplicationStateChanged(Qt::ApplicationInactive);
        QVERIFY(!root.isVisible());
        session->handleApplicationStateChanged(Qt::ApplicationActive);
        QVERIFY(!root.isVisible());
        {
            launcher::LoginWriteLocker lock;
            launcher::sLoginInfo->userId = QStringLiteral("U1");
        }
        session->handleApplicationStateChanged(Qt::ApplicationActive);
        QVERIFY(root.isVisible());
        root.hide();
    }

    void immutableDatabaseFolderKeepsTheLogoutForThisUser()
    {
        // The database's own folder made immutable (modes do not stop root):
        // the mark cannot go beside the database, goes to the configuration
        // folder, and is found there by the next look at this installation;
        // clearing it leaves no mark anywhere.
        QTemporaryDir installation;
        QVERIFY(installation.isValid());
        const QString dbFolder = installation.path() + QStringLiteral("/db");
        QVERIFY(QDir().mkpath(dbFolder));
        const QString dbPath = dbFolder + QStringLiteral("/quelme.sqlitedb");
        LogoutMarks::setFolderForTests(QString());
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), dbFolder}) != 0)
            QSKIP("chattr +i is not available here");
        struct Unfreeze {
            QString folder;
            ~Unfreeze() { QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder}); }
        } unfreeze{dbFolder};
        QString sharedWhy;
        QString personalWhy;
        QCOMPARE(LogoutMarks(dbPath).mark("T1", "U1", &sharedWhy, &personalWhy), LogoutMarks::Kept::ForThisSystemUser);
        QCOMPARE(sharedWhy, QStringLiteral("无法创建该文件夹"));
        QVERIFY(LogoutMarks(dbPath).isMarked("T1", "U1"));
        QVERIFY(!LogoutMarks(dbPath).isMarked("T1", "U2"));
        QVERIFY(LogoutMarks(dbPath).clear("T1", "U1"));
        QVERIFY(!LogoutMarks(dbPath).isMarked("T1", "U1"));
    }

    void unreadableMarkHoldsTheLogout_data()
    {
        // What stands at the mark's name, or in the place of its folder,
        // after the logout was noted; whether a login through the login page
        // can take it away (a link or an empty folder at the mark's name;
        // nothing on the way is touched).
        QTest::addColumn<QString>("obstruction");
        QTest::addColumn<bool>("clearedByLogin");
        QTest::newRow("a loop of links at its name") << "loop" << true;
        QTest::newRow("a dangling link at its name") << "dangling" << true;
        QTest::newRow("a folder at its name") << "folder" << true;
        QTest::newRow("its folder a dangling link") << "folder link" << false;
        QTest::newRow("its folder a loop of links") << "folder loop" << false;
    }
    void unreadableMarkHoldsTheLogout()
    {
        // A mark that cannot be read is a logout all the same (root reads any
        // file, so the unreadable marks here are made of links and folders):
        // no start logs the user in by itself, and the login page still does.
        QFETCH(QString, obstruction);
        QFETCH(bool, clearedByLogin);
        QVERIFY(db->addLoginRow("T1", "U1", "zhang", "1", "1"));
        const LogoutMarks marks(launcher::DB->path());
        QString why;
        QCOMPARE(marks.mark("T1", "U1", &why, &why), LogoutMarks::Kept::ForEveryStart);
        const QStringList made = QDir(marks.folder()).entryList(QDir::Files);
        QCOMPARE(made.size(), 1);
        const QString mark = marks.folder() + QLatin1Char('/') + made.first();
        QVERIFY(QFile::remove(mark));
        const QString gone = marksDir->path() + QStringLiteral("/nowhere");
        if (obstruction == QLatin1String("loop")) {
            QVERIFY(QFile::link(mark, mark));
        } else if (obstruction == QLatin1String("dangling")) {
            QVERIFY(QFile::link(gone, mark));
        } else if (obstruction == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(mark));
        } else {
            QVERIFY(QDir(marks.folder()).removeRecursively());
            QVERIFY(QFile::link(obstruction == QLatin1String("folder link") ? gone : marks.folder(), marks.folder()));
        }
        QVERIFY(marks.isMarked("T1", "U1"));
        // Another user is no more marked where nothing stands in the way.
        if (obstruction == QLatin1String("loop") || obstruction == QLatin1String("dangling")
            || obstruction == QLatin1String("folder"))
            QVERIFY(!marks.isMarked("T1", "U2"));

        for (bool powerAutoLogin : {false, true}) {
            session = std::make_unique<TestSession>();
            session->attachShell(&root, &header);
            resetLoginRecord(2, QStringLiteral("T1"));
            QSignalSpy loggedIn(session.get(), &BaseSlotsClass::loginFinish);
            session->splash(powerAutoLogin);
            QCOMPARE(loggedIn.count(), 0);
            QVERIFY(launcher::loginSnapshot().userId.isEmpty());
            QVERIFY(session->currentLoginWindow());
        }
        QVERIFY(!session->loginFromLink("T1", "U1", "zhang"));
        QVERIFY(launcher::loginSnapshot().userId.isEmpty());

        session->authSuccessSlot({{"userId", "U1"}, {"userName", "zhang"}, {"showUserName", "Z"},
                                  {"isRemember", true}, {"isAutologin", true}});
        QCOMPARE(launcher::loginSnapshot().userId, QString("U1"));
        QCOMPARE(marks.isMarked("T1", "U1"), !clearedByLogin);
        session = std::make_unique<TestSession>();
        session->attachShell(&root, &header);
        resetLoginRecord(2, QStringLiteral("T1"));
        session->splash(false);
        QCOMPARE(launcher::loginSnapshot().userId, clearedByLogin ? QString("U1") : QString());
    }

private:
    FakeServerProcess server;
    std::unique_ptr<SessionDb> db;
    std::unique_ptr<TestSession> session;
    std::unique_ptr<QTemporaryDir> marksDir;
    QByteArray savedConfigHome;
    ShellWindow root;
    ShellHeader header;
};

int main(int argc, char **argv)
{
    return runWebViewSuite<TstSession>(argc, argv);
}
#include "tst_session.moc"
