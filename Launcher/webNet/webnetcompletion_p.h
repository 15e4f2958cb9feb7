#pragma once

// Completion functions of the WebNet requests (HttpCallback). Internal to the
// webNet sources.
//
// Every async or blocking request passes one of these; each follows one of
// the patterns below and frees the request context exactly once on every
// road: the dispatcher frees it when a reply reaches it, the completion
// function otherwise. A null owner (the WebNet was deleted while the request
// was in flight) only frees the context.

#include "webnet.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QVariant>

namespace webnetcompletion {

enum class Pattern {
    Dispatch,         // reply -> dispatcher; time-out/network error -> failure line
    Blocking,         // as Dispatch, then the caller's wait ends whatever the outcome
    Reported,         // as Dispatch; a time-out or network error is also handed to
                      // WebNet::requestFailed, which tells the waiting caller
    OneResult,        // move and copy: exactly one result signal per request (below)
    UploadPathAlways, // every outcome -> dispatcher; "ReadUploadPath ..." lines
};

struct Spec
{
    Pattern pattern;
    const char *timeoutLine; // logged on a time-out (null: nothing)
    const char *errorLine;   // logged on a network error (null: nothing)
    bool appendContext;      // the context text follows the line
    // With appendContext: what of the context follows the line (null: the
    // context as text).
    QString (*contextText)(const QVariant *ctx) = nullptr;
};

// The library flag of a search chain's context, "true" or "false".
inline QString searchLibraryText(const QVariant *ctx)
{
    const bool assetLib = ctx && ctx->toJsonObject().value(QLatin1String("isAssetLib")).toBool();
    return assetLib ? QStringLiteral("true") : QStringLiteral("false");
}

// The call information of a privilege request's context.
inline QString privilegeCallInfoText(const QVariant *ctx)
{
    return ctx ? ctx->toJsonObject().value(QLatin1String("callInfo")).toString() : QString();
}

// The requests and their completion lines.
inline constexpr Spec loadSystemType{Pattern::Blocking, "WebNet loadSystemType http fail",
                                     "WebNet loadSystemType http fail", false};
inline constexpr Spec loadDefaultEnvironment{Pattern::Blocking, "WebNet loadDefaultEnvironment timeout!", nullptr,
                                             false};
inline constexpr Spec readApplicaton{Pattern::Blocking, "ReadApplicaton timeout!", nullptr, false};
inline constexpr Spec getUploadToken{Pattern::Blocking, "GetUploadToken timeout!", nullptr, false};
inline constexpr Spec submitCensor{Pattern::Blocking, "submitCensor timeout!", nullptr, false};
inline constexpr Spec loadEnvironment{Pattern::Dispatch, "WebNet loadEnvironment timeout!", nullptr, false};
inline constexpr Spec loadDomainByPid{Pattern::Dispatch, "WebNet loadDomainByPid timeout!", nullptr, false};
inline constexpr Spec getUserPrivilegeList{Pattern::Dispatch, "WebNet getUserPrivilegeList http fail! callbackInfo:",
                                           "WebNet getUserPrivilegeList http fail! callbackInfo:", true,
                                           &privilegeCallInfoText};
inline constexpr Spec tryGetOrganizationTree{Pattern::Dispatch, "WebNet tryGetOrganizationTree http fail!",
                                             "WebNet tryGetOrganizationTree http fail!", false};
inline constexpr Spec loadLimitedWordById{Pattern::Dispatch, "loadLimitedWordById http fail",
                                          "loadLimitedWordById http fail", false};
inline constexpr Spec loadScpInList{Pattern::Dispatch, "WebNet loadScpIn http fail", "WebNet loadScpIn http fail",
                                    false};
inline constexpr Spec getUserSecurity{Pattern::Dispatch, "getUserSecurity timeout!", nullptr, false};
inline constexpr Spec getResourceClassify{Pattern::Dispatch, "GetResourceClassify timeout!", nullptr, false};
inline constexpr Spec getOperationGroup{Pattern::Dispatch, "GetOperationGroup timeout!", nullptr, false};
inline constexpr Spec getCensorRule{Pattern::Dispatch, "getCensorRule timeout!", nullptr, false};
inline constexpr Spec updateStatusToServer{Pattern::Dispatch, "WebNet updateStatusToServer timeout!", nullptr, false};
inline constexpr Spec loadDownloadFilesByTskId{Pattern::Dispatch, "loadDownloadFilesByTskId timeout!", nullptr,
                                               false};
inline constexpr Spec loadDownloadFilesByResourceId{Pattern::Dispatch, "loadDownloadFilesByResourceId timeout!",
                                                    nullptr, false};
inline constexpr Spec loadDownloadTaskIdListByApplicationId{
    Pattern::Dispatch, "loadDownloadTaskIdListByApplicationId timeout!", nullptr, false};
inline constexpr Spec addDownloadApplication{Pattern::Reported, "addDownloadApplication timeout!", nullptr, false};
inline constexpr Spec loadDownLoadTargetId{Pattern::Dispatch, "loadDownLoadTargetId timeout!", nullptr, false};
inline constexpr Spec loadChildFolderByParentID{Pattern::Dispatch, "LoadChildFolderByParentID timeout!", nullptr,
                                                false};
inline constexpr Spec readALLFolder{Pattern::Dispatch, "ReadALLFolder timeout!", nullptr, false};
inline constexpr Spec loadChildFolderByFolderID{Pattern::Dispatch, "LoadChildFolderByFolderID timeout!", nullptr,
                                                false};
inline constexpr Spec loadChildFolderByShareID{Pattern::Dispatch, "LoadChildFolderByShareID timeout!", nullptr,
                                               false};
inline constexpr Spec getFolderSpace{Pattern::Dispatch, "GetFolderSpace timeout!", nullptr, false};
inline constexpr Spec updateResource{Pattern::Reported, "updateResource timeout!", nullptr, false};
inline constexpr Spec saveFolder{Pattern::Reported, "createFolder timeout!", nullptr, false};
inline constexpr Spec copyResource{Pattern::OneResult, "copyResource timeout!", nullptr, false};
inline constexpr Spec requestUploadPath{Pattern::UploadPathAlways, "ReadUploadPath timeout!", nullptr, false};
inline constexpr Spec moveResource{Pattern::OneResult, "moveResource timeout!", nullptr, false};
inline constexpr Spec loadResInfo{Pattern::Reported, "LoadResInfo timeout!", nullptr, false};
// The search chains: every road of a step ends in one outcome of its chain
// (WebNet::requestFailed).
inline constexpr Spec searchFolderResForDown{Pattern::Reported, "doSearchFolderRes timeout!", nullptr, false};
inline constexpr Spec imageSearchResource{Pattern::Reported, "WebNet searchResource fail! isAssetLib:",
                                          "WebNet searchResource fail! isAssetLib:", true, &searchLibraryText};
inline constexpr Spec imageSearchKeyFrame{Pattern::Reported, "WebNet imageSearchKeyFrame timeout!",
                                          "WebNet imageSearchKeyFrame error!", false};
inline constexpr Spec faceSearchResource{Pattern::Reported, "WebNet faceSearchResource fail! isAssetLib:",
                                         "WebNet faceSearchResource fail! isAssetLib:", true, &searchLibraryText};
inline constexpr Spec faceFirstPoint{Pattern::Reported, "WebNet faceFirstPoint fail! isAssetLib:",
                                     "WebNet faceFirstPoint fail! isAssetLib:", true, &searchLibraryText};
inline constexpr Spec faceSearchKeyFrame{Pattern::Reported, "WebNet faceSearchKeyFrame timeout!",
                                         "WebNet faceSearchKeyFrame error!", false};

inline QJsonObject netTimeoutObject()
{
    QJsonObject description;
    description.insert(QStringLiteral("zh"), QStringLiteral("网络超时"));
    QJsonObject o;
    o.insert(QStringLiteral("success"), false);
    o.insert(QStringLiteral("description"), description);
    return o;
}

// An error answer whose body is an object with a "results" array: the
// server's per-item verdict, read without consuming the body.
inline bool carriesResults(QNetworkReply *reply)
{
    if (!reply)
        return false;
    QString text;
    if (!WebNet::replyBodyText(reply->peek(reply->bytesAvailable()), &text))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isObject() && doc.object().value(QLatin1String("results")).isArray();
}

inline void logLine(const char *line, const Spec &spec, const QVariant *ctx)
{
    if (!line)
        return;
    if (spec.appendContext)
        qDebug().noquote() << line << (spec.contextText ? spec.contextText(ctx) : ctx ? ctx->toString() : QString());
    else
        qDebug().noquote() << line;
}

template <const Spec &S>
void complete(HttpAction action, int status, QNetworkReply *reply, void *userData, void *owner)
{
    auto *ctx = static_cast<QVariant *>(userData);
    auto *self = static_cast<WebNet *>(owner);
    if (!self) {
        delete ctx;
        return;
    }
    // A listener of a signal emitted below may delete the instance.
    QPointer<WebNet> guard(self);
    const char *failLine = status == REPLY_TIMEOUT ? S.timeoutLine : S.errorLine;

    switch (S.pattern) {
    case Pattern::Dispatch:
    case Pattern::Blocking: {
        const quint64 ticket = (S.pattern == Pattern::Blocking && ctx) ? ctx->value<quint64>() : 0;
        if (status == REPLY_OK) {
            self->httpFinished(action, reply, ctx); // frees ctx
        } else {
            logLine(failLine, S, ctx);
            delete ctx;
        }
        if (S.pattern == Pattern::Blocking && guard)
            guard->finishBlockingWait(ticket);
        return;
    }
    case Pattern::Reported:
        if (status == REPLY_OK) {
            self->httpFinished(action, reply, ctx); // frees ctx; reports a dropped body
            return;
        }
        logLine(failLine, S, ctx);
        self->requestFailed(action, ctx);
        delete ctx;
        return;
    case Pattern::OneResult: {
        // One result signal per request: the dispatcher's reduction of an
        // answer (also of an error answer that carries per-item results),
        // otherwise the failure object (WebNet::requestFailed).
        const bool isMove = action == MOVE_RESOURCE;
        if (status == REPLY_OK || (status == REPLY_NETWORK_ERROR && carriesResults(reply))) {
            self->httpFinished(action, reply, ctx); // frees ctx; reports a dropped body
            if (status == REPLY_OK)
                qDebug() << (isMove ? "moveResource NetOK!" : "copyResource NetOK!");
            return;
        }
        if (status == REPLY_TIMEOUT)
            self->httpFinished(action, nullptr, ctx); // logs only
        if (guard)
            guard->requestFailed(action, ctx);
        delete ctx;
        qDebug() << S.timeoutLine;
        return;
    }
    case Pattern::UploadPathAlways:
        // A time-out hands a null reply: the dispatcher only logs and leaves
        // the context here; a reply (also an error reply) frees it there.
        self->httpFinished(action, status == REPLY_TIMEOUT ? nullptr : reply, ctx);
        if (status == REPLY_TIMEOUT) {
            self->requestFailed(action, ctx);
            delete ctx;
            qDebug() << S.timeoutLine;
        } else if (status == REPLY_OK) {
            qDebug() << "ReadUploadPath NetOK!";
        }
        return;
    }
}

} // namespace webnetcompletion
