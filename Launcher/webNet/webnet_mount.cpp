// Calls to the local rclone daemon's remote-control interface. They go to
// 127.0.0.1, not to the resource server, so they carry none of its common
// headers; they carry the daemon's remote-control authorisation instead.

#include "webnet.h"

#include "launcherglobal.h"
#include "rclonecontrol.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QUrl>

namespace {

constexpr int kConfigCreateWaitMs = 1000;
constexpr int kMountWaitMs = 1000;
constexpr int kListMountsWaitMs = 1000;

// The port is read from RcloneControl for each request, so a request follows whatever port is
// reported at the time it is built.
QNetworkRequest daemonRequest(const QString &path, bool jsonBody)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(RcloneControl::port());
    url.setPath(path);
    QNetworkRequest request(url);
    if (jsonBody)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // An empty value means no Authorization header at all, not a header with a blank value.
    const QByteArray auth = RcloneControl::authorizationHeader();
    if (!auth.isEmpty())
        request.setRawHeader("Authorization", auth);
    return request;
}

// The answer as the daemon's text: up to the first zero byte.
QByteArray answerText(const QByteArray &body)
{
    // indexOf gives -1 when there is no zero byte, and then the whole body is kept. "ok", a zero
    // byte and "xyz" come back as "ok".
    const int zero = body.indexOf('\0');
    return zero < 0 ? body : body.left(zero);
}

} // namespace

bool WebNet::rCloneConfigCreate(QJsonObject config)
{
    const QByteArray body = QJsonDocument(config).toJson(QJsonDocument::Indented);
    bool alive = false;
    const QByteArray answer =
        answerText(sendSync(Verb::Post, daemonRequest(QStringLiteral("/config/create"), true), body,
                            kConfigCreateWaitMs, &alive));
    // The flag starts as false, so the answer is judged only if sendSync has set it.
    if (!alive)
        return false;
    qDebug() << "mountConfigCreate() replystr:" << QString::fromUtf8(answer);
    return RcloneControl::isSuccessAnswer(answer);
}

// The mount point comes from the same global that rUnMount reads, so a change of
// launcher::mountPoint between the two calls would make the unmount name another path.
bool WebNet::rMount()
{
    QJsonObject mount;
    mount.insert(QStringLiteral("fs"), launcher::mountFs);
    mount.insert(QStringLiteral("mountPoint"), launcher::mountPoint);
    // ReadOnly makes rclone refuse writes through the mount; AllowNonEmpty below lets it mount
    // over a directory that already has content.
    mount.insert(QStringLiteral("vfsOpt"), QJsonObject{{QStringLiteral("ReadOnly"), true}});
    mount.insert(QStringLiteral("mountOpt"), QJsonObject{{QStringLiteral("AllowNonEmpty"), true}});
    qDebug() << "Mount() param:" << mount;
    const QByteArray body = QJsonDocument(mount).toJson(QJsonDocument::Indented);
    bool alive = false;
    const QByteArray answer = answerText(
        sendSync(Verb::Post, daemonRequest(QStringLiteral("/mount/mount"), true), body, kMountWaitMs, &alive));
    if (!alive)
        return false;
    qDebug() << "Mount() replystr:" << QString::fromUtf8(answer);
    return RcloneControl::isSuccessAnswer(answer);
}

// The wait is asked of RcloneControl instead of being a constant here as for the other three
// calls, so whoever changes it has to look there.
bool WebNet::rUnMount()
{
    QJsonObject unmount;
    unmount.insert(QStringLiteral("mountPoint"), launcher::mountPoint);
    const QByteArray body = QJsonDocument(unmount).toJson(QJsonDocument::Indented);
    bool alive = false;
    const QByteArray answer = answerText(sendSync(
        Verb::Post, daemonRequest(QStringLiteral("/mount/unmount"), true), body, RcloneControl::unmountWaitMs(), &alive));
    if (!alive)
        return false;
    qDebug() << "UnMount() replystr:" << QString::fromUtf8(answer);
    return RcloneControl::isSuccessAnswer(answer);
}

// Hands back the daemon's JSON unparsed. A request that did not come through and an empty answer
// both give an empty string, so a caller testing isEmpty() cannot tell them apart.
QString WebNet::listRcloneMounts()
{
    bool alive = false;
    // This call has no parameters, so it goes out with an empty body and without a JSON content
    // type.
    const QByteArray answer = answerText(sendSync(
        Verb::Post, daemonRequest(QStringLiteral("/mount/listmounts"), false), QByteArray(), kListMountsWaitMs,
        &alive));
    if (!alive)
        return QString();
    const QString text = QString::fromUtf8(answer);
    qDebug() << "listMounts() replystr:" << text;
    return text;
}
