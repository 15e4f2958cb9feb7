#pragma once

// Reading what a resource load left behind: the calls the recording window
// (RecordingWindow.qml) noted, one JSON object per call, {"f": name,
// "args": [...], "x", "y", "h"}, and the fake server's request record.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The calls in text: every line holding marker, read from behind it (an
// empty marker takes every line whole).
inline QList<QJsonObject> windowCalls(const QByteArray &text, const QByteArray &marker = QByteArray())
{
    QList<QJsonObject> calls;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray &line : lines) {
        const int at = marker.isEmpty() ? 0 : line.indexOf(marker);
        if (at < 0 || line.trimmed().isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line.mid(at + marker.size()).trimmed());
        if (doc.isObject())
            calls.append(doc.object());
    }
    return calls;
}

inline QStringList callNames(const QList<QJsonObject> &calls)
{
    QStringList names;
    for (const QJsonObject &call : calls)
        names << call.value(QLatin1String("f")).toString();
    return names;
}

// The arguments of every call of one function, in order.
inline QList<QJsonArray> argsOf(const QList<QJsonObject> &calls, const QString &function)
{
    QList<QJsonArray> args;
    for (const QJsonObject &call : calls) {
        if (call.value(QLatin1String("f")).toString() == function)
            args << call.value(QLatin1String("args")).toArray();
    }
    return args;
}

inline QJsonObject windowCall(const QString &function, const QJsonArray &args)
{
    return QJsonObject{ { QStringLiteral("f"), function }, { QStringLiteral("args"), args } };
}

// The paths of the player's requests.
inline const QString kPrivileges = QStringLiteral("/authorizeservice/api/userPrivilegeList");
inline const QString kEditRight = QStringLiteral("/resourcemanagerservice/api/resource/userCanOpearte");
inline const QString kWords = QStringLiteral("/resourcemanagerservice/api/limitedWord");
inline const QString kDetail = QStringLiteral("/resourcemanagerservice/api/resource/get");
inline const QString kFolders = QStringLiteral("/resourcemanagerservice/api/user/folder");
inline const QString kTree = QStringLiteral("/resourcemanagerservice/api/resource/container/get");
// Followed by the resource and the user.
inline const QString kMetadataPrefix = QStringLiteral("/resourcemanagerservice/api/resource/intelcatalogdata/");

// The distinct paths of a request record in order, every metadata path as
// kMetadataPrefix; a request the network layer sent again (after a dropped
// connection) shows once.
inline QStringList pathsOf(const QJsonArray &record)
{
    QStringList paths;
    for (const QJsonValue &r : record) {
        QString path = r.toObject().value("path").toString();
        if (path.startsWith(kMetadataPrefix))
            path = kMetadataPrefix;
        if (paths.isEmpty() || paths.last() != path)
            paths << path;
    }
    return paths;
}

