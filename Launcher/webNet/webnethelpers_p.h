#pragma once

// Small helpers shared by the request families of WebNet. Internal to the
// webNet sources; everything here runs on the GUI thread.

#include "launcherglobal.h"
#include "networkhelper.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

namespace webnethelpers {

inline QJsonObject parseObject(const QString &text, bool *ok)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    *ok = err.error == QJsonParseError::NoError && doc.isObject();
    return *ok ? doc.object() : QJsonObject();
}

inline QString indented(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
}

inline QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

inline QString utf8UpToNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(bytes.constData(), nul >= 0 ? nul : bytes.size());
}

// Tenant and user of the login record, read on the GUI thread (its only writer).
inline QString tenantId()
{
    return launcher::sLoginInfo ? launcher::sLoginInfo->tenantId : QString();
}

inline QString userId()
{
    return launcher::sLoginInfo ? launcher::sLoginInfo->userId : QString();
}

// A request to the resource server with its two common raw headers.
inline QNetworkRequest plainRequest(const QString &url)
{
    QNetworkRequest request{QUrl(url)};
    NetworkHelper::setCommonHeaders(request);
    return request;
}

// The same with the JSON content type that the synchronous requests carry,
// GETs included.
inline QNetworkRequest jsonRequest(const QString &url)
{
    QNetworkRequest request = plainRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    return request;
}

// A value that may stand as one path segment: an empty, "." or ".." segment
// would change which resource the path names.
inline bool usablePathSegment(const QString &segment)
{
    return !segment.isEmpty() && segment != QLatin1String(".") && segment != QLatin1String("..");
}

} // namespace webnethelpers
