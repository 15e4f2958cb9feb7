#pragma once

#include "launcherglobal.h"
#include "upload/uploadhttpclient.h"

#include <QAtomicInteger>
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

struct UPLOAD_TASK;

// The outcome of one chunk request.
struct UploadResult
{
    QString realId;  // the task's server file id at the time of the request
    int chunk = 0;   // chunk number
    int bytes = 0;   // file bytes the request carried
    bool ok = false;
    QString message; // "success", or the failure text
};

// An upload worker: takes upload tasks from launcher::uploadTaskWorkQueue and
// carries each to its end on its own thread. It asks whether the task's
// resource is registered already, then either registers the file with the
// upload service, resumes what the service holds and sends the rest chunk by
// chunk (work mode 1), or copies the file into the mounted storage share
// (work mode 0), and finally registers the resource.
//
// Threads: the object belongs to the thread that creates it (the upload
// manager's); its constructor, destructor, stop() and tryDeleteThread() run
// there. run() and every step it calls run on the worker's own thread, which
// sends its own blocking requests through an HTTP client of its own. The
// worker reports only through its queued signals and through the task record
// (UPLOAD_TASK's rules: status atomic, the other shared fields locked or
// atomic). It takes a copy of the login, the preferences and the upload token
// with each task and works with that copy to the task's end.
//
// Stop requests: the manager pauses (3) or deletes (0) a task by writing its
// status. The worker reads the status of the top-level task in work before
// every request, chunk, block and file, and changes it only from the values it
// set itself (4 and 5), so a status the manager wrote is never overwritten.
// stop() ends the worker at once: it wakes an idle worker and aborts the
// request in flight; the task in work keeps its status.
//
// Tests may call the steps below on a worker that was never started, from
// their own thread, after beginTask().
class UploadThread : public QThread
{
    Q_OBJECT
public:
    explicit UploadThread(QObject *parent = nullptr);
    ~UploadThread() override;

    // --- manager thread -----------------------------------------------------
    void stop();
    // Connected to finished(): schedules the deletion of the worker.
    void tryDeleteThread();

    // Consecutive polls that found no task.
    int emptyPolls() const { return emptyPollCount.loadAcquire(); }

    // --- the steps of one task (worker thread) -------------------------------
    // Makes task the top-level task in work and takes the copies of the login,
    // the preferences and the upload token that its requests use.
    void beginTask(UPLOAD_TASK *task);
    // Transfer of one file (the top-level task or one of its children): false
    // when the task failed before its transfer began, else true.
    bool processUpload(UPLOAD_TASK *task);
    // The top-level task in work fails (status 1).
    void sendErrorRecordInfo();

    // True when the resource service knows the resource id.
    bool resourceExist(const QString &resourceId);
    // Registers the file with the upload service and runs the resume check.
    void startAddFile(UPLOAD_TASK *task);
    void getChunkRecord(UPLOAD_TASK *task);
    void getOffSize(UPLOAD_TASK *task);
    UploadResult mUpload2(UPLOAD_TASK *task, const QString &chunk);
    // Registers the top-level task's resource (POST; the retry: PUT).
    void startAddResource(bool isRetry);
    // Copies the file into the share; true when the copy is complete.
    bool copyFile(UPLOAD_TASK *task);

    // Progress: one sample of bytes sent in ms milliseconds (at most five are
    // kept), and their average in bytes per second.
    void addSpeedSample(qint64 bytes, qint64 ms);
    double averageSpeed();

    // Chunk numbers of the service's chunk record (filled by the resume check).
    QStringList heldChunks() const { return hasUpChunkList; }

    // --- pure helpers ----------------------------------------------------------
    static QString formatSpeed(double bytesPerSecond);
    // The bytes a chunk counts for (the last one holds the rest of the file).
    static qint64 computeChunkUploadedSize(const UPLOAD_TASK *task, int chunk);
    // The relative reference of the byte-offset check.
    static QString createGetOffsizeRequest(const UPLOAD_TASK *task);
    // Fills the multipart body of a chunk request: the ten text parts, the
    // file part (the chunk's bytes, read from the file while they are sent)
    // and the closing delimiter. Returns the number of file bytes the file
    // part carries: the chunk's size, or less when the file no longer holds
    // the whole chunk.
    static qint64 createUploadFileRequest(const UPLOAD_TASK *task, int chunk, UploadHttpClient::Body *body);
    // The source name with the file name's extension.
    static QString getRealName(const QString &fileName, const QString &sourceName);
    static QJsonObject createResourceFileEntry(const UPLOAD_TASK *task);
    // sourceName, a period and the file name's extension.
    static QString createTargetFileName(const UPLOAD_TASK *task);
    static QString audioChannelIndex(const QString &fileName);
    // The server-side base name of a share copy, by the task's name rule.
    static QString createSourceName(const UPLOAD_TASK *task);
    static QString filterName(const QString &text);
    // The local directory (with a trailing "/") of a destination UNC path:
    // the share name and the path after the host, below the share root.
    // Empty when the path names no share or climbs out of it ("..").
    static QString localShareDirectory(const QString &uncPath);
    // True when the share that localDir lies in is mounted.
    static bool isShareUncPath(const QString &localDir, const QString &relativePath);
    static QString mkMutiDir(const QString &path);
    // Where the share copy of the task lies: the local share directory of its
    // destination and its target name; empty when it has no server-side
    // name yet or its destination names no share directory.
    static QString shareTargetPath(const UPLOAD_TASK *task);
    // Removes the share copy of an abandoned task when it holds less than
    // wholeSize bytes (a copy cut short). A whole copy is kept: its
    // registration may have reached the server although its answer did
    // not. True when a file was removed.
    static bool removePartialShareCopy(const UPLOAD_TASK *task, qint64 wholeSize);

    // Test seam: the interval of the idle poll (10000 ms in the program); 0
    // restores it.
    static void setIdlePollIntervalForTests(int ms);
    // Test seam: a share copy waits this long before each block (stop()
    // still ends the wait at once), so that a test can end a copy in its
    // middle; 0, the program's value, copies at full speed.
    static void setCopyPaceForTests(int msPerBlock);

signals:
    void noticeStatusChange(QString id, int status);
    void uploadTaskToDbSig(QString id, qlonglong uploadedSize, int status, QString realId, QString sourceName);
    void percentSign(QString id, bool currentChunkFinished);
    void uploadFinishedSlot(QString id);
    void upThreadFinished(UploadThread *thread);

protected:
    void run() override;

private:
    struct HttpReply
    {
        int status = 0;      // HTTP status, 0 when there is none
        QByteArray body;
        bool canceled = false; // stop() ended the request
        bool fileFailed = false; // the chunk's file could not be read to its end
    };

    UPLOAD_TASK *takeHead();
    void workOn(UPLOAD_TASK *task);
    void processChildren(UPLOAD_TASK *parent);
    void sendChunks(UPLOAD_TASK *task);
    void recordProgress(UPLOAD_TASK *task);
    void idleSleep();
    void pauseBeforeBlock();

    bool stopRequested() const;
    bool setStatus(UPLOAD_TASK *task, int status);
    void fail(UPLOAD_TASK *task, const QString &message);
    // The file in transfer as it was when its transfer began (processUpload;
    // a share copy started on its own takes it itself). True, after the task
    // has failed with a text that says so, when the file now has another size
    // or modification time; a file that is gone is left to the read that
    // fails on it.
    void takeFileStamp(const QFileInfo &file);
    bool failedOnChangedFile(UPLOAD_TASK *task);

    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // ZUBINGORE, SOURCE, for the upload service X-Access-Token, and Content-Type.
    Headers requestHeaders(const QByteArray &contentType, bool uploadService) const;
    HttpReply send(const QByteArray &verb, const QString &url, const Headers &headers,
                   const UploadHttpClient::Body &body);
    bool canceledQuietly(const HttpReply &reply, const char *what) const;
    // A resume check (a GET of the upload service): true with its answer, or
    // false when the task failed, stopped or has no token.
    bool askUploadService(UPLOAD_TASK *task, const char *what, const QString &url, QJsonObject *answer);
    bool noToken(UPLOAD_TASK *task, const char *what);
    QJsonObject createRegistration() const;

    QAtomicInteger<bool> mCanceled = false;
    QAtomicInt emptyPollCount = 0;
    UploadHttpClient http;
    QString mTaskId;
    UPLOAD_TASK *mUploadTask = nullptr;
    QStringList chunkList;
    QStringList hasUpChunkList;
    QElapsedTimer speedTimer;
    qint64 lastUploadedSize = 0;
    QList<QPair<qint64, qint64>> speedSamples;
    double lastSpeed = 0;

    // The file in transfer, with its size and modification time when its
    // transfer began.
    QString stampPath;
    qint64 stampSize = -1;
    QDateTime stampModified;

    // The copies taken with the task in work.
    LoginInfo login;
    UserPreferences preferences;
    QString uploadToken;

    // stop() wakes the idle sleep (and aborts the request in flight).
    QMutex wakeMutex;
    QWaitCondition wakeCondition;
};
