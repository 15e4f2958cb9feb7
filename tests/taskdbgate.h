#pragma once

// The task database's write refusals (TaskDbWriteFaults, whose layer must be
// installed before the database opens) for one run of a scenario: write
// operations numbered from the attach on, refused from the k-th until
// released, and the statements of each operation with their values (read
// through SQLite's statement trace on launcher::DB's connection), so that a
// case can pick the operations of a start, of an end or of a batch.

#include "database/writefaults.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <sqlite3.h>

class TaskDbGate
{
public:
    TaskDbGate() = default;
    ~TaskDbGate() { detach(); }
    TaskDbGate(const TaskDbGate &) = delete;
    TaskDbGate &operator=(const TaskDbGate &) = delete;

    // On launcher::DB's connection (the default one), which must be open.
    bool attach()
    {
        detach();
        const QSqlDatabase connection = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        const QVariant handle = connection.driver() ? connection.driver()->handle() : QVariant();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
            return false;
        db = *static_cast<sqlite3 *const *>(handle.data());
        if (!db)
            return false;
        path = connection.databaseName();
        base = TaskDbWriteFaults::writeOperations();
        writes.clear();
        armedEver = false;
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &TaskDbGate::onTrace, this);
        return true;
    }
    void detach()
    {
        release();
        if (!db)
            return;
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        db = nullptr;
    }

    // Every write from the k-th operation (1-based, counted since attach) is
    // refused until release(); with one, only that operation's.
    bool refuseFrom(int k, TaskDbWriteFaults::Refusal refusal, bool one = false)
    {
        firstRefused = k;
        refusesOne = one;
        armed = TaskDbWriteFaults::refuseWritesForTests(path, base + k, refusal, one ? 1 : -1);
        armedEver = armedEver || armed;
        return armed;
    }
    // The same, every refused write giving SQLite's result code sqliteCode.
    bool refuseFromWithCode(int k, int sqliteCode)
    {
        firstRefused = k;
        refusesOne = false;
        armed = TaskDbWriteFaults::refuseWritesWithCodeForTests(path, base + k, sqliteCode);
        armedEver = armedEver || armed;
        return armed;
    }
    void release()
    {
        if (armed)
            TaskDbWriteFaults::takeWritesForTests();
        armed = false;
    }

    int writesSeen() const { return int(TaskDbWriteFaults::writeOperations() - base); }
    // Every write is refused now, until release(): armed from a write that
    // has come, not for one write alone. A write that changes nothing still
    // goes through meanwhile, as SQLite writes no page for it.
    bool refusingEveryWrite() const { return armed && !refusesOne && writesSeen() >= firstRefused; }
    // Writes the layer refused since the arming.
    int refused() const { return armedEver ? int(TaskDbWriteFaults::refusedWritesForTests()) : 0; }
    // The statements of each operation seen (BEGIN and COMMIT included), in order.
    const QList<QStringList> &statements() const { return writes; }
    QString filePath() const { return path; }

private:
    static int onTrace(unsigned type, void *self, void *statement, void *)
    {
        if (type != SQLITE_TRACE_STMT)
            return 0;
        auto *gate = static_cast<TaskDbGate *>(self);
        const int op = gate->writesSeen();
        if (op < 1)
            return 0;
        char *expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement));
        const QString text = QString::fromUtf8(expanded).simplified();
        sqlite3_free(expanded);
        if (text.left(6).compare(QLatin1String("select"), Qt::CaseInsensitive) == 0
            || text.left(6).compare(QLatin1String("pragma"), Qt::CaseInsensitive) == 0)
            return 0;
        while (gate->writes.size() < op)
            gate->writes << QStringList();
        gate->writes[op - 1] << text;
        return 0;
    }

    sqlite3 *db = nullptr;
    QString path;
    qint64 base = 0;
    bool armed = false;
    bool armedEver = false;
    int firstRefused = 0;
    bool refusesOne = false;
    QList<QStringList> writes;
};
