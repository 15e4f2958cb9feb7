#pragma once

// Watches the writes that reach the client's task database (launcher::DB's
// connection) and refuses them from the k-th on until released. Each write
// operation is one transaction that changes the file: a statement of its own,
// or a batch in its transaction; its statements are kept with their values,
// so that a case can pick the writes of a start or of an end.

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <sqlite3.h>

#include <climits>

class TaskDbGate
{
public:
    TaskDbGate() = default;
    ~TaskDbGate() { detach(); }
    TaskDbGate(const TaskDbGate &) = delete;
    TaskDbGate &operator=(const TaskDbGate &) = delete;

    // On launcher::DB's connection (the default one), which must be open.
    // Counts from zero again.
    bool attach()
    {
        detach();
        const QVariant handle = QSqlDatabase::database(QSqlDatabase::defaultConnection, false).driver()->handle();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
            return false;
        db = *static_cast<sqlite3 *const *>(handle.data());
        if (!db)
            return false;
        seen = 0;
        refusedCount = 0;
        from = INT_MAX;
        writes.clear();
        pending.clear();
        sqlite3_commit_hook(db, &TaskDbGate::onCommit, this);
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &TaskDbGate::onTrace, this);
        return true;
    }
    void detach()
    {
        if (!db)
            return;
        sqlite3_commit_hook(db, nullptr, nullptr);
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        db = nullptr;
    }

    // Every write from the k-th (1-based, counted since attach) is refused
    // until release().
    void refuseFrom(int k) { from = k; }
    void release() { from = INT_MAX; }
    bool refusing() const { return seen + 1 >= from; }

    int writesSeen() const { return seen; }
    int refused() const { return refusedCount; }
    // The statements of each write seen, with their values, in order.
    const QList<QStringList> &statements() const { return writes; }

private:
    static int onCommit(void *self)
    {
        auto *gate = static_cast<TaskDbGate *>(self);
        // A transaction that only read is no write.
        if (gate->pending.isEmpty())
            return 0;
        ++gate->seen;
        gate->writes << gate->pending;
        gate->pending.clear();
        if (gate->seen >= gate->from) {
            ++gate->refusedCount;
            return 1;
        }
        return 0;
    }
    static int onTrace(unsigned type, void *self, void *statement, void *)
    {
        if (type != SQLITE_TRACE_STMT)
            return 0;
        auto *gate = static_cast<TaskDbGate *>(self);
        char *expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement));
        const QString text = QString::fromUtf8(expanded).simplified();
        sqlite3_free(expanded);
        const QString head = text.left(7).toLower();
        if (head.startsWith(QLatin1String("insert")) || head.startsWith(QLatin1String("update"))
            || head.startsWith(QLatin1String("delete")) || head.startsWith(QLatin1String("replace")))
            gate->pending << text;
        return 0;
    }

    sqlite3 *db = nullptr;
    int seen = 0;
    int refusedCount = 0;
    int from = INT_MAX;
    QList<QStringList> writes;
    QStringList pending;
};
