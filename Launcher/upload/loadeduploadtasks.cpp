/*
 * Pairs a list in loading order with a hash of each id's first record, counting the others so that
 * removal seeks a successor only when one may exist.
 */
#include "loadeduploadtasks.h"

#include "database/uploadtask.h"

void LoadedUploadTasks::append(UPLOAD_TASK *task)
{
    if (!task)
        return;
    mList.append(task);
    if (mById.contains(task->id))
        ++mShadowed;
    else
        mById.insert(task->id, task);
}

bool LoadedUploadTasks::removeOne(UPLOAD_TASK *task)
{
    const int at = mList.indexOf(task);
    if (at < 0)
        return false;
    mList.removeAt(at);
    const auto it = mById.find(task->id);
    if (it == mById.end() || it.value() != task) {
        // With A then B under one id, removing B keeps A indexed and takes the count from 1 to 0.
        --mShadowed;
        return true;
    }
    mById.erase(it);
    // The next record with the same id, in loading order, now comes first.
    if (mShadowed > 0) {
        // The count spans all ids, so this walk may find no match.
        for (UPLOAD_TASK *other : qAsConst(mList)) {
            if (other->id == task->id) {
                mById.insert(other->id, other);
                --mShadowed;
                break;
            }
        }
    }
    return true;
}

void LoadedUploadTasks::clear()
{
    mList.clear();
    mById.clear();
    mShadowed = 0;
}
