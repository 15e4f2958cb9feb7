// The reply parsers of WebNet: folder trees and resource rows.

#include "webnet.h"

#include <QHash>
#include <QMutexLocker>
#include <QSet>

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

    // The stored name uses backslashes, without a leading one.
    QString fileName = file.value(QLatin1String("fileName")).toString();
    if (!fileName.isEmpty()) {
        fileName.replace(slash, backslash);
        if (startsWithChar(fileName, backslash))
            fileName.remove(0, 1);
    }
    // Web addresses are joined with the slash form: a backslash is no path
    // separator in a URL.
    QString urlName = fileName;
    urlName.replace(backslash, slash);

    QString uncPath = file.value(QLatin1String("uncPath")).toString();
    if (uncPath.startsWith(QLatin1String("http"))) {
        if (!endsWithChar(uncPath, slash))
            uncPath += slash;
        uncPath += urlName;
    } else {
        if (!endsWithChar(uncPath, backslash))
            uncPath += backslash;
        uncPath += fileName;
    }

    QString streamMediaPath = file.value(QLatin1String("streamMediaPath")).toString();
    if (!endsWithChar(streamMediaPath, slash))
        streamMediaPath += slash;
    streamMediaPath += urlName;

    const QJsonValue isMainValue = file.value(QLatin1String("isMain"));
    bool isMain = false;
    if (isMainValue.isDouble()) {
        isMain = isMainValue.toDouble() == 1.0;
    } else if (isMainValue.isString()) {
        bool ok = false;
        isMain = isMainValue.toString().toInt(&ok) == 1 && ok;
    }

    // Filling in a copy of a ready-made object is far cheaper than building
    // one member by member: its keys are laid out once for all files.
    static const QJsonObject shape{
        {QLatin1String("fileName"), QString()},
        {QLatin1String("fileType"), 0.0},
        {QLatin1String("streamMediaPath"), QString()},
        {QLatin1String("uncPath"), QString()},
        {QLatin1String("isMain"), false},
        {QLatin1String("width"), 0.0},
        {QLatin1String("height"), 0.0},
    };
    QJsonObject normalised = shape;
    normalised[QLatin1String("fileName")] = fileName;
    normalised[QLatin1String("fileType")] = file.value(QLatin1String("fileType")).toDouble();
    normalised[QLatin1String("streamMediaPath")] = streamMediaPath;
    normalised[QLatin1String("uncPath")] = uncPath;
    normalised[QLatin1String("isMain")] = isMain;
    normalised[QLatin1String("width")] = file.value(QLatin1String("width")).toDouble();
    normalised[QLatin1String("height")] = file.value(QLatin1String("height")).toDouble();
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
    QSet<QString> seen;
    const int count = array.size();
    list->reserve(count);
    seen.reserve(count);
    QString runningFolderId = folderId;

    for (int i = 0; i < count; ++i) {
        const QJsonObject o = array.at(i).toObject();
        auto *row = new RESOURCE_INFO;
        row->id = str(o, QLatin1String("id"));
        if (seen.contains(row->id)) {
            // The first row of an id wins.
            delete row;
            continue;
        }

        // The "resourceInfo" of a link row, read once for both of its uses.
        QJsonObject info;
        if (linkMode || domainType == 16 || domainType == 17)
            info = o.value(QLatin1String("resourceInfo")).toObject();

        if (!linkMode) {
            row->rootId = str(o, QLatin1String("rootId"));
            row->created = str(o, QLatin1String("created"));
            row->extName = str(o, QLatin1String("postfix"));
            row->ccid = str(o, QLatin1String("ccid"));
            row->creatorName = str(o, QLatin1String("creatorName"));
            row->source = str(o, QLatin1String("source"));
            row->standardRate = o.value(QLatin1String("standardRate")).toInt();
            row->standardScale = o.value(QLatin1String("standardScale")).toInt();
        } else {
            row->rootId = str(info, QLatin1String("rootId"));
            row->linkResId = str(info, QLatin1String("id"));
            row->created = str(info, QLatin1String("created"));
            row->extName = str(info, QLatin1String("postfix"));
            row->ccid = str(info, QLatin1String("ccid"));
            row->creatorName = str(info, QLatin1String("creatorName"));
            row->source = str(info, QLatin1String("source"));
            row->fullPathName = info.value(QLatin1String("fullPath")).toObject().value(QLatin1String("name")).toString();
            row->standardRate = info.value(QLatin1String("standardRate")).toInt();
            row->standardScale = info.value(QLatin1String("standardScale")).toInt();
        }
        // Time codes divide by the rate: a missing or zero rate is the
        // system's default rate, a missing or zero scale is 1.
        if (row->standardRate == 0)
            row->standardRate = 25;
        if (row->standardScale == 0)
            row->standardScale = 1;

        row->fullPathId = str(o, QLatin1String("fullPathId"));
        row->resourceId = str(o, QLatin1String("resourceId"));
        row->hasResourceLink = o.value(QLatin1String("hasResourceLink")).toBool();

        const QString rowFolderId = str(o, QLatin1String("folderId"));
        if (!rowFolderId.isEmpty())
            runningFolderId = rowFolderId;
        row->folderId = runningFolderId;

        row->domainId = str(o, QLatin1String("domainId"));
        row->name = str(o, QLatin1String("name"));
        if (row->fullPathName.isEmpty())
            row->fullPathName = str(o, QLatin1String("fullPathName"));

        row->ccType = str(o, QLatin1String("ccType"));
        row->status = o.value(QLatin1String("status")).toInt();
        row->fileStatus = o.value(QLatin1String("fileStatus")).toInt();
        row->inpoint = o.value(QLatin1String("inpoint")).toDouble();
        row->outpoint = o.value(QLatin1String("outpoint")).toDouble();
        row->iconUrl = str(o, QLatin1String("iconUrl"));
        row->creatorId = str(o, QLatin1String("creatorId"));

        const QJsonArray vector = o.value(QLatin1String("vectorResource")).toArray();
        if (!vector.isEmpty()) {
            const QJsonObject best = vector.at(0).toObject();
            row->scoreIconUrl = str(best, QLatin1String("ICONURL"));
            row->score = best.value(QLatin1String("score")).toDouble();
        }

        row->realDomainType = o.value(QLatin1String("domainType")).toInt();

        bool linkExtent = false;
        if (domainType == -1) {
            row->domainType = row->realDomainType;
        } else {
            row->domainType = domainType;
            linkExtent = domainType == 16 || domainType == 17;
        }

        QJsonArray files;
        if (!linkExtent) {
            files = o.value(QLatin1String("files")).toArray();
            // The same member as "created" outside link mode: share the string.
            row->addTime = linkMode ? str(o, QLatin1String("created")) : row->created;
            row->type = o.value(QLatin1String("type")).toInt();
            row->fileSize = o.value(QLatin1String("usedSpace")).toDouble();
            row->resLength = row->outpoint - row->inpoint;
        } else {
            files = o.value(QLatin1String("fileInfo")).toArray();
            if (!info.isEmpty()) {
                row->addTime = str(info, QLatin1String("created"));
                row->type = info.value(QLatin1String("resourceType")).toInt();
                row->fileSize = info.value(QLatin1String("usedSpace")).toDouble();
                row->isFavoritesRes = domainType == 17;
                row->resLength =
                    info.value(QLatin1String("outpoint")).toDouble() - info.value(QLatin1String("inpoint")).toDouble();
            } else {
                if (o.value(QLatin1String("isCollectFolder")).toBool())
                    row->type = 7;
                row->addTime = str(o, QLatin1String("addTime"));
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

        seen.insert(row->id);
        list->append(row);
    }
}
