/*
 * Takes the client through its start and its end: it claims the single instance, moves ports for
 * tests, fills the launcher settings from Launcher.ini, routes link events and starts the next
 * client. LauncherIni works in order: readHostAddress keeps the address in a member, and
 * readRemaining publishes it with the other settings in the launcher namespace. OpenEventFilter
 * passes links to the download manager until takeLinksLeft switches it to collecting them. The
 * collected list fits the linksLeft parameter of restartIfAsked, which puts the links on the next
 * client's command line.
 */
#include "startup.h"

#include "baseslotsclass.h"
#include "detachedstart.h"
#include "download/downloadmanager.h"
#include "launcherglobal.h"
#include "platform/shareroot.h"
#include "platform/installpaths.h"
#include "platform/shareroot.h"
#include "singleinstance.h"
#include "upload/uploadmanager.h"
#include "webNet/rclonecontrol.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include <unistd.h>

#include <utility>

QString processArguments(const QStringList &arguments)
{
    // mid(1) drops the program path, so a list holding only that gives an empty text;
    // {"/a/Launcher", "ab", "cd"} gives "abcd".
    return arguments.mid(1).join(QString());
}

void addLinkToDeskTop(const QString &applicationFilePath, const QString &linkName)
{
    // bin/Launcher.app/Contents/MacOS/Launcher: three levels up is the bundle.
    const QString bundlePath = QDir::cleanPath(QFileInfo(applicationFilePath).absolutePath() + QStringLiteral("/../.."));
    // cleanPath has worked on the text alone: "/x/Launcher.app/Contents/MacOS" with "/../.." added
    // becomes "/x/Launcher.app".
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        return;
    // exists() follows a symbolic link and is false for a dangling one, so the isSymLink() test is
    // what catches that case.
    const QString linkPath = desktop + QLatin1Char('/') + linkName;
    // A dangling link counts as something that exists: never replace the user's own entry.
    if (QFileInfo(linkPath).exists() || QFileInfo(linkPath).isSymLink())
        return;
    QProcess ln;
    // The arguments go to ln as a list and no shell reads them, so blanks in either path need no
    // quoting.
    ln.start(QStringLiteral("ln"), {QStringLiteral("-s"), bundlePath, linkPath});
    // Without this wait the QProcess would be destroyed at the end of the function, which kills an
    // ln that is still running. The call blocks for at most 30 seconds.
    ln.waitForFinished(30000);
}

// Turns the claim, whose outcome arrives as a signal, into a plain result by running a local event
// loop. Other events of this thread are delivered while it waits.
bool claimInstanceAfterRestart(SingleInstance &instance, int waitMs)
{
    if (!instance.isRunning())
        return true;
    QEventLoop loop;
    bool primary = false;
    // The loop is the context object, so the connection ends with it and the lambda cannot run
    // later with references to locals that are gone.
    QObject::connect(&instance, &SingleInstance::primaryChanged, &loop, [&loop, &primary](bool held) {
        primary = held;
        loop.quit();
    });
    instance.claimWhenFree(waitMs);
    // The claim may succeed inside claimWhenFree. Its quit() then came before exec() and has no
    // effect on it, so entering the loop would wait for a signal that has already been sent.
    if (instance.isPrimary())
        return true;
    // Only primaryChanged ends this loop; there is no timer here, so the time limit rests on
    // claimWhenFree.
    loop.exec();
    return primary;
}

int restartClaimWaitMs()
{
    constexpr int kRestartClaimMs = 30000;
    bool ok = false;
    const int forTests = qEnvironmentVariableIntValue("QUELME_TEST_RESTART_WAIT_MS", &ok);
    // 500 gives 500, while 0, -1, 30000 or a text that is no number give 30000: the variable can
    // shorten the wait but never lengthen it.
    return ok && forTests > 0 && forTests < kRestartClaimMs ? forTests : kRestartClaimMs;
}

namespace {

// Returns 0 for "not set", which callers can tell from a real port because 0 is outside the
// accepted range.
quint16 testPortFromEnvironment(const char *name)
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue(name, &ok);
    // The range is checked before the cast, since quint16 would wrap: 70000 would turn into port
    // 4464 instead of being refused.
    return ok && port > 0 && port <= 65535 ? quint16(port) : 0;
}

} // namespace

void applyTestPortsFromEnvironment()
{
    const quint16 launcherPort = testPortFromEnvironment("QUELME_TEST_LAUNCHER_UDP_PORT");
    const quint16 playerPort = testPortFromEnvironment("QUELME_TEST_PLAYER_UDP_PORT");
    const quint16 rclonePort = testPortFromEnvironment("QUELME_TEST_RCLONE_PORT");
    const quint16 ingestPort = testPortFromEnvironment("QUELME_TEST_INGEST_PORT");
    // The two ports of the player link are set in one call. When just one variable is usable, the
    // other port is passed as 0.
    if (launcherPort != 0 || playerPort != 0) {
        BaseSlotsClass::setPlayerLinkPortsForTests(launcherPort, playerPort);
        qDebug() << "test ports: player link" << launcherPort << playerPort;
    }
    if (rclonePort != 0) {
        RcloneControl::setPortForTests(rclonePort);
        qDebug() << "test ports: mount daemon" << rclonePort;
    }
    if (ingestPort != 0) {
        UploadManager::setIngestPortForTests(ingestPort);
        qDebug() << "test ports: ingest callback" << ingestPort;
    }
}

bool shellCommandsForTests()
{
    // An unset variable or a text such as "true" reads as 0, so only the number 1 turns the
    // commands on.
    return qEnvironmentVariableIntValue("QUELME_TEST_SHELL_COMMANDS") == 1;
}

bool runShellCommandForTests(QObject *shellRoot, const QString &command)
{
    // The functions the menu's confirmation dialog calls.
    const char *function = command == QLatin1String("logout") ? "toLogoutAndReboot"
                           : command == QLatin1String("exit") ? "toExitAndRecycleRes"
                                                               : nullptr;
    // Any other message, "Logout" with a capital included, returns false without a warning, so the
    // caller can tell it apart only by the missing log line.
    if (!function)
        return false;
    // invokeMethod finds the function by its name at run time and returns false when the object
    // has none, so renaming it in the shell shows up here and not at compile time. The null test
    // has to come first.
    if (!shellRoot || !QMetaObject::invokeMethod(shellRoot, function)) {
        qWarning() << "test shell command" << command << "refused: the shell has no" << function;
        return false;
    }
    qDebug() << "test shell command" << command << "run";
    return true;
}

// Code 773 with one link starts the program with "restartLauncher" and the link, and returns 0.
// Code 0 with one link starts it with the link alone and returns 0, and code 5 with a link returns
// 5. Without links, codes other than these two start nothing.
int restartIfAsked(int eventLoopCode, const QString &program, const QStringList &linksLeft)
{
    const bool restart = eventLoopCode == 773 || eventLoopCode == 774;
    if (!restart && linksLeft.isEmpty())
        return eventLoopCode;
    QStringList arguments;
    if (restart)
        arguments << (eventLoopCode == 773 ? QStringLiteral("restartLauncher")
                                           : QStringLiteral("restartLauncherAutoLogin"));
    if (!linksLeft.isEmpty())
        qDebug() << linksLeft.size() << "link(s) taken as the client ended go to the next client";
    // The restart word, when there is one, stays ahead of the links.
    arguments << linksLeft;
    // Not QProcess::startDetached: with the web view's threads still
    // running, its forked child could hang before the exec (see
    // startDetachedProcess), and neither would this client end nor the new
    // one start. The new client is this process's child only until this one
    // ends, at once.
    if (!launcher::startDetachedProcess(program, arguments))
        qWarning() << (restart ? "restart: the client could not be started again"
                               : "the client for the links left could not be started");
    // A failed start is only logged: after a restart code the result is 0 in that case too.
    return restart ? 0 : eventLoopCode;
}

// One QSettings object serves all the reading steps. The INI format is named because the native
// format on macOS is a property list.
LauncherIni::LauncherIni(const QString &iniFilePath)
    : settings(std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat))
{
}

// Opens the file by itself, so it needs no LauncherIni object. A missing file, a missing key or a
// text that is no number means false; any number but 0 means true.
bool LauncherIni::useSoftwareOpenGL(const QString &iniFilePath)
{
    if (!QFileInfo(iniFilePath).isFile())
        return false;
    QSettings ini(iniFilePath, QSettings::IniFormat);
    return ini.value(QStringLiteral("UseSoftwareOpenGL")).toInt() != 0;
}

bool LauncherIni::readHostAddress()
{
    // Kept in the member only. launcher::hostAddres is not set until readRemaining runs, so this
    // step has to come first.
    hostAddress = settings->value(QStringLiteral("URL")).toString();
    if (hostAddress.isEmpty()) {
        qDebug() << "read hostAddress from Launcher.ini fail";
        return false;
    }
    return true;
}

QString LauncherIni::logDirectory(const QString &defaultLogDir)
{
    // The empty text means "no log file". A missing or non-numeric value reads as 0 and ends here
    // as well.
    if (settings->value(QStringLiteral("logRecordToFile")).toInt() != 1)
        return QString();
    const QString configured = settings->value(QStringLiteral("logRecordFilePath")).toString();
    if (configured.isEmpty())
        return defaultLogDir;
    // Only a directory takes log files: a name that is missing, or that is a
    // file, leaves the logs in the default directory. File logging is not on
    // yet, so the warning reaches standard error.
    if (!QFileInfo(configured).isDir()) {
        qWarning().noquote() << "logRecordFilePath" << configured << "is not a directory; the logs go to" << defaultLogDir;
        return defaultLogDir;
    }
    return configured;
}

// Stores each setting as soon as it is read, so after a false result those read before the missing
// value are already in place and the later ones are untouched. PLORNUrl, OrgCode and a loginMode
// other than 0 are mandatory.
bool LauncherIni::readRemaining(const InstallPaths &paths)
{
    QSettings &ini = *settings;
    // The default is used only when the key is missing. A key whose text is no number gives 0:
    // sourceSystem=abc becomes 0, while no sourceSystem line gives 1.
    auto integer = [&ini](const char *key, int missing) {
        const QVariant v = ini.value(QLatin1String(key));
        return v.isValid() ? v.toInt() : missing;
    };
    // Chunk sizes are read in 64 bits, as a value above 2147483647 does not fit an int.
    auto integer64 = [&ini](const char *key, qint64 missing) {
        const QVariant v = ini.value(QLatin1String(key));
        return v.isValid() ? v.toLongLong() : missing;
    };
    auto text = [&ini](const char *key) { return ini.value(QLatin1String(key)).toString(); };

    launcher::hostAddres = hostAddress;
    qDebug() << "read hostAddress from Launcher.ini HOST_ADDRESS:" << launcher::hostAddres;

    launcher::source = text("source");
    qDebug() << "read source from Launcher.ini source:" << launcher::source;
    // The default is filled in after the log line, so the log shows what the file really held.
    if (launcher::source.isEmpty())
        launcher::source = QStringLiteral("Launcher");

    launcher::plornUrl = text("PLORNUrl");
    if (launcher::plornUrl.isEmpty()) {
        qDebug() << "read plornUrl from Launcher.ini fail";
        return false;
    }
    qDebug() << "read plornUrl from Launcher.ini plornUrl:" << launcher::plornUrl;

    // The organisation login server: its origin, and the login page on it.
    launcher::loginServerUrl = ini.value(QStringLiteral("loginServerUrl"), QStringLiteral("https://login.quelme.example")).toString();
    // All trailing slashes go, so that the path added for the default login page starts with
    // exactly one. This has to happen before loginPageUrl is read; a loginPageUrl given in the
    // file is taken as it stands.
    while (launcher::loginServerUrl.endsWith(QLatin1Char('/')))
        launcher::loginServerUrl.chop(1);
    qDebug() << "read loginServerUrl from Launcher.ini loginServerUrl:" << launcher::loginServerUrl;
    launcher::loginPageUrl = ini.value(QStringLiteral("loginPageUrl"), launcher::loginServerUrl + QStringLiteral("/wcm/verifyids.jsp")).toString();
    qDebug() << "read loginPageUrl from Launcher.ini loginPageUrl:" << launcher::loginPageUrl;
    launcher::appZubTable = ini.value(QStringLiteral("appZubTable"), launcher::defaultAppZubTable).toString();
    // A table of the wrong length is replaced as a whole, not padded or cut.
    if (launcher::appZubTable.size() != 6) {
        qWarning() << "appZubTable must hold six characters; the built-in table is used";
        launcher::appZubTable = launcher::defaultAppZubTable;
    }
    // Credentials of the user-centre tenant list; never logged.
    launcher::userCenterSignSecret = text("userCenterSignSecret");
    launcher::userCenterAppKey = text("userCenterAppKey");
    launcher::userCenterBasicAuth = text("userCenterBasicAuth");
    launcher::adminUserId = text("adminUserId").trimmed();
    qDebug() << "read adminUserId from Launcher.ini adminUserId:" << launcher::adminUserId;

    launcher::loginMode = integer("loginMode", 0);
    // 0 stands for a missing key and for a text that is no number, so it cannot be used as a mode.
    if (launcher::loginMode == 0) {
        qDebug() << "read loginMode from Launcher.ini fail";
        return false;
    }

    const QString orgCode = text("OrgCode");
    if (orgCode.isEmpty()) {
        qDebug() << "read orgCode from Launcher.ini fail";
        return false;
    }
    {
        // The login data is shared, hence the write lock. The inner block releases it right after
        // the assignment, so the directory creation and logging below do not hold it. Mode 2 puts
        // OrgCode into tenantId, any other mode into orgCode.
        launcher::LoginWriteLocker lock;
        if (launcher::loginMode == 2)
            launcher::sLoginInfo->tenantId = orgCode;
        else
            launcher::sLoginInfo->orgCode = orgCode;
    }

    launcher::sourceSystem = integer("sourceSystem", 1);
    qDebug() << "read sourceSystem from Launcher.ini sourceSystem:" << launcher::sourceSystem;

    const QString mountDisk = ini.value(QStringLiteral("mountDisk"), QStringLiteral("m")).toString();
    launcher::rcloneExePath = paths.rcloneExeDir;
    launcher::mountPoint = paths.mountPoint(mountDisk);
    // mkpath also creates missing parent directories. A failure is logged and the reading goes on,
    // so a true result does not prove that the mount point exists.
    if (!QDir(launcher::mountPoint).exists() && !QDir().mkpath(launcher::mountPoint))
        qWarning() << "mkpath mountPoint fail:" << launcher::mountPoint;
    qDebug() << "launcher::mountPoint:" << launcher::mountPoint;
    launcher::setShareMountRoot(text("shareMountRoot"));
    qDebug() << "shareMountRoot:" << launcher::shareMountRoot();

    // Only read here: the attribute itself was set before the application object existed.
    const int useSoftwareOpenGL = integer("UseSoftwareOpenGL", 0);
    qDebug() << "UseSoftwareOpenGL:" << useSoftwareOpenGL;
    launcher::cpuArch = QSysInfo::currentCpuArchitecture();
    qDebug() << "cpuArch:" << launcher::cpuArch;
    launcher::playerExePath = paths.playerExePath;
    qDebug() << "from Launcher.ini playerExePath :" << launcher::playerExePath;

    launcher::tabTo = integer("tabTo", 0);
    launcher::needResetToResLibHome = integer("needResetToResLibHome", 0);

    launcher::uploadChunkSize = integer64("uploadChunkSize", 10485760);
    // The least size is 10485760 bytes (10 MiB): 5000000, 0 and negative values are all raised to
    // it. There is no upper limit.
    if (launcher::uploadChunkSize <= 10485759)
        launcher::uploadChunkSize = 10485760;
    qDebug() << "read uploadChunkSize from Launcher.ini:" << launcher::uploadChunkSize;

    launcher::showDownPathDialog = integer("showDownPathDialog", 0);

    launcher::downloadChunkSize = integer64("downloadChunkSize", 1073741824);
    // A missing key gives 1073741824 bytes (1 GiB), but a value that is too small is raised only
    // to the minimum: 1000 becomes 10485760, not the default.
    if (launcher::downloadChunkSize <= 10485759)
        launcher::downloadChunkSize = 10485760;
    qDebug() << "read downloadChunkSize from Launcher.ini:" << launcher::downloadChunkSize;

    launcher::retryUploadMaxCount = integer("retryUploadMaxCount", 3);

    launcher::configLoopWaitUploadTaskTimeInSec = integer("loopWaitUploadTaskTimeInSec", 10);
    // The configured value and the working one start out equal. Neither is bounded here, so 0 or a
    // negative number passes through.
    launcher::loopWaitUploadTaskTimeInSec = launcher::configLoopWaitUploadTaskTimeInSec;
    qDebug() << "read loopWaitUploadTaskTimeInSec from Launcher.ini configLoopWaitUploadTaskTimeInSec:"
             << launcher::configLoopWaitUploadTaskTimeInSec;

    launcher::configLoopWaitDownloadTaskTimeInSec = integer("loopWaitDownloadTaskTimeInSec", 1);
    launcher::loopWaitDownloadTaskTimeInSec = launcher::configLoopWaitDownloadTaskTimeInSec;
    qDebug() << "read loopWaitDownloadTaskTimeInSec from Launcher.ini configLoopWaitDownloadTaskTimeInSec:"
             << launcher::configLoopWaitDownloadTaskTimeInSec;

    launcher::loopDownTaskFileMaxCount = integer("loopDownTaskFileMaxCount", 0);
    // The default 0 is below the limit, so a missing key ends up as 30 too; 29 becomes 30 and 31
    // stays.
    if (launcher::loopDownTaskFileMaxCount <= 29)
        launcher::loopDownTaskFileMaxCount = 30;
    qDebug() << "read loopDownTaskFileMaxCount from Launcher.ini loopDownTaskFileMaxCount:"
             << launcher::loopDownTaskFileMaxCount;

    int perLoopDownTaskFileWaitTimeInSec = integer("perLoopDownTaskFileWaitTimeInSec", 0);
    if (perLoopDownTaskFileWaitTimeInSec <= 9)
        perLoopDownTaskFileWaitTimeInSec = 10;
    qDebug() << "read perLoopDownTaskFileWaitTimeInSec from Launcher.ini perLoopDownTaskFileWaitTimeInSec:"
             << perLoopDownTaskFileWaitTimeInSec;

    launcher::useStreamToDown = integer("USE_STREAM_TO_DOWN", 1);
    qDebug() << "from Launcher.ini useStreamToDown :" << launcher::useStreamToDown;

    const int powerShareStorageDrag = integer("powerShareStorageDrag", 0);
    qDebug() << "from Launcher.ini powerShareStorageDrag :" << powerShareStorageDrag;

    launcher::downloadTargetName = text("downloadTargetName");
    qDebug() << "from Launcher.ini downloadTargetName :" << launcher::downloadTargetName;
    launcher::downloadAssetLibTargetName = text("downloadAssetLibTargetName");
    qDebug() << "from Launcher.ini downloadAssetLibTargetName :" << launcher::downloadAssetLibTargetName;
    launcher::setShareMountRoot(text("shareMountRoot"));

    const int cores = QThread::idealThreadCount();
    qDebug() << "system cup cupCores:" << cores;
    int configured = integer("MAX_CURRENT_UPLOAD_NUM", 0);
    // 0 covers a missing key and selects 5; negative numbers are caught by the next test and
    // become 1.
    if (configured == 0)
        configured = 5;
    if (configured < 1) {
        qWarning() << "MAX_CURRENT_UPLOAD_NUM" << configured << "is below 1; 1 is used";
        configured = 1;
    }
    // The number of cores is the upper limit: on 4 cores a missing key gives 5 and then 4, and on
    // 12 cores a configured 8 stays 8.
    launcher::currentUploadNum = qMin(configured, cores);
    qDebug() << "from Launcher.ini currentUploadNum :" << launcher::currentUploadNum
             << " configCurrentMaxUpNum:" << configured;
    return true;
}

// Both pointers are kept as given, without taking ownership, and either may be null: eventFilter
// tests them before use.
OpenEventFilter::OpenEventFilter(DownloadManager *downloadManager, BaseSlotsClass *session)
    : downloadManager(downloadManager)
    , session(session)
{
}

// Returning true consumes the event. Every file-open event ends here, even one that leads to
// nothing; other types take the base class's answer.
bool OpenEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FileOpen)
        return QObject::eventFilter(watched, event);
    const QUrl url = static_cast<QFileOpenEvent *>(event)->url();
    if (url.isEmpty())
        return true;
    // The encoded form writes a blank as %20, so a link stays one piece when it becomes a
    // command-line argument.
    const QString link = url.toString(QUrl::FullyEncoded);
    // Tested before the download manager, so links are collected even without one.
    if (leaving) {
        // An address QUrl cannot read comes out empty: nothing to hand on.
        if (link.isEmpty()) {
            qWarning() << "OpenEventFilter: a link left as the client ended is not a valid address; dropped";
            return true;
        }
        qDebug() << "OpenEventFilter file-open url left for the next client:" << link;
        linksLeft.append(link);
        return true;
    }
    qDebug() << "OpenEventFilter file-open url:" << link;
    if (!downloadManager)
        return true;
    // Parsing fills quelmParam, which the login check below reads, so it must come first. Before
    // startActing the work ends with this step.
    downloadManager->parseQUELMProtocolParam(link);
    if (!acting || !session)
        return true;
    const QUELM_PROTOCOL_PARAM &param = downloadManager->quelmParam;
    // The task is added here only when the session agrees; on false nothing more is done with the
    // link in this call.
    if (session->loginFromLink(param.tenantId, param.userId, param.userName))
        downloadManager->processQuelmProtocolParamToAddTsk();
    return true;
}

QStringList OpenEventFilter::takeLinksLeft()
{
    // Must be set before the next line, which delivers the waiting events at once through
    // eventFilter; otherwise those links would be acted on.
    leaving = true;
    // The null receiver means events posted to any object, and the type limits this to file-open
    // events, so other posted events stay in the queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::FileOpen);
    // Empties the member as it returns the list, so a second call does not hand out the same links
    // again. The filter stays in collecting mode.
    return std::exchange(linksLeft, {});
}
