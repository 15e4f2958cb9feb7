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
// nothing about the row: the end waits for the next flush, however long the
// file refuses writes. The refusals of one spell (database.h) count once:
// a whole file that refuses writes keeps one spell as long as it lasts. An
// end refused in kMaxRefusedSpells spells, the file having taken other
// writes in between, is refused by something of its own table (a damaged
// index, a broken trigger) that would refuse it for the rest of the run: it
// is given up as a row refused for itself, with one warning.
//
// The held ids belong to their owner (tenant and user, setOwner()): another
// user's task with the same id is never held by them.
//
// Only ends are kept: a task's start is stored before it runs, so an end
// lost with its record (a logout, a quit, a kill) leaves a row that says the
// task was started, with what it needs to resume, and the next start of the
// engine resumes it from there. Nothing else the database refuses (a start,
// a delete, an import) is kept: it does not happen.
//
// GUI thread only, like the engines' task lists. The list does not own the
// records.
namespace keptends {

// How often an engine flushes its kept ends.
constexpr int kFlushIntervalMs = 10000;
// In how many spells of the task database an end may be refused before it
// is given up. One spell is the file's; a second may be a disk that flaps;
// a third, with writes taken between each, is the row's table: the file
// is not what refuses it.
constexpr int kMaxRefusedSpells = 3;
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

// What a user is told when a pause they asked for cannot be stored: the
// task goes on as if nothing was clicked.
inline QString pauseRefusedText()
{
    return QStringLiteral("任务数据库暂时无法写入,未能暂停所选任务,任务未作改动,请稍后再试");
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

    // The engine works for this owner from now on (a login).
    void setOwner(const QString &tenantId, const QString &userId) { mOwner = ownerKey(tenantId, userId); }

    // The record's end waits for its row (once, in the order kept).
    void keep(Record *record)
    {
        if (!record || contains(record))
            return;
        mEntries.append({record, mIdOf(record), 0, 0});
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
    // Nothing waits for the flush.
    bool isEmpty() const { return mEntries.isEmpty(); }
    int size() const { return mEntries.size(); }
    QList<Record *> records() const
    {
        QList<Record *> all;
        for (const Entry &e : mEntries)
            all << e.record;
        return all;
    }
    // Task ids of the owner's that no worker may take now: kept ends and
    // given-up ends.
    bool holdsId(const QString &id) const { return isKept(id) || mGivenUp.value(mOwner).contains(id); }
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
        QSet<QString> held = mGivenUp.value(mOwner);
        for (const Entry &e : mEntries)
            held.insert(e.id);
        return QStringList(held.cbegin(), held.cend());
    }
    // The task's rows went (deleted by the user): its id no longer waits.
    void forgetId(const QString &id) { mGivenUp[mOwner].remove(id); }
    // The engine stops (a logout) and frees its records: the ends still kept
    // are lost from memory, each said once. Their rows say the tasks were
    // started: the next login of their user resumes them from there. The
    // records leave the list; the caller frees them.
    QList<Record *> releaseAll()
    {
        QList<Record *> released;
        for (const Entry &e : qAsConst(mEntries)) {
            qWarning().noquote() << "the end of" << mEngine << "task" << e.id
                                 << "could not be stored before the logout; the task resumes from its row at the"
                                 << "next login of its user";
            released << e.record;
        }
        mEntries.clear();
        return released;
    }
    struct Outcome
    {
        QList<Record *> written;
        QList<Record *> givenUp;
    };
    // write gets the kept records in order and answers, for each, how its
    // row was answered; a record without an answer waits like a file's
    // refusal. spellNow, asked after write, names the task database's spell
    // of refused writes (database::spellsSinceOpen()). Written and given-up
    // records leave the list; the caller frees them.
    Outcome flush(const std::function<QVector<RowWrite>(const QList<Record *> &)> &write,
                  const std::function<int()> &spellNow)
    {
        Outcome outcome;
        if (mEntries.isEmpty())
            return outcome;
        const QVector<RowWrite> answers = write(records());
        const int spell = spellNow ? spellNow() : 0;
        QList<Entry> left;
        for (int i = 0; i < mEntries.size(); ++i) {
            Entry e = mEntries.at(i);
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
                if (e.refusedSpells == 0 || spell != e.lastRefusedSpell) {
                    ++e.refusedSpells;
                    e.lastRefusedSpell = spell;
                }
                if (e.refusedSpells < keptends::kMaxRefusedSpells) {
                    left << e;
                    continue;
                }
                qWarning().noquote() << "the end of" << mEngine << "task" << e.id << "was refused by the task database in"
                                     << e.refusedSpells << "spells while it took other writes; it is no longer"
                                     << "written, and the task is not started again in this session";
                mGivenUp[mOwner].insert(e.id);
                outcome.givenUp << e.record;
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
        // In how many spells the end was refused, and the last of them.
        int refusedSpells = 0;
        int lastRefusedSpell = 0;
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
};
