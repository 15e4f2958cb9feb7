#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

class DownloadManager;
class SingleInstance;
struct InstallPaths;

// The arguments after the program path, joined without any separator.
QString processArguments(const QStringList &arguments);

// Puts a symbolic link to the application bundle on the user's desktop when
// nothing of that name is there yet. Failures are ignored.
void addLinkToDeskTop(const QString &applicationFilePath, const QString &linkName);

// After a restart the previous process may still hold the single instance
// while it ends. Waits up to waitMs for it to let go; true once this process
// holds the instance, false when another client still holds it after the wait.
bool claimInstanceAfterRestart(SingleInstance &instance, int waitMs);

// How long a restarted client waits for its predecessor: 30000 ms. Test seam:
// QUELME_TEST_RESTART_WAIT_MS (a positive number of ms below that) shortens it.
int restartClaimWaitMs();

// Test seam for a client a test starts as a process: QUELME_TEST_LAUNCHER_UDP_PORT
// and QUELME_TEST_PLAYER_UDP_PORT (the player link's two datagram ports,
// 45454 and 45456), QUELME_TEST_RCLONE_PORT (the mount daemon's 5572) and
// QUELME_TEST_INGEST_PORT (the ingest callback's 10012) move those ports, so
// that the client shares none with a client the user runs or with another
// suite. A value that is not a port number in 1..65535 keeps the fixed port.
// Called once in main, before the session object is made.
void applyTestPortsFromEnvironment();

// Test seam: with QUELME_TEST_SHELL_COMMANDS set to 1, a message handed to
// the running client (like a download link, through the single instance)
// that reads "logout" or "exit" runs what the user menu's "注销" and "退出"
// run once confirmed: the shell's logout and restart, or its exit. The
// message is ignored otherwise. Returns true when the message was such a
// command and the shell took it; false (and a warning) when the shell has
// no such function.
bool shellCommandsForTests();
bool runShellCommandForTests(QObject *shellRoot, const QString &command);

// The end of main: the event loop's code 773 starts program again with
// "restartLauncher", 774 with "restartLauncherAutoLogin" (a detached process),
// and the process then ends with 0; any other code is returned as it is.
// Links this client confirmed but did not act on (taken as it ended) go to
// the next client: to the restarted one, or to a client started for them
// alone, as a link's own start would have become the client had it come a
// moment later.
int restartIfAsked(int eventLoopCode, const QString &program, const QStringList &linksLeft = {});

// Reads Launcher.ini into the launcher settings in three steps, because file
// logging is switched on between the first and the rest.
class LauncherIni
{
public:
    explicit LauncherIni(const QString &iniFilePath);

    // "URL": false when it is empty or missing.
    bool readHostAddress();
    // The log directory when "logRecordToFile" is 1, otherwise an empty text.
    QString logDirectory(const QString &defaultLogDir);
    // Every key from "source" on, bounded and stored; false on a missing
    // mandatory value (the message has been logged).
    bool readRemaining(const InstallPaths &paths);

    // Read before the application object exists, where the attribute still works.
    static bool useSoftwareOpenGL(const QString &iniFilePath);

private:
    std::unique_ptr<QSettings> settings;
    QString hostAddress;
};

class BaseSlotsClass;

// Hands quelm:// links that arrive as file-open events to the download engine.
// Without a meta-object of its own: it only filters.
//
// Until main has made its start-up login (startActing) a link is only parsed
// and waits in the download engine. Afterwards the session decides whether it
// may act (BaseSlotsClass::loginFromLink): at once for the user logged in or
// remembered, after the login for a link kept meanwhile, never for another
// user.
class OpenEventFilter : public QObject
{
public:
    explicit OpenEventFilter(DownloadManager *downloadManager, BaseSlotsClass *session = nullptr);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void startActing() { acting = true; }
    // Once the loop has returned: the links still waiting as posted events
    // (confirmed to their starts, never delivered) are taken out unacted,
    // for the next client.
    QStringList takeLinksLeft();

    DownloadManager *downloadManager;

private:
    BaseSlotsClass *session;
    bool acting = false;
    bool leaving = false;
    QStringList linksLeft;
};
