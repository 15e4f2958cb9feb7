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
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QVariant>

namespace webnetcompletion {

enum class Pattern {
    Dispatch,         // reply -> dispatcher; time-out/network error -> failure line
    Blocking,         // as Dispatch, then the caller's wait ends whatever the outcome
    UpdateFailure,    // reply -> dispatcher; otherwise updateResourceSig with a failure object
    FolderFailure,    // reply -> dispatcher; otherwise createFolderRetSig with a failure object
    CopyAlways,       // every outcome -> dispatcher; "copyResource ..." lines
    UploadPathAlways, // every outcome -> dispatcher; "ReadUploadPath ..." lines
    MoveAlways,       // every outcome -> dispatcher; failure object on time-out and network error
};

struct Spec
{
    Pattern pattern;
    const char *timeoutLine; // logged on a time-out (null: nothing)
    const char *errorLine;   // logged on a network error (null: nothing)
    bool appendContext;      // the context text follows the line
};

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
                                           "WebNet getUserPrivilegeList http fail! callbackInfo:", true};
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
inline constexpr Spec addDownloadApplication{Pattern::Dispatch, "addDownloadApplication timeout!", nullptr, false};
inline constexpr Spec loadDownLoadTargetId{Pattern::Dispatch, "loadDownLoadTargetId timeout!", nullptr, false};
inline constexpr Spec loadChildFolderByParentID{Pattern::Dispatch, "LoadChildFolderByParentID timeout!", nullptr,
                                                false};
inline constexpr Spec readALLFolder{Pattern::Dispatch, "ReadALLFolder timeout!", nullptr, false};
inline constexpr Spec loadChildFolderByFolderID{Pattern::Dispatch, "LoadChildFolderByFolderID timeout!", nullptr,
                                                false};
inline constexpr Spec loadChildFolderByShareID{Pattern::Dispatch, "LoadChildFolderByShareID timeout!", nullptr,
                                               false};
inline constexpr Spec getFolderSpace{Pattern::Dispatch, "GetFolderSpace timeout!", nullptr, false};
inline constexpr Spec updateResource{Pattern::UpdateFailure, nullptr, nullptr, false};
inline constexpr Spec saveFolder{Pattern::FolderFailure, nullptr, nullptr, false};
inline constexpr Spec copyResource{Pattern::CopyAlways, "copyResource timeout!", nullptr, false};
inline constexpr Spec requestUploadPath{Pattern::UploadPathAlways, "ReadUploadPath timeout!", nullptr, false};
inline constexpr Spec moveResource{Pattern::MoveAlways, "moveResource timeout!", nullptr, false};
inline constexpr Spec loadResInfo{Pattern::Dispatch, "LoadResInfo timeout!", nullptr, false};

inline QJsonObject netTimeoutObject()
{
    QJsonObject description;
    description.insert(QStringLiteral("zh"), QStringLiteral("网络超时"));
    QJsonObject o;
    o.insert(QStringLiteral("success"), false);
    o.insert(QStringLiteral("description"), description);
    return o;
}

inline void logLine(const char *line, bool appendContext, const QVariant *ctx)
{
    if (!line)
        return;
    if (appendContext)
        qDebug().noquote() << line << (ctx ? ctx->toString() : QString());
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
            logLine(failLine, S.appendContext, ctx);
            delete ctx;
        }
        if (S.pattern == Pattern::Blocking && guard)
            guard->finishBlockingWait(ticket);
        return;
    }
    case Pattern::UpdateFailure:
    case Pattern::FolderFailure:
        if (status == REPLY_OK) {
            self->httpFinished(action, reply, ctx);
            return;
        }
        delete ctx;
        if (S.pattern == Pattern::UpdateFailure)
            emit self->updateResourceSig(netTimeoutObject());
        else
            emit self->createFolderRetSig(netTimeoutObject());
        return;
    case Pattern::CopyAlways:
    case Pattern::UploadPathAlways:
    case Pattern::MoveAlways: {
        const char *okLine = S.pattern == Pattern::CopyAlways
                                 ? "copyResource NetOK!"
                                 : (S.pattern == Pattern::MoveAlways ? "moveResource NetOK!" : "ReadUploadPath NetOK!");
        // A time-out hands a null reply: the dispatcher only logs and leaves
        // the context here; a reply (also an error reply) frees it there.
        self->httpFinished(action, status == REPLY_TIMEOUT ? nullptr : reply, ctx);
        if (status == REPLY_TIMEOUT)
            delete ctx;
        if (status == REPLY_OK) {
            qDebug() << okLine;
            return;
        }
        if (S.pattern == Pattern::MoveAlways) {
            if (guard) {
                QJsonObject o;
                o.insert(QStringLiteral("success"), false);
                o.insert(QStringLiteral("description"), QStringLiteral("net timeout"));
                emit guard->moveResResultSig(o);
            }
            qDebug() << S.timeoutLine;
        } else if (status == REPLY_TIMEOUT) {
            qDebug() << S.timeoutLine;
        }
        return;
    }
    }
}

} // namespace webnetcompletion
