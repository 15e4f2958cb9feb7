#pragma once

#include "taskfield.h"

#include <QAtomicInteger>
#include <QJsonArray>
#include <QString>

// One download task in memory: a row of TSK_DOWNLOAD plus the run-time state
// of the download engine.
//
// Threads: while a worker runs the task it writes status, errorType, progress
// and actualTotalFileSize (atomic) and errorInfo and speed (each under its
// own lock), and the manager reads them meanwhile. files, hiPath, lowPath and
// copyBlockSize are written by the worker before its next signal and read by
// the manager only in the slots of later signals. Every other field is the
// manager's alone.
//
// held marks a record that a worker has taken from the work queue and whose
// end the manager has not yet handled: while it is set, the manager neither
// queues the record again nor frees it (Launcher/download/downloadqueue.h).
//
// Copying copies every field, run-time fields included; each shared field is
// read once, atomically or under its lock, so a copy never sees a torn value.
struct DOWNLOAD_TASK
{
    DOWNLOAD_TASK() = default;
    DOWNLOAD_TASK(const DOWNLOAD_TASK &) = default;
    DOWNLOAD_TASK &operator=(const DOWNLOAD_TASK &) = default;
    ~DOWNLOAD_TASK() = default;

    QString id;
    QString tenantId;
    QString userId;
    QString folderResId;
    int totalCount = 0;
    QString taskId;
    QAtomicInt status = 1;
    int downloadStatus = 0;
    qint64 fileSize = 1;
    QAtomicInteger<qint64> progress = 0;
    QString resourceId;
    QString favId;
    QString created;
    QString finished;
    LockedValue<QString> errorInfo;
    QString requestId;
    QString taskFileInfo;
    QString name;
    QString hiPath;
    QString lowPath;
    QString folderPath;
    int downPart = 0;
    QString downloadPath;

    // Run-time fields, never stored in the table.
    LockedValue<QString> speed;
    int fileInfoRetryCount = 0;
    int copyBlockSize = 1024;
    QAtomicInt errorType = 0;
    QAtomicInteger<qint64> actualTotalFileSize = 0;
    QJsonArray files;
    QAtomicInt held = 0;
};

using DownLoadTask = DOWNLOAD_TASK;
