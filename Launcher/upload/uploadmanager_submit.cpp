// The upload manager's submission of import pages as task rows, and the
// storage appointment of their top-level rows.

#include "uploadmanager.h"

#include "filestamp.h"
#include "jsontext.h"

#include "database/database.h"
#include "database/uploadtask.h"
#include "launcherglobal.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <utility>

namespace {

QString jsonText(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The group of a file name: from its last "." to the end, or the whole name.
QString extensionGroup(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.mid(dot);
}

} // namespace

int UploadManager::submitUploadTask(QJsonObject uploadTaskJson)
{
    return submitUploadTask(uploadTaskJson, false);
}

int UploadManager::submitUploadTask(QJsonObject uploadTaskJson, bool autoSumit)
{
    return submitPage(uploadTaskJson, autoSumit, QString());
}

int UploadManager::submitPage(const QJsonObject &uploadTaskJson, bool autoSumit, const QString &pageText)
{
    qDebug().noquote() << "submitUploadTask be called uploadTaskJson:"
                       << (pageText.isNull() ? jsonText(uploadTaskJson) : pageText)
                       << " autoSumit:" << (autoSumit ? "true" : "false");
    if (mTenantId.isEmpty() || mUserId.isEmpty()) {
        qCritical() << "submitUploadTask: no user is logged in; the page is not stored";
        return 0;
    }
    const QString path = uploadTaskJson.value(QLatin1String("path")).toString();
    const QString scpInId = uploadTaskJson.value(QLatin1String("scpInId")).toString();
    const int fileNameRule = uploadTaskJson.value(QLatin1String("fileNameRule")).toInt();
    const QString targetFolderId = uploadTaskJson.value(QLatin1String("targetFolderId")).toString();
    const int targetDomainType = uploadTaskJson.value(QLatin1String("targetDomainType")).toInt();
    const QString targetDomainId = uploadTaskJson.value(QLatin1String("targetDomainId")).toString();
    const QJsonArray list = uploadTaskJson.value(QLatin1String("uploadTaskList")).toArray();
    const QString importFolderDir = uploadTaskJson.value(QLatin1String("importFolderDir")).toString();
    const QString newRootFolderName = uploadTaskJson.value(QLatin1String("newRootFolderName")).toString();
    const int n = list.size();
    // An import comes from one program: its first item tells whose lists
    // (and so whose counts) its rows join.
    const QString pageSource = list.isEmpty() ? QString() : list.first().toObject().value(QLatin1String("source")).toString();
    if (!autoSumit && countsSource(pageSource))
        mTotalNeedToUpCount += uploadTaskJson.value(QLatin1String("totalSubmitCount")).toInt();
    mAppointmentIds.clear();
    mAppointmentInfos.clear();
    mPageStoredWhole = true;
    mPageRowsLost = 0;
    clearRowColumns();
    // The page's items whose rows were gathered (their files exist).
    QStringList itemIds;
    for (int i = 0; i < n; ++i) {
        const QJsonObject item = list.at(i).toObject();
        for (const QJsonValue &childValue : item.value(QLatin1String("children")).toArray()) {
            const QJsonObject child = childValue.toObject();
            if (!child.isEmpty())
                submitTaskToDb(i, n, child, path, scpInId, fileNameRule, targetFolderId, importFolderDir,
                               targetDomainType, targetDomainId, newRootFolderName);
        }
        const int gathered = mRowsGathered;
        submitTaskToDb(i, n, item, path, scpInId, fileNameRule, targetFolderId, importFolderDir, targetDomainType,
                       targetDomainId, newRootFolderName);
        if (mRowsGathered != gathered)
            itemIds << item.value(QLatin1String("id")).toString();
    }
    // What the import dialog tells the user it submitted: the items whose
    // rows are in the file, read back only when a batch was refused.
    int stored = itemIds.size();
    if (!mPageStoredWhole) {
        stored = 0;
        for (const QString &id : qAsConst(itemIds)) {
            if (launcher::DB
                && launcher::DB->queryRecordCountByCondition(QStringLiteral("TSK_UPLOAD"),
                                                             {{QStringLiteral("ID"), id},
                                                              {QStringLiteral("TENANTID"), mTenantId},
                                                              {QStringLiteral("CREATEUSERID"), mUserId}})
                    > 0)
                ++stored;
        }
    }
    if (mPageRowsLost > 0) {
        // The import's total counted them: the count follows the rows that
        // are stored, and the user hears which part of the import is lost.
        if (countsSource(pageSource))
            mTotalNeedToUpCount -= mPageRowsLost;
        showToast(QStringLiteral("导入的【%1】个文件未能存入任务数据库,不会上传,请稍后重新导入这些文件").arg(mPageRowsLost));
        emit notifyTaskCount(long(mTotalNeedToUpCount), long(mFinishedCount));
    }
    appointPage(uploadTaskJson);
    if (!autoSumit) {
        qDebug() << "---submitUploadTask---LoopWaitSubmitTask---";
        if (launcher::DB)
            launcher::DB->transaction();
        mTimer.start(launcher::loopWaitUploadTaskTimeInSec * 1000);
    }
    return stored;
}

void UploadManager::submitTaskToDb(int index, int count, const QJsonObject &item, const QString &path,
                                   const QString &scpInId, int fileNameRule, const QString &targetFolderId,
                                   const QString &importFolderDir, int targetDomainType,
                                   const QString &targetDomainId, const QString &newRootFolderName)
{
    const QString id = item.value(QLatin1String("id")).toString();
    const QString parentId = item.value(QLatin1String("parentid")).toString();
    const QString filePath = item.value(QLatin1String("filePath")).toString();
    QString source = item.value(QLatin1String("source")).toString();
    const bool fromImport = source == QLatin1String("Import");
    if (source.isEmpty())
        source = QStringLiteral("Launcher");
    const QString tags = fromImport ? QString() : convertTotargetTags(item.value(QLatin1String("tags")).toArray());
    const QJsonObject metadata = item.value(QLatin1String("metadata")).toObject();
    const QString metadataInfo = !metadata.isEmpty() ? jsonText(metadata)
                                                     : item.value(QLatin1String("metadataXml")).toString();
    const uploadstamp::FileStamp file = uploadstamp::fileStamp(filePath);
    if (!file.exists) {
        qDebug().noquote() << "submitUploadTask " + filePath + " is not exists";
    } else {
        const qint64 size = file.size;
        // A value takes the place of the previous page's value at the same
        // position: the lists' entries are kept from page to page, not made
        // and freed thirty times per file.
        auto add = [this](Column column, QVariant value) {
            QVariantList &list = mRowColumns[column];
            if (mRowCount < list.size())
                list[mRowCount] = std::move(value);
            else
                list.append(std::move(value));
        };
        add(ColId, id);
        add(ColType, item.value(QLatin1String("type")).toInt());
        add(ColScpInId, scpInId);
        add(ColPath, path);
        add(ColIsVASeparate, item.value(QLatin1String("isVASeparate")).toBool() ? 1 : 0);
        add(ColParentId, parentId);
        add(ColResourceId, item.value(QLatin1String("resourceId")).toString());
        add(ColResourceName, item.value(QLatin1String("resourceName")).toString());
        add(ColCcid, item.value(QLatin1String("ccid")).toString());
        add(ColBatchId, launcher::createUuid());
        add(ColStatus, 2);
        const QString fileName = item.value(QLatin1String("fileName")).toString();
        add(ColFileName, fileName);
        add(ColFilePath, filePath);
        add(ColFileSize, size);
        add(ColUploadedSize, 0);
        add(ColTags, tags);
        add(ColMetadataInfo, metadataInfo);
        add(ColTaskInfo, item.value(QLatin1String("taskInfo")).toString());
        const QJsonObject extensionInfo = item.value(QLatin1String("extensionInfo")).toObject();
        add(ColExtensionInfo, extensionInfo.isEmpty() ? QStringLiteral("{}") : jsonText(extensionInfo));
        add(ColCreated, uploadstamp::localNowText());
        add(ColDomainType, targetDomainType);
        add(ColTargetFolderId, targetFolderId);
        add(ColTenantId, mTenantId);
        add(ColCreateUserId, mUserId);
        add(ColChunkSize, launcher::computeChunkSize(size));
        add(ColLastModified, file.modified);
        add(ColRelativeFolder,
            importFolderDir.isEmpty() ? QString() : createRelativeFolder(importFolderDir, filePath, newRootFolderName));
        add(ColSource, source);
        add(ColDomainId, targetDomainId);
        add(ColFileNameRule, fileNameRule);
        ++mRowCount;
        ++mRowsGathered;
        if (parentId.isEmpty()) {
            mAppointmentIds << id;
            mAppointmentInfos << QJsonObject{{QStringLiteral("id"), id},
                                             {QStringLiteral("fileName"), fileName},
                                             {QStringLiteral("fileSize"), double(size)}};
        }
    }
    if ((index > 0 && index % mBatchSize == 0) || index == count - 1)
        flushRows(index);
}

void UploadManager::flushRows(int index)
{
    if (mRowCount == 0)
        return;
    for (QVariantList &column : mRowColumns) {
        if (column.size() > mRowCount)
            column.erase(column.begin() + mRowCount, column.end());
    }
    qDebug() << "start addUploadTaskBatch:" << index;
    if (!storeRows(mRowColumns)) {
        const auto &c = mRowColumns;
        mPageStoredWhole = false;
        // The batch stopped at a row refused for itself (a duplicate id) and
        // kept the rows before it, or the file refused it whole: the rows not
        // stored are not uploaded, and the user hears so with the page.
        int lost = 0;
        for (int row = 0; row < mRowCount; ++row) {
            if (!c[ColParentId].at(row).toString().isEmpty())
                continue;
            const bool stored = launcher::DB
                && launcher::DB->queryRecordCountByCondition(QStringLiteral("TSK_UPLOAD"),
                                                             {{QStringLiteral("ID"), c[ColId].at(row).toString()},
                                                              {QStringLiteral("TENANTID"), mTenantId},
                                                              {QStringLiteral("CREATEUSERID"), mUserId}})
                    > 0;
            if (!stored)
                ++lost;
        }
        mPageRowsLost += lost;
        qCritical() << "submitUploadTask: the rows of batch" << index << "were not stored;" << lost
                    << "files of the import are not uploaded";
    }
    clearRowColumns();
    qDebug() << "end addUploadTaskBatch:" << index;
}

bool UploadManager::storeRows(const QVector<QVariantList> &c)
{
    return launcher::DB
        && launcher::DB->addUploadTaskBatch(c[ColId], c[ColType], c[ColScpInId], c[ColPath], c[ColIsVASeparate],
                                            c[ColParentId], c[ColResourceId], c[ColResourceName], c[ColCcid],
                                            c[ColBatchId], c[ColStatus], c[ColFileName], c[ColFilePath],
                                            c[ColFileSize], c[ColUploadedSize], c[ColTags], c[ColMetadataInfo],
                                            c[ColTaskInfo], c[ColExtensionInfo], c[ColCreated], c[ColDomainType],
                                            c[ColTargetFolderId], c[ColTenantId], c[ColCreateUserId],
                                            c[ColChunkSize], c[ColLastModified], c[ColRelativeFolder],
                                            c[ColSource], c[ColDomainId], c[ColFileNameRule]);
}

bool UploadManager::hasPendingWrites() const
{
    return !mKeptEnds.isEmpty() || mResetPending || mScheduleAgain;
}

void UploadManager::armFlush()
{
    if (hasPendingWrites() && !mKeptEndTimer.isActive())
        mKeptEndTimer.start(keptends::flushIntervalMs());
}

void UploadManager::clearRowColumns()
{
    mRowCount = 0;
}

QString UploadManager::convertTotargetTags(const QJsonArray &tags)
{
    QJsonObject result;
    for (const QJsonValue &value : tags) {
        const QJsonObject group = value.toObject();
        if (group.isEmpty()) {
            qWarning() << "targetTags keys isEmpty";
            continue;
        }
        const QString category = group.value(QLatin1String("category")).toString();
        const QString key = group.value(QLatin1String("key")).toString();
        const QJsonArray values = group.value(QLatin1String("tags")).toArray();
        qDebug().noquote() << "tagCategory:" << category << " tagKey:" << key
                           << " tagValue:" << QJsonDocument(values).toJson(QJsonDocument::Compact);
        if (category == key) {
            result.insert(category, values);
        } else {
            QJsonObject inner = result.value(category).toObject();
            inner.insert(key, values);
            result.insert(category, inner);
        }
    }
    return jsonText(result);
}

// Only the leading base is taken off: the same text further inside the path
// is part of a folder name.
QString UploadManager::createRelativeFolder(const QString &importFolderDir, const QString &filePath,
                                            const QString &newRootFolderName)
{
    const QString folder = QDir::cleanPath(importFolderDir);
    QString base = folder == QLatin1String("/") ? folder : QFileInfo(folder).path();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QString rel = QFileInfo(filePath).path();
    if (!rel.endsWith(QLatin1Char('/')))
        rel += QLatin1Char('/');
    if (rel.startsWith(base))
        rel = rel.mid(base.size());
    if (rel.endsWith(QLatin1Char('/')))
        rel.chop(1);
    rel.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!newRootFolderName.isEmpty()) {
        QStringList parts = rel.split(QLatin1Char('\\'));
        parts.removeFirst();
        parts.prepend(newRootFolderName);
        rel = parts.join(QLatin1Char('\\'));
    }
    if (rel.contains(QLatin1Char(':')))
        rel.replace(QLatin1Char(':'), QLatin1Char('/'));
    qDebug().noquote() << "createRelativeFolder filePath:" + rel;
    return rel;
}

// --- storage appointment ------------------------------------------------------------------

void UploadManager::appointPage(const QJsonObject &page)
{
    if (mAppointmentIds.isEmpty())
        return;
    QStringList quoted;
    for (const QString &id : qAsConst(mAppointmentIds))
        quoted << QLatin1Char('\'') + id + QLatin1Char('\'');
    mAppointmentIds.clear();
    QList<QJsonObject> infos;
    // An id the database's id list refuses (empty, or with a quote or a
    // comma) takes the database's way, refusal and log included.
    const bool plainIds = std::all_of(mAppointmentInfos.cbegin(), mAppointmentInfos.cend(), [](const QJsonObject &o) {
        const QString id = o.value(QLatin1String("id")).toString();
        return !id.isEmpty() && !id.contains(QLatin1Char('\'')) && !id.contains(QLatin1Char(','));
    });
    if (launcher::DB && mPageStoredWhole && plainIds && mAppointmentInfos.size() == quoted.size()) {
        // Every row of the page was stored as kept here; in the order the
        // read by id gave them (by id), so the requests stay the same.
        // Sorted by the ids' UTF-8 bytes, as the database compares them; each
        // id is encoded once, not at every comparison.
        QVector<std::pair<QByteArray, int>> order;
        order.reserve(mAppointmentInfos.size());
        for (int i = 0; i < mAppointmentInfos.size(); ++i)
            order.append({mAppointmentInfos.at(i).value(QLatin1String("id")).toString().toUtf8(), i});
        std::stable_sort(order.begin(), order.end(),
                         [](const std::pair<QByteArray, int> &a, const std::pair<QByteArray, int> &b) {
                             return a.first < b.first;
                         });
        infos.reserve(order.size());
        for (const auto &entry : qAsConst(order))
            infos.append(mAppointmentInfos.at(entry.second));
    } else if (launcher::DB) {
        infos = launcher::DB->loadUploadTaskAppoinmentInfosByTaskIds(mTenantId, mUserId, quoted.join(QLatin1Char(',')));
    }
    mAppointmentInfos.clear();
    if (infos.isEmpty()) {
        qWarning() << "appoinment: no stored rows for" << quoted.size()
                   << "ids; they get their destination when they are started";
        return;
    }
    const int targetDomainType = page.value(QLatin1String("targetDomainType")).toInt();
    const QString targetDomainId = page.value(QLatin1String("targetDomainId")).toString();
    const QString targetFolderId = page.value(QLatin1String("targetFolderId")).toString();

    // Each group's tickets as JSON text; the bodies are written in one pass,
    // each exactly as QJsonDocument::toJson(Compact) writes the same object.
    QMap<QString, QString> groups;
    QMap<QString, QStringList> groupIds;
    for (const QJsonObject &info : infos) {
        const QString id = info.value(QLatin1String("id")).toString();
        const QString fileName = info.value(QLatin1String("fileName")).toString();
        const double fileSize = info.value(QLatin1String("fileSize")).toDouble();
        if (fileName.isEmpty()) {
            const QString domainIdArg = targetDomainType == 1 ? targetDomainId : targetFolderId;
            noteAppointment({id});
            mWebNet.ReadUploadPath(id, fileName, qint64(fileSize), domainIdArg, targetDomainType, targetFolderId);
            continue;
        }
        const QString ext = extensionGroup(fileName);
        QString &tickets = groups[ext];
        tickets += tickets.isEmpty() ? QLatin1String("{\"fileId\":") : QLatin1String(",{\"fileId\":");
        jsontext::appendString(tickets, id);
        tickets += QLatin1String(",\"sizeReserved\":");
        jsontext::appendDouble(tickets, fileSize);
        tickets += QLatin1Char('}');
        groupIds[ext] << id;
    }

    QString domainId = QStringLiteral("_PUBLIC_DOMAIN_");
    QString folderId = targetFolderId;
    if (targetDomainType == 2) {
        domainId = QStringLiteral("_PERSON_DOMAIN_");
        if (targetFolderId == mUserId)
            folderId = QStringLiteral("_PERSON_DOMAIN_");
    } else if (targetDomainType == 1) {
        domainId = targetDomainId;
    } else if (targetDomainType == 4) {
        domainId = QStringLiteral("LIBRARY_PUBLIC_DOMAIN_");
    }
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        // The members in the order of their names, as a JSON object keeps them.
        QString text;
        text.reserve(it.value().size() + 160);
        text += QLatin1String("{\"domainId\":");
        jsontext::appendString(text, domainId);
        text += QLatin1String(",\"folderId\":");
        jsontext::appendString(text, folderId);
        text += QLatin1String(",\"oriFileName\":");
        jsontext::appendString(text, it.key());
        text += QLatin1String(",\"source\":\"Launcher\",\"tenantId\":");
        jsontext::appendString(text, mTenantId);
        text += QLatin1String(",\"ticketList\":[");
        text += it.value();
        text += QLatin1String("]}");
        qDebug().noquote() << "appoinment request:" << text;
        noteAppointment(groupIds.value(it.key()));
        mWebNet.requestUploadPath(groupIds.value(it.key()).join(QLatin1Char(',')), text);
    }
}

void UploadManager::noteAppointment(const QStringList &ids)
{
    for (const QString &id : ids)
        mAppointing.insert(id);
}

void UploadManager::appointmentEnded(const QStringList &ids)
{
    for (const QString &id : ids)
        mAppointing.remove(id);
}

// The rows keep waiting without destination; their next start asks again.
void UploadManager::ReadFolderPathUnanswered(const QString &taskIds)
{
    qWarning().noquote() << "ReadFolderPathFinished no answer for:" << taskIds;
    appointmentEnded(taskIds.split(QLatin1Char(',')));
}

void UploadManager::answerArrived(const QJsonObject &answer)
{
    mArrivedAnswers << answer;
    // Answers already waiting in the event queue are taken along.
    if (mArrivedAnswers.size() == 1)
        QMetaObject::invokeMethod(this, &UploadManager::settleArrivedAnswers, Qt::QueuedConnection);
}

void UploadManager::settleArrivedAnswers()
{
    const QList<QJsonObject> answers = std::exchange(mArrivedAnswers, {});
    if (!answers.isEmpty())
        settleAnswers(answers);
}

void UploadManager::ReadFolderPathFinished(QJsonObject jsonResult)
{
    settleAnswers({jsonResult});
}

// An answer changes only rows that still wait for it: a row that finished,
// runs, was paused or deleted, or holds a destination already (a second
// answer) is left as it is, and only the rows that took the destination are
// started.
void UploadManager::settleAnswers(const QList<QJsonObject> &answers)
{
    QList<database::UploadDestination> destinations;
    for (const QJsonObject &jsonResult : answers) {
        const QString taskIds = jsonResult.value(QLatin1String("taskId")).toString();
        qDebug().noquote() << "ReadFolderPathFinished taskIds:" << taskIds;
        const bool isOss = jsonResult.value(QLatin1String("isOss")).toBool();
        const int storageType = jsonResult.value(QLatin1String("storageType")).toInt();
        QString share = jsonResult.value(QLatin1String("uncPath")).toString();
        if (isOss)
            share = jsonResult.value(QLatin1String("s3Path")).toString();
        if (taskIds.isEmpty()) {
            qCritical() << "ReadFolderPathFinished fail tskIdList isEmpty";
            continue;
        }
        const QStringList ids = taskIds.split(QLatin1Char(','));
        appointmentEnded(ids);
        if (share.isEmpty()) {
            showToast(QStringLiteral("预约空间失败"));
            const QStringList waiting =
                launcher::DB ? launcher::DB->uploadIdsAwaitingDestination(mTenantId, mUserId, ids) : QStringList();
            if (waiting.size() < ids.size())
                qDebug().noquote() << "ReadFolderPathFinished" << ids.size() - waiting.size()
                                   << "of the rows no longer wait for this answer";
            if (launcher::DB && !waiting.isEmpty())
                launcher::DB->batchUpdateUploadTaskErrorDescToDb(mTenantId, mUserId, waiting,
                                                                 QStringLiteral("预约空间失败"));
            qWarning().noquote() << QStringLiteral("预约空间失败 for:") << waiting.join(QLatin1Char(','));
            continue;
        }
        destinations << database::UploadDestination{ids,
                                                     isOss ? 1 : 0,
                                                     storageType,
                                                     jsonResult.value(QLatin1String("path")).toString(),
                                                     share,
                                                     jsonResult.value(QLatin1String("relativePath")).toString()};
    }
    if (destinations.isEmpty())
        return;
    // The answers' rows are written together: one transaction, not one
    // synchronised write per row or per answer.
    QStringList taken;
    QStringList notWritten;
    if (launcher::DB) {
        notWritten = launcher::DB->updateUploadTaskDestinations(mTenantId, mUserId, destinations, &taken);
    } else {
        for (const database::UploadDestination &d : qAsConst(destinations))
            notWritten << d.ids;
    }
    const QSet<QString> failed(notWritten.cbegin(), notWritten.cend());
    // Destinations the database refused are not kept: their rows wait
    // without one, as before the answer, and ask again when they are started
    // (by the scheduler's next pass once the file takes writes again).
    // The scheduler asks again at each tick while the file refuses them: the
    // user hears it once, until a destination is stored again.
    if (!failed.isEmpty()) {
        if (!mAnswerRefusalTold)
            showToast(QStringLiteral("任务数据库暂时无法写入,【%1】个上传任务的存储位置未能保存,任务未作改动,"
                                     "将在稍后开始时重新预约")
                          .arg(failed.size()));
        mAnswerRefusalTold = true;
        if (launcher::DB && launcher::DB->writesRefused())
            scheduleAgainLater();
    } else {
        mAnswerRefusalTold = false;
    }
    const QSet<QString> started(taken.cbegin(), taken.cend());
    // The rows of the tasks about to start, read in one statement each few
    // hundred; a task loaded already keeps its record.
    for (int from = 0; launcher::DB && from < taken.size(); from += 500) {
        for (UPLOAD_TASK *record : launcher::DB->createUploadTasksByIds(mTenantId, mUserId, taken.mid(from, 500))) {
            if (UPLOAD_TASK *earlier = mReadAhead.value(record->id))
                freeRecord(earlier);
            mReadAhead.insert(record->id, record);
        }
    }
    for (const database::UploadDestination &d : qAsConst(destinations)) {
        for (const QString &id : d.ids) {
            qDebug().noquote() << "taskId " + id + " destUncPath:" + d.destUncPath;
            if (failed.contains(id)) {
                qCritical().noquote() << "ReadFolderPathFinished update path to db fail:" << id;
                continue;
            }
            if (!started.contains(id)) {
                qDebug().noquote() << "ReadFolderPathFinished task" << id << "no longer waits for this answer";
                continue;
            }
            UPLOAD_TASK *task = loadedTask(id);
            // A record in work keeps what its worker reads; its row has the
            // new destination for the next start.
            if (task && !isTaken(id) && !isQueued(task)) {
                task->isOss = d.isOss;
                task->storageType = d.storageType;
                task->destFilePath = d.destFilePath;
                task->destUncPath = d.destUncPath;
                task->destRelativePath = d.destRelativePath;
            }
            startUpload(id, false);
        }
    }
    for (UPLOAD_TASK *record : qAsConst(mReadAhead))
        freeRecord(record);
    mReadAhead.clear();
}
