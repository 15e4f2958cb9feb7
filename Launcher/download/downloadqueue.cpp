/*
 * Records pass from the manager to the workers through one shared list, with a hold count beside
 * it, both changed only under the queue's mutex. A record enters through enqueue, leaves through
 * takeHead, which marks it held, and counts against the limit until release. Idle workers sleep on
 * one condition and test everything again after each wake-up.
 */
#include "downloadqueue.h"

#include "database/downloadtask.h"
#include "launcherglobal.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QWaitCondition>

namespace {

// Both guarded by launcher::downTaskQueueMutex.
int g_held = 0;
QWaitCondition g_changed;

} // namespace

namespace downloadqueue {

bool enqueue(DOWNLOAD_TASK *task)
{
    if (!task)
        return false;
    QMutexLocker locker(&launcher::downTaskQueueMutex);
    if (launcher::downTaskWorkQueue.contains(task))
        return false;
    launcher::downTaskWorkQueue.append(task);
    g_changed.wakeAll();
    return true;
}

bool remove(DOWNLOAD_TASK *task)
{
    QMutexLocker locker(&launcher::downTaskQueueMutex);
    // Only the list is searched, so a record a worker has already taken gives false and keeps
    // running.
    return launcher::downTaskWorkQueue.removeAll(task) > 0;
}

bool withdraw(DOWNLOAD_TASK *task)
{
    QMutexLocker locker(&launcher::downTaskQueueMutex);
    if (task->held.loadAcquire())
        return false;
    launcher::downTaskWorkQueue.removeAll(task);
    return true;
}

bool contains(const DOWNLOAD_TASK *task)
{
    QMutexLocker locker(&launcher::downTaskQueueMutex);
    // A const pointer cannot be passed to the list's own contains, hence the loop.
    for (const DOWNLOAD_TASK *queued : qAsConst(launcher::downTaskWorkQueue)) {
        if (queued == task)
            return true;
    }
    return false;
}

bool isEmpty()
{
    QMutexLocker locker(&launcher::downTaskQueueMutex);
    return launcher::downTaskWorkQueue.isEmpty();
}

QList<DOWNLOAD_TASK *> clear()
{
    QMutexLocker locker(&launcher::downTaskQueueMutex);
    QList<DOWNLOAD_TASK *> removed;
    removed.swap(launcher::downTaskWorkQueue);
    return removed;
}

void release(DOWNLOAD_TASK *task)
{
    if (!task)
        return;
    QMutexLocker locker(&launcher::downTaskQueueMutex);
    // The swap from 1 to 0 lets a second release of the same record leave the count alone.
    if (task->held.testAndSetOrdered(1, 0))
        --g_held;
    g_changed.wakeAll();
}

int heldCount()
{
    QMutexLocker locker(&launcher::downTaskQueueMutex);
    return g_held;
}

void wakeWorkers()
{
    // Under the lock, a wake-up cannot fall between a worker's test of its stop flag and its wait,
    // where it would be lost.
    QMutexLocker locker(&launcher::downTaskQueueMutex);
    g_changed.wakeAll();
}

DOWNLOAD_TASK *takeHead(int limit, int waitMs, const QAtomicInt &canceled, bool *timedOut)
{
    *timedOut = false;
    // One deadline spans all waits, so wake-ups that bring nothing do not extend it.
    QDeadlineTimer deadline(waitMs);
    QMutexLocker locker(&launcher::downTaskQueueMutex);
    for (;;) {
        if (canceled.loadAcquire())
            return nullptr;
        // With limit 3 and 3 held, queued records stay put; one release makes it 2, and the first
        // worker to get the lock takes one.
        while (g_held < limit && !launcher::downTaskWorkQueue.isEmpty()) {
            DOWNLOAD_TASK *head = launcher::downTaskWorkQueue.takeFirst();
            if (!head)
                continue;
            // Only an admitted record runs: one paused or restarted while it
            // waited here is left to the manager.
            if (!head->status.testAndSetOrdered(1, 3))
                continue;
            head->held.storeRelease(1);
            ++g_held;
            return head;
        }
        if (!g_changed.wait(&launcher::downTaskQueueMutex, deadline)) {
            *timedOut = true;
            return nullptr;
        }
    }
}

} // namespace downloadqueue
