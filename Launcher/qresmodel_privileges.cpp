// The user's privileges in the open domain, the download right, the server's
// environment switches with the storage mount, and the domains in which the
// user holds resource privileges.

#include "qresmodel.h"

#include "baseslotsclass.h"
#include "launcherglobal.h"
#include "webNet/webnet.h"

#include <QDebug>
#include <QMetaObject>
#include <QStringList>
#include <QVariant>

namespace {

// These numbers are compared with the domainType arguments, sent in privilege requests and read
// back from callInfo, so they are fixed values and not a free ordering.
enum {
    kPublicDomain = 0,
    kProjectDomain = 1,
    kPersonalDomain = 2,
    kWholeSpace = 3,
    kAssetPublicDomain = 4,
    kShareNode = 13,
};

// Ties together the code in the server's answer, the global flag it raises and the key under which
// the main window receives it.
struct PrivilegeFlag
{
    const char *code;
    bool *flag;
    const char *key;
};

// Clearing, raising and publishing the flags all walk this table, so a new row is enough for those
// three. canDownloadFile names its flags itself and has to be extended separately.
const PrivilegeFlag kFlags[] = {
    {"PID_DOWNLOAD", &launcher::downloadPower, "downloadPower"},
    {"PID_RESOURCE_OPERATER", &launcher::resourcesBasicOperation, "resourcesBasicOperation"},
    {"PID_RESOURCE_ADMIN", &launcher::resourceAdmin, "resourceAdmin"},
    {"PID_RESOURCE_OPERATERNOR", &launcher::resourcesOperater, "resourcesOperater"},
    {"PID_RESOURCE_OPERATERNORPLUS", &launcher::resourcesOperaternorPlus, "resourcesOperaternorPlus"},
    {"PID_APP_DRAG", &launcher::globalDragResPower, "globalDragResPower"},
    {"PID_RESOURCE_COPY", &launcher::resourceCopy, "resourceCopy"},
    {"PID_RESOURCE_MOVE", &launcher::resourceMove, "resourceMove"},
};

// The personal folders: every right but the drag right, which only the
// server grants.
QJsonObject allGrantedPrivileges()
{
    // Builds only the object for the window; the global flags stay as they are. canDownloadFile
    // therefore tests for the personal domain on its own.
    QJsonObject o;
    for (const PrivilegeFlag &f : kFlags) {
        if (f.flag != &launcher::globalDragResPower)
            o.insert(QLatin1String(f.key), true);
    }
    return o;
}

// Each key is written even when its flag is false, so a right that was lost reaches the window as
// an explicit false.
QJsonObject currentPrivileges()
{
    QJsonObject o;
    for (const PrivilegeFlag &f : kFlags)
        o.insert(QLatin1String(f.key), *f.flag);
    return o;
}

// Needed before a new request chain, because answers only raise flags and never lower one.
void clearPrivilegeFlags()
{
    for (const PrivilegeFlag &f : kFlags)
        *f.flag = false;
}

// Replaces a credential of params by the name of the environment variable
// that carries it to the daemon; the value goes to *store.
void moveCredential(QJsonObject &params, const char *member, QString *store, const char *variable)
{
    *store = params.value(QLatin1String(member)).toString();
    // The value must have been read before this line, which overwrites the same member. A "user"
    // of "bob" leaves "bob" in the store and "RCLONE_SMB_USER" in params. A missing member is
    // added too, with an empty store.
    params.insert(QLatin1String(member), QLatin1String(variable));
}

} // namespace

// Each call makes the numbers handed out earlier stale; getUserPrivilegeListSlot drops answers
// that carry one of them.
quint64 QresModel::startPrivilegeChain()
{
    return ++mPrivilegeChain;
}

// The call is queued: it returns at once and the window takes the list in its event loop, from a
// copy held in the QVariant. A false from invokeMethod means the call could not be set up, not
// that the window rejected the list.
void QresModel::pushUserPrivilegeList(const QJsonObject &privileges)
{
    QObject *root = mBaseSlotsClass ? mBaseSlotsClass->shellRoot() : nullptr;
    if (!root) {
        qDebug() << "pushUserPrivilegeList: no main window";
        return;
    }
    if (!QMetaObject::invokeMethod(root, "setUserPrivilegeList", Qt::QueuedConnection,
                                   Q_ARG(QVariant, QVariant::fromValue(privileges))))
        qWarning() << "pushUserPrivilegeList: the main window has no setUserPrivilegeList";
}

// Loads rights only when the domain, or inside the project domain the group, has changed, or when
// refresh asks for it. The request starts with the whole space; getUserPrivilegeListSlot carries
// on to the domain itself under the same chain number.
void QresModel::tryToGetUserPrivilege(int domainType, QString groupId, bool refresh)
{
    qDebug().noquote() << "===tryToGetUserPrivilege===domainType:" << domainType << " groupId:" << groupId
                       << " refresh:" << (refresh ? "true" : "false");
    // Here the flags and the window's list stay untouched. Only the remembered group is forgotten,
    // so the next project group counts as changed.
    if (domainType == kShareNode || groupId == QLatin1String("_GROUP_DOMAIN_")) {
        mLastGroupId.clear();
        return;
    }
    // Without this, going from project A to the public domain and back to A would find the same
    // group remembered, and the public domain's rights would stay in force.
    if (domainType == kPublicDomain || domainType == kPersonalDomain) {
        mLastGroupId.clear();
        qDebug() << "_GROUP_DOMAIN_ reset mLastGroupId to empty";
    }
    if (domainType == kPersonalDomain) {
        // The personal folders supersede whatever chain still runs.
        startPrivilegeChain();
        // The window gets these rights without waiting for the server. Unless refresh is set,
        // nothing is requested and the global flags keep their values.
        pushUserPrivilegeList(allGrantedPrivileges());
        mLastDomainType = kPersonalDomain;
        if (!refresh)
            return;
    } else if (!refresh) {
        bool changed = false;
        // Projects share one domain type, so moving from one to another shows only in the group;
        // the other domains are told apart by type.
        if (domainType == kProjectDomain) {
            changed = groupId != mLastGroupId;
            mLastGroupId = groupId;
        } else {
            changed = domainType != mLastDomainType;
        }
        mLastDomainType = domainType;
        if (!changed)
            return;
    }
    qDebug() << "tryToGetUserPrivilege needToLoadPrivilegeList";
    // From here until the answer arrives each flag is false, so canDownloadFile grants nothing
    // beyond the personal domain and administrators.
    clearPrivilegeFlags();
    const quint64 chain = startPrivilegeChain();
    if (launcher::webNet)
        launcher::webNet->getUserPrivilegeList(kWholeSpace, domainType, groupId, chain);
}

// Handles one step of a chain: raises the granted flags, publishes them, then asks for the next
// domain if callInfo names one. A callInfo of "1|G7" leads to a request for domain 1 with group
// "G7"; an empty one leaves requested at -1 and ends the chain.
void QresModel::getUserPrivilegeListSlot(QString callInfo, QJsonArray jsonArray, quint64 chain)
{
    qDebug().noquote() << "getUserPrivilegeListSlot callInfo:" << callInfo;
    if (chain != mPrivilegeChain) {
        // Asked for a domain the user has left: its rights are not those of
        // the domain shown now.
        qDebug() << "getUserPrivilegeListSlot: the answer of an overtaken request is dropped; chain" << chain
                 << "current" << mPrivilegeChain;
        return;
    }
    int requested = -1;
    QString group;
    if (!callInfo.isEmpty()) {
        const QStringList parts = callInfo.split(QLatin1Char('|'));
        requested = parts.value(0).toInt();
        group = parts.value(1);
    }
    // Flags are only raised, so the rights of all steps in a chain add up. Codes that are not in
    // the table are ignored.
    for (const QJsonValue &entry : jsonArray) {
        const QString code = entry.toObject().value(QLatin1String("privilegeid")).toString().trimmed();
        for (const PrivilegeFlag &f : kFlags) {
            if (code == QLatin1String(f.code))
                *f.flag = true;
        }
    }
    // Published after each step, so the window may first see the whole-space rights and later the
    // larger sum.
    pushUserPrivilegeList(currentPrivileges());

    // The asset library's public domain (4) continues as the plain public domain (0). Personal and
    // whole-space values fail the next test and end the chain.
    const int next = requested == kAssetPublicDomain ? kPublicDomain : requested;
    if (next == kPublicDomain || next == kProjectDomain) {
        qDebug() << "to get nextDomainType:" << next << " PrivilegeList";
        if (launcher::webNet)
            launcher::webNet->getUserPrivilegeList(next, next, group, chain);
    }
}

// Five flags each suffice on their own. The drag, copy and move rights do not include downloading.
bool QresModel::canDownloadFile(int currentDomainType)
{
    if (currentDomainType == kPersonalDomain)
        return true;
    if (isAdministrator(launcher::loginSnapshot().userId))
        return true;
    return launcher::downloadPower || launcher::resourcesBasicOperation || launcher::resourcesOperaternorPlus
           || launcher::resourcesOperater || launcher::resourceAdmin;
}

// Entries may come in any order. The two search settings are collected in locals starting at 0 and
// handed over together after the loop, so a missing entry is sent as 0.
void QresModel::loadEnviromentSlot(QJsonArray enviroment)
{
    // The answer holds storage credentials: only the keys are logged.
    launcher::knndebug = 0;
    int useVectorSearch = 0;
    int searchMode = 0;
    for (const QJsonValue &v : enviroment) {
        const QJsonObject element = v.toObject();
        const QString key = element.value(QLatin1String("key")).toString();
        // Empty for LauncherMountConfig, whose value is an object and not a string; that branch
        // reads the member again as an object.
        const QString value = element.value(QLatin1String("value")).toString();
        qDebug().noquote() << "loadEnviromentSlot key:" << key;
        if (key == QLatin1String("USE_VECTOR_SEARCH")) {
            if (value == QLatin1String("1"))
                useVectorSearch = 1;
        } else if (key == QLatin1String("FULLTEXT_SEARCH_MODE")) {
            // Only these exact texts count: "7" or " 1" leaves the mode as it was, 0 unless an
            // earlier entry set it.
            if (value == QLatin1String("0") || value == QLatin1String("1") || value == QLatin1String("2")
                || value == QLatin1String("3"))
                searchMode = value.toInt();
        } else if (key == QLatin1String("KNNDEBUG")) {
            if (value == QLatin1String("1"))
                launcher::knndebug = 1;
        } else if (key == QLatin1String("LauncherMountConfig")) {
            QJsonObject config = element.value(QLatin1String("value")).toObject();
            // A mount without a name cannot be addressed, so mounting is switched off. The loop
            // goes on with the other settings, and the unmount follows at the end.
            if (config.isEmpty() || !config.contains(QLatin1String("name"))) {
                launcher::canMountRclone = false;
                continue;
            }
            launcher::canMountRclone = true;
            launcher::mountName = config.value(QLatin1String("name")).toString();
            // rclone addresses a remote by its name and a colon: "nas" becomes "nas:".
            launcher::mountFs = launcher::mountName + QLatin1Char(':');
            launcher::mountType = config.value(QLatin1String("type")).toString();
            config.insert(QStringLiteral("env_auth"), true);
            // A copy: changes to params take effect only once it is inserted into config again.
            QJsonObject params = config.value(QLatin1String("parameters")).toObject();
            if (launcher::mountType == QLatin1String("s3")) {
                moveCredential(params, "access_key_id", &launcher::access_key_id, "RCLONE_S3_ACCESS_KEY_ID");
                moveCredential(params, "secret_access_key", &launcher::secret_access_key,
                               "RCLONE_S3_SECRET_ACCESS_KEY");
                config.insert(QStringLiteral("parameters"), params);
            } else if (launcher::mountType == QLatin1String("smb") || launcher::mountType == QLatin1String("cifs")) {
                moveCredential(params, "user", &launcher::smb_user, "RCLONE_SMB_USER");
                moveCredential(params, "host", &launcher::smb_host, "RCLONE_SMB_HOST");
                config.insert(QStringLiteral("parameters"), params);
            }
            // The credential globals are filled before this call, since a process gets its
            // environment when it starts. A failure is only logged, and creating the configuration
            // is still tried.
            if (!mBaseSlotsClass || !mBaseSlotsClass->openRcloneServer())
                qWarning() << "openRcloneServer fail for init";
            launcher::mountConfigJson = config;
            // Without a server client the expression stops at false, so initConfigSuccess never
            // keeps the result of an earlier round.
            launcher::initConfigSuccess =
                launcher::webNet && launcher::webNet->rCloneConfigCreate(BaseSlotsClass::daemonConfig(config));
            if (launcher::initConfigSuccess)
                qDebug() << "rCloneConfigCreate success for init";
            else
                qWarning() << "rCloneConfigCreate fail for init";
        }
    }
    if (mBaseSlotsClass) {
        QJsonObject env;
        env.insert(QStringLiteral("useVectorSearch"), useVectorSearch);
        env.insert(QStringLiteral("searchMode"), searchMode);
        mBaseSlotsClass->updateEnv(env);
    }
    if (!launcher::canMountRclone && launcher::webNet)
        launcher::webNet->rUnMount();
}

void QresModel::loadDomainByPidListSlot(QJsonArray domainList)
{
    QStringList ids;
    for (const QJsonValue &v : domainList) {
        // One domainId may itself be a comma-separated list. Entries "a,b" and "b,c" give "a,b,c":
        // duplicates are dropped and the order of first appearance is kept.
        const QStringList parts = v.toObject().value(QLatin1String("domainId")).toString().split(QLatin1Char(','));
        for (const QString &part : parts) {
            if (!ids.contains(part))
                ids.append(part);
        }
    }
    launcher::domainIds = ids.join(QLatin1Char(','));
    qDebug().noquote() << "---loadDomainByPidListSlot---domainIds:" << launcher::domainIds;
    // A whole-space listing that went out before the domains were known
    // asked for nothing (a tree click or a search of the tool bar alike):
    // the shown folder is listed again, once.
    if (!launcher::domainIds.isEmpty() && launcher::webNet
        && launcher::webNet->takeWholeSpaceListedBeforeDomains(false)) {
        // The client is asked for the early listing only after domainIds proved non-empty, so an
        // empty answer leaves its mark alone for a later one.
        if (mBaseSlotsClass)
            mBaseSlotsClass->refreshCurrentResourceList(false);
        else
            qWarning() << "loadDomainByPidListSlot: no session object to list the whole space again";
    }
}
