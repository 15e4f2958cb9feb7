#include "baseslotsclass.h"
#include "launcherglobal.h"
#include "logmanager.h"
#include "startup.h"
#include "database/database.h"
#include "download/downloadmanager.h"
#include "platform/databaselock.h"
#include "platform/installpaths.h"
#include "platform/linkarguments.h"
#include "qmltypes.h"
#include "qresmodel.h"
#include "upload/uploadmanager.h"
#include "qttranslations.h"
#include "singleinstance.h"
#include "treeView/assettreemodel.h"
#include "treeView/qtreemodel.h"

#include <QApplication>
#include <QtWebView>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QAbstractButton>
#include <QMessageBox>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QThreadPool>
#include <QUrl>

#include <memory>

namespace {

// A second start hands its links to the running client within this time.
constexpr int kForwardTimeoutMs = 5000;

void postLink(const QString &link)
{
    QCoreApplication::postEvent(qApp, new QFileOpenEvent(QUrl(link)));
}

} // namespace

int main(int argc, char *argv[])
{
    // The software OpenGL attribute only takes effect before the application
    // object exists, so this one key is read ahead of everything else.
    {
        const QString exeDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
        const InstallPaths early = InstallPaths::fromExecutableDir(exeDir);
        if (LauncherIni::useSoftwareOpenGL(early.iniFilePath))
            QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    }

    // The web login window's browser shares OpenGL contexts with Qt Quick; this
    // must be set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The library search box's picture cropper runs in a QML WebView.
    QtWebView::initialize();
    QApplication app(argc, argv);
    // The QML documents live in the core library: its resources need an explicit start.
    Q_INIT_RESOURCE(qml);
    // Qt's own dialogs (the file choosers) speak the user's language.
    launcher::installQtTranslations(&app, QLocale(), launcher::qtTranslationsDirectory());
    SingleInstance instance(QCoreApplication::applicationFilePath());

    addLinkToDeskTop(QCoreApplication::applicationFilePath(), QStringLiteral("协同客户端"));

    const LinkArguments arguments = LinkArguments::split(QCoreApplication::arguments());
    const QString argStrParam = processArguments(arguments.others);
    qDebug() << "window main argStrParam:" << argStrParam;

    QStringList linksToAct = arguments.links;
    const bool inRestart = argStrParam == QLatin1String("restartLauncher");
    const bool inRestartAutoLogin = argStrParam == QLatin1String("restartLauncherAutoLogin");
    if (inRestart || inRestartAutoLogin) {
        qDebug() << "Launcher inRestart:" << (inRestart ? "true" : "false")
                 << " inRestartAutoLogin:" << (inRestartAutoLogin ? "true" : "false");
        // The previous process is on its way out; a client that stays is not
        // joined by a second one on the same database and datagram port.
        const int waitMs = restartClaimWaitMs();
        if (!claimInstanceAfterRestart(instance, waitMs)) {
            qWarning() << "restart: another client still runs after" << waitMs << "ms; this start ends";
            return 0;
        }
    } else if (instance.isRunning()) {
        // A link goes to the running client; a plain second start sends
        // nothing. A client that ends before it has taken a link leaves it to
        // this start, which then becomes the client with the links left.
        int unconfirmed = 0;
        while (!linksToAct.isEmpty()) {
            // A client that has stopped listening is given as long to end
            // as a restarted client gives it.
            const SingleInstance::HandOver handOver =
                instance.handOver(linksToAct.constFirst(), kForwardTimeoutMs, restartClaimWaitMs());
            if (handOver == SingleInstance::HandOver::BecamePrimary)
                break;
            if (handOver == SingleInstance::HandOver::Failed) {
                // The cause is logged above when it is not the time (a socket
                // not this user's). The link did not reach the client whole,
                // so it cannot act on it.
                qWarning() << "the link was not handed to the running client (not reached within"
                           << kForwardTimeoutMs << "ms, or no listener within" << restartClaimWaitMs()
                           << "ms); this start ends";
                return 1;
            }
            if (handOver == SingleInstance::HandOver::Unconfirmed) {
                // The client has the link but is busy (or still starting):
                // it acts on it when it reads it. The links after it go the
                // same way rather than being dropped.
                ++unconfirmed;
                qWarning() << "the running client did not confirm the link within" << kForwardTimeoutMs
                           << "ms; it has it, and acts on it when it reads it, unless it ends first";
            }
            linksToAct.removeFirst();
        }
        if (!instance.isPrimary()) {
            qDebug() << "---main msg---" << QStringLiteral("Launcher is in Running %1.").arg(QCoreApplication::applicationPid());
            return unconfirmed > 0 ? 2 : 0;
        }
        qDebug() << "the running client ended before it took the link; this start is the client";
    }

    registerLauncherQmlTypes();

    QQmlApplicationEngine engine;

    const InstallPaths paths = InstallPaths::fromExecutableDir(QCoreApplication::applicationDirPath());
    qDebug() << "appPath:" << paths.appPath;
    qDebug() << "iniFilePath:" << paths.iniFilePath;
    if (!QFileInfo::exists(paths.iniFilePath)) {
        qDebug() << "Launcher.ini file is not exists";
        return -1;
    }

    // One client per task database: a second one (another system user on
    // this installation) would run the same rows again. The lock comes
    // first, also when there is no database yet, so that no database made
    // meanwhile is opened unguarded.
    TaskDatabaseLock databaseLock(paths.databasePath);
    const TaskDatabaseLock::Result hold = databaseLock.acquire();
    if (hold == TaskDatabaseLock::Result::Blocked && databaseLock.blockedAtFolder()
        && !QFileInfo(databaseLock.folderPath()).isDir()) {
        // No database folder: there is no database either.
        qDebug() << "数据库连接失败！";
        return -1;
    }
    if (hold == TaskDatabaseLock::Result::InUse || hold == TaskDatabaseLock::Result::Blocked) {
        const QString message = databaseLock.refusalMessage();
        if (hold == TaskDatabaseLock::Result::InUse)
            qWarning().noquote() << "the task database" << paths.databasePath << "is in use by the client of"
                                 << (databaseLock.holderPid() > 0
                                         ? QStringLiteral("process %1").arg(databaseLock.holderPid())
                                         : QStringLiteral("a process the system does not name"))
                                 << "; this start ends:" << message;
        else
            qWarning().noquote() << "the task database lock" << databaseLock.lockFilePath()
                                 << "cannot be held; this start ends:" << message;
        QMessageBox box(QMessageBox::Critical, QStringLiteral("协同客户端"), message);
        box.setTextFormat(Qt::PlainText);
        box.setStandardButtons(QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        box.exec();
        return -1;
    }
    if (!launcher::DB->open(paths.databasePath)) {
        qDebug() << "数据库连接失败！";
        return -1;
    }
    // A database that takes no writes is said to the user once per run: the
    // database calls this at its first spell only (the log lines of every
    // spell come from the database itself); the client runs on.
    std::unique_ptr<QMessageBox> unwritableBox;
    launcher::DB->setUnwritableHandler([&unwritableBox](const QString &message) {
        qWarning().noquote() << "said to the user:" << message;
        QMetaObject::invokeMethod(
            qApp,
            [&unwritableBox, message]() {
                unwritableBox = std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("协同客户端"),
                                                              message);
                unwritableBox->setTextFormat(Qt::PlainText);
                unwritableBox->setStandardButtons(QMessageBox::Ok);
                unwritableBox->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
                unwritableBox->setModal(false);
                unwritableBox->show();
            },
            Qt::QueuedConnection);
    });

    LauncherIni ini(paths.iniFilePath);
    if (!ini.readHostAddress())
        return -1;
    const QString logDir = ini.logDirectory(paths.defaultLogDir);
    if (!logDir.isEmpty())
        LogManager::getInstance()->initManager(logDir);
    if (!ini.readRemaining(paths))
        return -1;

    QThreadPool::globalInstance()->setMaxThreadCount(launcher::currentUploadNum);

    // The session object first: the model objects of the later steps connect
    // themselves to it.
    applyTestPortsFromEnvironment();
    BaseSlotsClass session(&app, &engine);
    DownloadManager downloadManager(&session);
    UploadManager uploadManager(&session);
    engine.rootContext()->setContextProperty(QStringLiteral("QUploadModel"), &uploadManager);
    OpenEventFilter openEventFilter(&downloadManager, &session);
    app.installEventFilter(&openEventFilter);

    // The tree models before the shell document, which reads the context
    // properties when it is created; loginFinish reaches them in this order.
    QTreeModel treeModel(&session, nullptr);
    engine.rootContext()->setContextProperty(QStringLiteral("QTreeModel"), &treeModel);
    AssetTreeModel assetTreeModel(&session, nullptr);
    engine.rootContext()->setContextProperty(QStringLiteral("AssetTreeModel"), &assetTreeModel);
    // The library model after the trees and the download engine it uses.
    QresModel resModel(&session, &treeModel, &assetTreeModel, paths.rootText, &downloadManager, nullptr);
    engine.rootContext()->setContextProperty(QStringLiteral("QresModel"), &resModel);
    engine.rootContext()->setContextProperty(QStringLiteral("DownloadManager"), &downloadManager);
    engine.rootContext()->setContextProperty(QStringLiteral("BaseSlotsClass"), &session);

    // Links given to this process, and links that later starts hand over,
    // arrive as file-open events, as the operating system would deliver them.
    for (const QString &link : qAsConst(linksToAct))
        postLink(link);
    const bool shellCommands = shellCommandsForTests();
    bool looping = true;
    QObject::connect(&instance, &SingleInstance::messageReceived, &app,
                     [&session, &looping, shellCommands](const QString &message) {
                         if (LinkArguments::isLink(message))
                             postLink(message);
                         else if (shellCommands && looping)
                             runShellCommandForTests(session.shellRoot(), message);
                     });

    // Links that arrive while the start-up configuration loads are parsed and
    // wait; the first login decides for whom they may act.
    session.beforeInitUI();
    session.initUI();
    const QUELM_PROTOCOL_PARAM &link = downloadManager.quelmParam;
    qDebug().noquote() << "tenantId:" << link.tenantId << " userId:" << link.userId << " userName:" << link.userName;
    bool linkMayAct = false;
    if (!link.tenantId.isEmpty() && !link.userId.isEmpty())
        linkMayAct = session.loginFromLink(link.tenantId, link.userId, link.userName);
    else
        session.splash(inRestartAutoLogin);
    // The link's downloads, once the engine has started for that user (a
    // link kept for a login acts when that login names its user).
    if (linkMayAct && (!link.appId.isEmpty() || !link.taskId.isEmpty()))
        downloadManager.processQuelmProtocolParamToAddTsk();
    openEventFilter.startActing();

    qDebug() << "Launcher started, pid" << QCoreApplication::applicationPid();
    const int code = app.exec();
    looping = false;
    // Links given from now on wait for the lock (or the client restarted
    // now) rather than for this process, which reads no more of them. Those
    // already sent whole are read now, and with those confirmed in the
    // loop's last turn (never delivered to the filter) go to the next client.
    instance.stopListening(true);
    const QStringList linksLeft = openEventFilter.takeLinksLeft();

    // No worker may outlive the objects it relies on.
    uploadManager.stopAndJoinWorkers();
    downloadManager.stopAndJoinWorkers();
    if (launcher::DB) {
        launcher::DB->setUnwritableHandler({});
        launcher::DB->close();
    }
    // Exit and restart only ask the loop to end; the process-wide objects go
    // here, when no wait is left on the stack.
    BaseSlotsClass::releaseProcessObjects();

    return restartIfAsked(code, QCoreApplication::applicationFilePath(), linksLeft);
}
