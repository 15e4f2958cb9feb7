/*
 * Loads the player's QML window inside a test process and drives it by name: it finds objects,
 * calls the document's functions, sets properties and reads its media player. A suite runs
 * startSuiteServer first, which also installs the message handler; messages then gather in two
 * lists under one mutex, where a case can look for a text or check that no warning came. Each case
 * then opens a PlayerWindow, hands it a JSON detail through setResource and waits with waitLoaded.
 * startUp and attachModel need a window that create has already made.
 */
#include "playerwindow.h"

#include "platform/mediahttp.h"
#include "playersettings.h"
#include "startupload.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QMutex>
#include <QMutexLocker>
#include <QQmlComponent>
#include <QQmlContext>
#include <QTest>

namespace PlayerTest {

namespace {

QMutex g_mutex;
QStringList g_warnings;
QStringList g_log;
QtMessageHandler g_previous = nullptr;

// Lines of the machine, not of our documents: no sound card, no sound
// server, no runtime directory of the right mode.
bool isPlatformNoise(const QString &message)
{
    // Matched as case-sensitive substrings anywhere in a message. An entry here keeps the message
    // out of takeWarnings in every suite, though the full log still holds it.
    static const char *const noise[] = {
        "PulseAudioService",
        "Failed to connect: Connection refused",
        "QStandardPaths: XDG_RUNTIME_DIR",
        "failed to acquire GL context",
        "This plugin does not support", // the offscreen platform: raise(), activation
        // The media backend's video sink gives up waiting for a GUI thread
        // that a loaded machine (sanitizers, parallel suites) keeps busy;
        // playback goes on and the next frames arrive.
        "Failed to start video surface due to main thread blocked",
        // The video sink drops frames that come too late to be shown while
        // playing, as a loaded machine makes them; what a pause shows is
        // checked on the frames that do reach it.
        "A lot of buffers are being dropped.",
    };
    for (const char *n : noise) {
        if (message.contains(QLatin1String(n)))
            return true;
    }
    return false;
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        // The lock ends with this block, before the message is passed on, so other threads can log
        // while the previous handler writes.
        QMutexLocker lock(&g_mutex);
        g_log.append(message);
        if (type != QtDebugMsg && type != QtInfoMsg && !isPlatformNoise(message))
            g_warnings.append(message);
    }
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

void installMessageLog()
{
    // Install once per process: a second call would get handler itself back as the previous one,
    // and forwarding would then call itself.
    g_previous = qInstallMessageHandler(handler);
}

// Empties the list, so each call returns what came since the last. closeWindow calls it after the
// window is destroyed, so warnings from the teardown count too.
QStringList takeWarnings()
{
    QMutexLocker lock(&g_mutex);
    QStringList out = g_warnings;
    g_warnings.clear();
    return out;
}

QStringList log()
{
    QMutexLocker lock(&g_mutex);
    return g_log;
}

void clearLog()
{
    QMutexLocker lock(&g_mutex);
    g_log.clear();
}

// Searches message by message, debug output and platform noise included; a text split over two
// messages is not found.
bool logContains(const QString &text)
{
    QMutexLocker lock(&g_mutex);
    for (const QString &line : std::as_const(g_log)) {
        if (line.contains(text))
            return true;
    }
    return false;
}

bool startSuiteServer(QScopedPointer<FakeServerProcess> &server, const QString &fixture, QString *error)
{
    installMessageLog();
    // Cases close one window and open the next, so closing the last one must not end the
    // application.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    server.reset(new FakeServerProcess(fixture, QStringLiteral(VISTREL_TEST_MEDIA_DIR)));
    if (!server->start()) {
        *error = server->errorString();
        return false;
    }
    qputenv("VISTREL_TEST_REQUEST_TIMEOUT_MS", "15000");
    return true;
}

QJsonObject detail(const Detail &d)
{
    QJsonArray files;
    // An original file first, which the window must pass over.
    files.append(QJsonObject{{"fileType", 1}, {"fileTypeId", "ORIGINAL"},
                             {"streamMediaPath", "http://127.0.0.1:9/none"}, {"fileName", "original.mxf"}});
    // Cuts at the last slash and drops it: a URL ending in /files/seg25.mp4 gives a path ending in
    // /files and the name seg25.mp4.
    const auto split = [](const QString &url) {
        const int slash = url.lastIndexOf(QLatin1Char('/'));
        return qMakePair(url.left(slash), url.mid(slash + 1));
    };
    if (!d.streamUrl.isEmpty()) {
        const auto parts = split(d.streamUrl);
        files.append(QJsonObject{{"fileType", 2}, {"fileTypeId", "LOW"},
                                 {"streamMediaPath", parts.first}, {"fileName", parts.second}});
    }
    if (!d.iconUrl.isEmpty()) {
        const auto parts = split(d.iconUrl);
        files.append(QJsonObject{{"fileType", 3}, {"fileTypeId", "ICON"},
                                 {"streamMediaPath", parts.first}, {"fileName", parts.second}});
    }
    // The in and out points travel as decimal strings, so 250 is sent as "250", and an unset out
    // point as "0".
    QJsonObject o{
        {"id", d.id},
        {"type", d.type},
        {"duration", d.duration},
        {"standardRate", d.standardRate},
        {"standardScale", d.standardScale},
        {"files", files},
        {"metadata", QJsonArray{QJsonObject{{"attributeId", "正题名"}, {"value", "测试素材"}}}},
        {"markPoint", d.markPoint},
        {"inpoint", QString::number(d.inpoint)},
        {"outpoint", QString::number(d.outpoint)},
    };
    // A null width or height leaves its key out altogether instead of sending a null value.
    if (!d.width.isNull())
        o.insert(QStringLiteral("width"), QJsonValue::fromVariant(d.width));
    if (!d.height.isNull())
        o.insert(QStringLiteral("height"), QJsonValue::fromVariant(d.height));
    return o;
}

// Streams go over the HTTP library the player itself chooses at its start.
PlayerWindow::PlayerWindow()
{
    launcher::preferStableMediaHttp();
}

PlayerWindow::~PlayerWindow()
{
    // Without this the application would still hand events to the model while the window is torn
    // down.
    if (m_model)
        qApp->removeEventFilter(m_model.data());
    // The window's bindings read the model object: the window goes first.
    m_window.reset();
    m_model.reset();
}

bool PlayerWindow::create()
{
    QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qml/VideoPlayer.qml")));
    if (!component.isReady()) {
        m_error = component.errorString();
        return false;
    }
    QObject *root = component.create();
    // A root that is no window leaves m_window null and so has no owner; it must be deleted by
    // hand. Deleting a null root does nothing.
    m_window.reset(qobject_cast<QQuickWindow *>(root));
    if (!m_window) {
        delete root;
        m_error = QStringLiteral("the document's root object is not a window");
        return false;
    }
    return true;
}

// Nothing here shows the window, so the document must make itself visible or the wait fails. The
// model comes last and so records the position of a window already on screen.
bool PlayerWindow::open(QPoint position, int height, bool withModel)
{
    if (!create())
        return false;
    m_window->setPosition(position);
    m_window->setHeight(height);
    if (!QTest::qWaitForWindowExposed(m_window.data())) {
        m_error = QStringLiteral("the window was never shown");
        return false;
    }
    if (withModel)
        attachModel();
    return true;
}

void PlayerWindow::startUp(const QString &param)
{
    // Fills the launcher globals that the next lines read, so it must come first.
    launcher::parseParam(param);
    m_window->setX(launcher::initPostionX);
    m_window->setY(launcher::initPostionY);
    m_window->setHeight(launcher::height);
    m_model.reset(new ResModel(m_window.data()));
    qApp->installEventFilter(m_model.data());
    launcher::runStartUpLoad(*m_model, *m_window, *m_engine.rootContext());
}

void PlayerWindow::attachModel()
{
    m_model.reset(new ResModel(m_window.data()));
    qApp->installEventFilter(m_model.data());
    m_model->setWindowInitPosition(m_window->x(), m_window->y());
    m_engine.rootContext()->setContextProperty(QStringLiteral("ResModel"), m_model.data());
}

// Follows QObject ownership, first from the window, then from its content item. Items that have
// only a visual parent need visualItem instead.
QObject *PlayerWindow::object(const QString &name) const
{
    if (!m_window)
        return nullptr;
    if (QObject *o = m_window->findChild<QObject *>(name))
        return o;
    return m_window->contentItem()->findChild<QObject *>(name);
}

QQuickItem *PlayerWindow::item(const QString &name) const
{
    return qobject_cast<QQuickItem *>(object(name));
}

// Depth first, the starting item included; the first match wins. Without under, the search starts
// at the content item.
QQuickItem *PlayerWindow::visualItem(const QString &name, QQuickItem *under) const
{
    QQuickItem *root = under ? under : (m_window ? m_window->contentItem() : nullptr);
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = visualItem(name, child))
            return found;
    }
    return nullptr;
}

QObject *PlayerWindow::config() const
{
    return m_window ? m_window->property("config").value<QObject *>() : nullptr;
}

QVariant PlayerWindow::call(const char *function, const QVariant &a, const QVariant &b)
{
    QVariant result;
    bool ok = false;
    // The number of arguments must match the QML function's, so an invalid b selects the
    // one-argument call.
    if (b.isValid())
        ok = QMetaObject::invokeMethod(m_window.data(), function, Q_RETURN_ARG(QVariant, result),
                                       Q_ARG(QVariant, a), Q_ARG(QVariant, b));
    else
        ok = QMetaObject::invokeMethod(m_window.data(), function, Q_RETURN_ARG(QVariant, result),
                                       Q_ARG(QVariant, a));
    // This warning reaches takeWarnings, so a misspelt function name fails the case when
    // closeWindow checks the list.
    if (!ok)
        qWarning() << "window function not called:" << function;
    return result;
}

QVariant PlayerWindow::call0(const char *function)
{
    QVariant result;
    if (!QMetaObject::invokeMethod(m_window.data(), function, Q_RETURN_ARG(QVariant, result)))
        qWarning() << "window function not called:" << function;
    return result;
}

void PlayerWindow::leaveEditing(std::initializer_list<const char *> popups)
{
    // Change handlers run inside setProperty, so whatever reacts to inEditMode turning false still
    // sees takingNewResource as true. The flag must enclose that change.
    m_window->setProperty("takingNewResource", true);
    m_window->setProperty("inEditMode", false);
    m_window->setProperty("takingNewResource", false);
    for (const char *list : { "shouldRemovedVoiceIdList", "shouldRemovedOcrIdList", "shouldEditVoiceList", "shouldEditOcrList" })
        m_window->setProperty(list, QVariant(QVariantList()));
    for (const char *popup : popups)
        QMetaObject::invokeMethod(object(QLatin1String(popup)), "close");
}

// Returns while the stream still loads; seeksWhileLoading relies on this to press keys before the
// player can seek.
void PlayerWindow::setResource(const QJsonObject &detail)
{
    call("setResoureInfo", QVariant(detail));
}

qint64 PlayerWindow::position() const
{
    return player()->property("position").toLongLong();
}

int PlayerWindow::playbackState() const
{
    return player()->property("playbackState").toInt();
}

bool PlayerWindow::seekAndWait(qint64 ms, int timeoutMs)
{
    QMetaObject::invokeMethod(player(), "setPosition", Q_ARG(qint64, ms));
    // The player reports each position it reaches with positionChanged.
    return QTest::qWaitFor([&] { return qAbs(position() - ms) < 50; }, timeoutMs);
}

// Says nothing of the playback state, which play waits for separately. False means the time ran
// out.
bool PlayerWindow::waitLoaded(int timeoutMs)
{
    // Both arrive with durationChanged and seekableChanged, which the
    // wait's event loop delivers.
    return QTest::qWaitFor([&] {
        return player()->property("duration").toLongLong() > 0 && player()->property("seekable").toBool();
    }, timeoutMs);
}

} // namespace PlayerTest
