// The transfer steps of the download worker: size requests, byte ranges
// appended to the target, and the copy from a mounted share. Everything here
// runs on the worker's thread.

#include "downloadnames.h"
#include "downloadthread.h"
#include "targetfolders.h"
#include "webNet/networkhelper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <memory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How often a wait looks at the stop flag and the task's status.
constexpr int kStopCheckMs = 1000;

QString writeRefused(const QString &target)
{
    return QStringLiteral("写文件%1失败,请检查权限").arg(target);
}

QString networkError(const QString &text)
{
    return QStringLiteral("下载发生网络错误:\n%1,请稍后重试").arg(text);
}

QString storageUrl(const QString &path, const QList<QPair<QString, QString>> &query)
{
    return launcher::hostAddres + QStringLiteral("/downloadservice/api/downloadApplication/") + path
           + QLatin1Char('?') + encodeQuery(query);
}

// A Content-Range answer "bytes first-last/total" (total -1 for "*"). Numbers
// that do not convert, a first byte after the last, and a last byte at or
// beyond a stated total are refused.
struct ContentRange
{
    bool valid = false;
    qint64 first = -1;
    qint64 last = -1;
    qint64 total = -1;
};

// The validator of an answer that tells one version of the server's file
// from another: its ETag when that is a strong one (a weak tag does not
// promise the same bytes, so a range cannot rest on it), else its
// Last-Modified; empty when it has neither.
QString validatorOf(const QNetworkReply *reply)
{
    const QByteArray etag = reply->rawHeader("ETag").trimmed();
    if (!etag.isEmpty() && !etag.startsWith("W/"))
        return QString::fromLatin1(etag);
    return QString::fromLatin1(reply->rawHeader("Last-Modified").trimmed());
}

// What tells one version of a file on the share from another: its inode,
// size, modification time and change time (a file replaced by another of the
// same size has a new inode; one rewritten in place a new modification time,
// and a new change time even when its modification time is set back, which
// no one can set), each part after a "-". Empty when the file cannot be
// looked at.
QString shareFileIdentity(const QString &path)
{
#ifdef Q_OS_LINUX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    return QStringLiteral("%1-%2-%3.%4-%5.%6")
        .arg(quint64(st.st_ino))
        .arg(qint64(st.st_size))
        .arg(qint64(st.st_mtim.tv_sec))
        .arg(qint64(st.st_mtim.tv_nsec), 9, 10, QLatin1Char('0'))
        .arg(qint64(st.st_ctim.tv_sec))
        .arg(qint64(st.st_ctim.tv_nsec), 9, 10, QLatin1Char('0'));
#else
    const QFileInfo file(path);
    if (!file.exists())
        return QString();
    return QStringLiteral("%1-%2-%3")
        .arg(file.size())
        .arg(file.lastModified().toMSecsSinceEpoch())
        .arg(file.metadataChangeTime().toMSecsSinceEpoch());
#endif
}

// The share file whose identity is now `now` is the one identified as
// `kept`. Entries stored before the change time was part of the identity
// hold it without its last part: they are compared on the parts they have.
bool sameShareFile(const QString &kept, const QString &now)
{
    if (kept == now)
        return true;
    const int last = now.lastIndexOf(QLatin1Char('-'));
    return last > 0 && now.left(last) == kept;
}

// The answer's ETag when that is a weak one; empty otherwise.
QString weakTagOf(const QNetworkReply *reply)
{
    const QByteArray etag = reply->rawHeader("ETag").trimmed();
    return etag.startsWith("W/") ? QString::fromLatin1(etag) : QString();
}

// An entity tag without its weak mark: two tags name the same version,
// compared weakly, when these are equal.
QString opaqueTag(const QString &tag)
{
    return tag.startsWith(QLatin1String("W/")) ? tag.mid(2) : tag;
}

ContentRange parseContentRange(const QByteArray &header)
{
    static const QRegularExpression re(QStringLiteral("^\\s*bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)\\s*$"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(header));
    ContentRange range;
    if (!m.hasMatch())
        return range;
    bool firstOk = false, lastOk = false, totalOk = true;
    range.first = m.captured(1).toLongLong(&firstOk);
    range.last = m.captured(2).toLongLong(&lastOk);
    if (m.captured(3) != QLatin1String("*"))
        range.total = m.captured(3).toLongLong(&totalOk);
    range.valid = firstOk && lastOk && totalOk && range.first <= range.last
                  && (range.total < 0 || range.last < range.total);
    return range;
}

// The size a 416 states ("bytes */N"): -1 when it states none (no
// Content-Range), -2 when its Content-Range cannot be read as one (another
// form, or an N that does not convert).
qint64 unsatisfiedTotal(const QByteArray &header)
{
    if (header.trimmed().isEmpty())
        return -1;
    static const QRegularExpression unsatisfied(QStringLiteral("^\\s*bytes\\s+\\*/(\\d+)\\s*$"));
    const QRegularExpressionMatch m = unsatisfied.match(QString::fromLatin1(header));
    if (!m.hasMatch())
        return -2;
    bool known = false;
    const qint64 total = m.captured(1).toLongLong(&known);
    return known ? total : -2;
}

#ifdef Q_OS_UNIX
// Why a whole file could not take the target's place, from the error of the
// rename, as the user is told it.
QString placeRefused(int error)
{
    switch (error) {
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST:
        return QStringLiteral("目标位置是一个文件夹");
    case ENOENT:
        return QStringLiteral("目标所在的文件夹已不存在");
    case ENOTDIR:
        return QStringLiteral("目标所在的路径已不是文件夹");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("目标所在的文件夹无法写入");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EBUSY:
        return QStringLiteral("目标正被占用");
    default:
        return QStringLiteral("系统错误码%1").arg(error);
    }
}
#endif

} // namespace

QNetworkRequest DownloadThread::workerRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    // The worker's requests carry no SOURCE.
    request.setRawHeader("ZUBINGORE", "ZUB");
    return request;
}

bool DownloadThread::waitForReply(QNetworkReply *reply, QEventLoop &loop, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    bool timedOut = false;
    QTimer check;
    check.setInterval(kStopCheckMs);
    QObject::connect(&check, &QTimer::timeout, &loop, [&]() {
        if (mCanceled.loadAcquire() || !running()) {
            abortedByWorker = true;
            reply->abort();
        } else if (timeoutMs > 0 && waited.elapsed() >= timeoutMs) {
            timedOut = true;
            abortedByWorker = true;
            reply->abort();
        } else if (reply == currentReply) {
            reportWrittenProgress();
        }
    });
    check.start();
    if (!reply->isFinished())
        loop.exec();
    return !timedOut;
}

bool DownloadThread::waitForSizeReply(QNetworkReply *reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit, Qt::DirectConnection);
    abortedByWorker = false;
    return waitForReply(reply, loop, NetworkHelper::effectiveTimeout(kSizeRequestTimeoutMs));
}

bool DownloadThread::getFileSize(const QUrl &url, qint64 fallback)
{
    if (!networkManager)
        return false;
    QNetworkReply *reply = networkManager->head(QNetworkRequest(url));
    if (!reply)
        return false;
    std::unique_ptr<QNetworkReply> owned(reply);
    const bool inTime = waitForSizeReply(reply);
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qDebug() << "DownloadThread getFileSize" << url.toString() << "status" << code;
    if (abortedByWorker && inTime)
        return false; // stopped, paused or deleted
    qint64 size = 0;
    // The length of an error page is not the file's.
    if (inTime && reply->error() == QNetworkReply::NoError && code >= 200 && code < 300)
        size = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (size <= 0)
        size = fallback;
    lastFileSize = size;
    if (size > 0)
        return true;
    fail(0, QStringLiteral("获取文件大小失败"));
    return false;
}

bool DownloadThread::getFileSizeByFullPath(QString pathId, QString relativePath, QString fileName)
{
    if (!networkManager)
        return false;
    const QUrl url(storageUrl(QStringLiteral("getFileSizeByFullPathName"), {{QStringLiteral("tenantId"), login.tenantId},
                                                                          {QStringLiteral("pathId"), pathId},
                                                                          {QStringLiteral("relativePath"), relativePath},
                                                                          {QStringLiteral("fileName"), fileName}}));
    QNetworkReply *reply = networkManager->get(workerRequest(url));
    if (!reply)
        return false;
    std::unique_ptr<QNetworkReply> owned(reply);
    const bool inTime = waitForSizeReply(reply);
    if (abortedByWorker && inTime)
        return false;
    const QByteArray body = reply->readAll();
    qDebug().noquote() << "DownloadThread getFileSizeByFullPath body:" << QString::fromUtf8(body.left(1024));
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    lastFileSize = doc.isObject() ? qint64(doc.object().value(QLatin1String("fileSize")).toDouble()) : 0;
    if (lastFileSize > 0)
        return true;
    lastFileSize = 0;
    fail(0, QStringLiteral("获取文件大小失败"));
    return false;
}

QString DownloadThread::folderChanged() const
{
    if (!taskFolder)
        return targetfolders::changeText(targetfolders::Change::Other, QString());
    QString level;
    const targetfolders::Change change = taskFolder->recheck(&level);
    if (change == targetfolders::Change::None)
        return QString();
    qWarning().noquote() << "DownloadThread:" << level << "is no longer the folder task" << mTaskId << "began in"
                         << (change == targetfolders::Change::Link ? "(a symbolic link now)" : "");
    return targetfolders::changeText(change, level);
}

QFile *DownloadThread::openFileForWrite(const QString &path, targetfolders::Step step)
{
    targetfolders::beforeStep(step, path);
    // The bytes go to the folder the user looks in only while its path leads
    // to the folder the task began in; in that folder only, and never through
    // a symbolic link at the target: it could lead them anywhere, whatever the
    // download root says.
    const QString changed = folderChanged();
    if (!changed.isEmpty()) {
        fail(4, QStringLiteral("未写入%1,因为%2").arg(path, changed));
        return nullptr;
    }
    const int fd = taskFolder->openEntry(QFileInfo(path).fileName(), O_RDWR | O_APPEND | O_CREAT);
    if (fd < 0) {
        qWarning().noquote() << "DownloadThread: cannot open" << QDir::toNativeSeparators(path) << "for writing:"
                             << QString::fromLocal8Bit(strerror(errno));
        return nullptr;
    }
    // Without a name: nothing of it is ever looked up by its path.
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered,
                    QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        qWarning().noquote() << "DownloadThread: cannot open" << QDir::toNativeSeparators(path) << "for writing:"
                             << file->errorString();
        return nullptr;
    }
    return file.release();
}

bool DownloadThread::downloadFile(DownloadFileInfo *info)
{
    currentFile = openFileForWrite(info->targetFileName, targetfolders::Step::OpenTarget);
    if (!currentFile) {
        fail(4, writeRefused(info->targetFileName));
        return false;
    }
    const auto closeTarget = [this]() {
        if (currentFile) {
            currentFile->close();
            delete currentFile;
            currentFile = nullptr;
        }
        currentFileInfo = nullptr;
    };
    qint64 start = currentFile->size();
    info->downloadedSize = start;
    mDownLoadTask->progress.storeRelease(progressSum());
    emit percentSign(mTaskId, true, info->targetFileName);
    if (start == 0 && info->fileSize == 0) {
        closeTarget();
        return true;
    }
    // A target as long as or longer than the size stated now: an earlier
    // start may have learnt a larger size from the server's ranges, which a
    // restart does not know (a kill can leave the target exactly at a short
    // stated size). Only the server's answer for the bytes after the
    // target's end tells: 416 with the target's length is the whole file; a
    // server without those bytes for a longer target fails it (bytes are only
    // ever appended: a longer target can never become the file).
    // A target at the size an earlier answer stated for this file is the
    // whole file: done without a request.
    const bool knownComplete = info->learntSize > 0 && start == info->fileSize && info->learntSize == info->fileSize;
    probeLonger = start >= info->fileSize && !knownComplete;
    restarted = false;
    versionRestarts = 0;
    std::fill(std::begin(restartsFor), std::end(restartsFor), 0);
    shortWholeAnswers.clear();

    if (info->type == 1) {
        downloadUrl = QUrl(info->srcFileName.trimmed(), QUrl::StrictMode);
        const QString scheme = downloadUrl.scheme().toLower();
        if (!downloadUrl.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            || downloadUrl.host().isEmpty()) {
            fail(4, QStringLiteral("file url %1 invalid").arg(info->srcFileName));
            closeTarget();
            return false;
        }
    }
    const auto storageAddress = [this, info]() {
        return QUrl(storageUrl(QStringLiteral("downloadFileByFullPathName"),
                               {{QStringLiteral("tenantId"), login.tenantId},
                                {QStringLiteral("pathId"), info->pathId},
                                {QStringLiteral("relativePath"), info->relativePath},
                                {QStringLiteral("fileName"), info->srcFileName},
                                {QStringLiteral("fileSize"), QString::number(info->fileSize)}}));
    };
    if (info->type != 1)
        downloadUrl = storageAddress();
    currentFileInfo = info;
    qint64 last = probeLonger ? start + launcher::downloadChunkSize
                              : qMin(info->fileSize - 1, start + launcher::downloadChunkSize);
    int chunkIndex = 0;
    int emptyRanges = 0;
    for (;;) {
        if (!currentFile || (!probeLonger && currentFile->size() >= info->fileSize))
            break;
        if (!running() || mCanceled.loadAcquire())
            break;
        const qint64 sizeBefore = info->fileSize;
        const int restartsBefore = versionRestarts;
        onDownload(chunkIndex, start, last);
        // A whole file that could not take the target's place ended the
        // task (its text is set) and may have left no target open.
        if (!currentFile)
            break;
        // A whole file without a length that came short for the probe: the
        // target kept its bytes, and the probe is sent again.
        if (probeLonger && !wholeAsideShort) {
            probeLonger = false;
            // (A changed file that began again is judged by its new size.)
            if (!restarted && info->fileSize < start && running()) {
                fail(4, QStringLiteral("目标文件%1比源文件大,无法续传").arg(info->targetFileName));
                break;
            }
        }
        // A Content-Range total above the size the file was fetched to has
        // raised it: the address names the size, the loop goes on to it.
        if (info->fileSize != sizeBefore && info->type != 1)
            downloadUrl = storageAddress();
        if (mDownLoadTask->errorType.loadAcquire() == 6) {
            // The server closed the connection: go on from what arrived.
            mDownLoadTask->errorType.storeRelease(0);
            currentFile->close();
            delete currentFile;
            currentFile = openFileForWrite(info->targetFileName, targetfolders::Step::ReopenTarget);
            if (!currentFile) {
                fail(4, writeRefused(info->targetFileName));
                break;
            }
        }
        const qint64 length = currentFile->size();
        // A range whose answer began the file again brought bytes, however
        // many the target now holds (starts again have their own bound).
        if (versionRestarts != restartsBefore) {
            emptyRanges = 0;
        } else if (length == start && running() && !mCanceled.loadAcquire()) {
            if (++emptyRanges >= kMaxEmptyRanges) {
                fail(0, networkError(QStringLiteral("服务器没有返回数据")));
                break;
            }
        } else {
            emptyRanges = 0;
        }
        start = length;
        last = probeLonger ? start + launcher::downloadChunkSize
                           : qMin(info->fileSize - 1, start + launcher::downloadChunkSize);
        // Begun again for another version: the next answer is the whole
        // file, so that it needs no resumed range, whose answer a server that
        // tags every answer anew could never show to be of the same version.
        // The range is open: the server's file may be larger than the size
        // stated for it (sizes learnt from the earlier version were set
        // aside), and the Content-Range total of the answer raises it.
        if (versionRestarts != restartsBefore && start == 0)
            last = -1;
        emit percentSign(mTaskId, true, info->targetFileName);
        ++chunkIndex;
    }
    wholeAside.reset();
    if (currentFile)
        info->downloadedSize = currentFile->size();
    closeTarget();
    mDownLoadTask->progress.storeRelease(progressSum());
    emit percentSign(mTaskId, true, info->targetFileName);
    if (!running() || info->downloadedSize != info->fileSize)
        return false;
    return targetStillThere(info);
}

bool DownloadThread::targetStillThere(const DownloadFileInfo *info)
{
    // The folder may have been moved aside while the last bytes came (no
    // later step looked): they are in the folder the task began in,
    // wherever it is now, and the file's path holds nothing of them. A task
    // told finished would send the user to a file that is not there.
    const QString changed = folderChanged();
    if (changed.isEmpty())
        return true;
    fail(4, QStringLiteral("未写入%1,因为%2").arg(info->targetFileName, changed));
    return false;
}

bool DownloadThread::onDownload(int chunkIndex, qint64 first, qint64 last)
{
    lastProgress = 0;
    lastSecond = 0;
    QNetworkRequest request = workerRequest(downloadUrl);
    request.setRawHeader("User-Agent", "MyOwnBrowser 1.0");
    // A negative last byte asks for everything from the first one on.
    const QByteArray range =
        "bytes=" + QByteArray::number(first) + '-' + (last >= 0 ? QByteArray::number(last) : QByteArray());
    request.setRawHeader("Range", range);
    // A resumed range is only of the version the target's bytes are of: a
    // server whose file changed answers the whole new file instead (200).
    ifRangeSent = first > 0 && currentFileInfo && !currentFileInfo->validator.isEmpty();
    if (ifRangeSent)
        request.setRawHeader("If-Range", currentFileInfo->validator.toLatin1());
    probeComplete = false;
    restartNextRange = false;
    wholeAsideShort = false;
    // No limit on the transfer as such; a transfer that delivers nothing for
    // this long is given up.
    request.setTransferTimeout(NetworkHelper::effectiveTimeout(kTransferTimeoutMs));
    qDebug().noquote() << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                       << "DownloadThread range" << chunkIndex << range << "of" << mTaskId;
    currentReply = networkManager ? networkManager->get(request) : nullptr;
    if (!currentReply) {
        fail(0, networkError(QStringLiteral("500")));
        return false;
    }
    // The reply holds at most this much unread: the network waits for the
    // disk instead of piling a range of a gigabyte up in memory.
    currentReply->setReadBufferSize(kReadBufferBytes);
    rangeFirst = first;
    replyWhole = false;
    replyChecked = false;
    replyAccepted = false;
    replyRefusal.clear();
    replyFailure.clear();
    abortedByWorker = false;
    QEventLoop loop;
    rangeLoop = &loop;
    QNetworkReply *reply = currentReply;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [this]() { httpReadyRead(); }, Qt::DirectConnection);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop,
                     [this](qint64 received, qint64 total) { networkReplyProgress(received, total); },
                     Qt::DirectConnection);
    QObject::connect(reply, &QNetworkReply::finished, &loop, [this]() { httpFinished(); }, Qt::DirectConnection);
    downloadTime.start();
    if (!reply->isFinished())
        waitForReply(reply, loop, 0);
    else
        httpFinished();
    rangeLoop = nullptr;
    // The finished reply goes now, not when the worker ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

bool DownloadThread::acceptReply()
{
    if (replyChecked)
        return replyAccepted;
    replyChecked = true;
    const int code = currentReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (code < 200 || code >= 300)
        return false; // an error page: its end is handled in httpFinished; nothing is kept
    const qint64 expected = currentFileInfo->fileSize;
    QString why = QStringLiteral("服务器未返回请求的数据范围");
    if (code == 206) {
        const QByteArray header = currentReply->rawHeader("Content-Range");
        const ContentRange range = parseContentRange(header);
        if (!range.valid) {
            why = QStringLiteral("Content-Range %1 无效").arg(QString::fromLatin1(header.left(200)));
        } else if (range.first == rangeFirst && currentFile && range.first == currentFile->size()) {
            const bool otherTotal = statesOtherTotal(range.total);
            // Once an answer stated the file's total, only the same total
            // shows that a later range is of the same file: one that states
            // none ("*") may be of a file replaced since, as a missing tag.
            const bool totalUntold = range.total < 0 && currentFileInfo->learntSize > 0;
            if (rangeFirst > 0 && (otherTotal || totalUntold || answerOfOtherVersion(currentReply))) {
                // A server that cannot be asked with If-Range (a weak tag, or
                // no validator at all) or that did not heed it, or one whose
                // validator stayed while its file changed: its answer tells
                // that the file changed, by its validator or by a total other
                // than the one an earlier answer stated, or cannot show that
                // it did not. None of these bytes is appended; the target is
                // emptied and the next range begins at 0.
                restartNextRange = restartFromZero(
                    currentReply, otherTotal || answerNamesOtherVersion(currentReply) ? RestartCause::OtherVersion
                                                                                      : RestartCause::VersionUntold);
                abortedByWorker = true;
                currentReply->abort();
                return false;
            }
            // From the first byte into an empty target: nothing of the
            // version an earlier run learnt the total of is there.
            if (otherTotal)
                setAsideLearntSource();
            // While no answer has stated the file's total the larger of the
            // sizes holds: a larger total raises the size the file is fetched
            // to (the listed size may be wrong); after a smaller one the next
            // range asks for the rest, and a server that has no more refuses
            // it (the task fails, it never ends short). Once a total is
            // stated, another one or none is another version (above); a
            // server that never states one is resumed by the target's length.
            if (range.total > currentFileInfo->fileSize)
                raiseFileSize(range.total);
            learnSource(currentReply, qMax<qint64>(range.total, 0));
            replyAccepted = true;
            return true;
        }
    } else if (code == 200) {
        // The whole file: usable only for a range that starts at its
        // beginning, and only as long as the file. Without a length it is
        // checked when it ends (httpFinished).
        bool known = false;
        const qint64 length = currentReply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        // The length of a whole file is its total.
        const bool otherTotal = known && statesOtherTotal(length);
        const bool otherVersion = rangeFirst > 0 && (otherTotal || answerOfOtherVersion(currentReply));
        if (probeLonger && known && currentFile && length == currentFile->size() && length >= expected
            && (!ifRangeSent || validatorOf(currentReply) == currentFileInfo->validator) && !otherVersion) {
            // Asked for what follows the target's end, a server that does
            // not take ranges sends its whole file: as long as the target
            // (and of the same version), the target is complete.
            if (length > expected)
                raiseFileSize(length);
            learnSource(currentReply, length);
            probeComplete = true;
            abortedByWorker = true;
            currentReply->abort();
            return false;
        }
        // A 200 to a range after the first byte is the whole file, whatever
        // it carries: of another version (an If-Range not met, tags that
        // differ) or from a server that ignores ranges. The target starts
        // again from its first byte with it, unless its length already shows
        // it is not the file (the target then keeps its bytes).
        if (rangeFirst > 0) {
            const qint64 listed = currentFileInfo->statedSize;
            const RestartCause cause = otherTotal || answerNamesOtherVersion(currentReply) ? RestartCause::OtherVersion
                                                                                          : RestartCause::WholeFile;
            if (known && length < listed) {
                why = QStringLiteral("服务器返回%1字节,文件为%2字节").arg(length).arg(listed);
            } else if (!known) {
                // Without a length an answer cut short ends as a whole one
                // does: the target gives up nothing until it is whole.
                if (!countRestart(currentReply, cause) || !beginWholeAside()) {
                    abortedByWorker = true;
                    currentReply->abort();
                    return false;
                }
                replyAccepted = true;
                return true;
            } else if (!restartFromZero(currentReply, cause)) {
                abortedByWorker = true;
                currentReply->abort();
                return false;
            }
        }
        // (Begun again above, the range now starts at the first byte.)
        if (rangeFirst == 0 && currentFile && currentFile->size() == 0) {
            if (known && statesOtherTotal(length))
                setAsideLearntSource();
            if (!known || length >= currentFileInfo->fileSize) {
                if (known && length > currentFileInfo->fileSize)
                    raiseFileSize(length);
                learnSource(currentReply, known ? length : 0);
                replyWhole = true;
                replyAccepted = true;
                return true;
            }
            why = QStringLiteral("服务器返回%1字节,文件为%2字节").arg(length).arg(currentFileInfo->fileSize);
        }
    }
    replyRefusal = QStringLiteral("HTTP %1, %2").arg(code).arg(why);
    abortedByWorker = true;
    currentReply->abort();
    return false;
}

bool DownloadThread::answerOfOtherVersion(const QNetworkReply *reply) const
{
    const DownloadFileInfo *info = currentFileInfo;
    const QString tag = QString::fromLatin1(reply->rawHeader("ETag").trimmed());
    // The answer has to show the version the target's bytes are of: an
    // answer without the fact kept for them (a server that lost its tags,
    // or a file replaced by one served without them) cannot.
    if (!info->validator.isEmpty()) {
        // A validator was sent in If-Range; a server that heeds it answers
        // 206 only for that version, and says so with the same validator.
        const QString strongTag = tag.startsWith(QLatin1String("W/")) ? QString() : tag;
        const QString date = QString::fromLatin1(reply->rawHeader("Last-Modified").trimmed());
        if (info->validator != strongTag && info->validator != date)
            return true;
    }
    // A weak tag kept beside a date still tells: a file replaced within the
    // same second keeps its Last-Modified, and only its tag is new. A server
    // that tags every answer anew costs one start again, after which the
    // file comes whole in one answer (see downloadFile).
    if (!info->weakTag.isEmpty())
        return tag.isEmpty() || opaqueTag(tag) != opaqueTag(info->weakTag);
    // Nothing kept from the earlier answers: nothing tells.
    return false;
}

bool DownloadThread::statesOtherTotal(qint64 total) const
{
    const qint64 kept = currentFileInfo->learntSize;
    return total >= 0 && kept > 0 && total != kept;
}

void DownloadThread::setAsideLearntSource()
{
    DownloadFileInfo *info = currentFileInfo;
    qWarning().noquote() << "DownloadThread: the server's file for" << info->targetFileName << "is no longer of"
                         << info->learntSize << "bytes; what was learnt of it is set aside";
    forgetLearntSource();
    emit sourceLearntSign(mTaskId, info->index, QString(), QString(), 0);
}

void DownloadThread::learnSource(const QNetworkReply *reply, qint64 statedTotal)
{
    DownloadFileInfo *info = currentFileInfo;
    // An answer from the first byte on: the target's bytes are all of its
    // version. Later ranges keep the version the earlier bytes are of.
    const bool fromStart = rangeFirst == 0 || (info->validator.isEmpty() && info->weakTag.isEmpty());
    const QString keptValidator = fromStart && reply ? validatorOf(reply) : info->validator;
    const QString keptWeakTag = fromStart && reply ? weakTagOf(reply) : info->weakTag;
    const qint64 keptSize = statedTotal > 0 ? statedTotal : (rangeFirst == 0 ? 0 : info->learntSize);
    if (keptValidator == info->validator && keptWeakTag == info->weakTag && keptSize == info->learntSize)
        return;
    info->validator = keptValidator;
    info->weakTag = keptWeakTag;
    info->learntSize = keptSize;
    emit sourceLearntSign(mTaskId, info->index, keptValidator, keptWeakTag, keptSize);
}

bool DownloadThread::answerNamesOtherVersion(const QNetworkReply *reply) const
{
    const QString &kept = currentFileInfo->validator;
    if (kept.isEmpty())
        return false;
    // A strong tag is kept as such (in quotes), a date as it was sent.
    if (kept.startsWith(QLatin1Char('"'))) {
        const QString tag = QString::fromLatin1(reply->rawHeader("ETag").trimmed());
        return !tag.isEmpty() && !tag.startsWith(QLatin1String("W/")) && tag != kept;
    }
    const QString date = QString::fromLatin1(reply->rawHeader("Last-Modified").trimmed());
    return !date.isEmpty() && date != kept;
}

bool DownloadThread::countRestart(const QNetworkReply *reply, RestartCause cause)
{
    DownloadFileInfo *info = currentFileInfo;
    // What was kept of the version the target's bytes are of, and what the
    // answer says of its own (for the log).
    QString kept = info->validator.isEmpty() ? info->weakTag : info->validator;
    if (info->learntSize > 0)
        kept += QStringLiteral(" (%1 bytes)").arg(info->learntSize);
    const QByteArray range = reply->rawHeader("Content-Range");
    const QString now = QString::fromLatin1(reply->rawHeader("ETag") + ' ' + reply->rawHeader("Last-Modified") + ' '
                                            + (range.isEmpty() ? reply->rawHeader("Content-Length") : range))
                            .simplified();
    ++restartsFor[int(cause)];
    if (versionRestarts >= kMaxVersionRestarts) {
        // A server whose answers never hold still (every answer another tag,
        // or every answer cut short of the end) would otherwise keep the
        // file starting again for ever. The target keeps the bytes of the
        // version it began with; nothing of this answer is added.
        qWarning().noquote() << "DownloadThread: the server's file for" << info->targetFileName << "is no longer"
                             << kept << "but" << (now.isEmpty() ? QStringLiteral("unknown") : now) << "after"
                             << versionRestarts << "starts again; the file fails";
        fail(0, QStringLiteral("%1(已从头下载%2次),未能下载%3,请稍后重试")
                    .arg(restartsText())
                    .arg(versionRestarts)
                    .arg(info->targetFileName));
        return false;
    }
    ++versionRestarts;
    qWarning().noquote() << "DownloadThread: the server's file for" << info->targetFileName << "is no longer"
                         << kept << "but" << (now.isEmpty() ? QStringLiteral("unknown") : now)
                         << "; fetched again from its first byte";
    return true;
}

QString DownloadThread::restartsText() const
{
    // Said as the answers showed it, all of them together (this one too):
    // answers that named another validator or stated another total show
    // that the file changed, several of them that it changed again and
    // again; a weak or missing tag only leaves the version unknown; whole
    // files sent for ranges are a server that does not resume.
    const int changed = restartsFor[int(RestartCause::OtherVersion)];
    if (changed > 1)
        return QStringLiteral("服务器上的文件在下载中多次变为其他版本");
    QString rest;
    if (restartsFor[int(RestartCause::VersionUntold)] > 0) {
        rest = QStringLiteral("服务器的回答无法表明与已下载的部分是同一版本的文件");
    } else {
        // Whole files without a length, each ended at the same length below
        // the file's, with no total stated by any answer: as far as the
        // answers tell, the server's whole file may be that long; only
        // what they did is said.
        const qint64 first = shortWholeAnswers.isEmpty() ? -1 : shortWholeAnswers.first();
        const bool alike = !shortWholeAnswers.isEmpty() && shortWholeAnswers.size() == versionRestarts
                           && currentFileInfo->learntSize == 0
                           && std::all_of(shortWholeAnswers.cbegin(), shortWholeAnswers.cend(),
                                          [first](qint64 length) { return length == first; });
        rest = alike ? QStringLiteral("服务器不支持续传,返回的整个文件每次都只有%1字节,少于文件的%2字节")
                           .arg(first)
                           .arg(currentFileInfo->statedSize)
                     : QStringLiteral("服务器不支持续传,整个文件多次未能传完");
    }
    // Changed once: the starts again that followed had causes of their own.
    return changed == 1 ? QStringLiteral("服务器上的文件在下载中变为其他版本;") + rest : rest;
}

void DownloadThread::forgetLearntSource()
{
    DownloadFileInfo *info = currentFileInfo;
    if (info->fileSize != info->statedSize) {
        mDownLoadTask->actualTotalFileSize.fetchAndAddOrdered(info->statedSize - info->fileSize);
        info->fileSize = info->statedSize;
    }
    info->validator.clear();
    info->weakTag.clear();
    info->learntSize = 0;
}

bool DownloadThread::restartFromZero(const QNetworkReply *reply, RestartCause cause)
{
    DownloadFileInfo *info = currentFileInfo;
    if (!countRestart(reply, cause))
        return false;
    if (!currentFile || !currentFile->resize(0)) {
        fail(4, writeRefused(info->targetFileName));
        return false;
    }
    forgetLearntSource();
    info->downloadedSize = 0;
    mDownLoadTask->progress.storeRelease(progressSum());
    emit sourceLearntSign(mTaskId, info->index, QString(), QString(), 0);
    rangeFirst = 0;
    restarted = true;
    return true;
}

bool DownloadThread::beginWholeAside()
{
    const QString target = currentFileInfo->targetFileName;
    // Beside the target (in the task's folder, so that a rename puts it in
    // the target's place), under a short name of its own that no other file
    // has (made anew, never opened if it is there): the target's name may be
    // as long as a name can be, and one made from it would not fit. It goes
    // when it is not taken.
    targetfolders::beforeStep(targetfolders::Step::MakeAside, target);
    const QString changed = folderChanged();
    if (!changed.isEmpty()) {
        fail(4, QStringLiteral("未写入%1,因为%2").arg(target, changed));
        return false;
    }
    auto aside = std::make_unique<targetfolders::AsideFile>(*taskFolder);
    if (!aside->create()) {
        qWarning().noquote() << "DownloadThread: cannot make a file beside" << target << ":"
                             << QString::fromLocal8Bit(strerror(errno));
        fail(4, writeRefused(target));
        return false;
    }
    wholeAside = std::move(aside);
    return true;
}

QFile *DownloadThread::replySink() const
{
    return wholeAside ? &wholeAside->file() : currentFile;
}

void DownloadThread::settleWholeAside(const QNetworkReply *reply)
{
    DownloadFileInfo *info = currentFileInfo;
    const std::unique_ptr<targetfolders::AsideFile> aside = std::move(wholeAside);
    const int status = mDownLoadTask->status.loadAcquire();
    const bool stopped = status == 2 || status == 6 || mCanceled.loadAcquire() || !running();
    const qint64 received = aside->file().size();
    const bool ended = reply->error() == QNetworkReply::NoError || reply->error() == QNetworkReply::RemoteHostClosedError;
    if (replyRefusal.isEmpty() && !stopped && ended && received == info->statedSize) {
        // The whole file: it takes the target's place, with the target's
        // permissions. The target stays open until the rename is done: a
        // whole file that cannot be put in its place leaves it as it was.
        const QString target = info->targetFileName;
        // Permissions that cannot be given leave the file with its own
        // (the owner's only): the file is still the whole file, and it is
        // taken.
        if (currentFile) {
            struct stat st {};
            if (::fstat(currentFile->handle(), &st) != 0 || ::fchmod(aside->file().handle(), st.st_mode & 07777) != 0)
                qWarning().noquote() << "DownloadThread: cannot give the whole file of" << target
                                     << "the target's permissions:" << QString::fromLocal8Bit(strerror(errno));
        }
        bool placed = false;
        QString why;
        // (Made without a name where the system allows it: the name is given
        // only now.) Put in the target's place in the task's folder, and
        // only while the folder's path still leads there.
        targetfolders::beforeStep(targetfolders::Step::PlaceWhole, target);
        why = folderChanged();
        if (why.isEmpty()) {
            switch (aside->placeAs(QFileInfo(target).fileName())) {
            case targetfolders::AsideFile::Placed::Yes:
                placed = true;
                break;
            case targetfolders::AsideFile::Placed::NotNamed:
            case targetfolders::AsideFile::Placed::NotRenamed: {
                const int error = errno;
                qWarning().noquote() << "DownloadThread: the whole file cannot be named" << target << ":"
                                     << strerror(error);
                why = placeRefused(error);
                break;
            }
            }
        }
        if (placed && currentFile) {
            currentFile->close();
            delete currentFile;
            currentFile = nullptr;
        }
        if (!placed) {
            qWarning().noquote() << "DownloadThread: cannot put the whole file at" << target << ":" << why;
            fail(4, QStringLiteral("整个文件已下载,但未能用它替换%1(%2),请重试").arg(target, why));
            info->downloadedSize = currentFile ? currentFile->size() : 0;
            mDownLoadTask->progress.storeRelease(progressSum());
            return;
        }
        currentFile = openFileForWrite(target, targetfolders::Step::ReopenTarget);
        if (!currentFile) {
            fail(4, writeRefused(target));
            const targetfolders::Entry left = taskFolder->entry(QFileInfo(target).fileName());
            info->downloadedSize = left.regular ? left.size : 0;
            mDownLoadTask->progress.storeRelease(progressSum());
            return;
        }
        qWarning().noquote() << "DownloadThread: the whole file of" << received << "bytes replaced" << target;
        forgetLearntSource();
        rangeFirst = 0;
        learnSource(reply, received);
        restarted = true;
    } else if (replyRefusal.isEmpty() && !stopped && ended && info->learntSize > 0 && received == info->learntSize) {
        // As long as the total an answer stated: the server's whole file,
        // smaller than the file is fetched to. Asking again brings the same;
        // the target keeps its bytes.
        qWarning().noquote() << "DownloadThread: the whole file for" << info->targetFileName << "has" << received
                             << "bytes, as stated, not" << info->statedSize << "; the target keeps its bytes";
        const QString size = received < info->listedSize
                                 ? QStringLiteral("小于列出的%1字节").arg(info->listedSize)
                                 : QStringLiteral("小于服务器此前声明的%1字节").arg(info->statedSize);
        fail(0, QStringLiteral("服务器返回的整个文件只有%1字节,%2,未能下载%3")
                    .arg(QString::number(received), size, info->targetFileName));
    } else if (replyRefusal.isEmpty() && !stopped && ended) {
        qWarning().noquote() << "DownloadThread: the whole file for" << info->targetFileName << "ended after"
                             << received << "of" << info->statedSize << "bytes; the target keeps its bytes";
        shortWholeAnswers << received;
        wholeAsideShort = true;
        restartNextRange = true;
    }
    info->downloadedSize = currentFile ? currentFile->size() : 0;
    mDownLoadTask->progress.storeRelease(progressSum());
}

QString DownloadThread::rangeNotThere(const QNetworkReply *reply) const
{
    const DownloadFileInfo *info = currentFileInfo;
    const qint64 total = unsatisfiedTotal(reply->rawHeader("Content-Range"));
    qWarning().noquote() << "DownloadThread: 416 for" << info->targetFileName << "from byte" << rangeFirst
                         << "; the server's file has"
                         << (total >= 0 ? QString::number(total)
                                        : QString::fromLatin1(reply->rawHeader("Content-Range").left(100)))
                         << "bytes, listed" << info->listedSize << ", fetched to" << info->fileSize;
    if (total == -2)
        return QStringLiteral("服务器拒绝了请求的数据范围(从第%1字节起),其声明的文件大小无法读取,未能下载%2")
            .arg(rangeFirst)
            .arg(info->targetFileName);
    // No total: nothing after the range's first byte, which lies inside the
    // listed size or beyond it (a size the server stated later).
    if (total < 0 && rangeFirst < info->listedSize)
        return QStringLiteral("服务器上的文件小于列出的%1字节,请求的数据范围不存在,未能下载%2")
            .arg(info->listedSize)
            .arg(info->targetFileName);
    if (total < 0)
        return QStringLiteral("服务器拒绝了请求的数据范围(从第%1字节起),未能下载%2")
            .arg(rangeFirst)
            .arg(info->targetFileName);
    if (total < info->listedSize)
        return QStringLiteral("服务器上的文件只有%1字节,小于列出的%2字节,请求的数据范围不存在,未能下载%3")
            .arg(total)
            .arg(info->listedSize)
            .arg(info->targetFileName);
    // Above the list: the size the file is fetched to came from the server
    // (its size answer, a range's total or a whole file's length).
    if (total < info->fileSize)
        return QStringLiteral(
                   "服务器上的文件只有%1字节,小于服务器此前声明的%2字节,请求的数据范围不存在,未能下载%3")
            .arg(total)
            .arg(info->fileSize)
            .arg(info->targetFileName);
    // A server that states the size and refuses a range inside it.
    return QStringLiteral("服务器拒绝了请求的数据范围(文件为%1字节,从第%2字节起),未能下载%3")
        .arg(total)
        .arg(rangeFirst)
        .arg(info->targetFileName);
}

void DownloadThread::raiseFileSize(qint64 size)
{
    qWarning() << "DownloadThread: the server states" << size << "bytes for" << currentFileInfo->targetFileName
               << "instead of" << currentFileInfo->fileSize << "; the file is fetched to the larger size";
    mDownLoadTask->actualTotalFileSize.fetchAndAddOrdered(size - currentFileInfo->fileSize);
    currentFileInfo->fileSize = size;
}

// A whole-file answer that was not the whole file leaves nothing behind: the
// target was empty when it began.
void DownloadThread::rollBackWholeAnswer()
{
    if (currentFile && currentFile->size() > 0 && !currentFile->resize(0))
        qWarning() << "DownloadThread: cannot empty" << currentFileInfo->targetFileName << currentFile->errorString();
}

void DownloadThread::refuseWholeAnswer()
{
    const qint64 received = currentFile ? currentFile->size() : 0;
    rollBackWholeAnswer();
    fail(0, networkError(QStringLiteral("HTTP 200, 服务器返回%1字节,文件为%2字节").arg(received).arg(currentFileInfo->fileSize)));
}

void DownloadThread::httpReadyRead()
{
    if (!currentReply || !currentFile || !currentFileInfo)
        return;
    if (!acceptReply()) {
        if (currentReply)
            currentReply->readAll(); // an error page is drained, never kept
        return;
    }
    // Through one buffer of the worker's: no allocation per chunk.
    if (ioBuffer.size() != kIoBufferBytes)
        ioBuffer.resize(kIoBufferBytes);
    // A whole file written beside the target is of the size stated for the
    // file before anything was learnt from the version the target holds.
    QFile *sink = replySink();
    const qint64 size = wholeAside ? currentFileInfo->statedSize : currentFileInfo->fileSize;
    while (currentReply && currentReply->bytesAvailable() > 0) {
        const qint64 n = currentReply->read(ioBuffer.data(), ioBuffer.size());
        if (n <= 0)
            return;
        const qint64 room = size - sink->size();
        const qint64 keep = qMin<qint64>(n, qMax<qint64>(room, 0));
        if (keep > 0 && sink->write(ioBuffer.constData(), keep) != keep) {
            fail(4, QStringLiteral("write data to file %1 fail").arg(currentFileInfo->targetFileName));
            abortedByWorker = true;
            currentReply->abort();
            return;
        }
        if (keep < n) {
            replyRefusal = QStringLiteral("服务器返回的数据多于文件大小");
            // Not a network error: the server sent more than the file holds.
            const QString what = wholeAside || replyWhole ? QStringLiteral("服务器返回的整个文件")
                                                          : QStringLiteral("服务器返回的数据");
            replyFailure = QStringLiteral("%1多于文件的%2字节,未能下载%3,请稍后重试")
                               .arg(what, QString::number(size), currentFileInfo->targetFileName);
            abortedByWorker = true;
            currentReply->abort();
            return;
        }
    }
}

void DownloadThread::networkReplyProgress(qlonglong bytesRead, qlonglong totalBytes)
{
    Q_UNUSED(totalBytes)
    if (!currentReply || !currentFileInfo)
        return;
    const qint64 ms = qMax<qint64>(downloadTime.elapsed(), 1);
    const double speed = qMax(0.0, double(bytesRead) * 1000.0 / double(ms));
    if (!running() || mCanceled.loadAcquire()) {
        abortedByWorker = true;
        currentReply->abort();
        return;
    }
    if (QFile *sink = replySink())
        currentFileInfo->downloadedSize = sink->size();
    const qint64 progress = progressSum();
    mDownLoadTask->progress.storeRelease(progress);
    mDownLoadTask->speed = downloadnames::speedText(speed);
    if (progress - lastProgress > kProgressStep) {
        emit percentSign(mTaskId, false, QString());
        lastProgress = progress;
    }
}

// The reply announces its progress at most every 100 ms and only as bytes
// arrive, so the end of a burst followed by a stall is never announced: the
// stop check reports whatever reached the file since the last report.
void DownloadThread::reportWrittenProgress()
{
    if (!currentFile || !currentFileInfo)
        return;
    currentFileInfo->downloadedSize = replySink()->size();
    const qint64 progress = progressSum();
    mDownLoadTask->progress.storeRelease(progress);
    if (progress != lastProgress) {
        emit percentSign(mTaskId, false, QString());
        lastProgress = progress;
    }
}

void DownloadThread::httpFinished()
{
    if (!currentReply) {
        qWarning() << "DownloadThread httpFinished without a reply in flight";
        if (rangeLoop)
            rangeLoop->quit();
        return;
    }
    QNetworkReply *reply = currentReply;
    if (replyRefusal.isEmpty() && reply->bytesAvailable() > 0)
        httpReadyRead();
    if (replyWhole && !replyRefusal.isEmpty())
        rollBackWholeAnswer();
    if (wholeAside)
        settleWholeAside(reply);
    currentReply = nullptr;
    const int status = mDownLoadTask->status.loadAcquire();
    if (!replyRefusal.isEmpty()) {
        fail(0, replyFailure.isEmpty() ? networkError(replyRefusal) : replyFailure);
    } else if (status == 2 || status == 6 || (abortedByWorker && mCanceled.loadAcquire())) {
        // Paused, deleted or stopped: the target keeps what arrived.
    } else if (probeComplete) {
        // The whole file answered for what follows the target: it is complete.
    } else if (restartNextRange) {
        // An answer of another version, given up: the loop begins at 0.
    } else {
        const QString text = QUrl::fromPercentEncoding(reply->rawHeader("errorInfo"));
        if (!text.isEmpty()) {
            fail(0, networkError(text));
        } else if (reply->error() == QNetworkReply::RemoteHostClosedError) {
            mDownLoadTask->errorType.storeRelease(6);
        } else if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 416
                   && statesOtherTotal(unsatisfiedTotal(reply->rawHeader("Content-Range")))) {
            // The server's file is no longer of the size an earlier answer
            // stated: another version, which may be smaller than the bytes
            // the target holds. They go; the next range begins at 0.
            restartNextRange = restartFromZero(reply, RestartCause::OtherVersion);
        } else if (probeLonger
                   && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 416) {
            // "bytes */N": the server's size. The target holding exactly N
            // bytes is the whole file; anything else is longer than it.
            const qint64 total = unsatisfiedTotal(reply->rawHeader("Content-Range"));
            const bool known = total >= 0;
            if (known && currentFile && total == currentFile->size() && total >= currentFileInfo->fileSize) {
                if (total > currentFileInfo->fileSize)
                    raiseFileSize(total);
                learnSource(nullptr, total);
            } else if (total == -1 && currentFile && currentFile->size() == currentFileInfo->fileSize) {
                // No total to compare: nothing follows the target's end, and
                // the target has exactly the size stated for the file.
            } else if (total == -2) {
                // A total that cannot be read shows neither a complete
                // target nor a longer one.
                fail(0, rangeNotThere(reply));
            } else {
                fail(4, QStringLiteral("目标文件%1比源文件大,无法续传").arg(currentFileInfo->targetFileName));
            }
        } else if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 416) {
            fail(0, rangeNotThere(reply));
        } else if (reply->error() != QNetworkReply::NoError) {
            const QString why = reply->error() == QNetworkReply::OperationCanceledError && !abortedByWorker
                                    ? QStringLiteral("传输超时")
                                    : reply->errorString();
            fail(0, networkError(why));
        } else {
            const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (code < 200 || code >= 300)
                fail(0, networkError(QStringLiteral("HTTP %1").arg(code)));
            else if (replyWhole && currentFile && currentFile->size() != currentFileInfo->fileSize)
                refuseWholeAnswer();
        }
    }
    reply->deleteLater();
    if (rangeLoop)
        rangeLoop->quit();
}

qint64 DownloadThread::copyBlock(QFile &source, QFile &target, qint64 block, bool *kernelCopy)
{
#ifdef Q_OS_LINUX
    if (*kernelCopy) {
        // The kernel moves the bytes from file to file; the block, the checks
        // between blocks and the end of the target stay as they are.
        loff_t in = source.pos();
        loff_t out = target.size();
        qint64 done = 0;
        while (done < block) {
            const ssize_t n = ::copy_file_range(source.handle(), &in, target.handle(), &out, size_t(block - done), 0);
            if (n > 0) {
                done += n;
                continue;
            }
            if (n == 0)
                break;
            if (done == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP
                              || errno == EBADF)) {
                *kernelCopy = false; // not between these files: read and write
                break;
            }
            return -2;
        }
        if (*kernelCopy) {
            source.seek(in);
            target.seek(out);
            return done;
        }
    }
#else
    *kernelCopy = false;
#endif
    if (ioBuffer.size() < block)
        ioBuffer.resize(int(block));
    const qint64 n = source.read(ioBuffer.data(), block);
    if (n < 0)
        return -1;
    if (n > 0 && target.write(ioBuffer.constData(), n) != n)
        return -2;
    return n;
}

bool DownloadThread::copyFile(DownloadFileInfo *info)
{
    QFile source(info->srcFileName);
    if (info->fileSize == 0 || !source.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        fail(3, QStringLiteral("read file %1 fail").arg(info->srcFileName));
        return false;
    }
    // The target's bytes are the beginning of this source only when the
    // identity kept when they were copied is the source's now: a source
    // replaced or rewritten between two runs starts the copy from 0.
    // Nothing kept (an entry of an older client): nothing tells, the
    // target is resumed by its length; an identity kept without the change
    // time (also an older client's) is compared on the parts it has.
    const QString identity = shareFileIdentity(info->srcFileName);
    // The target in the task's folder, only while the folder's path still
    // leads there (see openFileForWrite).
    const QString entryName = QFileInfo(info->targetFileName).fileName();
    targetfolders::beforeStep(targetfolders::Step::OpenTarget, info->targetFileName);
    const QString folderNow = folderChanged();
    if (!folderNow.isEmpty()) {
        fail(2, QStringLiteral("未打开%1,因为%2").arg(info->targetFileName, folderNow));
        return false;
    }
    QFile target;
    qint64 existing = 0;
    bool fromZero = false;
    // The name itself: a link there is no file of the task, and is never
    // opened through (below).
    const targetfolders::Entry found = taskFolder->entry(entryName);
    if (found.regular) {
        existing = found.size;
        if (existing > 0 && !info->validator.isEmpty() && !sameShareFile(info->validator, identity)) {
            qWarning().noquote() << "DownloadThread: the source" << info->srcFileName << "is no longer"
                                 << info->validator << "but" << (identity.isEmpty() ? QStringLiteral("unknown") : identity)
                                 << ";" << info->targetFileName << "is copied again from its first byte";
            fromZero = true;
            existing = 0;
        }
        info->downloadedSize = existing;
        mDownLoadTask->progress.storeRelease(progressSum());
        emit percentSign(mTaskId, true, info->targetFileName);
        if (!fromZero && existing == info->fileSize)
            return true;
        if (!fromZero && existing > info->fileSize) {
            fail(4, QStringLiteral("目标文件%1比源文件大,无法续传").arg(info->targetFileName));
            return false;
        }
    }
    // Written only at its end (appended), through a descriptor the kernel
    // copy can use.
    bool opened = false;
    const int fd = taskFolder->openEntry(entryName, O_RDWR | O_CREAT);
    if (fd >= 0) {
        opened = target.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
        if (!opened)
            ::close(fd);
    } else {
        qWarning().noquote() << "DownloadThread: cannot open" << QDir::toNativeSeparators(info->targetFileName)
                             << "for writing:" << QString::fromLocal8Bit(strerror(errno));
    }
    if (!opened || (fromZero && !target.resize(0)) || !target.seek(target.size())) {
        source.close();
        fail(2, QStringLiteral("open file %1 fail").arg(info->targetFileName));
        return false;
    }
    // Kept with the task before the first byte is added, so that a later
    // start knows which source the target's bytes are of.
    if (identity != info->validator) {
        info->validator = identity;
        emit sourceLearntSign(mTaskId, info->index, identity, QString(), 0);
    }
    existing = target.size();
    source.seek(existing);
    const qint64 size = source.size();
    qint64 block = 10485760;
    if (size < 1048576)
        block = 1024;
    else if (size < 31457280)
        block = 1048576;
    else if (size < 104857600)
        block = 5242880;
    mDownLoadTask->copyBlockSize = int(block);
    bool kernelCopy = true;
    qint64 progress = mDownLoadTask->progress.loadAcquire();
    lastProgress = progress;
    lastSecond = QTime::currentTime().second();
    // The source went away, changed its size or was rewritten or replaced
    // under the copy: the bytes copied are no longer the beginning of a file
    // that is there, and a target left under its final name would look like
    // a finished file. It goes (from the folder the copy began in, wherever
    // that folder is now, and only while the name there is still this
    // copy's file: never through a link, never a file put at its name
    // since); a later start copies afresh whatever the share holds then.
    const auto dropChangedCopy = [&](int errorType, const QString &errorInfo) {
        fail(errorType, errorInfo);
        const targetfolders::Entry copied = targetfolders::entryOfHandle(target.handle());
        target.close();
        if (mDownLoadTask->status.loadAcquire() == 4) {
            targetfolders::beforeStep(targetfolders::Step::RemovePartial, info->targetFileName);
            if (taskFolder->removeEntry(entryName, copied))
                qWarning().noquote() << "DownloadThread: the source changed during the copy;" << info->targetFileName
                                     << "removed";
            else
                qWarning().noquote() << "DownloadThread: cannot remove the partial copy" << info->targetFileName << ":"
                                     << QString::fromLocal8Bit(strerror(errno));
        }
        const targetfolders::Entry left = taskFolder->entry(entryName);
        info->downloadedSize = left.regular ? left.size : 0;
        mDownLoadTask->progress.storeRelease(progressSum());
        return false;
    };
    const QString readFailed = QStringLiteral("read file %1 fail").arg(info->srcFileName);
    const QString changed = QStringLiteral("源文件%1在复制过程中被改动,请重试").arg(info->srcFileName);
    // While the copy runs the whole identity counts: a rewrite in place of
    // the same size with its times set back shows only in the change time,
    // which a change of mode or owner moves as well. Such a change fails a
    // copy that could have gone on; that costs a retry, where taking a
    // rewrite for it would end the copy with bytes of two versions.
    for (;;) {
        pauseBeforeBlock();
        if (source.atEnd()) {
            // Complete only with as many bytes as the source had when the
            // task took its size.
            if (target.size() != info->fileSize || shareFileIdentity(info->srcFileName) != identity)
                return dropChangedCopy(3, changed);
            emit percentSign(mTaskId, true, info->targetFileName);
            info->downloadedSize = target.size();
            mDownLoadTask->progress.storeRelease(progressSum());
            return targetStillThere(info);
        }
        if (mCanceled.loadAcquire() || !running()) {
            info->downloadedSize = target.size();
            return false;
        }
        if (!QFileInfo::exists(info->srcFileName))
            return dropChangedCopy(1, QStringLiteral("源文件不存在"));
        // Changed its size, or rewritten or replaced: the bytes copied are
        // of another version than the ones that would follow.
        if (source.size() != info->fileSize || shareFileIdentity(info->srcFileName) != identity)
            return dropChangedCopy(3, changed);
        const qint64 n = copyBlock(source, target, block, &kernelCopy);
        if (n == -2) {
            // What was written is the source's beginning: it stays, and a
            // later start goes on from it.
            fail(4, QStringLiteral("write data to file %1 fail").arg(info->targetFileName));
            info->downloadedSize = target.size();
            mDownLoadTask->progress.storeRelease(progressSum());
            return false;
        }
        if (n <= 0) {
            fail(3, readFailed);
            info->downloadedSize = target.size();
            return false;
        }
        progress = qMin(progress + n, mDownLoadTask->actualTotalFileSize.loadAcquire());
        mDownLoadTask->progress.storeRelease(progress);
        const int second = QTime::currentTime().second();
        const int seconds = qMax(1, second - lastSecond);
        mDownLoadTask->speed = downloadnames::speedText(qMax<qint64>(0, progress - lastProgress) / double(seconds));
        emit percentSign(mTaskId, false, info->targetFileName);
        lastProgress = progress;
        lastSecond = second;
    }
}

void DownloadThread::replyHttpFinished()
{
    qDebug() << "DownloadThread replyHttpFinished on thread" << QThread::currentThreadId();
    if (rangeLoop)
        rangeLoop->quit();
}
