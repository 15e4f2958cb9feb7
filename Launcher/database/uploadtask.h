#pragma once

#include "taskfield.h"

#include <QAtomicInteger>
#include <QList>
#include <QString>

// Upload status values, as the task table and the QML script constants hold
// them. 2 is the waiting state (new, waiting for a slot or for a worker).
enum UploadStatus {
    UPLOAD_STATUS_DELETE = 0,
    UPLOAD_STATUS_ERROR = 1,
    UPLOAD_STATUS_STOP = 2,
    UPLOAD_STATUS_PAUSE = 3,
    UPLOAD_STATUS_RUNNING = 4,
    UPLOAD_STATUS_IMPORTING = 5,
    UPLOAD_STATUS_SUCCESS = 6,
};

// One upload task in memory: a row of TSK_UPLOAD plus the run-time state of
// the upload engine.
//
// Threads: status is written by both sides while a worker runs the task (the
// manager writes pause and delete, the worker the progress states) and is
// atomic. The other fields a worker writes while the manager may read them
// are atomic numbers (sizes, chunk count, resume offset, flags) or texts each
// under its own lock (speed, error text, server file id and name, the
// modification time, a child's destination). Every other field is the
// manager's alone.
//
// children holds pointers the record does not own: a copy shares them and the
// destructor never frees them; the upload engine answers for their lifetime.
struct UPLOAD_TASK
{
    UPLOAD_TASK() = default;
    UPLOAD_TASK(const UPLOAD_TASK &) = default;
    UPLOAD_TASK &operator=(const UPLOAD_TASK &) = default;
    ~UPLOAD_TASK() = default;

    QString id;
    QAtomicInt status = 0;
    int domainType = 0;
    int fileNameRule = 1;
    bool isVASeparate = false;
    QString source;
    QString parentId;
    QString targetFolderId;
    QString domainId;
    QString scpInId;
    LockedValue<QString> errorDesc;
    QString fileName;
    QString filePath;
    QString relativeFolder;
    QString path;
    int retryCount = 0;
    QAtomicInt concurrentUp = 0;
    LockedValue<QString> speed = QStringLiteral("0 B/s");
    QAtomicInteger<bool> merging = false;
    QAtomicInt chunks = 0;
    QAtomicInteger<bool> canceled = false;
    QAtomicInteger<qint64> totalUploadedSize = 0;
    QAtomicInteger<qint64> totalFileSize = 0;
    QAtomicInteger<qint64> fileSize = 0;
    QAtomicInteger<qint64> uploadedSize = 0;
    QString created;
    QString finished;
    QString resourceId;
    QString resourceName;
    int type = 0;
    QString ccid;
    QString batchId;
    LockedValue<QString> destFilePath;
    int isOss = 0;
    int storageType = 0;
    LockedValue<QString> destUncPath;
    LockedValue<QString> destRelativePath;
    QString metadataInfo;
    QString taskInfo;
    QString extensionInfo;
    QString tags;
    QString createUserId;
    QString tenantId;
    LockedValue<QString> realId;
    LockedValue<QString> sourceName;
    QAtomicInteger<qint64> uploadedOffset = 0;
    QAtomicInteger<qint64> chunkSize = 0;
    LockedValue<QString> lastModified;
    QList<UPLOAD_TASK *> children;

    // Run-time, never stored: set by the worker that takes the record from
    // the work queue (under its mutex), cleared by the manager once it has
    // handled that worker's report of the end. While it is set the manager
    // neither queues the record again nor frees it.
    QAtomicInt held = 0;
};

using UploadTask = UPLOAD_TASK;
