/*
 * Keeps the settings for talking to an rclone daemon's remote control and judges its answers. The
 * port, unmount wait and credentials are unlocked file-level variables. loadOrCreateCredentials
 * only hands the pair to its caller; authorizationHeader stays empty until setCredentials has
 * stored a user.
 */
#include "rclonecontrol.h"

#include <QFile>
#include <QFileDevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {

// For both overrides, 0 selects the built-in default.
quint16 testPort = 0;
int testUnmountWait = 0;
QString rcUser;
QString rcPassword;

// Each byte becomes two hex digits, so randomToken(4) yields 8 characters.
QString randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator *gen = QRandomGenerator::system();
    for (int i = 0; i < bytes; ++i)
        raw[i] = static_cast<char>(gen->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

} // namespace

namespace RcloneControl {

quint16 port()
{
    return testPort != 0 ? testPort : kDefaultPort;
}

void setPortForTests(quint16 p)
{
    testPort = p;
}

int unmountWaitMs()
{
    return testUnmountWait > 0 ? testUnmountWait : kUnmountWaitMs;
}

void setUnmountWaitForTests(int ms)
{
    testUnmountWait = ms;
}

void setCredentials(const QString &u, const QString &p)
{
    rcUser = u;
    rcPassword = p;
}

QString user()
{
    return rcUser;
}

QString password()
{
    return rcPassword;
}

QByteArray authorizationHeader()
{
    if (rcUser.isEmpty())
        return QByteArray();
    // The user name must not contain a colon, since Basic authentication splits at the first one.
    // User a with password b encodes "a:b" as YTpi.
    return "Basic " + (rcUser + QLatin1Char(':') + rcPassword).toUtf8().toBase64();
}

// A stored pair is used only if both strings are non-empty; a missing, unreadable or incomplete
// file leads to a new pair. On false the new pair is still in the output parameters but was not
// saved.
bool loadOrCreateCredentials(const QString &filePath, QString *user, QString *password)
{
    QFile in(filePath);
    if (in.open(QIODevice::ReadOnly)) {
        const QJsonObject obj = QJsonDocument::fromJson(in.readAll()).object();
        const QString u = obj.value(QStringLiteral("user")).toString();
        const QString p = obj.value(QStringLiteral("pass")).toString();
        if (!u.isEmpty() && !p.isEmpty()) {
            *user = u;
            *password = p;
            // Keep it private even when someone loosened the mode.
            in.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            return true;
        }
    }
    *user = QStringLiteral("launcher-") + randomToken(4);
    *password = randomToken(24);

    // Writes to a temporary file that replaces the old one only on commit, so a failure leaves the
    // old file intact.
    QSaveFile out(filePath);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Restrict before any secret is written.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QJsonObject obj;
    obj.insert(QStringLiteral("user"), *user);
    obj.insert(QStringLiteral("pass"), *password);
    out.write(QJsonDocument(obj).toJson(QJsonDocument::Compact));
    // Also returns false if the write above failed, which is why its result is not checked there.
    return out.commit();
}

QProcessEnvironment daemonEnvironment(const QProcessEnvironment &base, const QString &u, const QString &p)
{
    QProcessEnvironment env = base;
    env.remove(QStringLiteral("AWS_CA_BUNDLE"));
    // rclone reads these variables as its --rc-user and --rc-pass options; insert overrides
    // inherited values.
    env.insert(QStringLiteral("RCLONE_RC_USER"), u);
    env.insert(QStringLiteral("RCLONE_RC_PASS"), p);
    return env;
}

bool isSuccessAnswer(const QByteArray &answer)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    // The presence of the member decides, whatever its value: {} is a success, {"error":""} is
    // not.
    return !doc.object().contains(QStringLiteral("error"));
}

} // namespace RcloneControl
