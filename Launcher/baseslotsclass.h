#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWindow>

#include "loginwindow.h"

class QApplication;
class QQmlApplicationEngine;
class QTimer;

// The client's session and application object: who is logged in (automatic
// login from the remembered row, a user named by a quelm:// link, the web
// login), the loginFinish announcement to the model objects, the logout, the
// per-user settings, the theme and start at log-in.
//
// The shell (main window and header) is created and attached by the
// main-window bridge; until then every call into it finds no target and does
// nothing.
class BaseSlotsClass : public QObject
{
    Q_OBJECT
public:
    BaseSlotsClass(QApplication *app, QQmlApplicationEngine *engine);
    ~BaseSlotsClass() override;

    Q_INVOKABLE QObject *model();

    // Start-up login: automatic from the remembered row (or after a restart
    // with automatic login), otherwise the web login window. Does nothing
    // while a login window is open.
    void splash(bool powerAutoLogin);

    // Logs in the named user without a credential. Only a user with a row in
    // the remembered logins qualifies (a row is written by every login on
    // this machine); false, changing nothing, otherwise.
    bool getLoginedUserInfo(QString tenantId, QString userId, QString userName, QString tab);

    // A quelm:// link naming tenant and user. It may act only for the user who
    // is logged in, or who is remembered on this machine (that user is then
    // logged in). A link for anyone else is kept and the login window opens;
    // a link that arrives while the window is open is kept as well. A kept
    // link is released by pendingLinkAccepted() when the same user logs in,
    // and dropped when another user does. True when the link may act now.
    bool loginFromLink(const QString &tenantId, const QString &userId, const QString &userName);
    bool hasPendingLink() const { return !pendingLinkUser.isEmpty(); }

    LoginWindow *currentLoginWindow() const { return loginWindow; }

    // --- per-user settings, theme, start at log-in -----------------------------
    Q_INVOKABLE QString getMySetting();
    Q_INVOKABLE bool saveOrUpdateMySetting(QString content);
    void initSetting(QString content);
    Q_INVOKABLE int getTheme();
    Q_INVOKABLE void updateTheme(int currentTheme);
    Q_INVOKABLE bool isStartOnPower();
    // True when the entry was written (or removed); false, logged, otherwise.
    Q_INVOKABLE bool enableStartOnPower(bool startOnPower);

    // The settings text of a user without a stored one.
    static QString defaultSettingText();
    // The datagram that tells a docked player about a theme change.
    static QString themeChangeDatagram(int theme);

    // Credentials of the user-centre tenant list, settings of the installation:
    // {"signSecret", "appKey", "basicUser", "basicPassword"}.
    Q_INVOKABLE QVariantMap userCenterCredentials() const;

    Q_INVOKABLE QJsonObject zelkLogin(QString userName, QString password);

public slots:
    void authSuccessSlot(QJsonObject jsonObj);
    void authFailSlot(QString message);
    void getUserSecuritySlot(QString userSecurityName);
    void logout();
    void handleApplicationStateChanged(Qt::ApplicationState state);

signals:
    void loginFinish();
    void notifySettingDataSetChanged();
    // A kept quelm:// link names the user who has just logged in: the
    // download engine may now turn it into tasks.
    void pendingLinkAccepted();

protected:
    // The web login window on launcher::loginPageUrl.
    void openLoginWindow();
    // The steps every login road takes once the login record is filled.
    void completeLogin(const QString &tab, const QString &showName);
    void settlePendingLink();
    static QString tabAfterLogin();

    QMutex refreshMutex;
    int currentTab = 2;
    QApplication *app = nullptr;
    QQmlApplicationEngine *engine = nullptr;
    // Set by the main-window bridge when it creates the shell.
    QPointer<QWindow> mainWindow;
    QPointer<QObject> headerItem;
    QPointer<LoginWindow> loginWindow;
    // The same window as a plain object: its destruction is announced while
    // the tracking pointer above still holds it.
    QObject *loginWindowObject = nullptr;
    QTimer *heartTimer = nullptr;

private:
    QString pendingLinkTenant;
    QString pendingLinkUser;
};
