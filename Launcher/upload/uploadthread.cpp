/*
 * Runs a worker thread that takes upload tasks from a shared queue and carries one at a time
 * through transfer to registration. run() claims a task with takeHead() and passes it to workOn(),
 * which sends any child files before the task's own file, either by a copy to a share or in chunks
 * to a service. Status moves from running to importing once the bytes are across, and
 * startAddResource() follows from there. The task's atomic status is shared with other threads, so
 * pause and delete requests arrive through it, while stop() ends the whole worker through
 * mCanceled and wakeCondition.
 */
#include "uploadthread.h"

#include "database/uploadtask.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>

#include <cmath>

namespace {

// With no wake-up in between, 61 empty polls of 10000 ms let an idle worker live for about ten
// minutes.
const int kIdlePollMs = 10000;
// After this many consecutive empty polls (the 61st) the worker ends.
const int kMaxEmptyPolls = 60;
const int kSpeedSampleWindow = 5;

// Zero means no override: idle polling falls back to kIdlePollMs and pauseBeforeBlock() does not
// wait. They are atomic because a running worker reads them while another thread may set them.
QAtomicInt g_idlePollMsForTests = 0;
QAtomicInt g_copyPaceMsForTests = 0;

} // namespace

UploadThread::UploadThread(QObject *parent)
    : QThread(parent)
{
}

UploadThread::~UploadThread()
{
    // Destroying a QThread that still runs is fatal in Qt, so the destructor blocks until run()
    // has returned.
    if (isRunning()) {
        stop();
        wait();
    }
}

void UploadThread::stop()
{
    {
        // The flag is set under the mutex that the sleepers hold while they test it. Without that,
        // a stop could fall between a sleeper's test and its wait, and the wake-up would be lost
        // until the timeout.
        QMutexLocker locker(&wakeMutex);
        mCanceled.storeRelease(true);
        wakeCondition.wakeAll();
    }
    // After the flag: the worker must see an aborted request as a stop, not
    // as a failure of the task.
    http.abort();
}

void UploadThread::tryDeleteThread()
{
    // Deletion is left to the event loop of the thread that owns this object, not to the worker;
    // the destructor then stops a worker that is still running.
    deleteLater();
}

void UploadThread::setIdlePollIntervalForTests(int ms)
{
    g_idlePollMsForTests.storeRelease(ms > 0 ? ms : 0);
}

void UploadThread::setCopyPaceForTests(int msPerBlock)
{
    g_copyPaceMsForTests.storeRelease(msPerBlock > 0 ? msPerBlock : 0);
}

void UploadThread::pauseBeforeBlock()
{
    const int pace = g_copyPaceMsForTests.loadAcquire();
    if (pace <= 0)
        return;
    // Waiting on the condition instead of sleeping lets stop() cut the pause short.
    QMutexLocker locker(&wakeMutex);
    if (!mCanceled.loadAcquire())
        wakeCondition.wait(&wakeMutex, pace);
}

void UploadThread::run()
{
    // Cancellation is tested again after the sleep, so a stopped worker does not count one more
    // empty poll. Any claimed task resets the count, which means only consecutive empty polls end
    // the thread.
    while (!mCanceled.loadAcquire()) {
        mTaskId.clear();
        if (UPLOAD_TASK *task = takeHead()) {
            emptyPollCount.storeRelease(0);
            workOn(task);
            continue;
        }
        idleSleep();
        if (mCanceled.loadAcquire())
            break;
        // fetchAndAddOrdered() returns the value before the increment: the 60th empty poll sees 59
        // and goes on, the 61st sees 60 and ends the loop.
        if (emptyPollCount.fetchAndAddOrdered(1) >= kMaxEmptyPolls) {
            qDebug() << "UploadThread ends after" << emptyPollCount.loadAcquire() << "empty polls";
            mCanceled.storeRelease(true);
        }
    }
    http.disconnect();
    emit upThreadFinished(this);
}

void UploadThread::idleSleep()
{
    const int forTests = g_idlePollMsForTests.loadAcquire();
    QMutexLocker locker(&wakeMutex);
    if (!mCanceled.loadAcquire())
        wakeCondition.wait(&wakeMutex, forTests > 0 ? forTests : kIdlePollMs);
}

// Only a task that waits (2) or failed earlier (1) is taken: a head that the
// manager paused or deleted while it was queued leaves the queue untouched.
UPLOAD_TASK *UploadThread::takeHead()
{
    // Entries that cannot be claimed are removed and skipped, so one call may consume several
    // before it returns a task or finds the queue empty.
    QMutexLocker locker(&launcher::uploadTaskQueueMutex);
    while (!launcher::uploadTaskWorkQueue.isEmpty()) {
        UPLOAD_TASK *task = launcher::uploadTaskWorkQueue.takeFirst();
        if (!task)
            continue;
        if (task->id.isEmpty()) {
            qWarning() << "UploadThread drops a queued task without id";
            continue;
        }
        // The claim is an atomic compare-and-set, so a status changed by another thread at the
        // same moment is never overwritten. If both attempts fail, the task was in neither
        // claimable state and its status stays as it was.
        if (!task->status.testAndSetOrdered(UPLOAD_STATUS_ERROR, UPLOAD_STATUS_RUNNING)
            && !task->status.testAndSetOrdered(UPLOAD_STATUS_STOP, UPLOAD_STATUS_RUNNING)) {
            qDebug() << "UploadThread leaves queued task" << task->id << "in status" << task->status.loadAcquire();
            continue;
        }
        task->held.storeRelease(1);
        mUploadTask = task;
        mTaskId = task->id;
        // The queue mutex is still held here, so a directly connected slot runs under it.
        emit noticeStatusChange(mTaskId, UPLOAD_STATUS_RUNNING);
        return task;
    }
    return nullptr;
}

void UploadThread::beginTask(UPLOAD_TASK *task)
{
    mUploadTask = task;
    mTaskId = task ? task->id : QString();
    // Login, preferences and token are fetched again for each top-level task. Its children use the
    // same values, because beginTask() is not called for them.
    login = launcher::loginSnapshot();
    preferences = launcher::preferencesSnapshot();
    uploadToken = launcher::uploadTokenSnapshot();
}

void UploadThread::workOn(UPLOAD_TASK *task)
{
    beginTask(task);
    qDebug() << "UploadThread takes task" << mTaskId << "workMode:" << preferences.workMode;
    // The text of an earlier attempt's failure does not describe this one.
    task->errorDesc = QString();
    if (!stopRequested()) {
        // A resource that is already registered goes straight to success, with no transfer and no
        // startAddResource().
        if (resourceExist(task->resourceId)) {
            qDebug() << "UploadThread resource" << task->resourceId << "is registered already";
            setStatus(task, UPLOAD_STATUS_SUCCESS);
        } else if (task->children.isEmpty()) {
            processUpload(task);
        } else {
            processChildren(task);
        }
    }
    // Only a transfer that got all the way through leaves the task importing. A failed or paused
    // task has another status and is not registered.
    if (task->status.loadAcquire() == UPLOAD_STATUS_IMPORTING && !stopRequested())
        startAddResource(false);
    qDebug() << "UploadThread done with task" << mTaskId << "status:" << task->status.loadAcquire();
    // The id is copied and the task pointer dropped before the signal, so the worker no longer
    // refers to the task while receivers react to its end.
    const QString id = mTaskId;
    mUploadTask = nullptr;
    emit uploadFinishedSlot(id);
}

// A separated parent: its audio (and text) files first, then its own file.
void UploadThread::processChildren(UPLOAD_TASK *parent)
{
    // The loop walks its own copy of the list, so a change to the parent's list does not disturb
    // the iteration; the child objects themselves are still shared.
    const QList<UPLOAD_TASK *> children = parent->children;
    for (UPLOAD_TASK *child : children) {
        if (!child)
            continue;
        if (stopRequested())
            return;
        // A file of 0 bytes is never "uploaded" by size: it still has to reach
        // the service or the share before it can be registered.
        const qint64 size = child->fileSize.loadAcquire();
        if (size == 0 || child->uploadedSize.loadAcquire() < size) {
            // A child without a destination of its own inherits all three paths from the parent.
            if (child->destFilePath.load().isEmpty()) {
                child->destUncPath = parent->destUncPath.load();
                child->destFilePath = parent->destFilePath.load();
                child->destRelativePath = parent->destRelativePath.load();
            }
            processUpload(child);
        }
        emit percentSign(parent->id, true);
        // A failed child does not end the loop: the error status is no stop request, so its
        // siblings are still sent. If several fail, the parent's text names the last one, since
        // setStatus() also returns true when the status is already error.
        if (child->status.loadAcquire() == UPLOAD_STATUS_ERROR) {
            if (setStatus(parent, UPLOAD_STATUS_ERROR))
                parent->errorDesc = QStringLiteral("文件") + child->fileName + QStringLiteral("上传失败");
        }
    }
    if (!stopRequested() && parent->status.loadAcquire() != UPLOAD_STATUS_ERROR)
        processUpload(parent);
}

// The return value is not the outcome: true also covers a stop, a pause and a failed chunk.
// Callers read the result from the task's status.
bool UploadThread::processUpload(UPLOAD_TASK *task)
{
    if (stopRequested())
        return true;
    const QFileInfo info(task->filePath);
    if (!info.isFile()) {
        qWarning() << "UploadThread file is not exists:" << task->filePath;
        fail(task, QStringLiteral("file is not exists"));
        sendErrorRecordInfo();
        return false;
    }
    task->fileSize = info.size();
    task->lastModified = QString::number(info.lastModified().toSecsSinceEpoch());
    task->chunkSize = launcher::computeChunkSize(info.size());
    // The stamp must be taken before any data is sent, because failedOnChangedFile() compares the
    // file against it before each chunk and once more at the end.
    takeFileStamp(info);
    const bool shareCopy = preferences.workMode == 0;
    if (shareCopy && task->sourceName.load().isEmpty())
        task->sourceName = createSourceName(task);
    emit uploadTaskToDbSig(task->id, task->uploadedSize.loadAcquire(), task->status.loadAcquire(), task->realId,
                           task->sourceName);
    // Work mode 0 ends here with copyFile(); everything below is the chunked transfer to the
    // service.
    if (shareCopy) {
        copyFile(task);
        return true;
    }

    startAddFile(task);
    // The stop test comes before the error test, so a request ended by stop() is not passed up as
    // a failure.
    if (stopRequested())
        return true;
    if (task->status.loadAcquire() == UPLOAD_STATUS_ERROR) {
        sendErrorRecordInfo();
        return false;
    }
    if (task->realId.load().isEmpty()) {
        qWarning() << "UploadThread AddFile return realId isEmpty, task" << task->id;
        fail(task, QStringLiteral("AddFile return realId isEmpty"));
        sendErrorRecordInfo();
        return false;
    }
    const qint64 fileSize = task->fileSize.loadAcquire();
    // An empty file has offset 0 and size 0, so nothing remains and it goes directly to importing
    // without a chunk plan.
    const bool rest = task->uploadedOffset.loadAcquire() < fileSize;
    if (!setStatus(task, rest ? UPLOAD_STATUS_RUNNING : UPLOAD_STATUS_IMPORTING))
        return true;
    emit uploadTaskToDbSig(task->id, task->uploadedSize.loadAcquire(), task->status.loadAcquire(), task->realId,
                           task->sourceName);
    task->concurrentUp = 0;
    if (!rest) {
        // The service holds the whole file: it counts as uploaded.
        task->uploadedSize = fileSize;
        return true;
    }

    // The chunk plan: what the service holds (by offset or by chunk record) is
    // counted as sent, the rest is sent in order.
    const qint64 chunkSize = task->chunkSize.loadAcquire();
    // Rounded up, so a short tail gets its own chunk. Take a 10-byte file, chunks of 4, offset 5
    // and chunk 2 already recorded: there are 3 chunks, the start is 5 / 4 = 1, and only chunk 1
    // is queued. The count begins at 4 + 2 = 6, and sending chunk 1 brings it to 10. A partly
    // received chunk is sent again in full.
    const qint64 chunks = (fileSize + chunkSize - 1) / chunkSize;
    // Must be set before the loop below, since computeChunkUploadedSize() uses it to recognise the
    // last chunk.
    task->chunks = int(chunks);
    const qint64 startChunk = qMax<qint64>(0, task->uploadedOffset.loadAcquire() / chunkSize);
    chunkList.clear();
    qint64 skipped = 0;
    for (qint64 i = startChunk; i < chunks; ++i) {
        if (hasUpChunkList.contains(QString::number(i)))
            skipped += computeChunkUploadedSize(task, int(i));
        else
            chunkList << QString::number(i);
    }
    task->uploadedSize = startChunk * chunkSize + skipped;
    // Bytes the service already held form the baseline, so a resumed upload does not start with an
    // inflated speed.
    lastUploadedSize = task->uploadedSize.loadAcquire();
    speedTimer.start();
    sendChunks(task);
    // What was sent is registered only when it is the whole file as it was
    // registered with the service: a change during the last chunk counts too.
    if (task->uploadedSize.loadAcquire() >= fileSize && task->status.loadAcquire() == UPLOAD_STATUS_RUNNING
        && !stopRequested() && !failedOnChangedFile(task))
        setStatus(task, UPLOAD_STATUS_IMPORTING);
    return true;
}

void UploadThread::takeFileStamp(const QFileInfo &file)
{
    stampPath = file.filePath();
    stampSize = file.size();
    stampModified = file.lastModified();
}

bool UploadThread::failedOnChangedFile(UPLOAD_TASK *task)
{
    // A stamp taken for another path says nothing about this file, so no change is reported.
    if (stampPath != task->filePath)
        return false;
    const QFileInfo now(task->filePath);
    // A file that has disappeared is not treated as changed here; only a different size or
    // modification time counts.
    if (!now.exists() || (now.size() == stampSize && now.lastModified() == stampModified))
        return false;
    qWarning().noquote() << "UploadThread source" << task->filePath << "changed during its transfer: size"
                         << stampSize << "->" << now.size() << "modified" << stampModified.toString(Qt::ISODateWithMs)
                         << "->" << now.lastModified().toString(Qt::ISODateWithMs);
    fail(task, QStringLiteral("源文件%1在上传过程中已改变").arg(task->filePath));
    return true;
}

void UploadThread::sendChunks(UPLOAD_TASK *task)
{
    for (const QString &entry : qAsConst(chunkList)) {
        // Leaving early keeps uploadedSize below the file size, so processUpload() does not move
        // the task to importing.
        if (task->status.loadAcquire() != UPLOAD_STATUS_RUNNING || stopRequested())
            return;
        if (failedOnChangedFile(task))
            return;
        const UploadResult result = mUpload2(task, entry);
        if (result.ok) {
            // The byte count grows only after a chunk succeeds, and by that chunk's real length,
            // so the total lands exactly on the file size.
            task->uploadedSize.fetchAndAddOrdered(computeChunkUploadedSize(task, result.chunk));
            recordProgress(task);
            emit percentSign(task->id, true);
            continue;
        }
        // A request that stop() ended, or a failure while the task was being
        // paused or deleted, is not the task's failure.
        if (stopRequested())
            return;
        qWarning() << "UploadThread chunk" << entry << "of task" << task->id << "failed:" << result.message;
        fail(task, result.message);
        return;
    }
}

void UploadThread::recordProgress(UPLOAD_TASK *task)
{
    const qint64 uploaded = task->uploadedSize.loadAcquire();
    addSpeedSample(uploaded - lastUploadedSize, speedTimer.elapsed());
    task->speed = formatSpeed(averageSpeed());
    speedTimer.restart();
    lastUploadedSize = uploaded;
}

void UploadThread::sendErrorRecordInfo()
{
    // Carries a child's failure up to the top-level task. When the failed task is itself the
    // top-level one, fail() has already set the status and this changes nothing.
    if (mUploadTask)
        setStatus(mUploadTask, UPLOAD_STATUS_ERROR);
}

bool UploadThread::stopRequested() const
{
    if (mCanceled.loadAcquire())
        return true;
    if (!mUploadTask)
        return false;
    // While a child is being sent this still reads the parent's status, so pausing the parent
    // stops its children too. Error is not a stop, which lets the callers tell a failure from a
    // pause.
    const int status = mUploadTask->status.loadAcquire();
    return status != UPLOAD_STATUS_RUNNING && status != UPLOAD_STATUS_IMPORTING && status != UPLOAD_STATUS_ERROR;
}

// The top-level task's status is shared with the manager: it changes only from
// a value the worker set itself (4 or 5), never over the manager's pause or
// delete. A child's status is the worker's alone.
bool UploadThread::setStatus(UPLOAD_TASK *task, int status)
{
    if (task != mUploadTask) {
        task->status.storeRelease(status);
        return true;
    }
    // If another thread changes the status between the load and the compare-and-set, the exchange
    // fails and the loop looks again; a pause is then seen and false is returned. Error is final
    // for the worker: a later move to importing is refused.
    for (;;) {
        const int current = task->status.loadAcquire();
        if (current == status)
            return true;
        if (current != UPLOAD_STATUS_RUNNING && current != UPLOAD_STATUS_IMPORTING)
            return false;
        if (task->status.testAndSetOrdered(current, status))
            return true;
    }
}

void UploadThread::fail(UPLOAD_TASK *task, const QString &message)
{
    // The text is stored only if the error status was accepted, so a task paused in the meantime
    // gets no failure message.
    if (setStatus(task, UPLOAD_STATUS_ERROR))
        task->errorDesc = message;
}

void UploadThread::addSpeedSample(qint64 bytes, qint64 ms)
{
    // A sample faster than the clock resolves counts as one millisecond.
    speedSamples.append(qMakePair(bytes, qMax<qint64>(ms, 1)));
    while (speedSamples.size() > kSpeedSampleWindow)
        speedSamples.removeFirst();
}

double UploadThread::averageSpeed()
{
    if (speedSamples.isEmpty())
        return 0;
    double totalMs = 0;
    for (const auto &sample : qAsConst(speedSamples))
        totalMs += double(sample.second);
    double weighted = 0;
    double weights = 0;
    for (const auto &sample : qAsConst(speedSamples)) {
        const double ms = double(sample.second);
        // Weighting each rate by its share of the time gives total bytes over total time. For 1000
        // bytes in 100 ms and 1000 bytes in 900 ms, 10000 * 0.1 + 1111 * 0.9 is about 2000 B/s,
        // where a plain mean would give about 5556.
        const double weight = ms / totalMs;
        weighted += (double(sample.first) * 1000.0 / ms) * weight;
        weights += weight;
    }
    double speed = weighted / weights;
    // An unchanged figure would look frozen: nudge it.
    if (std::fabs(speed) < 1e-6 || std::fabs(speed - lastSpeed) < 1e-6)
        speed += 100;
    // The nudged figure is what gets remembered, so a steady 2000 B/s alternates between 2000 and
    // 2100. A stalled transfer shows 100, not 0.
    lastSpeed = speed;
    return speed;
}

QString UploadThread::formatSpeed(double v)
{
    // Units step by 1024: 1536 becomes "1.5 KB/s".
    if (v < 1024)
        return QString::number(v, 'f', 0) + QStringLiteral(" B/s");
    if (v < 1048576)
        return QString::number(v / 1024, 'f', 1) + QStringLiteral(" KB/s");
    return QString::number(v / 1048576, 'f', 1) + QStringLiteral(" MB/s");
}

qint64 UploadThread::computeChunkUploadedSize(const UPLOAD_TASK *task, int chunk)
{
    if (!task)
        return 0;
    const qint64 chunkSize = task->chunkSize.loadAcquire();
    const int chunks = task->chunks.loadAcquire();
    // All chunks but the last are full. The last holds the remainder: 10 bytes in 3 chunks of 4
    // leave 10 - 2 * 4 = 2, and a single chunk is the whole file.
    if (chunk < chunks - 1)
        return chunkSize;
    return task->fileSize.loadAcquire() - qint64(chunks - 1) * chunkSize;
}
