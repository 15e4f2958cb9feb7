#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

struct SResFolderList;

// A list of folder nodes. The list does not own its nodes: whoever receives
// the list takes them.
typedef QList<SResFolderList *> SResFolderListAry;

// One folder-tree node. A node owns its children.
struct SResFolderList
{
    SResFolderList() = default;
    ~SResFolderList();
    SResFolderList(const SResFolderList &) = delete;
    SResFolderList &operator=(const SResFolderList &) = delete;

    QString id = QLatin1String("");
    QString domainId = QLatin1String("");
    QString name = QLatin1String("");
    QString linkResId = QLatin1String("");
    bool isAssetLib = false;
    int domainType = 0;
    int groupType = 0;
    QString groupId = QLatin1String("");
    QDateTime created = QDateTime::currentDateTime();
    bool hasChildren = false;
    QString parentId = QLatin1String("");
    QString parentName = QLatin1String("");
    SResFolderListAry children;
    bool userCanOperate = true;
};

// Deletes every node of the list (with its subtree) and empties the list.
void deleteFolderNodes(SResFolderListAry &list);

// Context of a folder-tree load, carried through the request in a QVariant.
struct SResFolderData
{
    SResFolderListAry folderList; // a copy of the caller's list; the reply's nodes are appended
    QString parentId = QLatin1String("");
    QString parentName = QLatin1String("");
    int domainType = -1;
    bool shouldOpen = false;
};
Q_DECLARE_METATYPE(SResFolderData)

// The empty (not null) text that the row fields start with; a copy of it
// costs no allocation.
inline const QString &emptyText()
{
    static const QString empty(QLatin1String(""));
    return empty;
}

// One row of a resource list. A row owns its file objects.
struct RESOURCE_INFO
{
    QString id = emptyText();
    QString rootId = emptyText();
    int status = 0;
    QString resourceId = emptyText();
    QString fullPathId = emptyText();
    bool hasResourceLink = false;
    QString linkResId = emptyText();
    QString name = emptyText();
    QString fullPathName = emptyText();
    QString ccid = emptyText();
    QString created = emptyText();
    QString ccType = emptyText();
    QString creatorId = emptyText();
    QString creatorName = emptyText();
    QString source = emptyText();
    QString iconUrl = emptyText();
    QString scoreIconUrl = emptyText();
    double score = 0;
    int fileStatus = 0;
    double inpoint = 0;
    double outpoint = 0;
    int standardRate = 25;
    int standardScale = 1;
    double fileSize = 0;
    double resLength = 0;
    bool isFavoritesRes = false;
    QString addTime = emptyText();
    int realDomainType = -1;
    int domainType = -1;
    int type = 0;
    QString extName = emptyText();
    QString folderId = emptyText();
    QString domainId = emptyText();
    bool bVA = false;
    QList<QJsonObject> files;
};

// A list of resource rows. The list does not own its rows: its owner deletes
// them before the list is refilled.
typedef QList<RESOURCE_INFO *> SResInfoAry;

Q_DECLARE_METATYPE(SResInfoAry *)

// Deletes every row of the list and empties it.
void deleteResRows(SResInfoAry &list);

// Context of a listing request, carried through the request in a QVariant.
struct SResData
{
    SResInfoAry *resInfoList = nullptr;
    QString folderId = QLatin1String("");
    int domainType = -1;
    bool isAssetLib = false;
    bool isPicSearch = false;
    bool isQueryVectorTextSearch = false;
    // The number of the listing in its library (0: not numbered, always
    // shown) and that library, which for a resource-link listing is the
    // folder's even though isAssetLib is false there.
    quint64 listingNumber = 0;
    bool listingOfAssetLib = false;
};
Q_DECLARE_METATYPE(SResData)

// Registers SResFolderData and SResData with the meta-type system under
// their names. Safe to call more than once.
void registerResRecordTypes();
