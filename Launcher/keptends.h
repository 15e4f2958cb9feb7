#pragma once

#include "database/database.h"

#include <QDebug>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// The ends of transfer tasks whose rows the task database has not taken yet,
// shared by the download and the upload engine.
//
// The rule both engines follow: until a task's end is in its row, the task's
// record is the truth about it, not the row (which still says what it said
// before the run, most often "waiting"). So a record whose end is kept here
// stays in memory, takes no new work, holds no slot of the running limit, and
// its task id is never taken from a row again; the engine's scheduler asks
// the database for waiting rows without these ids (heldIds()).
//
// flush() writes the kept ends row by row: a row written leaves the list (the
// engine frees its record and schedules as after any end). How a row was
// refused is SQLite's own word (RowWrite, database.h), never guessed: a row
// refused for itself (a constraint, a trigger's RAISE) would be refused at
// every try, so it leaves the list at once with one warning naming its task,
// and its id stays held for its owner for the rest of the client's run (its
// row is stale: read again, it would start the task over). A row the file
// refuses (a full or failing disk, a read-only file, a busy one) says
// nothing about the row and never counts: the end waits for the next flush,
// however long the file refuses writes.
//
// The held ids belong to their owner (tenant and user, setOwner()): another
// user's task with the same id is never held by them. Ends abandoned at a
// logout are held until their owner logs in again; that login takes their
// rows as stored, as a new start of the client would (the task runs again
// from its row), and says so once per task.
//
// A user's delete of a task whose rows the database refuses to delete is
// kept the same way (keepDelete()): the truth is "deleted". Its id is held
// like a kept end's (out of the schedulers; the engines leave its rows out
// of their lists and counts), and flushDeletes(), run by the same flush,
// deletes the rows again until the delete is written. A refused delete is
// never given up while the client runs (the id stays held either way); a
// logout turns the ones still kept into held ids, like the ends it loses.
//
// GUI thread only, like the engines' task lists. The list does not own the
// records.
namespace keptends {

// How often an engine flushes its kept ends.
constexpr int kFlushIntervalMs = 10000;
// Test seam: the flush interval; 0 restores kFlushIntervalMs.
inline int &flushIntervalForTests()
{
    static int ms = 0;
    return ms;
}
inline void setFlushIntervalMsForTests(int ms)
{
    flushIntervalForTests() = ms > 0 ? ms : 0;
}
inline int flushIntervalMs()
{
    return flushIntervalForTests() > 0 ? flushIntervalForTests() : kFlushIntervalMs;
}

// What a user is told when a start they asked for cannot be stored (its row
// refuses it) or meets a task whose end the task database has not stored yet
// (or gave up storing): nothing was started.
inline QString heldTaskNotStartedText()
{
    return QStringLiteral("任务数据库暂时无法写入,所选任务暂时不能开始,请稍后再试");
}

} // namespace keptends

template <typename Record>
class KeptEnds
{
public:
    using IdOf = std::function<QString(const Record *)>;
    // engine names the engine in the log lines ("download", "upload").
    KeptEnds(const char *engine, IdOf idOf)
        : mEngine(engine)
        , mIdOf(std::move(idOf))
    {
    }

    // The engine works for this owner from now on (a login). The ends its
    // last logout abandoned are no longer held: their rows are read as
    // stored.
    void setOwner(const QString &tenantId, const QString &userId)
    {
        mOwner = ownerKey(tenantId, userId);
        const QSet<QString> abandoned = mAbandoned.take(mOwner);
        for (const QString &id : abandoned) {
            qInfo().noquote() << "the end of" << mEngine << "task" << id
                              << "was lost at the last logout; its row is taken as stored";
        }
    }

    // The record's end waits for its row (once, in the order kept).
    void keep(Record *record)
    {
        if (!record || contains(record))
            return;
        mEntries.append({record, mIdOf(record)});
    }
    // A record that leaves without its row being written (a deleted task).
    bool remove(Record *record)
    {
        for (int i = 0; i < mEntries.size(); ++i) {
            if (mEntries.at(i).record == record) {
                mEntries.removeAt(i);
                return true;
            }
        }
        return false;
    }
    bool contains(const Record *record) const
    {
        for (const Entry &e : mEntries) {
            if (e.record == record)
                return true;
        }
        return false;
    }
    // Nothing waits for the flush: no kept end and no kept delete.
    bool isEmpty() const { return mEntries.isEmpty() && mDeleted.isEmpty(); }
    int size() const { return mEntries.size(); }
    QList<Record *> records() const
    {
        QList<Record *> all;
        for (const Entry &e : mEntries)
            all << e.record;
        return all;
    }
    // Task ids of the owner's that no worker may take now: kept ends, kept
    // deletes, given-up ends and ends abandoned at the owner's logout.
    bool holdsId(const QString &id) const
    {
        return isKept(id) || mDeleted.contains(id) || mGivenUp.value(mOwner).contains(id)
            || mAbandoned.value(mOwner).contains(id);
    }
    // The record of the task's kept end; null when it has none.
    Record *keptRecord(const QString &id) const
    {
        for (const Entry &e : mEntries) {
            if (e.id == id)
                return e.record;
        }
        return nullptr;
    }
    bool isKept(const QString &id) const { return keptRecord(id) != nullptr; }
    QStringList heldIds() const
    {
        QSet<QString> held = mGivenUp.value(mOwner) + mAbandoned.value(mOwner);
        for (const QString &id : mDeleted)
            held.insert(id);
        for (const Entry &e : mEntries)
            held.insert(e.id);
        return QStringList(held.cbegin(), held.cend());
    }
    // The task's rows went (deleted by the user): its id no longer waits.
    void forgetId(const QString &id)
    {
        mGivenUp[mOwner].remove(id);
        mAbandoned[mOwner].remove(id);
        mDeleted.removeAll(id);
    }
    // The user deleted the task but its rows could not be deleted: its id is
    // held until flushDeletes() writes the delete.
    void keepDelete(const QString &id)
    {
        if (id.isEmpty() || mDeleted.contains(id))
            return;
        qWarning().noquote() << "the delete of" << mEngine << "task" << id
                             << "is not stored; the task stays deleted and its rows are deleted later";
        mDeleted << id;
    }
    bool deleteKept(const QString &id) const { return mDeleted.contains(id); }
    QStringList keptDeletes() const { return mDeleted; }
    // del deletes a kept delete's rows and answers whether that was written;
    // the ids written leave the list and are returned.
    QStringList flushDeletes(const std::function<bool(const QString &)> &del)
    {
        QStringList written;
        const QStringList kept = mDeleted;
        for (const QString &id : kept) {
            if (del(id)) {
                mDeleted.removeAll(id);
                written << id;
            }
        }
        return written;
    }
    // The engine stops (a logout) and frees its records: the ends still kept
    // are lost, each said once, and their ids stay held (their rows are
    // stale). The records leave the list; the caller frees them.
    QList<Record *> abandonAll()
    {
        QList<Record *> abandoned;
        for (const Entry &e : qAsConst(mEntries)) {
            qWarning().noquote() << "the end of" << mEngine << "task" << e.id
                                 << "could not be stored before the logout; its row is taken as stored at the"
                                 << "next login of its user";
            mAbandoned[mOwner].insert(e.id);
            abandoned << e.record;
        }
        mEntries.clear();
        for (const QString &id : qAsConst(mDeleted)) {
            qWarning().noquote() << "the delete of" << mEngine << "task" << id
                                 << "could not be stored before the logout; the task is not started again until the"
                                 << "client starts anew";
            mGivenUp[mOwner].insert(id);
        }
        mDeleted.clear();
        return abandoned;
    }
    struct Outcome
    {
        QList<Record *> written;
        QList<Record *> givenUp;
    };
    // write gets the kept records in order and answers, for each, how its
    // row was answered; a record without an answer waits like a file's
    // refusal. Written and given-up records leave the list; the caller frees
    // them.
    Outcome flush(const std::function<QVector<RowWrite>(const QList<Record *> &)> &write)
    {
        Outcome outcome;
        if (mEntries.isEmpty())
            return outcome;
        const QVector<RowWrite> answers = write(records());
        QList<Entry> left;
        for (int i = 0; i < mEntries.size(); ++i) {
            const Entry &e = mEntries.at(i);
            const RowWrite answer = answers.value(i, RowWrite::FileRefused);
            if (answer == RowWrite::Written) {
                outcome.written << e.record;
            } else if (answer == RowWrite::RefusedForItself) {
                qWarning().noquote() << "the end of" << mEngine << "task" << e.id
                                     << "was refused by the task database for the row itself; it is no longer"
                                     << "written, and the task is not started again in this session";
                mGivenUp[mOwner].insert(e.id);
                outcome.givenUp << e.record;
            } else {
                left << e;
            }
        }
        mEntries = left;
        return outcome;
    }

private:
    struct Entry
    {
        Record *record;
        QString id;
    };
    static QString ownerKey(const QString &tenantId, const QString &userId)
    {
        return tenantId + QLatin1Char('\n') + userId;
    }
    const char *mEngine;
    IdOf mIdOf;
    QList<Entry> mEntries;
    QString mOwner;
    // Held ids by owner (ownerKey()).
    QHash<QString, QSet<QString>> mGivenUp;
    QHash<QString, QSet<QString>> mAbandoned;
    // Task ids whose delete waits for its rows, in the order deleted.
    QStringList mDeleted;
};
