#pragma once

#include <QJsonObject>
#include <QList>
#include <QMainWindow>
#include <QNetworkCookie>
#include <QString>
#include <QStringList>
#include <QUrl>

class QCloseEvent;
class QWebEngineCookieStore;
class QWebEngineView;

// The organisation's web login page in an embedded browser. It adjusts the
// page a little, recognises the login-complete page ("<origin>/dist/..."),
// asks the login server's current-user service who logged in and reports
// that user. Deletes itself when closed.
class LoginWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit LoginWindow(const QUrl &url);
    ~LoginWindow() override;

    // The page-title brand.
    static QString brand();
    // The window title for a load progress.
    static QString titleFor(int progress);
    // Addresses on the login server (launcher::loginServerUrl).
    static QString loginCompletePrefix();
    static QString currentUserUrl();

    // Whether a cookie of the store goes with a request to url: domain, path
    // and secure flag must match.
    static bool cookieMatches(const QNetworkCookie &cookie, const QUrl &url);

    // Shown in the status line when a login could not be completed.
    void showLoginFailure(const QString &message);

    QWebEngineView *webView() const { return view; }

signals:
    // userId, userName and showUserName (the answer's ID, USERNAME and
    // TRUENAME), and tenantId when the answer names the user's tenant.
    void loginSuccess(QJsonObject jsonObj);
    void loginFail();

protected:
    void closeEvent(QCloseEvent *event) override;

protected slots:
    void adjustLocation();
    void adjustTitle();
    void setProgress(int p);
    void finishLoading(bool);
    void urlChanged(QUrl newUrl);

private:
    void cookieAdded(const QNetworkCookie &cookie);
    void cookieRemoved(const QNetworkCookie &cookie);
    QString cookieHeaderFor(const QUrl &url) const;

    QString injectedScript;
    QWebEngineView *view = nullptr;
    QWebEngineCookieStore *cookieStore = nullptr;
    int progress = 0;
    // One entry per name, domain and path, as the store holds them now.
    QList<QNetworkCookie> cookies;
    QString cookieText;
};
