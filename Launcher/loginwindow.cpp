/*
 * Takes the embedded login page from its first load to a reported user. The constructor connects
 * the view's and the cookie store's signals to the slots here; the cookie slots keep a list that
 * follows the store. Once the address reaches the login-complete prefix, urlChanged turns that
 * list into the Cookie header of a request of its own, made outside the browser. The answer ends
 * either in loginSuccess and a closed window or in loginFail with the window left open. A nested
 * event loop runs during that request, so other slots, and even the window's destruction, can
 * happen in the middle of urlChanged.
 */
#include "loginwindow.h"

#include "launcherglobal.h"
#include "secretmask.h"
#include "webNet/networkhelper.h"

#include <QCloseEvent>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// The longest wait for the current-user answer.
constexpr int kCurrentUserTimeoutMs = 1000;

QString upToNul(const QByteArray &bytes)
{
    // Without a zero byte indexOf gives -1 and the whole array is taken; the five bytes "ab\0cd"
    // give "ab".
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(bytes.constData(), nul >= 0 ? nul : bytes.size());
}

// The value is left out of the comparison, so a cookie with a new value still finds its old entry.
bool sameCookie(const QNetworkCookie &a, const QNetworkCookie &b)
{
    return a.name() == b.name() && a.domain() == b.domain() && a.path() == b.path();
}

} // namespace

LoginWindow::LoginWindow(const QUrl &url)
    : QMainWindow(nullptr)
{
    // The jQuery resource lives in the core library.
    Q_INIT_RESOURCE(jquery);
    // The window must be created with new, and since a successful login closes it, no plain
    // pointer to it may be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    progress = 0;

    QFile jquery(QStringLiteral(":/login/js/jquery.min.js"));
    if (jquery.open(QIODevice::ReadOnly))
        injectedScript = QString::fromUtf8(jquery.readAll());
    // noConflict(true) gives the page back its own $ and jQuery; the copy injected here stays
    // reachable as qt.jQuery only.
    injectedScript += QStringLiteral("\nvar qt = { 'jQuery': jQuery.noConflict(true) };");

    view = new QWebEngineView(this);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    view->load(url);

    connect(view, &QWebEngineView::loadFinished, this, &LoginWindow::adjustLocation);
    connect(view, &QWebEngineView::titleChanged, this, &LoginWindow::adjustTitle);
    connect(view, &QWebEngineView::loadProgress, this, &LoginWindow::setProgress);
    connect(view, &QWebEngineView::loadFinished, this, &LoginWindow::finishLoading);
    cookieStore = view->page()->profile()->cookieStore();
    connect(cookieStore, &QWebEngineCookieStore::cookieAdded, this, &LoginWindow::cookieAdded);
    connect(cookieStore, &QWebEngineCookieStore::cookieRemoved, this, &LoginWindow::cookieRemoved);
    connect(view, &QWebEngineView::urlChanged, this, &LoginWindow::urlChanged);

    setCentralWidget(view);
}

LoginWindow::~LoginWindow()
{
    qDebug() << "~LoginWindow()";
}

QString LoginWindow::brand()
{
    return QStringLiteral("Skelmor");
}

QString LoginWindow::titleFor(int progress)
{
    // Both ends show the brand alone: 42 adds " (42%)", while 0 and 100 add nothing.
    if (progress > 0 && progress < 100)
        return QStringLiteral("%1 (%2%)").arg(brand()).arg(progress);
    return brand();
}

QString LoginWindow::loginCompletePrefix()
{
    return launcher::loginServerUrl + QStringLiteral("/dist/");
}

QString LoginWindow::currentUserUrl()
{
    return launcher::loginServerUrl + QStringLiteral("/wcm/mlfcenter.do?methodname=getCurrUserInfo&serviceid=mlf_extuser");
}

bool LoginWindow::cookieMatches(const QNetworkCookie &cookie, const QUrl &url)
{
    const QString host = url.host().toLower();
    QString domain = cookie.domain().toLower();
    // A cookie without a domain is not restricted by host.
    if (!domain.isEmpty()) {
        // A leading dot admits subdomains: ".example.org" matches "example.org" and
        // "a.example.org", but not "badexample.org", because the dot is put back before the suffix
        // test. Without the dot only the identical host matches.
        const bool domainCookie = domain.startsWith(QLatin1Char('.'));
        if (domainCookie)
            domain.remove(0, 1);
        const bool hostMatches =
            host == domain || (domainCookie && host.endsWith(QLatin1Char('.') + domain));
        if (!hostMatches)
            return false;
    }
    QString cookiePath = cookie.path();
    // The path must match at a component boundary: "/wcm/" is cut to "/wcm", which accepts "/wcm"
    // and "/wcm/x" but not "/wcmx".
    if (!cookiePath.isEmpty() && cookiePath != QLatin1String("/")) {
        const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
        if (cookiePath.endsWith(QLatin1Char('/')))
            cookiePath.chop(1);
        if (path != cookiePath && !path.startsWith(cookiePath + QLatin1Char('/')))
            return false;
    }
    if (cookie.isSecure() && url.scheme() != QLatin1String("https"))
        return false;
    return true;
}

void LoginWindow::showLoginFailure(const QString &message)
{
    statusBar()->showMessage(message);
}

void LoginWindow::closeEvent(QCloseEvent *event)
{
    qDebug() << "LoginWindow closeEvent event:" << event;
    QMainWindow::closeEvent(event);
}

void LoginWindow::adjustLocation()
{
}

void LoginWindow::adjustTitle()
{
    setWindowTitle(titleFor(progress));
}

void LoginWindow::setProgress(int p)
{
    progress = p;
    adjustTitle();
}

void LoginWindow::finishLoading(bool)
{
    // The load result is ignored, so a failed load also drops the percentage from the title.
    progress = 100;
    adjustTitle();
    QWebEnginePage *page = view->page();
    // Must run before the scripts below, which use qt.jQuery, and again after every load, because
    // a new document starts without the earlier one's globals.
    page->runJavaScript(injectedScript);
    // The attribute value is quoted: unquoted, "/" and "?" make the selector
    // invalid for the packed jQuery, and the link would stay.
    page->runJavaScript(
        QStringLiteral("qt.jQuery('[href*=\"admin/quorbelForgetPassword.jsp?fromWeb=login\"]').remove()"));
    page->runJavaScript(QStringLiteral("qt.jQuery('[id*=submitLoginBtn]').attr('value','登录')"));
    page->runJavaScript(QStringLiteral("qt.jQuery('[id*=rememberUserAndPwd]').attr('checked', %1)").arg(0));
}

void LoginWindow::cookieAdded(const QNetworkCookie &cookie)
{
    // A cookie set again (a rotated session id) replaces the old entry.
    for (int i = 0; i < cookies.size(); ++i) {
        if (sameCookie(cookies.at(i), cookie)) {
            cookies[i] = cookie;
            return;
        }
    }
    cookies.append(cookie);
}

void LoginWindow::cookieRemoved(const QNetworkCookie &cookie)
{
    // Runs backwards because removeAt moves the later entries down, which would make a forward
    // loop skip one.
    for (int i = cookies.size() - 1; i >= 0; --i) {
        if (sameCookie(cookies.at(i), cookie))
            cookies.removeAt(i);
    }
}

QString LoginWindow::cookieHeaderFor(const QUrl &url) const
{
    // Gives "a=1;b=2" for two matching cookies and an empty text when none matches.
    QStringList entries;
    for (const QNetworkCookie &c : cookies) {
        if (cookieMatches(c, url))
            entries << upToNul(c.name()) + QLatin1Char('=') + upToNul(c.value());
    }
    return entries.join(QLatin1Char(';'));
}

void LoginWindow::urlChanged(QUrl newUrl)
{
    // The login server's addresses carry tickets, codes and session ids:
    // masked here too, for a run that logs to the console only.
    qDebug().noquote() << "newUrl:" << maskSecretValues(newUrl.toString());
    const QString address = newUrl.toString();
    if (!address.startsWith(loginCompletePrefix()))
        return;

    cookieStore->loadAllCookies();
    const QUrl userUrl(currentUserUrl());
    // Only the cookies that a browser would send to the current-user address.
    cookieText = cookieHeaderFor(userUrl);

    // The user can close the window while the nested loop runs, which deletes this object. Until
    // the guard is checked after the wait, only locals may be touched.
    QPointer<LoginWindow> guard(this);
    QNetworkAccessManager manager;
    QNetworkRequest request(userUrl);
    request.setRawHeader("Cookie", cookieText.toUtf8());
    QNetworkReply *reply = manager.get(request);
    QEventLoop wait;
    QTimer timer;
    timer.setSingleShot(true);
    connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &wait, &QEventLoop::quit);
    timer.start(NetworkHelper::effectiveTimeout(kCurrentUserTimeoutMs));
    // A reply that has already finished will not emit finished again, and the loop would then run
    // until the timer fires.
    if (!reply->isFinished())
        wait.exec();
    // After a timeout this holds only what has arrived; an incomplete JSON text fails to parse and
    // ends in the failure branch below.
    const QByteArray body = reply->readAll();
    // The manager goes with this call: the reply is ended now, not later.
    reply->abort();
    reply->deleteLater();
    if (!guard)
        return;

    // simplified() also works inside the JSON strings: a raw line break there becomes a space, and
    // a double space in a name becomes a single one.
    const QString text = upToNul(body).simplified();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject answer = doc.isObject() ? doc.object() : QJsonObject();
    // Only members that name the user reach the log; the answer may carry
    // session data.
    QJsonObject logged;
    for (const char *key : {"ID", "USERNAME", "TRUENAME", "TENANTID"}) {
        if (answer.contains(QLatin1String(key)))
            logged.insert(QLatin1String(key), answer.value(QLatin1String(key)));
    }
    qDebug().noquote() << "get userInfo replystr:" << QString::fromUtf8(QJsonDocument(logged).toJson(QJsonDocument::Compact));

    // toString() gives an empty text for a value that is not a JSON string, so a numeric ID counts
    // as missing.
    const QString id = answer.value(QLatin1String("ID")).toString();
    const QString tenant = answer.value(QLatin1String("TENANTID")).toString();
    // In login mode 1 the tenant comes with the user; without it the login
    // could not be completed.
    const bool tenantMissing = launcher::loginMode == 1 && tenant.isEmpty();
    // With ID "7" and no TENANTID, login mode 1 fails here, while any other mode goes on.
    if (id.isEmpty() || tenantMissing) {
        view->load(QUrl(address));
        qWarning() << "get userInfo fail";
        showLoginFailure(QStringLiteral("获取用户信息失败"));
        emit loginFail();
        return;
    }

    QJsonObject result;
    result.insert(QStringLiteral("userId"), id);
    result.insert(QStringLiteral("userName"), answer.value(QLatin1String("USERNAME")).toString());
    result.insert(QStringLiteral("showUserName"), answer.value(QLatin1String("TRUENAME")).toString());
    // The key is left out rather than inserted empty, so its presence tells a receiver that a
    // tenant was named.
    if (!tenant.isEmpty())
        result.insert(QStringLiteral("tenantId"), tenant);
    // A directly connected receiver may delete the window, hence the second look at the guard
    // before close().
    emit loginSuccess(result);
    if (guard)
        close();
}
