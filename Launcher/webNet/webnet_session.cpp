// Session and configuration requests, privilege, organisation and
// access-control requests, and the organisation single-sign-on requests of
// WebNet, with their reply handlers.

#include "webnet.h"

#include "webnetcompletion_p.h"
#include "webnethelpers_p.h"

#include "launcherglobal.h"
#include "repeatedwarning.h"

#include <QDateTime>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

using webnetcompletion::complete;
namespace wc = webnetcompletion;
using namespace webnethelpers;

// appkey, timestamp and signature, in this order, after the common headers.
void setSignedHeaders(QNetworkRequest &request)
{
    // The timestamp is taken once and used for both the header and the signature. Reading the
    // clock a second time could sign a different millisecond than the one sent, and the two would
    // no longer match.
    const QString timestamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    // appKey and appSecret are overwritten when the APP_LOAD reply carries a decodable OAUTH
    // entry, so a signed request uses whatever pair is stored at the moment it is built.
    request.setRawHeader("appkey", launcher::appKey.toUtf8());
    request.setRawHeader("timestamp", timestamp.toUtf8());
    request.setRawHeader("signature",
                         launcher::getSignature(launcher::appKey, launcher::appSecret, timestamp).toUtf8());
}

// Builds the query part shared by the group, user and role lists. The page values are passed on as
// given, without a range check. The text carries no leading "?", and getGroupList appends more
// pairs to it with "&".
QString pagedQuery(const QString &name, int currentPage, int pageSize)
{
    return encodeQuery({{QStringLiteral("tenantId"), tenantId()},
                        {QStringLiteral("name"), name},
                        {QStringLiteral("currentPage"), QString::number(currentPage)},
                        {QStringLiteral("pageSize"), QString::number(pageSize)}});
}

QString currentUserUrl()
{
    return launcher::loginServerUrl + QStringLiteral("/wcm/mlfcenter.do?methodname=getCurrUserInfo&serviceid=mlf_extuser");
}

} // namespace

// --- session and configuration ------------------------------------------------

void WebNet::loadSystemType()
{
    // The answer is plain text rather than JSON. The LOAD_SYSTEM_TYPE branch of handleSessionReply
    // turns it into launcher::systemtype.
    const QString url = launcher::hostAddres + QStringLiteral("/resourceconfigservice/api/system/1");
    qDebug() << "loadSystemType url:" << url;
    sendBlocking(Verb::Get, LOAD_SYSTEM_TYPE, url, QString(), &complete<wc::loadSystemType>, 10000);
}

// Asks for the IMAGESEARCH setting, from which the LOAD_DEFAULT_ENVIRONMENT branch of
// handleSessionReply decides launcher::useKnn. The tenant is the fixed DefaultTenant, so the
// answer does not depend on tenantId().
void WebNet::loadDefaultEnvironment()
{
    QJsonObject body;
    body.insert(QStringLiteral("tenantId"), QStringLiteral("DefaultTenant"));
    body.insert(QStringLiteral("idList"), QJsonArray{QStringLiteral("IMAGESEARCH")});
    sendBlocking(Verb::Post, LOAD_DEFAULT_ENVIRONMENT,
                 launcher::hostAddres + QStringLiteral("/resourceconfigservice/api/environment/value"), indented(body),
                 &complete<wc::loadDefaultEnvironment>, 30000);
}

// Posts to the same address as loadDefaultEnvironment, but for the current tenant and under
// another action. That action matters: handleSessionReply uses it to pass these items on through
// loadEnviromentSig instead of evaluating them itself.
void WebNet::loadEnvironment()
{
    QJsonObject body;
    body.insert(QStringLiteral("tenantId"), tenantId());
    body.insert(QStringLiteral("idList"),
                QJsonArray{QStringLiteral("LauncherMountConfig"), QStringLiteral("USE_VECTOR_SEARCH"),
                           QStringLiteral("FULLTEXT_SEARCH_MODE"), QStringLiteral("KNNDEBUG")});
    NetworkHelper::postJson(LOAD_ENVIRONMENT,
                            launcher::hostAddres + QStringLiteral("/resourceconfigservice/api/environment/value"),
                            indented(body), &complete<wc::loadEnvironment>, nullptr, this, 30000);
}

bool WebNet::ReadApplicaton()
{
    // The server expects exactly this compact text.
    const QString body = QStringLiteral("{\"applicationParas\":{\"id\":\"\",\"status\":1}}");
    sendBlocking(Verb::Post, APP_LOAD, launcher::hostAddres + QStringLiteral("/mox/api/app/load"), body,
                 &complete<wc::readApplicaton>, 30000);
    // The result is fixed and says nothing about the answer. A readable reply shows itself through
    // loadApplicationInfoFinished, which handleSessionReply emits after storing the values.
    return true;
}

// Fetches the token that the GET_UPLOAD_TOKEN branch stores in launcher::mUploadToken. The return
// value is fixed at true, so a caller that needs to know whether a token arrived has to look at
// the stored one.
bool WebNet::GetUploadToken()
{
    const QString url =
        launcher::hostAddres + QStringLiteral("/resourceconfigservice/api/resource/file/getSuperUploadToken");
    qDebug() << "getSuperUploadTokenUrl:" << url;
    sendBlocking(Verb::Get, GET_UPLOAD_TOKEN, url, QString(), &complete<wc::getUploadToken>, 10000);
    return true;
}

void WebNet::getUserSecurity()
{
    QJsonObject body;
    body.insert(QStringLiteral("tenantId"), tenantId());
    // The list holds just the current user, which is why the GET_USER_SECURITY branch looks at the
    // first element of itemList alone.
    body.insert(QStringLiteral("contentList"), QJsonArray{userId()});
    const QString text = indented(body);
    qDebug().noquote() << "getUserSecurity param:" << text;
    NetworkHelper::postJson(GET_USER_SECURITY,
                            launcher::hostAddres + QStringLiteral("/authorizeservice/api/security/getUserSecurity"),
                            text, &complete<wc::getUserSecurity>, nullptr, this, 30000);
}

void WebNet::GetResourceClassify()
{
    const QString url = launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/resource/class?")
                        + encodeQuery({{QStringLiteral("tenantId"), tenantId()}});
    qDebug() << "GetResourceClassify:" << url;
    NetworkHelper::get(GET_RESOURCE_CLASSIFY, url, &complete<wc::getResourceClassify>, nullptr, this, 10000);
}

void WebNet::GetOperationGroup()
{
    const QString url = launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/operationGroupManager");
    qDebug() << "operationGroupManager:" << url;
    NetworkHelper::get(GET_OPERATION_GROUP, url, &complete<wc::getOperationGroup>, nullptr, this, 10000);
}

void WebNet::loadScpInList(bool isAssetLib)
{
    // The fixed part already ends in "&", so the encoded pairs can follow directly. The optional
    // applicationSystem pair below comes last and therefore brings its own "&".
    QString url = launcher::hostAddres + QStringLiteral("/resourcemanagerservice/resource/config/in?type=6&sourceSystem=Launcher&")
                  + encodeQuery({{QStringLiteral("tenantId"), tenantId()}});
    if (isAssetLib)
        url += QStringLiteral("&applicationSystem=1");
    qDebug() << "webnet loadScpInList url:" << url;
    NetworkHelper::get(LOAD_SCP_IN_LIST, url, &complete<wc::loadScpInList>, nullptr, this, 60000);
}

void WebNet::loadLimitedWordById(QString id)
{
    const QString url = launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/limitedWord?")
                        + encodeQuery({{QStringLiteral("id"), id}});
    qDebug() << "webnet loadLimitedWordById url:" << url;
    NetworkHelper::get(LOAD_LIMITED_WORD, url, &complete<wc::loadLimitedWordById>, nullptr, this, 60000);
}

// Waits for the reply and flattens its nested tagCategory list into entries with category, name,
// key and an empty tags array. If the reply cannot be parsed or yields no entry, four built-in
// categories are returned, so the caller never receives an empty array.
QJsonArray WebNet::loadClassTagCategory(QString ccid)
{
    const QString url = launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/resource/classTagCategory?")
                        + encodeQuery({{QStringLiteral("ccid"), ccid}, {QStringLiteral("tenantId"), tenantId()}});
    qDebug() << "webnet classTagCategory url:" << url;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("ZUBINGORE", "ZUB");
    request.setRawHeader("SOURCE", launcher::source.toUtf8());
    bool alive = true;
    const QString reply = utf8UpToNul(sendSync(Verb::Get, request, QByteArray(), 30000, &alive));
    qDebug().noquote() << "loadClassTagCategory replystr:" << NetworkHelper::maskSecrets(reply);

    // The first key of an object in sorted order (QJsonObject keeps them sorted).
    auto firstKey = [](const QJsonObject &o) { return o.isEmpty() ? QString() : o.begin().key(); };
    // Every entry gets the same four fields, including the built-in ones, so a consumer can read
    // them without telling the two sources apart.
    auto entry = [](const QString &category, const QString &name, const QString &key) {
        QJsonObject e;
        e.insert(QStringLiteral("category"), category);
        e.insert(QStringLiteral("name"), name);
        e.insert(QStringLiteral("key"), key);
        e.insert(QStringLiteral("tags"), QJsonArray());
        return e;
    };

    QJsonArray result;
    bool ok = false;
    const QJsonObject o = parseObject(reply, &ok);
    if (ok) {
        // A missing or wrongly typed tagCategory becomes an empty array here. The loop then does
        // nothing and the built-in categories below take over.
        for (const QJsonValue &v : o.value(QLatin1String("tagCategory")).toArray()) {
            const QJsonObject categoryObj = v.toObject();
            // Each level is expected to be an object with a single key that carries the data. If
            // there are more, only the first in sorted order counts: {"b":{},"a":{}} is read as
            // "a".
            const QString categoryKey = firstKey(categoryObj);
            if (categoryObj.isEmpty())
                continue;
            const QJsonObject named = categoryObj.value(categoryKey).toObject();
            if (named.isEmpty())
                continue;
            const QString categoryName = firstKey(named);
            const QJsonArray tags = named.value(categoryName).toArray();
            // A category without tags is still offered, standing for itself:
            // {"tagTime":{"Time":[]}} gives one entry with category "tagTime", name "Time" and key
            // "tagTime".
            if (tags.isEmpty()) {
                result.append(entry(categoryKey, categoryName, categoryKey));
                continue;
            }
            // With tags, each one becomes its own entry and the category's display name is
            // dropped: {"tagPerson":{"People":[{"p1":"Singer"},{"p2":"Actor"}]}} gives the name
            // "Singer" with key "p1" and the name "Actor" with key "p2", both in category
            // "tagPerson".
            for (const QJsonValue &t : tags) {
                const QJsonObject tag = t.toObject();
                const QString tagKey = firstKey(tag);
                if (tag.isEmpty())
                    continue;
                result.append(entry(categoryKey, tag.value(tagKey).toString(), tagKey));
            }
        }
    }
    // Reached with an empty result after a parse failure, an empty list, or a list in which every
    // element was skipped.
    if (result.isEmpty()) {
        result.append(entry(QStringLiteral("tagPerson"), QStringLiteral("人物"), QStringLiteral("tagPerson")));
        result.append(entry(QStringLiteral("tagTime"), QStringLiteral("时间"), QStringLiteral("tagTime")));
        result.append(entry(QStringLiteral("tagLocation"), QStringLiteral("地点"), QStringLiteral("tagLocation")));
        result.append(entry(QStringLiteral("tagOther"), QStringLiteral("内容"), QStringLiteral("tagOther")));
    }
    return result;
}

void WebNet::sendHeart()
{
    // A reply still pending from the previous tick is given up, so that each
    // answer is handled as its own and a dead server does not pile up
    // connections.
    if (heartReply) {
        // The order matters because abort() emits finished() before it returns. Clearing
        // heartReply and disconnecting first keeps sendHeartHttpFinished from running for the
        // stale reply. With the handler cut off, the reply has to be released here.
        QNetworkReply *stale = heartReply;
        heartReply = nullptr;
        disconnect(stale, nullptr, this, nullptr);
        stale->abort();
        stale->deleteLater();
        qDebug() << "sendHeart: the previous heartbeat is still pending and is aborted";
    }
    const QString url = launcher::hostAddres + QStringLiteral("/api/survivalNotice");
    qDebug() << "webnet sendHeart url:" << url;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("ZUBINGORE", "ZUB");
    request.setRawHeader("SOURCE", launcher::source.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/html;charset=UTF-8"));
    heartReply = manager.get(request);
    connect(heartReply, &QNetworkReply::finished, this, &WebNet::sendHeartHttpFinished);
}

// Undoes a character substitution, decodes the text as Base64 and splits it at "|". With the table
// "-+_/.=", the text "YXxiYw.." becomes "YXxiYw==", which decodes to "a|bc" and gives the key "a"
// and the secret "bc".
bool WebNet::decodeAppZub(const QString &appZub, const QString &table, QString *key, QString *secret)
{
    QString text = appZub;
    // The table is read as three pairs of from and to characters; with any other length the text
    // is decoded unchanged. The pairs are applied one after another, so a later pair also affects
    // characters that an earlier one produced.
    if (table.size() == 6) {
        for (int i = 0; i < 6; i += 2)
            text.replace(table.at(i), table.at(i + 1));
    }
    const QByteArray decoded = QByteArray::fromBase64(text.toUtf8());
    const QStringList parts = utf8UpToNul(decoded).split(QLatin1Char('|'));
    // Exactly one "|" is required, though either side of it may be empty. The outputs are written
    // only after this check, so a failed decode leaves the caller's earlier values in place.
    if (parts.size() != 2)
        return false;
    if (key)
        *key = parts.at(0);
    if (secret)
        *secret = parts.at(1);
    return true;
}

// --- privileges, organisation and access control -------------------------------

void WebNet::loadDomainByPid()
{
    QJsonObject body;
    body.insert(QStringLiteral("tenantId"), tenantId());
    body.insert(QStringLiteral("userid"), userId());
    // The privilege ids travel as one comma-separated string, not as a JSON array. Additions have
    // to keep that form, without spaces around the commas.
    body.insert(QStringLiteral("pid"), QStringLiteral("PID_RESOURCE_VIEW,PID_RESOURCE_ADMIN,PID_RESOURCE_OPERATER,"
                                                      "PID_RESOURCE_OPERATERNORPLUS,PID_RESOURCE_OPERATERNOR"));
    NetworkHelper::postJson(LOAD_DOMAIN_BY_PID, launcher::hostAddres + QStringLiteral("/authorizeservice/api/loadDomainByPid"),
                            indented(body), &complete<wc::loadDomainByPid>, nullptr, this, 30000);
}

// The reply does not have to identify the call: callInfo and chain travel with the request as its
// user data and come back through getUserPrivilegeListSig. A caller can thus match answers to
// requests when several are under way.
void WebNet::getUserPrivilegeList(int domainType, int callDomainType, QString groupId, quint64 chain)
{
    QList<QPair<QString, QString>> query{{QStringLiteral("domainType"), QString::number(domainType)},
                                         {QStringLiteral("notNeedGroupPrivilege"), QStringLiteral("true")},
                                         {QStringLiteral("tenantId"), tenantId()},
                                         {QStringLiteral("userIds"), userId()}};
    // The server sees groupId only for domainType 1. For domainType 3 it goes into callInfo
    // instead: callDomainType 1 and groupId "g7" give "1|g7". For other types callInfo stays
    // empty.
    if (domainType == 1 && !groupId.isEmpty())
        query.append({QStringLiteral("groupId"), groupId});
    const QString url =
        launcher::hostAddres + QStringLiteral("/authorizeservice/api/userPrivilegeList?") + encodeQuery(query);
    qDebug() << "getUserPrivilegeUrl:" << url;
    QJsonObject context;
    context.insert(QStringLiteral("callInfo"),
                   domainType == 3 ? QStringLiteral("%1|%2").arg(callDomainType).arg(groupId) : QString());
    // The number is stored as text because a JSON number in Qt may be held as a double, which is
    // exact only up to 2^53; 9007199254740993 could come back as 9007199254740992. The reply
    // handler converts it back with toULongLong.
    context.insert(QStringLiteral("chain"), QString::number(chain));
    NetworkHelper::get(GET_USER_PRIVILEGE_LIST, url, &complete<wc::getUserPrivilegeList>, new QVariant(context), this,
                       30000);
}

// Counterpart of getOrganizationTree that does not hand back the reply itself. The tree arrives
// through organizationTreeSig, reduced to the "item" object, whereas getOrganizationTree returns
// the whole reply text.
void WebNet::tryGetOrganizationTree()
{
    // The tenant id is part of the path here, not of the query, so it goes through
    // encodePathSegment. A raw "/" or "?" in it would change which address is requested.
    const QString url = launcher::hostAddres + QStringLiteral("/authorizeservice/api/organizationTree/")
                        + encodePathSegment(tenantId());
    qDebug() << "tryGetOrganizationTree Url:" << url;
    NetworkHelper::get(GET_ORGANIZATION_TREE, url, &complete<wc::tryGetOrganizationTree>, nullptr, this, 30000);
}

// Returns the reply text as received, leaving parsing and error detection to the caller. The
// status filter and the ordering by name are fixed for every page, so successive pages follow the
// same order.
QString WebNet::getGroupList(QString name, int currentPage, int pageSize)
{
    const QString url = launcher::hostAddres + QStringLiteral("/groupservice/api/groupList?")
                        + pagedQuery(name, currentPage, pageSize) + QStringLiteral("&status=0&orderBy=name:asc");
    qDebug() << "webnet api/groupList url:" << url;
    const QString reply = utf8UpToNul(sendSync(Verb::Get, plainRequest(url), QByteArray(), 60000));
    qDebug().noquote() << "api/groupList replystr:" << NetworkHelper::maskSecrets(reply);
    return reply;
}

QString WebNet::getUserList(QString name, int currentPage, int pageSize)
{
    const QString url = launcher::hostAddres + QStringLiteral("/authorizeservice/api/userList?")
                        + pagedQuery(name, currentPage, pageSize);
    qDebug() << "webnet api/userList url:" << url;
    QNetworkRequest request = plainRequest(url);
    // The signature belongs to one timestamp, so the headers are made anew for each request and
    // not kept between calls. The role list and getOrganizationTree do the same, while the group
    // list is sent without them.
    setSignedHeaders(request);
    const QString reply = utf8UpToNul(sendSync(Verb::Get, request, QByteArray(), 60000));
    qDebug().noquote() << "api/userList replystr:" << NetworkHelper::maskSecrets(reply);
    return reply;
}

QString WebNet::getRoleList(QString name, int currentPage, int pageSize)
{
    const QString url =
        launcher::hostAddres + QStringLiteral("/authorizeservice/api/role?") + pagedQuery(name, currentPage, pageSize);
    qDebug() << "webnet api/role url:" << url;
    QNetworkRequest request = plainRequest(url);
    setSignedHeaders(request);
    const QString reply = utf8UpToNul(sendSync(Verb::Get, request, QByteArray(), 60000));
    qDebug().noquote() << "api/role replystr:" << NetworkHelper::maskSecrets(reply);
    return reply;
}

QString WebNet::getOrganizationTree()
{
    const QString url = launcher::hostAddres + QStringLiteral("/authorizeservice/api/organizationTree/")
                        + encodePathSegment(tenantId());
    qDebug() << "webnet api/organizationTree url:" << url;
    QNetworkRequest request = plainRequest(url);
    setSignedHeaders(request);
    const QString reply = utf8UpToNul(sendSync(Verb::Get, request, QByteArray(), 60000));
    qDebug().noquote() << "api/organizationTree replystr:" << NetworkHelper::maskSecrets(reply);
    return reply;
}

// The body is sent exactly as passed, so the caller must supply complete JSON text. The reply is
// returned unparsed, and whether the update succeeded has to be read from it.
QString WebNet::updateAclContent(QString body)
{
    const QString url = launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/resource/updateAclContent");
    qDebug() << "webnet updateAclContent url:" << url;
    QNetworkRequest request = plainRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    const QString reply = utf8UpToNul(sendSync(Verb::Post, request, body.toUtf8(), 60000));
    qDebug().noquote() << "updateAclContent replystr:" << NetworkHelper::maskSecrets(reply);
    return reply;
}

// Returns the entry names as one string. An empty result can mean either that there are no entries
// or that the read failed; only readOk tells them apart, so pass it wherever that difference
// matters.
QString WebNet::getAclContentList(QString resourceId, bool needParent, bool *readOk)
{
    QString url = launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/resource/getAclContent?")
                  + encodeQuery({{QStringLiteral("tenantId"), tenantId()}, {QStringLiteral("resourceId"), resourceId}});
    if (!needParent)
        url += QStringLiteral("&needParent=0");
    qDebug() << "webnet getAclContentList url:" << url;
    const QString reply = utf8UpToNul(sendSync(Verb::Get, plainRequest(url), QByteArray(), 30000));
    qDebug().noquote() << "getAclContentList replystr:" << NetworkHelper::maskSecrets(reply);
    // Only a boolean false in "success" marks an error. A reply without that field is accepted,
    // because an undefined QJsonValue does not equal false.
    bool ok = false;
    const QJsonObject o = parseObject(reply, &ok);
    // An error object ("success" false) is a failed read, not "no entries".
    if (ok && o.value(QLatin1String("success")) == QJsonValue(false))
        ok = false;
    // Set on both outcomes and before the early return, so the caller's variable is defined either
    // way. Passing null is allowed when the distinction is not needed.
    if (readOk)
        *readOk = ok;
    if (!ok) {
        qWarning().noquote() << "getAclContentList: no readable answer for" << resourceId;
        return QString();
    }
    // The server is taken to end the list with a separator, and the last character is cut off
    // whatever it is: "A,B," becomes "A,B".
    QString names = o.value(QLatin1String("aclContentName")).toString();
    if (!names.isEmpty())
        names.chop(1);
    return names;
}

// --- organisation single sign-on ------------------------------------------------

QString WebNet::zelkLogin(QString user, QString password)
{
    // Posts the login form and waits in a local event loop until the reply finishes or the timer
    // fires. The caller gets the server's text without newlines; the session cookies are kept in
    // launcher::zelkCookie only when that text is "NO|true".
    const QString url = launcher::loginServerUrl + QStringLiteral("/ids/admin/sendVerifyCodeFor2FA.jsp");
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("accept-language", "zh-CN,zh;q=0.9");

    // Values are percent-encoded so that "&" or "=" inside them cannot split the form. Characters
    // in keep stay literal: with ":/?" the password "a/b&c" is sent as "a/b%26c".
    auto pair = [](const char *key, const QString &value, const QByteArray &keep = QByteArray()) {
        return QByteArray(key) + '=' + QUrl::toPercentEncoding(value, keep);
    };
    QByteArray form;
    form += pair("password", password, QByteArrayLiteral(":/?"));
    // The comparison is exact and case-sensitive. Only "admin" logs in by user name; any other
    // text is sent as an e-mail address.
    form += '&' + pair("loginType", user == QLatin1String("admin") ? QStringLiteral("userName") : QStringLiteral("email"));
    form += '&' + pair("loginKey", user);
    form += '&' + pair("sourceName", QStringLiteral("ids_internal"));
    form += '&' + pair("login", QStringLiteral("true"));
    form += '&' + pair("FAValue", QStringLiteral("双因子验证码"));
    form += '&' + pair("time", QString::number(QDateTime::currentMSecsSinceEpoch()));

    // The nested loop keeps handling events, and one of them may destroy this object. The pointer
    // is checked right after the loop, and on destruction the method returns without touching a
    // member or the reply again.
    QPointer<WebNet> guard(this);
    QEventLoop wait;
    QTimer timer;
    timer.setSingleShot(true);
    QNetworkReply *reply = manager.post(request, form);
    // The map points to a loop on this stack frame, so the entry must be removed before the method
    // returns normally.
    replyWaits.insert(reply, &wait);
    connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &wait, &QEventLoop::quit);
    timer.start(NetworkHelper::effectiveTimeout(10000));
    // If the reply had already finished, its quit would have come before exec() and been lost,
    // leaving the loop to run until the timer fires.
    if (!reply->isFinished())
        wait.exec();
    if (!guard)
        return QString();
    replyWaits.remove(reply);

    // After a timeout this reads whatever has arrived so far, possibly nothing. Such a text does
    // not equal "NO|true" unless the full answer is already there, so the stored cookie stays as
    // it was.
    QString text = utf8UpToNul(reply->readAll());
    text.remove(QLatin1Char('\n'));
    qDebug().noquote() << "zelkLogin replystr:" << NetworkHelper::maskSecrets(text);
    if (text == QLatin1String("NO|true")) {
        QStringList parts;
        // Only names and values are kept, in the form of a Cookie request header: cookies a=1 and
        // b=2 give "a=1;b=2". Attributes such as path and expiry are dropped. A successful answer
        // without cookies stores an empty string.
        const QList<QNetworkCookie> cookies =
            reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
        for (const QNetworkCookie &c : cookies)
            parts << utf8UpToNul(c.name()) + QLatin1Char('=') + utf8UpToNul(c.value());
        launcher::zelkCookie = parts.join(QLatin1Char(';'));
    }
    reply->deleteLater();
    return text;
}

// Asks the login server who the cookie belongs to. The cookie goes into the header unchanged, so
// it must already have the "name=value;name=value" form that zelkLogin builds.
QString WebNet::zelkUserInfo(QString cookie)
{
    QNetworkRequest request{QUrl(currentUserUrl())};
    request.setRawHeader("accept-language", "zh-CN,zh;q=0.9");
    request.setRawHeader("Cookie", cookie.toUtf8());
    // The limit of 1000 is far shorter than in the other requests here, which allow 10000 to
    // 60000, so a slow login server counts as giving no answer.
    const QString text = utf8UpToNul(sendSync(Verb::Get, request, QByteArray(), 1000));
    qDebug().noquote() << "zelkUserInfo replystr:" << NetworkHelper::maskSecrets(text);
    return text;
}

// --- reply handlers --------------------------------------------------------------

bool WebNet::handleSessionReply(HttpAction httpAction, const QString &text, QVariant *userData)
{
    bool ok = false;
    // The return value tells whether the action belongs to this group, not whether the reply was
    // good. An unreadable reply still returns true, usually without a signal, so a listener must
    // not count on one for each request.
    switch (httpAction) {
    case LOAD_SYSTEM_TYPE:
        // An empty reply keeps the previous system type. Text that is not a number sets it to 0,
        // since toInt() returns 0 on failure.
        if (!text.isEmpty()) {
            launcher::systemtype = text.trimmed().toInt();
            qDebug() << "systemtype:" << launcher::systemtype;
        }
        return true;
    case LOAD_DEFAULT_ENVIRONMENT: {
        const QJsonObject o = parseObject(text, &ok);
        if (!ok)
            return true;
        const QJsonArray items =
            o.value(QLatin1String("item")).toObject().value(QLatin1String("items")).toArray();
        // The flag is only ever switched on here. A later reply without the KNN value does not
        // reset it.
        for (const QJsonValue &v : items) {
            const QJsonObject e = v.toObject();
            if (e.value(QLatin1String("key")).toString() == QLatin1String("IMAGESEARCH")
                && e.value(QLatin1String("value")).toString() == QLatin1String("KNN"))
                launcher::useKnn = true;
        }
        return true;
    }
    case LOAD_ENVIRONMENT: {
        const QJsonObject o = parseObject(text, &ok);
        if (ok)
            emit loadEnviromentSig(o.value(QLatin1String("item")).toObject().value(QLatin1String("items")).toArray());
        return true;
    }
    case APP_LOAD: {
        const QJsonObject o = parseObject(text, &ok);
        if (!ok)
            return true;
        // The mode is expected as a JSON string: "2" gives 2, while a bare number 2 gives 0,
        // because toString() returns an empty string for it.
        launcher::securityMode = o.value(QLatin1String("securityMode")).toString().toInt();
        // A list can hold any number of entries: each warning is logged a few
        // times and then counted.
        RepeatedWarning emptyZub("appload appZub isEmpty");
        RepeatedWarning undecodedZub("appload appKey appSecret fail");
        for (const QJsonValue &v : o.value(QLatin1String("applicationList")).toArray()) {
            const QJsonObject app = v.toObject();
            const QString id = app.value(QLatin1String("id")).toString();
            if (id == QLatin1String("CAS")) {
                // The lock is taken before the pointer is tested, so the test and the write see
                // the same login object as long as other code replaces it under this lock too.
                launcher::LoginWriteLocker lock;
                if (launcher::sLoginInfo)
                    launcher::sLoginInfo->casUrl = app.value(QLatin1String("url")).toString();
            } else if (id == QLatin1String("OAUTH")) {
                {
                    launcher::LoginWriteLocker lock;
                    if (launcher::sLoginInfo)
                        launcher::sLoginInfo->oauthUrl = app.value(QLatin1String("url")).toString();
                }
                const QString zub = app.value(QLatin1String("appZub")).toString();
                // An empty or undecodable appZub is only logged, and the key pair already stored
                // stays in use. A configured appZubTable takes precedence over the default one.
                if (zub.isEmpty()) {
                    emptyZub.warn();
                } else if (!decodeAppZub(zub, launcher::appZubTable.isEmpty() ? launcher::defaultAppZubTable
                                                                               : launcher::appZubTable,
                                         &launcher::appKey, &launcher::appSecret)) {
                    undecodedZub.warn();
                }
            }
        }
        // All values are stored before the signal goes out, so a directly connected slot can
        // already read the new addresses, keys and project id.
        launcher::projectId = o.value(QLatin1String("projectId")).toString();
        emit loadApplicationInfoFinished();
        return true;
    }
    case GET_UPLOAD_TOKEN: {
        const QJsonObject o = parseObject(text, &ok);
        if (!ok)
            return true;
        const QString token = o.value(QLatin1String("token")).toString();
        {
            // Upload workers copy the token on their own threads.
            launcher::LoginWriteLocker lock;
            launcher::mUploadToken = token;
        }
        // The empty token has already replaced the old one at this point. The warning comes after
        // the locked block, so logging does not hold up threads waiting for the token.
        if (token.isEmpty())
            qWarning() << "get UploadToken fail";
        return true;
    }
    case GET_USER_SECURITY: {
        const QJsonObject o = parseObject(text, &ok);
        if (!ok)
            return true;
        const QJsonArray items = o.value(QLatin1String("itemList")).toArray();
        if (items.isEmpty())
            return true;
        const QString name = items.at(0).toObject().value(QLatin1String("name")).toString();
        qDebug() << "userSecurityName:" << name;
        emit getUserSecuritySig(name);
        return true;
    }
    case GET_RESOURCE_CLASSIFY: {
        const QJsonObject o = parseObject(text, &ok);
        if (ok)
            emit GetResourceClassifySig(o);
        return true;
    }
    case GET_OPERATION_GROUP: {
        const QJsonObject o = parseObject(text, &ok);
        if (ok)
            emit GetOperationGroupSig(o);
        return true;
    }
    case LOAD_SCP_IN_LIST:
        // The raw text is passed on without parsing, even when it is empty, as with
        // LOAD_LIMITED_WORD below. Receivers of these two signals have to detect a failed request
        // themselves.
        emit loadScpInListSig(text);
        return true;
    case LOAD_LIMITED_WORD:
        emit loadLimitedWordSig(text);
        return true;
    case LOAD_DOMAIN_BY_PID: {
        const QJsonObject o = parseObject(text, &ok);
        if (ok)
            emit loadDomainByPidListSig(
                o.value(QLatin1String("item")).toObject().value(QLatin1String("domainByPidList")).toArray());
        return true;
    }
    case GET_USER_PRIVILEGE_LIST: {
        const QJsonObject o = parseObject(text, &ok);
        if (ok) {
            // Restores what getUserPrivilegeList attached to the request. Without user data,
            // callInfo is empty and chain is 0, so a receiver sees 0 for a call that carried no
            // context.
            const QJsonObject context = userData ? userData->toJsonObject() : QJsonObject();
            emit getUserPrivilegeListSig(context.value(QLatin1String("callInfo")).toString(),
                                         o.value(QLatin1String("itemList")).toArray(),
                                         context.value(QLatin1String("chain")).toString().toULongLong());
        }
        return true;
    }
    case GET_ORGANIZATION_TREE: {
        const QJsonObject o = parseObject(text, &ok);
        if (ok)
            emit organizationTreeSig(o.value(QLatin1String("item")).toObject());
        return true;
    }
    default:
        // Only an action without a branch above gets here. A new session request needs its own
        // case, or its reply is reported as not handled.
        return false;
    }
}
