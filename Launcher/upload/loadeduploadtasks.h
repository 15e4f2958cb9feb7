#pragma once

#include <QHash>
#include <QList>
#include <QString>

struct UPLOAD_TASK;

// The upload manager's loaded top-level records in the order they were
// loaded, with an index by task id. Every insertion and removal goes through
// this class, so the index cannot fall out of step with the list: a stale
// entry would start, pause or settle the wrong record, or none.
//
// A lookup by id gives what a walk of the list would give: the first loaded
// record with that id (the manager loads one record per id; a second one
// only stands behind the first until that one leaves). A record's id must
// not change while it is listed.
class LoadedUploadTasks
{
public:
    using const_iterator = QList<UPLOAD_TASK *>::const_iterator;

    void append(UPLOAD_TASK *task);
    LoadedUploadTasks &operator<<(UPLOAD_TASK *task)
    {
        append(task);
        return *this;
    }
    // False when the record is not listed.
    bool removeOne(UPLOAD_TASK *task);
    void clear();

    // The first listed record with this id, null when there is none.
    UPLOAD_TASK *byId(const QString &id) const { return mById.value(id); }
    // By address only: the record is not read, so any pointer may be asked.
    bool contains(const UPLOAD_TASK *task) const { return mList.contains(const_cast<UPLOAD_TASK *>(task)); }

    int size() const { return mList.size(); }
    bool isEmpty() const { return mList.isEmpty(); }
    UPLOAD_TASK *first() const { return mList.first(); }
    UPLOAD_TASK *value(int i) const { return mList.value(i); }
    QList<UPLOAD_TASK *> mid(int pos, int length = -1) const { return mList.mid(pos, length); }
    const QList<UPLOAD_TASK *> &list() const { return mList; }
    const_iterator begin() const { return mList.cbegin(); }
    const_iterator end() const { return mList.cend(); }

private:
    QList<UPLOAD_TASK *> mList;
    QHash<QString, UPLOAD_TASK *> mById;
    // Listed records whose id an earlier listed record has already.
    int mShadowed = 0;
};
