#pragma once

// Shared by the suites of the folder, resource, transfer and listing
// requests: the fake server over the libraries fixture with the client's
// server address pointed at it, the login record of the fixture's user, the
// request record read back, and a recorder that writes every result signal
// of a WebNet as one line, so a table can say what a request ended in.

#include "fakeserverprocess.h"
#include "launcherglobal.h"
#include "webNet/webnet.h"

#include <QJsonDocument>
#include <QObject>
#include <QStringList>
#include <QtTest>

namespace libraryfixture {

inline const char *kUser = "u-1001";
inline const char *kTenant = "demo-tenant";

inline bool startLibraryServer(FakeServerProcess &server)
{
    if (!server.start())
        return false;
    launcher::hostAddres = server.baseUrl();
    launcher::source = QStringLiteral("Launcher");
    return true;
}

// The fixture's user logged in; nothing else of a previous test left over.
inline void resetClientState()
{
    {
        launcher::LoginWriteLocker lock;
        *launcher::sLoginInfo = LoginInfo();
        launcher::sLoginInfo->userId = QString::fromLatin1(kUser);
        launcher::sLoginInfo->tenantId = QString::fromLatin1(kTenant);
    }
    launcher::strCurFolderID.clear();
    launcher::downloadTargetId.clear();
    launcher::downloadAssetLibTargetId.clear();
    launcher::downloadTargetName = QStringLiteral("生产库下载");
    launcher::downloadAssetLibTargetName = QStringLiteral("资产库下载");
    deleteResRows(*launcher::resList);
    NetworkHelper::setTimeoutCapForTests(0);
}

inline QString compactJson(const QJsonValue &v)
{
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return v.toVariant().toString();
}

inline QJsonObject bodyObject(const QJsonObject &request)
{
    return QJsonDocument::fromJson(request.value(QLatin1String("body")).toString().toUtf8()).object();
}

// The headers the client sets itself, in the order sent; the transport's
// own (Host, Content-Length, Connection, ...) left out.
inline QJsonArray appHeaders(const QJsonObject &request)
{
    static const QStringList mine{QStringLiteral("ZUBINGORE"), QStringLiteral("SOURCE"),
                                  QStringLiteral("Content-Type")};
    QJsonArray out;
    for (const QJsonValue &h : request.value(QLatin1String("headerList")).toArray()) {
        if (mine.contains(h.toArray().at(0).toString()))
            out.append(h);
    }
    return out;
}

// Every result signal of one WebNet, as "name(arguments)" lines in the order
// emitted. Rows handed with LoadResFinished are described, not kept.
class SignalLog : public QObject
{
public:
    explicit SignalLog(WebNet *net)
    {
        auto obj = [this](const char *name) {
            return [this, name](const QJsonObject &o) { add(name, compactJson(o)); };
        };
        connect(net, &WebNet::LoadResFinished, this,
                [this](bool text, bool pic, bool asset, SResInfoAry *rows, int page, int pages, int total) {
                    add("LoadResFinished", QStringLiteral("%1,%2,%3,%4 rows,%5,%6,%7")
                                               .arg(text).arg(pic).arg(asset)
                                               .arg(rows ? rows->size() : -1).arg(page).arg(pages).arg(total));
                });
        connect(net, &WebNet::loadResFailSig, this,
                [this](bool asset) { add("loadResFailSig", asset ? QStringLiteral("true") : QStringLiteral("false")); });
        connect(net, &WebNet::moveResResultSig, this, obj("moveResResultSig"));
        connect(net, &WebNet::copyResResultSig, this, obj("copyResResultSig"));
        connect(net, &WebNet::updateResourceSig, this, obj("updateResourceSig"));
        connect(net, &WebNet::createFolderRetSig, this, obj("createFolderRetSig"));
        connect(net, &WebNet::getCensorRuleRetSig, this, obj("getCensorRuleRetSig"));
        connect(net, &WebNet::ReadFolderPathFinished, this, obj("ReadFolderPathFinished"));
        connect(net, &WebNet::loadDownTaskByAppIdSig, this, obj("loadDownTaskByAppIdSig"));
        connect(net, &WebNet::submitCensorRetSig, this,
                [this](bool ok) { add("submitCensorRetSig", ok ? QStringLiteral("true") : QStringLiteral("false")); });
        connect(net, &WebNet::addDownloadApplicationSig, this, [this](const QString &task, bool ok) {
            add("addDownloadApplicationSig", task + (ok ? QStringLiteral(",true") : QStringLiteral(",false")));
        });
        connect(net, &WebNet::GetFolderSpaceFinished, this, [this](double used, double total) {
            add("GetFolderSpaceFinished", QString::number(used, 'f', 0) + QLatin1Char(',') + QString::number(total, 'f', 0));
        });
        auto taskObj = [this](const char *name) {
            return [this, name](const QString &task, const QJsonObject &o) { add(name, task + QLatin1Char(',') + compactJson(o)); };
        };
        connect(net, &WebNet::loadDownloadFileInfoRetSig, this, taskObj("loadDownloadFileInfoRetSig"));
        connect(net, &WebNet::loadDownloadFileInfoByResIdRetSig, this, taskObj("loadDownloadFileInfoByResIdRetSig"));
        connectChains(net);
    }

    QStringList lines;

private:
    static QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

    // The ids of key-frame rows, sorted: the service's order of equal dates
    // is not the point.
    static QString rowIds(const QJsonArray &rows)
    {
        QStringList ids;
        for (const QJsonValue &r : rows)
            ids << r.toObject().value(QLatin1String("id")).toString();
        ids.sort();
        return ids.join(QLatin1Char(' '));
    }

    // The folder expansion and the picture and face search chains. A folder
    // page is described by its size; a picture context shows its answer by
    // the number of hits.
    void connectChains(WebNet *net)
    {
        connect(net, &WebNet::searchFolderResForDownRet, this,
                [this](const QJsonArray &items, bool asset, const QString &folderId, const QString &folderName,
                       const QString &fullPathId, const QString &path, int total) {
                    add("searchFolderResForDownRet", QStringLiteral("%1 items,%2,%3,%4,%5,%6,%7")
                                                         .arg(items.size()).arg(flag(asset), folderId, folderName,
                                                                                fullPathId, path).arg(total));
                });
        connect(net, &WebNet::searchFolderResForDownFailSig, this,
                [this](const QString &folderId, const QString &folderName, bool asset) {
                    add("searchFolderResForDownFailSig", folderId + QLatin1Char(',') + folderName + QLatin1Char(',') + flag(asset));
                });
        connect(net, &WebNet::imageSearchFailSig, this,
                [this](const QString &ids, bool asset) { add("imageSearchFailSig", ids + QLatin1Char(',') + flag(asset)); });
        connect(net, &WebNet::imageResourceKeyFrameSig, this, [this](const QJsonArray &rows, QJsonObject data) {
            if (data.contains(QLatin1String("imgSearchRetObj")))
                data.insert(QStringLiteral("imgSearchRetObj"),
                            QStringLiteral("%1 hits").arg(data.value(QLatin1String("imgSearchRetObj")).toObject().size()));
            add("imageResourceKeyFrameSig", rowIds(rows) + QLatin1Char(';') + compactJson(data));
        });
        connect(net, &WebNet::faceResourceKeyFrameSig, this, [this](const QJsonArray &rows, const QJsonObject &data) {
            add("faceResourceKeyFrameSig", rowIds(rows) + QLatin1Char(';') + compactJson(data));
        });
    }

    void add(const char *name, const QString &args)
    {
        lines << QString::fromLatin1(name) + QLatin1Char('(') + args + QLatin1Char(')');
    }
};

} // namespace libraryfixture
