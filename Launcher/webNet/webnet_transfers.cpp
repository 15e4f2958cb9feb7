// Transfer-related requests of WebNet: download reports, file lists and task
// ids, download applications and their targets, and the storage appointment
// of an upload; with their reply handlers.

#include "webnet.h"
#include "webnetcompletion_p.h"
#include "webnethelpers_p.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

namespace {

using webnetcompletion::complete;
namespace wc = webnetcompletion;
using namespace webnethelpers;

// Joins the host address and a service path; path must come without a leading slash, since the
// prefix already ends in one. hostAddres is read on each call, so a later request follows a
// changed host.
QString downloadServiceUrl(const QString &path)
{
    return launcher::hostAddres + QStringLiteral("/downloadservice/") + path;
}

// Copies the task id to the heap, because the reply arrives after the calling method has returned.
// Ownership passes to the request: complete<> casts the pointer back to QVariant and sees to its
// release, so callers must neither delete nor reuse it.
QVariant *taskContext(const QString &taskId)
{
    return new QVariant(taskId);
}

// The target of one library from a target table (id -> name, ascending ids):
// the first id bearing the configured name; else, while no id is set yet,
// the smallest id. An id set earlier stays when nothing matches.
void chooseTarget(const QMap<QString, QString> &table, const QString &wantedName, QString &targetId,
                  const char *emptyWarning)
{
    // An empty table leaves targetId as it was, so an id from an earlier answer stays usable.
    if (table.isEmpty()) {
        qWarning() << emptyWarning;
        return;
    }
    // QMap orders the ids as strings, so "10" comes before "9". With {"10": "A", "9": "B"} and the
    // wanted name "B", the loop picks "9"; with the wanted name "C" and no id set yet, the
    // fallback below picks "10".
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it.value() == wantedName) {
            targetId = it.key();
            break;
        }
    }
    // Only reached with a non-empty table, which firstKey() requires.
    if (targetId.isEmpty())
        targetId = table.firstKey();
}

} // namespace

// Posts to the full url given by the caller and passes no context. The answer is merely logged, so
// no signal tells the caller how the report went.
void WebNet::updateStatusToServer(QString url, QJsonObject status)
{
    const QString text = indented(status);
    qDebug().noquote() << "WebNet updateStatusToServer requestParamStr:" << text;
    NetworkHelper::postJson(UPDATE_DOWNLOAD_STATUS, url, text, &complete<wc::updateStatusToServer>, nullptr, this,
                            30000);
}

// Sends body as given. taskId is not added to it but travels as context and comes back as the
// first argument of loadDownloadFileInfoByResIdRetSig. A time-out, a network error or an answer
// that is no JSON object produces no signal.
void WebNet::loadDownloadFilesByResourceId(QString taskId, QString body)
{
    NetworkHelper::postJson(LOAD_DOWNLOAD_FILES_BY_RESOURCE_ID,
                            downloadServiceUrl(QStringLiteral("api/downloadApplication/loadDownloadFilesByResIds")), body,
                            &complete<wc::loadDownloadFilesByResourceId>, taskContext(taskId), this, 30000);
}

// Same course as loadDownloadFilesByResourceId, but the separate action code makes the handler
// emit loadDownloadFileInfoRetSig instead.
void WebNet::loadDownloadFilesByTskId(QString taskId, QString body)
{
    NetworkHelper::postJson(LOAD_DOWNLOAD_FILES_BY_TASK_ID,
                            downloadServiceUrl(QStringLiteral("api/downloadApplication/loadDownloadFilesById")), body,
                            &complete<wc::loadDownloadFilesByTskId>, taskContext(taskId), this, 30000);
}

// Carries no context, so loadDownTaskByAppIdSig delivers the parsed answer alone, without the
// applicationId that was asked for.
void WebNet::loadDownloadTaskIdListByApplicationId(QString applicationId)
{
    const QString url = downloadServiceUrl(QStringLiteral("api/downloadApplication/loadTaskIdListByApplicationId?"))
                        + encodeQuery({{QStringLiteral("id"), applicationId}});
    qDebug() << "webnet loadDownloadTaskIdListByApplicationId url:" << url;
    NetworkHelper::get(LOAD_DOWNLOAD_TASK_IDS_BY_APPLICATION, url, &complete<wc::loadDownloadTaskIdListByApplicationId>,
                       nullptr, this, 10000);
}

// Returns true once the request is posted, not when the server has accepted it; the outcome comes
// later through addDownloadApplicationSig or requestFailed. False means that no target id is known
// for the chosen library and nothing was sent, so no signal follows.
bool WebNet::addDownloadApplication(QString applicationId, QString taskId, QString resId, QString resName,
                                    double inpoint, double outpoint, bool hiFile, bool isAssetLib)
{
    // Both ids are filled by the reply to loadDownLoadTargetId(), which therefore has to be
    // answered before this call can succeed.
    const QString targetId = isAssetLib ? launcher::downloadAssetLibTargetId : launcher::downloadTargetId;
    if (targetId.isEmpty()) {
        qDebug() << "addDownloadApplication targetid isEmpty";
        return false;
    }
    QJsonObject application;
    application.insert(QStringLiteral("id"), applicationId);
    application.insert(QStringLiteral("destPathId"), QString());
    application.insert(QStringLiteral("localType"), 2);
    application.insert(QStringLiteral("lvEffectTemplate"), QString());
    application.insert(QStringLiteral("purpose"), QString());
    application.insert(QStringLiteral("transcode"), QString());
    QJsonObject resource;
    resource.insert(QStringLiteral("id"), resId);
    resource.insert(QStringLiteral("name"), resName);
    resource.insert(QStringLiteral("inpoint"), inpoint);
    resource.insert(QStringLiteral("outpoint"), outpoint);
    resource.insert(QStringLiteral("taskId"), taskId);
    // The file types go out as one comma-separated string, not as a JSON array.
    resource.insert(QStringLiteral("fileTypeIds"), hiFile ? QStringLiteral("UHD_4K,HDV,SDV,MONO") : QStringLiteral("LOW"));
    QJsonObject body;
    body.insert(QStringLiteral("application"), application);
    // One resource per request, which is why the reply handler reads just the first entry of
    // taskList.
    body.insert(QStringLiteral("resourceList"), QJsonArray{resource});
    // The server spells these two in lower case.
    body.insert(QStringLiteral("targetid"), targetId);
    body.insert(QStringLiteral("userid"), webnethelpers::userId());
    body.insert(QStringLiteral("tenantId"), webnethelpers::tenantId());
    const QString text = indented(body);
    qDebug().noquote() << "webnet addDownloadApplication strRequestJson:" << text;
    // The task id travels with the request, so that a failure reaches the task.
    NetworkHelper::postJson(ADD_DOWNLOAD_APPLICATION,
                            downloadServiceUrl(QStringLiteral("downloadApplication/addDownloadApplication")), text,
                            &complete<wc::addDownloadApplication>, taskContext(taskId), this, 10000);
    return true;
}

// Fetches the targets of both libraries in one request; the handler sorts them by type and stores
// one id for each.
void WebNet::loadDownLoadTargetId()
{
    const QString url = launcher::hostAddres + QStringLiteral("/mox/api/app/loadLocalDownloadTargetList?")
                        + encodeQuery({{QStringLiteral("tenantId"), webnethelpers::tenantId()},
                                       {QStringLiteral("userId"), webnethelpers::userId()}});
    qDebug() << "loadLocalDownloadTargetIdUrl:" << url;
    NetworkHelper::get(LOAD_DOWNLOAD_TARGET_LIST, url, &complete<wc::loadDownLoadTargetId>, nullptr, this, 60000);
}

void WebNet::requestUploadPath(QString taskId, QString body)
{
    // "appoinment" is the server's spelling.
    NetworkHelper::postJson(REQUEST_UPLOAD_PATH, launcher::hostAddres + QStringLiteral("/mox/api/app/appoinment"), body,
                            &complete<wc::requestUploadPath>, taskContext(taskId), this, 300000);
}

// The task id is used twice: inside the body as the ticket's fileId, and as request context so
// that the reply can be matched to its task.
void WebNet::ReadUploadPath(QString taskId, QString fileName, qint64 size, QString domainId, int domainType,
                            QString folderId)
{
    requestUploadPath(taskId, CreateReadUploadPathRequest(taskId, fileName, size, domainId, domainType, folderId));
}

QString WebNet::CreateReadUploadPathRequest(QString taskId, QString fileName, qint64 size, QString domainId,
                                            int domainType, QString folderId)
{
    // Types 0, 2 and 4 replace the caller's domainId with a fixed name; any other type sends it
    // unchanged. The parameters are by-value copies, so rewriting them here does not touch the
    // caller's strings.
    switch (domainType) {
    case 0:
        domainId = QStringLiteral("_PUBLIC_DOMAIN_");
        break;
    case 2:
        domainId = QStringLiteral("_PERSON_DOMAIN_");
        // The personal root is named by the user's id.
        if (folderId == webnethelpers::userId())
            folderId = QStringLiteral("_PERSON_DOMAIN_");
        break;
    case 4:
        domainId = QStringLiteral("LIBRARY_PUBLIC_DOMAIN_");
        break;
    default:
        break;
    }
    QJsonObject ticket;
    ticket.insert(QStringLiteral("fileId"), taskId);
    // JSON numbers are handled as double, which is exact for whole numbers up to 2^53 bytes.
    ticket.insert(QStringLiteral("sizeReserved"), double(size));
    QJsonObject body;
    body.insert(QStringLiteral("tenantId"), webnethelpers::tenantId());
    body.insert(QStringLiteral("source"), QStringLiteral("Launcher"));
    body.insert(QStringLiteral("domainId"), domainId);
    body.insert(QStringLiteral("folderId"), folderId);
    body.insert(QStringLiteral("oriFileName"), fileName);
    body.insert(QStringLiteral("ticketList"), QJsonArray{ticket});
    qDebug().noquote() << "CreateReadUploadPathRequest jsonObj:" << compact(body);
    return indented(body);
}

// --- reply handlers ------------------------------------------------------------

bool WebNet::handleTransferReply(HttpAction httpAction, const QString &text, QVariant *userData)
{
    // The return value of this handler says whether the action belongs to this group, not whether
    // the answer was good: unreadable answers also return true.
    bool ok = false;
    // Reads the id only when a case needs it and gives an empty string without a context. The
    // context is not freed here.
    auto taskId = [userData] { return userData ? userData->toString() : QString(); };
    switch (httpAction) {
    case UPDATE_DOWNLOAD_STATUS:
        qInfo().noquote() << "updateDownloadStatusResult:" << NetworkHelper::maskSecrets(text);
        return true;
    case LOAD_DOWNLOAD_FILES_BY_RESOURCE_ID:
    case LOAD_DOWNLOAD_FILES_BY_TASK_ID: {
        const QJsonObject o = parseObject(text, &ok);
        if (!ok)
            return true;
        if (httpAction == LOAD_DOWNLOAD_FILES_BY_RESOURCE_ID)
            emit loadDownloadFileInfoByResIdRetSig(taskId(), o);
        else
            emit loadDownloadFileInfoRetSig(taskId(), o);
        return true;
    }
    case LOAD_DOWNLOAD_TASK_IDS_BY_APPLICATION: {
        const QJsonObject o = parseObject(text, &ok);
        if (ok)
            emit loadDownTaskByAppIdSig(o);
        return true;
    }
    case ADD_DOWNLOAD_APPLICATION: {
        // A failed parse gives an empty object, and a missing item or taskList gives an empty one
        // too, so the single check below covers all these cases.
        const QJsonObject item = parseObject(text, &ok).value(QLatin1String("item")).toObject();
        const QJsonArray tasks = item.value(QLatin1String("taskList")).toArray();
        if (!ok || tasks.isEmpty()) {
            // No task was granted: the waiting task learns it failed.
            qWarning() << "addDownloadApplication: no task in the answer for task" << taskId();
            requestFailed(httpAction, userData);
            return true;
        }
        // A granted task can still carry success as false; a missing flag also reads as false.
        emit addDownloadApplicationSig(tasks.at(0).toString(), item.value(QLatin1String("success")).toBool());
        return true;
    }
    case LOAD_DOWNLOAD_TARGET_LIST: {
        QMap<QString, QString> production;
        QMap<QString, QString> assetLib;
        // The answer is a top-level array, which parseObject would reject. Malformed text gives an
        // empty array, so both tables stay empty and the stored ids are kept.
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        for (const QJsonValue &v : doc.array()) {
            const QJsonObject target = v.toObject();
            const int type = target.value(QLatin1String("type")).toInt();
            const QString id = target.value(QLatin1String("id")).toString();
            const QString name = target.value(QLatin1String("name")).toString();
            // Type 11 feeds the production table and type 1 the asset library table; entries of
            // other types, or without a numeric type, are skipped.
            if (type == 11)
                production.insert(id, name);
            else if (type == 1)
                assetLib.insert(id, name);
        }
        chooseTarget(production, launcher::downloadTargetName, launcher::downloadTargetId, "get downTarget fail");
        chooseTarget(assetLib, launcher::downloadAssetLibTargetName, launcher::downloadAssetLibTargetId,
                     "get downAssetLibTargetMap fail");
        qDebug() << "downloadTargetId:" << launcher::downloadTargetId;
        qDebug() << "downloadAssetLibTargetId:" << launcher::downloadAssetLibTargetId;
        return true;
    }
    case REQUEST_UPLOAD_PATH: {
        // ok is deliberately not tested: an unreadable answer still emits the signal, with an
        // object holding only taskId, so the upload is not left waiting.
        QJsonObject o = parseObject(text, &ok);
        // Inserted after parsing, so it replaces any taskId the server may have sent.
        o.insert(QStringLiteral("taskId"), taskId());
        emit ReadFolderPathFinished(o);
        return true;
    }
    default:
        // Tells the caller that the action is none of the transfer requests.
        return false;
    }
}
