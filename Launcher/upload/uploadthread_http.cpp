// The worker's requests: the file registration and resume checks of the
// upload service, the chunk upload, the resource check and the resource
// registration. Each is a blocking request on the worker's thread.

#include "uploadthread.h"

#include "database/uploadtask.h"
#include "webNet/networkhelper.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Both short JSON queries and chunk uploads go through send() with this limit of three minutes,
// after NetworkHelper::effectiveTimeout() has had its say.
const int kRequestTimeoutMs = 180000;
// kMultipartType spells the same dashes out again. The two must stay identical, or the server
// cannot find the parts. In a body, each delimiter puts two more dashes in front of this text.
const QByteArray kBoundary = QByteArrayLiteral("--------------------------");
const QByteArray kMultipartType =
    QByteArrayLiteral("multipart/form-data;boundary=--------------------------; charset=UTF-8");
const QByteArray kQueryType = QByteArrayLiteral("text/html;charset=UTF-8");
const QByteArray kJsonType = QByteArrayLiteral("application/json; charset=utf-8");
const QString kNoToken = QStringLiteral("获取用户信息失败,请重新登陆");
const QString kAuthFailed = QStringLiteral("认证失败！");

// The path must begin with a slash, because nothing is put between it and the host address.
QString serviceUrl(const char *path)
{
    return launcher::hostAddres + QLatin1String(path);
}

// A multipart/form-data body is built in memory: every part has one
// Content-Disposition header, and the body ends with the closing delimiter.
void addPartHeader(QByteArray *body, const QByteArray &disposition)
{
    // The blank line after the disposition ends the part's header, so whatever is appended next is
    // already the part's content.
    body->append("--" + kBoundary + "\r\nContent-Disposition: " + disposition + "\r\n\r\n");
}

void addTextPart(QByteArray *body, const char *name, const QByteArray &value)
{
    addPartHeader(body, QByteArray("form-data; name=\"") + name + '"');
    body->append(value);
    // This line break belongs to the delimiter that follows, not to the value. Without it the next
    // "--" would not start a line and the parts would run together.
    body->append("\r\n");
}

void addTextPart(QByteArray *body, const char *name, const QString &value)
{
    addTextPart(body, name, value.toUtf8());
}

void closeBody(QByteArray *body)
{
    body->append("--" + kBoundary + "--\r\n");
}

// A local file name inside a quoted header parameter: a quote or a line break
// (legal in names here) would end the parameter or the header, so they are
// written as browsers write them in form uploads.
QByteArray quotedFileName(const QString &name)
{
    // For example, the name a"b.mp4 is sent as a%22b.mp4. Other characters stay as plain UTF-8.
    QByteArray bytes = name.toUtf8();
    bytes.replace('"', "%22");
    bytes.replace('\r', "%0D");
    bytes.replace('\n', "%0A");
    return bytes;
}

// An empty body, broken JSON, or an array at the top level sets *isObject to false and gives an
// empty object, so callers can look up keys without a check of their own.
QJsonObject parseObject(const QByteArray &body, bool *isObject)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    *isObject = error.error == QJsonParseError::NoError && doc.isObject();
    return *isObject ? doc.object() : QJsonObject();
}

// The service's answer code, read as the number it names: services send it
// as a JSON number or as its decimal text. A missing code reads as 0; any
// other value (a text that names no whole number, a fraction, a flag, null)
// names no success.
bool answerCodeIsZero(const QJsonObject &answer)
{
    // The number 0 and the texts "0" and " 0 " pass; 0.5, "0.0", "" and "200" do not.
    const QJsonValue code = answer.value(QStringLiteral("code"));
    // The empty object that parseObject() returns for an unreadable body has no code either and so
    // passes here. A caller that must tell the two apart has to look at isObject as well.
    if (code.isUndefined())
        return true;
    if (code.isDouble())
        return code.toDouble() == 0.0;
    if (code.isString()) {
        bool ok = false;
        const qlonglong number = code.toString().trimmed().toLongLong(&ok);
        return ok && number == 0;
    }
    return false;
}

QString indentedJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QString simplifiedText(const QString &text)
{
    // Trims the ends and turns each run of white space, line breaks included, into one space. This
    // also applies inside quoted values, because the text is not parsed as JSON.
    return text.simplified();
}

} // namespace

// --- the blocking request ---------------------------------------------------------

UploadThread::Headers UploadThread::requestHeaders(const QByteArray &contentType, bool uploadService) const
{
    Headers headers{{"ZUBINGORE", "ZUB"}, {"SOURCE", launcher::source.toUtf8()}};
    // The token is the copy that beginTask() took, so it stays the same through all requests of
    // one task. Requests to the resource service go without it and name the tenant and user in
    // their JSON body.
    if (uploadService)
        headers.append({"X-Access-Token", uploadToken.toUtf8()});
    headers.append({"Content-Type", contentType});
    return headers;
}

UploadThread::HttpReply UploadThread::send(const QByteArray &verb, const QString &url, const Headers &headers,
                                           const UploadHttpClient::Body &body)
{
    // Strict mode makes a malformed address an invalid QUrl instead of quietly repairing it into a
    // different one.
    const QUrl address(url, QUrl::StrictMode);
    const UploadHttpClient::Reply reply =
        http.send(verb, address, headers, body, NetworkHelper::effectiveTimeout(kRequestTimeoutMs));
    HttpReply result;
    result.status = reply.status;
    result.body = reply.body;
    result.canceled = reply.aborted;
    result.fileFailed = reply.fileFailed;
    // Status 0 means that no HTTP answer came. The path alone is logged, which keeps the query's
    // file ids and paths out of this line.
    if (reply.status == 0)
        qWarning().noquote() << "UploadThread request" << address.path() << "failed:" << reply.error;
    return result;
}

// Callers ask this before they judge the status or the body. An aborted request has no usable
// answer, and judging it would end in fail() and change the status of a task that should stay
// resumable.
bool UploadThread::canceledQuietly(const HttpReply &reply, const char *what) const
{
    if (!reply.canceled)
        return false;
    qDebug() << "UploadThread" << what << "ended by stop; the task keeps its status";
    return true;
}

// True means that the task has already been failed here, so the caller just returns.
bool UploadThread::noToken(UPLOAD_TASK *task, const char *what)
{
    if (!uploadToken.isEmpty())
        return false;
    qWarning() << "UploadThread" << what << "not sent: no upload token";
    fail(task, kNoToken);
    return true;
}

// --- resource check -----------------------------------------------------------------

bool UploadThread::resourceExist(const QString &resourceId)
{
    // False stands for an unknown resource, a stopped worker and a failed request alike; the
    // caller cannot tell them apart from the result.
    if (!mUploadTask || stopRequested())
        return false;
    QJsonObject body;
    body.insert(QStringLiteral("tenantId"), mUploadTask->tenantId);
    body.insert(QStringLiteral("userId"), mUploadTask->createUserId);
    body.insert(QStringLiteral("idList"), QJsonArray{resourceId});
    const HttpReply reply = send("POST", serviceUrl("/resourcemanagerservice/api/resource/get"),
                                 requestHeaders(kJsonType, false), {indentedJson(body).toUtf8()});
    bool isObject = false;
    const QJsonObject answer = parseObject(reply.body, &isObject);
    // Just the JSON value true counts; the text "true" or the number 1 reads as false. The HTTP
    // status is logged but does not enter the decision.
    const bool known = isObject && answer.value(QStringLiteral("success")).toBool();
    qDebug() << "UploadThread resourceExist" << resourceId << "status" << reply.status << "known:" << known;
    return known;
}

// --- file registration and resume -----------------------------------------------

void UploadThread::startAddFile(UPLOAD_TASK *task)
{
    // Cleared ahead of the early returns, so that the chunk numbers of a file handled before
    // cannot be taken for those of this one.
    hasUpChunkList.clear();
    if (stopRequested())
        return;
    if (noToken(task, "addFile"))
        return;

    // These values are read once because they are used twice, in the digest and in their own
    // parts. Reading the shared fields again could send a digest that does not match the parts
    // beside it.
    const QString destFilePath = task->destFilePath;
    const QString fileSize = QString::number(task->fileSize.loadAcquire());
    const QString lastModified = task->lastModified;
    // The digest covers path, file name, decimal size and modification text, joined in this order
    // without separators, and is sent as lower-case hex. Changing the order or the format changes
    // the result for every file.
    const QByteArray f = QCryptographicHash::hash((destFilePath + task->fileName + fileSize + lastModified).toUtf8(),
                                                  QCryptographicHash::Md5)
                             .toHex();
    QByteArray body;
    addTextPart(&body, "batchId", task->batchId);
    // The upload service gets tenant and user joined into one text: "t1" and "u7" are sent as
    // "t1u7". The resource service gets them as two separate fields.
    addTextPart(&body, "userId", task->tenantId + task->createUserId);
    addTextPart(&body, "storeType", QString::number(task->storageType));
    addTextPart(&body, "fileId", task->id);
    addTextPart(&body, "fileName", task->fileName);
    addTextPart(&body, "resourceName", task->resourceName);
    addTextPart(&body, "filePath", destFilePath);
    addTextPart(&body, "fileSize", fileSize);
    addTextPart(&body, "fileLastmodify", lastModified);
    addTextPart(&body, "nameType", QString::number(task->fileNameRule));
    addTextPart(&body, "f", f);
    closeBody(&body);

    const QString url = serviceUrl("/plupload/plupload/addFile");
    qDebug() << "UploadThread addFile url:" << url << "fileId:" << task->id << "fileSize:" << fileSize;
    const HttpReply reply = send("POST", url, requestHeaders(kMultipartType, true), {body});
    if (canceledQuietly(reply, "addFile"))
        return;
    const QString text = QString::fromUtf8(reply.body);
    qDebug().noquote() << "UploadThread addFile status" << reply.status << "reply:" << NetworkHelper::maskSecrets(text);
    bool isObject = false;
    const QJsonObject answer = parseObject(reply.body, &isObject);
    // A body that is not a JSON object becomes the failure text as it stands. This test comes
    // before the one for 403, so a 403 with a plain error page keeps the page's text.
    if (!isObject) {
        fail(task, text);
        return;
    }
    // Both layers must agree: an HTTP 200 with a non-zero code fails the task with the service's
    // msg.
    if (reply.status != 200 || !answerCodeIsZero(answer)) {
        fail(task, reply.status == 403 ? kAuthFailed : answer.value(QStringLiteral("msg")).toString());
        return;
    }
    const QJsonObject result = answer.value(QStringLiteral("result")).toObject();
    // The names given by the service replace what the task held. Later requests identify the file
    // by realId, and sourceName becomes the base of its server-side name. A missing key gives an
    // empty text.
    task->realId = result.value(QStringLiteral("realId")).toString();
    task->sourceName = result.value(QStringLiteral("sourceName")).toString();
    // Only a text holds the state; a number or anything else reads as 0.
    const int state = result.value(QStringLiteral("status")).toString().toInt();
    // Without a server id there is nothing to ask a resume check about. The task is not failed
    // here, and its offset stays as it was.
    if (task->realId.load().isEmpty())
        return;
    // Reset before the state is looked at, so that an offset from an earlier attempt does not
    // survive when no resume check follows.
    task->uploadedOffset = 0;
    // State "1" keeps offset 0 and an empty chunk list, so nothing is skipped; "2" or more asks
    // what the service holds. Storage type 0 is asked for chunk numbers, the other types for a
    // byte offset.
    if (state > 1) {
        if (task->storageType != 0)
            getOffSize(task);
        else
            getChunkRecord(task);
    }
}

bool UploadThread::askUploadService(UPLOAD_TASK *task, const char *what, const QString &url, QJsonObject *answer)
{
    // The stop test comes first: a stopped worker must leave the task's status alone, while a
    // missing token fails the task.
    if (stopRequested() || noToken(task, what))
        return false;
    qDebug() << "UploadThread" << what << "url:" << url;
    const HttpReply reply = send("GET", url, requestHeaders(kQueryType, true), {});
    if (canceledQuietly(reply, what))
        return false;
    const QString text = QString::fromUtf8(reply.body);
    qDebug().noquote() << "UploadThread" << what << "status" << reply.status
                       << "reply:" << NetworkHelper::maskSecrets(text);
    bool isObject = false;
    *answer = parseObject(reply.body, &isObject);
    // On failure *answer has been filled already, but it must not be used: the task has failed
    // with the whole reply text, or with the authentication text for a 403.
    if (reply.status != 200 || !answerCodeIsZero(*answer)) {
        fail(task, reply.status == 403 ? kAuthFailed : text);
        return false;
    }
    return true;
}

void UploadThread::getChunkRecord(UPLOAD_TASK *task)
{
    QJsonObject answer;
    if (!askUploadService(task, "getChunkRecord",
                          serviceUrl("/plupload/plupload/getChunkRecord?")
                              + encodeQuery({{QStringLiteral("fileId"), task->realId}}),
                          &answer))
        return;
    // The answer is carried in msg: either the word "finished", a comma-separated list of chunk
    // numbers, or nothing when no chunk is held.
    const QString msg = answer.value(QStringLiteral("msg")).toString();
    if (msg == QLatin1String("finished")) {
        // An offset equal to the file size marks the whole file as held; the chunk list stays
        // empty in this case.
        task->uploadedOffset = task->fileSize.loadAcquire();
    } else if (!msg.isEmpty()) {
        // "0,1, 3" gives the entries "0", "1" and "3". They stay texts, and mUpload2() takes its
        // chunk number as text too.
        for (const QString &entry : msg.split(QLatin1Char(',')))
            hasUpChunkList << entry.trimmed();
    }
}

QString UploadThread::createGetOffsizeRequest(const UPLOAD_TASK *task)
{
    // There is no leading slash here, so getOffSize() adds one itself instead of going through
    // serviceUrl().
    return QStringLiteral("plupload/plupload/checkExists?")
        + encodeQuery({{QStringLiteral("filePath"), task->destFilePath},
                       {QStringLiteral("fileId"), task->realId},
                       {QStringLiteral("fileName"), task->fileName},
                       {QStringLiteral("chunkSize"), QString::number(task->chunkSize.loadAcquire())},
                       {QStringLiteral("nameType"), QString::number(task->fileNameRule)}});
}

void UploadThread::getOffSize(UPLOAD_TASK *task)
{
    QJsonObject answer;
    if (!askUploadService(task, "checkExists",
                          launcher::hostAddres + QLatin1Char('/') + createGetOffsizeRequest(task), &answer))
        return;
    // A msg that is missing, or that is not a whole number in text form, converts to 0, which
    // means sending from the start.
    qint64 offset = answer.value(QStringLiteral("msg")).toString().toLongLong();
    if (offset < 0) {
        qWarning() << "UploadThread checkExists answered a negative offset; the whole file is sent";
        offset = 0;
    }
    // The size already uploaded moves along with the offset, so progress starts from what the
    // service holds and not from zero.
    task->uploadedOffset = offset;
    task->uploadedSize = offset;
}

// --- chunk upload ------------------------------------------------------------------------

QString UploadThread::getRealName(const QString &fileName, const QString &sourceName)
{
    // The period is kept with the extension: "clip.mp4" with source name "abc" gives "abc.mp4". A
    // name without a period gives plain "abc", whereas createTargetFileName() would give "abc.".
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? sourceName + fileName.mid(dot) : sourceName;
}

qint64 UploadThread::createUploadFileRequest(const UPLOAD_TASK *task, int chunk, UploadHttpClient::Body *request)
{
    // Text parts and the file part's header are held in memory; the file itself is described by
    // path, offset and length. The file part has to come last, because the tail follows the file's
    // bytes directly.
    QByteArray *body = &request->bytes;
    addTextPart(body, "filePath", task->destFilePath.load());
    addTextPart(body, "fileId", task->realId.load());
    // This part carries the server-side name, while the filename parameter of the file part below
    // carries the local one.
    addTextPart(body, "fileName", getRealName(task->fileName, task->sourceName));
    addTextPart(body, "resourceName", task->resourceName);
    addTextPart(body, "storeType", QString::number(task->storageType));
    addTextPart(body, "nameType", QString::number(task->fileNameRule));
    addTextPart(body, "fileSize", QString::number(task->fileSize.loadAcquire()));
    addTextPart(body, "chunkSize", QString::number(task->chunkSize.loadAcquire()));
    addTextPart(body, "chunk", QString::number(chunk));
    addTextPart(body, "chunks", QString::number(task->chunks.loadAcquire()));
    addPartHeader(body, QByteArray("form-data; name=\"file\"; filename=\"") + quotedFileName(task->fileName) + '"');
    // Exactly the bytes the chunk counts for, so that what is sent is what the
    // progress and the registration count.
    const qint64 offset = task->chunkSize.loadAcquire() * chunk;
    const QFileInfo file(task->filePath);
    // Take a 12-byte file with chunks of 5: chunk 2 starts at 10 and counts for 2 bytes. If the
    // file has shrunk to 8, then 8 - 10 = -2 is raised to 0. If it has grown, the upper bound
    // still holds the part to 2. A path that is missing or is a directory gives 0.
    const qint64 held = file.isFile() ? qBound<qint64>(0, file.size() - offset, computeChunkUploadedSize(task, chunk)) : 0;
    request->filePath = task->filePath;
    request->fileOffset = offset;
    request->fileLength = held;
    // Ends the file part just as the line break after a text value ends a text part; the closing
    // delimiter is then appended to it.
    request->tail = "\r\n";
    closeBody(&request->tail);
    return held;
}

// Reports through its result alone and leaves the task's status untouched, so the caller decides
// what a failed chunk means. The result's ok stays false on every path but the accepted one.
UploadResult UploadThread::mUpload2(UPLOAD_TASK *task, const QString &chunk)
{
    UploadResult result;
    const int n = chunk.toInt();
    result.realId = task->realId;
    result.chunk = n;
    UploadHttpClient::Body body;
    const qint64 bytes = createUploadFileRequest(task, n, &body);
    result.bytes = int(bytes);
    // A file cut short or removed since its size was taken would be
    // registered as whole: such a chunk is never sent.
    if (bytes != computeChunkUploadedSize(task, n)) {
        result.message = QStringLiteral("read srcFile %1 fail").arg(task->filePath);
        qWarning().noquote() << "UploadThread" << result.message << "chunk" << n << "read" << bytes << "bytes";
        return result;
    }
    const QString url = serviceUrl("/plupload/plupload/upload2");
    const HttpReply reply = send("POST", url, requestHeaders(kMultipartType, true), body);
    // Looked at before the status, because the file broke off while it was being sent and whatever
    // the server answered says nothing about a whole chunk.
    if (reply.fileFailed) {
        result.message = QStringLiteral("read srcFile %1 fail").arg(task->filePath);
        qWarning().noquote() << "UploadThread" << result.message << "while chunk" << n << "was sent";
        return result;
    }
    bool isObject = false;
    const QJsonObject answer = parseObject(reply.body, &isObject);
    // An empty 200 is a success; a proxy's error page in a 200 is not.
    const bool accepted = reply.body.trimmed().isEmpty()
        || (isObject && answerCodeIsZero(answer));
    // A 200 whose JSON carries a non-zero code ends in the last branch, so its failure text shows
    // the number 200.
    if (reply.status == 200 && accepted) {
        result.ok = true;
        result.message = QStringLiteral("success");
    } else if (reply.status == 403) {
        result.message = kAuthFailed;
    } else {
        result.message = QStringLiteral("分片上传文件失败%1！").arg(reply.status);
        // The reply is cut to its first 512 bytes, so that a long error page does not flood the
        // log.
        qWarning().noquote() << "UploadThread upload2 chunk" << n << "status" << reply.status
                             << "reply:" << NetworkHelper::maskSecrets(QString::fromUtf8(reply.body.left(512)));
    }
    return result;
}

// --- resource registration -------------------------------------------------------------

QString UploadThread::createTargetFileName(const UPLOAD_TASK *task)
{
    const QString name = task->fileName;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A period in first place does not count: ".profile" has no extension, and with source name
    // "abc" gives "abc.". The share copy gets its name from this same method, so the registered
    // name and the name on the share agree.
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    return task->sourceName.load() + QLatin1Char('.') + extension;
}

QString UploadThread::audioChannelIndex(const QString &fileName)
{
    // The digit must follow an a or A directly and stand right before the period: "songA2.wav"
    // gives 2, "songA12.wav" gives 0. The letter may be the end of a word, so "camera1.mp4" gives
    // 1. The extension needs at least three word characters.
    static const QRegularExpression pattern(QStringLiteral("(.*)([Aa])(\\d)(\\.\\w{3})"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    return match.hasMatch() ? match.captured(3) : QStringLiteral("0");
}

QJsonObject UploadThread::createResourceFileEntry(const UPLOAD_TASK *task)
{
    // File entries use other numbers than the resource for two types: 3 becomes 9 and 4 becomes
    // 12, and the rest pass unchanged. The resourceType in createRegistration() stays unmapped.
    int fileType = task->type;
    if (fileType == 3)
        fileType = 9;
    else if (fileType == 4)
        fileType = 12;
    QJsonObject entry;
    // Both id keys carry the task's own id, not the realId that the upload service assigned.
    entry.insert(QStringLiteral("fileId"), task->id);
    entry.insert(QStringLiteral("storageTicketFileId"), task->id);
    entry.insert(QStringLiteral("fileName"), createTargetFileName(task));
    entry.insert(QStringLiteral("originalName"), task->fileName);
    entry.insert(QStringLiteral("fileSize"), task->fileSize.loadAcquire());
    entry.insert(QStringLiteral("channelIndex"), audioChannelIndex(task->fileName));
    entry.insert(QStringLiteral("fileType"), fileType);
    entry.insert(QStringLiteral("relativePath"), task->destRelativePath.load());
    entry.insert(QStringLiteral("uncPath"), task->destUncPath.load());
    return entry;
}

QJsonObject UploadThread::createRegistration() const
{
    const UPLOAD_TASK *t = mUploadTask;
    // The top-level file comes first and the children follow in their list order; null entries are
    // skipped.
    QJsonArray files{createResourceFileEntry(t)};
    for (const UPLOAD_TASK *child : t->children) {
        if (child)
            files.append(createResourceFileEntry(child));
    }
    QJsonObject resource;
    resource.insert(QStringLiteral("id"), t->resourceId);
    resource.insert(QStringLiteral("needAppointment"), false);
    resource.insert(QStringLiteral("name"), t->resourceName);
    resource.insert(QStringLiteral("source"), t->source);
    resource.insert(QStringLiteral("scpInId"), t->scpInId);
    resource.insert(QStringLiteral("folderId"), t->targetFolderId);
    resource.insert(QStringLiteral("resourceType"), t->type);
    if (!t->relativeFolder.isEmpty())
        resource.insert(QStringLiteral("relativeFolder"), t->relativeFolder);
    // -1 stands for "not set"; the key is then left out instead of being sent as -1.
    if (t->domainType != -1)
        resource.insert(QStringLiteral("domainType"), t->domainType);
    resource.insert(QStringLiteral("ccid"), t->ccid);
    // Metadata and tags travel as text inside the JSON, not as nested objects. Empty tags are
    // replaced by "{}", but empty metadata is sent empty.
    resource.insert(QStringLiteral("metadata"), simplifiedText(t->metadataInfo));
    const QString tags = simplifiedText(t->tags);
    resource.insert(QStringLiteral("tags"), tags.isEmpty() ? QStringLiteral("{}") : tags);
    resource.insert(QStringLiteral("files"), files);

    QJsonObject registration;
    registration.insert(QStringLiteral("tenantId"), t->tenantId);
    registration.insert(QStringLiteral("userId"), t->createUserId);
    registration.insert(QStringLiteral("needAppointment"), false);
    // The name comes from the login copy taken with the task, so a change of user during the
    // transfer does not alter who is named here.
    registration.insert(QStringLiteral("userName"), login.showUserName.isEmpty() ? login.userName : login.showUserName);
    registration.insert(QStringLiteral("resourceList"), QJsonArray{resource});
    return registration;
}

// A failed POST calls this method once more with isRetry set, which sends a PUT. The second call
// either succeeds or fails the task, so the recursion is never deeper than one.
void UploadThread::startAddResource(bool isRetry)
{
    UPLOAD_TASK *t = mUploadTask;
    if (!t || stopRequested())
        return;
    const QString body = indentedJson(createRegistration());
    const QString url = serviceUrl("/resourcemanagerservice/api/resource");
    qDebug().noquote() << "UploadThread startAddResource" << (isRetry ? "PUT" : "POST") << url
                       << "body:" << NetworkHelper::maskSecrets(body);
    const HttpReply reply = send(isRetry ? "PUT" : "POST", url, requestHeaders(kJsonType, false), {body.toUtf8()});
    if (canceledQuietly(reply, "resource registration"))
        return;
    qDebug().noquote() << "UploadThread startAddResource status" << reply.status
                       << "reply:" << NetworkHelper::maskSecrets(QString::fromUtf8(reply.body));
    bool isObject = false;
    const QJsonObject answer = parseObject(reply.body, &isObject);
    const QJsonArray results = answer.value(QStringLiteral("results")).toArray();
    // One resource is sent, so the first result decides. The HTTP status is not consulted: an
    // answer without a results array counts as not registered.
    if (isObject && !results.isEmpty() && results.at(0).toObject().value(QStringLiteral("success")).toBool()) {
        setStatus(t, UPLOAD_STATUS_SUCCESS);
        return;
    }
    // A task with a relative folder gets no second try; its first refused POST is final.
    if (isRetry || !t->relativeFolder.isEmpty()) {
        qWarning() << "UploadThread resource" << t->resourceId << "not registered";
        fail(t, QStringLiteral("入库失败"));
        return;
    }
    // The registration is built again for the PUT, and the stop test at the top runs again, so a
    // stop between the two requests leaves the task's status as it is.
    startAddResource(true);
}
