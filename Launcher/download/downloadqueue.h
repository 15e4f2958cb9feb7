#pragma once

#include <QAtomicInt>
#include <QList>

struct DOWNLOAD_TASK;

// The hand-over between the download manager and its workers: the process-wide
// queue launcher::downTaskWorkQueue under launcher::downTaskQueueMutex, the
// held marks of the records that workers have taken, and the wake-up of idle
// workers.
//
// A record that a worker takes becomes held (DOWNLOAD_TASK::held) and stays
// so until the manager has handled the worker's report of its end and calls
// release(). While held, the manager neither queues it again nor frees it, so
// a record is never run by two workers and never freed under one. A worker
// takes a head only while fewer records than its limit are held, so the user's
// limit of concurrent downloads holds however many records are queued.
namespace downloadqueue {

// Manager side (GUI thread) ------------------------------------------------

// Appends the record unless it is queued already; true when it was appended.
// Idle workers wake up.
bool enqueue(DOWNLOAD_TASK *task);
// Takes the record out of the queue; true when it was queued.
bool remove(DOWNLOAD_TASK *task);
// Takes the record out of the queue unless a worker holds it, in one step
// under the queue's lock, so that no worker can take it between the test and
// the removal; true when the record is now the manager's alone (it may be
// freed), false when a worker holds it.
bool withdraw(DOWNLOAD_TASK *task);
bool contains(const DOWNLOAD_TASK *task);
bool isEmpty();
// Empties the queue and returns what it held.
QList<DOWNLOAD_TASK *> clear();
// The worker's report of the record's end has been handled: the hold ends
// and idle workers wake up (one of them may now take a queued record).
void release(DOWNLOAD_TASK *task);
// Number of held records.
int heldCount();
// Wakes every idle worker (a stop request, or a change of the queue).
void wakeWorkers();

// Worker side ----------------------------------------------------------------

// The head of the queue, held and marked running (status 3), while fewer than
// limit records are held. A head that is no longer admitted (status other
// than 1: paused or deleted while it waited) leaves the queue untouched. With
// nothing to take the worker waits up to waitMs for a change and tries again;
// null when the time passed without a task or when canceled became non-zero.
// timedOut tells a full wait from a cancellation.
DOWNLOAD_TASK *takeHead(int limit, int waitMs, const QAtomicInt &canceled, bool *timedOut);

} // namespace downloadqueue
