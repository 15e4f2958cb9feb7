// The real web login window (QtWebEngine under Xvfb) against the fake
// organisation login server: the page and its adjustments, the title, the
// login-complete detection, the current-user request with its cookies, the
// success and failure roads, and a login through the session object (also
// when the window's deletion is delivered before its report).

#include "fakeserverprocess.h"
#include "loginwindow.h"
#include "sessionfixture.h"
#include "webNet/networkhelper.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QEventLoop>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineCookieStore>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

namespace {

// The first load starts QtWebEngine's helper processes, which takes tens of
// seconds on a loaded machine.
constexpr int kPageLoadMs = 60000;

// The script's result, or an invalid value when the page has not answered
// within waitMs. A late answer lands in the shared state, never on this
// function's finished stack frame.
QVariant evaluate(QWebEnginePage *page, const QString &script, int waitMs = 10000)
{
    struct Answer
    {
        QVariant value;
        bool done = false;
    };
    const auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, [answer](const QVariant &v) {
        answer->value = v;
        answer->done = true;
    });
    if (!QTest::qWaitFor([&answer] { return answer->done; }, waitMs))
        return QVariant();
    return answer->value;
}

// Whether the script comes to give expected: one deadline bounds all the
// round trips together, where a QTRY over evaluate() would multiply it.
bool scriptGives(QWebEnginePage *page, const QString &script, const QVariant &expected, int waitMs = 10000)
{
    QDeadlineTimer deadline(waitMs);
    return QTest::qWaitFor(
        [&] { return evaluate(page, script, int(qMax<qint64>(1, deadline.remainingTime()))) == expected; }, waitMs);
}

void submitLogin(QWebEnginePage *page, const QString &user, const QString &password)
{
    page->runJavaScript(QStringLiteral("document.getElementById('username').value = '%1';"
                                       "document.getElementById('password').value = '%2';"
                                       "document.getElementById('loginForm').submit();")
                            .arg(user, password));
}

// Holds the session's first queued call back until the deletion of the
// window that reported the login has been delivered: the order a flush of
// deferred deletions gives (as QTest's waits do) when the report is still in
// the queue.
class DeletionFirst : public QObject
{
public:
    explicit DeletionFirst(QWidget *window)
        : window(window)
    {
    }
    bool deletedFirst = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The window hides as it closes; its report is the session's first
        // queued call after that (QTest's own wait may have delivered the
        // deletion already).
        if (event->type() == QEvent::MetaCall && !seen && !(window && window->isVisible())) {
            seen = true;
            if (window)
                QCoreApplication::sendPostedEvents(window, QEvent::DeferredDelete);
            deletedFirst = window.isNull();
        }
        return false;
    }

private:
    QPointer<QWidget> window;
    bool seen = false;
};

// The session as main makes it: with the application, which it may end.
class AppSession : public BaseSlotsClass
{
public:
    AppSession()
        : BaseSlotsClass(qobject_cast<QApplication *>(QCoreApplication::instance()), nullptr)
    {
    }
};

} // namespace

class TstLoginWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(startSessionServer(server), qPrintable(server.errorString())); }

    void init()
    {
        QVERIFY(server.reset());
        resetLoginRecord(1, QStringLiteral("DEMO"));
        // Each test starts without the previous test's cookies.
        QWebEngineProfile::defaultProfile()->cookieStore()->deleteAllCookies();
    }

    void cleanup() { NetworkHelper::setTimeoutCapForTests(0); }

    void title_data()
    {
        QTest::addColumn<int>("progress");
        QTest::addColumn<QString>("title");
        QTest::newRow("loading") << 42 << QString("Skelmor (42%)");
        QTest::newRow("started") << 0 << QString("Skelmor");
        QTest::newRow("done") << 100 << QString("Skelmor");
        QTest::newRow("one") << 1 << QString("Skelmor (1%)");
    }
    void title()
    {
        QFETCH(int, progress);
        QFETCH(QString, title);
        QCOMPARE(LoginWindow::titleFor(progress), title);
    }

    void cookieMatching_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("secure");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("matches");
        const QString user = "http://127.0.0.1:1/wcm/mlfcenter.do?methodname=x";
        QTest::newRow("host cookie") << "127.0.0.1" << "/" << false << user << true;
        QTest::newRow("other host") << "other.example" << "/" << false << user << false;
        QTest::newRow("path below") << "127.0.0.1" << "/wcm" << false << user << true;
        QTest::newRow("other path") << "127.0.0.1" << "/ids" << false << user << false;
        QTest::newRow("path prefix is not a folder") << "127.0.0.1" << "/wc" << false << user << false;
        QTest::newRow("secure over http") << "127.0.0.1" << "/" << true << user << false;
        QTest::newRow("secure over https") << "login.example" << "/" << true
                                           << "https://login.example/wcm/mlfcenter.do" << true;
        QTest::newRow("domain cookie") << ".example" << "/" << false << "https://login.example/wcm/x" << true;
        QTest::newRow("suffix is not a domain") << ".ample" << "/" << false << "https://login.example/wcm/x" << false;
    }
    void cookieMatching()
    {
        QFETCH(QString, domain);
        QFETCH(QString, path);
        QFETCH(bool, secure);
        QFETCH(QString, url);
        QFETCH(bool, matches);
        QNetworkCookie c("n", "v");
        c.setDomain(domain);
        c.setPath(path);
        c.setSecure(secure);
        QCOMPARE(LoginWindow::cookieMatches(c, QUrl(url)), matches);
    }

    void pageIsAdjusted()
    {
        auto *window = new LoginWindow(QUrl(launcher::loginPageUrl));
        QPointer<LoginWindow> guard(window);
        QSignalSpy loaded(window->webView(), &QWebEngineView::loadFinished);
        QSignalSpy progress(window->webView(), &QWebEngineView::loadProgress);
        QStringList titles;
        // Ends the connection with this function, even when a check fails
        // and leaves the window open.
        QObject titlesScope;
        connect(window, &QWidget::windowTitleChanged, &titlesScope, [&titles](const QString &t) { titles << t; });
        window->resize(1200, 796);
        window->show();
        QVERIFY(loaded.wait(kPageLoadMs));
        QVERIFY(loaded.at(0).at(0).toBool());
        QWebEnginePage *page = window->webView()->page();
        // The four scripts run after the load; wait for their effect.
        QVERIFY(scriptGives(page, "document.getElementById('submitLoginBtn').value", QString("登录")));
        QCOMPARE(evaluate(page, "typeof qt.jQuery").toString(), QString("function"));
        QCOMPARE(evaluate(page, "document.getElementById('forgot') === null").toBool(), true);
        // The page serves the box unchecked; the script sets it.
        QCOMPARE(evaluate(page, "document.getElementById('rememberUserAndPwd').hasAttribute('checked')").toBool(), true);
        // The page's own title is not shown; progress while loading is.
        QCOMPARE(window->windowTitle(), QString("Skelmor"));
        bool sawPartial = false;
        for (const QList<QVariant> &p : qAsConst(progress))
            sawPartial = sawPartial || (p.at(0).toInt() > 0 && p.at(0).toInt() < 100);
        if (sawPartial)
            QVERIFY2(!titles.filter(QRegularExpression("^Skelmor \\(\\d+%\\)$")).isEmpty(), qPrintable(titles.join("|")));
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
    }

    void successfulLogin()
    {
        auto *window = new LoginWindow(QUrl(launcher::loginPageUrl));
        QPointer<LoginWindow> guard(window);
        QSignalSpy success(window, &LoginWindow::loginSuccess);
        QSignalSpy loaded(window->webView(), &QWebEngineView::loadFinished);
        window->show();
        QVERIFY(loaded.wait(kPageLoadMs));
        submitLogin(window->webView()->page(), "zhangwei", "demo-pass");
        QTRY_COMPARE_WITH_TIMEOUT(success.count(), 1, 15000);
        QCOMPARE(success.at(0).at(0).toJsonObject(),
                 (QJsonObject{{"userId", "u-1001"}, {"userName", "zhangwei"}, {"showUserName", "张伟"},
                              {"tenantId", "demo-tenant"}}));
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);

        // The current-user request carried the logged-in session only: the
        // rotated session id replaced the anonymous one, and the cookie of
        // another path stayed home.
        const QJsonArray seen = server.requests("/wcm/mlfcenter.do");
        QCOMPARE(seen.size(), 1);
        const QString cookie = seen.at(0).toObject().value("headers").toObject().value("Cookie").toString();
        QVERIFY2(QRegularExpression("^JSESSIONID=[0-9a-f]{32}$").match(cookie).hasMatch(), qPrintable(cookie));
        QCOMPARE(seen.at(0).toObject().value("rawQuery").toString(),
                 QString("methodname=getCurrUserInfo&serviceid=mlf_extuser"));
    }

    void currentUserFailure_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::newRow("numeric ID") << QJsonObject{{"path", "/wcm/mlfcenter.do"},
                                                   {"body", "  {\"ID\": 5, \"USERNAME\": \"x\"}\n"}};
        QTest::newRow("no answer in time") << QJsonObject{{"path", "/wcm/mlfcenter.do"}, {"hang", true}};
        QTest::newRow("not JSON") << QJsonObject{{"path", "/wcm/mlfcenter.do"}, {"body", "<html>ID</html>"}};
    }
    void currentUserFailure()
    {
        QFETCH(QJsonObject, fault);
        QVERIFY(server.addFault(fault));
        NetworkHelper::setTimeoutCapForTests(200);
        auto *window = new LoginWindow(QUrl(launcher::loginPageUrl));
        QPointer<LoginWindow> guard(window);
        QSignalSpy success(window, &LoginWindow::loginSuccess);
        QSignalSpy fail(window, &LoginWindow::loginFail);
        QSignalSpy loaded(window->webView(), &QWebEngineView::loadFinished);
        window->show();
        QVERIFY(loaded.wait(kPageLoadMs));
        LogCapture log;
        submitLogin(window->webView()->page(), "zhangwei", "demo-pass");
        QTRY_VERIFY_WITH_TIMEOUT(fail.count() >= 1, 15000);
        QCOMPARE(success.count(), 0);
        QVERIFY(log.contains("get userInfo fail"));
        QVERIFY(guard);
        QCOMPARE(window->statusBar()->currentMessage(), QString("获取用户信息失败"));
        // The login-complete address is loaded again.
        QVERIFY(server.waitForRequests("/dist/index.html", 2, 10000));
        NetworkHelper::setTimeoutCapForTests(0);
        delete window;
    }

    void completeAddressOnlyRightAfterOrigin()
    {
        // "/dist/" elsewhere in the address is no login-complete page.
        auto *window = new LoginWindow(QUrl(server.baseUrl() + "/files/dist/x"));
        QSignalSpy loaded(window->webView(), &QWebEngineView::loadFinished);
        window->show();
        QVERIFY(loaded.wait(kPageLoadMs));
        QCOMPARE(server.requests("/wcm/mlfcenter.do").size(), 0);
        delete window;
    }

    void loginThroughSession()
    {
        SessionDb db;
        QVERIFY(db.isValid());
        TestSession session;
        QSignalSpy finished(&session, &BaseSlotsClass::loginFinish);
        session.splash(false);
        QPointer<LoginWindow> window = session.currentLoginWindow();
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(1200, 796));
        QSignalSpy loaded(window->webView(), &QWebEngineView::loadFinished);
        QVERIFY(loaded.wait(kPageLoadMs));
        LogCapture log;
        submitLogin(window->webView()->page(), "zhangwei", "demo-pass");
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 5000);
        const auto rows = db.rows("select TENANTID, USERID, USERNAME, PASSWORD, TYPE from CAM_LOGIN where PASSWORD = ''");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0), (QVariantList{"demo-tenant", "u-1001", "zhangwei", "", "0"}));
        for (const QString &line : log.lines()) {
            QVERIFY2(!line.contains("demo-pass"), qPrintable(line));
            QVERIFY2(!line.contains("JSESSIONID="), qPrintable(line));
        }
    }

    void loginOutlivesItsWindow()
    {
        // The window reports the login and closes; its deletion is delivered
        // before the session handles the report. The login completes and the
        // client goes on: a window that reported a login was not closed
        // without one.
        SessionDb db;
        QVERIFY(db.isValid());
        AppSession session;
        QSignalSpy finished(&session, &BaseSlotsClass::loginFinish);
        session.splash(false);
        QPointer<LoginWindow> window = session.currentLoginWindow();
        QVERIFY(window);
        DeletionFirst order(window);
        session.installEventFilter(&order);
        QSignalSpy loaded(window->webView(), &QWebEngineView::loadFinished);
        QVERIFY(loaded.wait(kPageLoadMs));
        LogCapture log;
        submitLogin(window->webView()->page(), "zhangwei", "demo-pass");
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
        QVERIFY(order.deletedFirst);
        QVERIFY(window.isNull());
        QCOMPARE(launcher::loginSnapshot().userId, QString("u-1001"));
        QVERIFY2(!log.contains("the client ends"), qPrintable(log.lines().join('\n')));
        // The application was not asked to quit: an event loop still waits
        // until it is told to stop.
        QEventLoop probe;
        QTimer::singleShot(0, &probe, [&probe] { probe.exit(7); });
        QCOMPARE(probe.exec(), 7);
    }

private:
    FakeServerProcess server;
};

int main(int argc, char **argv)
{
    return runWebViewSuite<TstLoginWindow>(argc, argv);
}
#include "tst_loginwindow.moc"
