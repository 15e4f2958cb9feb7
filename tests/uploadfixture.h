#pragma once

// Shared by the upload worker suites: task records, source files with known
// content, a worker run over the real work queue with its signals recorded on
// the test's thread, and a reader for the multipart bodies the fake resource
// server recorded.

#include "database/uploadtask.h"
#include "fakeserverprocess.h"
#include "launcherglobal.h"
#include "upload/uploadthread.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutexLocker>
#include <QObject>
#include <QString>
#include <QTest>

#include <memory>

namespace UploadFixture {

const QString kToken = QStringLiteral("demo-upload-token");
const QString kTenant = QStringLiteral("t1");
const QString kUser = QStringLiteral("u1");
const qint64 MiB = 1048576;

// Session state as the client holds it after a login: the token, the work
// mode and the user's names, written the way the GUI thread writes them.
inline void setSession(int workMode, const QString &token = kToken)
{
    launcher::LoginWriteLocker lock;
    launcher::workMode = workMode;
    launcher::mUploadToken = token;
    launcher::sLoginInfo->tenantId = kTenant;
    launcher::sLoginInfo->userId = kUser;
    launcher::sLoginInfo->userName = QStringLiteral("zhangwei");
    launcher::sLoginInfo->showUserName = QStringLiteral("张伟");
}

// A file of size bytes whose content depends on seed; sparse (zeros) when
// sparse is set.
inline bool writeFile(const QString &path, qint64 size, quint32 seed = 1, bool sparse = false)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (sparse)
        return f.resize(size);
    // Filled through the raw bytes: indexing the array byte by byte costs a
    // third of a second per file in the sanitizer build.
    QByteArray block(int(qMin<qint64>(size, MiB)), Qt::Uninitialized);
    char *bytes = block.data();
    quint32 x = seed * 2654435761u + 1;
    for (int i = 0; i < block.size(); ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 24);
    }
    qint64 left = size;
    qint64 n = 0;
    while (left > 0) {
        // Every MiB differs from the others, so a chunk sent to the wrong
        // offset changes the checksum.
        const int length = int(qMin<qint64>(left, block.size()));
        bytes[0] = char(n++);
        if (f.write(bytes, length) != length)
            return false;
        left -= length;
    }
    return true;
}

inline QByteArray sha256Of(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

// A waiting top-level task of t1/u1 for the local file at path.
inline std::unique_ptr<UPLOAD_TASK> newTask(const QString &id, const QString &path)
{
    auto task = std::make_unique<UPLOAD_TASK>();
    task->id = id;
    task->status = UPLOAD_STATUS_STOP;
    task->filePath = path;
    task->fileName = QFileInfo(path).fileName();
    task->tenantId = kTenant;
    task->createUserId = kUser;
    task->batchId = QStringLiteral("batch-1");
    task->resourceId = QStringLiteral("res-") + id;
    task->resourceName = QFileInfo(path).completeBaseName();
    task->source = QStringLiteral("Launcher");
    task->targetFolderId = QStringLiteral("f-news");
    task->type = 2;
    task->destFilePath = QStringLiteral("/store/2024/news");
    task->destUncPath = QStringLiteral("\\\\srv\\media\\2024\\news");
    task->destRelativePath = QStringLiteral("2024\\news");
    return task;
}

// The worker's signals, delivered to the test's thread.
class WorkerLog : public QObject
{
public:
    explicit WorkerLog(UploadThread *worker)
    {
        connect(worker, &UploadThread::noticeStatusChange, this,
                [this](const QString &id, int status) { notices << qMakePair(id, status); }, Qt::QueuedConnection);
        connect(worker, &UploadThread::percentSign, this,
                [this](const QString &id, bool done) { percents << qMakePair(id, done); }, Qt::QueuedConnection);
        connect(worker, &UploadThread::uploadTaskToDbSig, this,
                [this](const QString &id, qlonglong size, int status, const QString &realId, const QString &name) {
                    dbWrites << QJsonObject{{"id", id}, {"uploadedSize", size}, {"status", status},
                                            {"realId", realId}, {"sourceName", name}};
                },
                Qt::QueuedConnection);
        connect(worker, &UploadThread::uploadFinishedSlot, this, [this](const QString &id) { finished << id; },
                Qt::QueuedConnection);
        connect(worker, &UploadThread::upThreadFinished, this, [this](UploadThread *) { ended = true; },
                Qt::QueuedConnection);
    }

    int percentCount(const QString &id, bool done) const { return percents.count(qMakePair(id, done)); }

    QList<QPair<QString, int>> notices;
    QList<QPair<QString, bool>> percents;
    QList<QJsonObject> dbWrites;
    QStringList finished;
    bool ended = false;
};

inline void enqueue(const QList<UPLOAD_TASK *> &tasks)
{
    QMutexLocker locker(&launcher::uploadTaskQueueMutex);
    launcher::uploadTaskWorkQueue.append(tasks);
}

// One worker over the work queue, its signals recorded on the test's thread;
// stopped and joined when it goes.
struct WorkerRun
{
    std::unique_ptr<UploadThread> worker = std::make_unique<UploadThread>();
    WorkerLog log{worker.get()};

    void start(const QList<UPLOAD_TASK *> &tasks)
    {
        enqueue(tasks);
        worker->start();
    }
    // True once the worker has reported count tasks done.
    bool waitFinished(int count, int timeoutMs = 60000)
    {
        return QTest::qWaitFor([&] { return log.finished.size() >= count; }, timeoutMs);
    }
    bool run(UPLOAD_TASK *task)
    {
        start({task});
        return waitFinished(1);
    }
    ~WorkerRun()
    {
        worker->stop();
        worker->wait();
    }
};

inline void clearQueue()
{
    QMutexLocker locker(&launcher::uploadTaskQueueMutex);
    launcher::uploadTaskWorkQueue.clear();
}

inline int queueLength()
{
    QMutexLocker locker(&launcher::uploadTaskQueueMutex);
    return launcher::uploadTaskWorkQueue.size();
}

// One part of a recorded multipart body.
struct Part
{
    QByteArray disposition; // the Content-Disposition value
    QList<QByteArray> headerLines;
    QByteArray data;

    QByteArray param(const QByteArray &name) const
    {
        const QByteArray key = name + "=\"";
        const int at = disposition.indexOf("; " + key);
        if (at < 0)
            return QByteArray();
        const int from = at + 2 + key.size();
        return disposition.mid(from, disposition.indexOf('"', from) - from);
    }
};

inline QByteArray recordedBody(const QJsonObject &record)
{
    const QString body = record.value(QStringLiteral("body")).toString();
    return record.value(QStringLiteral("bodyEncoding")).toString() == QLatin1String("base64")
        ? QByteArray::fromBase64(body.toLatin1())
        : body.toUtf8();
}

// The parts of a body with the boundary "--------------------------", as far
// as the record kept it.
inline QList<Part> multipartParts(const QByteArray &body)
{
    const QByteArray delimiter = "--" + QByteArray(26, '-');
    QList<Part> parts;
    int pos = 0;
    while (body.mid(pos, delimiter.size()) == delimiter && body.mid(pos + delimiter.size(), 2) == "\r\n") {
        pos += delimiter.size() + 2;
        const int headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            break;
        Part part;
        part.headerLines = body.mid(pos, headEnd - pos).split('\n');
        for (QByteArray &line : part.headerLines) {
            line = line.trimmed();
            if (line.toLower().startsWith("content-disposition:"))
                part.disposition = line.mid(int(qstrlen("content-disposition:"))).trimmed();
        }
        const int dataStart = headEnd + 4;
        int end = body.indexOf("\r\n" + delimiter, dataStart);
        if (end < 0)
            end = body.size(); // the record kept only the start of the body
        part.data = body.mid(dataStart, end - dataStart);
        parts << part;
        pos = end + 2;
    }
    return parts;
}

inline QStringList partNames(const QList<Part> &parts)
{
    QStringList names;
    for (const Part &p : parts)
        names << QString::fromUtf8(p.param("name"));
    return names;
}

inline QByteArray partValue(const QList<Part> &parts, const QByteArray &name)
{
    for (const Part &p : parts) {
        if (p.param("name") == name)
            return p.data;
    }
    return QByteArray();
}

// The chunk numbers of the recorded chunk requests, in order.
inline QList<int> sentChunks(FakeServerProcess &server)
{
    QList<int> chunks;
    for (const QJsonValue &v : server.requests(QStringLiteral("/plupload/plupload/upload2")))
        chunks << partValue(multipartParts(recordedBody(v.toObject())), "chunk").toInt();
    return chunks;
}

// The stored upload of fileId in a state the server reported.
inline QJsonObject uploadRecordIn(const QJsonObject &state, const QString &fileId)
{
    const QJsonObject store = state.value(QStringLiteral("plupload")).toObject();
    const QString realId = store.value(QStringLiteral("byFileId")).toObject().value(fileId).toString();
    return store.value(QStringLiteral("files")).toObject().value(realId).toObject();
}

inline QJsonObject uploadRecordOf(FakeServerProcess &server, const QString &fileId)
{
    return uploadRecordIn(server.state(), fileId);
}

inline QJsonArray registrationsOf(FakeServerProcess &server)
{
    return server.state().value(QStringLiteral("registrations")).toArray();
}

} // namespace UploadFixture
