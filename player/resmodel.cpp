#include "resmodel.h"

#include "playersettings.h"
#include "replylists.h"
#include "scriptlists.h"
#include "startup.h"
#include "testseam.h"
#include "timecode.h"

#include <QDebug>
#include <QEventLoop>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QNetworkDatagram>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

int intOrZero(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// A value of the settings placed into a query: percent-encoded, so that a
// "&", "#" or "%" in an id stays inside its value. Ordinary ids (letters,
// digits, "-", "_", ".") go out unchanged.
QString queryValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A value placed into the path as one segment, percent-encoded so that a "/",
// "?" or "#" in it neither splits nor cuts the address. Empty, "." and ".."
// cannot stand as a segment: the network layer drops or resolves them, which
// would address another resource. Those give no value.
std::optional<QString> pathSegment(const QString &value)
{
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        return std::nullopt;
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The two spellings of the JSON content type: the loads and the description
// save name it one way, the metadata changes the other, as the server has
// always received them.
const QByteArray standardJson = QByteArrayLiteral("application/json; charset=utf-8");
const QByteArray changeJson = QByteArrayLiteral("application/json;charset=UTF-8");

QString compactText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A JSON member read as a whole number of 32 bits: a number without fraction
// that fits; anything else (missing, text, 25.5, 1e12) gives nothing.
std::optional<int> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (d != std::trunc(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(d);
}

// A count of frames or milliseconds cut to a whole number, without the
// undefined behaviour of casting a huge or non-finite double.
qint64 truncated(double value)
{
    if (!std::isfinite(value))
        return 0;
    if (value >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

// The face record as the server takes it back: the listed members only.
// Texts are strings or empty; the group and the version are whole numbers
// (0 otherwise); the score and the total duration are numbers as received,
// fractions included (0 when they are none).
QJsonObject faceEntry(const QJsonObject &face)
{
    const auto text = [&face](const char *name) {
        const QJsonValue value = face.value(QLatin1String(name));
        return value.isString() ? value.toString() : QString();
    };
    const auto whole = [&face](const char *name) { return wholeNumber(face.value(QLatin1String(name))).value_or(0); };
    const auto number = [&face](const char *name) {
        const QJsonValue value = face.value(QLatin1String(name));
        return value.isDouble() ? value.toDouble() : 0.0;
    };
    const QJsonValue details = face.value(QLatin1String("faceDetails"));
    return QJsonObject{ { QStringLiteral("faceDetails"), details.isArray() ? details.toArray() : QJsonArray() },
                        { QStringLiteral("faceId"), text("faceId") },
                        { QStringLiteral("faceName"), text("faceName") },
                        { QStringLiteral("groupType"), whole("groupType") },
                        { QStringLiteral("id"), text("id") },
                        { QStringLiteral("imageLocation"), text("imageLocation") },
                        { QStringLiteral("imageTimestamp"), text("imageTimestamp") },
                        { QStringLiteral("imageUrl"), text("imageUrl") },
                        { QStringLiteral("resourceId"), text("resourceId") },
                        { QStringLiteral("score"), number("score") },
                        { QStringLiteral("sumDuration"), number("sumDuration") },
                        { QStringLiteral("version"), whole("version") } };
}

// Whether the server accepted a metadata change. A refusal also holds the
// word "success" ({"success":false}), and so may an error page: a boolean
// verdict decides when the reply gives one, at the top or in the first of
// its "results"; the word decides only when it gives none. A request that
// failed as HTTP is never an acceptance.
bool changeAccepted(const QByteArray &body, bool delivered)
{
    if (!delivered)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonObject reply = document.object();
        const QJsonValue verdict = reply.value(QLatin1String("success"));
        if (verdict.isBool())
            return verdict.toBool();
        const QJsonArray results = reply.value(QLatin1String("results")).toArray();
        const QJsonValue first = results.isEmpty() ? QJsonValue() : results.first().toObject().value(QLatin1String("success"));
        if (first.isBool())
            return first.toBool();
    }
    return QString::fromUtf8(body).contains(QLatin1String("success"));
}

// Whether the description was saved: the boolean "success" of the first of
// the reply's "results"; anything else is no.
bool descriptionSaved(const QByteArray &body, bool delivered)
{
    if (!delivered)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(QString::fromUtf8(body).simplified().toUtf8());
    if (!document.isObject())
        return false;
    const QJsonArray results = document.object().value(QLatin1String("results")).toArray();
    if (results.isEmpty())
        return false;
    return results.first().toObject().value(QLatin1String("success")).toBool(false);
}

// A reply text for the log, cut short: an error page can be long.
QString replyForLog(const QByteArray &body)
{
    const QString text = QString::fromUtf8(body);
    return text.size() > 300 ? text.left(300) + QStringLiteral("...") : text;
}

} // namespace

ResModel::ResModel(QQuickWindow *window)
    : window(window)
    , theme(launcher::theme)
    , hadWindow(window != nullptr)
    , windowShown(window && window->isVisible())
{
    // The window keeps the object that model() returns. An object without a
    // parent returned to the script would be the script's to collect and
    // delete; this one belongs to whoever made it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    const launcher::TestSeam seam = launcher::testSeam();
    launcherPort = seam.launcherUdpPort;
    requestTimeoutMs = seam.requestTimeoutMs;
    if (window) {
        // A window may show itself after it was created; only a window that
        // was shown and is hidden again counts as closed.
        connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
            if (visible)
                windowShown = true;
        });
    }

    sendSocket.bind(QHostAddress::LocalHost, 0);
    // Loopback only, and not shared: another local program cannot bind the
    // same port beside us and take the client's datagrams.
    if (!receiveSocket.bind(QHostAddress::LocalHost, seam.playerUdpPort, QUdpSocket::DontShareAddress))
        qWarning() << "player udpSocket bind port fail";
    connect(&receiveSocket, &QUdpSocket::readyRead, this, &ResModel::receiveBroadcast);
}

ResModel::~ResModel() = default;

bool ResModel::eventFilter(QObject *watched, QEvent *event)
{
    // A key press travels from the window to the focus item and on to its
    // parents, and a filter on the application sees every one of those
    // deliveries. Counting only the delivery to the window gives one signal
    // per press, whichever item has the focus.
    if (event->type() == QEvent::KeyPress && qobject_cast<QWindow *>(watched)) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Escape: emit escPressed(); break;
        case Qt::Key_Space: emit spacePressed(); break;
        case Qt::Key_Left: emit leftPressed(); break;
        case Qt::Key_Right: emit rightPressed(); break;
        case Qt::Key_Up: emit upPressed(); break;
        case Qt::Key_Down: emit downPressed(); break;
        default: break;
        }
    }
    // Never consumed: text fields still get the same keys.
    return QObject::eventFilter(watched, event);
}

void ResModel::setWindowInitPosition(int x, int y)
{
    initPositionX = x;
    initPositionY = y;
}

quint64 ResModel::beginLoad()
{
    return ++loadNumber;
}

bool ResModel::isLoadCurrent(quint64 load) const
{
    return load == loadNumber && !windowClosed();
}

bool ResModel::windowClosed() const
{
    return hadWindow && (!window || (windowShown && !window->isVisible()));
}

void ResModel::messageReceived(QString message)
{
    qDebug() << "---messageReceived---message:" << message;
    // A start without a resource (the built-in parameter of a plain second
    // start) must not take the playing resource away: it only brings the
    // running player forward.
    if (launcher::resourceIdOf(launcher::parameterProper(message)).isEmpty()) {
        qDebug() << "the forwarded parameter names no resource; the player is only raised";
        if (window) {
            window->showNormal();
            window->raise();
            window->requestActivate();
        }
        return;
    }
    // From here on the requests of an earlier load that still wait hand
    // nothing over.
    const quint64 load = beginLoad();
    launcher::parseParam(message);
    if (launcher::theme != theme)
        emit currentTheme();
    theme = launcher::theme;
    if (windowClosed())
        return;
    callWindow("init", {});
    // The new resource starts without the edit right: only a true answer for
    // it grants it, whether or not it is asked for.
    callWindow("setUserCanEdit", { false });

    getUserPrivilegeList();
    if (!isLoadCurrent(load))
        return;
    if (launcher::isProductLib != 0) {
        userCanOpearte();
        if (!isLoadCurrent(load))
            return;
    }
    loadResourceDetail();
    if (!isLoadCurrent(load))
        return;
    loadIntelCatalogdata(false);
}

void ResModel::receiveBroadcast()
{
    // Every pending datagram is read: one left unread would not announce
    // itself again until the next one arrives.
    while (receiveSocket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = receiveSocket.receiveDatagram();
        QByteArray bytes = datagram.data();
        const int zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        const QString text = QString::fromUtf8(bytes);
        if (!datagram.senderAddress().isLoopback()) {
            qWarning() << "player ignores datagram from" << datagram.senderAddress().toString();
            continue;
        }
        qDebug().noquote() << QStringLiteral("player Received IPv4 datagram: %1").arg(text);
        applyMessage(text);
    }
}

void ResModel::applyMessage(const QString &text)
{
    if (text.startsWith(QLatin1String("closeWindow"))) {
        if (window)
            window->close();
    } else if (text.startsWith(QLatin1String("minimized"))) {
        if (window)
            window->showMinimized();
    } else if (text.startsWith(QLatin1String("normal"))) {
        if (window) {
            window->setFlag(Qt::WindowStaysOnTopHint, true);
            window->showNormal();
            window->raise();
            window->requestActivate();
        }
    } else if (text.startsWith(QLatin1String("movedPostion:"))) {
        QString rest = text;
        rest.remove(QStringLiteral("movedPostion:"));
        const QStringList parts = rest.split(QLatin1Char(','));
        if (parts.size() == 2 && window) {
            // The client moves the docked player along with its own window:
            // where it puts it is where the player is docked now, so closing
            // from there still tells the client.
            setWindowInitPosition(intOrZero(parts.at(0)), intOrZero(parts.at(1)));
            window->setPosition(initPositionX, initPositionY);
        }
    } else if (text.startsWith(QLatin1String("widthChanged:"))) {
        // The player keeps its own width.
    } else if (text.startsWith(QLatin1String("heightChanged:"))) {
        QString rest = text;
        rest.remove(QStringLiteral("heightChanged:"));
        const int h = intOrZero(rest);
        if (h != lastHeight && window)
            window->setHeight(h);
        lastHeight = h;
    } else if (text.startsWith(QLatin1String("currentThemeChange:"))) {
        QString rest = text;
        rest.remove(QStringLiteral("currentThemeChange:"));
        launcher::theme = intOrZero(rest);
        // Kept in step, so that a forwarded parameter compares with the
        // theme the window shows now.
        theme = launcher::theme;
        emit currentTheme();
    }
}

QJsonArray ResModel::getVersionInoList()
{
    return versionInfoList;
}

QObject *ResModel::model()
{
    return this;
}

namespace {

// The window's own category, so the logging rules treat these lines as they
// treat its console.
Q_LOGGING_CATEGORY(windowLog, "qml")

// Whether the console's trip through UTF-8 (and a C string) would change the
// text: an unpaired surrogate is written as "?", and a NUL ends the text.
// Lines of megabytes are checked eight characters at a time where the
// processor can; only a group holding a NUL or a surrogate is looked at
// closely.
bool changedByConsole(QStringView text)
{
    const char16_t *const chars = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
#if defined(__SSE2__)
        if (size - i >= 8) {
            const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + i));
            const __m128i suspect = _mm_or_si128(
                _mm_cmpeq_epi16(group, _mm_setzero_si128()),
                _mm_cmpeq_epi16(_mm_and_si128(group, _mm_set1_epi16(short(0xF800))), _mm_set1_epi16(short(0xD800))));
            if (_mm_movemask_epi8(suspect) == 0) {
                i += 8;
                continue;
            }
        }
#endif
        // One character (or pair) at a time, up to the next group.
        const qsizetype end = std::min(size, i + 8);
        while (i < end) {
            const char16_t c = chars[i];
            if (c == 0)
                return true;
            if (c < 0xD800 || c > 0xDFFF) {
                ++i;
                continue;
            }
            if (c >= 0xDC00 || i + 1 == size || (chars[i + 1] & 0xFC00) != 0xDC00)
                return true;
            i += 2; // a pair may reach into the next group
        }
    }
    return false;
}

} // namespace

void ResModel::logLine(const QString &prefix, const QString &text) const
{
    // Such a line takes the console's trip, so the log reads the same either
    // way.
    if (changedByConsole(prefix) || changedByConsole(text)) {
        const QByteArray utf8 = (prefix + text).toUtf8();
        qCDebug(windowLog).noquote().nospace() << QString::fromUtf8(utf8.constData(), qstrlen(utf8.constData()));
    } else {
        qCDebug(windowLog).noquote().nospace() << prefix << text;
    }
}

int ResModel::getTheme()
{
    return launcher::theme;
}

void ResModel::sendBroadcast(QString msg)
{
    sendSocket.writeDatagram(msg.toUtf8(), groupAddress, launcherPort);
}

bool ResModel::inInitPosition()
{
    if (!window)
        return false;
    return window->x() == initPositionX && window->y() == initPositionY;
}

int ResModel::getInitPositionX()
{
    return initPositionX;
}

int ResModel::getInitPositionY()
{
    return initPositionY;
}

void ResModel::setOnTop(bool onTop)
{
    if (window)
        window->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

QString ResModel::getUserId()
{
    return launcher::userId;
}

long ResModel::frameToMs(long frame, int standardRate, int standardScale)
{
    return long(launcher::frameToMs(frame, standardRate, standardScale));
}

QString ResModel::frameToTimeCode(long frame, int standardRate, int standardScale)
{
    return launcher::frames2TimeCodeString(frame, standardRate, standardScale);
}

QString ResModel::frameToTimeCode(long frame)
{
    return launcher::frames2TimeCodeString(frame, standardRate, standardScale);
}

QString ResModel::msToTimeCode(long ms)
{
    return launcher::msToTimeCode(ms, standardRate, standardScale);
}

bool ResModel::isProductLib()
{
    return launcher::isProductLib == 1;
}

// --- server requests --------------------------------------------------------

QJsonObject ResModel::replyObject(const QByteArray &body, const QString &url)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject())
        return document.object();
    if (!body.isEmpty())
        qWarning() << "reply is not a JSON object, read as an empty one:" << url;
    return QJsonObject();
}

ResModel::ServerReply ResModel::send(const ServerCall &call)
{
    ServerReply result;
    if (windowClosed()) {
        qWarning() << "request not sent, the player window is closed:" << call.url;
        return result;
    }
    const quint64 load = loadNumber;

    QNetworkRequest request{ QUrl(call.url) };
    request.setRawHeader("ZUBINGORE", "ZUB");
    if (!call.contentType.isEmpty())
        request.setRawHeader("Content-Type", call.contentType);
    const QByteArray body = call.body ? QJsonDocument(*call.body).toJson(QJsonDocument::Compact) : QByteArray();
    QNetworkReply *reply = nullptr;
    if (call.method == ServerCall::Post)
        reply = networkManager.post(request, body);
    else if (call.method == ServerCall::Put)
        reply = networkManager.put(request, body);
    else
        reply = networkManager.get(request);

    // Only this reply, the bound, or the window closing ends this wait; the
    // completion of a request started inside it does not.
    QEventLoop wait;
    QTimer bound;
    bound.setSingleShot(true);
    connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    connect(&bound, &QTimer::timeout, &wait, &QEventLoop::quit);
    if (QQuickWindow *shown = window.data()) {
        connect(shown, &QWindow::visibleChanged, &wait, [this, &wait] {
            if (windowClosed())
                wait.quit();
        });
        connect(shown, &QObject::destroyed, &wait, &QEventLoop::quit);
    }
    bound.start(requestTimeoutMs);
    if (!reply->isFinished())
        wait.exec();

    if (reply->isFinished()) {
        result.body = reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.delivered = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
        if (reply->error() != QNetworkReply::NoError)
            qWarning() << "request failed:" << call.url << reply->errorString() << "- the reply is read as it stands";
    } else {
        if (!bound.isActive())
            qWarning() << "request timed out after" << requestTimeoutMs << "ms, read as an empty reply:" << call.url;
        else
            qWarning() << "request abandoned, the player is closing:" << call.url;
        reply->abort();
    }
    reply->deleteLater();

    if (call.readObject)
        result.object = replyObject(result.body, call.url);
    result.current = load == loadNumber && !windowClosed();
    return result;
}

bool ResModel::callWindow(const char *function, const QVariantList &args, bool optional)
{
    // A closed window takes nothing more.
    if (windowClosed())
        return false;
    if (!window) {
        if (!optional)
            qWarning() << "no player window to call" << function;
        return false;
    }
    const QMetaObject *meta = window->metaObject();
    QMetaMethod method;
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod candidate = meta->method(i);
        if (candidate.name() == function && candidate.parameterCount() == args.size()) {
            method = candidate;
            break;
        }
    }
    if (!method.isValid() || args.size() > 10) {
        if (!optional)
            qWarning() << "the player window has no function" << function << "taking" << args.size() << "arguments";
        return false;
    }
    // Script functions without declared types take variants; a declared type
    // gets the value converted to it.
    std::array<QVariant, 10> values;
    std::array<QGenericArgument, 10> generic;
    for (int i = 0; i < int(args.size()); ++i) {
        const QMetaType type = method.parameterMetaType(i);
        values[i] = args.at(i);
        if (type.id() != QMetaType::QVariant && !values[i].convert(type)) {
            qWarning() << "the player window's function" << function << "cannot take argument" << i;
            return false;
        }
        generic[i] = type.id() == QMetaType::QVariant ? QGenericArgument("QVariant", &values[i])
                                                      : QGenericArgument(type.name(), values[i].constData());
    }
    if (!method.invoke(window, Qt::DirectConnection, generic[0], generic[1], generic[2], generic[3], generic[4],
                       generic[5], generic[6], generic[7], generic[8], generic[9])) {
        qWarning() << "calling the player window's function" << function << "failed";
        return false;
    }
    return true;
}

void ResModel::getUserPrivilegeList()
{
    launcher::downloadPower = false;
    launcher::resourcesBasicOperation = false;
    launcher::resourceAdmin = false;
    launcher::resourcesOperater = false;
    launcher::resourcesOperaternorPlus = false;

    ServerCall call;
    call.url = launcher::hostAddres
        + QStringLiteral("/authorizeservice/api/userPrivilegeList?domainType=3&notNeedGroupPrivilege=true&tenantId=")
        + queryValue(launcher::tenantId) + QStringLiteral("&userIds=") + queryValue(launcher::userId);
    qDebug() << "getUserPrivilegeUrl:" << call.url;
    const ServerReply reply = send(call);
    if (!reply.current)
        return;

    const QJsonArray items = reply.object.value(QLatin1String("itemList")).toArray();
    for (const QJsonValue &item : items) {
        const QString id = item.toObject().value(QLatin1String("privilegeid")).toString().trimmed();
        if (id == QLatin1String("PID_DOWNLOAD"))
            launcher::downloadPower = true;
        else if (id == QLatin1String("PID_RESOURCE_OPERATER"))
            launcher::resourcesBasicOperation = true;
        else if (id == QLatin1String("PID_RESOURCE_ADMIN"))
            launcher::resourceAdmin = true;
        else if (id == QLatin1String("PID_RESOURCE_OPERATERNOR"))
            launcher::resourcesOperater = true;
        else if (id == QLatin1String("PID_RESOURCE_OPERATERNORPLUS"))
            launcher::resourcesOperaternorPlus = true;
    }
}

QJsonObject ResModel::getPrivilege()
{
    return QJsonObject{ { QStringLiteral("downloadPower"), launcher::downloadPower },
                        { QStringLiteral("resourcesBasicOperation"), launcher::resourcesBasicOperation },
                        { QStringLiteral("resourceAdmin"), launcher::resourceAdmin },
                        { QStringLiteral("resourcesOperater"), launcher::resourcesOperater },
                        { QStringLiteral("resourcesOperaternorPlus"), launcher::resourcesOperaternorPlus } };
}

void ResModel::userCanOpearte()
{
    ServerCall call;
    call.method = ServerCall::Post;
    call.url = launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/resource/userCanOpearte");
    call.contentType = standardJson;
    call.body = QJsonObject{ { QStringLiteral("tenantId"), launcher::tenantId },
                             { QStringLiteral("userId"), launcher::userId },
                             { QStringLiteral("operation"), QStringLiteral("edit") },
                             { QStringLiteral("resourceIds"), QJsonArray{ launcher::resourceId } } };
    qDebug() << "userCanOpearte param:" << compactText(*call.body);
    const ServerReply reply = send(call);
    qDebug() << "userCanOpearte reply:" << QString::fromUtf8(reply.body);
    if (!reply.current)
        return;

    const QJsonArray results = reply.object.value(QLatin1String("results")).toArray();
    if (results.isEmpty())
        return;
    // Only a JSON true grants the right; 1, "true" or a missing member do not.
    callWindow("setUserCanEdit", { results.first().toObject().value(QLatin1String("canOperate")).toBool(false) });
}

void ResModel::loadLimitedWord()
{
    ServerCall call;
    call.url = launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/limitedWord?id=")
        + queryValue(QStringLiteral("版本说明"));
    const ServerReply reply = send(call);
    // The words belong to the program, not to a resource: a newer load does
    // not make them stale.
    if (windowClosed())
        return;

    const QJsonArray words = reply.object.value(QLatin1String("wordItemList")).toArray();
    for (const QJsonValue &word : words)
        versionInfoList.append(word.toObject().value(QLatin1String("id")).toString());
    // The window may show them; the player's own window does not.
    callWindow("setVersionInoList", { versionInfoList }, true);
}

void ResModel::loadResourceDetail()
{
    ServerCall call;
    call.method = ServerCall::Post;
    call.url = launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/resource/get");
    call.contentType = standardJson;
    call.body = QJsonObject{ { QStringLiteral("idList"), QJsonArray{ launcher::resourceId } },
                             { QStringLiteral("tenantId"), launcher::tenantId },
                             { QStringLiteral("userId"), launcher::userId },
                             { QStringLiteral("toDetail"), true },
                             { QStringLiteral("loadMetadata"), true },
                             { QStringLiteral("loadFiles"), true },
                             { QStringLiteral("loadFileStreamMediaInfo"), true },
                             { QStringLiteral("loadAllBasicInfo"), true } };
    qDebug() << "loadResourceDetail url:" << call.url << " param:" << compactText(*call.body);
    const ServerReply reply = send(call);
    if (!reply.current)
        return;

    const QJsonArray resources = reply.object.value(QLatin1String("resourcesList")).toArray();
    if (resources.isEmpty())
        return;
    QJsonObject resource = resources.first().toObject();

    type = wholeNumber(resource.value(QLatin1String("type"))).value_or(0);
    // A rate or scale that is missing, broken or not positive would make
    // every time code of the resource meaningless: the resource plays at the
    // default 25/1, and the window is told the same.
    const std::optional<int> rate = wholeNumber(resource.value(QLatin1String("standardRate")));
    const std::optional<int> scale = wholeNumber(resource.value(QLatin1String("standardScale")));
    standardRate = rate.value_or(0) > 0 ? *rate : launcher::defaultRate;
    standardScale = scale.value_or(0) > 0 ? *scale : launcher::defaultScale;
    resource.insert(QStringLiteral("standardRate"), standardRate);
    resource.insert(QStringLiteral("standardScale"), standardScale);

    const qint64 duration = truncated(resource.value(QLatin1String("duration")).toDouble(0));
    resource.insert(QStringLiteral("timeCode"), launcher::frames2TimeCodeString(duration, standardRate, standardScale));
    resource.insert(QStringLiteral("markPoint"), false);
    if (launcher::inpoint > 0) {
        resource.insert(QStringLiteral("inpoint"), QString::number(launcher::inpoint));
        resource.insert(QStringLiteral("markPoint"), true);
    }
    if (launcher::outpoint > 0) {
        resource.insert(QStringLiteral("outpoint"), QString::number(launcher::outpoint));
        resource.insert(QStringLiteral("markPoint"), true);
    }

    const QJsonArray files = resource.value(QLatin1String("files")).toArray();
    if (files.isEmpty())
        qWarning() << "loadResourceDetail files isEmpty";
    for (const QJsonValue &entry : files) {
        const QJsonObject file = entry.toObject();
        // The main file, or else the low-resolution stream; an earlier stream
        // wins over a later main file.
        if (wholeNumber(file.value(QLatin1String("isMain"))).value_or(0) == 0
            && wholeNumber(file.value(QLatin1String("fileType"))).value_or(0) != 2)
            continue;
        for (const QLatin1String member : { QLatin1String("width"), QLatin1String("height") }) {
            if (file.contains(member))
                resource.insert(member, file.value(member));
            else
                resource.remove(member);
        }
        break;
    }
    callWindow("setResoureInfo", { resource });
}

void ResModel::loadIntelCatalogdata()
{
    loadIntelCatalogdata(false);
}

void ResModel::loadIntelCatalogdata(bool logo)
{
    const QString plainLabel = QStringLiteral("普通话");
    callWindow("setVoiceInfo", { QJsonArray(), plainLabel });
    callWindow("setFaceInfo", { QJsonArray() });

    const std::optional<QString> resourceSegment = pathSegment(launcher::resourceId);
    const std::optional<QString> userSegment = pathSegment(launcher::userId);
    ServerCall call;
    call.url = launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/resource/intelcatalogdata/")
        + resourceSegment.value_or(QString()) + QLatin1Char('/') + userSegment.value_or(QString())
        + QStringLiteral("?loadType=faceInfo,voiceInfo,ocrInfo&inPoint=&outPoint=&startFrame=&endFrame=&pageIndex=1&pageSize=0");
    if (type == 0)
        call.url += logo ? QStringLiteral("&type=tv_logos,logos") : QStringLiteral("&type=subtitles,titles,introduce,banner");
    qDebug() << "loadIntelCatalogdata url:" << call.url;

    ServerReply reply;
    if (resourceSegment && userSegment) {
        call.readObject = false;
        reply = send(call);
    } else {
        qWarning() << "loadIntelCatalogdata not sent: the resource id" << launcher::resourceId << "or the user id"
                   << launcher::userId << "cannot stand in the address; the lists stay empty";
        reply.current = !windowClosed();
    }
    // A reply for a load that was overtaken (or a window that closed) is
    // dropped unread: its lists may be megabytes.
    if (!reply.current)
        return;
    // The three lists are read from the reply at the same time, each on a
    // thread of its own, as QJsonDocument reads them; a reply whose layout
    // that does not take (or that is no valid JSON object) is read whole, as
    // send() reads every other reply.
    QJsonArray voices;
    QJsonArray faces;
    QJsonArray texts;
    const QList<QLatin1String> listNames{ QLatin1String("voiceInfo"), QLatin1String("faceInfo"),
                                          QLatin1String("ocrInfo") };
    if (const std::optional<QList<QJsonArray>> lists = ReplyLists::read(reply.body, listNames)) {
        voices = lists->at(0);
        faces = lists->at(1);
        texts = lists->at(2);
    } else {
        reply.object = replyObject(reply.body, call.url);
        voices = reply.object.value(listNames.at(0)).toArray();
        faces = reply.object.value(listNames.at(1)).toArray();
        texts = reply.object.value(listNames.at(2)).toArray();
    }

    // The three lists are built straight into the window's script engine: a
    // long programme has tens of thousands of items, and the engine's own
    // conversion of JSON arrays takes several times as long as reading the
    // reply. The faces and on-screen texts are written on a second thread
    // (from copies of their own: reading shared JSON from two threads is
    // safe, one instance from two is not) while the speech segments are
    // written here. The speech items get their members in the order a JSON
    // object of them would have (sorted by name), as when they were JSON
    // objects.
    ScriptListWriter &more = moreScriptLists;
    bool moreWritten = false;
    std::unique_ptr<QThread> writingMore(QThread::create([&more, &moreWritten, faces, texts] {
        more.add(faces);
        more.add(texts);
        moreWritten = true;
    }));
    writingMore->start();
    ScriptListWriter &lists = scriptLists;
    const int contentName = lists.nameIndex(QStringLiteral("content"));
    const int endMatchIndexName = lists.nameIndex(QStringLiteral("endMatchIndex"));
    const int idName = lists.nameIndex(QStringLiteral("id"));
    const int inPointName = lists.nameIndex(QStringLiteral("inPoint"));
    const int matchCountName = lists.nameIndex(QStringLiteral("matchCount"));
    const int outPointName = lists.nameIndex(QStringLiteral("outPoint"));
    const int rawcontentName = lists.nameIndex(QStringLiteral("rawcontent"));
    const int startMatchIndexName = lists.nameIndex(QStringLiteral("startMatchIndex"));
    const int timeCodeRangeName = lists.nameIndex(QStringLiteral("timeCodeRange"));
    const int voiceShape = lists.shapeIndex({ contentName, endMatchIndexName, idName, inPointName, matchCountName,
                                              outPointName, rawcontentName, startMatchIndexName, timeCodeRangeName });
    lists.beginArray(voices.size());
    for (const QJsonValue &entry : voices) {
        const QJsonObject voice = entry.toObject();
        // Plus zero turns a negative zero into zero, as a JSON object
        // stores it.
        const double inPoint = voice.value(QLatin1String("inPoint")).toDouble(0) + 0.0;
        const double outPoint = voice.value(QLatin1String("outPoint")).toDouble(0) + 0.0;
        const int content = lists.textIndex(voice.value(QLatin1String("content")).toString());
        lists.beginObject(9, voiceShape);
        lists.name(contentName);
        lists.text(content);
        lists.name(endMatchIndexName);
        lists.add(0.0);
        lists.name(idName);
        lists.add(voice.value(QLatin1String("id")).toString());
        lists.name(inPointName);
        lists.add(inPoint);
        lists.name(matchCountName);
        lists.add(0.0);
        lists.name(outPointName);
        lists.add(outPoint);
        lists.name(rawcontentName);
        lists.text(content);
        lists.name(startMatchIndexName);
        lists.add(0.0);
        lists.name(timeCodeRangeName);
        lists.add(launcher::msToTimeCode(truncated(inPoint), standardRate, standardScale) + QLatin1Char('-')
                  + launcher::msToTimeCode(truncated(outPoint), standardRate, standardScale));
    }
    // The window logs each list as JSON text: written here with the lists,
    // as the engine's JSON.stringify would write it but in a fraction of the
    // time (and while the engine builds the lists), and handed along with
    // each list.
    QJSEngine *const engine = window ? qmlEngine(window.data()) : nullptr;
    // Each list's texts are written while the next one is built.
    QJSValue speech = lists.buildWithJsonTexts(engine);
    writingMore->wait();
    if (!moreWritten) {
        // The thread did not start (logged by Qt): written here instead.
        more.add(faces);
        more.add(texts);
    }
    writingMore.reset();
    QString label = plainLabel;
    if (!voices.isEmpty()) {
        const QString language = voices.first().toObject().value(QLatin1String("language")).toString();
        if (language == QLatin1String("en"))
            label = QStringLiteral("英语");
        else if (language == QLatin1String("cn-en"))
            label = QStringLiteral("中、英双语");
        else if (language == QLatin1String("hk"))
            label = QStringLiteral("粤语");
    }
    // The reply is not read any more. Its tens of thousands of JSON values
    // are freed on a second thread while the engine builds the lists:
    // freeing them here, after the window's functions, took about a tenth of
    // the load. (Should the thread not start, they are freed here when it is
    // dropped.)
    const std::unique_ptr<QThread> freeingReply(QThread::create(
        [body = std::move(reply.body), object = std::move(reply.object), voices = std::move(voices),
         faces = std::move(faces), texts = std::move(texts)]() mutable {
            voices = QJsonArray();
            faces = QJsonArray();
            texts = QJsonArray();
            object = QJsonObject();
            body = QByteArray();
        }));
    freeingReply->start();
    QJSValue others;
    if (engine)
        others = more.buildWithJsonTexts(engine);
    else
        more.clear(); // the speech segments' list said why
    lists.finishJsonTexts(speech);
    more.finishJsonTexts(others);
    const auto handed = [](const QJSValue &built, quint32 index) {
        // Empty lists, as for an unreadable reply, if the engine could not
        // build them (logged).
        return built.isArray() ? QVariant::fromValue(built.property(index)) : QVariant(QJsonArray());
    };

    callWindow("setVoiceInfo", { handed(speech, 0), label });
    callWindow("setFaceInfo", { handed(others, 0) });
    callWindow(logo ? "setOcrLogoInfo" : "setOcrInfo", { handed(others, 1) });
    freeingReply->wait();
}

QJsonArray ResModel::loadUserFolderList()
{
    ServerCall call;
    call.url = launcher::hostAddres
        + QStringLiteral("/resourcemanagerservice/api/user/folder?type=1&recursively=true&tenantId=")
        + queryValue(launcher::tenantId) + QStringLiteral("&userId=") + queryValue(launcher::userId);
    call.contentType = standardJson;
    qDebug() << "webnet loadUserFolderList url:" << call.url;
    const ServerReply reply = send(call);
    qDebug() << "loadUserFolderList replystr:" << QString::fromUtf8(reply.body);
    return reply.object.value(QLatin1String("userFolderList")).toArray();
}

QJsonArray ResModel::loadResTreeByParentId(int domainType, QString parentId)
{
    ServerCall call;
    call.method = ServerCall::Post;
    call.url = launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/resource/container/get");
    call.contentType = standardJson;
    call.body = QJsonObject{
        { QStringLiteral("metadataFilter"), QJsonArray{ QJsonObject{ { QStringLiteral("选题状态"), QStringLiteral("进行中") } } } },
        { QStringLiteral("operation"), QStringLiteral("new") },
        { QStringLiteral("parentId"), parentId },
        // Compared unsigned: a negative domain type counts as a large one and
        // asks for the whole tree.
        { QStringLiteral("recursively"), unsigned(domainType) > 1u },
        { QStringLiteral("tenantId"), launcher::tenantId },
        { QStringLiteral("userId"), launcher::userId } };
    qDebug() << "webnet loadResTreeByParentId url:" << call.url << compactText(*call.body);
    const ServerReply reply = send(call);
    qDebug() << "loadResTreeByParentId replystr:" << QString::fromUtf8(reply.body);
    const QJsonArray containers = reply.object.value(QLatin1String("containerList")).toArray();
    if (containers.isEmpty())
        return QJsonArray();
    return containers.first().toObject().value(QLatin1String("children")).toArray();
}

// --- metadata changes ---------------------------------------------------------

bool ResModel::sendMetadataChange(const char *label, ServerCall call)
{
    call.contentType = changeJson;
    qDebug().noquote() << QLatin1String(label) + QStringLiteral(" url:") << call.url;
    qDebug().noquote() << QLatin1String(label) + QStringLiteral(" param:") << compactText(*call.body);
    const ServerReply reply = send(call);
    const bool accepted = changeAccepted(reply.body, reply.delivered);
    if (!accepted)
        qWarning().noquote() << label << "not accepted by the server:" << replyForLog(reply.body);
    return accepted;
}

bool ResModel::updateFaceInfo(QJsonObject updateFaceJson)
{
    const QJsonObject entry = faceEntry(updateFaceJson);
    const auto text = [&updateFaceJson](const char *name) {
        const QJsonValue value = updateFaceJson.value(QLatin1String(name));
        return value.isString() ? value.toString() : QString();
    };
    ServerCall call;
    call.method = ServerCall::Put;
    call.url = launcher::hostAddres
        + QStringLiteral("/resourcemanagerservice/api/resource/intelcatalogdata/updateIntelMetadataBatch");
    call.body = QJsonObject{
        { QStringLiteral("datalist"),
          QJsonArray{ QJsonObject{ { QStringLiteral("datalist"), QJsonArray{ entry } },
                                   { QStringLiteral("type"), QStringLiteral("ResourceInfoFace") } } } },
        { QStringLiteral("tenantId"), launcher::tenantId },
        { QStringLiteral("resourceId"), text("resourceId") },
        { QStringLiteral("rootId"), text("rootId") },
        { QStringLiteral("operatorId"), launcher::userId },
        { QStringLiteral("userName"), launcher::userName } };
    return sendMetadataChange("updateFaceInfo", call);
}

bool ResModel::updateIntelMetadataBatch(QString resourceId, QJsonArray datalist)
{
    ServerCall call;
    call.method = ServerCall::Put;
    call.url = launcher::hostAddres
        + QStringLiteral("/resourcemanagerservice/api/resource/intelcatalogdata/updateIntelMetadataBatch");
    call.body = QJsonObject{ { QStringLiteral("datalist"), datalist },
                             { QStringLiteral("resourceId"), resourceId },
                             { QStringLiteral("operatorId"), launcher::userId } };
    return sendMetadataChange("updateIntelMetadataBatch", call);
}

bool ResModel::removeOcrDetailContent(QString resourceId, QJsonArray datalist)
{
    ServerCall call;
    call.method = ServerCall::Post;
    call.url = launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/resource/intelcatalogdata/remove");
    call.body = QJsonObject{
        { QStringLiteral("datalist"),
          QJsonArray{ QJsonObject{ { QStringLiteral("datalist"), datalist },
                                   { QStringLiteral("type"), QStringLiteral("ResourceInfoOcr") } } } },
        { QStringLiteral("resourceId"), resourceId },
        { QStringLiteral("operatorId"), launcher::userId } };
    return sendMetadataChange("removeOcrDetailContent", call);
}

bool ResModel::removeFaceCode(QString resourceId, QString rootId, QJsonArray datalist)
{
    ServerCall call;
    call.method = ServerCall::Post;
    call.url = launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/resource/intelcatalogdata/remove");
    call.body = QJsonObject{ { QStringLiteral("datalist"), datalist },
                             { QStringLiteral("tenantId"), launcher::tenantId },
                             { QStringLiteral("rootId"), rootId },
                             { QStringLiteral("resourceId"), resourceId },
                             { QStringLiteral("operatorId"), launcher::userId },
                             { QStringLiteral("userName"), launcher::userName } };
    return sendMetadataChange("removeFaceCode", call);
}

bool ResModel::updateMetaData(QString resId, QJsonObject metaData)
{
    if (resId.isEmpty()) {
        qWarning() << "resId isEmpty";
        return false;
    }
    ServerCall call;
    call.method = ServerCall::Post;
    call.url = QStringLiteral("%1/resourcemanagerservice/api/metadata/value").arg(launcher::hostAddres);
    call.contentType = standardJson;
    call.body = QJsonObject{ { QStringLiteral("resourceDynamicDataList"),
                               QJsonArray{ QJsonObject{ { QStringLiteral("addOrUpdate"), 1 },
                                                        { QStringLiteral("type"), 0 },
                                                        { QStringLiteral("resourceIdList"), QJsonArray{ resId } },
                                                        { QStringLiteral("dynamicData"), metaData } } } } };
    qDebug().noquote() << "updateMetaData req:" << compactText(*call.body);
    const ServerReply reply = send(call);
    qDebug().noquote() << "updateMetaData res:" << QString::fromUtf8(reply.body);
    const bool saved = descriptionSaved(reply.body, reply.delivered);
    if (!saved)
        qWarning().noquote() << "updateMetaData not accepted by the server:" << replyForLog(reply.body);
    return saved;
}
