// The reply parsers of WebNet: folder trees and resource rows.

#include "webnet.h"

#include <QCborMap>
#include <QCborValue>
#include <QHash>
#include <QMutexLocker>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

inline QString str(const QJsonObject &o, QLatin1String key)
{
    return o.value(key).toString();
}

void parseFolderElements(const QJsonArray &array, const QString &parentId, const QString &parentName,
                         SResFolderListAry &list)
{
    // The last node of an id wins and stands at the end of the list: a node
    // replaces the earlier node of its id (one already in the list, or one of
    // this array) wherever that stood. Where each id stands is kept in a hash,
    // so a reply of many folders is not compared node by node.
    std::vector<SResFolderList *> nodes(list.cbegin(), list.cend());
    nodes.reserve(nodes.size() + size_t(array.size()));
    QHash<QString, size_t> position;
    position.reserve(int(nodes.size()) + array.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i] && !position.contains(nodes[i]->id))
            position.insert(nodes[i]->id, i);
    }
    for (const QJsonValue &element : array) {
        const QJsonObject o = element.toObject();
        auto *node = new SResFolderList;
        node->id = str(o, QLatin1String("id"));
        node->domainId = str(o, QLatin1String("domainId"));
        if (node->domainId.contains(node->id))
            node->domainId = node->id;
        node->name = str(o, QLatin1String("name"));
        node->domainType = o.value(QLatin1String("domainType")).toInt();
        node->groupType = o.value(QLatin1String("groupType")).toInt();
        node->groupId = str(o, QLatin1String("groupId"));
        node->parentId = parentId;
        node->parentName = parentName;
        node->created = QDateTime::fromString(str(o, QLatin1String("created")), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        node->hasChildren = o.value(QLatin1String("hasChildren")).toBool();
        node->userCanOperate = o.value(QLatin1String("userCanOperate")).toBool();
        const QJsonArray children = o.value(QLatin1String("children")).toArray();
        if (!children.isEmpty()) {
            node->hasChildren = true;
            parseFolderElements(children, node->id, node->name, node->children);
        }
        const auto earlier = position.find(node->id);
        if (earlier != position.end()) {
            delete nodes[*earlier];
            nodes[*earlier] = nullptr;
            *earlier = nodes.size();
        } else {
            position.insert(node->id, nodes.size());
        }
        nodes.push_back(node);
    }
    // Null entries the list held stay; replaced nodes leave no gap.
    const SResFolderListAry held = list;
    list.clear();
    list.reserve(int(nodes.size()));
    size_t i = 0;
    for (SResFolderList *node : held) {
        if (!node || nodes[i])
            list.append(node);
        ++i;
    }
    for (; i < nodes.size(); ++i) {
        if (nodes[i])
            list.append(nodes[i]);
    }
}

void parsePersonalElements(const QJsonArray &array, const QString &parentId, const QString &parentName,
                           SResFolderListAry &list, int domainType)
{
    const bool shareList = domainType == 14 || domainType == 15;
    for (const QJsonValue &element : array) {
        const QJsonObject o = element.toObject();
        auto *node = new SResFolderList;
        node->id = str(o, QLatin1String("id"));
        node->name = str(o, QLatin1String("name"));
        node->domainType = shareList ? -1 : domainType;
        node->parentId = parentId;
        node->parentName = parentName;
        node->hasChildren = o.value(QLatin1String("hasChildren")).toBool();
        if (!shareList) {
            node->created =
                QDateTime::fromString(str(o, QLatin1String("created")), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            const QJsonArray children = o.value(QLatin1String("children")).toArray();
            if (!children.isEmpty()) {
                node->hasChildren = true;
                parsePersonalElements(children, node->id, node->name, node->children, domainType);
            }
        }
        list.append(node);
    }
}

bool startsWithChar(const QString &s, QChar c)
{
    return !s.isEmpty() && s.at(0) == c;
}

bool endsWithChar(const QString &s, QChar c)
{
    return !s.isEmpty() && s.at(s.size() - 1) == c;
}

// Reading a member by name costs a search of the object's keys (about 150 ns
// each in Qt 5.15), and naming a member while walking an object costs a new
// text per key; a row has some thirty members and a reply thousands of rows.
// The parsers instead walk each object's members once, in step with the keys
// of the object before it: objects of one reply share their keys, so a key
// is compared with the one at the same place before (no text is made) and
// only a key not seen there is looked up in the table. A member that is
// missing, like one that is null, reads as empty text, 0 or false.
//
// A JSON object of Qt 5.15 keeps its members as CBOR values; they are read
// as such (text, true and false read alike), numbers through QJsonValue for
// its rules of whole numbers, arrays and objects as the JSON types.
template <int Count, int Containers = 0>
struct Members
{
    QCborValue raw[Count];
    // Members 0 to Containers - 1 may hold an array or an object.
    QJsonValue container[Containers > 0 ? Containers : 1];
    const QCborValue &at(int k) const
    {
        static const QCborValue none;
        return k >= 0 && k < Count ? raw[k] : none;
    }
    QString text(int k) const { return at(k).toString(); }
    int integer(int k) const { return at(k).toJsonValue().toInt(); }
    double number(int k) const { return at(k).toJsonValue().toDouble(); }
    bool flag(int k) const { return at(k).toBool(); }
    QJsonArray array(int k) const { return k < Containers ? container[k].toArray() : QJsonArray(); }
    QJsonObject object(int k) const { return k < Containers ? container[k].toObject() : QJsonObject(); }
};

class MemberReader
{
public:
    explicit MemberReader(const QHash<QString, int> &keys)
        : keys(keys)
    {
    }

    template <int Count, int Containers = 0>
    Members<Count, Containers> read(const QJsonObject &o)
    {
        Members<Count, Containers> m;
        const QCborMap map = QCborMap::fromJsonObject(o); // shares o's data
        auto jt = o.constBegin();
        size_t place = 0;
        const auto end = map.constEnd();
        for (auto it = map.constBegin(); it != end; ++it, ++jt, ++place) {
            const QCborValue key = it.key();
            int k;
            if (place < seenKeys.size() && key == seenKeys[place]) {
                k = seenFields[place];
            } else {
                k = keys.value(key.toString(), -1);
                if (place < seenKeys.size()) {
                    seenKeys[place] = key;
                    seenFields[place] = k;
                } else {
                    seenKeys.push_back(key);
                    seenFields.push_back(k);
                }
            }
            if (k >= 0 && k < Count) {
                m.raw[k] = it.value();
                if (k < Containers && m.raw[k].isContainer())
                    m.container[k] = jt.value();
            }
        }
        return m;
    }

private:
    const QHash<QString, int> &keys;
    std::vector<QCborValue> seenKeys;
    std::vector<int> seenFields;
};

// The members of a resource object (and of its "resourceInfo") that the row
// parser reads.
// The members that hold arrays or objects come first.
enum RowKey {
    RVectorResource, RFiles, RResourceInfo, RFileInfo, RFullPath, RowContainerCount = RFullPath + 1,
    RId = RowContainerCount, RRootId, RCreated, RPostfix, RCcid, RCreatorName, RSource, RStandardRate, RStandardScale,
    RFullPathId, RResourceId, RHasResourceLink, RFolderId, RDomainId, RName, RFullPathName, RCcType, RStatus,
    RFileStatus, RInpoint, ROutpoint, RIconUrl, RCreatorId, RDomainType, RType, RUsedSpace, RIsCollectFolder,
    RAddTime, RResourceType, RowKeyCount
};

const QHash<QString, int> &rowKeys()
{
    static const QHash<QString, int> keys = {
        {QStringLiteral("id"), RId}, {QStringLiteral("rootId"), RRootId}, {QStringLiteral("created"), RCreated},
        {QStringLiteral("postfix"), RPostfix}, {QStringLiteral("ccid"), RCcid},
        {QStringLiteral("creatorName"), RCreatorName}, {QStringLiteral("source"), RSource},
        {QStringLiteral("standardRate"), RStandardRate}, {QStringLiteral("standardScale"), RStandardScale},
        {QStringLiteral("fullPathId"), RFullPathId}, {QStringLiteral("resourceId"), RResourceId},
        {QStringLiteral("hasResourceLink"), RHasResourceLink}, {QStringLiteral("folderId"), RFolderId},
        {QStringLiteral("domainId"), RDomainId}, {QStringLiteral("name"), RName},
        {QStringLiteral("fullPathName"), RFullPathName}, {QStringLiteral("ccType"), RCcType},
        {QStringLiteral("status"), RStatus}, {QStringLiteral("fileStatus"), RFileStatus},
        {QStringLiteral("inpoint"), RInpoint}, {QStringLiteral("outpoint"), ROutpoint},
        {QStringLiteral("iconUrl"), RIconUrl}, {QStringLiteral("creatorId"), RCreatorId},
        {QStringLiteral("vectorResource"), RVectorResource}, {QStringLiteral("domainType"), RDomainType},
        {QStringLiteral("type"), RType}, {QStringLiteral("usedSpace"), RUsedSpace}, {QStringLiteral("files"), RFiles},
        {QStringLiteral("resourceInfo"), RResourceInfo}, {QStringLiteral("fileInfo"), RFileInfo},
        {QStringLiteral("isCollectFolder"), RIsCollectFolder}, {QStringLiteral("addTime"), RAddTime},
        {QStringLiteral("fullPath"), RFullPath}, {QStringLiteral("resourceType"), RResourceType},
    };
    return keys;
}
using RowMembers = Members<RowKeyCount, RowContainerCount>;

// The members of a file object that the file parser reads.
enum FileKey { FFileName, FUncPath, FStreamMediaPath, FFileType, FIsMain, FWidth, FHeight, FileKeyCount };

const QHash<QString, int> &fileKeys()
{
    static const QHash<QString, int> keys = {
        {QStringLiteral("fileName"), FFileName}, {QStringLiteral("uncPath"), FUncPath},
        {QStringLiteral("streamMediaPath"), FStreamMediaPath}, {QStringLiteral("fileType"), FFileType},
        {QStringLiteral("isMain"), FIsMain}, {QStringLiteral("width"), FWidth}, {QStringLiteral("height"), FHeight},
    };
    return keys;
}

// The members of a vector match that the row parser reads.
enum MatchKey { MIconUrl, MScore, MatchKeyCount };

const QHash<QString, int> &matchKeys()
{
    static const QHash<QString, int> keys = {{QStringLiteral("ICONURL"), MIconUrl}, {QStringLiteral("score"), MScore}};
    return keys;
}

// The reader of file objects, kept from one file to the next (one per
// thread: WebNet instances on different threads parse side by side).
MemberReader &fileReader()
{
    thread_local MemberReader reader(fileKeys());
    return reader;
}

// base, a separator unless base already ends with it, and name with every
// backslash written as `separator` when `urlForm`: one allocation.
QString joined(const QString &base, QChar separator, const QString &name, bool urlForm)
{
    const bool addSeparator = !endsWithChar(base, separator);
    QString out;
    out.resize(base.size() + (addSeparator ? 1 : 0) + name.size());
    QChar *d = out.data();
    std::copy(base.cbegin(), base.cend(), d);
    d += base.size();
    if (addSeparator)
        *d++ = separator;
    for (const QChar c : name)
        *d++ = (urlForm && c == QLatin1Char('\\')) ? QLatin1Char('/') : c;
    return out;
}

// The ids of the rows already in a list, to find a repeated id: an open
// addressing table of row positions, so no id is copied and nothing is
// allocated per row.
class IdSet
{
public:
    IdSet(const SResInfoAry &rows, int expected)
        : rows(rows)
    {
        size_t size = 16;
        while (size < size_t(expected) * 2)
            size *= 2;
        places.assign(size, -1);
        mask = size - 1;
    }

    // True when a row of the list has this id; otherwise the id's place is
    // kept for insertLast.
    bool contains(const QString &id)
    {
        for (size_t i = qHash(id) & mask;; i = (i + 1) & mask) {
            if (places[i] < 0) {
                freePlace = i;
                return false;
            }
            if (rows.at(places[i])->id == id)
                return true;
        }
    }

    // Takes in the row just appended to the list, whose id was the last one
    // asked for.
    void insertLast() { places[freePlace] = rows.size() - 1; }

private:
    const SResInfoAry &rows;
    std::vector<int> places;
    size_t mask = 0;
    size_t freePlace = 0;
};

// Texts that repeat from row to row of a reply (the folder, the domain, the
// source, the type) are made once and shared by the rows that hold them.
class SharedTexts
{
public:
    QString text(int k, const QCborValue &raw)
    {
        Entry &e = entries[size_t(k)];
        if (!raw.isString() || !e.raw.isString() || !(raw == e.raw)) {
            e.raw = raw;
            e.text = raw.toString();
        }
        return e.text;
    }

private:
    struct Entry
    {
        QCborValue raw;
        QString text;
    };
    std::vector<Entry> entries = std::vector<Entry>(std::max<int>(RowKeyCount, FileKeyCount));
};

} // namespace

void WebNet::ParseFolderList(QJsonArray array, QString parentId, QString parentName, SResFolderListAry &list)
{
    parseFolderElements(array, parentId, parentName, list);
}

void WebNet::ParsePFloderList(QJsonArray array, QString parentId, QString parentName, SResFolderListAry &list,
                              int domainType)
{
    parsePersonalElements(array, parentId, parentName, list, domainType);
}

bool WebNet::ParseGetFileInfo(QJsonObject file, RESOURCE_INFO *row)
{
    const QChar slash(QLatin1Char('/'));
    const QChar backslash(QLatin1Char('\\'));
    const Members<FileKeyCount> f = fileReader().read<FileKeyCount>(file);

    // The stored name uses backslashes, without a leading one.
    QString fileName = f.text(FFileName);
    if (!fileName.isEmpty()) {
        fileName.replace(slash, backslash);
        if (startsWithChar(fileName, backslash))
            fileName.remove(0, 1);
    }

    // Web addresses are joined with the slash form: a backslash is no path
    // separator in a URL. The storage roots repeat from file to file.
    thread_local SharedTexts roots;
    const QString unc = roots.text(FUncPath, f.raw[FUncPath]);
    const QString uncPath = unc.startsWith(QLatin1String("http")) ? joined(unc, slash, fileName, true)
                                                                   : joined(unc, backslash, fileName, false);
    const QString streamMediaPath = joined(roots.text(FStreamMediaPath, f.raw[FStreamMediaPath]), slash, fileName, true);

    const QJsonValue isMainValue = f.raw[FIsMain].toJsonValue();
    bool isMain = false;
    if (isMainValue.isDouble()) {
        isMain = isMainValue.toDouble() == 1.0;
    } else if (isMainValue.isString()) {
        bool ok = false;
        isMain = isMainValue.toString().toInt(&ok) == 1 && ok;
    }

    // Filling in a copy of a ready-made object is far cheaper than building
    // one member by member: its keys are laid out once for all files, and its
    // members are filled in their (sorted) order without a search.
    static const QJsonObject shape{
        {QLatin1String("fileName"), QString()},
        {QLatin1String("fileType"), 0.0},
        {QLatin1String("streamMediaPath"), QString()},
        {QLatin1String("uncPath"), QString()},
        {QLatin1String("isMain"), false},
        {QLatin1String("width"), 0.0},
        {QLatin1String("height"), 0.0},
    };
    // Which member stands at each place of the shape, found once.
    static const std::vector<int> order = [] {
        std::vector<int> fields;
        for (auto it = shape.constBegin(); it != shape.constEnd(); ++it)
            fields.push_back(fileKeys().value(it.key(), -1));
        return fields;
    }();
    QJsonObject normalised = shape;
    auto it = normalised.begin();
    for (size_t place = 0; place < order.size(); ++place, ++it) {
        switch (order[place]) {
        case FFileName: it.value() = fileName; break;
        case FFileType: it.value() = f.number(FFileType); break;
        case FStreamMediaPath: it.value() = streamMediaPath; break;
        case FUncPath: it.value() = uncPath; break;
        case FIsMain: it.value() = isMain; break;
        case FWidth: it.value() = f.number(FWidth); break;
        case FHeight: it.value() = f.number(FHeight); break;
        default: break;
        }
    }
    row->files.append(normalised);
    return isMain;
}

void WebNet::ParseResInfoList(QJsonArray array, SResInfoAry *list, QString folderId, int domainType, bool linkMode)
{
    QMutexLocker locker(&mutex);
    if (!list)
        return;
    // The rows the list held belong to its owner, who has freed them.
    list->clear();
    const int count = array.size();
    list->reserve(count);
    IdSet seen(*list, count);
    QString runningFolderId = folderId;
    const bool linkRows = linkMode || domainType == 16 || domainType == 17;
    MemberReader rows(rowKeys());
    MemberReader infos(rowKeys());
    MemberReader matches(matchKeys());
    SharedTexts shared;

    for (int i = 0; i < count; ++i) {
        const RowMembers o = rows.read<RowKeyCount, RowContainerCount>(array.at(i).toObject());
        auto *row = new RESOURCE_INFO;
        row->id = o.text(RId);
        if (seen.contains(row->id)) {
            // The first row of an id wins.
            delete row;
            continue;
        }

        // The "resourceInfo" of a link row, read once for both of its uses.
        std::unique_ptr<RowMembers> infoMembers;
        bool hasInfo = false;
        if (linkRows) {
            const QJsonObject infoObject = o.object(RResourceInfo);
            hasInfo = !infoObject.isEmpty();
            infoMembers = std::make_unique<RowMembers>(infos.read<RowKeyCount, RowContainerCount>(infoObject));
        }
        const RowMembers &info = infoMembers ? *infoMembers : o;

        const auto repeated = [&shared](const RowMembers &m, int k) { return shared.text(k, m.raw[k]); };
        if (!linkMode) {
            // The root and the resource are often the row's own id.
            row->rootId = o.raw[RRootId] == o.raw[RId] ? row->id : o.text(RRootId);
            row->created = o.text(RCreated);
            row->extName = repeated(o, RPostfix);
            row->ccid = repeated(o, RCcid);
            row->creatorName = o.text(RCreatorName);
            row->source = repeated(o, RSource);
            row->standardRate = o.integer(RStandardRate);
            row->standardScale = o.integer(RStandardScale);
        } else {
            row->rootId = info.text(RRootId);
            row->linkResId = info.text(RId);
            row->created = info.text(RCreated);
            row->extName = info.text(RPostfix);
            row->ccid = info.text(RCcid);
            row->creatorName = info.text(RCreatorName);
            row->source = info.text(RSource);
            row->fullPathName = info.object(RFullPath).value(QLatin1String("name")).toString();
            row->standardRate = info.integer(RStandardRate);
            row->standardScale = info.integer(RStandardScale);
        }
        // Time codes divide by the rate: a missing or zero rate is the
        // system's default rate, a missing or zero scale is 1.
        if (row->standardRate == 0)
            row->standardRate = 25;
        if (row->standardScale == 0)
            row->standardScale = 1;

        row->fullPathId = repeated(o, RFullPathId);
        row->resourceId = o.raw[RResourceId] == o.raw[RId] ? row->id : o.text(RResourceId);
        row->hasResourceLink = o.flag(RHasResourceLink);

        const QString rowFolderId = repeated(o, RFolderId);
        if (!rowFolderId.isEmpty())
            runningFolderId = rowFolderId;
        row->folderId = runningFolderId;

        row->domainId = repeated(o, RDomainId);
        row->name = o.text(RName);
        if (row->fullPathName.isEmpty())
            row->fullPathName = repeated(o, RFullPathName);

        row->ccType = repeated(o, RCcType);
        row->status = o.integer(RStatus);
        row->fileStatus = o.integer(RFileStatus);
        row->inpoint = o.number(RInpoint);
        row->outpoint = o.number(ROutpoint);
        row->iconUrl = o.text(RIconUrl);
        row->creatorId = o.text(RCreatorId);

        const QJsonArray vector = o.array(RVectorResource);
        if (!vector.isEmpty()) {
            const Members<MatchKeyCount> best = matches.read<MatchKeyCount>(vector.at(0).toObject());
            row->scoreIconUrl = best.text(MIconUrl);
            row->score = best.number(MScore);
        }

        row->realDomainType = o.integer(RDomainType);

        bool linkExtent = false;
        if (domainType == -1) {
            row->domainType = row->realDomainType;
        } else {
            row->domainType = domainType;
            linkExtent = domainType == 16 || domainType == 17;
        }

        QJsonArray files;
        if (!linkExtent) {
            files = o.array(RFiles);
            // The same member as "created" outside link mode: share the string.
            row->addTime = linkMode ? o.text(RCreated) : row->created;
            row->type = o.integer(RType);
            row->fileSize = o.number(RUsedSpace);
            row->resLength = row->outpoint - row->inpoint;
        } else {
            files = o.array(RFileInfo);
            if (hasInfo) {
                row->addTime = info.text(RCreated);
                row->type = info.integer(RResourceType);
                row->fileSize = info.number(RUsedSpace);
                row->isFavoritesRes = domainType == 17;
                row->resLength = info.number(ROutpoint) - info.number(RInpoint);
            } else {
                if (o.flag(RIsCollectFolder))
                    row->type = 7;
                row->addTime = o.text(RAddTime);
            }
        }

        int mainFiles = 0;
        row->files.reserve(files.size());
        for (const QJsonValue &file : qAsConst(files)) {
            if (ParseGetFileInfo(file.toObject(), row))
                ++mainFiles;
        }
        if (mainFiles > 1)
            row->bVA = true;

        list->append(row);
        seen.insertLast();
    }
}
