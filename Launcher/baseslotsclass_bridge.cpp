// The main-window bridge: creates the shell document, finds the QML objects
// the model objects drive, carries the model objects' updates into the shell
// and the shell's window commands out of it.

#include "baseslotsclass.h"

#include "database/database.h"
#include "framelesswindow.h"
#include "launcherglobal.h"
#include "platform/installpaths.h"
#include "webNet/rclonecontrol.h"
#include "webNet/resrecords.h"
#include "webNet/webnet.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QMetaObject>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTimer>

namespace {

// Zero or below means no override, so toRefreshResLib falls back to kUploadRefreshDelayMs. With 10
// set here the refresh comes after 10 ms.
int uploadRefreshDelayForTests = 0;
// -1: the main window decides (setActiveWindowForTests).
int activeWindowForTests = -1;

InstallPaths installPaths()
{
    return InstallPaths::fromExecutableDir(QCoreApplication::applicationDirPath());
}

// Builds the path only. Callers test that the file exists before they hand it to QML.
QString logoFile(const QString &name)
{
    return installPaths().installRoot + QStringLiteral("/logo/") + name;
}

// Functions written in QML take their untyped parameters as QVariant, so the argument has to go
// over as one or the call is not matched. A null target is skipped, which covers objects that
// initUI did not find.
void invokeWithVariants(QObject *target, const char *function, Qt::ConnectionType type, const QVariant &a)
{
    if (target)
        QMetaObject::invokeMethod(target, function, type, Q_ARG(QVariant, a));
}

void invokeWithVariants(QObject *target, const char *function, Qt::ConnectionType type, const QVariant &a,
                        const QVariant &b)
{
    if (target)
        QMetaObject::invokeMethod(target, function, type, Q_ARG(QVariant, a), Q_ARG(QVariant, b));
}

} // namespace

void BaseSlotsClass::setUploadRefreshDelayForTests(int ms)
{
    uploadRefreshDelayForTests = ms;
}

// Each pointer is cleared after its delete, so a second call does no harm. The login info is
// deleted and cleared under one write lock, so code that holds the login lock never meets a
// half-released object.
void BaseSlotsClass::releaseProcessObjects()
{
    delete launcher::DB;
    launcher::DB = nullptr;
    if (launcher::resList) {
        qDeleteAll(*launcher::resList);
        delete launcher::resList;
        launcher::resList = nullptr;
    }
    {
        launcher::LoginWriteLocker lock;
        delete launcher::sLoginInfo;
        launcher::sLoginInfo = nullptr;
    }
    delete launcher::webNet;
    launcher::webNet = nullptr;
}

// --- start-up -------------------------------------------------------------------

void BaseSlotsClass::beforeInitUI()
{
    // The credentials must be set before the unmount below, because that request goes to the
    // daemon.
    ensureRcloneCredentials();
    if (launcher::webNet) {
        // The result is not looked at: the flag goes to false either way, and the session counts
        // as unmounted until mountRclone or rcloneMounted sets it again.
        launcher::webNet->rUnMount();
        launcher::rCloneMount = false;
    }
    if (launcher::webNet)
        launcher::webNet->loadSystemType();
    if (launcher::webNet)
        launcher::webNet->loadDefaultEnvironment();
    if (launcher::uploadNet)
        launcher::uploadNet->GetUploadToken();
}

// Builds the window, looks up its QML objects and then connects the signals, in that order. When
// an early step fails mainWindow stays null, and the calls that go through callRoot or callQmlFunc
// then do nothing.
void BaseSlotsClass::initUI()
{
    if (!engine)
        return;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/main.qml")));
    // A qrc URL is loaded synchronously, so the state is already final here and no wait for a
    // status change is needed.
    if (!component.isReady()) {
        qDebug().noquote() << "main.qml component create error info:" << component.errorString();
        return;
    }
    QObject *root = component.create();
    // The root element must be a window. With any other root type the cast gives null and the
    // object is deleted here, since create() leaves it to the caller.
    auto *window = qobject_cast<QWindow *>(root);
    if (!window) {
        qDebug().noquote() << "main.qml component create error info:" << component.errorString();
        delete root;
        return;
    }
    // The session object keeps the shell for the rest of the run; QML must not
    // collect it.
    QQmlEngine::setObjectOwnership(root, QQmlEngine::CppOwnership);
    // This sets the QObject parent, which ties the window's lifetime to this object. It does not
    // make it a child window of anything, as QWindow's own setParent would.
    root->QObject::setParent(this);
    mainWindow = window;

    // The empty variant is a placeholder: callRoot replaces it for this function name with the
    // server URL and the organisation code.
    if (launcher::loginMode == 1)
        callRoot("initTenantList", QVariant(), Qt::DirectConnection);
    callRoot("updateDefaultEnv", QVariantMap{{QStringLiteral("useKnn"), launcher::useKnn}}, Qt::DirectConnection);

    // Searches the whole object tree by objectName and gives null when there is no match. The
    // names below must equal those in the QML letter for letter, odd spellings included; a
    // mismatch raises no error, the later updates are just dropped.
    auto find = [root](const char *name) -> QObject * {
        return root->findChild<QObject *>(QLatin1String(name));
    };
    headerItem = find("launcherHeaderObjName");
    panToolsBar = find("panToolsBarCombObjectName");
    pathNav = find("pathNavObjName");
    resourceFileList = find("resoureLibFileListObjectName");
    searchBox = find("searchBoxObjectName");
    assetPanToolsBar = find("assetPanToolsBarCombObjectName");
    assetPathNav = find("assetLibPathNavObjName");
    assetFileList = find("assetLibFileListObjectName");
    assetSearchBox = find("assetLibSearchBoxObjectName");

    if (app)
        connect(app, &QGuiApplication::applicationStateChanged, this, &BaseSlotsClass::handleApplicationStateChanged);
    // Signals declared in QML are connected by signature.
    connect(root, SIGNAL(qmlSignal(QString)), this, SLOT(qmLSlot(QString)));
    // A signature that differs from the QML declaration shows up only as a run-time warning and
    // leaves the signal unconnected, so change both sides together.
    connect(root, SIGNAL(logout()), this, SLOT(logout()));
    connect(root, SIGNAL(rebootApp(bool)), this, SLOT(rebootApp(bool)));
    if (launcher::webNet) {
        connect(launcher::webNet, &WebNet::loadLimitedWordSig, this, &BaseSlotsClass::loadLimitedWordSlot);
        connect(launcher::webNet, &WebNet::loadScpInListSig, this, &BaseSlotsClass::loadScpInListSlot);
        connect(launcher::webNet, &WebNet::loadApplicationInfoFinished, this,
                &BaseSlotsClass::loadApplicationInfoFinished);
        connect(launcher::webNet, &WebNet::imageSearchFailSig, this, &BaseSlotsClass::imageSearchFailSlot);
        // The connections above come first so that signals emitted during this call reach their
        // slots. The call can run events while it waits, and the window may be destroyed
        // meanwhile; mainWindow then turns null while the local window pointer would dangle, hence
        // the check that follows.
        launcher::webNet->ReadApplicaton();
    }

    if (!mainWindow)
        return; // the application load's wait let the shell go
    // The timer is created once and reused. Starting it again restarts the interval and does not
    // add a second heartbeat.
    if (!heartTimer) {
        heartTimer = new QTimer(this);
        connect(heartTimer, &QTimer::timeout, this, &BaseSlotsClass::sendHeart);
    }
    heartTimer->start(kHeartIntervalMs);

    // The cast succeeds only when the root element is a FramelessWindow. With a plain window these
    // two signals are left out and the rest still works.
    if (auto *frameless = qobject_cast<FramelessWindow *>(window)) {
        connect(frameless, &FramelessWindow::focused, this, &BaseSlotsClass::mainWindowFocused);
        connect(frameless, &FramelessWindow::positionChanged, this, &BaseSlotsClass::positionChanged);
    }
    connect(window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
        // This goes by visibility, not by focus: a shown window that lies behind another one still
        // counts, while a minimized or hidden one is only logged.
        if (visibility == QWindow::Windowed || visibility == QWindow::Maximized
            || visibility == QWindow::FullScreen) {
            qDebug() << "Window is now in the foreground.";
            emit mainWindowInForeground();
        } else {
            qDebug() << "Window is no longer in the foreground.";
        }
    });
    connect(window, &QWindow::widthChanged, this, &BaseSlotsClass::widthChanged);
    connect(window, &QWindow::heightChanged, this, &BaseSlotsClass::heightChanged);
    connect(window, &QWindow::windowStateChanged, this, &BaseSlotsClass::windowStateChanged);

    const QString light = logoFile(QStringLiteral("TiTlelogo.png"));
    const QString dark = logoFile(QStringLiteral("TiTlelogo-black.png"));
    // Both variants are needed, as they are handed over as a pair. If one is missing, the header
    // keeps what the QML gave it.
    const bool logoExist = QFileInfo::exists(light) && QFileInfo::exists(dark);
    qDebug().noquote() << " logoExist:" << (logoExist ? "true" : "false");
    if (logoExist) {
        invokeWithVariants(headerItem, "setTitleLogo", Qt::DirectConnection, QUrl::fromLocalFile(light),
                           QUrl::fromLocalFile(dark));
    }
}

// Calls a one-argument function of the root window. With a queued type the argument is copied and
// the function runs later from the event loop; with a direct one it has finished on return.
void BaseSlotsClass::callRoot(const char *function, const QVariant &arg, Qt::ConnectionType type)
{
    if (!mainWindow)
        return;
    // This function takes two arguments, so it cannot use the general call below; the arg passed
    // in is ignored.
    if (qstrcmp(function, "initTenantList") == 0) {
        const LoginInfo info = launcher::loginSnapshot();
        QMetaObject::invokeMethod(mainWindow, function, type, Q_ARG(QVariant, launcher::plornUrl),
                                  Q_ARG(QVariant, info.orgCode));
        return;
    }
    QMetaObject::invokeMethod(mainWindow, function, type, Q_ARG(QVariant, arg));
}

// --- push functions ---------------------------------------------------------------

void BaseSlotsClass::initCensorRules(QJsonArray rules)
{
    // Rules that arrive before the list has been found are dropped, not kept for later.
    if (resourceFileList)
        resourceFileList->setProperty("censorRules", QVariant::fromValue(rules));
}

void BaseSlotsClass::refreshCurrentResourceList(bool showLoading)
{
    qDebug() << "refreshCurrentResourceList showLoading:" << showLoading;
    // Tab 0 is the resource library and tab 1 the asset library. Any other tab gives a null
    // target, and nothing is refreshed.
    QObject *target = currentTab == 0 ? panToolsBar.data() : currentTab == 1 ? assetPanToolsBar.data() : nullptr;
    invokeWithVariants(target, "refresh", Qt::DirectConnection, false, showLoading);
}

void BaseSlotsClass::loadOperationGroup(QJsonObject reply)
{
    // A reply without this key gives an empty array, which is still sent.
    callRoot("loadOperationGroup", reply.value(QStringLiteral("operationGroupList")).toArray(), Qt::QueuedConnection);
}

void BaseSlotsClass::updateEnv(QJsonObject env)
{
    callRoot("updateEnv", env, Qt::QueuedConnection);
}

void BaseSlotsClass::loadResourceClassify(QJsonObject reply)
{
    callRoot("loadResourceClassify", reply.value(QStringLiteral("ccList")).toArray(), Qt::QueuedConnection);
}

void BaseSlotsClass::loadLimitedWordSlot(QString reply)
{
    // A reply that is not a JSON object is dropped. Otherwise it is reshaped:
    // {"lwId":7,"wordItemList":[{"id":1},{"id":2}]} becomes {"key":"7","value":[1,2]}. The key
    // goes through QVariant so that a number and a string both end up as text.
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject o = doc.object();
    QJsonArray ids;
    const QJsonArray items = o.value(QStringLiteral("wordItemList")).toArray();
    for (const QJsonValue &item : items)
        ids.append(item.toObject().value(QStringLiteral("id")));
    const QJsonObject word{{QStringLiteral("key"), o.value(QStringLiteral("lwId")).toVariant().toString()},
                           {QStringLiteral("value"), ids}};
    callRoot("updateLimitedWord", word, Qt::QueuedConnection);
}

void BaseSlotsClass::loadScpInListSlot(QString reply)
{
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8());
    if (!doc.isObject())
        return;
    // An object without scpInList still reaches QML, as an empty array.
    callRoot("loadScpInList", doc.object().value(QStringLiteral("scpInList")).toArray(), Qt::QueuedConnection);
}

void BaseSlotsClass::loadApplicationInfoFinished()
{
    // The signal carries no data; the project id is read from the global at the moment the slot
    // runs.
    callRoot("setApplicationInfo", launcher::projectId, Qt::QueuedConnection);
}

void BaseSlotsClass::imageSearchResourceNotify(QString ids, bool isAssetLib)
{
    // The ids go on as the text they came in, without parsing. The flag decides which library's
    // search box gets them.
    invokeWithVariants(isAssetLib ? assetSearchBox.data() : searchBox.data(), "imageResourceSearchResult",
                       Qt::QueuedConnection, ids);
}

void BaseSlotsClass::imageSearchFailSlot(QString ids, bool isAssetLib)
{
    // A failed search takes the same way as a finished one, so the search box has a single
    // function that ends a search.
    imageSearchResourceNotify(ids, isAssetLib);
}

void BaseSlotsClass::appendFolderPath(QJsonObject folder, bool isAssetLib)
{
    qDebug() << "appendFolderPath isAssetLib:" << isAssetLib;
    // This runs at once, while refreshFolderPath is queued. Calling refresh and then append from
    // the same slot therefore applies the append first and the refreshed path after it.
    invokeWithVariants(isAssetLib ? assetPathNav.data() : pathNav.data(), "appendFolderPath", Qt::DirectConnection,
                       folder);
}

void BaseSlotsClass::refreshFolderPath(QJsonArray path, bool isAssetLib)
{
    qDebug() << "refreshFolderPath isAssetLib:" << isAssetLib;
    invokeWithVariants(isAssetLib ? assetPathNav.data() : pathNav.data(), "refreshFolderPath", Qt::QueuedConnection,
                       path);
}

void BaseSlotsClass::emptyResourceFileList()
{
    // An empty page in the same JSON text form that refreshResourceFileList passes on, so QML
    // needs no separate clear function. It is sent directly, so the list has handled it on return;
    // a refresh already queued still arrives afterwards. Only the resource library's list is
    // addressed.
    const QJsonObject empty{{QStringLiteral("totalCount"), 0},
                            {QStringLiteral("currentPage"), 0},
                            {QStringLiteral("totalPage"), 0},
                            {QStringLiteral("resourceList"), QJsonArray()}};
    invokeWithVariants(resourceFileList, "refreshResourceFileList", Qt::DirectConnection, false,
                       QString::fromUtf8(QJsonDocument(empty).toJson(QJsonDocument::Compact)));
}

void BaseSlotsClass::refreshResourceFileList(bool isPicSearch, QString json, bool isAssetLib)
{
    invokeWithVariants(isAssetLib ? assetFileList.data() : resourceFileList.data(), "refreshResourceFileList",
                       Qt::QueuedConnection, isPicSearch, json);
}

QVariant BaseSlotsClass::callQmlFunc(const char *name, QString arg)
{
    // The call must be direct, because a queued call cannot hand back a result. The variant stays
    // invalid when there is no window or the function is not found.
    QVariant returned;
    if (mainWindow) {
        QMetaObject::invokeMethod(mainWindow, name, Qt::DirectConnection, Q_RETURN_ARG(QVariant, returned),
                                  Q_ARG(QVariant, arg));
    }
    qDebug().noquote() << "callQmlFunc param:" + arg + " returnedValue:" + returned.toString();
    return returned;
}

void BaseSlotsClass::powerReboot()
{
    if (mainWindow)
        QMetaObject::invokeMethod(mainWindow, "powerReboot", Qt::DirectConnection);
}

// --- library refresh after an upload -------------------------------------------------

void BaseSlotsClass::refreshResLib(QString path, QString relativeFolder)
{
    qDebug().noquote() << "refreshResLib path:" << path << " relativeFolder:" << relativeFolder;
    if (path.isEmpty()) {
        qDebug() << "refreshResLib path isEmpty";
        return;
    }
    // The first character is cut off and the first segment replaced by the fixed root name, giving
    // the form compared with navPath. "\12\a" with relativeFolder "b\c" becomes "12\a", then
    // "abc\a", then "abc\a\b\c". split returns at least one element, so index 0 exists.
    QStringList parts = path.mid(1).split(QLatin1Char('\\'));
    parts[0] = QStringLiteral("abc");
    QString result = parts.join(QLatin1Char('\\'));
    if (!relativeFolder.isEmpty())
        result += QLatin1Char('\\') + relativeFolder;
    qDebug().noquote() << "refreshResLib breadcrumb:" << result;
    qDebug().noquote() << "refreshResLib navPath:" << navPath;
    // The folder that took the upload is the one on display, so it is refreshed each time.
    if (result == navPath) {
        toRefreshResLib(result);
        return;
    }
    // The upload went into a subfolder below the one on display. With navPath "abc\a" and
    // relativeFolder "b\c" the candidate is "abc\a\b", the entry visible in the current list.
    // Further files under the same entry give the same candidate and cause no new refresh until a
    // different one comes between.
    if (!relativeFolder.isEmpty() && result.contains(navPath)) {
        const QString candidate = navPath + QLatin1Char('\\') + relativeFolder.split(QLatin1Char('\\')).first();
        if (candidate != lastRefreshPath)
            toRefreshResLib(candidate);
        lastRefreshPath = candidate;
    }
}

void BaseSlotsClass::toRefreshResLib(QString path)
{
    qDebug().noquote() << "toRefreshResLib path:" << path;
    QMutexLocker locker(&refreshMutex);
    // The path is only logged; the tab open now, not when the timer fires, picks the toolbar. The
    // mutex covers this choice and the scheduling, not the refresh itself.
    QObject *target = currentTab != 0 ? assetPanToolsBar.data() : panToolsBar.data();
    if (!target)
        return;
    const int delay = uploadRefreshDelayForTests > 0 ? uploadRefreshDelayForTests : kUploadRefreshDelayMs;
    // The target is also the timer's context object: if it is destroyed before the delay ends, the
    // lambda is not run, which keeps the captured raw pointer valid.
    QTimer::singleShot(delay, Qt::CoarseTimer, target, [target]() {
        invokeWithVariants(target, "refresh", Qt::QueuedConnection, false, true);
    });
}

// --- heartbeat -------------------------------------------------------------------------

void BaseSlotsClass::sendHeart()
{
    qDebug().noquote() << "sendHeart..." + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The user id comes from a copy, so the check does not read through the global pointer, which
    // can be deleted.
    const LoginInfo info = launcher::loginSnapshot();
    // A tick before the login (or between logout and restart) sends nothing;
    // the heartbeat keeps running for the user who logs in later.
    if (launcher::sLoginInfo && !info.userId.isEmpty() && launcher::webNet)
        launcher::webNet->sendHeart();
}

// --- window commands --------------------------------------------------------------------

void BaseSlotsClass::qmLSlot(const QString &message)
{
    qDebug().noquote() << "qmLSlot message:" << message;
    qDebug() << "qmLSlot mainWindow:" << mainWindow.data();
    // Commands arrive as plain text from QML and must match exactly; an unknown one is logged and
    // ignored.
    if (message == QLatin1String("exit")) {
        if (launcher::webNet)
            launcher::webNet->rUnMount();
        launcher::rCloneMount = false;
        if (mainWindow)
            mainWindow->setFlags(Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
        sendBroadcast(QStringLiteral("closeWindow"));
        // The process-wide objects are freed by main once the loop has
        // returned: a nested wait may still be on the stack here.
        if (app)
            app->exit(0);
    } else if (message == QLatin1String("minimized")) {
        if (mainWindow)
            mainWindow->showMinimized();
        sendBroadcast(QStringLiteral("minimized"));
    } else if (message == QLatin1String("maximized")) {
        if (!mainWindow)
            return;
        // The command is a toggle: a maximized window goes back to normal, any other state is
        // maximized. No broadcast is sent for it.
        if (mainWindow->windowStates() & Qt::WindowMaximized)
            mainWindow->showNormal();
        else
            mainWindow->showMaximized();
    }
}

// The exit code alone carries the wish to restart out of the event loop: 773 for a restart, 774
// for one with powerAutoLogin, against 0 from the "exit" command. The codes must stay distinct.
void BaseSlotsClass::rebootApp(bool powerAutoLogin)
{
    if (!app)
        return;
    sendBroadcast(QStringLiteral("closeWindow"));
    app->exit(powerAutoLogin ? 774 : 773);
}

void BaseSlotsClass::rebootApp()
{
    rebootApp(false);
}

// --- utilities of the shell ---------------------------------------------------------------

int BaseSlotsClass::showDownPathDialog()
{
    return launcher::showDownPathDialog;
}

void BaseSlotsClass::loadScpInList(bool isAssetLib)
{
    if (launcher::webNet)
        launcher::webNet->loadScpInList(isAssetLib);
}

void BaseSlotsClass::loadScpInList()
{
    loadScpInList(false);
}

QJsonArray BaseSlotsClass::loadClassTagCategory(QString ccids)
{
    return launcher::webNet ? launcher::webNet->loadClassTagCategory(ccids) : QJsonArray();
}

void BaseSlotsClass::recordCurrentNavPath(QString path)
{
    // refreshResLib compares this value as text, so it has to keep the form starting with "abc"
    // and joined by backslashes, as in "abc\a\b".
    navPath = path;
    qDebug().noquote() << "recordCurrentNavPath navPath:" + path;
}

void BaseSlotsClass::updateCurrentTab(int tab)
{
    // Both refresh functions choose their toolbar by this value, so it has to follow each tab
    // change.
    currentTab = tab;
}

QString BaseSlotsClass::getWidgetLogoUrl()
{
    const QString file = logoFile(QStringLiteral("widget_bc.png"));
    // An empty result tells the caller that the installation has no such image.
    return QFileInfo::exists(file) ? QUrl::fromLocalFile(file).toString() : QString();
}

QString BaseSlotsClass::filePathToBase64(QString filePath)
{
    QImage image;
    // Any format Qt can read is accepted and written out again as PNG. The result has no data-URL
    // prefix; a file that cannot be read gives an empty string.
    if (!image.load(filePath))
        return QString();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

void BaseSlotsClass::toPicSearchResource(QString base64, bool isAssetLib)
{
    if (base64.isEmpty()) {
        qWarning() << "base64 isEmpty";
        return;
    }
    // Cuts the data-URL header, so "data:image/png;base64,iVBO" becomes "iVBO". Bare base64 passes
    // unchanged, and so does a header of another image type.
    base64.remove(QStringLiteral("data:image/png;base64,"));
    if (!launcher::webNet) {
        qWarning() << "toPicSearchResource: no server client; the search ends without hits";
        // Without a client no reply will ever come, so the search is ended here through the
        // failure slot.
        imageSearchFailSlot(QString(), isAssetLib);
        return;
    }
    launcher::webNet->imageSearchResource(base64, isAssetLib);
}

void BaseSlotsClass::toPicSearchResource(QString base64)
{
    toPicSearchResource(base64, false);
}

void BaseSlotsClass::toFaceSearchResource(QString base64, bool isAssetLib)
{
    if (base64.isEmpty()) {
        qWarning() << "base64 isEmpty";
        return;
    }
    // Same preparation as in toPicSearchResource; the two differ only in the request they send.
    base64.remove(QStringLiteral("data:image/png;base64,"));
    if (!launcher::webNet) {
        qWarning() << "toFaceSearchResource: no server client; the search ends without hits";
        imageSearchFailSlot(QString(), isAssetLib);
        return;
    }
    launcher::webNet->faceSearchResource(base64, isAssetLib);
}

void BaseSlotsClass::toFaceSearchResource(QString base64)
{
    toFaceSearchResource(base64, false);
}

QUrl BaseSlotsClass::getHtmlUrl(int currentTheme)
{
    // Theme 0 selects cropper.html, every other value cropper-back.html. The file's existence is
    // not checked.
    return QUrl::fromLocalFile(installPaths().rcloneExeDir + QStringLiteral("/html")
                               + (currentTheme != 0 ? QStringLiteral("/cropper-back.html")
                                                    : QStringLiteral("/cropper.html")));
}

void BaseSlotsClass::setActiveWindowForTests(int active)
{
    // A negative value hands the decision back to the real window; 1 means active, and 0 or
    // anything above 1 means inactive.
    activeWindowForTests = active;
}

bool BaseSlotsClass::isActiveWindow()
{
    if (activeWindowForTests >= 0)
        return activeWindowForTests == 1;
    return mainWindow && mainWindow->isActive();
}

QString BaseSlotsClass::base64UrlDecode(QString base64Str)
{
    QString text = base64Str;
    // Maps the URL alphabet back to the standard one and then restores the dropped padding: "YQ"
    // becomes "YQ==" and decodes to "a", "YWI" becomes "YWI=" and decodes to "ab".
    text.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    if (text.size() % 4 == 2)
        text += QStringLiteral("==");
    else if (text.size() % 4 == 3)
        text += QLatin1Char('=');
    QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    // The text ends at the first zero byte: "YQBi" decodes to a, zero, b and gives "a".
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // Each byte becomes one character; the bytes are not read as UTF-8.
    return QString::fromLatin1(bytes);
}
