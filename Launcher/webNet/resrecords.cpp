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
    for (RESOURCE_INFO *row : rows)
        delete row;
}

void registerResRecordTypes()
{
    qRegisterMetaType<SResFolderData>("SResFolderData");
    qRegisterMetaType<SResData>("SResData");
    qRegisterMetaType<SResInfoAry *>("SResInfoAry*");
}
