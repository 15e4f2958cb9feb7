// Storage mounts through the local rclone daemon, and the local directories
// of downloads and drag-out.

#include "baseslotsclass.h"
#include "detachedstart.h"

#include "launcherglobal.h"
#include "webNet/rclonecontrol.h"
#include "webNet/webnet.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

namespace {

// A freshly started daemon listens a moment later; the configuration can
// only be created once it answers.
constexpr int kDaemonAnswerWaitMs = 5000;
// Together with the 5000 ms limit this allows about 50 tries.
constexpr int kDaemonPollMs = 100;

// Stays 0 until this process has started a daemon; one found already running is not recorded.
qint64 lastDaemonPid = 0;

// True when the listing names mountFs among its mounts.
bool listingHasRemote(const QString &listing)
{
    // Text that is empty or not valid JSON ends up as an empty array, so it counts as having no
    // mount.
    const QJsonArray points =
        QJsonDocument::fromJson(listing.toUtf8()).object().value(QStringLiteral("mountPoints")).toArray();
    for (const QJsonValue &p : points) {
        if (p.toObject().value(QStringLiteral("Fs")).toString() == launcher::mountFs)
            return true;
    }
    return false;
}

QString listMounts()
{
    // Callers read an empty listing as a daemon that does not answer, which is also what they get
    // without a client.
    return launcher::webNet ? launcher::webNet->listRcloneMounts() : QString();
}

} // namespace

QJsonObject BaseSlotsClass::daemonConfig(QJsonObject config)
{
    // The rclone backend is called smb, so cifs is renamed. The parameter is a copy, and the
    // stored configuration keeps its type.
    if (config.value(QStringLiteral("type")).toString() == QLatin1String("cifs"))
        config.insert(QStringLiteral("type"), QStringLiteral("smb"));
    return config;
}

QString BaseSlotsClass::mountProgramName(const QString &cpuArch)
{
    // "x86_64" selects the Intel program; anything else, an empty value included, selects the ARM
    // one.
    return cpuArch.contains(QLatin1String("x86")) ? QStringLiteral("qx_mount_intel_mac")
                                                   : QStringLiteral("qx_mount_arm_mac");
}

QString BaseSlotsClass::rcloneCredentialsFile()
{
    // Beside the task database: a directory of this installation that the
    // client writes anyway.
    return QDir::cleanPath(launcher::rcloneExePath + QStringLiteral("/../db/rclone-rc.json"));
}

void BaseSlotsClass::ensureRcloneCredentials()
{
    // Credentials already set are kept, so callers may run this before each request. Without the
    // program path there is no place to derive the file from.
    if (!RcloneControl::user().isEmpty() || launcher::rcloneExePath.isEmpty())
        return;
    QString user, password;
    if (!RcloneControl::loadOrCreateCredentials(rcloneCredentialsFile(), &user, &password))
        qWarning() << "the mount daemon's credentials could not be kept; a later run cannot reach this daemon";
    // They are set even after the warning, so this run can go on with them.
    RcloneControl::setCredentials(user, password);
}

qint64 BaseSlotsClass::lastRcloneDaemonPid()
{
    return lastDaemonPid;
}

bool BaseSlotsClass::openRcloneServer()
{
    // Storage settings are checked before anything is started: a missing value or an unknown type
    // returns false with no process left behind.
    QProcessEnvironment storage;
    const QString type = launcher::mountType;
    if (type == QLatin1String("s3")) {
        if (launcher::access_key_id.isEmpty()) {
            qWarning() << "set access_key_id fail";
            return false;
        }
        if (launcher::secret_access_key.isEmpty()) {
            qWarning() << "set secret_access_key fail";
            return false;
        }
        // rclone takes backend options from variables of this naming scheme, so the keys stay off
        // the command line and out of the log line below.
        storage.insert(QStringLiteral("RCLONE_S3_ACCESS_KEY_ID"), launcher::access_key_id);
        storage.insert(QStringLiteral("RCLONE_S3_SECRET_ACCESS_KEY"), launcher::secret_access_key);
    } else if (type == QLatin1String("smb") || type == QLatin1String("cifs")) {
        if (launcher::smb_user.isEmpty()) {
            qWarning() << "set smb_user fail";
            return false;
        }
        if (launcher::smb_host.isEmpty()) {
            qWarning() << "set smb_host fail";
            return false;
        }
        storage.insert(QStringLiteral("RCLONE_SMB_USER"), launcher::smb_user);
        storage.insert(QStringLiteral("RCLONE_SMB_HOST"), launcher::smb_host);
    } else {
        return false;
    }

    ensureRcloneCredentials();
    // The credentials live only in the daemon's environment: the client's own
    // environment, and with it every other child, stays clean.
    QProcessEnvironment env = RcloneControl::daemonEnvironment(QProcessEnvironment::systemEnvironment(),
                                                               RcloneControl::user(), RcloneControl::password());
    // Inserted last, so these values replace variables of the same name inherited from the system.
    env.insert(storage);

    const QString program = launcher::rcloneExePath + QLatin1Char('/') + mountProgramName(launcher::cpuArch);
    // The daemon listens on the loopback address only, so other machines cannot reach it.
    const QStringList arguments{QStringLiteral("rcd"), QStringLiteral("--rc-addr"),
                                QStringLiteral("127.0.0.1:%1").arg(RcloneControl::port())};
    qDebug().noquote() << "open mount server command:" << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));

    qint64 pid = 0;
    if (!launcher::startDetachedProcess(program, arguments, env, &pid)) {
        qWarning().noquote() << "the mount daemon could not be started:" << program;
        return false;
    }
    lastDaemonPid = pid;

    // Bounded wait until the daemon answers.
    QDeadlineTimer deadline(kDaemonAnswerWaitMs);
    // The first query goes out at once. The local event loop keeps the window responsive between
    // tries, which also means that other slots can run during this wait.
    while (!deadline.hasExpired()) {
        if (!listMounts().isEmpty())
            return true;
        QEventLoop pause;
        QTimer::singleShot(kDaemonPollMs, &pause, &QEventLoop::quit);
        pause.exec();
    }
    qWarning() << "the mount daemon did not answer within" << kDaemonAnswerWaitMs << "ms";
    // True means that the process was started, not that it answers; the caller's next request
    // shows that.
    return true;
}

bool BaseSlotsClass::mountRclone()
{
    ensureRcloneCredentials();
    QString listing = listMounts();
    if (listing.isEmpty()) {
        // If the start fails, the listing is asked once more, since a daemon may be answering by
        // now. After a successful start the listing stays empty and the code goes on to rMount.
        if (!openRcloneServer()) {
            listing = listMounts();
            if (listing.isEmpty()) {
                launcher::rCloneMount = false;
                return false;
            }
        }
    }
    // The mount below needs the remote's configuration, so this step comes first and a failure
    // ends the attempt.
    if (!launcher::initConfigSuccess) {
        if (!launcher::webNet || !launcher::webNet->rCloneConfigCreate(daemonConfig(launcher::mountConfigJson))) {
            launcher::rCloneMount = false;
            return false;
        }
    }
    // A remote that is already mounted is taken over, not mounted a second time.
    if (listingHasRemote(listing)) {
        launcher::rCloneMount = true;
        return true;
    }
    launcher::rCloneMount = launcher::webNet && launcher::webNet->rMount();
    return launcher::rCloneMount;
}

bool BaseSlotsClass::unMountRclone()
{
    ensureRcloneCredentials();
    const bool ok = launcher::webNet && launcher::webNet->rUnMount();
    // Cleared even if the request failed; only the return value tells the difference.
    launcher::rCloneMount = false;
    qDebug().noquote() << "unMount ret:" << (ok ? "true" : "false");
    return ok;
}

bool BaseSlotsClass::rcloneMounted()
{
    ensureRcloneCredentials();
    const QString listing = listMounts();
    if (listing.isEmpty()) {
        launcher::rCloneMount = false;
        return false;
    }
    if (listingHasRemote(listing)) {
        launcher::rCloneMount = true;
        return true;
    }
    return false;
}

bool BaseSlotsClass::canMountRclone()
{
    return launcher::canMountRclone;
}

QString BaseSlotsClass::settingPath(const char *key, const QString &fallback)
{
    // The setting is read afresh on each call. Invalid JSON, a missing key, a value that is not a
    // string and an empty one all lead to the fallback.
    const QJsonDocument doc = QJsonDocument::fromJson(getMySetting().toUtf8());
    QString path;
    if (doc.isObject())
        path = doc.object().value(QLatin1String(key)).toString();
    if (path.isEmpty())
        path = fallback;
    return QDir::toNativeSeparators(path);
}

QString BaseSlotsClass::getDownloadPath()
{
    // Only the path is built; the folder is not created here.
    return settingPath("downloadPath",
                       QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/DownloadPath"));
}

QString BaseSlotsClass::getDragPath()
{
    return settingPath("dragPath", QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

bool BaseSlotsClass::isDirectoryWritable(QString path)
{
    const QFileInfo info(path);
    // A cheap first check. The permission flags alone do not prove that a file can be created, so
    // a real one is tried below.
    if (path.isEmpty() || !info.isDir() || !info.isWritable())
        return false;
    // A probe of its own name: a user's file is never truncated or removed.
    QTemporaryFile probe(QDir(path).filePath(QStringLiteral(".permission_test_XXXXXX.tmp")));
    // The probe is deleted when it goes out of scope, so nothing stays in the folder.
    return probe.open();
}

bool BaseSlotsClass::checkDragPath(QString dragPath)
{
    // Tests existence only: a plain file passes too, and write access is left to
    // isDirectoryWritable.
    return !dragPath.isEmpty() && QFileInfo::exists(dragPath);
}
