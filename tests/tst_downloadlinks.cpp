// quelm:// links as file-open events, through the application's filter, the
// session's link rule and the download engine: a link acts only for the user
// logged in or remembered on this machine, a link kept while someone logs in
// acts after that user's login, and never for anyone else. Runs under Xvfb: a
// road that opens the login window opens a real one.

#include "downloadfixture.h"
#include "sessionfixture.h"
#include "startup.h"

#include <QFileOpenEvent>

using namespace dl;

namespace {

const QString kAppIds = QStringLiteral("/downloadservice/api/downloadApplication/loadTaskIdListByApplicationId");
// Asked for by the engine when it starts for a user.
const QString kTargets = QStringLiteral("/mox/api/app/loadLocalDownloadTargetList");

QString linkFor(const QString &user, const QString &taskIds)
{
    return QStringLiteral("quelm://downloadTask/mox?guid=g&appId=&taskId=%1&containFolderRes=0&userId=%2&tenantId=t1"
                          "&userName=%E7%8E%8B")
        .arg(taskIds, user);
}

} // namespace

class TestDownloadLinks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void linkOfTheRememberedUser();
    void linkOfAnotherUser_data();
    void linkOfAnotherUser();
    void linkDuringTheLoginWindow();
    void linkWhileLoggedIn_data();
    void linkWhileLoggedIn();

private:
    // Hands a link to the filter as the system would.
    void open(const QString &link);
    bool addLoginRow(const QString &user, const QString &autoLogin) const;
    int rowsOf(const QString &user) const;

    QTemporaryDir filesDir;
    std::unique_ptr<FakeServerProcess> server;
    std::unique_ptr<Rig> rig;
    std::unique_ptr<OpenEventFilter> filter;
};

void TestDownloadLinks::initTestCase()
{
    QVERIFY(filesDir.isValid());
    server = std::make_unique<FakeServerProcess>(QString(), filesDir.path());
    QVERIFY2(startSessionServer(*server), qPrintable(server->errorString()));
}

void TestDownloadLinks::init()
{
    rig = std::make_unique<Rig>(server.get());
    QVERIFY(rig->start());
    launcher::loginPageUrl = server->baseUrl() + QStringLiteral("/wcm/verifyids.jsp");
    // Nobody is logged in; the organisation code names the tenant (mode 2).
    resetLoginRecord(2, T1);
    filter = std::make_unique<OpenEventFilter>(rig->manager.get(), rig->session.get());
    filter->startActing();
}

void TestDownloadLinks::cleanup()
{
    filter.reset();
    rig.reset();
    QCOMPARE(downloadqueue::heldCount(), 0);
}

void TestDownloadLinks::open(const QString &link)
{
    QFileOpenEvent event{QUrl(link)};
    QVERIFY(filter->eventFilter(qApp, &event));
}

bool TestDownloadLinks::addLoginRow(const QString &user, const QString &autoLogin) const
{
    return rig->exec(QStringLiteral("insert into CAM_LOGIN(ID,TENANTID,USERID,USERNAME,PASSWORD,LOGINTIME,TYPE,REMEMBER,"
                                    "AUTOLOGIN) values(?,?,?,?,'','2026-01-01 00:00:00','0',?,?)"),
                     {QUuid::createUuid().toString(QUuid::WithoutBraces), T1, user, user, autoLogin, autoLogin});
}

int TestDownloadLinks::rowsOf(const QString &user) const
{
    return rig->value(QStringLiteral("select count(*) from TSK_DOWNLOAD where USERID=?"), {user}).toInt();
}

void TestDownloadLinks::linkOfTheRememberedUser()
{
    QVERIFY(addLoginRow("u1", "0"));
    QSignalSpy finished(rig->session.get(), &BaseSlotsClass::loginFinish);
    open(linkFor("u1", "k1,k2"));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(launcher::loginSnapshot().userId, U1);
    QVERIFY(!rig->session->currentLoginWindow());
    // The tasks appear once the engine has started for that user.
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf("u1"), 2, 15000);
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD where TENANTID='t1'").toInt(), 2);
}

void TestDownloadLinks::linkOfAnotherUser_data()
{
    QTest::addColumn<QString>("loginAs");
    QTest::addColumn<int>("rows");
    QTest::newRow("that user logs in") << "u9" << 2;
    QTest::newRow("someone else logs in") << "u8" << 0;
}

void TestDownloadLinks::linkOfAnotherUser()
{
    QFETCH(QString, loginAs);
    QFETCH(int, rows);
    // Remembered with automatic login, but the link names someone else.
    QVERIFY(addLoginRow("u1", "1"));
    QSignalSpy finished(rig->session.get(), &BaseSlotsClass::loginFinish);
    open(linkFor("u9", "k1,k2"));
    QCOMPARE(finished.count(), 0);
    QVERIFY(rig->session->currentLoginWindow());
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD").toInt(), 0);
    // No login record was filled from the link.
    QVERIFY(launcher::loginSnapshot().userId.isEmpty());

    rig->session->authSuccessSlot({{"userId", loginAs}, {"userName", "n"}, {"showUserName", "N"}});
    QCOMPARE(finished.count(), 1);
    if (rows > 0) {
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(loginAs), rows, 15000);
    } else {
        // The engine started for the other user, and the link did nothing.
        QVERIFY(server->waitForRequests(kTargets, 1, 15000));
        QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD").toInt(), 0);
    }
}

void TestDownloadLinks::linkDuringTheLoginWindow()
{
    rig->session->splash(false);
    LoginWindow *window = rig->session->currentLoginWindow();
    QVERIFY(window);
    open(linkFor("u3", "k3"));
    QCOMPARE(rig->session->currentLoginWindow(), window);
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD").toInt(), 0);
    rig->session->authSuccessSlot({{"userId", "u3"}, {"userName", "wang"}, {"showUserName", QStringLiteral("王")}});
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf("u3"), 1, 15000);
}

void TestDownloadLinks::linkWhileLoggedIn_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("rows");
    QTest::newRow("of the user logged in") << "u1" << 1;
    QTest::newRow("of another user") << "u7" << 0;
}

void TestDownloadLinks::linkWhileLoggedIn()
{
    QFETCH(QString, user);
    QFETCH(int, rows);
    QVERIFY(addLoginRow("u1", "1"));
    rig->session->splash(false);
    QVERIFY(server->waitForRequests(kTargets, 1, 15000));
    open(linkFor(user, "k5"));
    QCOMPARE(rig->value("select count(*) from TSK_DOWNLOAD").toInt(), rows);
    QVERIFY(!rig->session->currentLoginWindow());
    QCOMPARE(launcher::loginSnapshot().userId, U1);
}

int main(int argc, char **argv)
{
    return runWebViewSuite<TestDownloadLinks>(argc, argv);
}

#include "tst_downloadlinks.moc"
