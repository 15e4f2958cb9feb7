#include "resrecords.h"

SResFolderList::~SResFolderList()
{
    deleteFolderNodes(children);
}

void deleteFolderNodes(SResFolderListAry &list)
{
    // Take the nodes out first, so that nothing sees half-deleted nodes.
    const SResFolderListAry nodes = std::move(list);
    list.clear();
    for (SResFolderList *node : nodes)
        delete node;
}

void deleteResRows(SResInfoAry &list)
{
    const SResInfoAry rows = std::move(list);
    list.clear();
    // Last made, first freed: the rows of a listing lie on the heap in the
    // order they were parsed, and freeing from the top lets the allocator
    // merge each block with the free space above it at once.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        delete *it;
}

void registerResRecordTypes()
{
    qRegisterMetaType<SResFolderData>("SResFolderData");
    qRegisterMetaType<SResData>("SResData");
    qRegisterMetaType<SResInfoAry *>("SResInfoAry*");
}
