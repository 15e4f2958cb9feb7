#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWindow>

// --- main-window bridge, player link, storage mounts: types ---
#include <QHostAddress>
#include <QJsonArray>
#include <QUrl>
#include <QVariant>
class QUdpSocket;
// --- end: main-window bridge, player link, storage mounts: types ---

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
    // this machine) who has not logged out since their last login through
    // the login page (LogoutMarks); false, changing nothing, otherwise.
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
    // Forgets the user's remembered login, so that no start of the client
    // logs them in by itself. When the task database refuses that, the
    // logout is noted outside it (LogoutMarks); when only the user's own
    // configuration folder takes the note, or no place does, the user is
    // told.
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
    // The task database refused to forget the user's login: the logout is
    // noted outside it, or the user is told that it could not be stored.
    void keepLogout(const QString &tenantId, const QString &userId);

    QString pendingLinkTenant;
    QString pendingLinkUser;

    // --- player link and docking (baseslotsclass_player.cpp) ---
public:
    // The docking strip left at the right of the screen for the player.
    static constexpr int kDockingMargin = 458;
    static constexpr quint16 kLauncherUdpPort = 45454;
    static constexpr quint16 kPlayerUdpPort = 45456;
    // Test seam: the ports of both ends of the link; 0 keeps the fixed port.
    // Takes effect for session objects constructed afterwards.
    static void setPlayerLinkPortsForTests(quint16 launcherPort, quint16 playerPort);

    // Sends msg to a docked player; drops it while no player is docked.
    Q_INVOKABLE void sendBroadcast(QString msg);
    // Narrows a main window as wide as the screen so the player fits beside it.
    void resetWidth();

public slots:
    void receiveBroadcast();
    void positionChanged(int x, int y);
    void widthChanged(int width);
    void heightChanged(int height);
    void windowStateChanged(Qt::WindowState windowState);

protected:
    // Created and bound while the session object is constructed.
    QUdpSocket *udpReceiveSocket = createPlayerLinkReceiver();
    QUdpSocket *udpSendSocket = createPlayerLinkSender();
    QHostAddress playerAddress{QHostAddress::LocalHost};
    quint16 playerUdpPort = configuredPlayerUdpPort();

private:
    QUdpSocket *createPlayerLinkReceiver();
    QUdpSocket *createPlayerLinkSender();
    static quint16 configuredPlayerUdpPort();
    void sendDockPosition();
    // --- end: player link and docking ---

    // --- storage mounts and local transfer paths (baseslotsclass_mount.cpp) ---
public:
    // Starts the local rclone daemon with the storage credentials in its own
    // environment and waits, bounded, until it answers. True when started.
    bool openRcloneServer();
    Q_INVOKABLE bool mountRclone();
    Q_INVOKABLE bool unMountRclone();
    Q_INVOKABLE bool rcloneMounted();
    Q_INVOKABLE bool canMountRclone();
    Q_INVOKABLE QString getDownloadPath();
    Q_INVOKABLE QString getDragPath();
    Q_INVOKABLE bool isDirectoryWritable(QString path);
    Q_INVOKABLE bool checkDragPath(QString dragPath);

    // The daemon program for a processor architecture name.
    static QString mountProgramName(const QString &cpuArch);
    // The remote-control credentials file of this installation.
    static QString rcloneCredentialsFile();
    // Reads (or makes) the remote-control credentials once per run, so that
    // every call reaches a daemon, also one left running by an earlier run.
    static void ensureRcloneCredentials();
    // The configuration as the daemon takes it: rclone names the SMB/CIFS
    // backend "smb".
    static QJsonObject daemonConfig(QJsonObject config);
    // Test seam: the process id of the daemon the last openRcloneServer
    // started (0 when none), so a test can stop it.
    static qint64 lastRcloneDaemonPid();

private:
    QString settingPath(const char *key, const QString &fallback);
    // --- end: storage mounts and local transfer paths ---

    // --- main-window bridge (baseslotsclass_bridge.cpp) ---
public:
    static constexpr int kHeartIntervalMs = 300000;
    static constexpr int kUploadRefreshDelayMs = 10000;
    // Test seam: the delay of the library refresh after an upload; 0 restores
    // the production delay.
    static void setUploadRefreshDelayForTests(int ms);
    // Test seam: what isActiveWindow() answers (1 active, 0 not active);
    // -1 restores the main window's own state.
    static void setActiveWindowForTests(int active);
    // Frees the process-wide objects of the launcher namespace. main calls it
    // once the event loop has returned (exit and restart only ask the loop to
    // end, so no nested wait and no worker still uses them).
    static void releaseProcessObjects();

    void beforeInitUI();
    void initUI();

    void initCensorRules(QJsonArray rules);
    void refreshCurrentResourceList(bool showLoading);
    void loadOperationGroup(QJsonObject reply);
    void updateEnv(QJsonObject env);
    void loadResourceClassify(QJsonObject reply);
    void imageSearchResourceNotify(QString ids, bool isAssetLib);
    void appendFolderPath(QJsonObject folder, bool isAssetLib);
    void refreshFolderPath(QJsonArray path, bool isAssetLib);
    void emptyResourceFileList();
    void refreshResourceFileList(bool isPicSearch, QString json, bool isAssetLib);
    // A listing of the library ended without rows: its file list leaves the
    // loading state ("resourceFileListFailed", queued).
    void resourceFileListFailed(bool isAssetLib);
    void refreshResLib(QString path, QString relativeFolder);
    QVariant callQmlFunc(const char *name, QString arg);
    // The shell's main window, null until the bridge has created it.
    QObject *shellRoot() const { return mainWindow.data(); }

    Q_INVOKABLE int showDownPathDialog();
    Q_INVOKABLE void loadScpInList(bool isAssetLib);
    Q_INVOKABLE void loadScpInList();
    Q_INVOKABLE QJsonArray loadClassTagCategory(QString ccids);
    Q_INVOKABLE void recordCurrentNavPath(QString navPath);
    Q_INVOKABLE void updateCurrentTab(int tab);
    Q_INVOKABLE QString getWidgetLogoUrl();
    Q_INVOKABLE QString filePathToBase64(QString filePath);
    Q_INVOKABLE void toPicSearchResource(QString base64, bool isAssetLib);
    Q_INVOKABLE void toPicSearchResource(QString base64);
    Q_INVOKABLE void toFaceSearchResource(QString base64, bool isAssetLib);
    Q_INVOKABLE void toFaceSearchResource(QString base64);
    Q_INVOKABLE QUrl getHtmlUrl(int currentTheme);
    Q_INVOKABLE QString base64UrlDecode(QString base64Str);

public slots:
    void powerReboot();
    bool isActiveWindow();
    void qmLSlot(const QString &message);
    void rebootApp(bool powerAutoLogin);
    void rebootApp();
    void sendHeart();
    void loadLimitedWordSlot(QString reply);
    void loadScpInListSlot(QString reply);
    void loadApplicationInfoFinished();
    void imageSearchFailSlot(QString ids, bool isAssetLib);

signals:
    void mainWindowFocused();
    void mainWindowInForeground();

protected:
    void toRefreshResLib(QString path);
    void callRoot(const char *function, const QVariant &arg, Qt::ConnectionType type);

    QPointer<QObject> panToolsBar;
    QPointer<QObject> pathNav;
    QPointer<QObject> resourceFileList;
    QPointer<QObject> searchBox;
    QPointer<QObject> assetPanToolsBar;
    QPointer<QObject> assetPathNav;
    QPointer<QObject> assetFileList;
    QPointer<QObject> assetSearchBox;
    QString navPath;
    QString lastRefreshPath;
    // --- end: main-window bridge ---
};
